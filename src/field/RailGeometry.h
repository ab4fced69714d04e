#pragma once

// Where the control rail's seven boxes, their pads, faders and dots lie, and
// how a pointer position becomes a parameter value: pure functions of the
// rail's size, computed at the time of use (nothing is cached).
//
// The rail has four rows of equal height: WIND | RAIN, BUGS | WATER,
// FAR | AIR, and TOUCH across the whole width. Inside a box the pad fills the
// content area but for the fader's hit zone at its right edge.
//
// No threads, no allocation.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace halc::rail
{
constexpr int numBoxes = 7;
// The boxes in table order: one weather box per agent, in the agents' order
// (box k plays agent k), then AIR and TOUCH.
constexpr int airBox = 5;
constexpr int touchBox = 6;
constexpr float faderZone = 22.0f; // the fader's hit zone at the right of the content
constexpr float faderWidth = 16.0f; // the painted track, right-aligned in the zone

struct BoxGeometry
{
    float bx = 0, by = 0;  // origin of the box
    float bw = 0;          // its width
    float rowH = 0;        // the height of a rail row
    float inner = 0;       // content width: max(bw - 12, 0)
    float ih = 0;          // content height: max(rowH - 8, 0)
    float cx = 0, cy = 0;  // content origin (bx + 6, by + 4)
    float padsW = 0;       // the pad's width: the content less the fader zone
    float inset = 0;       // the dots' inset from the pad's edges, 9..16
    float faderX = 0;      // left edge of the fader's hit zone

    juce::Rectangle<float> pad() const noexcept { return { cx, cy, padsW, ih }; }
    // Where the live picture is drawn: the pad less 4 px on every side.
    juce::Rectangle<float> picture() const noexcept { return pad().reduced (4.0f); }
    // The spans the dots travel: zero when the pad is too small to drag on.
    float xSpan() const noexcept { return std::max (padsW - 2.0f * inset, 0.0f); }
    float ySpan() const noexcept { return std::max (ih - 2.0f * inset, 0.0f); }
};

// Box 0..6 of a rail W x H (a box outside 0..6 is treated as TOUCH's row
// for box 6 and the two-column rows otherwise; callers pass 0..6).
BoxGeometry boxGeometry (int box, float W, float H) noexcept;

// The box a press at (x, y) falls in, or -1 when it is ignored (below the
// fourth row, above the first, or a rail without height). A press exactly on
// x = W / 2 takes the right-hand box.
int boxAt (float x, float y, float W, float H) noexcept;

// The centre of a dot whose pad parameters read (vx, vy), normalised.
juce::Point<float> dotPosition (const BoxGeometry& b, float vx, float vy) noexcept;

// The fader's value for a pointer at height y: 1 at the content's top, 0 at
// its foot, clamped. Nothing when the content has no height.
std::optional<float> faderValue (const BoxGeometry& b, float y) noexcept;

// A dot's x value for a pointer at x, clamped to 0..1 and, with two or more
// steps, snapped to the nearest of `steps` evenly spaced values (halves away
// from zero). Nothing when the x span is zero.
std::optional<float> padXValue (const BoxGeometry& b, float x, int steps) noexcept;

// A dot's y value for a pointer at y (high values near the top), clamped.
// Nothing when the y span is zero.
std::optional<float> padYValue (const BoxGeometry& b, float y) noexcept;
} // namespace halc::rail
