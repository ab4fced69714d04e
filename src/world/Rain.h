#pragma once

// The rain. Rendered on the audio thread (reset during the world's
// preparation, while no audio runs); fixed voices and queues, nothing
// allocated. Drops with a pitch or strength that is not a number are refused;
// strike distances are clamped to 0..1.

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"
#include "world/Worlds.h"

#include "world/Svf.h"

#include <cstdint>

namespace halc
{

// The rain: a drifting cloud sets how often drops fall, a drifting register
// sets their pitch, and 48 voices ring them as decaying sines, gliding sines or
// noise-excited resonators depending on the world. Every drop is also a note
// (snapped to the lens, MIDI channel 2), parked on the quantise grid when the
// grid is on. The rain decides when lightning strikes and queues the strike
// distances for the first wind's thunder. Renders into stem 1.
struct Rain
{
    static constexpr int numVoices = 48;
    static constexpr int numPending = 32;
    static constexpr int maxSplashes = 6;
    static constexpr int maxStrikes = 4;

    // The drop power scale: frequency = 1300 * (62/13)^power Hz.
    static constexpr float kPowerBase = 4.769231f;       // 62 / 13
    static constexpr float kPowerLow = -1.6747329f;      // power of 95 Hz
    static constexpr float kLogSpan = 4.1784277f;        // ln (6200 / 95)

    struct Drop
    {
        float phase = 0.0f;        // rad
        float phaseInc = 0.0f;     // rad per sample
        float env = 0.0f;
        float decay = 0.0f;        // per-sample factor of env
        float amp = 0.0f;
        float panL = 0.0f, panR = 0.0f;
        float glide = 1.0f;        // per-sample factor of phaseInc
        bool resonant = false;     // noise-excited resonator instead of a sine
        float drive = 7.0f;
        float overtoneInc = 0.0f;
        float overtonePhase = 0.0f;
        float overtoneAmp = 0.0f;
        float a1 = 0.0f, a2 = 0.0f, resGain = 0.0f;
        float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f, x2 = 0.0f;
    };

    // A drop built at once and waiting for its grid line.
    struct Pending
    {
        Drop drop;
        float pitchNorm = 0.0f;
        float ampNorm = 0.0f;
        int note = 0;
        int velocity = 0;
        int duration = 0;
        int64_t time = 0;          // world sample at which it sounds
        bool used = false;
    };

    struct Splash
    {
        float pitchNorm = 0.0f;
        float ampNorm = 0.0f;
    };

    float sampleRate = 48000.0f;
    Rng rng;                       // everything except the resonator noise
    Drift cloud { 0.0f, 18.0f, 0.3f };
    Drift wander { 0.0f, 30.0f, 0.16f };
    Drop drops[numVoices];
    float intensity = 0.0f;        // 0..1, read by the winds and the trace
    float register_ = 0.5f;        // drifting pitch register on the power scale
    float spawnProb = 0.0f;        // probability per sample that a drop falls

    // per-chunk inputs written by the world
    float cellOffset = 0.0f;       // -0.3..0.3
    float registerBase = 0.5f;     // 0..1
    float swing = 1.0f;            // scales the intensity drift
    float storm = 0.0f;            // 0..1

    WorldIndex world = meadow;     // written by the world

    Rng rng2;                      // resonator noise only
    float plopShare = 0.12f;       // probability that a falling drop is a big one
    float plopPitch = 0.0f;        // octave offset of big drops, -1..1
    int controlCountdown = 0;

    Splash splashes[maxSplashes];  // taken by the trace once per tick
    int splashCount = 0;

    float strikeQueue[maxStrikes] = {}; // drained by the world into the thunder
    int strikeCount = 0;
    float strikeTimer = 0.0f;      // seconds until the rain may strike again

    Svf body; // meadow and cave only

    Lens lens;
    bool lensDirty = true;

    EventQueue* events = nullptr;  // the world's note queue; null before prepare
    int channel = 2;
    int sampleOffset = 0;          // sample being rendered within the chunk
    Grid grid;                     // the quantise grid of this chunk
    int64_t chunkBase = 0;         // world sample at the start of the chunk

