#pragma once

// The scale and tuning every pitched sound of the world is snapped through.
// A plain value copied into each agent; any thread, nothing allocated. Keys
// may lie outside 0..127 (microtonal keys count degrees); degree counts are
// taken as 1..64 wherever they index.

#include <cstdint>

namespace halc
{

// The scale in force, in the tuning in force. Every pitched sound of the world
// is snapped through one. Twelve-tone lenses work on MIDI keys; microtonal
// lenses on keys counted in degrees from refKey.
struct Lens
{
    int root = 9;              // pitch class of the scale's root, 0..11
    uint16_t mask = 0x5AD;     // 12-bit interval set above the root; 0 = all twelve
    bool micro = false;
    int degreeCount = 12;      // degrees per period, 1..64 (microtonal)
    int refKey = 69;           // key of degree 0 (microtonal)
    double refHz = 440.0;      // frequency of refKey (microtonal)
    double periodCents = 1200.0;
    double cents[64] = {};     // cents of degree j above degree 0
    uint64_t degreeMask = 0;   // 0 = all degrees (microtonal)
    int rootDegree = 0;        // the degree that is the scale's root (microtonal)

    bool inScale (int key) const noexcept;

    // Frequency of a key: 440 * 2^((key - 69) / 12), or by the tuning when microtonal.
    double keyHz (int key) const noexcept;

    // Up to the nearest key in the scale, then `steps` further scale keys.
    int toneAbove (int key, int steps) const noexcept;

    // The key in the scale nearest to a frequency (0 for hz <= 0).
    int snapMidi (double hz) const noexcept;

    // Microtonal lenses only: the key of the root degree nearest to hz
    // (in |log2| distance), searched within one period of the nearest degree.
    int rootKeyNear (double hz) const noexcept;

    // Degree index j of a key (0..degreeCount-1); microtonal lenses only.
    int degreeOf (int key) const noexcept;

    // Lenses compare by what they mean to the agents: root, mask and the
    // microtonal flag, and for microtonal lenses every tuning field and the
    // first degreeCount cents, exactly (so a NaN never compares equal).
    bool operator== (const Lens& other) const noexcept;
    bool operator!= (const Lens& other) const noexcept { return ! (*this == other); }
};

struct LensTimeline
{
    struct Entry
    {
        int64_t start = 0; // samples from the heard moment (processor) or absolute (world)
        Lens lens;
    };

    static constexpr int capacity = 8;

    int count = 0;
    Entry entries[capacity];
};

// Floor modulo: a result in 0..d-1 also for negative a.
inline int floorMod (int a, int d) noexcept
{
    const int m = a % d;
    return m < 0 ? m + d : m;
}

// Nearest integer with halves away from zero.
int roundHalfAway (double x) noexcept;

} // namespace halc
