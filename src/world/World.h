#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Grip.h"
#include "world/Horizon.h"
#include "world/Insects.h"
#include "world/Lens.h"
#include "world/NoteWriter.h"
#include "world/Rain.h"
#include "world/Slots.h"
#include "world/Trace.h"
#include "world/Water.h"
#include "world/Wind.h"
#include "world/Worlds.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace halc
{

// "meadow", "deep", ... ; the index is clamped into 0..5.
const char* worldId (int world) noexcept;
// "MEADOW", "DEEP", ... ; the index is clamped into 0..5.
const char* worldName (int world) noexcept;

// The whole simulated landscape. Large (megabytes): allocate it on the heap.
//
// Threads: the audio thread owns the world and renders it, through
// `playBlock` once per audio block; `prepare` runs before the audio
// callbacks start, and `restart` on the audio thread when the processor
// heals or resets its effects. The
// window (message thread) reads and commands it only through the fields
// marked as such below: atomics, the trace ring under its lock, the excite
// queue and the grip slots. The agents and the rest are the engine's own
// parts, open to the world's tests and tools.
class World
{
public:
    static constexpr int tickSamples = 1024;
    static constexpr int traceSize = 4096;
    static constexpr int numStems = numAgents;
    static constexpr int bufferSamples = 4096;
    static constexpr int exciteSlots = 64;
    // The world's control steps (the controls, the lens, the day, a new seed
    // or world, the strikes) fall on every multiple of this many samples.
    static constexpr int controlSamples = 64;

    World();
    ~World();

    World (const World&) = delete;
    World& operator= (const World&) = delete;

    //==========================================================================
    // Commands of the audio block

    // One audio block as the processor hands it over.
    struct Block
    {
        float* left = nullptr;  // the block's output, silent on entry
        float* right = nullptr; // the same channel as `left` on a mono bus
        int numSamples = 0;
        Controls controls;      // this block's parameter values and quantise grid (the world sets refSample)
        float touchVerb = 0.0f; // Touch Grip-Poke 0..1: how close to the newest sample the listener stands
        // The lens timeline rebuilt for this block, its starts counted from
        // the heard sample; null keeps the timeline in force.
        const LensTimeline* timeline = nullptr;
    };

    // Plays one block: takes the controls, the excite commands and the run
    // flag; renders ahead and reads the block out of the stem rings at the
    // heard position (gripped stems and the live wind included); writes the
    // agents' notes due in the block into `notes` on the internal channels.
    // Returns false, leaving the block silent, when there is nothing to play
    // (no samples, or the world not prepared).
    bool playBlock (const Block& block, juce::MidiBuffer& notes) noexcept;

    // (Re)starts the world for a sample rate and renders the five-second
    // pre-roll. A rate that is not finite and positive is refused: the world
    // keeps its previous preparation. Allocates.
    void prepare (double rate, int blockSize, const Controls& newControls, const LensTimeline* source);
    bool isPrepared() const noexcept { return ! rings[0].left.empty(); }

    // Starts a prepared world afresh at its own rate, as prepare would, on
    // the audio thread: nothing is allocated, and the next block is heard from
    // the fresh world's first sample, as after a preparation. Only a tick is
    // rendered ahead at once; the lag grows back to the pre-roll over the next
    // blocks (each renders up to a block extra), while settling. For a heal
    // and an effects reset.
    void restart (const Controls& newControls, const LensTimeline* source) noexcept;
    bool isSettling() const noexcept { return settling; }

    // The glow of the notes the last block started, per voice slot.
    const NoteGlow& noteGlow() const noexcept { return notesOut.glow(); }

    // A healed block's notes: a note-on in it never sounds after all, and
    // the block starts no glow.
    void unsoundNote (int channel, int note) noexcept { notesOut.unsound (events, channel, note); }
    void clearNoteGlow() noexcept { notesOut.clearGlow(); }

    // The stem gain in force (the field view's gain, smoothed) and whether a
    // change of world is bringing the listener near.
    float stemGain (int stem) const noexcept { return playback.stemGain[stem]; }
    bool isSwitchingWorlds() const noexcept { return playback.worldSwitching; }

    //==========================================================================
    // What the window reads and commands

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<uint64_t> renderedSamples { 0 };   // the newest rendered sample
    std::atomic<double> playPosition { 240000.0 }; // samples the heard sample trails renderedSamples
    std::atomic<int64_t> reseedSample { 0 };       // renderedSamples at the last reseed: the day's origin
    std::atomic<float> dayOffset { 0.0f };         // shift of the day cycle, 0..1
    std::atomic<bool> playing { true };            // the run flag, written by the processor
    std::atomic<bool> playingApplied { true };     // the run flag the sound follows
    std::atomic<float> touchVerb { 0.0f };         // the Grip-Poke value of the last block
    std::atomic<int> currentWorld { 0 };
    std::atomic<int> requestedWorld { 0 };         // taken up at the next control step
    std::atomic<uint64_t> seedRequest { 1 };       // reseeds at the next control step when it differs from seed
    std::atomic<uint64_t> seed { 0 };
    std::atomic<float> touchLean { 0.0f };
    // The live wind level (-1 idle), its blend weight, the live thunder's
    // flash (-1 idle) and its distance term.
    std::atomic<float> liveLevels[4] { { -1.0f }, { 0.0f }, { -1.0f }, { 1.0f } };
    std::atomic<float> stemGainUi[numStems] { { 1.0f }, { 1.0f }, { 1.0f }, { 1.0f }, { 1.0f } };
    // The raw level controls of the last block (windLvl, rainLvl, insectLvl,
    // waterLvl, horizonLvl), which the field's layers fade by.
    std::atomic<float> levelControls[numStems] { { 0.85f }, { 0.75f }, { 0.75f }, { 0.75f }, { 0.7f } };
    GripSlot grips[numStems];

    // The excite queue's producer side (field view, message thread). Returns
    // false when the queue is full and the command is dropped.
    bool pushExcite (const ExciteSlot& command) noexcept;
    // The consumer side. Returns false when the queue is empty.
    bool popExcite (ExciteSlot& command) noexcept;
    ExciteSlot excite[exciteSlots];
    std::atomic<int> exciteWrite { 0 };
    std::atomic<int> exciteRead { 0 };

    // The trace ring, guarded by traceLock: one row per tick.
    juce::SpinLock traceLock;
    TraceRow trace[traceSize];
    int64_t traceEnd = 0, traceBegin = 0;
    bool traceStarted = false;

    // A trace reader's copy (message thread): the newest rows, at most
    // `capacity` of them, oldest first, taken under the trace lock. Returns
    // how many were copied (0 before the first row). `end`, when given,
    // receives the trace end the copy ends at.
    int readTrace (TraceRow* dest, int capacity, int64_t* end = nullptr);

    // The same for a reader that keeps its copy from one read to the next
    // and takes only the rows it lacks. The cursor says which rows the copy
    // holds (first..end-1) and how many rows had been rewritten in place
    // when it was taken.
    struct TraceCursor
    {
        int64_t first = 0, end = 0;
        uint64_t rewrites = 0;
        bool valid = false;
    };
    // Of the newest `capacity` rows, copies into `dest` (oldest first, under
    // the trace lock) those the copy the cursor describes lacks: the rows
    // from its end on, or all of them when it holds none of the window's
    // oldest rows or a row it holds has been rewritten since. Returns how
    // many it copied; the cursor then describes the window, whose other
    // rows (from its first on) the reader already holds.
    int readTraceFrom (TraceRow* dest, int capacity, TraceCursor& cursor);
    // How many rows were written again at an index already published (a
    // preparation that moved the tick counter back), under the trace lock.
    uint64_t traceRewrites = 0;

    //==========================================================================
    // The engine's parts

    void reseedNow (uint64_t newSeed) noexcept;
    void applyWorld (int w) noexcept;
    // Renders n samples ahead; 1 <= n <= 1024 - renderedSamples % 1024.
    void generateChunk (int n) noexcept;
    // The chunk length that reaches the next 1024 boundary but no further than `left`.
    int chunkLimit (int64_t left) const noexcept;

    // Steps of the block, each playable on its own.
    // Drains the field view's excite queue into the agents.
    void drainExcite() noexcept;
    // After the wind stem: the live wind and its live thunder, at the wind's level.
    void renderLiveWind (const SubChunk& sub, float windLevel) noexcept;

    int preRollSamples = 240000;
    Wind wind;
    Rain rain;
    Insects insects;
    Water water;
    Horizon horizon;
    Wind liveWind;
    bool worldMark = false;
    uint8_t worldMarkId = 0xFF;
    LensTimeline timeline;
    Lens lens;
    Controls controls;
    TraceRow pendingRow;
    int64_t pendingIndex = 0;
    bool pendingValid = false;
    EventQueue events;
    AudioRing rings[numStems];
    float stems[2 * numStems][bufferSamples] = {};
    float gustTrack[traceSize] = {};
    float flashTrack[traceSize] = {};
    float strikeTrack[traceSize] = {};
    WireTick wireTicks[traceSize];
    WireEdges wireEdges;
    // The live wind's state between blocks.
    struct LiveVoiceState
    {
        float liveLevel = -1.0f;
        float capturedGust = -1.0f;
        float liveGain = 0.0f;
        float liveThunderGain = 0.0f;
        bool wasHeld = false;
        bool settle = false;
        float liveRate = 1.0f;
        float heldSeconds = 0.0f;
        float savedGust = -1.0f;
        float savedLevel = -1.0f;
    } liveVoiceState;

    // The position in the 480-second day at the last control step, 0..1.
    float dayFrac = 0.0f;

private:
    // What the block carries from one block to the next.
    struct Playback
    {
        bool worldSwitching = false;
        float runGain = 1.0f;               // the run flag's fade, 0..1
        float stemGain[numStems] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        float catchUp[numStems][4] = {};    // the catch-up low-pass per stem
        bool catchingUp = false;            // the last sub-chunk was read fast
        float runRamp[bufferSamples] = {};  // the run gain of each sample of a sub-chunk
        float gainRamp[bufferSamples] = {}; // a moving stem gain (times the run gain) per sample
        float read[2][bufferSamples] = {};  // one stem as read at the heard position
        float liveThunder[2][bufferSamples] = {};
    };

    // Runs when a chunk completes tick T (renderedSamples reached T * 1024):
    // the trace row, the per-tick tracks and the wire tick.
    void writeTick (int64_t tick) noexcept;
    // The row of the tick that began at world sample `tickStart`.
    TraceRow takeTraceRow (int64_t tickStart) noexcept;
    // Seconds into the 480-second day at world sample S, 0..480.
    double dayPhaseAt (int64_t sample) const noexcept;
    void publishRow (const TraceRow& row, int64_t index) noexcept;
    void setAgentInputs (float daylight) noexcept;
    void controlStep (int64_t sample) noexcept;
    void renderSegment (int64_t sample, int offset, int length) noexcept;

    // Everything prepare does but sizing the rings and the pre-roll; returns
    // the fresh world's first sample.
    int64_t startAfresh (const Controls& newControls, const LensTimeline* source) noexcept;

    // How the block reads the rings: the lag it stands at and the lag it
    // heads for, and either faster than real time or with samples rendered
    // extra; the catch-up low-pass for a fast read.
    struct LagPlan
    {
        double lag = 0.0;
        double target = 0.0;
        double readRate = 1.0;
        int extra = 0;
        float catchUpCoef = 0.0f;
    };

    // Steps of playBlock.
    LagPlan planLag (int numSamples, float touchVerbNow) noexcept;
    void rampRunGain (int length, float runTarget, float runStep) noexcept;
    // Moves the stem's gain towards the field view's over `length` samples;
    // while it moves, returns true with each sample's gain (times the run
    // ramp, when given) in playback.gainRamp.
    bool smoothStemGain (int stem, int length, const float* runRamp) noexcept;
    void followTimeline (const LensTimeline& fromHeard) noexcept;
    void takeControls (const Controls& c) noexcept;
    void releaseNotesBeforeReseed() noexcept;
    void takeRunFlag() noexcept;
    // `whole`: the sub-chunk reads at real time on whole samples; `ramp`,
    // when given, scales each sample on top of `level`.
    void readStem (int stem, const SubChunk& sub, float level, bool silent, const float* ramp, bool whole, float catchUpCoef) noexcept;
    void holdLiveWind (const GripSlot& slot, float lean, float shownMix, double worldRate, double& rateTarget) noexcept;
    void releaseLiveWind (const GripSlot& slot, int gripState) noexcept;

    Playback playback;
    NoteWriter notesOut;
    bool settling = false; // a restart's lag is still growing back to its target
};

} // namespace halc
