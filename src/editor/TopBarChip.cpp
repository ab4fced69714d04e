// The world and quantise chips (message thread). Painted from the live
// palette; a repaint of the value happens only when refresh reads a change.
#include "editor/TopBarChip.h"

#include "hud/HudTheme.h"
#include "hud/PaintLedger.h"
#include "hud/Theme.h"
#include "processor/Parameters.h"
#include "world/World.h"

#include <algorithm>

namespace halc
{
// Shows an integer as a named value on a clickable chip. The value travels one way: refresh copies
// it from getter, and paint and the text methods read only that copy, so a change stays unseen
// until the owner calls refresh again. Clicks go out through onClick and alter nothing here. The
// two concrete chips differ only in the Style they pass to the shared base.
ChipGeometry chipGeometry (int w, int h)
{
    ChipGeometry g;
    const int inner = std::max (w - 16, 0);
    const int caretW = std::min (inner, 12);
    int room = inner - caretW;
    // The label needs a chip at least 124 wide: inner is 108, room 96, and the value keeps 56 from
    // x 48. At 120 the room is 92, so the value takes all of it from x 8.
    if (room >= 96)
    {
        g.labelShown = true;
        room -= 40;
        g.textX = 48;
    }
    g.textWidth = room;
    g.caret = { 8 + (inner - caretW) + caretW / 2, h / 2 };
    return g;
}

// Only a reference is kept, so the Style has to outlive the chip.
TopBarChip::TopBarChip (const Style& s) : style (s)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TopBarChip::~TopBarChip() = default;

void TopBarChip::refresh()
{
    const int v = getter ? getter() : 0;
    // The copy starts at -1, so a first reading of 0 still counts as a change and repaints.
    if (v != value)
    {
        value = v;
        repaint();
    }
}

void TopBarChip::setOpen (bool isOpen)
{
    if (open == isOpen)
        return;
    open = isOpen;
    repaint();
}

bool TopBarChip::pointerUp (juce::Point<int> pos, int /*source*/, double /*timeMs*/)
{
    // The right and bottom edges lie outside: on a chip 100 wide, x 99 clicks and x 100 does not.
    if (! onClick || pos.x < 0 || pos.y < 0 || pos.x >= getWidth() || pos.y >= getHeight())
        return false;
    onClick();
    return true;
}

juce::String TopBarChip::valueText() const
{
    // The value goes in unclamped and is -1 before the first refresh, so the name function must
    // accept any int.
    return style.name (value);
}

bool TopBarChip::valueAccented() const
{
    return style.accentsGrid && value > 0;
}

void TopBarChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TopBarChip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void TopBarChip::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.getPosition(), e.source.getIndex(), e.eventTime.toMilliseconds());
}

void TopBarChip::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::topBar);
    namespace HT = core::HudTheme;
    const int w = getWidth(), h = getHeight();
    const bool lit = open || hovered;

    const auto outline = valueAccented() ? Col::accent.withAlpha ((juce::uint8) 0x99) : Col::fgFaint;
    HT::drawBezel (g, HT::bezelArea (w, h), juce::Colours::transparentBlack, outline, 5.0f);
    if (lit)
    {
        g.setColour (Col::accentSoft);
        g.fillRect (1, 1, std::max (w - 2, 0), std::max (h - 2, 0));
    }

    const auto geo = chipGeometry (w, h);
    if (geo.labelShown)
    {
        g.setColour (Col::fgDim);
        g.setFont (HT::monoFont (0.26f * (float) h, false));
        g.drawText (style.word, juce::Rectangle<float> (8.0f, 0.0f, 40.0f, (float) h),
                    juce::Justification::centredLeft, false);
    }

    // An accented value colours its text even at rest, while the caret below follows only hover
    // and open.
    g.setColour (lit || valueAccented() ? Col::accent : Col::fg);
    g.setFont (HT::monoFont (0.34f * (float) h, true));
    g.drawFittedText (valueText(), geo.textX, 0, geo.textWidth, h, juce::Justification::centredLeft, 1);

    HT::drawCaret (g, geo.caret.toFloat(), lit ? Col::accent : Col::fg);
}

namespace
{
const TopBarChip::Style* worldChipStyle()
{
    // Static, because the chip holds a reference to it for its whole life.
    static const TopBarChip::Style s { "WORLD", &worldName, false };
    return &s;
}

const TopBarChip::Style* quantChipStyle()
{
    static const TopBarChip::Style s { "QUANT", &quantName, true };
    return &s;
}
} // namespace

WorldChip::WorldChip() : TopBarChip (*worldChipStyle()) {}
WorldChip::~WorldChip() = default;

QuantChip::QuantChip() : TopBarChip (*quantChipStyle()) {}
QuantChip::~QuantChip() = default;
} // namespace halc
