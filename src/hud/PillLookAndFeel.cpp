// The pill look (message thread): fills and outlines from the fixed palette,
// or from a button's tint when the tint is not fully transparent.
#include "hud/PillLookAndFeel.h"

#include "hud/HudTheme.h"

#include <algorithm>

namespace core::ui
{
namespace HT = core::HudTheme;

PillLookAndFeel::~PillLookAndFeel() = default;

juce::Rectangle<float> PillLookAndFeel::pillBody (int width, int height)
{
    // A 60 x 20 button gives a 58 x 17 body at (1, 1.5); below 2 x 3 the size stops at zero.
    return { 1.0f, 1.5f, (float) std::max (0, width - 2), (float) std::max (0, height - 3) };
}

// The background colour passed in is ignored, so a button's buttonColourId has no effect here.
void PillLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                            bool down)
{
    const bool on = button.getToggleState();
    const auto body = pillBody (button.getWidth(), button.getHeight());
    const float radius = body.getHeight() * 0.5f;
    // Half a pixel inside the body, so the 1 px stroke ends flush with the fill: at 60 x 20 it
    // runs from 1 to 59 across.
    const juce::Rectangle<float> edge (1.5f, 2.0f, std::max (0.0f, body.getWidth() - 1.0f),
                                       std::max (0.0f, body.getHeight() - 1.0f));
    const float edgeRadius = std::max (0.0f, radius - 0.5f);

    juce::Colour tint;
    const bool hasTint = HT::buttonTint (button, tint) && tint.getAlpha() != 0;
    juce::Colour fill, outline = juce::Colours::transparentBlack;
    if (hasTint)
    {
        // withAlpha replaces the tint's own alpha, so a faint tint paints as strongly as an opaque
        // one. On outranks pressed, which outranks hover.
        fill = tint.withAlpha ((juce::uint8) (on ? 0x66 : down ? 0x2E : over ? 0x1F : 0x12));
        outline = tint.withAlpha ((juce::uint8) (on ? 0xE6 : over ? 0x8C : 0x66));
    }
    else if (on)
    {
        // Hover and press leave an untinted "on" button unchanged.
        fill = HT::Col::accentSoft;
        outline = HT::Col::accent.withAlpha ((juce::uint8) 0x73);
    }
    else
        fill = HT::Col::fg.withAlpha ((juce::uint8) (down ? 0x24 : over ? 0x17 : 0x0E));

    g.setColour (fill);
    g.fillRoundedRectangle (body, radius);
    if (! outline.isTransparent())
    {
        g.setColour (outline);
        g.drawRoundedRectangle (edge, edgeRadius, 1.0f);
    }
}

void PillLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    // Ends are fully round up to 21 px high: 16 gives 7.5, 24 stops at 10.
    const float radius = std::min (10.0f, ((float) height - 1.0f) * 0.5f);
    g.setColour (HT::Col::fg.withAlpha ((juce::uint8) 0x0F));
    g.fillRoundedRectangle (r, radius);
    // Passing true counts focus held by a child, such as the text editor of an editable box.
    if (box.hasKeyboardFocus (true))
    {
        g.setColour (HT::Col::accent.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (r, radius, 1.0f);
    }
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (comboArrow (width, height, 14.0f));
}
} // namespace core::ui
