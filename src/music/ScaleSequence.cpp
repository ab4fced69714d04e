/*
 * Bounded appending and range-checked reading for the scale sequence, plus the index arithmetic
 * that adjusts segments when a tuning's mode list grows or shrinks.
 */
#include "music/ScaleSequence.h"

namespace core
{
void ScaleSequencerConfig::addSegment (const ScaleSequenceSegment& segment)
{
    if (segments.size() < static_cast<size_t> (kMaxSegments))
        segments.push_back (segment);
}

const ScaleSequenceSegment& ScaleSequencerConfig::getSegment (int index) const
{
    // Static, so the returned reference outlives the call.
    static constexpr ScaleSequenceSegment defaultSeg { 0, 1, 2, -1, false, 0 };
    if (index < 0 || static_cast<size_t> (index) >= segments.size())
        return defaultSeg;
    return segments[static_cast<size_t> (index)];
}

// With 3 modes before, index 5 becomes 2 and index 1 stays.
int modeBeforeAddition (int scaleType, int countBefore) noexcept
{
    return countBefore >= 1 && scaleType >= countBefore ? countBefore - 1 : scaleType;
}

void keepModesBeforeAddition (std::vector<ScaleSequenceSegment>& segments, int countBefore) noexcept
{
    for (auto& s : segments)
        s.scaleType = modeBeforeAddition (s.scaleType, countBefore);
}

// With mode 2 removed, index 2 becomes 0, 4 becomes 3 and 1 stays.
int modeAfterRemoval (int scaleType, int removed) noexcept
{
    if (scaleType == removed)
        return 0;
    return scaleType > removed ? scaleType - 1 : scaleType;
}

void renumberAfterModeRemoval (std::vector<ScaleSequenceSegment>& segments, int removed) noexcept
{
    for (auto& s : segments)
        s.scaleType = modeAfterRemoval (s.scaleType, removed);
}
} // namespace core
