// Snapping and tuning through a lens: pure functions of the lens, any
// thread, nothing allocated. A frequency that is not positive snaps to key 0.
#include "world/Lens.h"

#include <algorithm>
#include <cmath>

namespace halc
{

int roundHalfAway (double x) noexcept
{
    // A NaN or infinity has no integer value, and casting one would be undefined, so it becomes 0.
    if (! std::isfinite (x))
        return 0;
    const double r = std::round (x); // std::round takes halves away from zero
    // The clamp works on the double, before the cast, because converting a value outside the int
    // range is undefined.
    return (int) std::clamp (r, -2147483648.0, 2147483647.0);
}

namespace
{
// Keeps the count usable as a divisor and every degree below it a valid index into the 64 cents.
int safeCount (const Lens& l) noexcept { return std::clamp (l.degreeCount, 1, 64); }
}

int Lens::degreeOf (int key) const noexcept
{
    return floorMod (key - refKey, safeCount (*this));
}

bool Lens::inScale (int key) const noexcept
{
    // Bit 0 stands for the root. With root 9 and mask 0x5AD, key 60 gives 51 mod 12 = 3, and bit 3
    // is set, so it is in the scale.
    if (! micro)
        return mask == 0 || ((mask >> floorMod (key - root, 12)) & 1u) != 0;

    return degreeMask == 0 || ((degreeMask >> degreeOf (key)) & 1ull) != 0;
}

double Lens::keyHz (int key) const noexcept
{
    if (! micro)
        return 440.0 * std::pow (2.0, (key - 69) / 12.0);

    const int n = safeCount (*this);
    const int d = key - refKey;
    // Division rounded down, so that j stays in 0..n-1 below refKey too: with n = 12, d = -1 gives
    // o = -1 and j = 11.
    const int o = (d >= 0 ? d / n : -((-d + n - 1) / n));
    const int j = d - o * n;
    return refHz * std::pow (2.0, (o * periodCents + cents[j]) / 1200.0);
}

int Lens::toneAbove (int key, int steps) const noexcept
{
    // A lens always has a scale key within one period, so these loops end;
    // the guard only protects against a lens that breaks that invariant.
    const int guard = micro ? 2 * safeCount (*this) + 2 : 26;

    for (int g = 0; ! inScale (key) && g < guard; ++g)
        ++key;

    // Each step leaves the current key before searching, or it would stay on the scale key already
    // found.
    for (int s = 0; s < steps; ++s)
    {
        ++key;
        for (int g = 0; ! inScale (key) && g < guard; ++g)
            ++key;
    }

    return key;
}

int Lens::snapMidi (double hz) const noexcept
{
    // Written as a negation so that a NaN is caught as well.
    if (! (hz > 0.0))
        return 0;

    double best = 1e9;

    if (! micro)
    {
        const double x = 69.0 + 12.0 * std::log2 (hz / 440.0);
        const int r = roundHalfAway (x);
        int result = r;
        // Six keys either way reach every pitch class. Keys ascend and the comparison is strict,
        // so an exact tie keeps the lower one.
        for (int k = r - 6; k <= r + 6; ++k)
        {
            if (! inScale (k))
                continue;
            const double dist = std::abs (x - k);
            if (dist < best)
            {
                best = dist;
                result = k;
            }
        }
        return result;
    }

    const int n = safeCount (*this);
    // A first guess as if the degrees were evenly spaced; the search of one period either way then
    // corrects for uneven cents.
    const int g = refKey + roundHalfAway (std::log2 (hz / refHz) * 1200.0 / periodCents * n);
    int result = g;
    for (int k = g - n; k <= g + n; ++k)
    {
        if (! inScale (k))
            continue;
        const double dist = std::abs (std::log2 (keyHz (k) / hz));
        if (dist < best)
        {
            best = dist;
            result = k;
        }
    }
    return result;
}

int Lens::rootKeyNear (double hz) const noexcept
{
    const int n = safeCount (*this);
    const int g = refKey + roundHalfAway (std::log2 (hz / refHz) * 1200.0 / periodCents * n);
    double best = 1e9;
    int result = g;
    for (int k = g - n; k <= g + n; ++k)
    {
        // If no key matches the root degree, the even-spacing guess is returned.
        if (degreeOf (k) != rootDegree)
            continue;
        const double dist = std::abs (std::log2 (keyHz (k) / hz));
        if (dist < best)
        {
            best = dist;
            result = k;
        }
    }
    return result;
}

bool Lens::operator== (const Lens& o) const noexcept
{
    if (root != o.root || mask != o.mask || micro != o.micro)
        return false;

    // Tuning fields left over in a twelve-tone lens do not count.
    if (! micro)
        return true;

    if (degreeCount != o.degreeCount || refKey != o.refKey || refHz != o.refHz
        || periodCents != o.periodCents || degreeMask != o.degreeMask || rootDegree != o.rootDegree)
        return false;

    const int n = std::clamp (degreeCount, 0, 64);
    for (int j = 0; j < n; ++j)
        if (! (cents[j] == o.cents[j]))
            return false;

    return true;
}

} // namespace halc
