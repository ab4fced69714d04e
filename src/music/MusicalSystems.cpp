/*
 * Builds the fixed table of built-in tunings with their scales, then turns a system index, a root
 * and a scale index into the set of degrees to play. Lookups go through getMusicalSystem, which
 * serves built-ins from the table and passes higher indices to the user system registry.
 * seedDegreeMask ties the rest together: it fetches the system, places the root with rootDegree,
 * picks the scale with scaleChoice and rotates that scale's degrees into a 64-bit mask.
 * Out-of-range indices fall back to an existing system or scale instead of failing.
 */
#include "music/MusicalSystems.h"

#include "music/IntMath.h"
#include "music/ScaleDefinitions.h"
#include "music/UserSystems.h"

#include <initializer_list>

namespace core
{
namespace
{
// Degrees are tuning steps, not semitones, and must lie in 0..63 because they index the flag array
// unchecked.
SystemScale makeScale (const char* name, const char* shortName, std::initializer_list<int> degrees)
{
    SystemScale s;
    s.name = name;
    s.shortName = shortName;
    for (int d : degrees)
        s.degrees[static_cast<size_t> (d)] = true;
    return s;
}

// `cents` must hold at least degreeCount entries, starting at 0 for the reference key. The octave
// is not listed: it is the 1200 cent period, and slots past the last degree stay 0.
MusicalSystem makeSystem (const char* name, const char* shortName, int degreeCount,
                          const std::vector<double>& cents, std::vector<SystemScale> scales)
{
    MusicalSystem m;
    m.name = name;
    m.shortName = shortName;
    m.westernScales = false;
    m.tuning.cents.fill (0.0);
    for (int k = 0; k < degreeCount; ++k)
        m.tuning.cents[static_cast<size_t> (k)] = cents[static_cast<size_t> (k)];
    m.tuning.degreeCount = degreeCount;
    m.tuning.periodCents = 1200.0;
    m.tuning.refKey = 69;
    m.tuning.refHz = 440.0;
    m.scales = std::move (scales);
    return m;
}

// Multiplies for each step instead of adding up, so rounding does not accumulate: step 31 of 53 is
// 31 x 1200 / 53, about 701.89 cents.
std::vector<double> equalSteps (int count, double step)
{
    std::vector<double> c (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
        c[static_cast<size_t> (k)] = k * step;
    return c;
}
} // namespace

const std::vector<MusicalSystem>& getMusicalSystems()
{
    // The language runs this initialiser once even when threads race to the first call, which is
    // the one that allocates. A system's position here is its index, so reordering changes what an
    // index selects, and the number of entries must equal kNumBuiltInSystems, which
    // getMusicalSystem uses as its bound.
    static const std::vector<MusicalSystem> systems = [] {
        const std::vector<double> pyth { 0, 90.225, 203.91, 294.135, 407.82, 498.045,
                                         611.73, 701.955, 792.18, 905.865, 996.09, 1109.775 };
        const std::vector<double> just { 0, 111.731, 203.91, 315.641, 386.314, 498.045,
                                         590.224, 701.955, 813.686, 884.359, 996.09, 1088.269 };
        const std::vector<double> shruti { 0, 90.22, 111.73, 182.4, 203.91, 294.13, 315.64, 386.31,
                                           407.82, 498.04, 519.55, 590.22, 611.73, 701.96, 792.18,
                                           813.69, 884.36, 905.87, 996.09, 1017.6, 1088.27, 1109.78 };
        // Equal semitones except degrees 4 and 11, lowered to 350 and 1050 cents, so a scale with
        // the major pattern gets a neutral third and seventh.
        const std::vector<double> arabic12 { 0, 100, 200, 300, 350, 500, 600, 700, 800, 900, 1000, 1050 };

        std::vector<MusicalSystem> v;
        v.reserve (kNumBuiltInSystems);

        v.push_back (makeSystem ("Western 12-TET", "12TET", 12, equalSteps (12, 100.0), {}));
        // Makes scaleChoice count the twelve-tone table's types, since this system's own list is
        // empty.
        v.back().westernScales = true;

        v.push_back (makeSystem ("Pythagorean", "Pyth", 12, pyth,
                                 { makeScale ("Major", "Maj", { 0, 2, 4, 5, 7, 9, 11 }),
                                   makeScale ("Minor", "Min", { 0, 2, 3, 5, 7, 8, 10 }) }));
        v.push_back (makeSystem ("Just Intonation", "JI", 12, just,
                                 { makeScale ("Major", "Maj", { 0, 2, 4, 5, 7, 9, 11 }),
                                   makeScale ("Minor", "Min", { 0, 2, 3, 5, 7, 8, 10 }),
                                   makeScale ("Pentatonic", "Pen", { 0, 2, 4, 7, 9 }) }));
        v.push_back (makeSystem ("Arabic 12-tone", "Arb12", 12, arabic12,
                                 { makeScale ("Rast", "Rast", { 0, 2, 4, 5, 7, 9, 11 }),
                                   makeScale ("Bayati", "Bay", { 0, 2, 3, 5, 7, 8, 10 }) }));
        v.push_back (makeSystem ("Chinese pentatonic", "ChPent", 12, just,
                                 { makeScale ("Gong", "Gong", { 0, 2, 4, 7, 9 }),
                                   makeScale ("Zhi", "Zhi", { 0, 2, 5, 7, 9 }) }));
        v.push_back (makeSystem ("Indian raga (12)", "Raga12", 12, just,
                                 { makeScale ("Bhairav", "Bhrv", { 0, 1, 4, 5, 7, 8, 11 }),
                                   makeScale ("Yaman", "Yamn", { 0, 2, 4, 6, 7, 9, 11 }) }));
        // Degrees count 50 cent steps here: 7 in Rast is 350 cents, the pitch the twelve-tone
        // Arabic tuning holds at degree 4.
        v.push_back (makeSystem ("Arabic maqam (24)", "Maqam24", 24, equalSteps (24, 50.0),
                                 { makeScale ("Rast", "Rast", { 0, 4, 7, 10, 14, 18, 21 }),
                                   makeScale ("Bayati", "Bay", { 0, 3, 6, 10, 14, 16, 20 }),
                                   makeScale ("Hijaz", "Hij", { 0, 2, 8, 10, 14, 16, 22 }),
                                   makeScale ("Saba", "Saba", { 0, 3, 6, 8, 14, 16, 20 }) }));
        v.push_back (makeSystem ("Turkish makam (53)", "Makam53", 53, equalSteps (53, 1200.0 / 53.0),
                                 { makeScale ("Rast", "Rast", { 0, 9, 17, 22, 31, 40, 48 }),
                                   makeScale ("Ussak", "Ussk", { 0, 8, 13, 22, 31, 39, 48 }),
                                   makeScale ("Hicaz", "Hcz", { 0, 5, 17, 22, 31, 36, 48 }) }));
        // The steps are uneven, so a degree is a position in the shruti table: 13 is 701.96 cents.
        v.push_back (makeSystem ("Indian 22-shruti", "Shruti22", 22, shruti,
                                 { makeScale ("Yaman", "Yamn", { 0, 4, 7, 12, 13, 17, 20 }),
                                   makeScale ("Bhairav", "Bhrv", { 0, 2, 7, 9, 13, 15, 20 }),
                                   makeScale ("Kafi", "Kafi", { 0, 4, 6, 9, 13, 17, 18 }) }));
        v.push_back (makeSystem ("Persian dastgah", "Dastgah", 24, equalSteps (24, 50.0),
                                 { makeScale ("Shur", "Shur", { 0, 3, 6, 10, 14, 16, 20 }),
                                   makeScale ("Homayun", "Hmyn", { 0, 2, 8, 10, 14, 16, 20 }),
                                   makeScale ("Mahur", "Mahr", { 0, 4, 8, 10, 14, 18, 22 }) }));
        v.push_back (makeSystem ("Chinese 12-lu", "12lu", 12, pyth,
                                 { makeScale ("Gong", "Gong", { 0, 2, 4, 7, 9 }),
                                   makeScale ("Shang", "Shng", { 0, 2, 5, 7, 10 }),
                                   makeScale ("Jue", "Jue", { 0, 3, 5, 8, 10 }),
                                   makeScale ("Zhi", "Zhi", { 0, 2, 5, 7, 9 }),
                                   makeScale ("Yu", "Yu", { 0, 3, 5, 7, 10 }) }));
        return v;
    }();
    return systems;
}

const MusicalSystem& getMusicalSystem (int index)
{
    const auto& builtIn = getMusicalSystems();
    if (index < kNumBuiltInSystems)
        return builtIn[static_cast<size_t> (index < 0 ? 0 : index)];

    // User systems are numbered from 0 in their registry, so index 11 asks for entry 0. A null
    // answer falls through to system 0.
    if (const MusicalSystem* user = detail::userSystems().systemAt (index - kNumBuiltInSystems))
        return *user;

    return builtIn[0];
}

int getNumMusicalSystems()
{
    return kNumBuiltInSystems + detail::userSystems().count();
}

int rootDegree (int degreeCount, int refKey, int root) noexcept
{
    const int n = degreeCount >= 1 ? degreeCount : 1;
    if (n == 12)
        return detail::wrap (static_cast<int64_t> (root) - refKey, 12);
    // Multiplying before dividing keeps the fraction until the end: root 7 of 24 degrees is 168 /
    // 12 = 14, and of 53 it is 371 / 12 = 30. Root 12 gives n, which wraps to 0.
    return detail::wrap ((static_cast<int64_t> (root) * n) / 12, n); // truncates toward zero
}

ScaleChoice scaleChoice (const MusicalSystem& system, int scaleIndex) noexcept
{
    const int count = system.westernScales ? ScaleDefinitions::kNumScaleTypes : static_cast<int> (system.scales.size());
    if (count <= 0)
        return {};
    // With three scales, index 5 gives { 2, false } and index -1 gives { 0, false }.
    return { detail::clampInt (scaleIndex, 0, count - 1), scaleIndex >= 0 && scaleIndex < count };
}

uint64_t seedDegreeMask (int systemIndex, int root, int scaleIndex)
{
    const MusicalSystem& s = getMusicalSystem (systemIndex);
    const int n = s.tuning.degreeCount;
    const int N = n >= 2 ? n : 1;

    // Must come before the scale lookup below: with an empty list, scaleChoice returns -1 or an
    // index into the twelve-tone table, and neither is valid for s.scales. Twelve degrees give
    // 4095.
    if (s.scales.empty())
        return detail::lowBits (N);

    const int r = rootDegree (N, s.tuning.refKey, root);
    const auto& degrees = s.scales[static_cast<size_t> (scaleChoice (s, scaleIndex).index)].degrees;

    uint64_t mask = 0;
    // A scale has only 64 flags, however many degrees the tuning has.
    const int last = N < 64 ? N : 64;
    for (int d = 0; d < last; ++d)
    {
        if (! degrees[static_cast<size_t> (d)])
            continue;
        // Degrees past the top re-enter at the bottom. Pythagorean Major on root 0 starts at r =
        // 3, so degrees 0, 2, 4, 5, 7, 9, 11 land on 3, 5, 7, 8, 10, 0, 2, giving mask 1453.
        const int pos = detail::wrap (static_cast<int64_t> (r) + d, N);
        // Shifting a 64-bit value by 64 or more is undefined, so positions without a bit are
        // dropped.
        if (pos < 64)
            mask |= uint64_t { 1 } << pos;
    }
    return mask;
}
} // namespace core
