#pragma once

// The MIDI and OSC wires: the wire map (edited on the message thread, read
// by the audio block through atomics) and the wire output the audio block
// fires into (meters and lane values as relaxed atomics, a single-producer,
// single-consumer trigger ring for the OSC sender). Nothing here allocates;
// channels, notes and controller numbers are clamped to their MIDI ranges.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace halc
{
namespace wire
{

// The eight event sources, each with an x lane, a y lane and a trigger.
constexpr int numSources = 8;
enum SourceIndex
{
    windSource = 0,
    rainSource = 1,
    thunderSource = 2,
    bugsSource = 3,
    waterSource = 4,
    farSource = 5,
    daySource = 6,
    handSource = 7
};

// Lanes of a source.
enum LaneIndex { xLane = 0, yLane = 1, triggerLane = 2 };

// Bits of a row's `wires`.
enum WireBit
{
    ccXWire = 1,    // x lane to the MIDI controller ccX
    ccYWire = 2,    // y lane to the MIDI controller ccY
    notesWire = 4,  // the source's notes (or its trigger note) to MIDI
    oscXWire = 8,   // x lane to OSC
    oscYWire = 16,  // y lane to OSC
    oscTrigWire = 32 // trigger to OSC
};

// The editable form of the wire map, used to hand a whole map over.
// Default-constructed it holds the default map.
struct Map
{
    struct Row
    {
        int ch = 1;       // MIDI channel 1..16
        int wires = 0;    // wire bits 0..63
        int note = 60;    // trigger note 0..127
        int oct = 0;      // octave shift of the source's notes, -3..3
        int ccX = 0;      // controller number of the x lane
        int ccY = 0;      // controller number of the y lane
        float lead = 0.0f; // lead time in seconds
    };

    Map() noexcept;

    Row rows[numSources];
    bool midiOut = true; // no wire MIDI at all while false
    int ccHz = 30;       // controller rate, used within 10..60
};

// The audio thread's copy of the map. The wires page edits single fields on
// the message thread while the audio block reads them, so every field is an
// atomic (relaxed is enough: a row may be seen half-edited for one block).
struct LiveMap
{
    struct Row
    {
        std::atomic<int> ch { 1 };
        std::atomic<int> wires { 0 };
        std::atomic<int> note { 60 };
        std::atomic<int> ccX { 0 };
        std::atomic<int> ccY { 0 };
        std::atomic<int> leadMs { 0 };
        std::atomic<int> oct { 0 };
    };

    // Holds the default map from the start.
    LiveMap() noexcept;

    LiveMap (const LiveMap&) = delete;
    LiveMap& operator= (const LiveMap&) = delete;

    // Replaces the whole map: seconds become whole milliseconds (halves to
    // even), octaves are clamped to -3..3, channels, notes and controller
    // numbers to their MIDI ranges.
    void set (const Map& m) noexcept;

    Row rows[numSources];
    std::atomic<int> midiOut { 1 };
    std::atomic<int> ccHz { 30 };
};

// The OSC address word of a source ("wind" .. "hand"); "src" outside 0..7.
const char* sourceAddr (int source) noexcept;

// The display name of a source in a world (a world outside 1..5 uses the
// meadow names); "src" outside 0..7.
const char* sourceName (int world, int source) noexcept;

// The display name of a lane: 0 x, 1 y, anything else the world's trigger
// name; "?" for a source outside 0..7.
const char* laneName (int world, int source, int lane) noexcept;

// The hint shown for a lane, chosen like laneName; "" for a source outside 0..7.
const char* laneHint (int world, int source, int lane) noexcept;

// Nearest integer of x with halves going to the even neighbour, whatever the
// floating-point rounding mode; 0 for a value that is not finite.
int roundHalfEven (double x) noexcept;

} // namespace wire

// The wire output: meters, live lane values, trigger notes and the OSC
// trigger ring. A processor member shared by the audio thread, the OSC sender
// and the wires page.
struct WireOut
{
    // One queued OSC trigger: source | velocity << 8 | lane << 16 | sub << 24.
    using Trig = uint32_t;

    // The trigger note sounding for one source.
    struct HeldTrig
    {
        bool active = false;
        bool releaseNow = false;
        int channel = 1;
        int note = 60;
        int countdown = 0; // samples until its note-off
    };

    static constexpr int capacity = 128;

    // The trigger ring: single producer (the audio thread, in fire), single
    // consumer (the OSC sender). The producer keeps one slot free, so equal
    // indices always mean empty.
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    Trig trig[capacity] = {};

    // Live lane values, written by the audio block, read by the OSC sender and
    // the wires page.
    std::atomic<float> x[wire::numSources] {};
    std::atomic<float> y[wire::numSources] {};

    // Activity: fire sets 1; the wires page takes it with takeMeter.
    std::atomic<float> meter[wire::numSources] {};

    // Audio-thread state; the processor's preparation sets it while no audio runs.
    double sampleRate = 48000.0;
    uint64_t tickCursor[wire::numSources] = {};
    HeldTrig heldTrig[wire::numSources];

    WireOut() noexcept;

    WireOut (const WireOut&) = delete;
    WireOut& operator= (const WireOut&) = delete;

    // For the processor's preparation: the new rate, every tick cursor back to
    // 0 and every sounding trigger note marked for release at the next block.
    void prepare (double rate) noexcept;

    // One trigger of `source` with strength `value` 0..1 (audio thread only):
    // lights the meter, queues an OSC trigger when the row's trigger wire is
    // on, and for the wind, thunder, day and hand sends a trigger note when
    // MIDI is enabled and the row's note wire is on. A source outside 0..7 is
    // ignored.
    void fire (int source, float value, int lane, int sub, int offset,
               const wire::LiveMap& map, bool midiEnabled, juce::MidiBuffer& midi) noexcept;

    // Reads and clears a source's meter (0 outside 0..7).
    float takeMeter (int source) noexcept;

    // The consumer side of the trigger ring: hands every waiting trigger, in
    // ring order, to handle(Trig), then frees their slots. Returns how many
    // were taken. Call from one thread only.
    template <typename Handler>
    int drainTriggers (Handler&& handle)
    {
        const int r = readIndex.load (std::memory_order_relaxed);
        const auto waiting = [this, r] {
            const int d = (writeIndex.load (std::memory_order_acquire) - r) % capacity;
            return d < 0 ? d + capacity : d;
        };
        const int first = waiting();
        const int second = waiting();
        const int count = first < second ? first : second;
        for (int i = 0; i < count; ++i)
            handle (trig[(r + i) % capacity]);
        readIndex.exchange ((r + count) % capacity, std::memory_order_acq_rel);
        return count;
    }

    // The parts of a packed trigger.
    static int trigSource (Trig t) noexcept { return (int) (t & 0xFFu); }
    static int trigVelocity (Trig t) noexcept { return (int) ((t >> 8) & 0xFFu); }
    static int trigLane (Trig t) noexcept { return (int) ((t >> 16) & 0xFFu); }
    static int trigSub (Trig t) noexcept { return (int) ((t >> 24) & 0xFFu); }
};

} // namespace halc
