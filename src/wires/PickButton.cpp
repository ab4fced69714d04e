/*
 * Draws a framed choice and reports clicks on it. The owner sets what is shown through show, which
 * compares before it repaints and so is cheap to call on each refresh. paint centres the name
 * alone or splits the height between name and hint, and clicked passes the base class's click on
 * to onClick if one is set.
 */
#include "wires/PickButton.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"

#include <algorithm>

namespace halc::wires
{
PickButton::PickButton() : colour (Col::accent) {}

PickButton::~PickButton() = default;

int PickButton::preferredWidth() const
{
    const float t = core::HudTheme::monoFont (10.5f, true).getStringWidthFloat (text);
    const float h = core::HudTheme::monoFont (9.0f).getStringWidthFloat (hint);
    // The cast drops the fraction: 40.6 for the text and 31.2 for the hint give 40 + 18 = 58, of
    // which paint uses 12 as side margins.
    return (int) std::max (t, h) + 18;
}

void PickButton::show (const juce::String& newText, const juce::String& newHint, juce::Colour newColour,
                       bool isSelected)
{
    if (newText == text && newHint == hint && newColour == colour && isSelected == selected)
        return;
    text = newText;
    hint = newHint;
    colour = newColour;
    selected = isSelected;
    repaint();
}

void PickButton::clicked()
{
    if (onClick)
        onClick();
}

void PickButton::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    if (selected)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x29));
        g.fillRect (r);
        g.setColour (colour);
    }
    else
    {
        g.setColour (Col::fg.withAlpha ((juce::uint8) 0x38));
    }
    g.drawRect (r, 1.0f);

    const juce::Rectangle<int> inner (6, 2, std::max (0, getWidth() - 12), std::max (0, getHeight() - 4));
    g.setFont (core::HudTheme::monoFont (10.5f, true));
    g.setColour (selected ? colour : Col::fg);
    if (hint.isEmpty())
    {
        g.drawText (text, inner, juce::Justification::centred, true);
        return;
    }
    // A height of 30 leaves 26 inside, 14 for the name and 12 for the hint. The limit matters when
    // nothing is left inside, where the sum would be 1.
    const int top = std::min (inner.getHeight() / 2 + 1, inner.getHeight());
    g.drawText (text, inner.withHeight (top), juce::Justification::centred, true);
    g.setFont (core::HudTheme::monoFont (9.0f));
    g.setColour (Col::fgDim);
    g.drawText (hint, inner.withTrimmedTop (top), juce::Justification::centred, true);
}
} // namespace halc::wires
