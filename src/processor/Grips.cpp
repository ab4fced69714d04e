// Grips and the live wind: two steps of every sub-chunk of the audio block.
//
// A finger on a stem takes it away from the heard position: the stem is
// scrubbed from its ring under the finger (or looped), and when it is let go
// it coasts with the fling and springs back to the live position. Gripping
// the wind also raises the live wind, a second wind rendered straight into
// the block from the gust of the gripped moment, and replays that moment's
// thunder live and slowed down.
//
// Audio thread only: nothing allocates, locks or prints. The grip slots are
// written by the field view; every value read from them is outside input and
// is brought into the range the formulas below assume.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr int kTickSamples = halc::World::tickSamples;
constexpr int kTicks = halc::World::traceSize;

// The shortest loop a grip plays, and the crossfade at its end.
constexpr double kMinLoop = 2048.0;
constexpr double kLoopFade = 256.0;

// Grip states, as the field view shows them.
constexpr int kIdle = 0, kHeld = 1, kReturning = 2, kCoasting = 3;

template <typename T>
T finiteOr (T x, T fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

// One-pole smoothing fraction for `seconds` elapsed against a time constant.
float approach (double elapsed, double timeConstant) noexcept
{
    return (float) (1.0 - std::exp (-elapsed / timeConstant));
}
} // namespace

