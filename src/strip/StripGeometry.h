#pragma once

// Where things are on the scale-sequence strip, as pure functions of the
// sequence and the strip's size: the segment boxes (touching, 4 px in from
// both sides, under a header of at most 25 px), the edge a press grabs, the
// box a press hits, the "+" button, the playhead, the mini keyboard's keys,
// and the nearest of the segment editor's bar lengths.
//
// No state, no allocation; any thread.

#include "music/ScaleSequence.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace core::strip
{
// The band under the header that the boxes fill.
struct Body
{
    int headerHeight = 0; // min(h, 25)
    float top = 0;        // headerHeight + 5
    float width = 0;      // usable width: max(w - 8, 0)
    float height = 0;     // max(h - headerHeight - 10, 0)
};
Body bodyOf (int w, int h) noexcept;

// The sum of the segments' lengths, in 64 bits (no sum of 32-bit lengths
// overflows it).
int64_t totalBars (const ScaleSequencerConfig& config) noexcept;

// The box of segment i in strip coordinates; the empty rectangle for an
// index outside the list, an empty list, or lengths adding up to 0 or less.
juce::Rectangle<float> segmentBounds (const ScaleSequencerConfig& config, int w, int h, int i);

// The first segment whose right edge lies less than 8 px away from `p`
// horizontally, with `p` inside the box's height (both ends included); -1
// when none. A press there drags that edge.
int edgeAt (const ScaleSequencerConfig& config, int w, int h, juce::Point<float> p);

// The first segment whose box holds `p` (left and top edges included, right
// and bottom excluded); -1 when none.
int segmentAt (const ScaleSequencerConfig& config, int w, int h, juce::Point<float> p);

// The "+" button at the right end of the header (26 x 21 at the usual size).
juce::Rectangle<int> addButtonBounds (int w, int h) noexcept;

// The length, clamped to 1..16, an edge drag gives: the length at the start
// plus the nearest whole number of bars (halves away from zero) the pointer
// moved, at `pixelsPerBar`. A drag on a strip without width keeps the start.
int draggedLength (int startBars, float startX, float x, float pixelsPerBar) noexcept;

// The playhead and the playing segment for a position in bars: the phase is
// the position's place in the looped sequence as a fraction of its length
// (0 for a sequence of no length); the segment is the first whose end lies
// beyond that place (a position on a boundary belongs to the later one), or
// the last. Only meaningful with at least one segment.
struct Playhead
{
    float phase = -1.0f;
    int segment = -1;
};
Playhead playheadFor (const ScaleSequencerConfig& config, double positionBars);

// The playhead's x for a phase 0..1 on a strip w wide.
float playheadX (float phase, int w) noexcept;

// The bar lengths the segment editor offers, and the index of the one
// nearest a length (the smaller on a tie).
inline constexpr std::array<int, 8> barValues { 1, 2, 3, 4, 6, 8, 12, 16 };
int barsIndexFor (int lengthBars) noexcept;

// The segment "+" appends: a copy of the last segment without its 12-bit
// mask (its degree mask stays), or root C, scale 1, 2 bars on an empty list.
ScaleSequenceSegment nextSegment (const ScaleSequencerConfig& config) noexcept;

// The mini keyboard of a segment box at x, sw wide, with the body's top y0,
// its label height lh and inner height ih.
struct Keyboard
{
    juce::Rectangle<float> ground; // the dark ground under the keys
    float x = 0, keyTop = 0, width = 0, keyHeight = 0;
    float whiteWidth = 0, blackWidth = 0, blackHeight = 0;

    // Pitch classes of the white and the black keys, and the black keys'
    // centres in white-key widths from the left edge.
    static constexpr std::array<int, 7> whiteChroma { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr std::array<int, 5> blackChroma { 1, 3, 6, 8, 10 };
    static constexpr std::array<float, 5> blackOffsets { 0.7f, 1.7f, 3.7f, 4.7f, 5.7f };

    juce::Rectangle<float> whiteKey (int k) const noexcept;
    juce::Rectangle<float> blackKey (int k) const noexcept;
    // The key of a pitch class (any integer, reduced modulo 12).
    juce::Rectangle<float> keyOf (int pitchClass) const noexcept;
    static bool isBlack (int pitchClass) noexcept;
};
Keyboard keyboardFor (float x, float y0, float sw, float lh, float ih) noexcept;
} // namespace core::strip
