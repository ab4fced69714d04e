#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core
{
// One step of the scale sequence.
struct ScaleSequenceSegment
{
    int32_t rootNote = 0;  // pitch class 0 = C .. 11 = B (spread over the degrees of other tunings)
    int32_t scaleType = 1; // system 0: twelve-tone scale type; others: index of the system's scale
    int32_t lengthBars = 4;
    int32_t customMask = -1; // -1 none, else 12-bit absolute pitch-class mask (system 0 only)
    bool hasCustomDegreeMask = false;
    uint64_t customDegreeMask = 0; // bit d = degree d counted from the reference key (other systems)

    bool operator== (const ScaleSequenceSegment& o) const noexcept
    {
        return rootNote == o.rootNote && scaleType == o.scaleType && lengthBars == o.lengthBars
            && customMask == o.customMask && hasCustomDegreeMask == o.hasCustomDegreeMask
            && customDegreeMask == o.customDegreeMask;
    }
    bool operator!= (const ScaleSequenceSegment& o) const noexcept { return ! (*this == o); }
};

// The scale sequence: segments in playing order. Added one at a time it keeps
// at most 16; a list written as a whole (a loaded state, the scale strip) is
// taken as it is.
struct ScaleSequencerConfig
{
    static constexpr int kMaxSegments = 16;

    std::vector<ScaleSequenceSegment> segments;

    // Appends a copy unless 16 segments are already present.
    void addSegment (const ScaleSequenceSegment& segment);

    // The segment at an index, or a default two-bar C major segment for an
    // index outside the list.
    const ScaleSequenceSegment& getSegment (int index) const;
};

// A user tuning that held `countBefore` modes gains one at the end: a scale
// index beyond the old list sounded its last mode (scaleChoice) and would
// sound the new one; it is set to the mode it sounded. Any other stays, and
// so does everything when there were no modes to sound.
int modeBeforeAddition (int scaleType, int countBefore) noexcept;

// The same for every segment of a sequence.
void keepModesBeforeAddition (std::vector<ScaleSequenceSegment>& segments, int countBefore) noexcept;

// A user tuning lost its mode `removed`: a scale index on that mode falls
// back to mode 0, one on a later mode moves down by one, any other stays.
int modeAfterRemoval (int scaleType, int removed) noexcept;

// The same for every segment of a sequence.
void renumberAfterModeRemoval (std::vector<ScaleSequenceSegment>& segments, int removed) noexcept;
} // namespace core
