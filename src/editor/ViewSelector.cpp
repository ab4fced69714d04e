// The view selector (message thread): geometry from the labels' measured
// widths, hits on the pointer's x alone, painting from the live palette.
#include "editor/ViewSelector.h"

#include "hud/HudTheme.h"
#include "hud/PaintLedger.h"
#include "hud/Theme.h"

#include <algorithm>
#include <cmath>

namespace halc
{
namespace
{
// Draws a three-way switch and turns pointer events into a choice of page. segmentsFor is the one
// source of geometry: painting and hit testing both call it with the current size and compact
// flag, so what is drawn and what is hit agree. The mouse overrides only forward to the pointer
// methods, which keep their state in hovered, pressed and selected. An owner that writes selected
// or compact directly must also call repaint, since nothing here notices the change.
constexpr const char* kLabels[3] = { "FIELD", "GUIDE", "MIDI/OSC" };
constexpr float compactSegment = 46.0f;
constexpr float iconSize = 15.0f;
} // namespace

ViewSelector::ViewSelector()
{
    setTooltip ("The field, the field guide, or the MIDI + OSC page");
}

ViewSelector::~ViewSelector() = default;

const char* ViewSelector::label (int segment)
{
    // Clamped, so an index outside 0 to 2 still gives a label: -1 reads FIELD and 5 reads
    // MIDI/OSC.
    return kLabels[juce::jlimit (0, 2, segment)];
}

float ViewSelector::naturalLabelWidth (int segment)
{
    // Has to use the same font as paint, or the shares would no longer match the drawn text. The
    // 22 leaves 11 on either side of a label at its natural width.
    return core::HudTheme::monoFont (11.0f, true).getStringWidthFloat (label (segment)) + 22.0f;
}

std::array<juce::Rectangle<float>, 3> ViewSelector::segmentsFor (int width, int height, bool isCompact)
{
    float w[3];
    float total = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        w[k] = isCompact ? compactSegment : naturalLabelWidth (k);
        total += w[k];
    }
    // Two units go to the gaps, and the floor of 1 keeps the widths positive on a tiny selector. A
    // compact one 140 wide shares out 138: three segments of 46, at x 0, 47 and 94.
    const float avail = (float) std::max (width - 2, 1);
    std::array<juce::Rectangle<float>, 3> out;
    float x = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float segW = total > 0.0f ? avail * w[k] / total : 0.0f;
        out[(size_t) k] = { x, 0.0f, segW, (float) height };
        x += segW + 1.0f;
    }
    return out;
}

juce::Rectangle<float> ViewSelector::segmentBounds (int segment) const
{
    return segmentsFor (getWidth(), getHeight(), compact)[(size_t) juce::jlimit (0, 2, segment)];
}

int ViewSelector::segmentAt (float x, const std::array<juce::Rectangle<float>, 3>& segments)
{
    for (int k = 0; k < 3; ++k)
    {
        const auto& s = segments[(size_t) k];
        // Half a unit on each side splits the gap between neighbours. With segments ending at 46
        // and starting at 47, x 46.4 picks the first and 46.5 the second.
        if (x >= s.getX() - 0.5f && x < s.getRight() + 0.5f)
            return k;
    }
    // Beyond both ends the nearest segment wins, so there is no miss: x -3 gives 0, and x 150 on a
    // selector 140 wide gives 2.
    return x > 0.0f ? 2 : 0;
}

int ViewSelector::hitAt (juce::Point<float> pos) const
{
    // The height is ignored, so a release well above or below the selector still counts for the
    // segment at its x.
    return segmentAt (pos.x, segmentsFor (getWidth(), getHeight(), compact));
}

void ViewSelector::pointerMove (juce::Point<float> pos, int /*source*/, double /*timeMs*/)
{
    const int h = hitAt (pos);
    // Repaints only when the pointer crosses into another segment, not on every move.
    if (h != hovered)
    {
        hovered = h;
        repaint();
    }
}

void ViewSelector::pointerExit()
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void ViewSelector::pointerDown (juce::Point<float> pos, int /*source*/, double /*timeMs*/)
{
    pressed = hitAt (pos);
}

bool ViewSelector::pointerUp (juce::Point<float> pos, int /*source*/, double /*timeMs*/)
{
    const int h = hitAt (pos);
    // A press on 0 released on 2 picks nothing, nor does a click on the current segment. As hitAt
    // never returns -1, a release without a press cannot match either.
    const bool picked = h == pressed && h != selected;
    // Cleared before the early return, so that an abandoned press cannot pair with a later
    // release.
    pressed = -1;
    if (! picked)
        return false;
    // Set before onChange, so a handler that reads selected finds the new view.
    selected = h;
    repaint();
    if (onChange)
        onChange ((View) h);
    return true;
}

