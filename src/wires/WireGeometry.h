#pragma once

// Where everything of the MIDI/OSC page goes, as pure functions of sizes and
// of what is shown: the page's bands, the status and setup lines' slots, a
// wire row's parts, the builder's rows, and the value a drag on the lead
// slider or a number chip gives. Every size is the smaller of its own and
// the space left, so nothing reaches outside its owner however narrow.
//
// No threads, no allocation, no state.

#include <juce_graphics/juce_graphics.h>

namespace halc::wires
{
using Rect = juce::Rectangle<int>;

// The page: the status line, the setup line (when shown), the list's
// viewport, and at the bottom either the add button or the builder.
struct PageLayoutIn
{
    int width = 0, height = 0;
    bool setupVisible = false;
    bool builderVisible = false;
    int rowCount = 0;
    int scrollBarThickness = 0;
};

struct PageLayout
{
    Rect status, setup, viewport, addButton, builder;
    int listWidth = 300; // every row's width
    int listHeight = 38;
};

PageLayout layoutPage (const PageLayoutIn& in);

// The list: 34 units a row (at least one row's room) and 4 more.
int listHeightFor (int rowCount);
// Row i of a list whose rows are `width` wide.
Rect rowBounds (int index, int width);

// The status line's slots, left to right, for a line `width` x `height`.
struct StatusSlots
{
    Rect midiLamp, midiLabel, outSlot, divider, oscLamp, oscLabel, oscState, endpoint, setupSlot, solo;
    Rect outButton, setupButton;
};

StatusSlots layoutStatusLine (int width, int height);

// The setup line's slots, left to right from x 10 to width - 10.
struct SetupSlots
{
    Rect oscLabel, onButton, host, colon, port, rateLabel, oscRate, divider, ccLabel, ccRate, hz, note;
};

SetupSlots layoutSetupLine (int width, int height);

// A wire row `width` x `height`: its buttons and meter from the right, and
// the boxes of its texts.
struct RowLayout
{
    Rect remove, solo, meter;
    Rect sourceName, laneName, connector, text, tail;
};

// `asNotes`: the connector reads "as notes" (66 wide) instead of "to" (30).
RowLayout layoutRow (int width, int height, bool asNotes);

// The builder's rows. Picker widths are what each picker prefers.
struct BuilderLayoutIn
{
    int width = 0, height = 0;
    int sourceWidths[8] = {};
    int laneWidths[3] = {};
    bool exists = false;       // the selected wire is set (DONE and REMOVE)
    bool leadVisible = false;
    bool midiChips = false;    // MIDI: channel chip and one of the others; else the route cells (and
                               // the lead slider takes a third of the free room, not half)
};

struct BuilderLayout
{
    Rect sourcePickers[8], lanePickers[3], midiPicker, oscPicker;
    Rect mainButton, cancelButton, removeButton, lead, chipArea;
    Rect channelChip, controllerChip, noteChip, octaveChip, routeCells;
    Rect rowLabels[3];
    Rect laneRowFree; // what row 2 leaves right of the lane pickers
};

BuilderLayout layoutBuilder (const BuilderLayoutIn& in);

// The route cells inside their area: address, min, max and the type button.
struct RouteCellsLayout
{
    Rect address, min, max, type;
};

RouteCellsLayout layoutRouteCells (int width, int height);

// The lead slider: its track starts at x 40 and is width - 92 long. A press
// or drag at x gives 0 left of the track, else up to 5 s on the nearest
// tenth (halves away from zero).
float leadSecondsAt (float x, int width);
float leadTrackLength (int width);

// A number chip dragged from `startY` to `y`: nothing until the pointer is 5
// units away vertically, then one step per 5 units (upward increases,
// truncated toward zero), clamped to min..max.
int chipValueAfterDrag (int startValue, int startY, int y, int minValue, int maxValue);
bool chipDragBegins (int startY, int y);

// An alpha given as a factor: the nearest integer to 255 f, within 0..255.
juce::uint8 alphaOf (float factor);
} // namespace halc::wires
