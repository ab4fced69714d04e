#pragma once

// The scale strip's look: buttons as rounded pills, combo boxes as rounded
// fields, everything else as the HUD look. Message thread only.

#include "hud/HudLookAndFeel.h"

namespace core::ui
{
class PillLookAndFeel : public core::HudTheme::LookAndFeel
{
public:
    ~PillLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool over,
                               bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    // The pill's body for a button of this size (never a negative size).
    static juce::Rectangle<float> pillBody (int width, int height);
};
} // namespace core::ui
