// The live wind: while a finger grips the wind stem, a second wind is
// rendered straight into the block from the gust of the gripped moment, and
// that moment's thunder is replayed live and slowed down. Let go, it falls
// back to the weather, and a fling or a long hold leaves its mark on the
// world's own wind.
//
// Audio thread only: nothing allocates, locks or prints. The grip slot and
// the touch lean are written by the field view; every value read from them
// is brought into range first.
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
constexpr int kTickSamples = World::tickSamples;
constexpr int kTicks = World::traceSize;

// The flash level a tick must hold to count as lit.
constexpr float kFlashLit = 0.03f;

// The held thunder's time scale.
constexpr float kHeldThunderRate = 0.12f;

template <typename T>
T finiteOr (T x, T fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

// One-pole smoothing fraction for `elapsed` seconds against a time constant.
float approach (double elapsed, double timeConstant) noexcept
{
    return (float) (1.0 - std::exp (-elapsed / timeConstant));
}

// Strikes the live thunder as the world's thunder struck at the gripped tick
// and catches the strike up by `ticksLit`, the ticks the flash had already
// lasted: the bursts that have arrived by now sound, already that far into
// their envelopes.
void replayStrike (Thunder& thunder, float strikeDistance, int ticksLit, double worldRate) noexcept
{
    thunder.setRate (1.0f);
    if (thunder.distanceShift != 0.0f)
    {
        thunder.distanceShift = 0.0f;
        thunder.revoiceActive();
    }
    thunder.strike (strikeDistance);
    thunder.catchUp (worldRate > 0.0 ? (double) ticksLit * kTickSamples / worldRate * thunder.sampleRate : 0.0);
}
} // namespace

void World::holdLiveWind (const GripSlot& slot, float lean, float shownMix, double worldRate, double& rateTarget) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& lv = liveVoiceState;
    auto& thunder = liveWind.thunder;

    // The first sub-chunk of a hold captures the gust under the finger and
    // replays the thunder of that moment.
    if (lv.capturedGust < 0.0f)
    {
        const double at = std::max (finiteOr (slot.shownReadPos.load (relaxed), 0.0), 0.0);
        const int tick = (int) (((int64_t) (at / kTickSamples)) % kTicks);
        lv.capturedGust = gustTrack[tick];

        if (flashTrack[tick] >= kFlashLit)
        {
            int lit = 0;
            while (lit < 1500 && flashTrack[(tick - lit - 1 + kTicks * 2) % kTicks] >= kFlashLit)
                ++lit;
            replayStrike (thunder, strikeTrack[tick], lit, worldRate);
            thunder.setRate (kHeldThunderRate);
            lv.liveThunderGain = std::max (shownMix, 0.05f);
        }
    }

    // The held thunder rolls slowly; leaning the touch moves it nearer or farther.
    thunder.setRate (kHeldThunderRate);
    if (lean != thunder.distanceShift)
    {
        thunder.distanceShift = lean;
        thunder.revoiceActive();
    }

    // A short loop plays the live wind fast, a long one slowly.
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

void World::releaseLiveWind (const GripSlot& slot, int gripState) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& lv = liveVoiceState;
    auto& thunder = liveWind.thunder;

    lv.capturedGust = -1.0f;
    if (! lv.wasHeld)
        return;

    thunder.setRate (1.0f);
    if (gripState == gripCoasting)
    {
        // A flick lets the held thunder go at once, and short.
        thunder.releasePending (0.5f);
    }
    const double v = slot.shownVel.load (relaxed);
    if (v > 0.0)
    {
        // Flung forward: the world's wind answers with a gust.
        const double t = std::clamp ((v - 0.35) / 7.65, 0.0, 1.0);
        wind.pendingGustDelay = (float) std::max (0.01, 5.0 - 4.0 * t);
        wind.pendingGustStrength = (float) std::clamp (0.25 + 0.3 * t, 0.1, 0.6);
    }
    else
    {
        lv.settle = true;
    }
}