void HalcyraProcessor::gripAndMixStem (int stem, const SubChunk& sub, float level) noexcept
{
    const float* const sl = world.liveScratch[0];
    const float* const sr = world.liveScratch[1];
    float* const outL = sub.outL;
    float* const outR = sub.outR;
    const int chunk = sub.length;
    jassert (chunk >= 0 && chunk <= halc::World::bufferSamples); // the scratch holds one sub-chunk

    auto& g = world.grips[stem];
    const auto& ring = world.rings[stem];
    constexpr auto relaxed = std::memory_order_relaxed;

    const bool held = g.held.load (relaxed);
    int state = g.state.load (relaxed);
    float mix = g.mix.load (relaxed);
    const auto wpInt = ring.writePos.load (relaxed);

    // Nobody holds the stem and no earlier grip is fading out: the stem
    // passes as read. (A ring of less than a few thousand samples exists only
    // before the first preparation.)
    if (ring.left.empty() || wpInt < 4096 || (! held && state == kIdle && ! (mix > 0.0f)))
    {
        for (int i = 0; i < chunk; ++i)
        {
            outL[i] += sl[i];
            outR[i] += sr[i];
        }
        if (! held && state == kIdle)
        {
            g.mix.store (0.0f, relaxed);
            g.shownState.store (kIdle, relaxed);
            g.shownMix.store (0.0f, relaxed);
        }
        return;
    }

    const auto wp = (double) wpInt;
    const double minPos = wp > (double) ring.size ? wp - ring.size + 4096.0 : 4.0;
    const double newest = wp - 4.0; // the cubic read there touches only written samples
    const auto mask = (int64_t) ring.mask;

    // The field view's inputs, in the ranges the formulas assume. A grab
    // position that is not a number grabs the newest readable moment.
    const double grabIn = g.grabPos.load (relaxed);
    const double grab = std::isnan (grabIn) ? wp - 64.0 : grabIn;
    const double followTarget = std::max (minPos, std::min (grab, wp - 64.0));
    const float weight = std::clamp (finiteOr (g.weight.load (relaxed), 1.0f), 0.05f, 1.0f);
    const float tone = std::clamp (finiteOr (g.tone.load (relaxed), 0.0f), 0.0f, 1.0f);
    const bool loop = g.loop.load (relaxed);
    const double feel = std::clamp (finiteOr (g.feel.load (relaxed), 0.0f), 0.0f, 1.0f);
    const double f = 2.0 * feel - 1.0;
    const double loopStart = g.loopStart.load (relaxed);
    const double loopEnd = g.loopEnd.load (relaxed);
    double ts = g.sampleRate.load (relaxed);
    if (! (std::isfinite (ts) && ts > 0.0))
        ts = world.sampleRate.load (relaxed);

    double readPos = g.readPos.load (relaxed);
    double vel = g.vel.load (relaxed);
    double returnVel = g.returnVel.load (relaxed);
    float mixTarget = g.mixTarget.load (relaxed);
    float filterL = g.filterL.load (relaxed);
    float filterR = g.filterR.load (relaxed);

    // 1. Spring constants; a heavy world grips slower.
    double tau = 1.4 * std::pow (3.0, f);
    double freq = 2.2 * std::pow (2.0, -f);
    double followTime = 0.03;
    if (g.heavy.load (relaxed))
    {
        tau *= 1.6;
        freq *= 0.5;
        followTime = 0.09;
    }
    const double coastThreshold = 0.35 * std::pow (3.0, -f);

    // 2. Transitions at the start of the sub-chunk.
    if (held && state == kIdle)
    {
        readPos = followTarget;
        vel = 0.0;
        filterL = filterR = 0.0f;
    }
    if (held && state != kHeld)
    {
        state = kHeld;
        mixTarget = weight;
    }
    if (! held && state == kHeld)
    {
        // The fling is used once: taken, and left at 0 for the view.
        const double fling = std::clamp (finiteOr (g.flingVel.exchange (0.0), 0.0), -8.0, 8.0);
        const double v = std::abs (fling) > std::abs (vel) ? fling : vel;
        if (std::abs (v) > coastThreshold)
        {
            state = kCoasting;
            vel = v;
        }
        else
        {
            state = kReturning;
            returnVel = v;
        }
    }

    // 3. Per sub-chunk values.
    const double followCoef = 1.0 - std::exp (-1.0 / (followTime * ts));
    const double coastDecay = std::exp (-1.0 / (tau * ts));
    const double w = kTwoPi * freq / ts;
    const double w2 = w * w;
    const auto toneCoef = tone < 0.02f ? 1.0f : (float) (1.0 - std::exp (-kTwoPi * 20000.0 * std::pow (0.015, (double) tone) / ts));

    // The loop range. A loop never reaches past the newest readable sample
    // (it would stall there and read what is not written yet): one that
    // would is moved back, keeping its length of at least 2048 samples.
    double lo = ! (loopStart >= minPos) ? minPos : std::min (loopStart, wp - 8.0);
    double hi = ! (loopEnd >= lo + kMinLoop) ? lo + kMinLoop : std::min (loopEnd, newest);
    hi = std::min (hi, newest);
    if (hi - lo < kMinLoop)
        lo = std::max (minPos, hi - kMinLoop);
    const double span = hi - lo;
    const double fadeStart = hi - kLoopFade;

    // 4. Sample by sample.
    for (int i = 0; i < chunk; ++i)
    {
        const float toward = state != kIdle ? mixTarget : 0.0f;
        mix = std::clamp (mix + (toward - mix) / 128.0f, 0.0f, 1.0f);

        switch (state)
        {
            case kHeld:
                if (loop)
                {
                    readPos += 1.0;
                    if (readPos >= hi)
                        readPos -= span;
                    readPos = std::max (readPos, lo);
                    vel = 1.0;
                }
                else
                {
                    const double step = std::clamp ((followTarget - readPos) * followCoef, -6.0, 6.0);
                    readPos += step;
                    vel = step;
                }
                break;

            case kReturning:
            {
                const double d = (sub.windowEnd - (double) (chunk - i)) - readPos; // to the live position
                const double v = std::clamp (returnVel + d * w2 - (returnVel - 1.0) * 2.0 * w, -10.0, 10.0);
                readPos += v;
                vel = returnVel = v;
                if (std::abs (d) < 48.0 && std::abs (v - 1.0) < 0.08)
                {
                    state = kIdle;
                    vel = 1.0;
                }
                break;
            }

            case kCoasting:
                vel *= coastDecay;
                readPos += vel;
                if (readPos <= minPos + 8.0 || readPos >= wp - 8.0)
                    vel = 0.0;
                if (std::abs (vel) < 0.25)
                {
                    state = kReturning;
                    returnVel = vel;
                }
                break;

            default:
                break;
        }

        if (state == kIdle && mix <= 0.001f)
        {
            // Below float resolution against 1 the fade is over: the stem
            // passes unchanged, and the next sub-chunk takes the short way.
            if (mix < 1e-9f)
                mix = 0.0f;
            outL[i] += sl[i] * (1.0f - mix);
            outR[i] += sr[i] * (1.0f - mix);
            continue;
        }

        readPos = std::clamp (readPos, minPos, newest);

        // A still read position is silent, a moving one sounds.
        const auto amp = (float) std::min (1.0, std::pow (std::abs (vel) / 0.1, 0.7)) * level;

        float gl = halc::ringRead (ring.left, mask, readPos);
        float gr = halc::ringRead (ring.right, mask, readPos);
        if (state == kHeld && loop && readPos > fadeStart)
        {
            const auto t = (float) ((readPos - fadeStart) / kLoopFade);
            gl = gl * (1.0f - t) + halc::ringRead (ring.left, mask, readPos - span) * t;
            gr = gr * (1.0f - t) + halc::ringRead (ring.right, mask, readPos - span) * t;
        }
        gl *= amp;
        gr *= amp;
        if (toneCoef < 1.0f)
        {
            filterL += (gl - filterL) * toneCoef;
            filterR += (gr - filterR) * toneCoef;
            gl = filterL;
            gr = filterR;
        }

        outL[i] += sl[i] * (1.0f - mix) + gl * mix;
        outR[i] += sr[i] * (1.0f - mix) + gr * mix;
    }

    g.state.store (state, relaxed);
    g.readPos.store (readPos, relaxed);
    g.vel.store (vel, relaxed);
    g.returnVel.store (returnVel, relaxed);
    g.mix.store (mix, relaxed);
    g.mixTarget.store (mixTarget, relaxed);
    g.filterL.store (filterL, relaxed);
    g.filterR.store (filterR, relaxed);

    // 5. What the view shows (and what the wire dispatch reads for the hand).
    g.shownState.store (state, relaxed);
    g.shownReadPos.store (readPos, relaxed);
    g.shownVel.store (vel, relaxed);
    g.shownMix.store (state != kIdle ? mixTarget : 0.0f, relaxed);
}

