// The audio block as the world plays it: where the listener stands in the
// audio the world has rendered ahead, how the block is read out of the stem
// rings there, and which notes fall due in it.
//
// Audio thread only. Nothing allocates (the MIDI buffer may grow), locks or
// prints.
#include "world/World.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace halc
{

namespace
{
// The shortest lag a poke may bring the listener to, and the lag a new world
// is heard at: the world changes at chunk starts, so 2048 samples always
// hold the change.
constexpr double kNearLag = 2048.0;

// A stem's gain follows the field view's sample by sample, rising by 0.7 and
// falling by 0.945 of the distance per 512 samples. Made before main (no
// guarded first use on the audio thread).
const float kStemGainRise = 1.0f - std::pow (0.7f, 1.0f / 512.0f);
const float kStemGainFall = 1.0f - std::pow (0.945f, 1.0f / 512.0f);

float stemLevel (const Controls& c, int stem) noexcept
{
    const float levels[World::numStems] = { c.windLvl, c.rainLvl, c.insectLvl, c.waterLvl, c.horizonLvl };
    return levels[stem];
}

// Copies n samples of both channels scaled by `level` (and by the run ramp
// when there is one), as the cubic read on whole samples gives them unless
// a sample is unusual. Returns whether any was: the caller reads again then.
// The rings, the outputs and the ramp are separate buffers. Inline: at
// small blocks the call is a fair part of the copy.
[[gnu::always_inline]] inline bool copyScaled (const float* __restrict l, const float* __restrict r, float* __restrict outL, float* __restrict outR,
                 int n, float level, const float* __restrict ramp) noexcept
{
    uint32_t unusual = 0;
    if (ramp == nullptr)
    {
        // level * 1.0f is level: the steady gain is the level itself.
        for (int i = 0; i < n; ++i)
        {
            outL[i] = l[i] * level;
            outR[i] = r[i] * level;
            unusual |= unusualSample (l[i]) | unusualSample (r[i]);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float gain = level * ramp[i];
            outL[i] = l[i] * gain;
            outR[i] = r[i] * gain;
            unusual |= unusualSample (l[i]) | unusualSample (r[i]);
        }
    }
    return unusual != 0;
}

// Adds n samples of both channels scaled by `level` into the outputs: the
// same product, added the same way, as a copy added in a second pass. The
// outputs are apart from each other and from the rings.
[[gnu::always_inline]] inline void addScaled (const float* l, const float* r, float* outL, float* outR, int n,
                                              float level) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        storeLanes (outL + i, loadLanes (outL + i) + loadLanes (l + i) * level);
        storeLanes (outR + i, loadLanes (outR + i) + loadLanes (r + i) * level);
    }
    for (; i < n; ++i)
    {
        outL[i] += l[i] * level;
        outR[i] += r[i] * level;
    }
}

// The zeros of a stretch read again by the cubic read (see unusualSample):
// rare, so out of line.
[[gnu::noinline]] void rereadZeros (const AudioRing& ring, int64_t start, int n, float level, const float* ramp,
                                    float* outL, float* outR) noexcept
{
    const auto mask = (int64_t) ring.mask;
    for (int i = 0; i < n; ++i)
    {
        const auto slot = (size_t) ((start + i) & mask);
        const float gain = level * (ramp != nullptr ? ramp[i] : 1.0f);
        if (ring.left[slot] == 0.0f)
            outL[i] = ringRead (ring.left, mask, (double) (start + i)) * gain;
        if (ring.right[slot] == 0.0f)
            outR[i] = ringRead (ring.right, mask, (double) (start + i)) * gain;
    }
}

