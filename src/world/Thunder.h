#pragma once

// The thunder of a wind. Rendered on the audio thread (reset during the
// world's preparation, while no audio runs); fixed voices and queue, nothing
// allocated. Distances are clamped to 0..1 on a strike.

#include "world/Random.h"
#include "world/Worlds.h"

#include <cstdint>

namespace halc
{

// Thunder: a strike builds a random bolt (a rising trunk and a branch
// crawling through the cloud); every segment becomes a burst that waits for
// its sound to arrive, a few late echoes follow. Bursts are launched into a
// fixed set of voices that render rolling filtered noise, re-strikes and, for
// near segments, a crackle. Owned by a wind, which renders it after itself.
struct Thunder
{
    static constexpr int numVoices = 22;
    static constexpr int trunkSegments = 32;
    static constexpr int segments = 56;
    static constexpr int boltBursts = segments + 24; // the bolt's segments and its late echoes
    // Bursts waiting for their sound to arrive, from every strike so far: a
    // storm's strikes overlap, and every one of them is heard. Should more
    // wait than this, the latest to arrive are dropped.
    static constexpr int maxPending = 512;

    // One burst: its delay, in seconds while a strike is being built and in
    // samples once it is, and the thunder's clock reading at which it arrives.
    struct Burst
    {
        float delay = 0.0f;
        double at = 0.0;
        float level = 0.0f;
        float brightness = 1.0f;
        float pan = 0.0f;              // -1..1
        float attack = 0.05f;          // s
        float decay = 0.5f;            // s
        bool crackle = false;
        float distance = 1.0f;         // km
        int restrikes = 0;
        float restrikeInterval = 0.06f; // s
    };

    // The flags sit together so that a voice fills 128 bytes: the render
    // loop finds a voice from its slot by a shift.
    struct Voice
    {
        bool active = false;
        bool attacking = false;
        bool firstPulse = true;
        float env = 0.0f;
        float attackCoef = 0.1f;
        float decayBase = 0.999f;
        float decayNow = 0.999f;
        float gain = 0.0f;
        float noise = 0.0f;
        float lp1 = 0.0f, lp2 = 0.0f;
        float lpCoef = 0.01f;
        float arCoef = 0.99f;
        float noiseScale = 0.05f;
        float distance = 1.0f, level = 0.0f, brightness = 1.0f;
        float gainL = 0.7f, gainR = 0.7f;
        int crackleLeft = 0, crackleLen = 1;
        int pulseLeft = 0, pulseLen = 8;
        int pulseBase = 8;
        int gapLeft = 0;
        int gapBase = 100;
        float crackleAmp = 0.0f;
        float pulseAmp = 0.0f;
        float pulseLp1 = 0.0f, pulseLp2 = 0.0f;
        int restrikesLeft = 0;
        int restrikeCountdown = 0, restrikeInterval = 1;
        float restrikeLevel = 1.0f;
    };

    float sampleRate = 48000.0f;
    Rng rng;
    double clock = 0.0;           // the thunder's own time in samples: `rate` per sample while bursts wait, 0 again at a strike into an empty queue
    Burst pending[maxPending];    // in the order they arrive, from pendingFirst to pendingEnd
    int pendingFirst = 0, pendingEnd = 0;
    Burst bolt[boltBursts];       // the strike being built
    Voice voices[numVoices];
    float outState[4] = {}; // left z1, left z2, right z1, right z2
    float b0 = 1.0f, b1 = -2.0f, b2 = 1.0f, a1 = -1.99f, a2 = 0.99f;
    float flash = 0.0f;
    float glow = 0.0f;
    float glowFallCoef = 0.001f;
    float crackleLpCoef = 0.3f;
    float strikeDistance = 1.0f;
    float rate = 1.0f;
    float distanceShift = 0.0f;
    WorldIndex world = meadow; // set by the owning wind
    float radioCrackleLpCoef = 0.5f;

    // Back to silence for `sampleRate`; the owning wind has set the rate and
    // seeded `rng` first. The world is left alone.
    void reset() noexcept;

    // The world hears only the dark rumble, darker still (deep, hearth, ice).
    bool muffled() const noexcept;

    // Builds a bolt for a distance argument (0 overhead .. 1 about 9 km away,
    // clamped) and queues its bursts beside those still on their way. Voices
    // already sounding go on.
    void strike (float distance) noexcept;

    // The bursts on their way: how many, the i-th to arrive, and the samples
    // of thunder time until it does.
    int pendingCount() const noexcept { return pendingEnd - pendingFirst; }
    const Burst& pendingBurst (int i) const noexcept { return pending[pendingFirst + i]; }
    double waitOf (int i) const noexcept { return pending[pendingFirst + i].at - clock; }

