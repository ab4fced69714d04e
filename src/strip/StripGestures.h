#pragma once

// The scale-sequence strip's pointer handling as a small model: hovers,
// presses, drags and releases by position (strip coordinates), input-source
// index and time in milliseconds, over the strip's copy of the sequence.
// A press says what it asks for (the strip carries it out through its
// hooks); an edge drag changes the dragged segment's length in the copy at
// once and asks for the copy to be pushed on release.
//
// One source owns a press until its release; while an edge drag is in
// progress presses of other sources are ignored. Presses within 300 ms of
// a popup's closing are swallowed (the tap that closed it).
//
// Message thread only; no allocation.

#include "music/ScaleSequence.h"

#include <juce_graphics/juce_graphics.h>

namespace core::strip
{
// The header's hit zones, as the last paint left them (empty: absent).
struct Zones
{
    juce::Rectangle<int> tuning, chordMode, chordSummary;
};

class Gestures
{
public:
    enum class Press
    {
        ignored,      // another source during a drag, or just after a popup closed
        chordMode,    // cycle the chord mode
        chordSummary, // the chord popup (or the host's own reaction)
        tuningPill,   // the tuning-system popup
        closeEditor,  // the segment editor was open: the press only closes it
        deselect,     // nothing hit: close the editor, nothing selected
        edgeGrab,     // an edge drag began (nothing to repaint)
        select,       // `segment` selected: close the editor, open one on it
    };

    struct PressResult
    {
        Press kind = Press::ignored;
        int segment = -1;
    };

    static constexpr double popupGraceMs = 300.0;

    // The strip's size, in its own pixels.
    void setSize (int w, int h) noexcept { width = w; height = h; }

    // The pointer moved without a press: the segment under it (-1 none).
    // Returns whether that changed.
    bool hover (const ScaleSequencerConfig& config, juce::Point<float> pos);
    // Whether the pointer is within reach of an edge (resize cursor).
    bool overEdge (const ScaleSequencerConfig& config, juce::Point<float> pos) const;

    PressResult press (const ScaleSequencerConfig& config, juce::Point<float> pos, int source, double nowMs,
                       const Zones& zones, bool editorOpen);
    // A drag of the owning source during an edge drag: the new length goes
    // into `config` at once. Returns whether it changed.
    bool drag (ScaleSequencerConfig& config, juce::Point<float> pos, int source);
    // A release of the owning source. Returns whether an edge drag ended
    // (the copy is then pushed, whether or not the length changed).
    bool release (int source);

    // A popup of the strip closed at `ms`.
    void popupClosed (double ms) noexcept { lastPopupCloseMs = ms; }

    bool dragging() const noexcept { return dragSegment >= 0; }

    int hoverSegment = -1;
    int selectedSegment = -1;
    int dragSegment = -1;
    int dragSourceIndex = -1;
    float dragStartX = 0.0f;
    int dragStartBars = 0;
    double lastPopupCloseMs = 0.0;

private:
    int width = 0, height = 0;
};
} // namespace core::strip
