#pragma once

// Where the control rail's seven boxes, their pads, faders and dots lie, how
// a pointer position becomes a parameter value, and how the captions fit a
// pad: pure functions of the rail's size, computed at the time of use
// (nothing is cached).
//
// The rail has four rows of equal height: WIND | RAIN, BUGS | WATER,
// FAR | AIR, and TOUCH across the whole width. Inside a box the pad fills the
// content area but for the fader's hit zone at its right edge.
//
// No threads; nothing allocates but the caption lines' strings.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <functional>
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

//==============================================================================
// The captions at the top of a pad: the box's name and the label of the dot
// in hand ("STORM x TREES", a second dot's "THROAT  VOWEL x HOWL"). At every
// size of the rail, and in every world's words, the same rule holds:
//
// 1. Name and label share one line at the caption size (10) when they fit
//    the caption width.
// 2. Otherwise the name takes the first line and the label the second, each
//    at the caption size when it fits. A line too wide for that
//    a. loses its pair word, when it is a second dot's label (the word before
//       the two spaces): the two axes are left;
//    b. then shrinks in half steps, down to the end words' size (8);
//    c. and is left out when even that is too wide: the end words at the
//       pad's corners still name the axes.
//
// So a caption is never cut off and never reaches over the fader or into
// the next box.
constexpr float captionSize = 10.0f;   // font height of the captions
constexpr float captionMinSize = 8.0f; // the smallest they shrink to

// The width the captions may take: the pad less 8 on each side.
inline float captionWidth (const BoxGeometry& b) noexcept
{
    return std::max (b.padsW - 16.0f, 0.0f);
}

struct CaptionLine
{
    juce::String text;
    float size = captionSize; // font height
    int row = 0;              // 0 the first line, 1 the second
};

struct Captions
{
    std::array<CaptionLine, 2> lines;
    int count = 0;
};

// The caption lines of a box with this name and label at this width.
// `width` measures a text in the caption font at a height.
Captions captionLines (const juce::String& name, const juce::String& label, float width,
                       const std::function<float (const juce::String&, float)>& measure);
} // namespace halc::rail
