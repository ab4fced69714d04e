#pragma once

// How early a source fires, 0..5 s on tenths: a track with the lead that is
// available (how far the world renders ahead of what is heard) and the lead
// chosen. A press or drag sets it; the owner hears of it through onChange.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc::wires
{
class LeadSlider : public juce::Component
{
public:
    LeadSlider();
    ~LeadSlider() override;

    std::function<void (float seconds)> onChange;
    juce::Colour colour;
    float value = 0.0f;     // seconds 0..5
    float available = 5.0f; // seconds 0..5

    // The owner's updates, repainting only when the picture moves.
    void setValueQuietly (float seconds);
    void setAvailable (float seconds);
    void setColour (juce::Colour c);

    // A press or drag at `pos` by pointer `source` at `timeMs`.
    void pointerAt (juce::Point<float> pos, int source, double timeMs);

    // "+1.5 s", or "NOW" at 0.
    static juce::String valueText (float seconds);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE (LeadSlider)
};
} // namespace halc::wires
