#include "music/Tuning.h"

#include <algorithm>
#include <cmath>

namespace core
{
double Tuning::frequencyForKey (int key) const
{
    if (degreeCount < 1)
        return 440.0;

    // No tuning holds more than 64 degrees; a larger count cannot index cents.
    const int n = std::min (degreeCount, 64);
    const int64_t d = static_cast<int64_t> (key) - refKey;
    int64_t q = d / n;
    int64_t r = d % n;
    if (r < 0) // floor division: the degree is always 0..n-1
    {
        r += n;
        --q;
    }
    return refHz * std::pow (2.0, (static_cast<double> (q) * periodCents + cents[static_cast<size_t> (r)]) / 1200.0);
}
} // namespace core
