#pragma once

#include "world/Svf.h"
#include "processor/Reverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace halc
{

// tanh as a rational function (odd over even polynomial in x, with x held
// to where float's tanh reaches 1): within a few float steps of std::tanh,
// far below anything heard. A NaN stays NaN. Free of calls; `Value` is a
// float or four of them side by side (a vector type), which give the same
// results lane by lane.
template <typename Value>
inline Value tanhInputHeld (Value x) noexcept
{
    constexpr float limitValue = 7.90531110763549805f;
    const Value limit = Value {} + limitValue, lowest = Value {} - limitValue;
    x = limit < x ? limit : x;
    return x < lowest ? lowest : x;
}

// The rational function itself, for x already held.
template <typename Value>
inline Value tanhOfHeld (Value x) noexcept
{
    const Value x2 = x * x;
    Value p = Value {} + -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    Value q = Value {} + 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return x * p / q;
}

inline float rationalTanh (float x) noexcept { return tanhOfHeld (tanhInputHeld (x)); }

// 1 for an infinity or a NaN (every exponent bit set), else 0. Read from the
// bits, so that no compiler setting can fold the test away; a loop that ORs
// it over a block runs four samples at a time.
inline uint32_t nonFiniteBits (float x) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return (uint32_t) ((bits & 0x7F800000u) == 0x7F800000u);
}

// Peaks of one 512-sample frame of output, for the AIR display: the dry mix
// before the room, the room's wet signal (both scaled as the output is), the
// signal before the drive, and the final output.
struct AirFrame
{
    float dry = 0.0f;
    float wet = 0.0f;
    float preDrive = 0.0f;
    float out = 0.0f;
};

// One slot of the peak ring. The audio thread writes it and the view copies
// it without a lock, so each value is an atomic; a frame half old and half
// new while it is overwritten is harmless on a meter.
struct AirFrameSlot
{
    std::atomic<float> dry { 0.0f };
    std::atomic<float> wet { 0.0f };
    std::atomic<float> preDrive { 0.0f };
    std::atomic<float> out { 0.0f };

    void store (const AirFrame& f) noexcept;
    AirFrame load() const noexcept;
};

// One sine grain of the transition sound.
struct AirGrain
{
    bool active = false;
    float start = 0.0f;     // seconds after the change at which it sounds
    float phase = 0.0f;     // radians, never wrapped
    float increment = 0.0f; // radians per sample
    float glide = 1.0f;     // applied to the increment each sample
    float level = 0.0f;     // envelope, 0 until started
    float decay = 0.0f;     // per-sample factor
    float gain = 0.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
};

// The output stage: per-world colour with cross-fades, the transition sound
// after a change of world, the room, master gain, drive, the fade-in after a
// preparation, and the peak frames. Audio thread only, except `prepare`,
// which runs before the audio callbacks start.
class Air
{
public:
    static constexpr int frameSamples = 512;
    static constexpr int frameRingSize = 512;
    static constexpr int numGrains = 32;
    static constexpr float driveTrim = 0.6309574f; // -4 dB after the drive

    using Svf = StereoSvf;

    Air() = default;

    // Sets everything the sound depends on for a sample rate, a largest block
    // and the requested world: weights at their end values, the fade-in
    // restarted, the frame count back to 0 and the ring cleared. A rate below
    // `minimumRate` (or not finite) is refused and the previous preparation
    // stays in force. Allocates; never called on the audio thread.
    void prepare (double sampleRate, int samplesPerBlock, int world, float space,
                  AirFrameSlot* frames, std::atomic<int>& frameCount);

