#pragma once

// The wind and its thunder. Rendered on the audio thread (prepared during
// the world's preparation, while no audio runs); nothing allocates, locks or
// prints. The per-chunk inputs come from the world, the touch inputs from the
// processor; the level stays within 0.02..0.9 whatever they hold.

#include "world/Lens.h"
#include "world/Random.h"
#include "world/Thunder.h"
#include "world/Worlds.h"

#include "world/Svf.h"

#include <cstdint>

namespace halc
{

// The wind voice of the landscape: filtered noise whose level drifts like
// weather and swells in gusts, a two-note drone tuned from the lens, two
// moving vowel formants, a howl that opens in strong wind, a storm rumble,
// rustle clicks and, on the radio, falling tuning sweeps. Owns its thunder.
// The world holds two: the first renders ahead into stem 0, the live wind is
// rendered by the processor.
struct Wind
{
    using Filter = Svf;

    static constexpr int numRustles = 28;
    static constexpr int numSweeps = 3;
    static constexpr int controlInterval = 32; // samples per control tick

    // A short resonant click (a leaf, a grain of grit).
    struct Rustle
    {
        int remaining = 0; // samples left; idle below 1
        float y1 = 0.0f, y2 = 0.0f;
        float a1 = 0.0f, a2 = 0.0f;
        float panL = 0.0f, panR = 0.0f;
        float amp = 0.0f;   // present excitation amplitude
        float decay = 0.0f; // per-sample factor on amp
    };

    // A falling tuning whistle of the radio world.
    struct Sweep
    {
        bool active = false;
        float t = 0.0f;     // seconds, negative while waiting
        float amp = 0.0f;
        float phase = 0.0f; // radians
        float pan = 0.0f;   // 0 left .. 1 right
    };

    Wind();

    float sampleRate = 48000.0f;
    Rng rng;
    Thunder thunder;
    Drift drift, sway, flutter, vowelDriftB, vowelDriftA, howlDrift;
    Filter bodyL, bodyR;
    Filter floorL, floorR;
    Filter droneRoot, droneUpper;
    Filter formantB, formantA;
    Filter howlBand;
    float pinkL[3] = {};
    float pinkR[3] = {};
    Rustle rustles[numRustles];
    bool gustActive = false;
    float gustTime = 0.0f;
    float gustAttack = 1.0f, gustHold = 1.0f, gustRelease = 1.0f;
    float gustStrength = 0.0f;
    Lens lens;
    bool lensDirty = true;

    // per-chunk inputs written by the world
    float rainfall = 0.0f;
    float cutOffset = 0.0f;
    float levelOffset = 0.0f;
    float bright = 0.5f;
    float storm = 0.0f;
    float vowel = 0.0f;
    float howlThreshold = 0.6f;

    float howlAmount = 0.0f;       // read by the trace
    float pressureSmoothed = 0.0f;
    float pressure = 0.0f;         // touch pressure, written by the processor
    float brown = 0.0f;
    float rumbleLp = 0.0f;
    float rumbleCoef = 0.01f;
    float rumbleGain = 0.0f;       // read by the trace
    float bodyGain = 0.0f, rustleRate = 0.0f, rustleAmp = 0.0f, droneGain = 0.0f, formantGain = 0.0f, howlGain = 0.0f;
    float airSmoothed = 0.0f;
    float airCoef = 0.01f;
    float tickSeconds = 0.0f, tickLeanDecay = 1.0f; // a control tick's length at the rate, and the lean's decay over it
    float level = 0.0f;            // 0.02..0.9 after a tick; read by the trace and the processor
    float cut = 0.0f;              // body cutoff position 0..1; read by the trace

    // written by the processor
    float heldLevel = -1.0f;       // at 0 or above the level follows it instead of the weather
    float pendingGustDelay = 0.0f; // s; a queued gust starts when it runs out
    float pendingGustStrength = 0.3f;
    float speed = 1.0f;            // time scale of the weather
    float lean = 0.0f;             // a lasting push on the level that fades over minutes

    float gustScale = 1.0f;        // per-chunk input
    bool thunderOn = true;
    int controlCountdown = 0;
    WorldIndex world = meadow;     // written by the world (setWorld); the thunder follows it
    Sweep sweeps[numSweeps];
    float bodyLo = 110.0f, bodyHi = 700.0f;
    float formantLo = 320.0f, formantHi = 1350.0f;
    float howlLo = 260.0f, howlHi = 820.0f;

    // Resets all state for a sample rate and a seed (the thunder's too).
    void prepare (double rate, uint64_t seed) noexcept;

    // Moves to another world: re-voices the wind and its thunder. Nothing
    // happens when the wind is already there.
    void setWorld (WorldIndex w) noexcept;

    // Re-voices the wind and its thunder for `world` and marks the drone for
    // retuning.
    void applyWorldVoice() noexcept;

    // Starts a radio tuning sweep for a strike with distance value p.
    void startSweep (float p) noexcept;

    // Adds numSamples of wind (and, when thunderOn, thunder) times gain into
    // both buffers. With numSamples below 1 only a pending retune happens.
    void process (float* left, float* right, int numSamples, float gain) noexcept;

private:
    void retuneDrone() noexcept;
    void controlTick (float dt, float leanDecay) noexcept;
    // The wind itself (no thunder, no sweeps) for numSamples samples that
    // hold no control tick: process ticks before it.
    void renderWind (float* left, float* right, int numSamples, float gain) noexcept;
    // Starts a queued or a spontaneous gust; the present gust envelope.
    float gustEnvelope (float dt) noexcept;
    // The vowel formants, the drone's gain and the howl for the new level;
    // h and q are the weather step and its square root.
    void voiceFormantsAndHowl (float h, float q) noexcept;
    // The slot a new rustle takes, given the slots' counters: a free one,
    // else the one nearest its end.
    static int rustleSlot (const int* remaining) noexcept;
    // A new rustle voiced from four draws of random.
    Rustle newRustle (Rng& random) const noexcept;
    // Adds the radio's tuning sweeps.
    void addSweeps (float* left, float* right, int numSamples, float gain) noexcept;

    // Per-world factors, set by applyWorldVoice.
    float rustleBase = 900.0f;
    float rustleKb = 0.55f;

    // The ringing rustles are kept as a set of bits in one word while rendering.
    static_assert (numRustles <= 32, "the ringing set is one 32-bit word");

    // The rustles' draws of a span, one row per sample, a column per slot.
    // Kept between spans so that a silent slot's column always holds numbers.
    int32_t rustleDraws[controlInterval][numRustles] = {};
};

} // namespace halc
