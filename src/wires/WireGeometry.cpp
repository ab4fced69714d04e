/*
 * Turns sizes and visibility flags into rectangles for the page, its status and setup lines, the
 * wire rows and the builder, and turns pointer positions into slider and chip values. Most lines
 * are cut with Strip, a cursor that hands out slots from either end until the space is used up, so
 * the order of the calls is the order on screen and whatever is asked for last shrinks first. A
 * take whose result is dropped is a gap. The results depend on the arguments alone.
 */
#include "wires/WireGeometry.h"

#include <algorithm>
#include <cmath>

namespace halc::wires
{
namespace
{
// A cursor along one line: slots come off the left (or the right) end, each
// the smaller of its width and what is left.
struct Strip
{
    // The free part of the line lies between `left` and `right`; the takes move these inward and
    // never past each other.
    int left, right, y, h;

    // With 25 units left a request for 40 gets 25, and later requests get empty slots. A negative
    // width counts as 0.
    Rect takeLeft (int w)
    {
        const int got = std::clamp (w, 0, std::max (0, right - left));
        Rect r (left, y, got, h);
        left += got;
        return r;
    }

    // The edge moves first, so the slot starts at the new `right`.
    Rect takeRight (int w)
    {
        const int got = std::clamp (w, 0, std::max (0, right - left));
        right -= got;
        return { right, y, got, h };
    }

    int space() const { return std::max (0, right - left); }

