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

// The lanes added into a running sum one after another, lane 0 first.
inline float addInOrder (float sum, Lanes x) noexcept
{
    sum += x[0];
    sum += x[1];
    sum += x[2];
    sum += x[3];
    return sum;
}

// Four vectors of four lanes become their transpose: lane k of the result
// `a` holds the first lane of the k-th input, and so on; only the places
// change, not a bit.
inline void transposeLanes (Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
{
    const Lanes ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
    const Lanes ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Lanes cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
    const Lanes cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

// Four vectors of four lanes (one per sample), turned into one per lane and
// added to `sum` lane by lane in order: each sample's four lanes are added
// in turn, as four voices would add themselves one after another.
inline void addTransposed (Lanes& sum, Lanes v0, Lanes v1, Lanes v2, Lanes v3) noexcept
{
    transposeLanes (v0, v1, v2, v3);
    sum += v0;
    sum += v1;
    sum += v2;
    sum += v3;
}

// The four lanes' bits or-ed together: non-zero when any lane has a bit set.
inline uint32_t anyLaneBits (LaneBits x) noexcept
{
    x |= __builtin_shufflevector (x, x, 2, 3, 0, 1);
    x |= __builtin_shufflevector (x, x, 1, 0, 3, 2);
    return (uint32_t) x[0];
}

// A draw's top 24 bits d (Rng::bits24) made white noise as Rng::white
// makes it: 2 * (d / 2^24) - 1, where d / 2^23 is the same exact value.
inline float whiteFromBits (int32_t d) noexcept
{
    return (float) d * (1.0f / 8388608.0f) - 1.0f;
}

// whiteFromBits on four draws.
inline Lanes whiteLanes (const int32_t* draws) noexcept
{
    LaneBits d;
    std::memcpy (&d, draws, sizeof d);
    return __builtin_convertvector (d, Lanes) * (1.0f / 8388608.0f) - 1.0f;
}

// fastSine on four phases, step for step: the same value in every lane
// (std::min (a, c) is c < a ? c : a; copysign puts the turn's sign bit on a
// non-negative value).
inline Lanes fastSineLanes (Lanes x) noexcept
{
    using namespace fastSineSteps;
    const Lanes turn = turnOffset (x);
    const Lanes a = (Lanes) ((LaneBits) turn & 0x7fffffff);
    const Lanes half = 0.5f - a;
    const Lanes y = quarterTurn (half < a ? half : a);
    return (Lanes) (((LaneBits) y & 0x7fffffff) | ((LaneBits) turn & INT32_MIN));
}

} // namespace halc
