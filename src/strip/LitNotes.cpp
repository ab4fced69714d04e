// Lit notes and degrees from one reading of the voice slots.
#include "strip/LitNotes.h"

#include <algorithm>

namespace halc::lit
{
namespace
{
bool report (float loudest, float& level) noexcept
{
    if (! (loudest >= threshold))
        return false;
    level = std::min (loudest, 1.0f);
    return true;
}

int slotsOf (const Voices& v) noexcept
{
    return std::clamp (v.count, 0, Voices::maxSlots);
}
} // namespace

bool noteLit (const Voices& v, int p, float& level) noexcept
{
    const int n = slotsOf (v);
    float loudest = 0.0f;
    for (int i = 0; i < n; ++i)
        if (v.notes[(size_t) i] == p)
            loudest = std::max (loudest, v.levels[(size_t) i]);
    return n > 0 && report (loudest, level);
}

bool degreeLit (const Voices& v, int d, int steps, int refKey, float& level) noexcept
{
    const int n = slotsOf (v);
    if (steps <= 0 || n <= 0)
        return false;
    float loudest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const int k = v.steps[(size_t) i];
        if (k < 0)
            continue;
        const long long diff = (long long) k - refKey;
        const int degree = (int) (((diff % steps) + steps) % steps);
        if (degree == d)
            loudest = std::max (loudest, v.levels[(size_t) i]);
    }
    return report (loudest, level);
}
} // namespace halc::lit
