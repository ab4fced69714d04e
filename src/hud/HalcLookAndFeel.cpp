// The top bar's button look (message thread): the live palette halc::Col.
#include "hud/HalcLookAndFeel.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"

namespace halc
{
HalcLookAndFeel::HalcLookAndFeel()
{
    // The base constructor has already filled in the fixed palette; this overwrites three of its
    // entries.
    takeLivePalette();
}

HalcLookAndFeel::~HalcLookAndFeel() = default;

// setColour keeps a copy of each colour, so these entries go stale when the palette changes, while
// the paint methods below read Col directly.
void HalcLookAndFeel::takeLivePalette()
{
    setColour (juce::TextButton::buttonOnColourId, Col::accentSoft);
    setColour (juce::TextButton::textColourOffId, Col::fg);
    setColour (juce::TextButton::textColourOnId, Col::accent);
}

void HalcLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                            bool down)
{
    const bool on = button.getToggleState();
    const auto outline = on ? Col::accent : (over ? Col::fgDim : Col::fgFaint);
    // A pressed button takes the same fill as one that is on; only the outline and caption tell
    // them apart.
    const auto fill = (on || down) ? Col::accentSoft : juce::Colours::transparentBlack;
    core::HudTheme::drawBezel (g, core::HudTheme::bezelArea (button.getWidth(), button.getHeight()), fill, outline, 7.0f);
}

void HalcLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (core::HudTheme::monoFont (11.0f, true));
    g.setColour (button.getToggleState() ? Col::accent : Col::fg);
    // The final false means that a caption too wide for the button gets no ellipsis.
    g.drawText (button.getButtonText().toUpperCase(), 0, 0, button.getWidth(), button.getHeight(),
                juce::Justification::centred, false);
}
} // namespace halc
