#pragma once

// Which notes sound now, for the strip's keys and degree cells: pure maths
// over one reading of the processor's voice slots (a level that is 1 when a
// note starts and fades, the note's pitch class and its key, per slot).
//
// No state; any thread. The reading itself is taken by the panel, one
// relaxed load per value.

#include <array>

namespace halc::lit
{
struct Voices
{
    static constexpr int maxSlots = 16;
    int count = 0; // slots in use (the scale manager's voice count), clamped to 0..16
    std::array<float, maxSlots> levels {};
    std::array<int, maxSlots> notes {}; // pitch class, -1 none
    std::array<int, maxSlots> steps {}; // key 0..127, -1 none
};

// A level that lights, as the strip shows it: at least 0.05, reported at
// most 1.
constexpr float threshold = 0.05f;

// Pitch class p: the loudest slot playing it. Returns whether it lights and,
// then only, sets `level` (else leaves it).
bool noteLit (const Voices& v, int p, float& level) noexcept;

// Degree d of a system with `steps` degrees, counted from the tuning's
// reference key: the loudest slot whose key falls on that degree. Nothing
// lights in a system without degrees.
bool degreeLit (const Voices& v, int d, int steps, int refKey, float& level) noexcept;
} // namespace halc::lit
