#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Horizon.h"
#include "world/Insects.h"
#include "world/Lens.h"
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
struct World
{
    static constexpr int tickSamples = 1024;
    static constexpr int traceSize = 4096;
    static constexpr int numStems = 5;
    static constexpr int bufferSamples = 4096;

    World();
    ~World();

    World (const World&) = delete;
    World& operator= (const World&) = delete;

    // (Re)starts the world for a sample rate and renders the five-second
    // pre-roll. A rate that is not finite and positive is refused: the world
    // keeps its previous preparation.
    void prepare (double rate, int blockSize, const Controls& newControls, const LensTimeline* source);
    void reseedNow (uint64_t newSeed) noexcept;
    void applyWorld (int w) noexcept;
    // Renders n samples ahead; 1 <= n <= 1024 - renderedSamples % 1024.
    void generateChunk (int n) noexcept;

    // The chunk length that reaches the next 1024 boundary but no further than `left`.
    int chunkLimit (int64_t left) const noexcept;

    std::atomic<float> touchLean { 0.0f };
    std::atomic<float> liveLevels[4] { { -1.0f }, { 0.0f }, { -1.0f }, { 1.0f } };
    std::atomic<double> sampleRate { 48000.0 };
    int preRollSamples = 240000;
    Wind wind;
    Rain rain;
    Insects insects;
    Water water;
    Horizon horizon;
    bool worldMark = false;
    uint8_t worldMarkId = 0xFF;
    bool worldSwitching = false;
    float stemReadState[5][4] = {};
    bool stemReadFlag = false;
    std::atomic<int> currentWorld { 0 };
    std::atomic<int> requestedWorld { 0 };
    LensTimeline timeline;
    Lens lens;
    Controls controls;
    juce::SpinLock traceLock;
    TraceRow trace[traceSize];
    int64_t traceEnd = 0, traceBegin = 0;
    bool traceStarted = false;
    TraceRow pendingRow;
    int64_t pendingIndex = 0;
    bool pendingValid = false;
    EventQueue events;
    AudioRing rings[numStems];
    GripSlot grips[numStems];
    float stems[2 * numStems][bufferSamples] = {};
    float liveScratch[2][bufferSamples] = {};
    Wind liveWind;
    float gustTrack[traceSize] = {};
    float flashTrack[traceSize] = {};
    float strikeTrack[traceSize] = {};
    WireTick wireTicks[traceSize];
    WireEdges wireEdges;
    float liveThunderBuf[2][bufferSamples] = {};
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
    std::atomic<float> dayOffset { 0.0f };
    std::atomic<uint64_t> seedRequest { 1 };
    std::atomic<uint64_t> seed { 0 };
    std::atomic<uint64_t> renderedSamples { 0 };
    std::atomic<int64_t> reseedSample { 0 };
    std::atomic<float> touchVerb { 0.0f };
    std::atomic<double> playPosition { 240000.0 };
    ExciteSlot excite[64];
    std::atomic<int> exciteWrite { 0 };
    std::atomic<int> exciteRead { 0 };
    std::atomic<float> stemGainUi[numStems] { { 1.0f }, { 1.0f }, { 1.0f }, { 1.0f }, { 1.0f } };
    float stemGainSmoothed[numStems] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    bool playing = true;
    bool playingApplied = true;
    float runGain = 1.0f;
    float runRamp[bufferSamples] = {};

    // The excite queue's producer side (field view, message thread). Returns
    // false when the queue is full and the command is dropped.
    bool pushExcite (const ExciteSlot& command) noexcept;
    // The consumer side (audio block). Returns false when the queue is empty.
    bool popExcite (ExciteSlot& command) noexcept;

    // The position in the 480-second day at the start of the last chunk, 0..1.
    float dayFrac = 0.0f;

    // A trace reader's copy (message thread): the newest rows, at most
    // `capacity` of them, oldest first, taken under the trace lock. Returns
    // how many were copied (0 before the first row).
    int readTrace (TraceRow* dest, int capacity);

private:
    // Runs when a chunk completes tick T (renderedSamples reached T * 1024):
    // the trace row, the per-tick tracks and the wire tick.
    void writeTick (int64_t tick) noexcept;
    TraceRow takeTraceRow() noexcept;
    void publishRow (const TraceRow& row, int64_t index) noexcept;
    void setAgentInputs (float daylight) noexcept;
};

} // namespace halc