void World::renderLiveWind (const SubChunk& sub, float windLevel) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& lv = liveVoiceState;
    auto& live = liveWind;
    auto& thunder = live.thunder;
    const auto& slot = grips[agentIndex (Agent::wind)];

    const int chunk = sub.length;
    const double worldRate = sampleRate.load (relaxed);
    const double sec = worldRate > 0.0 ? chunk / worldRate : 0.0;
    const int state = slot.state.load (relaxed);
    const bool held = state == gripHeld;
    const double feel = std::clamp (finiteOr (slot.feel.load (relaxed), 0.0f), 0.0f, 1.0f);
    const float lean = std::clamp (finiteOr (touchLean.load (relaxed), 0.0f), -1.0f, 1.0f);
    const float shownMix = slot.shownMix.load (relaxed);
    const int tickNow = std::clamp (sub.tickNow, 0, kTicks - 1);

    double rateTarget = 1.0;
    if (held)
        holdLiveWind (slot, lean, shownMix, worldRate, rateTarget);
    else
        releaseLiveWind (slot, state);

    // The live wind's time scale. (At its target it stays there: the step
    // would add a zero.)
    if (lv.liveRate != rateTarget)
        lv.liveRate += (float) ((rateTarget - lv.liveRate) * approach (sec, 0.8));
    live.speed = std::clamp (lv.liveRate, 0.25f, 4.0f);

    // The level it heads for: the held gust leaned by the touch, or back to
    // the weather once let go.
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
            wind.lean = std::clamp (std::min (lv.heldSeconds / 3.0f, 1.0f) * (lv.savedLevel - 0.42f) / 0.48f, -1.0f, 1.0f);
        lv.heldSeconds = 0.0f;
        lv.wasHeld = false;
        levelTarget = lv.settle ? 0.02f : gustTrack[tickNow];
        levelTime = lv.settle ? 0.12 : (feel + 0.5) * 0.35;
    }

    // The live gain: quick to rise, slow to fall. Silent and let go, it
    // stays silent.
    const float oldGain = lv.liveGain;
    const float gainTarget = held ? shownMix : 0.0f;
    float newGain = 0.0f;
    if (held || oldGain != 0.0f)
    {
        const double gainTime = oldGain < gainTarget ? 0.015 : (lv.settle ? 0.7 : (feel + 0.5) * 0.35);
        newGain = oldGain + (gainTarget - oldGain) * approach (sec, gainTime);
    }
    lv.liveGain = newGain;
    const bool silent = ! held && newGain <= 0.001f;

    // (A silent live wind forgets its level below.)
    if (! silent)
    {
        if (lv.liveLevel < 0.0f)
            lv.liveLevel = held ? levelTarget : gustTrack[tickNow];
        lv.liveLevel += (levelTarget - lv.liveLevel) * approach (sec, levelTime);
    }

    float* const bl = playback.liveThunder[0];
    float* const br = playback.liveThunder[1];

    if (silent)
    {
        lv.liveLevel = -1.0f;
        lv.liveGain = 0.0f;
        lv.settle = false;
        live.heldLevel = -1.0f;
        liveLevels[0].store (-1.0f, relaxed);
        liveLevels[1].store (0.0f, relaxed);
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
        liveLevels[0].store (live.level, relaxed);
        liveLevels[1].store (newGain, relaxed);
    }

    // The live thunder, while it rolls.
    if ((thunder.pendingCount() > 0 || thunder.flash > 1e-4f) && lv.liveThunderGain > 0.0f)
    {
        std::fill (bl, bl + chunk, 0.0f);
        std::fill (br, br + chunk, 0.0f);
        thunder.process (bl, br, chunk, windLevel * lv.liveThunderGain);
        for (int i = 0; i < chunk; ++i)
        {
            sub.outL[i] += bl[i];
            sub.outR[i] += br[i];
        }
        liveLevels[2].store (thunder.flash, relaxed);
        liveLevels[3].store (std::clamp (lean * 0.5f + thunder.strikeDistance, 0.0f, 1.0f), relaxed);
    }
    else
    {
        lv.liveThunderGain = 0.0f;
        liveLevels[2].store (-1.0f, relaxed);
    }
}

} // namespace halc
