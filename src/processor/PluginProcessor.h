#pragma once

#include "music/Clock.h"
#include "music/ScaleManager.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// The instrument's audio processor: owns the world, the scale state and the
// parameter tree, and runs them once per audio block.
class HalcyraProcessor : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public juce::AsyncUpdater
{
public:
    HalcyraProcessor();
    ~HalcyraProcessor() override;

    const juce::String getName() const override { return "HALCYRA"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { applyGlobalFollow(); }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

    // Applies the host's five global-follow values to the scale state under
    // the state lock (message thread).
    void applyGlobalFollow();

    // NEW WORLD: an odd 64-bit seed from two 32-bit draws, requested from the world.
    void requestNewWorld();

    // The world's controls from the raw parameter values. A value that is not
    // finite reads as the parameter's default, so it never reaches the world.
    halc::Controls controlsFromParameters() const noexcept;

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> running { true };
    halc::World world;
    juce::Random rng;
    core::Clock clock;
    core::ScaleManager scaleManager;
    float voiceLevels[16] = {};
    int voiceNotes[16] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    int voiceSteps[16] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    juce::SpinLock stateLock;
    juce::AudioProcessorParameter* gblScaleFollow = nullptr;
    juce::AudioProcessorParameter* gblScaleRoot = nullptr;
    juce::AudioProcessorParameter* gblScaleType = nullptr;
    juce::AudioProcessorParameter* gblScaleSystem = nullptr;
    juce::AudioProcessorParameter* gblScaleMask = nullptr;
    std::atomic<double> lensPositionBars { 0.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> hostSynced { false };
    halc::Lens activeLens;

    std::atomic<float>* rawMaster = nullptr;
    std::atomic<float>* rawWindLvl = nullptr;
    std::atomic<float>* rawRainLvl = nullptr;
    std::atomic<float>* rawInsectLvl = nullptr;
    std::atomic<float>* rawWaterLvl = nullptr;
    std::atomic<float>* rawHorizonLvl = nullptr;
    std::atomic<float>* rawWindStorm = nullptr;
    std::atomic<float>* rawWindBright = nullptr;
    std::atomic<float>* rawWindVowel = nullptr;
    std::atomic<float>* rawWindHowl = nullptr;
    std::atomic<float>* rawRainCell = nullptr;
    std::atomic<float>* rawRainReg = nullptr;
    std::atomic<float>* rawRainPlop = nullptr;
    std::atomic<float>* rawRainPlopPitch = nullptr;
    std::atomic<float>* rawBugChorus = nullptr;
    std::atomic<float>* rawBugEager = nullptr;
    std::atomic<float>* rawWaterFlow = nullptr;
    std::atomic<float>* rawWaterWalk = nullptr;
    std::atomic<float>* rawWaterOct = nullptr;
    std::atomic<float>* rawWaterRing = nullptr;
    std::atomic<float>* rawBugTrill = nullptr;
    std::atomic<float>* rawBugPace = nullptr;
    std::atomic<float>* rawPassRate = nullptr;
    std::atomic<float>* rawPassNear = nullptr;
    std::atomic<float>* rawSpace = nullptr;
    std::atomic<float>* rawDrive = nullptr;
    std::atomic<float>* rawClimate = nullptr;
    std::atomic<float>* rawClimateSwing = nullptr;
    std::atomic<float>* rawTouchFocus = nullptr;
    std::atomic<float>* rawTouchEnergy = nullptr;
    std::atomic<float>* rawTouchVerb = nullptr;
    std::atomic<float>* rawTouchMass = nullptr;
    std::atomic<float>* rawTouchReach = nullptr;
    std::atomic<float>* rawQuant = nullptr;

    halc::LensTimeline timeline;

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

private:
    void lookUpRawParameters();
    void addGlobalFollowParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraProcessor)
};
