/*
 * Turns the chosen system, root and scale, or the sequence segment in force, into pitch-class
 * masks, key tests and a list of steps. System 0 reads the fixed twelve-tone table, while other
 * systems read their own scale lists by degree. updateFromSequencer maps a bar position to a
 * segment and replaces currentSegment when it differs; the queries read that copy, not the list.
 * The intervals do not follow their inputs by themselves, so a change of input has to end with
 * refreshIntervals.
 */
#include "music/ScaleManager.h"

#include "music/IntMath.h"
#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"

#include <cmath>

namespace core
{
namespace
{
// The scale an index sounds in a system that has scales (scaleChoice).
const SystemScale& scaleOf (const MusicalSystem& s, int scale) noexcept
{
    // The list must not be empty; both callers test that first.
    return s.scales[static_cast<size_t> (scaleChoice (s, scale).index)];
}

bool degreeSet (const std::array<bool, 64>& degrees, int d) noexcept
{
    return d >= 0 && d < 64 && degrees[static_cast<size_t> (d)];
}
} // namespace

ScaleManager::ScaleManager()
{
    tuning = getMusicalSystem (0).tuning;
    sequencer.segments.push_back (ScaleSequenceSegment { 0, 1, 4, -1, false, 0 });
    refreshIntervals();
}

ScaleManager::~ScaleManager() = default;

void ScaleManager::setSystemIndex (int index)
{
    const int clamped = detail::clampInt (index, 0, getNumMusicalSystems() - 1);
    // Stored before the refresh, because refreshIntervals reads the index back to choose how to
    // build the steps.
    systemIndex.store (clamped, std::memory_order_relaxed);
    tuning = getMusicalSystem (clamped).tuning;
    refreshIntervals();
}

int ScaleManager::activePlayMask() const
{
    const int sys = systemIndex.load (std::memory_order_relaxed);
    if (sys == 0)
    {
        if (seqEnabled && currentSegment.customMask >= 0)
            return currentSegment.customMask & 0xFFF;
        return ScaleDefinitions::buildScaleMask (activeRoot(), activeScale());
    }

    const MusicalSystem& s = getMusicalSystem (sys);
    if (s.tuning.degreeCount != 12)
        return 0xFFF; // tuned systems are snapped by degree, not by pitch class

    int mask = 0;
    if (currentSegment.hasCustomDegreeMask)
    {
        // Key 60 is a C, so these keys run through pitch classes 0 to 11 in order. With reference
        // key 69, k = 9 asks about degree 0.
        for (int k = 0; k < 12; ++k)
            if (isKeyInActiveScale (60 + k))
                mask |= 1 << k;
        return mask;
    }

    if (s.scales.empty())
        return 0xFFF;

    // The scale starts on the degree whose key has the root's pitch class, so
    // degree d of the scale sounds pitch class d above the root.
    const SystemScale& scale = scaleOf (s, activeScale());
    const int root = activeRoot();
    // Each pitch class becomes its distance above the root: with root 9, k = 1 gives -8, wrapped
    // to 4, so C sharp sounds if degree 4 is set.
    for (int k = 0; k < 12; ++k)
        if (scale.degrees[static_cast<size_t> (detail::wrap (static_cast<int64_t> (k) - root, 12))])
            mask |= 1 << k;
    return mask;
}

int ScaleManager::activeMaskAboveRoot() const
{
    // The root is reduced first so that turning down by it cannot overflow.
    return ScaleDefinitions::rotatePitchClasses (activePlayMask(), -detail::wrap (activeRoot(), 12));
}

bool ScaleManager::isKeyInActiveScale (int key) const
{
    const int sys = systemIndex.load (std::memory_order_relaxed);
    if (sys == 0)
    {
        // A custom mask holds absolute pitch classes, so the root is not subtracted here, unlike
        // for the table row below.
        if (seqEnabled && currentSegment.customMask >= 0)
            return ((currentSegment.customMask >> detail::wrap (key, 12)) & 1) != 0;
        const auto& row = ScaleDefinitions::getScale (activeScale());
        return row.semitones[static_cast<size_t> (detail::wrap (static_cast<int64_t> (key) - activeRoot(), 12))];
    }

    const MusicalSystem& s = getMusicalSystem (sys);
    const int n = s.tuning.degreeCount >= 1 ? s.tuning.degreeCount : 1;
    // Wrapping makes keys below the reference count back from the period's end: with 12 degrees
    // and reference 69, key 60 gives -9 and so degree 3.
    const int d = detail::wrap (static_cast<int64_t> (key) - tuning.refKey, n);

    // Shifting a 64-bit value by 64 or more is undefined, so the range test comes first.
    if (currentSegment.hasCustomDegreeMask)
        return d < 64 && ((currentSegment.customDegreeMask >> d) & 1) != 0;

    if (s.scales.empty())
        return true;

    const SystemScale& scale = scaleOf (s, activeScale());
    return degreeSet (scale.degrees, detail::wrap (static_cast<int64_t> (d) - rootDegree (n, tuning.refKey, activeRoot()), n));
}

void ScaleManager::intervalsFromMask (int mask)
{
    const int root = activeRoot();
    intervalCount = 0;
    intervals.fill (0);
    // The walk goes by pitch class, so the steps need not ascend: G major on root 7 gives 5, 7, 9,
    // 11, 0, 2, 4.
    for (int k = 0; k < 12 && intervalCount < 12; ++k)
        if (((mask >> k) & 1) != 0)
            intervals[static_cast<size_t> (intervalCount++)] = detail::wrap (static_cast<int64_t> (k) - root, 12);
}

void ScaleManager::refreshIntervals()
{
    if (systemIndex.load (std::memory_order_relaxed) != 0)
    {
        intervalsFromMask (activePlayMask());
        return;
    }
    if (seqEnabled && currentSegment.customMask >= 0)
    {
        intervalsFromMask (currentSegment.customMask);
        return;
    }

    const auto& row = ScaleDefinitions::getScale (activeScale());
    intervalCount = 0;
    intervals.fill (0);
    for (int k = 0; k < 12; ++k)
        if (row.semitones[static_cast<size_t> (k)])
            intervals[static_cast<size_t> (intervalCount++)] = k;
}

void ScaleManager::updateFromSequencer (double positionBars)
{
    const auto& segs = sequencer.segments;
    if (! seqEnabled || segs.empty())
        return;

    // A single segment is in force wherever the position lies: every block
    // comes here, most often with the one segment a sequence starts with.
    int index = 0;
    if (segs.size() > 1)
    {
        // Summed in 64 bits: a list of any length of 32-bit lengths cannot overflow.
        int64_t total = 0;
        for (const auto& s : segs)
            total += s.lengthBars;

        if (total >= 1)
        {
            const double len = static_cast<double> (total);
            // fmod keeps the sign of the position, so one before bar 0 is lifted by a whole
            // length: -1 over 8 bars becomes 7.
            double t = std::fmod (positionBars, len);
            if (t < 0.0)
                t += len;

            // The last segment is the fallback, because adding the length to a tiny negative
            // remainder can round to the length itself, which no end exceeds.
            index = static_cast<int> (segs.size()) - 1;
            int64_t end = 0;
            for (size_t i = 0; i < segs.size(); ++i)
            {
                end += segs[i].lengthBars;
                // With lengths 4, 2 and 4, position 14 wraps to 4; the first end, 4, is not
                // greater but the second, 6, is, so segment 1 is chosen.
                if (static_cast<double> (end) > t)
                {
                    index = static_cast<int> (i);
                    break;
                }
            }
        }
    }

    // The index lies within the list, which is not empty.
    const ScaleSequenceSegment& s = segs[static_cast<size_t> (index)];
    const CurrentSegment next { s.rootNote, s.scaleType, s.customMask, s.hasCustomDegreeMask,
                                s.hasCustomDegreeMask ? s.customDegreeMask : 0 };
    if (next != currentSegment)
    {
        currentSegment = next;
        refreshIntervals();
    }
    lastPositionBars = positionBars;
}

template <typename Rule>
void ScaleManager::applyToScalesOf (int system, Rule&& rule)
{
    // An index has meaning only within its own system, and the live and saved states can belong to
    // different ones, so each is tested separately.
    if (systemIndex.load (std::memory_order_relaxed) == system)
    {
        scaleType = rule (scaleType);
        currentSegment.scaleType = rule (currentSegment.scaleType);
        for (auto& s : sequencer.segments)
            s.scaleType = rule (s.scaleType);
    }
    if (savedSystemIndex == system)
    {
        savedScaleType = rule (savedScaleType);
        for (auto& s : savedSequence)
            s.scaleType = rule (s.scaleType);
    }
    // This reads the system's scale list as it stands, so the list must already hold the edit for
    // the steps to match the new numbering.
    refreshIntervals();
}

void ScaleManager::modeAdded (int system, int countBefore)
{
    applyToScalesOf (system, [countBefore] (int t) { return modeBeforeAddition (t, countBefore); });
}

void ScaleManager::modeRemoved (int system, int mode)
{
    applyToScalesOf (system, [mode] (int t) { return modeAfterRemoval (t, mode); });
}
} // namespace core
