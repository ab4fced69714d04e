#pragma once

// Four floats side by side for the voices of the wind, the water and the
// storm, one lane each: every operation acts on each lane alone and rounds
// as it would on a single float, so a loop run four lanes at a time gives
// the samples it gave one at a time. Any thread; nothing allocated.

#include "world/Dsp.h"

#include <cstdint>
#include <cstring>

namespace halc
{

typedef float Lanes __attribute__ ((vector_size (16)));
typedef int32_t LaneBits __attribute__ ((vector_size (16)));

inline Lanes loadLanes (const float* p) noexcept
{
    Lanes x;
    std::memcpy (&x, p, sizeof x);
    return x;
}

inline void storeLanes (float* p, Lanes x) noexcept
{
    std::memcpy (p, &x, sizeof x);
}

// fastSine on four phases, step for step: the same value in every lane
// (std::min (a, c) is c < a ? c : a; copysign puts the turn's sign bit on a
// non-negative value).
inline Lanes fastSineLanes (Lanes x) noexcept
{
    using namespace fastSineSteps;
    const Lanes t = x * turnsPerRadian;
    const Lanes turn = t - ((t + roundingBias) - roundingBias);
    const Lanes a = (Lanes) ((LaneBits) turn & 0x7fffffff);
    const Lanes half = 0.5f - a;
    const Lanes y = quarterTurn (half < a ? half : a);
    return (Lanes) (((LaneBits) y & 0x7fffffff) | ((LaneBits) turn & INT32_MIN));
}

} // namespace halc
