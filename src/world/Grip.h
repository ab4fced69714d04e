#pragma once

#include "world/Slots.h"

namespace halc
{

// One stretch of an audio block as the world's block steps see it: never
// longer than a stem buffer, never crossing a tick of the world.
struct SubChunk
{
    int length = 0;            // its samples
    double windowStart = 0.0;  // world sample read at its first sample
    double windowEnd = 0.0;    // world sample just past the read stretch
    double rate = 1.0;         // world samples read per output sample
    int tickNow = 0;           // the tick heard now, 0..4095
    float* outL = nullptr;     // output of the sub-chunk; the same channel twice on a mono bus
    float* outR = nullptr;
};

// Adds one stem into the output under its grip. `readL`/`readR` hold the
// stem as read at the heard position (gain and level applied); a finger on
// the stem takes it away from there: the stem is scrubbed from its ring
// under the finger (or looped), and when let go it coasts with the fling and
// springs back to the live position, mixed by the grip's weight. `level` is
// the stem's gain times its level; `worldRate` stands in for a grip rate
// that is not a number.
//
// Audio thread only: nothing allocates, locks or prints. The grip slot is
// written by the field view; every value read from it is outside input and
// is brought into the range the formulas assume. Writes what the view shows
// back into the slot.
void mixGrippedStem (GripSlot& grip, const AudioRing& ring, const float* readL, const float* readR, const SubChunk& sub,
                     float level, double worldRate) noexcept;

// Moves a chunk of one stem (n samples of each channel) into its ring at
// the ring's write position, leaves the chunk's samples silent for the next
// one, and notes in `usualFrom` a chunk that held an unusual sample (see
// unusualSample). World thread only.
void writeRing (AudioRing& ring, float* left, float* right, int n) noexcept;

// Adds n samples of a ring from whole world sample `start`, times `level`,
// into the outputs, when every sample the cubic read would look at there is
// written in the ring's last lap and known to be usual: then they are
// exactly what readWholeSamples gives, added. Returns false, adding nothing,
// otherwise. The outputs are two separate buffers.
bool addWholeSamples (const AudioRing& ring, int64_t start, int n, float level, float* outL, float* outR) noexcept;

// Reads n samples of a stem ring from whole world sample `start` at real
// time into outL and outR, scaled by `level` and, when `ramp` is not null, by
// ramp[i]: the ring's sample at start + i, or where that is a zero what
// ringRead gives there (which decides the zero's sign), times the gain; at
// about the cost of a copy. Audio thread; nothing allocates.
void readWholeSamples (const AudioRing& ring, int64_t start, int n, float level, const float* ramp, float* outL,
                       float* outR) noexcept;

// Grip states, as the field view shows them.
enum GripState { gripIdle = 0, gripHeld = 1, gripReturning = 2, gripCoasting = 3 };

// Whether the stem passes as read, from the grip's held flag, state and mix
// and the ring's write position: nobody holds the stem and no earlier grip
// is fading out. (A ring of less than a few thousand samples exists only
// before the first preparation.) An idle grip then shows as idle.
inline bool passesAsRead (GripSlot& g, const AudioRing& ring, bool held, int state, float mix, int64_t written) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    if (! (ring.left.empty() || written < 4096 || (! held && state == gripIdle && ! (mix > 0.0f))))
        return false;
    if (! held && state == gripIdle)
    {
        g.mix.store (0.0f, relaxed);
        g.shownState.store (gripIdle, relaxed);
        g.shownMix.store (0.0f, relaxed);
    }
    return true;
}

// passesAsRead from the slot and the ring themselves: the caller may then
// add the stem to the output without mixGrippedStem. Audio thread only.
inline bool stemPassesAsRead (GripSlot& g, const AudioRing& ring) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    return passesAsRead (g, ring, g.held.load (relaxed), g.state.load (relaxed), g.mix.load (relaxed),
                         ring.writePos.load (relaxed));
}

} // namespace halc
