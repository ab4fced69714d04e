// The segment editor popup: its layout, taps and painting (message thread).
#include "strip/SegmentEditor.h"

#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"
#include "strip/StripGeometry.h"

#include <algorithm>

namespace core
{
namespace
{
using Col = HudTheme::Col;

// The grids' rows: the y of row 0 and the number of rows.
constexpr int scaleTop = 25, scaleRows = 4;
// Three rows of four cells hold the twelve roots. Their hit band runs from y 142 to 213.
constexpr int rootTop = 143, rootRows = 3;
// Two rows of four cells hold the eight bar counts. Their hit band ends at y 283, above the mask
// row at 290.
constexpr int barsTop = 237, barsRows = 2;
// The pitch leaves two units between cells. As the hit band starts one unit early, each cell also
// takes the unit above it and the unit below it.
constexpr int rowPitch = 24, cellHeight = 22;
// The mask row and the two buttons of a user tuning.
constexpr int maskTop = 290, maskHeight = 40;
constexpr int buttonTop = 336, buttonHeight = 24;

// The cell index of a tap in a grid whose row 0 is drawn at `top` (its hit
// band starts one unit higher), or -1.
int gridCell (juce::Point<int> pos, int w, int columns, int top, int rows)
{
    // Whole-unit cells can leave a rest at the right: 300 wide with 3 columns gives cells of 94,
    // and the last 2 of the 284 units belong to no cell. `columns` must be at least 1.
    const int cw = (w - 16) / columns;
    // The left edge is tested before the division below, which rounds toward zero and would put x
    // = 7 into column 0.
    if (cw <= 0 || pos.x < 8 || pos.y < top - 1 || pos.y >= top - 1 + rows * rowPitch)
        return -1;
    const int col = (pos.x - 8) / cw;
    if (col >= columns)
        return -1;
    // In the root grid, a tap at y 170 gives (170 - 142) / 24 = row 1, so column 2 of four is cell
    // 6.
    return ((pos.y - (top - 1)) / rowPitch) * columns + col;
}

juce::Rectangle<int> maskArea (int w)
{
    return { 8, maskTop, w - 16, maskHeight };
}

// At 300 wide each half is 142: this button spans 8 to 148 and the other 152 to 292, which leaves
// a gap of 4 and equal margins.
juce::Rectangle<int> saveButton (int w)
{
    return { 8, buttonTop, (w - 16) / 2 - 2, buttonHeight };
}

juce::Rectangle<int> deleteModeButton (int w)
{
    const int half = (w - 16) / 2;
    return { half + 10, buttonTop, half - 2, buttonHeight };
}
} // namespace

ScaleSequencerStrip::SegmentEditor::SegmentEditor()
{
    setName ("segmentEditor");
    setSize (width, height);
}

ScaleSequencerStrip::SegmentEditor::~SegmentEditor() = default;

// Decides whether the two mode buttons are drawn and can be hit. An index past the registered
// systems counts as no user tuning.
bool ScaleSequencerStrip::SegmentEditor::userTuning() const
{
    return systemIndex >= kNumBuiltInSystems && systemIndex < getNumMusicalSystems();
}

// System 0 takes its scales from the ScaleDefinitions table, the others from their own list, of
// which at most 16 are offered.
int ScaleSequencerStrip::SegmentEditor::scaleCount() const
{
    if (systemIndex == 0)
        return ScaleDefinitions::kNumScaleTypes;
    return std::min ((int) getMusicalSystem (systemIndex).scales.size(), 16);
}

// The grid has four rows, so scales beyond them get no cell. Painting and taps both use this
// count, so what is not drawn cannot be chosen.
int ScaleSequencerStrip::SegmentEditor::scaleCells() const
{
    const int n = scaleCount();
    return std::min (n, scaleRows * scaleColumns (n));
}

// Cell k fills row by row. At 300 wide with 4 columns, cell 5 is column 1 of row 1: x = 8 + 71 + 1
// = 80, y = top + 24, width 69. A popup too narrow for its cells gives them width 0, not a
// negative one.
juce::Rectangle<int> ScaleSequencerStrip::SegmentEditor::cellBounds (int w, int columns, int top, int k)
{
    const int cw = (w - 16) / columns;
    return { 8 + (k % columns) * cw + 1, top + (k / columns) * rowPitch, std::max (cw - 2, 0), cellHeight };
}

// The areas do not overlap in y, so the order of the tests does not change the result. A scale
// index may still name a place in the grid without a cell, which tap has to reject. With `buttons`
// false, a tap where they would be hits nothing.
ScaleSequencerStrip::SegmentEditor::Target ScaleSequencerStrip::SegmentEditor::hitTest (juce::Point<int> pos, int w,
                                                                                        int columns, bool buttons)
{
    if (pos.x >= w - 48 && pos.x < w - 8 && pos.y >= 8 && pos.y <= 21)
        return { Hit::deletePill, -1 };
    if (const int m = gridCell (pos, w, columns, scaleTop, scaleRows); m >= 0)
        return { Hit::scale, m };
    if (const int m = gridCell (pos, w, 4, rootTop, rootRows); m >= 0)
        return { Hit::root, m };
    if (const int m = gridCell (pos, w, 4, barsTop, barsRows); m >= 0)
        return { Hit::bars, m };
    if (buttons && saveButton (w).contains (pos))
        return { Hit::saveMode, -1 };
    if (buttons && deleteModeButton (w).contains (pos))
        return { Hit::deleteMode, -1 };
    if (maskArea (w).contains (pos))
        return { Hit::maskRow, -1 };
    return {};
}

//==============================================================================
// Taps

void ScaleSequencerStrip::SegmentEditor::mouseDown (const juce::MouseEvent& e)
{
    tap (e.getPosition());
}

// Edits end here with all six values, so the receiver gets the segment's full state and need not
// know which one changed.
void ScaleSequencerStrip::SegmentEditor::report()
{
    // onChange never closes the popup, but a host may do anything: repaint
    // only what still exists.
    juce::Component::SafePointer<SegmentEditor> self (this);
    if (onChange)
        onChange (rootNote, scaleType, lengthBars, customMask, hasCustomDegreeMask, customDegreeMask);
    if (self != nullptr)
        repaint();
}

// -1 stands for no key mask, because 0 is a real one with every key off. The degree mask needs its
// own flag: with 64 degrees every value of its 64 bits can be a mask.
void ScaleSequencerStrip::SegmentEditor::clearMasks()
{
    customMask = -1;
    hasCustomDegreeMask = false;
    customDegreeMask = 0;
}

void ScaleSequencerStrip::SegmentEditor::tap (juce::Point<int> pos)
{
    const int w = getWidth();
    const bool user = userTuning();
    // The column count and the button flag come from the same calls that paint uses, so a tap
    // meets the layout on screen.
    const auto target = hitTest (pos, w, scaleColumns (scaleCount()), user);
    switch (target.hit)
    {
        case Hit::deletePill:
            if (canDelete)
            {
                // Closes this popup: nothing of it is touched afterwards.
                if (onDelete)
                    onDelete();
            }
            return;
        case Hit::scale:
            if (target.index >= scaleCells())
                return; // an empty cell
            scaleType = target.index;
            // A custom mask replaces the scale, so it has to go for the choice to be heard.
            // Tapping the scale already selected therefore resets it to its plain notes.
            clearMasks();
            report();
            return;
        case Hit::root:
            rootNote = target.index;
            // The masks were built for the old root and are dropped with it.
            clearMasks();
            report();
            return;
        case Hit::bars:
            barsIndex = target.index;
            // The index marks the cell and the value goes out in the report. The length has no
            // bearing on the notes, so the masks stay.
            lengthBars = barValues[(size_t) barsIndex];
            report();
            return;
        case Hit::saveMode:
        {
            if (! hasCustomDegreeMask || ! onSaveMode)
                return;
            juce::Component::SafePointer<SegmentEditor> self (this);
            const int r = onSaveMode (rootNote, customDegreeMask);
            // On failure the custom mask is kept, so the user's edit is not lost.
            if (self == nullptr || r < 0)
                return;
            // The new mode now holds the degrees of the mask, so the segment switches to it and
            // the mask is dropped.
            scaleType = r;
            clearMasks();
            report();
            return;
        }
        case Hit::deleteMode:
            // The last mode of a system cannot be deleted, which matches the dimmed button.
            if (systemIndex != 0 && getMusicalSystem (systemIndex).scales.size() < 2)
                return;
            // Closes this popup: nothing of it is touched afterwards. The mode
            // deleted is the one the segment sounds (and the grid shows).
            if (onDeleteMode)
                onDeleteMode (scaleChoice (getMusicalSystem (systemIndex), scaleType).index);
            return;
        case Hit::maskRow:
            if (systemIndex != 0)
                toggleDegree (pos);
            else
                toggleKey (pos);
            return;
        case Hit::none:
            return;
    }
}

// Turns x into cents across one period and toggles the degree found there. The first tap starts
// from the scale's own degrees, so it changes one of them and keeps the rest.
void ScaleSequencerStrip::SegmentEditor::toggleDegree (juce::Point<int> pos)
{
    const int w = getWidth();
    if (w - 16 <= 0)
        return;
    const double t = (double) (pos.x - 8) / (double) (w - 16);
    if (t < 0.0 || t > 1.0)
        return;
    const auto& tuning = getMusicalSystem (systemIndex).tuning;
    // The mask has 64 bits, and a shift by 64 or more is undefined, so the degree stays in 0..63.
    const int n = std::clamp ((int) tuning.degreeCount, 1, 64);
    const double period = tuning.periodCents > 0.0 ? tuning.periodCents : 1200.0;
    const double target = t * period;
    int d = 0;
    // The last degree not above the target wins, which relies on the cents rising. With degrees at
    // 0, 200 and 400 of 1200 cents, a tap a quarter of the way along is at 300 and picks degree 1.
    for (int k = 0; k < n; ++k)
        if (tuning.cents[(size_t) k] <= target)
            d = k;
    uint64_t mask = hasCustomDegreeMask ? customDegreeMask : seedDegreeMask (systemIndex, rootNote, scaleType);
    // Flips one bit: degree 1 turns binary 101 into 111, and a second tap turns it back.
    mask ^= uint64_t { 1 } << d;
    hasCustomDegreeMask = true;
    customDegreeMask = mask;
    report();
}

void ScaleSequencerStrip::SegmentEditor::toggleKey (juce::Point<int> pos)
{
    const int w = getWidth();
    const float kw = (float) (w - 16) / 7.0f;
    if (kw <= 0.0f)
        return;
    const float x = (float) pos.x;
    // The seven white keys share the width equally. The clamp keeps positions at or past the ends
    // on the outer keys, inside the table.
    const auto whiteKey = [&] { return strip::Keyboard::whiteChroma[(size_t) std::clamp ((int) ((x - 8.0f) / kw), 0, 6)]; };
    int p = -1;
    // The black keys end at y 313.5, so from 314 down only white keys can be meant.
    if (pos.y >= 314)
        p = whiteKey();
    else
    {
        // Black keys lie over the white ones, so they are tried first and a white key is taken
        // only when none matches.
        for (int k = 0; k < 5 && p < 0; ++k)
        {
            // An offset is a key's centre, counted in white-key widths, and the key reaches 0.3 of
            // a width to each side. At 300 wide a white key is about 40.6, so an offset of 1 would
            // span about 36.4 to 60.7.
            const float left = strip::Keyboard::blackOffsets[(size_t) k] * kw + 8.0f - 0.3f * kw;
            if (left <= x && x < left + 0.6f * kw)
                p = strip::Keyboard::blackChroma[(size_t) k];
        }
        if (p < 0)
            p = whiteKey();
    }
    // One bit per pitch class, seeded from the scale when no mask exists yet. Toggling pitch class
    // 6 in the C major mask 0xAB5 gives 0xAF5. Switching off the last key leaves 0, which still
    // counts as a custom mask.
    const int mask = (customMask >= 0 ? customMask : ScaleDefinitions::buildScaleMask (rootNote, scaleType)) ^ (1 << p);
    customMask = mask;
    report();
}

//==============================================================================
// Painting

void ScaleSequencerStrip::SegmentEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colour (0xFF1E1E1Eu));
    g.setColour (Col::accent);
    g.drawRect (getLocalBounds(), 2);

    const auto& system = getMusicalSystem (systemIndex);
    const auto choice = scaleChoice (system, scaleType);

    g.setFont (HudTheme::monoFont (11.0f));
    g.setColour (juce::Colours::grey);
    // The longer heading appears when the system has a scale to sound but not the one the segment
    // asks for. A negative index means there is none to mark.
    g.drawText (choice.chosen || choice.index < 0 ? "SCALE" : "SCALE (NOT CHOSEN)", 8, 8, w - 56, 14,
                juce::Justification::centredLeft, true);
    g.drawText ("ROOT", 8, 126, w - 16, 14, juce::Justification::centredLeft, true);
    g.drawText ("BARS", 8, 220, w - 16, 14, juce::Justification::centredLeft, true);

    // Has to cover the same area as the pill test in hitTest, which repeats these numbers.
    const juce::Rectangle<float> pill ((float) (w - 48), 8.0f, 40.0f, 14.0f);
    g.setColour (juce::Colour (canDelete ? 0xFF882222u : 0x66442222u));
    g.fillRoundedRectangle (pill, 2.0f);
    g.setFont (HudTheme::monoFont (10.0f, true));
    g.setColour (canDelete ? juce::Colours::white : juce::Colours::grey.withAlpha ((juce::uint8) 0x80));
    g.drawText ("DEL", pill, juce::Justification::centred, false);

    // A scale this system does not have: the one it sounds is marked, none selected.
    const int count = scaleCells();
    paintGrid (
        g, scaleColumns (scaleCount()), scaleTop, count, choice.chosen ? choice.index : -1,
        [&] (int m) {
            // The names come from the same two sources as scaleCount, which keeps m inside the
            // list it indexes.
            return juce::String (systemIndex == 0 ? ScaleDefinitions::getScale (m).shortName
                                                  : system.scales[(size_t) m].shortName);
        },
        choice.chosen ? -1 : choice.index);
    paintGrid (g, 4, rootTop, 12, rootNote, [] (int m) { return juce::String (ScaleDefinitions::noteName (m)); });
    paintGrid (g, 4, barsTop, 8, barsIndex, [] (int m) { return juce::String (barValues[(size_t) m]); });

    if (systemIndex != 0)
        drawDegreeStrip (g, maskArea (w).toFloat(), systemIndex, rootNote, scaleType, Col::accent,
                         hasCustomDegreeMask, customDegreeMask, Col::accent);
    else
        paintKeyboard (g);

    // The condition is the one tap hands to hitTest, so the buttons can be hit exactly when they
    // are drawn.
    if (userTuning())
    {
        paintButton (g, saveButton (w), "SAVE AS MODE", hasCustomDegreeMask);
        paintButton (g, deleteModeButton (w), "DEL MODE", system.scales.size() >= 2);
    }
}

