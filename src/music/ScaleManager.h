#pragma once

#include "music/ScaleSequence.h"
#include "music/Tuning.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace core
{
// The processor's scale state: the user's root, scale and musical system, a
// copy of the system's tuning, the scale sequence and the segment in force,
// the state saved while a host's global scale follow overrides it, and the
// derived steps of the active scale.
//
// Threads: the owner's state lock guards every member; the audio thread only
// tries that lock. The manager does no locking of its own. The view reads
// systemIndex and followActive without the lock, so those two are atomics
// (relaxed); voiceCount never changes.
//
// The active root and scale are those of currentSegment while the sequence
// is on, else rootNote and scaleType.
class ScaleManager
{
public:
    // The segment in force, without its length.
    struct CurrentSegment
    {
        int32_t rootNote = 0;
        int32_t scaleType = 1;
        int32_t customMask = -1;
        bool hasCustomDegreeMask = false;
        uint64_t customDegreeMask = 0; // 0 whenever hasCustomDegreeMask is false

        bool operator== (const CurrentSegment& o) const noexcept
        {
            return rootNote == o.rootNote && scaleType == o.scaleType && customMask == o.customMask
                && hasCustomDegreeMask == o.hasCustomDegreeMask && customDegreeMask == o.customDegreeMask;
        }
        bool operator!= (const CurrentSegment& o) const noexcept { return ! (*this == o); }
    };

    ScaleManager();
    ~ScaleManager();
    ScaleManager (const ScaleManager&) = delete;
    ScaleManager& operator= (const ScaleManager&) = delete;

    int32_t voiceCount = 5;
    int32_t rootNote = 0;
    int32_t scaleType = 1;
    std::atomic<int32_t> systemIndex { 0 };
    Tuning tuning; // copy of the selected system's tuning; refreshed by setSystemIndex only
    bool seqEnabled = false;
    ScaleSequencerConfig sequencer;
    CurrentSegment currentSegment;
    double lastPositionBars = 0.0;
    std::atomic<bool> followActive { false };
    int32_t savedRootNote = 0;
    int32_t savedScaleType = 1;
    bool savedSeqEnabled = false;
    int32_t savedSystemIndex = 0;
    std::vector<ScaleSequenceSegment> savedSequence;
    std::array<int32_t, 12> intervals {}; // steps above the active root, in pitch-class order
    int32_t intervalCount = 0;

    int activeRoot() const noexcept { return seqEnabled ? currentSegment.rootNote : rootNote; }
    int activeScale() const noexcept { return seqEnabled ? currentSegment.scaleType : scaleType; }

    // Selects a system, clamped to the systems known now, copies its tuning
    // and refreshes the intervals.
    void setSystemIndex (int index);

    // The 12-bit mask of the pitch classes that may sound (bit k = pitch
    // class k, pitch class 0 = C).
    int activePlayMask() const;

    // The same pitch classes counted from the active root (bit i = pitch
    // class root + i, the root reduced to 0..11): activePlayMask turned down
    // by the root. Every audio block asks for it.
    int activeMaskAboveRoot() const;

    // Whether a key belongs to the active scale of the selected system. In
    // system 0 roots are pitch classes from C; in every other system degrees
    // are counted from the tuning's reference key and the scale starts on the
    // root's degree as rootDegree (MusicalSystems.h) places it: in a
    // twelve-degree tuning the degree whose key has the root's pitch class.
    bool isKeyInActiveScale (int key) const;

    // Rebuilds intervals from a 12-bit mask of absolute pitch classes.
    void intervalsFromMask (int mask);

    // Rebuilds intervals from the active state; needed after every change of
    // system, root, scale, sequence flag or current segment.
    void refreshIntervals();

    // Moves the current segment to the one under a position in bars (a
    // position on a boundary belongs to the later segment; positions wrap over
    // the sequence's length). Does nothing while the sequence is off or empty.
    void updateFromSequencer (double positionBars);

    // User system `system`, which held `countBefore` modes, gained one at the
    // end: every scale index held for it that lay beyond the list, and so
    // sounded the last mode, is set to that mode (modeBeforeAddition), so the
    // new mode changes nothing that was not edited. Call it under the owner's
    // state lock, together with the addition.
    void modeAdded (int system, int countBefore);

    // User system `system` lost its mode `mode`: every scale index held for
    // that system (the user's type, the segment in force, the sequence, and
    // the state saved while a host's follow overrides it) is renumbered as
    // modeAfterRemoval says, so none points at another mode or past the
    // list. Call it under the owner's state lock, together with the removal
    // itself, so the audio thread never sees one without the other.
    void modeRemoved (int system, int mode);

private:
    // Every scale index held for `system` (the user's type, the segment in
    // force, the sequence, and their copies saved while a host's follow
    // overrides them) becomes rule(index).
    template <typename Rule>
    void applyToScalesOf (int system, Rule&& rule);
};
} // namespace core
