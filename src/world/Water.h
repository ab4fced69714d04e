#pragma once

// The water. Rendered on the audio thread (reset during the world's
// preparation, while no audio runs); fixed resonators, pews and parked
// plucks, nothing allocated. Mode indices are clamped to 0..5; a resonance
// that is not a positive number is refused.

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"
#include "world/Worlds.h"

#include "world/Svf.h"

#include <cstdint>

namespace halc
{

// The stream along the bottom of the field, in stem 3: a murmuring noise bed
// and six tuned resonators that the water plucks now and then, walking between
// neighbouring notes of the scale. Every pluck is a note on the water's
// channel. In ice and radio the resonators fall silent (but for a held one)
// and every pluck becomes a pew: a falling chirp or a short steady beep.
struct Water
{
    // Scale steps of the six resonators above the base key.
    static constexpr int kVoicing[6] = { 0, 2, 4, 7, 9, 11 };

    struct Mode
    {
        Mode();

        Svf filter;  // band-pass at the mode's frequency
        Svf partial; // band-pass, the hull's inharmonic partial (deep only)
        int key = 0;
        float strike = 0.0f;     // amplitude of the pluck's noise burst
        float strikeStep = 0.0f; // its per-sample decrease
        float level = 0.0f;      // slow follower of the mode's output, for the trace
    };

    struct Ripple
    {
        float position = 0.0f; // mode index / 5
        float strength = 0.0f;
    };

    // A pluck waiting for the quantise grid.
    struct Parked
    {
        int mode = 0;
        float velocity = 0.0f;
        float duration = 0.0f; // seconds
        int64_t startSample = 0;
        bool used = false;
    };

    static constexpr int numModes = 6;
    static constexpr int numPews = 8;

    // The six resonators' band-passes (and the hull's partials) side by
    // side, so that packed arithmetic runs them together. Lane m steps as the
    // Svf of mode m would, with the same multiplies and adds in the same
    // order, and holds that filter's state: the Svf objects keep the
    // settings (cutoff, resonance) the bank takes its coefficients from.
    struct ResonatorBank
    {
        static constexpr int lanes = 8; // two packs of four; lanes 6 and 7 idle
        alignas (16) float g[lanes] = {};
        alignas (16) float h[lanes] = {};
        alignas (16) float gR2[lanes] = {};
        // Before its first preparation an Svf holds 2 in its states.
        alignas (16) float s1[lanes] = { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.0f, 0.0f };
        alignas (16) float s2[lanes] = { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.0f, 0.0f };

        // The coefficients the filter has now.
        void load (int lane, const Svf& f) noexcept;
        void clearStates() noexcept;
        // One band-pass sample of every lane.
        void step (const float* x, float* band) noexcept;
    };
    static constexpr int maxRipples = 4;
    static constexpr int maxParked = 8;
    static constexpr int controlInterval = 64;
    // A render runs in spans of at most this many samples: first every draw
    // and event of the span in their order, then the pews and the resonators
    // over the whole span, each voice's state held in registers.
    static constexpr int spanLength = 128;
    // Pews started within one span (a sample starts at most 1 + maxParked).
    static constexpr int maxPewStarts = 32;

    Water();

    float sampleRate = 48000.0f;
    Rng rng;
    float current = 0.0f, currentTau = 20.0f, currentSigma = 0.2f; // slow random current
    float eddy = 0.0f, eddyTau = 2.0f, eddySigma = 0.5f;           // fast random current
    Mode modes[numModes];
    ResonatorBank modeBank, partialBank;
    float bedLeft = 0.0f, bedRight = 0.0f;
    float bedCoef = 0.0f;
    float bedLevel = 0.0f;
    float flow = 0.05f;     // 0.05..1
    float pluckRate = 0.0f; // probability of a pluck per sample

    // per-chunk inputs, written by the world
    float dayInput = 0.0f;
    float flowOffset = 0.0f;
    float stayChance = 0.55f;
    int octave = 0;

    // The resonance on every resonator filter; below 0 it is unset and the
    // next chunk (or reseed) puts the world's value in. Constructed at what
    // the default controls give in meadow.
    float ringQ = 0.985f;

    WorldIndex world = meadow; // written by the world (setWorld)

    float beepAttack = 0.0f;
    float beepDecay = 0.0f;

