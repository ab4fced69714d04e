#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace halc
{
const char* quantName (int index) noexcept
{
    static const char* const names[] = { "FREE", "1/4", "1/8", "1/16", "1/32" };
    return names[std::clamp (index, 0, 4)];
}

float readRaw (const std::atomic<float>* p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}
} // namespace halc

juce::AudioProcessorValueTreeState::ParameterLayout HalcyraProcessor::makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "master", 1 }, "Master",
                                                             juce::NormalisableRange<float> (-24.0f, 6.0f, 0.1f, 1.0f), 0.0f));

    struct Level { const char* id; const char* name; float def; };
    const Level levels[] = { { "windLvl", "Wind", 0.85f }, { "rainLvl", "Rain", 0.75f }, { "insectLvl", "Insects", 0.75f },
                             { "waterLvl", "Water", 0.75f }, { "horizonLvl", "Horizon", 0.70f } };
    for (const auto& l : levels)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { l.id, 1 }, l.name,
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), l.def));

    auto unit = [&layout] (const char* id, const char* name, float def)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), def,
                                                                 juce::AudioParameterFloatAttributes {}));
    };
    unit ("windStorm", "Wind Storm", 0.5f);
    unit ("windBright", "Wind Trees", 0.5f);
    unit ("windVowel", "Wind Vowel", 0.22f);
    unit ("windHowl", "Wind Howl", 0.333f);
    unit ("rainCell", "Rain Cell", 0.5f);
    unit ("rainReg", "Rain Register", 0.5f);
    unit ("rainPlop", "Rain Plop Share", 0.12f);
    unit ("rainPlopPitch", "Rain Plop Pitch", 0.5f);
    unit ("bugChorus", "Insect Chorus", 0.5f);
    unit ("bugEager", "Insect Eager", 0.5f);
    unit ("waterFlow", "Water Flow", 0.5f);
    unit ("waterWalk", "Water Walk", 0.5f);
    unit ("waterOct", "Water Octave", 0.333f);
    unit ("waterRing", "Water Ring", 0.5f);
    unit ("bugTrill", "Insect Trillers", 0.25f);
    unit ("bugPace", "Insect Pace", 0.5f);
    unit ("passRate", "Horizon Traffic", 0.5f);
    unit ("passNear", "Horizon Near", 0.5f);
    unit ("space", "Air Room", 0.4f);
    unit ("drive", "Air Drive", 0.5f);
    unit ("climate", "Climate Calm-Wild", 0.5f);
    unit ("climateSwing", "Climate Restless", 0.5f);
    unit ("touchVerb", "Touch Grip-Poke", 0.0f);
    unit ("touchMass", "Touch Weight", 0.5f);
    unit ("touchReach", "Touch Reach", 0.5f);
    unit ("touchFocus", "Touch Lean", 1.0f);
    unit ("touchEnergy", "Touch Punch", 1.0f);

    juce::StringArray choices;
    for (int i = 0; i < 5; ++i)
        choices.add (halc::quantName (i));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "quant", 1 }, "Quantize", choices, 0));

    return layout;
}
