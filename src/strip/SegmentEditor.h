#pragma once

// The popup that edits one segment of the scale sequence: a title with a
// delete pill, the grid of the system's scales (or modes), the twelve roots,
// the bar lengths, a one-row custom mask (a one-octave keyboard on the
// twelve-tone system, a degree strip on any other) and, for a user tuning,
// "SAVE AS MODE" and "DEL MODE". Every tap takes effect at once: the editor
// changes its working copy of the segment and reports the whole set through
// onChange. It never re-reads the segment while open.
//
// The length is reported as the segment had it until the BARS grid is
// tapped: a 5-bar segment whose root changes stays 5 bars long (the grid
// can only offer 1, 2, 3, 4, 6, 8, 12 and 16).
//
// onDelete and onDeleteMode close the popup (the host may delete it inside
// the call), so the popup touches nothing of its own after calling them;
// after onChange and onSaveMode it repaints only if it still exists.
//
// Message thread only.

#include "strip/ScaleSequencerStrip.h"
#include "strip/StripGeometry.h"

#include <array>
#include <cstdint>
#include <functional>

namespace core
{
class ScaleSequencerStrip::SegmentEditor : public juce::Component
{
public:
    static constexpr std::array<int, 8> barValues = strip::barValues;
    static constexpr int width = 290;
    static constexpr int height = 340;
    static constexpr int userTuningHeight = 370;

    SegmentEditor();
    ~SegmentEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // A tap at an integer position of the popup.
    void tap (juce::Point<int> pos);

    // Whether systemIndex names a registered user tuning.
    bool userTuning() const;
    // The bar length onChange reports: the segment's own until BARS is tapped.
    int reportedBars() const { return lengthBars; }

    // What a tap at `pos` hits on a popup w wide (integer positions; the
    // rows are fixed). `scales` is the number of cells of the scale grid.
    enum class Hit
    {
        none,
        deletePill,
        scale,
        root,
        bars,
        saveMode,
        deleteMode,
        maskRow
    };
    struct Target
    {
        Hit hit = Hit::none;
        int index = -1; // the cell of a grid
    };
    static Target hitTest (juce::Point<int> pos, int w, int scaleColumns, bool userTuningButtons);

    // The scale grid: 4 columns for up to 16 scales, 5 for more (the
    // twelve-tone table has 17), four rows either way; its cell count.
    static int scaleColumns (int scaleCount) noexcept { return scaleCount > 16 ? 5 : 4; }
    int scaleCells() const;
    // Cell k of a grid with `columns` columns starting at row y `top`.
    static juce::Rectangle<int> cellBounds (int w, int columns, int top, int k);

    std::function<void (int root, int scale, int bars, int mask, bool hasDegrees, uint64_t degrees)> onChange;
    std::function<void()> onDelete;
    std::function<int (int root, uint64_t mask)> onSaveMode;
    std::function<void (int mode)> onDeleteMode;

    bool canDelete = true;
    int systemIndex = 0;
    int segmentIndex = -1;
    int scaleType = 1;
    int rootNote = 0;
    int barsIndex = 3;
    int lengthBars = 4;
    int customMask = -1;
    bool hasCustomDegreeMask = false;
    uint64_t customDegreeMask = 0;

private:
    void report();
    void clearMasks();
    void toggleDegree (juce::Point<int> pos);
    void toggleKey (juce::Point<int> pos);
    // `marked`: a cell outlined, the scale a segment sounds without having chosen it.
    void paintGrid (juce::Graphics& g, int columns, int top, int count, int selected,
                    const std::function<juce::String (int)>& text, int marked = -1);
    void paintKeyboard (juce::Graphics& g);
    void paintButton (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, bool enabled);
    int scaleCount() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentEditor)
};
} // namespace core
