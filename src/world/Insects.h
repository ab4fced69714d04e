#pragma once

// The insects. Rendered on the audio thread (reset during the world's
// preparation, while no audio runs); fixed agents, nothing allocated. A touch
// at a position that is not a number is ignored.

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"
#include "world/Worlds.h"

#include <climits>
#include <cstdint>

namespace halc
{

// The chorus of eight insects in stem 2. Each wanders along the field, sings
// and rests; its calls are snapped to the lens and sent as notes on MIDI
// channel 3, started on the quantise grid when the grid is on. Singing is
// contagious, grows eager towards night, shy in rain and nearly silent in a
// thunderstorm. Three species; the other worlds re-voice them with seven
// synthesis models.
struct Insects
{
    static constexpr int numAgents = 8;

    // `note` when no note-off is owed. Outside every key a lens can produce,
    // so a call on any key (0 included) gets its note-off.
    static constexpr int noNote = INT_MIN;

    // The synthesis models of the worlds other than the meadow.
    enum Model { meadowVoice = 0, click = 1, whistle = 2, pulse = 3, glide = 4, groupedPulse = 5, fallingDrone = 6, morseKey = 7 };

    struct Agent
    {
        float x = 0.0f, y = 0.0f, trait = 0.0f; // individualise the voice
        int model = meadowVoice;
        float clickChance = 0.0f;   // per sample
        float clickLevel = 0.0f;
        float resA1 = 0.0f, resA2 = 0.0f, resGain = 0.0f;
        float resY1 = 0.0f, resY2 = 0.0f;
        float fade = 0.0f;          // whistle, falling drone and Morse envelope
        float glideFrom = 1.0f, glideTo = 1.0f;
        int pulseCount = 0;         // pulses done, or the Morse unit index
        float carrierInc = 0.0f;    // rad per sample
        float pulseInc = 0.0f;      // cycles per sample
        float pan = 0.0f;
        float carrierPhase = 0.0f;  // [0, 2 pi)
        float pulsePhase = 0.0f;    // [0, 1)
        int species = 0;            // 2 = triller
        float duty = 0.5f;
        float gain = 0.0f;
        float singMin = 0.0f, singMax = 0.0f;
        float restMin = 0.0f, restMax = 0.0f;
        float freq = 0.0f;          // nominal pitch, Hz
        int note = noNote;          // key of the sounding call, noNote when none is owed
        float vibPhase = 0.0f;
        float vibInc = 0.0f;
        float vibDepth = 0.0f;
        float pos = 0.5f;           // 0.02..0.98
        float vel = 0.0f;
        float tau = 6.0f;
        float sigma = 0.22f;
        bool singing = false;
        float countdown = 0.0f;     // seconds left in the song or rest
        float glow = 0.0f;          // smoothed singing flag, for the trace
        bool waiting = false;       // the call is parked until startSample
        bool skipGrid = false;      // the next call starts at once (a touch)
        int64_t startSample = 0;
    };

    // The call text keyed by the Morse model, as units (1 tone, 0 silence).
    struct MorseUnits
    {
        static constexpr int capacity = 128;
        uint8_t units[capacity] = {};
        int count = 0;
    };

    float sampleRate = 48000.0f;
    Rng rng;                        // the control tick's draws
    Agent agents[numAgents];
    int tickCountdown = 0;
    int sampleIndex = 0;            // sample being rendered within the chunk
    Lens lens;
    EventQueue* queue = nullptr;    // null: no notes
    int channel = 3;
    Grid grid;
    int64_t chunkStart = 0;

    // The chorus fades in from silence after every reseed.
    float level = 0.0f;

    // per-chunk inputs written by the world; the values the default controls
    // give, so the first reseed (before any chunk ran) sees a defined chorus
    float levelTarget = 1.0f;
    float nightBoost = 0.6f;
    float chorusGain = 1.0f;
    float eagerRate = 1.0f;
    int trillers = 2;
    float pace = 1.0f;

    WorldIndex world = meadow;      // written by the world (setWorld)

    float unitRate = 0.0f;          // Morse fade step per sample
    float bendInRate = 0.0f;        // falling drone fade-in step
    float bendOutRate = 0.0f;       // falling drone fade-out step
    Rng noise;                      // the click model's draws, at audio rate
    float fadeRate = 0.0f;          // whistle fade step
    float clickDecay = 0.0f;        // per-sample decay of a click

    // The world's reseed: seeds both generators and draws every insect anew.
    void reset (double rate, uint64_t worldSeed) noexcept;

    // The species of agent k for the present number of trillers.
    int speciesFor (int k) const noexcept;

    // The agent's voice from its species, its random traits and the world.
    // Leaves the song in progress alone.
    void applyVoice (Agent& a) const noexcept;
    void applyVoiceAll() noexcept;

    // Moves the chorus to another world and re-voices every insect; nothing
    // happens when it is already there.
    void setWorld (WorldIndex w) noexcept;

    // Adds n samples of the chorus into left and right and pushes the notes.
    void render (float* left, float* right, int n) noexcept;

    // Wakes the insect nearest to x (and, when strong and amount > 0.7, the
    // second nearest).
    void provoke (float x, float amount, bool strong) noexcept;

    // Every 64 samples: the walk, songs and rests, species changes.
    void controlTick() noexcept;

    static const MorseUnits& morse() noexcept;

    // The voices' waveforms, through the cheap sine. The raised-cosine pulse
    // over the sounding part of a cycle, 0.5 - 0.5 cos (2 pi q) for q in
    // [0, 1); the falling drone's carrier with its two upper partials,
    // sin c + 0.35 sin 2c + 0.15 sin 3c for a phase c in [0, 2 pi].
    static float hannWindow (float q) noexcept;
    static float droneWave (float c) noexcept;

private:
    // A new song: parked on the grid unless touched, else the call begins.
    void startCall (Agent& a) noexcept;
    // The call sounds: snapped pitch and its note-on.
    void beginCall (Agent& a) noexcept;
    void endNote (Agent& a) noexcept;
    void wake (Agent& a, float amount) noexcept;
    // One sample of the click model (its draws interleave across insects).
    float clickSample (Agent& a) noexcept;
    // m samples of the other synthesis models into out, within one span.
    void renderWhistle (Agent& a, float* out, int m) const noexcept;
    void renderPulse (Agent& a, float* out, int m, bool grouped) const noexcept;
    void renderGlide (Agent& a, float* out, int m) const noexcept;
    void renderDrone (Agent& a, float* out, int m) const noexcept;
    void renderMorse (Agent& a, float* out, int m) const noexcept;
    void renderMeadow (Agent& a, float* out, int m) const noexcept;
};

} // namespace halc
