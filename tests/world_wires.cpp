/*
 * Checks the wire layer that turns events from eight sound sources into MIDI notes, queued
 * triggers and meter readings. A test configures a LiveMap, calls fire() on a WireOut, then
 * examines both outlets: the MidiBuffer that was passed in and the trigger ring emptied by
 * drainTriggers(). The held-note records are read directly, because a note-off depends on what the
 * earlier note-on stored there. Later tests run the ring and the map across three threads, and
 * finish with the lookup tables for source and lane words, including their fallbacks for indexes
 * out of range.
 */
#include "world/Wires.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using halc::WireOut;
namespace wire = halc::wire;

namespace
{
// One MIDI message flattened to plain integers, so that whole buffers can be compared as vectors.
// A data byte the message does not have is held as -1, which no real data byte can equal.
struct Midi
{
    int status, data1, data2, offset;
    // The sample offset counts too: the right note at the wrong place in the block is a mismatch.
    bool operator== (const Midi& o) const
    {
        return status == o.status && data1 == o.data1 && data2 == o.data2 && offset == o.offset;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print mismatching events, so
// it has to stay in the same namespace as Midi.
std::ostream& operator<< (std::ostream& os, const Midi& m)
{
    // The stream goes back to decimal straight after the status byte, otherwise the data bytes and
    // whatever is printed later would come out in hex.
    return os << "{0x" << std::hex << m.status << std::dec << ", " << m.data1 << ", " << m.data2 << " @" << m.offset << "}";
}

// Iteration follows sample position, and events sharing a position keep the order in which they
// were added. The retrigger test relies on this to see a note-off ahead of a note-on at the same
// offset.
std::vector<Midi> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Midi> out;
    for (const auto meta : buffer)
    {
        const auto* d = meta.data;
        out.push_back ({ d[0], meta.numBytes > 1 ? d[1] : -1, meta.numBytes > 2 ? d[2] : -1, meta.samplePosition });
    }
    return out;
}

// Stores the bits straight into the live row without going through LiveMap::set(), so the row's
// other defaults stay in force. In these tests bit 4 enables the note and bit 32 the queued
// trigger.
void setWires (wire::LiveMap& map, int source, int bits)
{
    map.rows[source].wires.store (bits);
}
} // namespace

// ------------------------------------------------------------- the maps

TEST (WireMap, DefaultsAndSetClampsAndRoundsTheLead)
{
    wire::LiveMap live;
    struct Row { int ch, wires, note, oct, ccX, ccY; };
    // Indexed by source. The controller pairs follow 20 + 2s and 21 + 2s, so source 3 has 26 and
    // 27. Sources 1, 3, 4 and 5 start with bit 4 set, the same four for which the fire table below
    // expects no note.
    const Row expected[8] = { { 5, 0, 36, 0, 20, 21 }, { 2, 4, 60, -1, 22, 23 }, { 6, 0, 24, 0, 24, 25 }, { 3, 4, 60, -1, 26, 27 },
                              { 1, 4, 60, -1, 28, 29 }, { 4, 4, 60, -1, 30, 31 }, { 7, 0, 48, 0, 32, 33 }, { 8, 0, 60, 0, 34, 35 } };
    for (int s = 0; s < 8; ++s)
    {
        const auto& r = live.rows[s];
        EXPECT_EQ (r.ch.load(), expected[s].ch) << s;
        EXPECT_EQ (r.wires.load(), expected[s].wires) << s;
        EXPECT_EQ (r.note.load(), expected[s].note) << s;
        EXPECT_EQ (r.oct.load(), expected[s].oct) << s;
        EXPECT_EQ (r.ccX.load(), expected[s].ccX) << s;
        EXPECT_EQ (r.ccY.load(), expected[s].ccY) << s;
        EXPECT_EQ (r.leadMs.load(), 0) << s;
    }
    EXPECT_EQ (live.midiOut.load(), 1);
    EXPECT_EQ (live.ccHz.load(), 30);

    // Leads become whole milliseconds from the single-precision product,
    // halves to even; octaves and MIDI numbers are held in their ranges.
    struct Case { float lead; int leadMs; int oct; int octOut; int ch; int chOut; int note; int noteOut; int cc; int ccOut; };
    // The first row depends on the precision: 0.0125f is slightly above 0.0125, so a double
    // product gives 12.5000002 and rounds to 13, while the float product is exactly 12.5 and goes
    // to the even 12. A lead that is not finite becomes 0.
    const Case cases[] = {
        { 0.0125f, 12, 5, 3, 0, 1, 200, 127, -1, 0 },
        { 0.0135f, 14, -9, -3, 17, 16, -5, 0, 128, 127 },
        { 0.5f, 500, 2, 2, 9, 9, 64, 64, 7, 7 },
        { 0.0005f, 0, -3, -3, 16, 16, 127, 127, 127, 127 },
        { 0.0015f, 2, 3, 3, 1, 1, 0, 0, 0, 0 },
        { std::nanf (""), 0, 0, 0, -40, 1, 60, 60, 64, 64 },
        { INFINITY, 0, 0, 0, 1, 1, 60, 60, 64, 64 },
    };
    for (const auto& c : cases)
    {
        wire::Map m;
        m.rows[3].lead = c.lead;
        m.rows[3].oct = c.oct;
        m.rows[3].ch = c.ch;
        m.rows[3].note = c.note;
        m.rows[3].ccX = c.cc;
        m.rows[3].ccY = c.cc;
        // All six low bits set, to show that set() carries the mask through unchanged.
        m.rows[3].wires = 63;
        m.midiOut = false;
        m.ccHz = 99;
        live.set (m);
        const auto& r = live.rows[3];
        EXPECT_EQ (r.leadMs.load(), c.leadMs) << c.lead;
        EXPECT_EQ (r.oct.load(), c.octOut) << c.oct;
        EXPECT_EQ (r.ch.load(), c.chOut) << c.ch;
        EXPECT_EQ (r.note.load(), c.noteOut) << c.note;
        EXPECT_EQ (r.ccX.load(), c.ccOut) << c.cc;
        EXPECT_EQ (r.ccY.load(), c.ccOut) << c.cc;
        EXPECT_EQ (r.wires.load(), 63);
        EXPECT_EQ (live.midiOut.load(), 0);
        EXPECT_EQ (live.ccHz.load(), 99); // used within 10..60 by the reader
        EXPECT_EQ (live.rows[0].note.load(), 36); // other rows take the map's too
    }
}

TEST (WireMap, RoundHalfEven)
{
    struct Case { double x; int r; };
    // Ties go to the even neighbour on both sides of zero, so 12.5 gives 12 and -3.5 gives -4.
    // Values beyond int saturate at its limits and NaN gives 0, since converting them directly
    // would be undefined behaviour.
    const Case cases[] = { { 12.5, 12 }, { 13.5, 14 }, { 93.47, 93 }, { 63.5, 64 }, { -2.5, -2 }, { -3.5, -4 },
                           { 0.49999, 0 }, { 1e12, 2147483647 }, { -1e12, -2147483647 - 1 }, { std::nan (""), 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (wire::roundHalfEven (c.x), c.r) << c.x;
}

// ------------------------------------------------------------- fire

TEST (WireOut, FireSendsTriggerNotesAsATable)
{
    // Inputs for one fire() on a fresh WireOut, and the exact MIDI it must add. The sub index
    // stays 0 and the offset 17 throughout.
    struct Case
    {
        const char* what;
        int source;
        int wires;
        bool midi;
        float value;
        int lane;
        std::vector<Midi> expected;
    };
    // Status is 0x90 plus the channel less one, so channel 5 gives 0x94. Velocity is value times
    // 127 rounded half to even: 0.736 gives 93.47, so 93, and 0.5 gives 63.5, so 64. The floor is
    // 1 because a note-on with velocity 0 means note-off; NaN lands there too. For source 6 the
    // lane raises the note, 48 to 49.
    const Case cases[] = {
        { "wind, no wires", 0, 0, true, 0.736f, 0, {} },
        { "wind, note wire", 0, 4, true, 0.736f, 0, { { 0x94, 36, 93, 17 } } },
        { "wind, MIDI off", 0, 4, false, 0.736f, 0, {} },
        { "thunder", 2, 4, true, 1.0f, 0, { { 0x95, 24, 127, 17 } } },
        { "dawn", 6, 4, true, 1.0f, 0, { { 0x96, 48, 127, 17 } } },
        { "dusk", 6, 4, true, 1.0f, 1, { { 0x96, 49, 127, 17 } } },
        { "hand", 7, 4, true, 0.5f, 0, { { 0x97, 60, 64, 17 } } },
        { "weak", 0, 4, true, 0.001f, 0, { { 0x94, 36, 1, 17 } } },
        { "not a number", 0, 4, true, std::nanf (""), 0, { { 0x94, 36, 1, 17 } } },
        { "too strong", 0, 4, true, 3.0f, 0, { { 0x94, 36, 127, 17 } } },
        { "rain plays through its notes", 1, 4 | 32, true, 1.0f, 0, {} },
        { "bugs", 3, 63, true, 1.0f, 0, {} },
        { "water", 4, 63, true, 1.0f, 0, {} },
        { "far", 5, 63, true, 1.0f, 1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wire::LiveMap map;
        setWires (map, c.source, c.wires);
        auto out = std::make_unique<WireOut>();
        juce::MidiBuffer midi;
        out->fire (c.source, c.value, c.lane, 0, 17, map, c.midi, midi);

        EXPECT_EQ (eventsOf (midi), c.expected);
        // The meter lights at full whatever the value or the wires, and reading it clears it,
        // hence 1 and then 0.
        EXPECT_EQ (out->takeMeter (c.source), 1.0f);
        EXPECT_EQ (out->takeMeter (c.source), 0.0f);
        const bool notes = ! c.expected.empty();
        // A held record exists only if a note-on really went out; without one there is nothing to
        // end later.
        EXPECT_EQ (out->heldTrig[c.source].active, notes);
        if (notes)
        {
            // The length is in samples: 5760 is 0.12 s at 48000 Hz. prepare() has not been called
            // here, so this also pins the rate a new WireOut assumes.
            EXPECT_EQ (out->heldTrig[c.source].countdown, 5760);
            EXPECT_EQ (out->heldTrig[c.source].note, c.expected[0].data1);
            // The record keeps the channel as 1 to 16, whereas the status byte's low nibble holds
            // 0 to 15.
            EXPECT_EQ (out->heldTrig[c.source].channel, (c.expected[0].status & 0x0F) + 1);
        }
        // Only the OSC trigger wire queues a trigger.
        EXPECT_EQ (out->writeIndex.load(), (c.wires & 32) != 0 ? 1 : 0);
    }
}

TEST (WireOut, RetriggerEndsTheSoundingNoteFirst)
{
    wire::LiveMap map;
    setWires (map, 0, 4);
    auto out = std::make_unique<WireOut>();
    out->prepare (48000.0);

    juce::MidiBuffer first, second;
    out->fire (0, 0.736f, 0, 0, 100, map, true, first);
    EXPECT_EQ (out->heldTrig[0].countdown, 5760);

    // 1024 samples later the note is still held. The row meanwhile moved to
    // channel 9 and note 40: the note-off goes where the note-on went.
    map.rows[0].ch.store (9);
    map.rows[0].note.store (40);
    // Stands in for a block of 1024 samples passing, leaving 4736 on the countdown, so the note is
    // still sounding when the next fire arrives.
    out->heldTrig[0].countdown -= 1024;
    out->fire (0, 0.5f, 0, 0, 3, map, true, second);
    // 0x84 is a note-off on channel 5 for note 36, both taken from the held record; 0x98 is the
    // new note-on from the edited row. Reading the row for the note-off would leave the first note
    // hanging.
    const std::vector<Midi> expected = { { 0x84, 36, 0, 3 }, { 0x98, 40, 64, 3 } };
    EXPECT_EQ (eventsOf (second), expected);
    EXPECT_EQ (out->heldTrig[0].channel, 9);
    EXPECT_EQ (out->heldTrig[0].note, 40);
    EXPECT_EQ (out->heldTrig[0].countdown, 5760);

    // A channel out of range in the row (the wires page stores plainly) is
    // sent on 1 or 16.
    map.rows[2].ch.store (0);
    setWires (map, 2, 4);
    juce::MidiBuffer third;
    out->fire (2, 1.0f, 0, 0, 0, map, true, third);
    map.rows[2].ch.store (40);
    out->fire (2, 1.0f, 0, 0, 1, map, true, third);
    // Channel 0 goes out as 1 (0x90) and 40 as 16 (0x9F). The second fire must first end the note
    // on the clamped channel 1, so the record has to hold the channel as sent and not as stored in
    // the row.
    const std::vector<Midi> clamped = { { 0x90, 24, 127, 0 }, { 0x80, 24, 0, 1 }, { 0x9F, 24, 127, 1 } };
    EXPECT_EQ (eventsOf (third), clamped);

    // A preparation marks sounding notes for release and clears the cursors;
    // the note length follows the new rate.
    out->tickCursor[3] = 77;
    out->prepare (44100.0);
    EXPECT_TRUE (out->heldTrig[0].releaseNow);
    EXPECT_TRUE (out->heldTrig[2].releaseNow);
    // Source 6 has not fired, so it has no sounding note to mark.
    EXPECT_FALSE (out->heldTrig[6].releaseNow);
    EXPECT_EQ (out->tickCursor[3], 0u);
    juce::MidiBuffer fourth;
    out->fire (0, 1.0f, 0, 0, 0, map, true, fourth);
    // Firing again settles the pending release and starts a full count at the new rate: 0.12 s at
    // 44100 Hz is 5292 samples.
    EXPECT_FALSE (out->heldTrig[0].releaseNow);
    EXPECT_EQ (out->heldTrig[0].countdown, 5292);
}

TEST (WireOut, SourceOutOfRangeIsIgnored)
{
    wire::LiveMap map;
    auto out = std::make_unique<WireOut>();
    juce::MidiBuffer midi;
    // Covers the values just outside 0 to 7 on both sides and one far beyond.
    for (int s : { -1, 8, 1000 })
    {
        out->fire (s, 1.0f, 0, 0, 0, map, true, midi);
        EXPECT_EQ (out->takeMeter (s), 0.0f);
    }
    EXPECT_TRUE (midi.isEmpty());
    // Confirms that the rejected sources did not light a neighbour's meter either.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (out->takeMeter (s), 0.0f);
    EXPECT_EQ (out->writeIndex.load(), 0);
}

// ------------------------------------------------------------- the ring

TEST (WireOut, TriggerRingKeepsOneSlotFreeAndDropsTheNewcomer)
{
    wire::LiveMap map;
    // Only the trigger bit is set, so fire() adds no MIDI and the buffer is still empty at the end
    // of the test.
    for (int s = 0; s < 8; ++s)
        setWires (map, s, 32);
    auto out = std::make_unique<WireOut>();
    juce::MidiBuffer midi;

    // Packing: source, velocity, lane, sub.
    out->fire (7, 0.5f, 0, 3, 0, map, true, midi);
    out->fire (6, 1.0f, 1, 0, 0, map, true, midi);
    out->fire (5, 0.6f, 1, 0, 0, map, true, midi);
    out->fire (0, 0.0f, 300, 260, 0, map, true, midi);
    struct Packed { int source, velocity, lane, sub; };
    // Lane and sub keep their low eight bits, so 300 arrives as 44 and 260 as 4. Velocity follows
    // the MIDI rule: 0.6 gives 76.2, so 76, and 0.0 is raised to 1.
    const Packed packed[] = { { 7, 64, 0, 3 }, { 6, 127, 1, 0 }, { 5, 76, 1, 0 }, { 0, 1, 300 & 255, 260 & 255 } };
    std::vector<WireOut::Trig> got;
    // Returns how many triggers it handed over, oldest first.
    EXPECT_EQ (out->drainTriggers ([&] (WireOut::Trig t) { got.push_back (t); }), 4);
    ASSERT_EQ (got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (WireOut::trigSource (got[i]), packed[i].source);
        EXPECT_EQ (WireOut::trigVelocity (got[i]), packed[i].velocity);
        EXPECT_EQ (WireOut::trigLane (got[i]), packed[i].lane);
        EXPECT_EQ (WireOut::trigSub (got[i]), packed[i].sub);
    }
    EXPECT_EQ (out->drainTriggers ([] (WireOut::Trig) {}), 0);

    // With the sender stopped the ring takes 127 and drops the 128th, which
    // still lights its meter.
    for (int i = 0; i < 128; ++i)
        out->fire (i % 8, 1.0f, 0, i & 0xFF, 0, map, true, midi);
    EXPECT_EQ (out->takeMeter (7), 1.0f);
    got.clear();
    EXPECT_EQ (out->drainTriggers ([&] (WireOut::Trig t) { got.push_back (t); }), 127);
    // The subs run from 0 to 126, which shows that the newest trigger was lost and the queued ones
    // were not overwritten. Four triggers went through earlier, so this batch starts at the fifth
    // slot and wraps round.
    for (int i = 0; i < 127; ++i)
        ASSERT_EQ (WireOut::trigSub (got[(size_t) i]), i);

    // Drained, it accepts again, across the end of the ring.
    for (int i = 0; i < 10; ++i)
        out->fire (2, 0.5f, 0, 200 + i, 0, map, true, midi);
    got.clear();
    EXPECT_EQ (out->drainTriggers ([&] (WireOut::Trig t) { got.push_back (t); }), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (WireOut::trigSub (got[(size_t) i]), 200 + i);
    EXPECT_TRUE (midi.isEmpty());
}

// One thread fires (the audio block), another drains and reads the meters
// and lanes (the OSC sender and the wires page), a third edits the map.
// Every trigger arrives once and in order. Run under ThreadSanitizer to
// check the hand-over.
TEST (WireOut, ProducerAndConsumerThreads)
{
    // Far more than the ring holds, so it wraps many times, yet below 65536, so lane and sub
    // together give each trigger its own number: the last, 19999, is lane 78 and sub 31.
    constexpr int total = 20000;
    wire::LiveMap map;
    setWires (map, 7, 32);
    auto out = std::make_unique<WireOut>();
    // Ends the editor thread once the producer has placed its last trigger.
    std::atomic<bool> producing { true };

    std::thread producer ([&] {
        juce::MidiBuffer midi;
        for (int i = 0; i < total;)
        {
            // Only this thread advances writeIndex, so a change across the call means that the
            // trigger was accepted. If it is unchanged the trigger was dropped, and the same i is
            // tried again.
            const int before = out->writeIndex.load();
            // The lane is a plain latest value that orders nothing else, so relaxed access is
            // enough.
            out->x[7].store ((float) (i % 100) / 100.0f, std::memory_order_relaxed);
            out->fire (7, 0.5f, (i >> 8) & 0xFF, i & 0xFF, 0, map, true, midi);
            if (out->writeIndex.load() != before)
                ++i;
            else
                std::this_thread::yield(); // full: wait for the consumer
        }
        producing.store (false);
    });

    std::thread editor ([&] {
        wire::Map m;
        // Each set() rewrites the whole map, so the trigger bit has to be in this copy. Without it
        // fire() would stop queueing, the producer would retry for good and the test would hang.
        m.rows[7].wires = 32;
        while (producing.load())
        {
            // Steps through channels 1 to 16 and back to 1, so the row keeps changing while fire()
            // runs.
            m.rows[7].ch = m.rows[7].ch % 16 + 1;
            map.set (m);
            std::this_thread::yield();
        }
    });

    int received = 0;
    bool inOrder = true;
    float lanes = 0.0f;
    // This has to finish before the joins: the producer can only place its last triggers while the
    // ring is being drained.
    while (received < total)
    {
        out->drainTriggers ([&] (WireOut::Trig t) {
            const int expected = received++;
            inOrder = inOrder && WireOut::trigSource (t) == 7 && WireOut::trigSub (t) == (expected & 0xFF)
                      && WireOut::trigLane (t) == ((expected >> 8) & 0xFF);
        });
        // The result is ignored; the call is here to clear the meter while fire() is setting it on
        // the other thread.
        out->takeMeter (7);
        lanes += out->x[7].load (std::memory_order_relaxed);
        std::this_thread::yield();
    }
    producer.join();
    editor.join();

    EXPECT_TRUE (inOrder);
    EXPECT_EQ (received, total);
    EXPECT_EQ (out->drainTriggers ([] (WireOut::Trig) {}), 0);
    EXPECT_GE (lanes, 0.0f);
}

// ------------------------------------------------------------- naming

TEST (WireNames, SourceWordsNamesAndHints)
{
    const char* addr[8] = { "wind", "rain", "thunder", "bugs", "water", "far", "day", "hand" };
    for (int s = 0; s < 8; ++s)
        EXPECT_STREQ (wire::sourceAddr (s), addr[s]);

    // Every world row is complete and distinct where the worlds differ; the
    // x and y rows and the day and hand do not change with the world.
    for (int world = 0; world < 6; ++world)
    {
        for (int s = 0; s < 8; ++s)
        {
            for (int lane = 0; lane < 3; ++lane)
            {
                // Wrapped in std::string so that the text is compared and not the pointers.
                ASSERT_NE (std::string (wire::laneName (world, s, lane)), "");
                ASSERT_NE (std::string (wire::laneHint (world, s, lane)), "");
            }
            // World 0 serves as the reference: the names in lane 0 and the hints in lane 1 must
            // read the same in all six worlds.
            EXPECT_STREQ (wire::laneName (world, s, 0), wire::laneName (0, s, 0));
            EXPECT_STREQ (wire::laneHint (world, s, 1), wire::laneHint (0, s, 1));
            ASSERT_NE (std::string (wire::sourceName (world, s)), "");
        }
        EXPECT_STREQ (wire::sourceName (world, 6), "DAY");
        EXPECT_STREQ (wire::sourceName (world, 7), "HAND");
        EXPECT_STREQ (wire::laneName (world, 6, 2), "DAWN/DUSK");
        EXPECT_STREQ (wire::laneHint (world, 7, 2), "each fling");
    }

    struct Spot { int world, source, lane; const char* name; const char* hint; };
    const Spot spots[] = {
        { 0, 0, 0, "GUST", "how hard it blows" },
        { 0, 7, 0, "BEND", "your finger's pull" },
        { 0, 3, 1, "HEIGHT", "where the swarm sits" },
        { 0, 6, 1, "CLIMATE", "the weather a grip left" },
        { 0, 5, 2, "HORN", "a car, the horn" },
        { 1, 4, 2, "KNOCKS", "each knock on the hull" },
        { 2, 5, 2, "DRONE", "a tumble, the drone" },
        { 3, 0, 2, "FLARE", "each flare of the fire" },
        { 3, 2, 2, "STRIKE", "each strike outside" },
        { 4, 5, 2, "SONG", "a crack run, the lake's song" },
        { 5, 2, 2, "SFERIC", "each sferic" },
        { 5, 5, 2, "PIPS", "a pass, the time pips" },
        { 5, 1, 7, "TWEEKS", "each tweek" },   // any lane above 1 is the trigger
        { 4, 3, -1, "HOWLS", "the pack waking" }, // so is a negative one
    };
    for (const auto& s : spots)
    {
        EXPECT_STREQ (wire::laneName (s.world, s.source, s.lane), s.name);
        EXPECT_STREQ (wire::laneHint (s.world, s.source, s.lane), s.hint);
    }

    struct Name { int world, source; const char* name; };
    const Name names[] = { { 0, 0, "WIND" }, { 1, 3, "POD" }, { 2, 2, "ROCKFALL" }, { 3, 4, "KETTLE" },
                           { 4, 5, "ICE SHEET" }, { 4, 2, "THUNDERSNOW" }, { 5, 5, "SATELLITES" }, { 5, 0, "STATIC" } };
    for (const auto& n : names)
        EXPECT_STREQ (wire::sourceName (n.world, n.source), n.name);

    // A world outside 1..5 reads the meadow's words.
    for (int world : { -1, 6, 1000, -2147483647 - 1 })
    {
        // The worlds tried include the smallest int, so the range check must come before any index
        // arithmetic.
        EXPECT_STREQ (wire::sourceName (world, 5), "FAR");
        EXPECT_STREQ (wire::laneName (world, 0, 2), "SQUALL");
        EXPECT_STREQ (wire::laneHint (world, 4, 2), "each chuff");
    }

    // A source outside 0..7 never reads outside a table.
    for (int s : { -1, 8, 99, -2147483647 - 1, 2147483647 })
    {
        // The fallbacks differ by function: "src" for the address and the source name, "?" for a
        // lane name and an empty string for a hint. Each is a real string, so a caller can print
        // it without a null check.
        EXPECT_STREQ (wire::sourceAddr (s), "src");
        EXPECT_STREQ (wire::sourceName (2, s), "src");
        EXPECT_STREQ (wire::laneName (2, s, 0), "?");
        EXPECT_STREQ (wire::laneHint (2, s, 2), "");
    }
}