// The selected cell is filled and the marked one only outlined in the accent. Passing -1 for
// either leaves it out, as cells count from 0.
void ScaleSequencerStrip::SegmentEditor::paintGrid (juce::Graphics& g, int columns, int top, int count, int selected,
                                                    const std::function<juce::String (int)>& text, int marked)
{
    g.setFont (HudTheme::monoFont (10.0f));
    for (int m = 0; m < count; ++m)
    {
        const auto cell = cellBounds (getWidth(), columns, top, m).toFloat();
        const bool on = m == selected;
        g.setColour (on ? Col::accent : juce::Colour (0xFF2A2A2Au));
        g.fillRoundedRectangle (cell, 2.0f);
        if (m == marked)
        {
            g.setColour (Col::accent);
            // Pulled in by half the line's width, so the outline stays inside the cell.
            g.drawRoundedRectangle (cell.reduced (0.5f), 2.0f, 1.0f);
        }
        else
        {
            g.setColour (juce::Colour (0x99555555u));
            g.drawRoundedRectangle (cell, 2.0f, 0.5f);
        }
        g.setColour (on ? juce::Colours::black : m == marked ? Col::accent : juce::Colours::white);
        g.drawText (text (m), cell, juce::Justification::centred, true);
    }
}

void ScaleSequencerStrip::SegmentEditor::paintKeyboard (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (juce::Colour (0xFF0A0A18u));
    g.fillRoundedRectangle (maskArea (w).toFloat(), 2.0f);
    const float kw = (float) (w - 16) / 7.0f;
    const auto tint = Col::accent.brighter (0.2f).withSaturation (0.8f);
    const auto rootTint = tint.brighter (0.3f);
    // The same choice of mask as in toggleKey, so a tap flips the state shown here.
    const int mask = customMask >= 0 ? customMask : ScaleDefinitions::buildScaleMask (rootNote, scaleType);
    const auto inScale = [mask] (int p) { return ((mask >> p) & 1) != 0; };

    // White keys first: the black ones overlap them and have to be painted on top.
    for (int k = 0; k < 7; ++k)
    {
        const int p = strip::Keyboard::whiteChroma[(size_t) k];
        const float x = 8.0f + (float) k * kw;
        const juce::Rectangle<float> key (x + 0.5f, 290.5f, std::max (kw - 1.0f, 0.0f), 39.0f);
        if (inScale (p))
        {
            g.setColour ((p == rootNote ? rootTint : tint).withAlpha ((juce::uint8) 0xD9));
            g.fillRect (key);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.drawRect (key, 1.0f);
        if (p == rootNote)
        {
            // The root's dot is 4 units across, or a quarter of the key where keys are narrower
            // than 16.
            const float d = std::min (4.0f, kw / 4.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
            g.fillEllipse (x + kw / 2.0f - d / 2.0f, 330.0f - d - 2.0f, d, d);
        }
    }
    for (int k = 0; k < 5; ++k)
    {
        const int p = strip::Keyboard::blackChroma[(size_t) k];
        // The offset and width match the hit test in toggleKey and have to change with it. The
        // half units only inset the outline.
        const juce::Rectangle<float> key (strip::Keyboard::blackOffsets[(size_t) k] * kw + 8.0f - 0.3f * kw + 0.5f, 290.5f,
                                          std::max (0.6f * kw - 1.0f, 0.0f), 23.0f);
        // The tint laid on next is translucent, so without this dark ground the white keys would
        // show through a lit black key.
        g.setColour (juce::Colour (0xFF1A1A2Au));
        g.fillRect (key);
        if (inScale (p))
        {
            g.setColour (tint.withAlpha ((juce::uint8) 0xD9));
            g.fillRect (key);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawRect (key, 1.0f);
    }
}

// `enabled` changes only the look; tap makes its own checks before it acts.
void ScaleSequencerStrip::SegmentEditor::paintButton (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text,
                                                      bool enabled)
{
    const auto box = r.toFloat();
    g.setColour (enabled ? Col::accent.withAlpha ((juce::uint8) 0x38) : juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
    g.fillRoundedRectangle (box, 3.0f);
    const auto ink = enabled ? Col::accent : juce::Colours::grey.withAlpha ((juce::uint8) 0x80);
    g.setColour (ink);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (HudTheme::monoFont (10.0f, true));
    g.drawText (text, box, juce::Justification::centred, true);
}
} // namespace core
