#pragma once

// The processor's tests reach its private parts through this probe: the
// window never does. probe (p).air, probe (p).playWorldIntoBlock (...), ...
#include "processor/PluginProcessor.h"

#include <atomic>
#include <memory>

struct HalcyraProcessorProbe
{
    explicit HalcyraProcessorProbe (HalcyraProcessor& p)
        : processor (p), air (p.air), clock (p.clock), timeline (p.timeline), blockGrid (p.blockGrid),
          airResetRequest (p.airResetRequest), healCooldown (p.healCooldown), params (p.params), state (p.state),
          oscLastXY (p.oscLastXY), alive (p.alive)
    {
    }

    HalcyraProcessor& processor;
    halc::Air& air;
    core::Clock& clock;
    halc::LensTimeline& timeline;
    halc::Grid& blockGrid;
    std::atomic<bool>& airResetRequest;
    int& healCooldown;
    halc::ParameterValues& params;
    halc::StateDocument& state;
    float (&oscLastXY)[halc::wire::numSources][2];
    std::shared_ptr<std::atomic<bool>>& alive;

    // The raw value of a tree parameter.
    std::atomic<float>* raw (halc::ParamId id) const { return params.raw (id); }

    bool playWorldIntoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        // As processBlock plays it: with denormals off.
        const juce::ScopedNoDenormals noDenormals;
        return processor.playWorldIntoBlock (buffer, midi);
    }
    void dispatchBlockMidi (juce::MidiBuffer& midi, int numSamples) { processor.dispatchBlockMidi (midi, numSamples); }
    void applyGlobalFollow() { processor.applyGlobalFollow(); }
    // Runs a pending global-follow update now, as the message thread would.
    void handleUpdateNowIfNeeded() { processor.handleUpdateNowIfNeeded(); }
};

inline HalcyraProcessorProbe probe (HalcyraProcessor& p)
{
    return HalcyraProcessorProbe (p);
}

// A processor parameter by its id (the tree's and the five global-follow
// ones alike); null when there is none.
inline juce::AudioProcessorParameter* findParameter (HalcyraProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param); withId != nullptr && withId->paramID == id)
            return param;
    return nullptr;
}
