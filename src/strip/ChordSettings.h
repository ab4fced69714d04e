#pragma once

// The chord settings a host that voices the scale sequence as chords hands
// the strip through its chord hooks: a plain value record. This instrument
// binds none of those hooks, so the strip never shows its chord zones here.

#include <cstdint>

namespace core
{
struct ChordSettings
{
    uint8_t mode = 0;      // 0 off, 1 per bar, 2 per segment
    int every = 1;         // a chord every 1..8
    uint8_t voicing = 0;   // 0 triad, 1 seventh, 2 fourths, 3 fifth
    uint8_t strum = 2;     // 0 off, 1 1/64, 2 1/32, 3 1/16, 4 1/8, 5 1/32T, 6 1/16T, 7 1/8T
    int strumState = -1;   // reset whenever the strum changes
    uint8_t direction = 0; // 0 up, 1 down, 2 alternate, 3 random
    int octave = 0;        // -1..2
    float level = 0.7f;    // 0..1
    float sustain = 0.82f; // 0..1
    int extra1 = 0;        // carried unchanged
    int extra2 = 4;        // carried unchanged
};
} // namespace core
