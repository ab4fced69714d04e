// Lit notes and degrees from one reading of the voice slots.
#include "strip/LitNotes.h"

#include "music/IntMath.h"

#include <algorithm>

namespace halc::lit
{
namespace
{
// The slots a reading holds: its count, never past its arrays.
int slotsOf (const Voices& v) noexcept
{
    return std::clamp (v.count, 0, (int) v.levels.size());
}

bool report (float loudest, float& level) noexcept
{
    if (! (loudest >= threshold))
        return false;
    level = std::min (loudest, 1.0f);
    return true;
}
} // namespace

bool noteLit (const Voices& v, int p, float& level) noexcept
{
    float loudest = 0.0f;
    for (int i = 0, n = slotsOf (v); i < n; ++i)
        if (v.notes[(size_t) i] == p)
            loudest = std::max (loudest, v.levels[(size_t) i]);
    return report (loudest, level);
}

bool degreeLit (const Voices& v, int d, int steps, int refKey, float& level) noexcept
{
    if (steps <= 0)
        return false;
    float loudest = 0.0f;
    for (int i = 0, n = slotsOf (v); i < n; ++i)
    {
        const int k = v.steps[(size_t) i];
        if (k < 0)
            continue;
        if (core::detail::wrap ((int64_t) k - refKey, steps) == d)
            loudest = std::max (loudest, v.levels[(size_t) i]);
    }
    return report (loudest, level);
}
} // namespace halc::lit