// Inline in the stem read, which runs it for every stem of every sub-chunk.
[[gnu::always_inline]] inline void readWhole (const AudioRing& ring, int64_t start, int n, float level, const float* ramp,
                                              float* outL, float* outR) noexcept
{
    // Copied in a plain loop; where a zero's sign could come out otherwise
    // (see unusualSample) the zeros are read again.
    const auto mask = (int64_t) ring.mask;
    const auto first = (int) (start & mask);
    const int before = std::min (n, ring.size - first); // samples before the ring wraps
    bool unusual = copyScaled (ring.left.data() + first, ring.right.data() + first, outL, outR, before, level, ramp);
    if (before < n)
        unusual |= copyScaled (ring.left.data(), ring.right.data(), outL + before, outR + before, n - before, level,
                               ramp != nullptr ? ramp + before : nullptr);
    // The reads at the stretch's ends also look one sample before it and
    // two past it.
    for (const int64_t t : { start - 1, start + n, start + n + 1 })
        unusual |= (unusualSample (ring.left[(size_t) (t & mask)]) | unusualSample (ring.right[(size_t) (t & mask)])) != 0;
    if (unusual)
        rereadZeros (ring, start, n, level, ramp, outL, outR);
}
} // namespace

void readWholeSamples (const AudioRing& ring, int64_t start, int n, float level, const float* ramp, float* outL,
                       float* outR) noexcept
{
    readWhole (ring, start, n, level, ramp, outL, outR);
}

namespace
{
// Inline in the block, which runs it for every stem of every sub-chunk.
[[gnu::always_inline]] inline bool addWhole (const AudioRing& ring, int64_t start, int n, float level, float* outL,
                                             float* outR) noexcept
{
    // The read looks one sample before the stretch and two past it.
    constexpr auto relaxed = std::memory_order_relaxed;
    const int64_t written = ring.writePos.load (relaxed);
    if (start - 1 < ring.usualFrom.load (relaxed) || start + n + 1 >= written || start - 1 < written - ring.size)
        return false;
    const auto first = (int) (start & (int64_t) ring.mask);
    const int before = std::min (n, ring.size - first); // samples before the ring wraps
    addScaled (ring.left.data() + first, ring.right.data() + first, outL, outR, before, level);
    if (before < n)
        addScaled (ring.left.data(), ring.right.data(), outL + before, outR + before, n - before, level);
    return true;
}
} // namespace

bool addWholeSamples (const AudioRing& ring, int64_t start, int n, float level, float* outL, float* outR) noexcept
{
    return addWhole (ring, start, n, level, outL, outR);
}

void World::followTimeline (const LensTimeline& fromHeard) noexcept
{
    // The processor counts the starts from the heard sample; the world keeps
    // them absolute.
    const auto heard = (int64_t) renderedSamples.load (std::memory_order_relaxed)
                     - (int64_t) std::trunc (playPosition.load (std::memory_order_relaxed));
    // A lens is copied only when it means something else to the agents than
    // the one it replaces: the timeline mostly comes back as it was.
    auto take = [] (Lens& to, const Lens& from)
    {
        if (to != from)
            to = from;
    };
    timeline.count = 0;
    for (int i = 0; i < fromHeard.count && timeline.count < LensTimeline::capacity; ++i)
    {
        timeline.entries[timeline.count].start = fromHeard.entries[i].start + heard;
        take (timeline.entries[timeline.count].lens, fromHeard.entries[i].lens);
        ++timeline.count;
    }
    if (fromHeard.count > 0)
        take (lens, fromHeard.entries[0].lens);
}

void World::takeControls (const Controls& c) noexcept
{
    controls = c;
    for (int k = 0; k < numStems; ++k)
        levelControls[k].store (stemLevel (c, k), std::memory_order_relaxed);
    // The agents place the grid from the sample heard now.
    controls.grid.refSample = (double) renderedSamples.load (std::memory_order_relaxed) - playPosition.load (std::memory_order_relaxed);
}

void World::releaseNotesBeforeReseed() noexcept
{
    // At the end of what has been rendered, after every note-on the agents have
    // posted so far: a note-off placed earlier than its note-on would never meet it.
    const auto at = (int64_t) renderedSamples.load (std::memory_order_relaxed);

    for (auto& a : insects.agents)
    {
        if (a.note != Insects::noNote)
            events.post (at, a.note, 0, insects.channel, false);
        a.note = Insects::noNote;
    }

    if (water.pressed && water.ringNote > 0)
        events.post (at, std::min (water.ringNote, 127), 0, water.channel, false);
    water.pressed = false;
    water.ringNote = 0;
    water.ringTarget = 0.0f;
}

