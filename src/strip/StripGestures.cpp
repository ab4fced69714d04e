// The strip's gesture model (message thread).
#include "strip/StripGestures.h"

#include "strip/StripGeometry.h"

namespace core::strip
{
namespace
{
// Integer test on the truncated position; a zone without size holds nothing.
bool inZone (const juce::Rectangle<int>& zone, juce::Point<float> pos)
{
    // The cast truncates toward zero, so -0.5 counts as 0.
    return zone.getWidth() > 0 && zone.getHeight() > 0 && zone.contains ((int) pos.x, (int) pos.y);
}
} // namespace

bool Gestures::hover (const ScaleSequencerConfig& config, juce::Point<float> pos)
{
    const int next = segmentAt (config, width, height, pos);
    if (next == hoverSegment)
        return false;
    hoverSegment = next;
    return true;
}

bool Gestures::overEdge (const ScaleSequencerConfig& config, juce::Point<float> pos) const
{
    return edgeAt (config, width, height, pos) >= 0;
}

Gestures::PressResult Gestures::press (const ScaleSequencerConfig& config, juce::Point<float> pos, int source,
                                       double nowMs, const Zones& zones, bool editorOpen)
{
    // Returns before the owner is overwritten, so a second pointer cannot take over a running edge
    // drag.
    if (dragSegment >= 0 && source != dragSourceIndex)
        return {};
    dragSourceIndex = source;

    // nowMs must come from the same clock as popupClosed. After a close at 1000, a press at 1299
    // is ignored and one at 1300 is handled. The source already owns the press by then.
    if (nowMs - lastPopupCloseMs < popupGraceMs)
        return {};

    if (inZone (zones.chordMode, pos))
        return { Press::chordMode, -1 };
    if (inZone (zones.chordSummary, pos))
        return { Press::chordSummary, -1 };
    if (inZone (zones.tuning, pos))
        return { Press::tuningPill, -1 };
    // Tested after the header zones, which therefore still respond while the editor is open;
    // elsewhere the press leaves the selection as it was.
    if (editorOpen)
        return { Press::closeEditor, -1 };

    if (config.segments.empty())
    {
        selectedSegment = -1;
        return { Press::deselect, -1 };
    }

    // Before the hit test: a press near a boundary always takes the edge of
    // the segment to its left.
    if (const int edge = edgeAt (config, width, height, pos); edge >= 0)
    {
        // The start position and length stay fixed for the whole drag, so each move is measured
        // from the press and not from the previous move. The selection is left alone.
        dragSegment = edge;
        dragStartX = pos.x;
        dragStartBars = config.segments[(size_t) edge].lengthBars;
        return { Press::edgeGrab, edge };
    }

    const int hit = segmentAt (config, width, height, pos);
    selectedSegment = hit;
    if (hit < 0)
        return { Press::deselect, -1 };
    return { Press::select, hit };
}

bool Gestures::drag (ScaleSequencerConfig& config, juce::Point<float> pos, int source)
{
    // The range check covers a sequence that has become shorter since the press.
    if (source != dragSourceIndex || dragSegment < 0 || dragSegment >= (int) config.segments.size())
        return false;
    int64_t total = totalBars (config);
    // Keeps the division below from dividing by zero or giving a negative scale.
    if (total <= 0)
        total = 1;
    // Uses the current total, which includes the length this drag has already written.
    const float ppb = bodyOf (width, height).width / (float) total;
    const int bars = draggedLength (dragStartBars, dragStartX, pos.x, ppb);
    auto& seg = config.segments[(size_t) dragSegment];
    if (bars == seg.lengthBars)
        return false;
    seg.lengthBars = bars;
    return true;
}

bool Gestures::release (int source)
{
    if (source != dragSourceIndex)
        return false;
    // Ownership ends even when no edge was held; such a release returns false, so there is nothing
    // to push.
    dragSourceIndex = -1;
    if (dragSegment < 0)
        return false;
    dragSegment = -1;
    return true;
}
} // namespace core::strip