    // The pews' states field by field, voice k at index k: a render steps
    // them four at a time straight from here.
    struct PewBank
    {
        alignas (16) float phase[numPews] = {};
        alignas (16) float increment[numPews] = {};
        alignas (16) float bend[numPews] = {};
        alignas (16) float envelope[numPews] = {};
        alignas (16) float amplitude[numPews] = {};
        alignas (16) float leftGain[numPews] = {};
        alignas (16) float rightGain[numPews] = {};
        alignas (16) float decay[numPews] = {};
        alignas (16) int beepCountdown[numPews] = {};
    };
    PewBank pews;

    float bendDecay = 0.0f;
    float pewDecay = 0.0f;
    float pewSteadyFloor = 1.0f; // a chirp above it sounds through a whole span

    // The held resonator (written by the processor's touch handling).
    bool pressed = false;
    int ringMode = -1;
    int ringNote = 0;
    float ringLevel = 0.0f;
    float ringTarget = 0.0f;

    int walkMode = 1;

    Lens lens;
    bool dirty = true;

    EventQueue* queue = nullptr;
    int channel = 1;

    Ripple ripples[maxRipples];
    int rippleCount = 0;

    int tickCountdown = 0;
    Grid grid;
    int64_t chunkStart = 0;
    Parked parked[maxParked];
    int parkedCount = 0;

    // A pluck's pew, started when the pews reach its sample of the span.
    struct PewStart
    {
        int sample = 0; // in the span
        int mode = 0;
        float strength = 0.0f;
    };

    // What one span's draws leave for the voices: the resonators' inputs,
    // the noise bed's output and the pews to start; then the pews' output.
    struct Span
    {
        int start = 0;         // in the chunk
        unsigned striking = 0; // bit m: mode m's pluck burst still sounds
        PewStart pewStarts[maxPewStarts];
        int pewStartCount = 0;
        bool pewsSounded = false; // some pew sounded in the span
        alignas (16) float excitation[spanLength][ResonatorBank::lanes];
        alignas (16) float bed[2][spanLength];
        alignas (16) float pew[2][spanLength];
        alignas (16) float pewLanes[2][spanLength][numPews]; // each pew's part, summed in order after
    };
    Span span;

    // Seeds the generator from the world seed and starts the water afresh for
    // a sample rate (the world calls it on every reseed).
    void reset (double rate, uint64_t worldSeed) noexcept;

    // Moves the water to another world: the modes retune at the next chunk,
    // the resonance is unset until then and the noise bed takes the world's
    // cutoff. Nothing happens when the water is already there.
    void setWorld (WorldIndex w, double rate) noexcept;

    // Tunes the six resonators to `lens`, the octave and the world.
    void retuneModes() noexcept;

    // Puts a new resonance on every resonator filter.
    void setRingQ (float q) noexcept;

    // Adds n samples of the water into left and right and pushes its notes.
    void render (float* left, float* right, int n) noexcept;

    // Starts a pew on the note of mode m (ice and radio plucks, touch plucks there).
    void startPew (int m, float strength) noexcept;

    // The frequency of a resonator's key under the water's lens.
    double modeHz (int m) const noexcept;

    // The world's noise-bed cutoff and level factor.
    double bedCutoffHz() const noexcept;
    float bedFactor() const noexcept;

    // The resonance the ring control (0..1) gives in this world.
    float ringQFor (float ring) const noexcept;

    // Ice and radio: every pluck becomes a pew and the resonators fall
    // silent but for a held one.
    bool playsPews() const noexcept;

private:
    // The pews' envelope and bend coefficients for a sample rate.
    void setPewTimes (double rate) noexcept;
    void controlTick() noexcept;
    void firePluck (int m, float velocity, float duration, int offset) noexcept;
    // The walk plucks at world sample `now` (`offset` into the chunk),
    // parked on the grid when the grid is on; render has drawn the chance.
    void pluck (int64_t now, int offset) noexcept;
    // The banks take the Svf objects' settings.
    void loadBanks() noexcept;
    // Every draw and event of up to n samples from chunk offset `start`, in
    // the order a sample-by-sample render makes them; returns how many
    // samples it took (fewer when the span's pew starts run out of room).
    [[gnu::always_inline]] inline int drawSpan (int start, int n) noexcept;
    // The pews over the span's first n samples, started where their plucks fell.
    [[gnu::always_inline]] inline void renderPews (int n) noexcept;
    // Samples [from, to) of the span from the pews, into span.pewLanes.
    void runPews (int from, int to) noexcept;
    // The resonators over the span's n samples, and the span's output.
    template <bool hull, bool pewWorld>
    void resonateSpan (float* left, float* right, int n, float modeGain) noexcept;
};

} // namespace halc