void ViewSelector::mouseMove (const juce::MouseEvent& e)
{
    pointerMove (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void ViewSelector::mouseExit (const juce::MouseEvent&)
{
    pointerExit();
}

void ViewSelector::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void ViewSelector::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void ViewSelector::drawIcon (juce::Graphics& g, int segment, juce::Rectangle<float> box)
{
    // Only the box's position is used; the shapes are fixed for 15 x 15 and do not scale with it.
    const float ox = box.getX(), oy = box.getY();
    const juce::PathStrokeType stroke (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    juce::Path p;
    switch (segment)
    {
        case 0: // the field: an open wave
            p.startNewSubPath (ox + 0.0f, oy + 10.8f);
            p.quadraticTo (ox + 3.9f, oy + 2.7f, ox + 6.9f, oy + 7.8f);
            p.quadraticTo (ox + 9.9f, oy + 12.9f, ox + 15.0f, oy + 4.5f);
            g.strokePath (p, stroke);
            break;
        case 1: // the guide: an open book with its spine
            p.startNewSubPath (ox + 7.5f, oy + 3.3f);
            p.quadraticTo (ox + 3.6f, oy + 0.9f, ox + 0.6f, oy + 1.8f);
            p.lineTo (ox + 0.6f, oy + 12.6f);
            p.quadraticTo (ox + 3.9f, oy + 11.7f, ox + 7.5f, oy + 13.8f);
            p.quadraticTo (ox + 11.1f, oy + 11.7f, ox + 14.4f, oy + 12.6f);
            p.lineTo (ox + 14.4f, oy + 1.8f);
            p.quadraticTo (ox + 11.4f, oy + 0.9f, ox + 7.5f, oy + 3.3f);
            p.closeSubPath();
            p.startNewSubPath (ox + 7.5f, oy + 3.3f);
            p.lineTo (ox + 7.5f, oy + 13.8f);
            g.strokePath (p, stroke);
            break;
        default: // the MIDI/OSC page: a five-pin socket
        {
            g.drawEllipse (ox + 0.9f, oy + 0.9f, 13.2f, 13.2f, 1.3f);
            const float cx = ox + 7.5f, cy = oy + 7.5f;
            const float pins[5][2] = { { -3.182f, -3.182f }, { 0.0f, -4.5f }, { 3.182f, -3.182f },
                                       { 4.5f, 0.0f },       { 3.182f, 3.182f } };
            // Each pin is an offset from the socket's centre; taking off 1.5, half the dot's size,
            // centres the dot there.
            for (const auto& pin : pins)
                g.fillEllipse (cx + pin[0] - 1.5f, cy + pin[1] - 1.5f, 3.0f, 3.0f);
            break;
        }
    }
}

void ViewSelector::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::topBar);
    const int w = getWidth(), h = getHeight();
    const auto area = core::HudTheme::bezelArea (w, h);
    const auto outline = core::HudTheme::bezelPath (area, 7.0f);

    const auto segments = segmentsFor (w, h, compact);
    {
        // Limits the rounded clip to this block. The clip keeps the highlight inside the outline's
        // corners, and the outline and labels after it must be drawn without it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        g.setColour (Col::accentSoft);
        // The field is public and may hold any int, so it is clamped before it indexes the array.
        g.fillRect (segments[(size_t) juce::jlimit (0, 2, selected)]);
    }

    g.setColour (Col::fgFaint);
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // Each divider fills the 1-unit gap left of its segment; at a compact width of 140 they start
    // at x 46 and 93.
    for (int k : { 1, 2 })
        g.fillRect (segments[(size_t) k].getX() - 1.0f, 1.5f, 1.0f, area.getHeight() - 2.0f);

    g.setFont (core::HudTheme::monoFont (11.0f, true));
    for (int k = 0; k < 3; ++k)
    {
        const auto& s = segments[(size_t) k];
        // Selection outranks hover, so the current segment keeps its accent under the pointer.
        g.setColour (k == selected ? Col::accent : k == hovered ? Col::fg : Col::fg.withAlpha ((juce::uint8) 0xB8));
        if (compact)
        {
            // Adds half of what the segment has left over around the icon: in a segment of 46 x 30
            // it starts 15.5 across and 7.5 down.
            const auto origin = s.getPosition() + (s.getBottomRight() - s.getPosition() - juce::Point<float> (iconSize, iconSize)) * 0.5f;
            drawIcon (g, k, { origin.x, origin.y, iconSize, iconSize });
        }
        else
            g.drawText (label (k), s, juce::Justification::centred, false);
    }
}
} // namespace halc
