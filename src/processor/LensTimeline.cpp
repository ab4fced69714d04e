// The lens timeline: the lens in force and the scale changes ahead, built
// from the scale manager under the processor's state lock.
#include "processor/LensTimeline.h"

#include "music/MusicalSystems.h"
#include "processor/Switches.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace halc
{

namespace
{
// How far ahead the timeline looks: the five-second pre-roll and half again,
// so a block that reads ahead still finds the lens it needs.
constexpr double kLookAheadSeconds = 5.0 * 1.5;

// Boundaries are taken from this many leading segments; a longer list still
// plays, its later starts are simply not announced ahead.
constexpr int kMaxBoundarySegments = 64;

bool lensTraceOn()
{
    static const bool on = isSwitchOn ("OL_LENS_TRACE");
    return on;
}

// Fixed-point text as the C library writes it, negative values with their sign.
std::string fixedText (double value, int decimals)
{
    auto text = core::util::formatFixed (value, decimals);
    if (value < 0.0 && ! text.empty() && text[0] != '-')
        text.insert (0, 1, '-');
    return text;
}

void printTrace (const LensTimeline& t, double positionBars, double sampleRate)
{
    std::string line = "lens @ " + fixedText (positionBars, 3) + " bars:";
    const int count = std::clamp (t.count, 0, LensTimeline::capacity);
    for (int i = 0; i < count; ++i)
    {
        const auto& e = t.entries[i];
        line += " [+" + fixedText ((double) e.start / std::max (sampleRate, 1.0), 2) + "s root "
              + std::to_string (e.lens.root) + "]";
    }
    line += "\n";
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fflush (stdout);
}

void traceIfOn (const LensTimeline& t, double positionBars, double sampleRate)
{
    if (lensTraceOn())
        printTrace (t, positionBars, sampleRate);
}

// The fill's defaults written over a lens in place.
void setFillDefaults (Lens& lens) noexcept
{
    lens.root = 0;
    lens.mask = 0;
    lens.micro = false;
    lens.degreeCount = 12;
    lens.refKey = 69;
    lens.refHz = 440.0;
    lens.periodCents = 1200.0;
    lens.degreeMask = 0;
    lens.rootDegree = 0;
    std::fill (std::begin (lens.cents), std::end (lens.cents), 0.0);
}
} // namespace

Lens fillDefaultLens() noexcept
{
    Lens lens;
    setFillDefaults (lens);
    return lens;
}

void fillLensFromActive (const core::ScaleManager& sm, Lens& lens)
{
    // Reduced to a pitch class first: a wild root from a document or a switch
    // must not overflow the sums below.
    const int root = floorMod (sm.activeRoot(), 12);
    lens.root = root;

    // The lens counts pitch classes from its root.
    lens.mask = (uint16_t) sm.activeMaskAboveRoot();

    const int system = sm.systemIndex.load (std::memory_order_relaxed);
    lens.micro = system != 0;
    if (system == 0)
        return;

    const auto& tuning = sm.tuning;
    const int n = std::clamp ((int) tuning.degreeCount, 1, 64);
    lens.degreeCount = n;
    lens.refKey = tuning.refKey;
    lens.refHz = tuning.refHz;
    lens.periodCents = tuning.periodCents > 0.0 ? tuning.periodCents : 1200.0;
    for (int j = 0; j < n; ++j)
        lens.cents[j] = tuning.cents[(size_t) j];

    // The degree that sounds the root, placed as the scale manager places it.
    const int systemDegrees = core::getMusicalSystem (system).tuning.degreeCount;
    lens.rootDegree = core::rootDegree (systemDegrees, tuning.refKey, root);

    uint64_t degrees = 0;
    for (int j = 0; j < n; ++j)
        if (sm.isKeyInActiveScale (tuning.refKey + j))
            degrees |= uint64_t { 1 } << j;
    lens.degreeMask = degrees;
}

void buildLensTimeline (core::ScaleManager& sm, LensTimeline& target, double positionBars, double barSamples, double rate)
{
    target.count = 0;
    sm.updateFromSequencer (positionBars);
    {
        // In place: every block comes here.
        auto& now = target.entries[target.count++];
        now.start = 0;
        setFillDefaults (now.lens);
        fillLensFromActive (sm, now.lens);
    }

    const auto& segments = sm.sequencer.segments;
    const int segmentCount = (int) segments.size();
    if (! sm.seqEnabled || ! (barSamples > 1.0) || segmentCount < 2)
    {
        traceIfOn (target, positionBars, rate);
        return;
    }

    int64_t totalBars = 0;
    for (const auto& s : segments)
        totalBars += s.lengthBars;
    const double total = (double) totalBars;

    if (total > 0.0)
    {
        double inPass = std::fmod (positionBars, total);
        if (inPass < 0.0)
            inPass += total;

        const double lookAheadBars = rate * kLookAheadSeconds / barSamples;

        const int boundaryCount = std::min (segmentCount, kMaxBoundarySegments);
        double starts[kMaxBoundarySegments] = {};
        double sum = 0.0;
        for (int j = 0; j < boundaryCount; ++j)
        {
            starts[j] = sum;
            sum += segments[(size_t) j].lengthBars;
        }

        bool searching = true;
        for (int pass = 0; pass < LensTimeline::capacity && searching; ++pass)
        {
            for (int j = 0; j < boundaryCount; ++j)
            {
                if (target.count >= LensTimeline::capacity)
                {
                    searching = false;
                    break;
                }
                const double ahead = starts[j] + pass * total - inPass;
                if (ahead <= 1e-6)
                    continue; // now or already past
                if (ahead > lookAheadBars)
                {
                    searching = false;
                    break;
                }

                sm.updateFromSequencer (positionBars + ahead);
                auto lens = fillDefaultLens();
                fillLensFromActive (sm, lens);
                if (lens == target.entries[target.count - 1].lens)
                    continue;

                auto& e = target.entries[target.count++];
                e.start = std::llround (ahead * barSamples);
                e.lens = lens;
            }
        }

        sm.updateFromSequencer (positionBars);
    }

    traceIfOn (target, positionBars, rate);
}

} // namespace halc
