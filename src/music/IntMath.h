#pragma once

#include <cstddef>
#include <cstdint>

namespace core::detail
{
// Reduces any value (negative, or far outside the range) into 0..n-1.
// n must be at least 1. Callers widen to 64 bits before subtracting so that
// differences of two 32-bit values cannot overflow.
constexpr int wrap (int64_t value, int n) noexcept
{
    int64_t r = value % n;
    if (r < 0)
        r += n;
    return static_cast<int> (r);
}

// A mask with bits 0..count-1 set; count may be 64 or more (all bits) or 0.
constexpr uint64_t lowBits (int count) noexcept
{
    if (count >= 64)
        return ~uint64_t { 0 };
    if (count <= 0)
        return 0;
    return (uint64_t { 1 } << count) - 1;
}

constexpr int clampInt (int v, int lo, int hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace core::detail