    // One block through the air, in place. `world` is the requested world;
    // `space`, `master` (dB) and `drive` the raw parameter values. A world
    // change starts the transition sound only when `mayStartTransition` is
    // set (an effects reset that is already on its way ends the change
    // without one). The output is always finite.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, int world, float space, float master, float drive,
                  AirFrameSlot* frames, std::atomic<int>& frameCount, bool mayStartTransition = true) noexcept;

    // The effects reset: fade in again, no transition for the change, every
    // weight at its end value for `world`, the filters' states cleared, the
    // room set for `world` and `space` at once, as a preparation sets it. The
    // cave lines, the room's sound and a transition that plays are left alone.
    void resetForWorld (int world, float space) noexcept;

    // After a healed block: the room cleared and the fade-in restarted.
    void heal() noexcept;

    bool isPrepared() const noexcept { return prepared; }

    // The smallest rate the air runs at: well above the rate at which the
    // room's shortest line would have no length.
    static constexpr double minimumRate = 1000.0;

    // The room. Its wet signal feeds the meter as well.
    Reverb room;
    int reverbWorld = -1;
    float lastSpace = -1.0f;
    // The drive's curve and make-up for the last drive value (NaN: none yet):
    // they cost a pow and two tanh, and the drive seldom moves.
    float driveFor = std::numeric_limits<float>::quiet_NaN();
    float driveK = 1.0f, drivePost = 1.0f;
    // The master gain for the last Master value (NaN: none yet).
    float gainFor = std::numeric_limits<float>::quiet_NaN();
    float masterGain = 1.0f;
    // The meters' values for a block of up to the prepared size: the peaks
    // of both sides per sample of the dry mix, and the room's wet signal.
    std::vector<float> dryPeaks, wetLeft, wetRight;
    int fadeLength = 0;
    int fadeRemaining = 0;

    // Per-world stages.
    Svf deepFilter;
    float deepWeight = 0.0f;
    float deepCutoff = 2400.0f;
    std::vector<float> caveLineL, caveLineR;
    int caveWrite = 0;
    int caveDelayL = 0, caveDelayR = 0;
    float caveDamp[2] = { 0.0f, 0.0f };
    float caveDampCoef = 0.0f;
    float caveWeight = 0.0f;
    int caveTail = 0;
    Svf hearthFilter;
    float hearthWeight = 0.0f;
    Svf iceFilter;
    float iceWeight = 0.0f;
    Svf radioHighPass, radioLowPass;
    float radioWeight = 0.0f;
    float radioPhase = 0.0f;
    float deepRiseStep = 0.0f, riseStep = 0.0f, fallStep = 0.0f;

    // The peak frame being gathered: its dry, wet, pre-drive and output peaks
    // (as in AirFrame), each in four lanes that take every fourth sample of
    // it; the frame's peak is the largest of its lanes.
    float frameLanes[4][4] = {};
    int frameFill = 0;

    // The transition sound.
    int lastWorld = 0;
    int transitionKind = 0;
    float transitionTime = -1.0f;
    uint64_t airRandom[2] = { 0, 0 };
    Svf sweepFilter;
    Svf crackleFilter;
    float crackleLevel = 1.0f;
    float tonePhase = 0.0f, toneGlide = 0.0f, toneLevel = 0.0f;
    float toneGlideDecay = 0.0f, toneLevelDecay = 0.0f;
    float toneStartHz = 4000.0f, toneEndHz = 600.0f, toneGain = 0.12f;
    AirGrain grains[numGrains];

    double sampleRate = 44100.0;
    float rate = 44100.0f; // the sample rate as the formulas use it

    // The transition kind for a change from one world to another.
    static int transitionKindFor (int oldWorld, int newWorld) noexcept;

    // The transition sound's generator: a float in [0, 1).
    float nextRandom() noexcept;

    // Starts the transition for a change from `lastWorld` to `newWorld`.
    void startTransition (int newWorld) noexcept;

private:
    void prepareTransition (int world);
    // Adds the transition sound into the block while it plays.
    void renderTransition (float* left, float* right, int numSamples, bool stereo) noexcept;

    void setReverbFor (int world, float space) noexcept;

    // The steps of a block, in order.
    void colourForWorld (float* left, float* right, int n, bool stereo, int world) noexcept;
    void runRoom (float* left, float* right, int n, bool stereo, int world, float space, bool metering) noexcept;
    // In one pass over every channel: the master gain, the drive and the
    // fade-in after a preparation, and with `metering` the peak frames
    // gathered. False when a sample came out as an infinity or a NaN.
    bool finishBlock (juce::AudioBuffer<float>& buffer, int n, bool stereo, bool metering, float drive,
                      AirFrameSlot* frames, std::atomic<int>& frameCount) noexcept;

    // The worlds' stages, each called only while active or not yet faded
    // out (see colourForWorld).
    void runDeep (float* left, float* right, int n, bool stereo, bool active) noexcept;
    void runCave (float* left, float* right, int n, bool stereo, bool active) noexcept;
    void runRadio (float* left, float* right, int n, bool stereo, bool active) noexcept;
    // Fades `filter` in over `rise` per sample while active, out at fallStep.
    void runFilterStage (Svf& filter, float& weight, float rise, float* left, float* right, int n, bool stereo, bool active) noexcept;

    // Clears every state that sound passes through, after a non-finite
    // sample reached the end of the block.
    void clearAfterNonFinite (int world) noexcept;

    void setWeightsFor (int world) noexcept;
    void limitCutoff (Svf& filter, float hz) noexcept;

    bool prepared = false;
};

} // namespace halc