    // Moves the queue on by `samples` of thunder time at once: the bursts
    // that have arrived by then sound, already that far into their
    // envelopes (a voice found already decayed is not started).
    void catchUp (double samples) noexcept;

    // Lets every waiting burst go at once, none decaying longer than `maxDecay` seconds.
    void releasePending (float maxDecay) noexcept;

    // Starts a voice for a burst, taking over the weakest when all sound.
    Voice& launch (const Burst& burst) noexcept;

    // Time scale 0..2: stretches the queue and the envelopes.
    void setRate (float newRate) noexcept;

    // Re-derives gain, rumble filter and noise colour of every sounding voice
    // for the present `distanceShift` (filter and noise states stay).
    void revoiceActive() noexcept;

    // Adds numSamples of thunder times gain into both buffers.
    void process (float* left, float* right, int numSamples, float gain) noexcept;

private:
    // The bolt of a strike at distance value d as the first `segments`
    // bursts of `bolt`, delays in seconds from the nearest one.
    void buildBolt (float d) noexcept;
    // The late echoes after the bolt's bursts.
    void addEchoes() noexcept;
    // Queues the built bolt's bursts in order of arrival.
    void queueBolt() noexcept;
    // Moves the thunder's clock on one sample and launches every pending
    // burst whose sound has arrived; only while some wait.
    void launchArrived() noexcept;

    // What the world hears of the voices: everything, only the dark rumble,
    // or only the crackle.
    enum MixMode { fullMix, muffledMix, crackleMix };
    template <int mixMode>
    void processVoices (float* left, float* right, int numSamples, float gain) noexcept;
    // The samples after the present one, up to `limit` in all, that no burst
    // arrives on, their clock steps taken. Returns the span's length.
    int spanToNextArrival (int limit) noexcept;
    // Some sounding voice crackles, or could again at a re-strike.
    bool anyCrackle() const noexcept;
    // A span with no arrival in it, sample by sample: every voice in turn.
    template <int mixMode>
    void processSamples (float* left, float* right, int numSamples, float gain) noexcept;
    // A span with no arrival and no crackle in it, voice by voice: first the
    // envelopes, then each stretch between two voices' ends gets its noise
    // drawn in the order the sample-by-sample loop draws it, the voices
    // filter it four at a time, and their shares are mixed in slot order.
    template <int mixMode>
    void processSpan (float* left, float* right, int numSamples, float gain) noexcept;
    // A voice certain to sound through a whole span of n samples with no
    // envelope event: no end, no re-strike, no turn from rise to decay.
    static bool outlastsSpan (const Voice& v, int n, float timeScale) noexcept;
    // Up to four sounding voices, slots[0..lanes), through samples a..b of
    // the span: their noise from the draws' columns from `column` on (rows
    // of `stride`), their shares added into spanMixL/R in slot order.
    template <int mixMode>
    void filterGroup (const int* slots, int lanes, int column, int stride, uint32_t steady, int a, int b) noexcept;
    // No voice sounds and no burst waits.
    void processIdle (float* left, float* right, int numSamples, float gain) noexcept;
    // The flash, the glow and the high-pass for one sample of the voices' mix.
    inline void outputSample (float& left, float& right, float mixL, float mixR, float loudest, float gain) noexcept;
    void voiceForDistance (Voice& v) const noexcept;

    // Bit k set while voice k sounds: derived from the voices' flags at the
    // start of every process call, so the flags stay the truth between calls.
    uint32_t sounding = 0;
    // Bit k set while voice k's crackle filters are known to stand still
    // (no crackle coming in, and a step that changed nothing): found afresh
    // in every call.
    uint32_t pulseSettled = 0;
    static_assert (numVoices <= 32, "the sounding set is one 32-bit word");

    // The voice-by-voice span's working buffers: every voice's envelope and
    // the sample it ends on, the noise of one stretch (its draws' bits, then
    // the noise: sample-major, voices in slot order), and the mix and the
    // loudest voice per sample (the grouped voices' loudest per lane).
    static constexpr int spanSamples = 64;
    float spanEnv[numVoices][spanSamples] = {};
    int spanEnd[numVoices] = {};
    // Four past the last draw: the draws are turned into noise four at a
    // time, the last four reaching past the end.
    int32_t spanBits[numVoices * spanSamples + 4] = {};
    float spanDraws[numVoices * spanSamples + 4] = {};
    float spanMixL[spanSamples] = {}, spanMixR[spanSamples] = {}, spanLoudest[spanSamples] = {};
    float spanLoudLanes[4 * spanSamples] = {};
};

} // namespace halc
