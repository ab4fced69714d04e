#pragma once

// Four floats side by side for the storm's voices, one lane each: every
// operation acts on each lane alone and rounds as it would on a single
// float, so a loop run four lanes at a time gives the samples it gave one
// at a time. Any thread; nothing allocated.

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

} // namespace halc