    Pending pending[numPending];
    int pendingCount = 0;

    // Bit v set while drop v sounds. The set is the truth about which
    // voices ring: a render visits only these, and a free voice is the
    // lowest slot outside it.
    uint64_t sounding = 0;
    static_assert (numVoices <= 64, "the sounding set is one 64-bit word");

    bool sounds (int v) const noexcept { return ((sounding >> v) & 1u) != 0; }
    void setSounding (int v, bool on) noexcept
    {
        const uint64_t bit = uint64_t { 1 } << v;
        sounding = on ? (sounding | bit) : (sounding & ~bit);
    }

    // The world's reseed: seeds both generators from the world seed, clears
    // every voice and waiting drop and warms the weather up by 30 seconds.
    void reset (double rate, uint64_t worldSeed) noexcept;

    // Tunes the body band-pass to the lens root around key 48 (after the world
    // copied a new lens in).
    void retuneBody() noexcept;

    // Adds n samples of rain into left and right.
    void render (float* left, float* right, int n) noexcept;

    // Makes a drop fall now or, unless immediate, at the next grid line.
    // power: small drops on the power scale, big drops 0..1 within the plop
    // range; strength scales the amplitude, negative meaning random.
    void spawnAt (bool big, float power, float strength, bool immediate) noexcept;

    // Voices one drop into `drop` and reports its trace and note values.
    // Returns the note length in samples.
    float buildDrop (Drop& drop, bool big, float power, float strength,
                     float& pitchNorm, float& ampNorm, int& note, int& velocity, int& duration) noexcept;

    // A strike asked for from outside (a double tap on the rain): queued while
    // fewer than four wait, and the lightning timer restarts in every case.
    void pushStrike (float distance) noexcept;

    // registerBase mapped onto the power scale: 0.5..1 as it is, below 0.5
    // stretched down to the 95 Hz end.
    static float registerCentre (float base) noexcept;

    // The slow decisions, every 64 samples: weather, register, drop rate and
    // lightning.
    void controlTick() noexcept;

private:
    // A drop's frequency before the lens (small drops: power on the power
    // scale; big drops: 0..1 within the plop range).
    float dropHz (bool big, float power) const noexcept;
    // The world's shaping of a drop at f Hz with base time o and weight w
    // (heavy: weighing like a big drop). Returns the decay time; sets the
    // overtone's share in `extra`.
    float shapeForWorld (Drop& drop, float f, float o, float w, bool heavy, float& extra) const noexcept;
    void restartStrikeTimer() noexcept;
    void sound (const Drop& drop, float pitchNorm, float ampNorm, int note, int velocity, int duration, int offset) noexcept;
    int freeVoice() const noexcept;

    // The events of sample i (the slow decisions, a falling drop, drops
    // whose grid line has come), `u` the drop draw if `drawn` already.
    [[gnu::always_inline]] inline void startSample (int i, bool drawn, float u) noexcept;
    // How many samples from `from` on, up to `limit`, have no event: their
    // countdown steps and drop draws taken. `drawn` and `u` report the draw
    // of the sample that ends the stretch, if it was taken.
    [[gnu::always_inline]] inline int quietUntil (int from, int limit, bool& drawn, float& u) noexcept;
    // Every sounding drop through the m samples of a stretch into spanL/R.
    [[gnu::always_inline]] inline void renderDrops (int m) noexcept;
    void renderSine (Drop& d, int m, int& end) noexcept;
    void renderResonant (Drop& d, const float* noise, int end) noexcept;

    // A stretch of samples with no event in it is rendered drop by drop:
    // the mix, one drop's phases and envelope, and each resonator's noise
    // (drawn sample by sample in slot order, as the resonators would draw
    // it in turn) with the sample it ends after.
    static constexpr int spanSamples = 64;
    float spanL[spanSamples] = {}, spanR[spanSamples] = {};
    float spanPhase[spanSamples] = {}, spanOvertone[spanSamples] = {}, spanEnv[spanSamples] = {};
    float spanNoise[numVoices][spanSamples] = {};
    int spanEnd[numVoices] = {};
};

} // namespace halc