void HalcyraProcessor::renderLiveWind (const SubChunk& sub, float windLevel) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& lv = world.liveVoiceState;
    auto& live = world.liveWind;
    auto& thunder = live.thunder;
    const auto& slot = world.grips[0];

    const int chunk = sub.length;
    const double worldRate = world.sampleRate.load (relaxed);
    const double sec = worldRate > 0.0 ? chunk / worldRate : 0.0;
    const int s = slot.state.load (relaxed);
    const bool held = s == kHeld;
    const double feel = std::clamp (finiteOr (slot.feel.load (relaxed), 0.0f), 0.0f, 1.0f);
    const float lean = std::clamp (finiteOr (world.touchLean.load (relaxed), 0.0f), -1.0f, 1.0f);
    const float shownMix = slot.shownMix.load (relaxed);
    const int tickNow = std::clamp (sub.tickNow, 0, kTicks - 1);

    double rateTarget = 1.0;
    if (held)
    {
        // 1.1 The first sub-chunk of a hold captures the gust under the finger
        // and replays the thunder of that moment.
        if (lv.capturedGust < 0.0f)
        {
            const double at = std::max (finiteOr (slot.shownReadPos.load (relaxed), 0.0), 0.0);
            const int tick = (int) (((int64_t) (at / kTickSamples)) % kTicks);
            lv.capturedGust = world.gustTrack[tick];

            if (world.flashTrack[tick] >= 0.03f)
            {
                // How long the flash had already lasted.
                int k = 0;
                while (k < 1500 && world.flashTrack[(tick - k - 1 + kTicks * 2) % kTicks] >= 0.03f)
                    ++k;

                thunder.setRate (1.0f);
                if (thunder.distanceShift != 0.0f)
                {
                    thunder.distanceShift = 0.0f;
                    thunder.revoiceActive();
                }
                thunder.strike (world.strikeTrack[tick]);

                // Catch the strike up by the flash's age: the bursts that have
                // arrived by now sound, already that far into their envelopes.
                const double elapsed = worldRate > 0.0 ? (double) k * kTickSamples / worldRate * thunder.sampleRate : 0.0;
                for (int j = 0; j < thunder.pendingCount;)
                {
                    const halc::Thunder::Burst burst = thunder.pending[j];
                    if (burst.delay <= elapsed)
                    {
                        thunder.pending[j] = thunder.pending[thunder.pendingCount - 1];
                        --thunder.pendingCount;

                        auto& v = thunder.launch (burst);
                        const double t = (elapsed - burst.delay) / thunder.sampleRate;
                        if (t < 3.0 * burst.attack)
                        {
                            v.attacking = true;
                            v.env = (float) (1.0 - std::exp (-t / burst.attack));
                        }
                        else
                        {
                            // Only a decaying voice has ended below 0.001; a
                            // rising one has only just arrived.
                            v.attacking = false;
                            v.env = (float) std::exp (-(t - 3.0 * burst.attack) / burst.decay);
                            if (v.env < 0.001f)
                                v.active = false;
                        }
                        if ((double) v.crackleLen < thunder.sampleRate * t)
                            v.crackleLeft = 0;
                        if (v.restrikesLeft * (double) burst.restrikeInterval < t)
                            v.restrikesLeft = 0;
                    }
                    else
                    {
                        thunder.pending[j].delay = (float) (burst.delay - elapsed);
                        ++j;
                    }
                }
                thunder.setRate (0.12f);
                lv.liveThunderGain = std::max (shownMix, 0.05f);
            }
        }

        // 1.2 The held thunder rolls slowly.
        thunder.setRate (0.12f);

        // 1.3 Leaning the touch moves it nearer or farther.
        if (lean != thunder.distanceShift)
        {
            thunder.distanceShift = lean;
            thunder.revoiceActive();
        }

        // 1.4 A short loop plays the live wind fast, a long one slowly.
        lv.settle = false;
        if (slot.loop.load (relaxed))
        {
            double rate = slot.sampleRate.load (relaxed);
            if (! (std::isfinite (rate) && rate > 0.0))
                rate = worldRate;
            const double loopSeconds = finiteOr ((slot.loopEnd.load (relaxed) - slot.loopStart.load (relaxed)) / rate, 0.0);
            const double x = std::log (std::max (loopSeconds, 0.15) / 0.15) / 3.2834144;
            rateTarget = x < 0.0 ? 4.0 : 4.0 * std::pow (2.0, -3.0 * std::min (x, 1.0));
        }
    }
    else
    {
        // 2. Let go.
        lv.capturedGust = -1.0f;
        if (lv.wasHeld)
        {
            thunder.setRate (1.0f);
            if (s == kCoasting)
            {
                // A flick lets the held thunder go at once, and short.
                for (int j = 0; j < thunder.pendingCount; ++j)
                {
                    thunder.pending[j].delay = 0.0f;
                    thunder.pending[j].decay = std::min (thunder.pending[j].decay, 0.5f);
                }
            }
            const double v = slot.shownVel.load (relaxed);
            if (v > 0.0)
            {
                // Flung forward: the world's wind answers with a gust.
                const double t = std::clamp ((v - 0.35) / 7.65, 0.0, 1.0);
                world.wind.pendingGustDelay = (float) std::max (0.01, 5.0 - 4.0 * t);
                world.wind.pendingGustStrength = (float) std::clamp (0.25 + 0.3 * t, 0.1, 0.6);
            }
            else
            {
                lv.settle = true;
            }
        }
    }

    // 3. The live wind's time scale.
    lv.liveRate += (float) ((rateTarget - lv.liveRate) * approach (sec, 0.8));
    live.speed = std::clamp (lv.liveRate, 0.25f, 4.0f);

    // 4. Level target.
    float levelTarget = 0.0f;
    double levelTime = 0.06;
    if (held)
    {
        lv.heldSeconds += (float) sec;
        lv.savedGust = lv.capturedGust;
        lv.savedLevel = lv.liveLevel;
        lv.wasHeld = true;
        levelTarget = std::clamp (lv.capturedGust + lean * 0.55f, 0.02f, 0.9f);
    }
    else
    {
        // A hold of more than half a second leaves the weather leaning the
        // way the held gust was.
        if (lv.wasHeld && lv.heldSeconds > 0.5f && lv.savedGust >= 0.0f)
            world.wind.lean = std::clamp (std::min (lv.heldSeconds / 3.0f, 1.0f) * (lv.savedLevel - 0.42f) / 0.48f, -1.0f, 1.0f);
        lv.heldSeconds = 0.0f;
        lv.wasHeld = false;
        levelTarget = lv.settle ? 0.02f : world.gustTrack[tickNow];
        levelTime = lv.settle ? 0.12 : (feel + 0.5) * 0.35;
    }

    // 5. The live level.
    if (lv.liveLevel < 0.0f)
        lv.liveLevel = held ? levelTarget : world.gustTrack[tickNow];
    lv.liveLevel += (levelTarget - lv.liveLevel) * approach (sec, levelTime);

    // 6. The live gain: quick to rise, slow to fall.
    const float oldGain = lv.liveGain;
    const float gainTarget = held ? shownMix : 0.0f;
    const double gainTime = oldGain < gainTarget ? 0.015 : (lv.settle ? 0.7 : (feel + 0.5) * 0.35);
    const float newGain = oldGain + (gainTarget - oldGain) * approach (sec, gainTime);
    lv.liveGain = newGain;

    float* const bl = world.liveThunderBuf[0];
    float* const br = world.liveThunderBuf[1];

    // 7. The live wind.
    if (! held && newGain <= 0.001f)
    {
        lv.liveLevel = -1.0f;
        lv.liveGain = 0.0f;
        lv.settle = false;
        live.heldLevel = -1.0f;
        world.liveLevels[0].store (-1.0f, relaxed);
        world.liveLevels[1].store (0.0f, relaxed);
    }
    else
    {
        live.heldLevel = lv.liveLevel;
        std::fill (bl, bl + chunk, 0.0f);
        std::fill (br, br + chunk, 0.0f);
        live.process (bl, br, chunk, windLevel);
        const float step = chunk > 0 ? (newGain - oldGain) / (float) chunk : 0.0f;
        for (int i = 0; i < chunk; ++i)
        {
            const float gain = oldGain + step * (float) i;
            sub.outL[i] += bl[i] * gain;
            sub.outR[i] += br[i] * gain;
        }
        world.liveLevels[0].store (live.level, relaxed);
        world.liveLevels[1].store (newGain, relaxed);
    }

    // 8. The live thunder, while it rolls.
    if ((thunder.pendingCount > 0 || thunder.flash > 1e-4f) && lv.liveThunderGain > 0.0f)
    {
        std::fill (bl, bl + chunk, 0.0f);
        std::fill (br, br + chunk, 0.0f);
        thunder.process (bl, br, chunk, windLevel * lv.liveThunderGain);
        for (int i = 0; i < chunk; ++i)
        {
            sub.outL[i] += bl[i];
            sub.outR[i] += br[i];
        }
        world.liveLevels[2].store (thunder.flash, relaxed);
        world.liveLevels[3].store (std::clamp (lean * 0.5f + thunder.strikeDistance, 0.0f, 1.0f), relaxed);
    }
    else
    {
        lv.liveThunderGain = 0.0f;
        world.liveLevels[2].store (-1.0f, relaxed);
    }
}
