// The wordmark (message thread): "HALCYRA" over the seed of the world in
// force, repainted only when the seed changes.
#include "editor/PluginEditor.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"

// Draws a fixed title over a line of seed text and acts as a button. refresh polls the getter and
// keeps the value it last saw, which paint formats, so painting itself does not call the getter.
// mouseUp hands the release to pointerUp, which runs onClick.
HalcyraEditor::Wordmark::Wordmark()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HalcyraEditor::Wordmark::~Wordmark() = default;

void HalcyraEditor::Wordmark::refresh()
{
    if (! getter)
        return;
    const auto v = getter();
    if (v != seed)
    {
        seed = v;
        repaint();
    }
}

juce::String HalcyraEditor::Wordmark::seedText (int64_t s)
{
    return "SEED " + juce::String ((juce::int64) s);
}

bool HalcyraEditor::Wordmark::pointerUp (juce::Point<int> pos, int /*source*/, double /*timeMs*/)
{
    // A release outside the bounds is no click, so dragging off before letting go cancels it.
    if (! onClick || ! getLocalBounds().contains (pos))
        return false;
    onClick();
    return true;
}

void HalcyraEditor::Wordmark::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.getPosition(), e.source.getIndex(), e.eventTime.toMilliseconds());
}

void HalcyraEditor::Wordmark::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::topBar);
    const int w = getWidth(), h = getHeight(), t = h / 2;
    g.setColour (halc::Col::fg.withAlpha ((juce::uint8) 0xD9));
    g.setFont (core::HudTheme::monoFont (12.0f, true));
    g.drawText ("HALCYRA", 0, 0, w, t, juce::Justification::bottomLeft, false);
    g.setColour (halc::Col::fg.withAlpha ((juce::uint8) 0x66));
    g.setFont (core::HudTheme::monoFont (9.0f, false));
    // The lower half takes h - t, so an odd height loses no row: 25 gives 12 and 13.
    g.drawText (seedText (seed), 0, t, w, h - t, juce::Justification::topLeft, false);
}