void World::takeRunFlag() noexcept
{
    const bool run = playing.load (std::memory_order_relaxed);
    if (run == playingApplied.load (std::memory_order_relaxed))
        return;
    playingApplied.store (run, std::memory_order_relaxed);
    if (events.playingState != run)
    {
        events.playingState = run;
        if (run)
            events.startRequest = true;
        else
            events.stopRequest = true;
    }
}

void World::readStem (int stem, const SubChunk& sub, float level, bool silent, const float* ramp, bool whole, float catchUpCoef) noexcept
{
    const int chunk = sub.length;
    float* const sl = playback.read[0];
    float* const sr = playback.read[1];
    if (silent)
    {
        std::fill (sl, sl + chunk, 0.0f);
        std::fill (sr, sr + chunk, 0.0f);
    }
    else if (whole)
    {
        // At real time on whole samples the cubic read is the ring's own
        // sample.
        readWhole (rings[stem], (int64_t) sub.windowStart, chunk, level, ramp, sl, sr);
    }
    else
    {
        const auto& ring = rings[stem];
        const auto mask = (int64_t) ring.mask;
        for (int i = 0; i < chunk; ++i)
        {
            const double pos = sub.windowStart + i * sub.rate;
            const float gain = level * (ramp != nullptr ? ramp[i] : 1.0f);
            sl[i] = ringRead (ring.left, mask, pos) * gain;
            sr[i] = ringRead (ring.right, mask, pos) * gain;
        }
    }

    // Reading faster than real time folds highs down: two gentle low-pass
    // stages per channel hide it.
    if (sub.rate > 1.0)
    {
        float* st = playback.catchUp[stem];
        if (! playback.catchingUp)
        {
            st[0] = st[1] = sl[0];
            st[2] = st[3] = sr[0];
        }
        for (int i = 0; i < chunk; ++i)
        {
            st[0] += (sl[i] - st[0]) * catchUpCoef;
            st[1] += (st[0] - st[1]) * catchUpCoef;
            sl[i] = st[1];
            st[2] += (sr[i] - st[2]) * catchUpCoef;
            st[3] += (st[2] - st[3]) * catchUpCoef;
            sr[i] = st[3];
        }
    }
}

World::LagPlan World::planLag (int n, float touchVerbNow) noexcept
{
    // The lag the listener heads for; a pending change of world brings the
    // listener near until it has been heard.
    LagPlan plan;
    const auto preRoll = (double) preRollSamples;
    plan.target = preRoll + (double) touchVerbNow * (kNearLag - preRoll);
    if (requestedWorld.load (std::memory_order_relaxed) != currentWorld.load (std::memory_order_relaxed))
        playback.worldSwitching = true;
    plan.lag = playPosition.load (std::memory_order_relaxed);
    if (playback.worldSwitching)
    {
        if (plan.lag <= kNearLag + 1.5)
            playback.worldSwitching = false;
        else
            plan.target = std::min (plan.target, kNearLag);
    }

    // A lag too long is read off faster (at most three times real time), one
    // too short is grown by rendering up to a block extra.
    const double gap = plan.lag - plan.target;
    if (gap > 1.0)
        plan.readRate = 2.0 * n > gap ? 1.0 + gap / n : 3.0;
    else if (gap < -1.0)
        plan.extra = (int) std::min (std::trunc (-gap), (double) n);
    // Only a read faster than real time filters (see readStem).
    if (plan.readRate > 1.0)
        plan.catchUpCoef = (float) (1.0 - std::exp (-twoPiD * 0.4 / plan.readRate));
    return plan;
}

void World::rampRunGain (int length, float runTarget, float runStep) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        const float g = playback.runGain;
        playback.runGain = runTarget > g ? std::min (runTarget, g + runStep) : std::max (runTarget, g - runStep);
        playback.runRamp[i] = playback.runGain;
    }
}

inline bool World::smoothStemGain (int stem, int length, const float* runRamp) noexcept
{
    // Sample by sample, so that the gain takes the same path whatever the
    // blocks and sub-chunks.
    const float ui = stemGainUi[stem].load (std::memory_order_relaxed);
    float& smooth = playback.stemGain[stem];
    if (! (std::abs (ui - smooth) > 1e-4f))
    {
        smooth = ui;
        return false;
    }
    const float step = ui > smooth ? kStemGainRise : kStemGainFall;
    for (int i = 0; i < length; ++i)
    {
        if (std::abs (ui - smooth) > 1e-4f)
            smooth += (ui - smooth) * step;
        else
            smooth = ui;
        playback.gainRamp[i] = runRamp != nullptr ? smooth * runRamp[i] : smooth;
    }
    return true;
}