    // A whole component's line, width x height (negative sizes as none).
    static Strip whole (int width, int height) { return { 0, std::max (width, 0), 0, std::max (height, 0) }; }
};

// A control `w` x `ch` centred in `slot` (never larger than the slot).
Rect centredIn (Rect slot, int w, int ch)
{
    // An odd remainder goes to the right or bottom: a 20 high control in a 25 high slot gets 2
    // units above and 3 below.
    const int cw = std::min (w, slot.getWidth());
    const int hh = std::min (ch, slot.getHeight());
    return { slot.getX() + (slot.getWidth() - cw) / 2, slot.getY() + (slot.getHeight() - hh) / 2, cw, hh };
}
} // namespace

// An empty list keeps one row's room, 38 units, for the text WireList draws there; three rows give
// 106.
int listHeightFor (int rowCount)
{
    return 34 * std::max (rowCount, 1) + 4;
}

// Rows are 30 high with 4 between them: row 0 covers 2..32 and row 1 covers 36..66. The step of 34
// must stay the same as in listHeightFor().
Rect rowBounds (int index, int width)
{
    return { 0, 2 + 34 * index, width, 30 };
}

// The top bands are placed first, then the add button or builder from the bottom, and the viewport
// gets what lies between. At height 400 without setup line or builder, the status line covers
// 8..38, the button 364..390 and the viewport 44..358.
PageLayout layoutPage (const PageLayoutIn& in)
{
    PageLayout out;
    const int cw = std::max (in.width - 24, 0);
    int y = 8;
    const int bottom = std::max (y, in.height - 10);
    const auto take = [&] (int h) {
        const int got = std::clamp (h, 0, std::max (0, bottom - y));
        Rect r (12, y, cw, got);
        y += got;
        return r;
    };

    out.status = take (30);
    if (in.setupVisible)
        out.setup = take (32);
    // Capped at `bottom`, so that the heights worked out below cannot turn negative on a very low
    // page.
    y = std::min (y + 6, bottom);

    int rest = bottom;
    if (in.builderVisible)
    {
        const int h = std::min (112, std::max (0, rest - y));
        out.builder = { 12, rest - h, cw, h };
        rest -= h;
    }
    else
    {
        const int h = std::min (26, std::max (0, rest - y));
        const int w = std::min (cw, 180);
        out.addButton = { 12 + (cw - w) / 2, rest - h, w, h };
        rest -= h;
    }
    rest = std::max (y, rest - 6);
    out.viewport = { 12, y, cw, rest - y };

    out.listHeight = listHeightFor (in.rowCount);
    // Room for the scroll bar is given up only when the list is taller than the viewport: in one
    // 314 high, eight rows (276) fit and ten (344) do not.
    const int bar = out.listHeight > out.viewport.getHeight() ? in.scrollBarThickness : 0;
    // The minimum of 300 can exceed the viewport's width on a narrow page.
    out.listWidth = std::max (cw - bar, 300);
    return out;
}

// The fixed slots and gaps add up to 466 units; `solo` gets whatever lies beyond that and is empty
// on a shorter line.
StatusSlots layoutStatusLine (int width, int height)
{
    StatusSlots s;
    auto line = Strip::whole (width, height);
    s.midiLamp = line.takeLeft (16);
    line.takeLeft (6);
    s.midiLabel = line.takeLeft (40);
    s.outSlot = line.takeLeft (44);
    s.divider = line.takeLeft (22);
    s.oscLamp = line.takeLeft (16);
    line.takeLeft (6);
    s.oscLabel = line.takeLeft (34);
    line.takeLeft (6);
    s.oscState = line.takeLeft (90);
    line.takeLeft (6);
    s.endpoint = line.takeLeft (120);
    s.setupSlot = line.takeLeft (60);
    s.solo = line.takeLeft (line.space());

    const int by = (height - 20) / 2;
    s.outButton = centredIn (s.outSlot, 44, 20).withY (by);
    s.setupButton = centredIn (s.setupSlot, 60, 20).withY (by);
    return s;
}

SetupSlots layoutSetupLine (int width, int height)
{
    SetupSlots s;
    Strip line { 10, std::max (10, width - 10), 0, std::max (height, 0) };
    // Takes a slot of the full line height and centres a 20 high control in it.
    const auto control = [&] (int w) { return centredIn (line.takeLeft (w), w, 20); };
    s.oscLabel = line.takeLeft (40);
    s.onButton = control (36);
    line.takeLeft (10);
    s.host = control (110);
    s.colon = line.takeLeft (8);
    s.port = control (46);
    line.takeLeft (10);
    s.rateLabel = line.takeLeft (40);
    s.oscRate = control (34);
    line.takeLeft (10);
    s.divider = line.takeLeft (22);
    line.takeLeft (10);
    s.ccLabel = line.takeLeft (60);
    s.ccRate = control (34);
    line.takeLeft (4);
    s.hz = line.takeLeft (22);
    // The note starts at x 506 when everything before it has its full width.
    s.note = line.takeLeft (line.space());
    return s;
}

// Two cursors run over the same width, one from each end, and `reserve` keeps the texts clear of
// the controls. At width 600 the meter starts at 428, the text covers 192..318 and the tail
// 318..418.
RowLayout layoutRow (int width, int height, bool asNotes)
{
    RowLayout r;
    Strip right { 8, std::max (8, width - 8), 0, std::max (height, 0) };
    r.remove = centredIn (right.takeRight (20), 20, 20);
    right.takeRight (6);
    r.solo = centredIn (right.takeRight (20), 20, 20);
    right.takeRight (8);
    const auto meterSlot = right.takeRight (110);
    r.meter = { meterSlot.getX(), 11, meterSlot.getWidth(), std::max (0, height - 22) };

    auto texts = Strip::whole (width, height);
    texts.takeLeft (10);
    r.sourceName = texts.takeLeft (76);
    r.laneName = texts.takeLeft (76);
    r.connector = texts.takeLeft (asNotes ? 66 : 30);
    // 162 is the right side's 62 units of margin, buttons and gaps (8 + 20 + 6 + 20 + 8) plus 100
    // for the tail; the meter's own width is added.
    const int reserve = std::min (162 + r.meter.getWidth(), texts.space());
    const int textEnd = std::max (texts.left, width - 10 - reserve);
    r.text = { texts.left, 0, textEnd - texts.left, std::max (height, 0) };
    r.tail = { textEnd, 0, std::min (100, reserve), std::max (height, 0) };
    return r;
}

// The three rows with their gaps take 96 units (26 + 6 + 32 + 6 + 26), which with 8 above and
// below makes the 112 that layoutPage() gives the builder.
BuilderLayout layoutBuilder (const BuilderLayoutIn& in)
{
    BuilderLayout b;
    const int right = std::max (10, in.width - 10);
    const int bottom = std::max (8, in.height - 8);
    int y = 8;
    const auto row = [&] (int h, int gapAfter) {
        const int got = std::clamp (h, 0, std::max (0, bottom - y));
        Strip s { 10, right, y, got };
        y = std::min (bottom, y + got + gapAfter);
        return s;
    };

    auto r1 = row (26, 6);
    b.rowLabels[0] = r1.takeLeft (60);
    for (int i = 0; i < 8; ++i)
    {
        if (i > 0)
            r1.takeLeft (5);
        b.sourcePickers[i] = r1.takeLeft (in.sourceWidths[i]);
    }

    auto r2 = row (32, 6);
    b.rowLabels[1] = r2.takeLeft (60);
    for (int j = 0; j < 3; ++j)
    {
        if (j > 0)
            r2.takeLeft (5);
        b.lanePickers[j] = r2.takeLeft (in.laneWidths[j]);
    }
    r2.takeLeft (10);
    b.laneRowFree = r2.takeLeft (r2.space());

    auto r3 = row (26, 0);
    b.rowLabels[2] = r3.takeLeft (60);
    b.midiPicker = r3.takeLeft (52);
    r3.takeLeft (5);
    b.oscPicker = r3.takeLeft (52);
    r3.takeLeft (5);
    r3.takeLeft (10);

    // Buttons come off the right end, so the first one asked for stands furthest right.
    const auto button = [&] (int w) { return centredIn (r3.takeRight (w), w, 22); };
    b.mainButton = button (in.exists ? 64 : 120);
    r3.takeRight (6);
    b.cancelButton = button (64);
    r3.takeRight (6);
    if (in.exists)
    {
        b.removeButton = button (70);
        r3.takeRight (10);
    }
    if (in.leadVisible)
    {
        // The route's address needs more room than the MIDI chips: beside
        // the route cells the slider takes a third of what is left, not half
        // (about 24 characters of address at the usual width).
        b.lead = r3.takeRight (std::min (r3.space() / (in.midiChips ? 2 : 3), 240));
        r3.takeRight (10);
    }
    // At width 900 for a wire not yet set, 500 units are free after the buttons. With MIDI chips
    // the slider takes 240 and leaves 250 here after its gap; with route cells it takes 166 and
    // leaves 324.
    b.chipArea = r3.takeLeft (r3.space());

    if (in.midiChips)
    {
        Strip chips { b.chipArea.getX(), b.chipArea.getRight(), b.chipArea.getY(), b.chipArea.getHeight() };
        const auto chip = [&] (int w) { return centredIn (chips.takeLeft (w), w, 20); };
        chips.takeLeft (28);
        b.channelChip = chip (30);
        chips.takeLeft (36);
        // The controller, note and octave chips share one starting point because just one of them
        // is shown at a time; the cursor goes back to it before each.
        const int at = chips.left;
        b.controllerChip = chip (34);
        chips.left = at;
        b.noteChip = chip (40);
        chips.left = at;
        b.octaveChip = chip (36);
    }
    else
    {
        b.routeCells = centredIn (b.chipArea, b.chipArea.getWidth(), 20);
    }
    return b;
}

// The small cells and gaps use 132 units from the right, and the address gets the rest: 192 of
// 324.
RouteCellsLayout layoutRouteCells (int width, int height)
{
    RouteCellsLayout r;
    auto s = Strip::whole (width, height);
    r.type = s.takeRight (34);
    s.takeRight (3);
    r.max = s.takeRight (44);
    s.takeRight (3);
    r.min = s.takeRight (44);
    s.takeRight (4);
    r.address = s.takeLeft (s.space());
    return r;
}

float leadTrackLength (int width)
{
    return (float) std::max (width - 92, 0);
}

// At width 292 the track is 200 long, so x 143 is 0.515 of it, which is 25.75 tenths and rounds to
// 2.6 s. The divisor is at least 1 for a slider without a track, and the negated test also turns
// NaN into 0.
float leadSecondsAt (float x, int width)
{
    const float t = (x - 40.0f) / (float) std::max (width - 92, 1);
    if (! (t >= 0.0f))
        return 0.0f;
    return (float) std::round (std::min (t, 1.0f) * 50.0f) / 10.0f;
}

bool chipDragBegins (int startY, int y)
{
    return std::abs (y - startY) >= 5;
}

// Counted from the start of the drag, so moving back restores the value: from 60, 12 units up
// gives 62 and 12 down gives 58. std::clamp needs its bounds in order, hence the inner max.
int chipValueAfterDrag (int startValue, int startY, int y, int minValue, int maxValue)
{
    return std::clamp (startValue + (startY - y) / 5, minValue, std::max (minValue, maxValue));
}

// A factor of 0.45 gives 115; 1.2 is held at 255.
juce::uint8 alphaOf (float factor)
{
    return (juce::uint8) std::clamp ((long) std::lround (255.0 * (double) factor), 0L, 255L);
}
} // namespace halc::wires
