#pragma once

// The look of the top bar's text buttons (the panel toggle and the transport
// button): the HUD bezel and caption in the live theme palette, read at
// every paint, so a theme change shows at once. No tint, glyph or two-line
// captions. Message thread only.

#include "hud/HudLookAndFeel.h"

namespace halc
{
class HalcLookAndFeel : public core::HudTheme::LookAndFeel
{
public:
    HalcLookAndFeel();
    ~HalcLookAndFeel() override;

    // Writes the three text-button entries from the live palette; the owner
    // calls it after every theme application.
    void takeLivePalette();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool over,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;
};
} // namespace halc