bool World::playBlock (const Block& block, juce::MidiBuffer& notes) noexcept
{
    const int n = block.numSamples;
    if (n <= 0 || block.left == nullptr || ! isPrepared())
        return false;
    float* const left = block.left;
    float* const right = block.right != nullptr ? block.right : block.left;

    if (block.timeline != nullptr)
        followTimeline (*block.timeline);
    touchVerb.exchange (block.touchVerb);
    takeControls (block.controls);
    drainExcite();
    takeRunFlag();

    const float runTarget = playingApplied.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    const double worldRate = sampleRate.load (std::memory_order_relaxed);
    const auto runStep = (float) (1.0 / (0.03 * worldRate)); // a 30 ms linear fade
    auto plan = planLag (n, block.touchVerb);
    if (plan.extra == 0 && plan.readRate == 1.0)
        settling = false;
    // The controls hold still for the block.
    float stemLevels[numStems];
    for (int k = 0; k < numStems; ++k)
        stemLevels[k] = stemLevel (controls, k);

    // Render and play the block in sub-chunks that never cross a tick.
    for (int done = 0; done < n;)
    {
        const int chunk = chunkLimit (n - done);
        generateChunk (chunk);

        if (plan.extra > 0)
        {
            const int e = chunkLimit (std::min (plan.extra, chunk));
            generateChunk (e);
            plan.lag += e;
            plan.extra -= e;
        }

        SubChunk sub;
        sub.length = chunk;
        sub.windowEnd = (double) renderedSamples.load (std::memory_order_relaxed) - plan.lag;
        sub.windowStart = sub.windowEnd - plan.readRate * chunk;
        sub.rate = plan.readRate;
        sub.tickNow = (int) (((int64_t) std::max (sub.windowEnd, 0.0) / tickSamples) % traceSize);
        sub.outL = left + done;
        sub.outR = right + done;
        plan.lag -= (plan.readRate - 1.0) * chunk;

        // The run gain ramps across the sub-chunk while it moves.
        const bool steady = playback.runGain == runTarget;
        if (! steady)
            rampRunGain (chunk, runTarget, runStep);
        const bool silent = steady && runTarget == 0.0f;
        // The same for every stem: worked out once.
        const bool whole = sub.rate == 1.0 && sub.windowStart == std::floor (sub.windowStart);
        // Two channels of their own, steady and sounding: a stem that passes
        // as read can go straight into the output.
        const bool direct = whole && steady && ! silent && sub.outL != sub.outR;

        for (int k = 0; k < numStems; ++k)
        {
            // A gain on its way to the field view's is read sample by sample;
            // the grip and the live wind take where it stands at the end.
            const float* const runRamp = steady ? nullptr : playback.runRamp;
            const bool moving = smoothStemGain (k, chunk, runRamp);
            const float level = playback.stemGain[k] * stemLevels[k];
            // The common case of a stem passing as read at real time on
            // whole samples goes without the copy between.
            if (! (direct && ! moving && stemPassesAsRead (grips[k], rings[k])
                   && addWhole (rings[k], (int64_t) sub.windowStart, chunk, level, sub.outL, sub.outR)))
            {
                if (moving)
                    readStem (k, sub, stemLevels[k], silent, playback.gainRamp, whole, plan.catchUpCoef);
                else
                    readStem (k, sub, level, silent, runRamp, whole, plan.catchUpCoef);
                mixGrippedStem (grips[k], rings[k], playback.read[0], playback.read[1], sub, level, worldRate);
            }
            if (k == agentIndex (Agent::wind))
                renderLiveWind (sub, level);
        }
        playback.catchingUp = plan.readRate > 1.0;

        notesOut.write (events, controls.grid, lens, notes, (int64_t) sub.windowStart, (int64_t) sub.windowEnd, done, chunk);
        done += chunk;
    }

    playPosition.exchange (std::abs (plan.lag - plan.target) <= 1.5 ? plan.target : plan.lag);
    return true;
}

} // namespace halc
