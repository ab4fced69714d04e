// What leaves the processor as MIDI: the internal notes re-addressed through
// the wire rows, microtonal keys as twelve-tone notes, wire triggers at their
// lead time, the hand's flings, controller lanes, and no note left hanging.
#include "music/MusicalSystems.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
using namespace halc::wire;

std::unique_ptr<HalcyraProcessor> preparedProcessor (int block, uint64_t seed = 0x5EED, bool run = true, int worldIndex = 0)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (run);
    p->world.seedRequest.store (seed);
    p->world.requestedWorld.store (worldIndex);
    p->setRateAndBufferSizeDetails (kRate, block);
    p->prepareToPlay (kRate, block);
    return p;
}

// The heard sample at the end of the last block.
int64_t heardAtEnd (const HalcyraProcessor& p)
{
    return (int64_t) p.world.renderedSamples.load() - (int64_t) std::trunc (p.world.playPosition.load());
}

struct Event
{
    int64_t time;
    int status, a, b;

    int channel() const { return (status & 0x0F) + 1; }
    int kind() const { return status & 0xF0; }
    bool isOn() const { return kind() == 0x90 && b > 0; }
    bool isOff() const { return kind() == 0x80 || (kind() == 0x90 && b == 0); }
    bool isCc() const { return kind() == 0xB0; }

    bool operator== (const Event& o) const { return time == o.time && status == o.status && a == o.a && b == o.b; }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << "{" << e.time << " 0x" << std::hex << e.status << std::dec << " " << e.a << " " << e.b << "}";
}

void collect (const juce::MidiBuffer& midi, int64_t start, std::vector<Event>& out)
{
    for (const auto meta : midi)
        if (meta.numBytes >= 3)
            out.push_back ({ start + meta.samplePosition, meta.data[0], meta.data[1], meta.data[2] });
}

Event on (int64_t t, int ch, int key, int vel) { return { t, 0x90 | (ch - 1), key, vel }; }
Event off (int64_t t, int ch, int key, int vel = 0) { return { t, 0x80 | (ch - 1), key, vel }; }

// One block as the host plays it, with the internal notes seen before they
// pass the wires.
struct Block
{
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<Event> internal, out;
    bool played = false;

    explicit Block (int n) : audio (2, n) {}

    void play (HalcyraProcessor& p, int64_t start = 0)
    {
        internal.clear();
        out.clear();
        played = probe (p).playWorldIntoBlock (audio, midi);
        collect (midi, start, internal);
        if (played)
            probe (p).dispatchBlockMidi (midi, audio.getNumSamples());
        collect (midi, start, out);
    }
};

// Note-ons and note-offs of one output, checked as they come.
struct Pairing
{
    bool sounding[17][128] = {};
    std::vector<std::string> faults;
    int noteOns = 0;

    void feed (const Event& e)
    {
        if (! e.isOn() && ! e.isOff())
            return;
        bool& s = sounding[e.channel()][e.a];
        std::ostringstream where;
        where << e;
        if (e.isOn())
        {
            ++noteOns;
            if (s)
                faults.push_back ("second note-on for a sounding note " + where.str());
            s = true;
        }
        else
        {
            if (! s)
                faults.push_back ("note-off for a silent note " + where.str());
            s = false;
        }
    }

    int stillSounding() const
    {
        int n = 0;
        for (auto& ch : sounding)
            for (bool s : ch)
                n += s ? 1 : 0;
        return n;
    }
};

int fold (int note)
{
    while (note > 127)
        note -= 12;
    while (note < 0)
        note += 12;
    return note;
}

// The internal channel of each note source, and the sources whose wire
// triggers are notes.
int internalChannelOf (int source)
{
    switch (source)
    {
        case waterSource: return 1;
        case rainSource: return 2;
        case bugsSource: return 3;
        case farSource: return 4;
        default: return 0;
    }
}

// A rendered but not yet dispatched tick of `source` carries a trigger; every
// other rendered tick of that source carries none.
int64_t plantTrigger (HalcyraProcessor& p, int source, int64_t tick, float strength, uint8_t variant)
{
    const auto newest = (int64_t) p.world.renderedSamples.load() / halc::World::tickSamples;
    for (int64_t t = (int64_t) p.wireOut.tickCursor[source] + 1; t <= newest; ++t)
        p.world.wireTicks[t % halc::World::traceSize].trig[source] = 0.0f;
    auto& w = p.world.wireTicks[tick % halc::World::traceSize];
    w.trig[source] = strength;
    w.variant[source] = variant;
    return tick;
}

int velocityOf (double strength)
{
    return std::clamp (halc::wire::roundHalfEven (127.0 * strength), 1, 127);
}
} // namespace

//==============================================================================

TEST (MidiRouting, RowsReaddressTheInternalNotes)
{
    // The re-addressing alone, on internal MIDI written by hand: the world is
    // not prepared, the transport stands, so no tick, trigger or controller
    // gets in the way.
    auto p = std::make_unique<HalcyraProcessor>();
    auto& rows = p->wireMap.rows;
    rows[waterSource].oct = 3;
    rows[bugsSource].oct = -3;
    rows[farSource].wires = 0; // the horizon's notes stay inside

    auto run = [&p] (std::vector<Event> in) {
        juce::MidiBuffer midi;
        for (const auto& e : in)
        {
            const juce::uint8 bytes[3] = { (juce::uint8) e.status, (juce::uint8) e.a, (juce::uint8) e.b };
            midi.addEvent (bytes, 3, (int) e.time);
        }
        probe (*p).dispatchBlockMidi (midi, 512);
        std::vector<Event> out;
        collect (midi, 0, out);
        return out;
    };

    using V = std::vector<Event>;
    // rain an octave down on its row's channel; folding by whole octaves;
    // a row without its note wire lets nothing out, not even the note-off
    EXPECT_EQ (run ({ on (10, 2, 60, 100), on (11, 1, 120, 90), on (12, 3, 10, 80), on (13, 4, 64, 70) }),
               (V { on (10, 2, 48, 100), on (11, 1, 120, 90), on (12, 3, 10, 80) }));
    EXPECT_EQ (run ({ off (5, 4, 64), off (6, 1, 120, 64), { 7, 0x92, 10, 0 } }), (V { off (6, 1, 120, 64), off (7, 3, 10, 0) }));

    // a row changed while its note sounds: the note ends where it began
    EXPECT_EQ (run ({ on (0, 2, 62, 99) }), (V { on (0, 2, 50, 99) }));
    rows[rainSource].ch = 9;
    rows[rainSource].oct = 1;
    EXPECT_EQ (run ({ off (3, 2, 62), on (4, 2, 62, 98) }), (V { off (3, 2, 50), on (4, 9, 74, 98) }));
    EXPECT_EQ (run ({ off (1, 2, 62) }), (V { off (1, 9, 74) }));

    // two internal notes meeting on one output note: the second is dropped
    // with its note-off, the first one's note-off ends the output note
    rows[waterSource].ch = 9;
    rows[waterSource].oct = 0;
    EXPECT_EQ (run ({ on (0, 2, 50, 90), on (1, 1, 62, 91) }), (V { on (0, 9, 62, 90) }));
    EXPECT_EQ (run ({ off (2, 1, 62), off (3, 2, 50) }), (V { off (3, 9, 62) }));

    // a key already routed is not routed again, and its second note-off finds nothing
    EXPECT_EQ (run ({ on (0, 1, 40, 90), on (1, 1, 40, 91), off (2, 1, 40), off (3, 1, 40) }),
               (V { on (0, 9, 40, 90), off (2, 9, 40), off (3, 1, 40) }));

    // the MIDI switch off: nothing starts, what sounds still ends
    EXPECT_EQ (run ({ on (0, 3, 70, 90), on (1, 9, 70, 90) }), (V { on (0, 3, 34, 90), on (1, 9, 70, 90) }));
    p->wireMap.midiOut = 0;
    EXPECT_EQ (run ({ on (0, 3, 72, 90), on (0, 9, 71, 90), off (5, 3, 70), off (6, 9, 70), off (7, 3, 72), off (8, 9, 71) }),
               (V { off (5, 3, 34), off (6, 9, 70) }));
    p->wireMap.midiOut = 1;

    // anything that is not a note passes as it is
    EXPECT_EQ (run ({ { 9, 0xB4, 7, 100 }, { 10, 0xE0, 0, 64 } }), (V { { 9, 0xB4, 7, 100 }, { 10, 0xE0, 0, 64 } }));
}

TEST (MidiRouting, NotesLightTheGlowOfTheirVoiceEvenWithMidiOff)
{
    const int n = 512;
    auto p = preparedProcessor (n);
    Block b (n);
    for (int i = 0; i < 2; ++i)
        b.play (*p);

    // channel 9 is none of the agents': its notes glow on the last slot
    p->wireMap.midiOut = 0;
    for (auto& v : p->voiceLevels)
        v = 0.0f;
    auto& q = p->world.events;
    q.post (heardAtEnd (*p) + 10, 65, 100, 9, true);
    b.play (*p);
    EXPECT_EQ (p->voiceNotes[4], 5);
    EXPECT_EQ (p->voiceSteps[4], 65);
    EXPECT_EQ (p->voiceLevels[4], 1.0f);
    for (const auto& e : b.out)
        EXPECT_FALSE (e.isOn()) << e;

    // a healed block lights nothing
    p->wireMap.midiOut = 1;
    p->voiceLevels[4] = 0.0f;
    const auto h = heardAtEnd (*p);
    q.post (h + 10, 67, 100, 9, true);
    auto& ring = p->world.rings[1];
    ring.left[(size_t) ((h + 50) & ring.mask)] = std::nanf ("");
    b.play (*p);
    ASSERT_FALSE (b.played);
    EXPECT_EQ (p->voiceLevels[4], 0.0f);
    EXPECT_EQ (p->voiceSteps[4], 65);
    for (const auto& e : b.out)
        EXPECT_FALSE (e.isOn()) << "a healed block starts no note " << e;
}

TEST (MidiRender, EveryWorldKeepsItsNotesPairedAndOnTheRows)
{
    // Every wire on, octaves that fold, and everything that could leave a
    // note hanging: a stop, rows changed under sounding notes, the MIDI
    // switch turned off, a heal, a world change and a reseed.
    const int n = 512;
    const int blocksPerSecond = (int) (kRate / n);
    for (int w = 0; w < halc::numWorlds; ++w)
    {
        SCOPED_TRACE ("world " + std::to_string (w));
        auto p = preparedProcessor (n, 0x1000 + (uint64_t) w, true, w);
        Map map;
        for (auto& row : map.rows)
            row.wires = 63;
        map.rows[rainSource].oct = 3;
        map.rows[bugsSource].oct = -3;
        map.rows[farSource].oct = -1;
        map.rows[waterSource].oct = 0;
        map.rows[windSource].lead = 0.05f;
        p->wireMap.set (map);

        Pairing pairing;
        int ccs = 0, triggerNotes = 0;
        Block b (n);
        const int seconds = 14;
        for (int i = 0; i < seconds * blocksPerSecond; ++i)
        {
            const double s = (double) i / blocksPerSecond;
            auto at = [&] (double when) { return i == (int) (when * blocksPerSecond); };
            if (at (3.0))
                p->running.store (false);
            if (at (4.0))
                p->running.store (true);
            if (at (5.0))
            {
                map.rows[rainSource].ch = 9;
                map.rows[rainSource].oct = -2;
                map.rows[waterSource].oct = 2;
                map.rows[bugsSource].ch = 10;
                p->wireMap.set (map);
            }
            if (at (6.5))
                p->wireMap.midiOut = 0;
            if (at (7.5))
                p->wireMap.midiOut = 1;
            if (at (8.0))
            {
                auto& ring = p->world.rings[2];
                ring.left[(size_t) ((heardAtEnd (*p) + 100) & ring.mask)] = std::nanf ("");
            }
            if (at (9.0))
                p->world.requestedWorld.store ((w + 1) % halc::numWorlds);
            if (at (11.0))
                p->world.seedRequest.store (0xABCDEFull + (uint64_t) w);
            const bool midiOn = p->wireMap.midiOut.load() != 0;

            b.play (*p, (int64_t) i * n);
            if (at (8.0))
            {
                EXPECT_FALSE (b.played) << "the poisoned block heals";
            }

            for (const auto& e : b.out)
            {
                pairing.feed (e);
                if (e.isCc())
                {
                    ++ccs;
                    bool named = false;
                    for (const auto& row : map.rows)
                        named = named || (row.ch == e.channel() && (row.ccX == e.a || row.ccY == e.a));
                    EXPECT_TRUE (named) << "controller on no row " << e;
                    EXPECT_TRUE (midiOn) << e;
                    continue;
                }
                if (! e.isOn())
                    continue;
                EXPECT_TRUE (midiOn) << "a note started with the MIDI switch off " << e;

                // Each note-on is a trigger note or an internal note moved as its row says.
                bool explained = false;
                for (int src = 0; src < numSources && ! explained; ++src)
                {
                    const auto& row = map.rows[src];
                    if (row.ch != e.channel())
                        continue;
                    const int inCh = internalChannelOf (src);
                    if (inCh == 0)
                    {
                        explained = e.a == row.note || (src == daySource && e.a == row.note + 1);
                        triggerNotes += explained ? 1 : 0;
                        continue;
                    }
                    for (const auto& in : b.internal)
                        explained = explained
                                    || (in.isOn() && in.time == e.time && in.channel() == inCh && fold (in.a + 12 * row.oct) == e.a);
                }
                EXPECT_TRUE (explained) << "note-on on no row " << e << " at " << s << " s";
            }
        }

        // Stopped, every note ends.
        p->running.store (false);
        for (int i = 0; i < blocksPerSecond; ++i)
        {
            b.play (*p, (int64_t) (seconds * blocksPerSecond + i) * n);
            for (const auto& e : b.out)
            {
                pairing.feed (e);
                EXPECT_FALSE (e.isOn() || e.isCc()) << "stopped " << e;
            }
        }
        EXPECT_EQ (pairing.stillSounding(), 0);
        for (const auto& f : pairing.faults)
            ADD_FAILURE() << f;
        EXPECT_GT (pairing.noteOns - triggerNotes, 20);
        EXPECT_GT (ccs, 20);
    }
}

TEST (MidiMicrotonal, KeysLeaveAsTheNearestTwelveToneNoteOfTheirPitch)
{
    const int n = 512;
    for (const int steps : { 24, 53, 22 })
    {
        SCOPED_TRACE ("degrees " + std::to_string (steps));
        int system = -1;
        for (int i = 0; i < core::kNumBuiltInSystems && system < 0; ++i)
            if (core::getMusicalSystem (i).tuning.degreeCount == steps)
                system = i;
        ASSERT_GE (system, 1);
        const auto& tuning = core::getMusicalSystem (system).tuning;

        // The nearest twelve-tone note of a key's pitch, halves away from zero.
        auto expected = [&tuning] (int key) {
            const int d = key - tuning.refKey;
            const int o = (int) std::floor ((double) d / tuning.degreeCount);
            const int j = d - o * tuning.degreeCount;
            const double hz = tuning.refHz * std::pow (2.0, (o * tuning.periodCents + tuning.cents[(size_t) j]) / 1200.0);
            return std::clamp ((int) std::round (12.0 * std::log2 (hz / 440.0) + 69.0), 0, 127);
        };

        auto p = preparedProcessor (n);
        {
            const juce::SpinLock::ScopedLockType lock (p->stateLock);
            p->scaleManager.setSystemIndex (system);
        }
        Block b (n);
        b.play (*p);
        ASSERT_TRUE (p->world.lens.micro);

        // Keys posted one after another on a channel no agent uses; keys far
        // outside the MIDI range keep their pitch.
        const int keys[] = { -90, -1, 0, 40, 68, 69, 70, 127, 128, 160, 229 };
        std::vector<Event> want, got;
        auto& q = p->world.events;
        const auto h = heardAtEnd (*p);
        for (size_t i = 0; i < std::size (keys); ++i)
        {
            const auto t = h + 40 * (int64_t) i;
            q.post (t + 5, keys[i], 100, 9, true);
            q.post (t + 25, keys[i], 0, 9, false);
            want.push_back (on (t + 5 - h, 9, expected (keys[i]), 100));
            want.push_back (off (t + 25 - h, 9, expected (keys[i])));
        }
        b.play (*p);
        collect (b.midi, 0, got);
        got.erase (std::remove_if (got.begin(), got.end(), [] (const Event& e) { return e.channel() != 9; }), got.end());
        EXPECT_EQ (got, want);
        if (steps == 24)
        {
            EXPECT_EQ (expected (70), 70); // 69.5 rounds away from zero
            EXPECT_EQ (expected (68), 69); // 68.5 likewise
        }

        // A note-on under the tuning ends as the same note when the tuning
        // has gone back to twelve tones before its note-off.
        const auto h2 = heardAtEnd (*p);
        q.post (h2 + 5, 229, 100, 9, true);
        b.play (*p);
        {
            const juce::SpinLock::ScopedLockType lock (p->stateLock);
            p->scaleManager.setSystemIndex (0);
        }
        q.post (heardAtEnd (*p) + 5, 229, 0, 9, false);
        b.play (*p);
        ASSERT_FALSE (p->world.lens.micro);
        std::vector<Event> ended;
        collect (b.midi, 0, ended);
        EXPECT_NE (std::find (ended.begin(), ended.end(), off (5, 9, expected (229))), ended.end());
    }
}

TEST (MidiMicrotonal, AgentNotesAreTheNearestNotesOfTheirSnappedPitches)
{
    const int n = 512;
    for (const int steps : { 24, 53, 22 })
    {
        SCOPED_TRACE ("degrees " + std::to_string (steps));
        int system = -1;
        for (int i = 0; i < core::kNumBuiltInSystems && system < 0; ++i)
            if (core::getMusicalSystem (i).tuning.degreeCount == steps)
                system = i;
        ASSERT_GE (system, 1);

        auto p = std::make_unique<HalcyraProcessor>();
        {
            const juce::SpinLock::ScopedLockType lock (p->stateLock);
            p->scaleManager.setSystemIndex (system);
        }
        p->world.seedRequest.store (0x77);
        p->setRateAndBufferSizeDetails (kRate, n);
        p->prepareToPlay (kRate, n); // the whole pre-roll under the tuning

        const auto& lens = p->world.lens;
        auto nearest = [&lens] (int key) {
            return std::clamp ((int) std::round (12.0 * std::log2 (lens.keyHz (key) / 440.0) + 69.0), 0, 127);
        };

        Block b (n);
        int checked = 0;
        for (int i = 0; i < 8 * (int) (kRate / n); ++i)
        {
            // The note-ons drained in this block and the notes they may give.
            struct Pending
            {
                int slot, key, channel;
                int64_t time;
            };
            std::vector<Pending> before;
            for (int s = 0; s < halc::EventQueue::capacity; ++s)
            {
                const auto& slot = p->world.events.slots[s];
                if (slot.used && slot.isNoteOn)
                    before.push_back ({ s, slot.note, slot.channel, slot.time });
            }
            std::map<int, std::set<int>> allowed; // channel -> notes
            b.play (*p);
            ASSERT_TRUE (lens.micro);
            for (const auto& e : before)
            {
                const auto& slot = p->world.events.slots[e.slot];
                if (! slot.used || slot.time != e.time || slot.note != e.key)
                    allowed[e.channel].insert (nearest (e.key));
            }

            for (const auto& e : b.internal)
            {
                if (! e.isOn())
                    continue;
                ++checked;
                EXPECT_EQ (allowed[e.channel()].count (e.a), 1u) << e;
            }
        }
        EXPECT_GT (checked, 10);
    }
}

TEST (MidiWires, TriggersLeaveTheirLeadTimeAndOneBlockBeforeTheyAreHeard)
{
    const int n = 512;
    for (const float lead : { 0.0f, 0.1f, 0.5f })
    {
        SCOPED_TRACE ("lead " + std::to_string (lead));
        auto p = preparedProcessor (n);
        Map map;
        map.rows[daySource].wires = notesWire;
        map.rows[daySource].lead = lead;
        p->wireMap.set (map);
        Block b (n);
        for (int i = 0; i < 3; ++i)
            b.play (*p);

        // A dusk trigger a second ahead of the heard position.
        const auto tick = plantTrigger (*p, daySource, heardAtEnd (*p) / 1024 + 47, 0.5f, 1);
        const auto moment = (tick - 1) * 1024; // the first sample of the tick

        std::vector<Event> notes;
        for (int i = 0; i < 200; ++i)
        {
            b.play (*p);
            const auto blockStart = heardAtEnd (*p) - n; // heard sample of offset 0
            for (auto e : b.out)
                if (e.channel() == 7 && ! e.isCc())
                    notes.push_back ({ blockStart + e.time, e.status, e.a, e.b });
        }
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_EQ (notes[0], on (moment - n - (int64_t) std::lround (lead * kRate), 7, 49, 64));
        EXPECT_EQ (notes[1], off (notes[0].time + (int64_t) (0.12 * kRate), 7, 49));
        EXPECT_LE (p->wireOut.tickCursor[daySource], p->world.renderedSamples.load() / 1024);
    }

    // A lead reaching past everything rendered uses the newest rendered tick.
    auto p = preparedProcessor (n);
    p->wireMap.rows[daySource].leadMs = 60000;
    Block b (n);
    for (int i = 0; i < 20; ++i)
    {
        b.play (*p);
        EXPECT_EQ (p->wireOut.tickCursor[daySource], p->world.renderedSamples.load() / 1024);
    }
}

TEST (MidiWires, TriggerNotesEndAfterTheirLengthOrWhenCutOrStopped)
{
    for (const int n : { 512, 8192 })
    {
        SCOPED_TRACE ("block " + std::to_string (n));
        auto p = preparedProcessor (n);
        Block b (n);
        for (int i = 0; i < 3; ++i)
            b.play (*p);
        p->wireMap.rows[windSource].wires = notesWire | oscTrigWire;

        // two triggers one tick apart: the second cuts the first
        const auto first = heardAtEnd (*p) / 1024 + 30;
        plantTrigger (*p, windSource, first, 0.736f, 0);
        p->world.wireTicks[(first + 1) % halc::World::traceSize].trig[windSource] = 1.0f;
        // a strength that is not a number (nor finite) is no trigger
        p->world.wireTicks[(first + 8) % halc::World::traceSize].trig[windSource] = std::nanf ("");
        p->world.wireTicks[(first + 9) % halc::World::traceSize].trig[windSource] = HUGE_VALF;
        // and a third one later, ended by a stop
        p->world.wireTicks[(first + 20) % halc::World::traceSize].trig[windSource] = 0.25f;

        Pairing pairing;
        std::vector<Event> notes;
        int64_t elapsed = 0;
        bool stopped = false;
        for (int i = 0; i < 200 * 512 / n; ++i)
        {
            b.play (*p, elapsed);
            elapsed += n;
            for (const auto& e : b.out)
            {
                if (e.channel() != 5)
                    continue;
                pairing.feed (e);
                notes.push_back (e);
            }
            // with short blocks the transport stops while the third one sounds
            if (n == 512 && ! stopped && notes.size() == 5)
            {
                p->running.store (false);
                stopped = true;
            }
        }
        for (const auto& f : pairing.faults)
            ADD_FAILURE() << f;
        EXPECT_EQ (pairing.stillSounding(), 0);
        ASSERT_EQ (notes.size(), 6u);
        EXPECT_TRUE (notes[0].isOn() && notes[0].a == 36 && notes[0].b == 93) << notes[0];
        EXPECT_EQ (notes[1], off (notes[0].time + 1024, 5, 36));
        EXPECT_EQ (notes[2], on (notes[0].time + 1024, 5, 36, 127));
        EXPECT_EQ (notes[3], off (notes[2].time + 5760, 5, 36)); // 0.12 s from its note-on
        EXPECT_EQ (notes[4], on (notes[0].time + 20 * 1024, 5, 36, 32));
        if (stopped)
        {
            // the stop ends it at the next block's start
            EXPECT_TRUE (notes[5].isOff() && notes[5].a == 36) << notes[5];
            EXPECT_EQ (notes[5].time % n, 0);
            EXPECT_LT (notes[5].time, notes[4].time + 5760);
        }
        else
        {
            EXPECT_EQ (notes[5], off (notes[4].time + 5760, 5, 36));
        }
        // every trigger (and nothing else) also went to OSC
        EXPECT_EQ (p->wireOut.writeIndex.load() - p->wireOut.readIndex.load(), 3);
    }
}

TEST (MidiWires, AFlickOfTheFieldIsAHandTrigger)
{
    const int n = 512;
    for (const bool run : { true, false })
    {
        SCOPED_TRACE (run ? "playing" : "stopped");
        auto p = preparedProcessor (n, 0x5EED, run);
        p->wireMap.rows[handSource].wires = notesWire | oscTrigWire;
        Block b (n);
        for (int i = 0; i < 2; ++i)
            b.play (*p);

        auto& grip = p->world.grips[3];
        grip.grabPos.store ((double) heardAtEnd (*p) + 20000.0); // well inside the rendered history
        grip.held.store (true);
        b.play (*p);
        ASSERT_EQ (grip.shownState.load(), 1);
        grip.flingVel.store (5.0);
        grip.held.store (false);

        std::vector<Event> notes;
        b.play (*p);
        ASSERT_EQ (grip.shownState.load(), 3);
        const double speed = std::abs (grip.shownVel.load());
        for (const auto& e : b.out)
            if (e.channel() == 8)
                notes.push_back (e);
        for (int i = 0; i < 3; ++i) // still coasting: no second trigger
        {
            b.play (*p);
            for (const auto& e : b.out)
                if (e.channel() == 8 && e.isOn())
                    notes.push_back (e);
        }

        if (! run)
        {
            EXPECT_TRUE (notes.empty());
            EXPECT_EQ (p->wireOut.writeIndex.load(), 0);
            continue;
        }
        const double strength = std::clamp ((speed - 0.35) / 7.65 + 0.15, 0.15, 1.0);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0], on (0, 8, 60, velocityOf (strength)));
        ASSERT_EQ (p->wireOut.writeIndex.load(), 1);
        EXPECT_EQ (halc::WireOut::trigSource (p->wireOut.trig[0]), handSource);
        EXPECT_EQ (halc::WireOut::trigSub (p->wireOut.trig[0]), 3);
        EXPECT_EQ (p->wireOut.meter[handSource].load(), 1.0f);
    }
}

TEST (MidiWires, QuantisedNotesAndTriggersFallOnTheHostsGridLines)
{
    struct PlayHead : juce::AudioPlayHead
    {
        double ppq = 0.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (100.0);
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            return info;
        }
    } head;

    const int n = 480;
    auto p = preparedProcessor (n, 0x4242);
    p->setPlayHead (&head);
    p->rawQuant->store (3.0f); // sixteenths: a quarter of a beat
    Map map;
    for (auto& row : map.rows)
        row.wires = notesWire;
    p->wireMap.set (map);

    const double samplesPerBeat = kRate * 60.0 / 100.0;
    const double grid = 0.25 * samplesPerBeat; // 7200 samples
    Block b (n);
    int noteOns = 0;
    for (int i = 0; i < 12 * (int) (kRate / n); ++i)
    {
        head.ppq = (double) i * n / samplesPerBeat;
        const auto start = (int64_t) i * n;
        b.play (*p, start);
        for (const auto& e : b.out)
        {
            if (! e.isOn())
                continue;
            ++noteOns;
            const double lines = (double) e.time / grid;
            EXPECT_NEAR (lines, std::round (lines), 1.0 / grid) << e;
        }
    }
    EXPECT_GT (noteOns, 20);
}

TEST (MidiWires, ControllerLanesFollowTheRateAndTheSolo)
{
    const int n = 64;
    // The hand's x lane follows the finger's pull, which changes every block.
    auto leanFor = [] (int block) { return (float) ((block * 7) % 128) / 127.0f * 2.0f - 1.0f; };

    for (const int hz : { 10, 30, 60, 5, 200 })
    {
        SCOPED_TRACE ("rate " + std::to_string (hz));
        auto p = preparedProcessor (n);
        p->wireMap.rows[handSource].wires = ccXWire;
        p->wireMap.ccHz = hz;
        Block b (n);
        std::vector<Event> ccs;
        const int blocks = 2 * (int) kRate / n;
        for (int i = 0; i < blocks; ++i)
        {
            p->world.touchLean.store (leanFor (i));
            b.play (*p, (int64_t) i * n);
            for (const auto& e : b.out)
                if (e.isCc())
                    ccs.push_back (e);
        }
        const int64_t period = (int64_t) kRate / std::clamp (hz, 10, 60);
        // A pass falls where the countdown crosses zero: one that runs out
        // exactly at a block's end is taken at the block's last sample.
        ASSERT_GE ((int) ccs.size(), 2 * std::clamp (hz, 10, 60));
        ASSERT_LE ((int) ccs.size(), 2 * std::clamp (hz, 10, 60) + 1);
        for (size_t k = 0; k < ccs.size(); ++k)
        {
            EXPECT_NEAR ((double) ccs[k].time, (double) k * period, 1.0);
            EXPECT_EQ (ccs[k].status, 0xB7);
            EXPECT_EQ (ccs[k].a, 34);
            EXPECT_EQ (ccs[k].b, (int) ((ccs[k].time / n * 7) % 128));
        }
    }

    // The solo lets one lane through; a stop silences the lanes and makes them
    // send afresh; a lane value that is not a number is sent as 0.
    auto p = preparedProcessor (n);
    p->wireMap.rows[handSource].wires = ccXWire | ccYWire;
    p->wireMap.rows[windSource].wires = ccXWire | ccYWire;
    Block b (n);
    auto numbersSent = [&] (int blocks) {
        std::set<int> numbers;
        for (int i = 0; i < blocks; ++i)
        {
            p->world.touchLean.store (leanFor (i));
            b.play (*p);
            for (const auto& e : b.out)
                if (e.isCc())
                    numbers.insert (e.a);
        }
        return numbers;
    };
    EXPECT_EQ (numbersSent (1500), (std::set<int> { 20, 21, 34, 35 }));
    p->oscSolo = 2 * handSource;
    EXPECT_EQ (numbersSent (1500), (std::set<int> { 34 }));

    // A lane that does not move sends once; after a stop it sends again.
    auto ccsWithStillLean = [&] (int blocks) {
        std::vector<Event> sent;
        p->world.touchLean.store (0.25f);
        for (int i = 0; i < blocks; ++i)
        {
            b.play (*p);
            for (const auto& e : b.out)
                if (e.isCc())
                    sent.push_back (e);
        }
        return sent;
    };
    const auto still = ccsWithStillLean (200);
    ASSERT_EQ (still.size(), 1u);
    EXPECT_EQ (still[0].b, 79); // 0.625 x 127 = 79.375
    p->running.store (false);
    EXPECT_TRUE (ccsWithStillLean (300).empty());
    p->running.store (true);
    const auto again = ccsWithStillLean (200);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_EQ (again[0].b, 79);

    p->oscSolo = 2 * windSource;
    for (auto& tick : p->world.wireTicks)
        tick.x[windSource] = std::nanf ("");
    std::vector<Event> windX;
    for (int i = 0; i < 200; ++i)
    {
        b.play (*p);
        for (const auto& e : b.out)
            if (e.isCc())
                windX.push_back (e);
    }
    ASSERT_FALSE (windX.empty());
    EXPECT_EQ (windX.back().a, 20);
    EXPECT_EQ (windX.back().b, 0);
    EXPECT_EQ (p->wireOut.x[windSource].load(), 0.0f);

    p->wireMap.midiOut = 0;
    EXPECT_EQ (numbersSent (300), (std::set<int> {}));
}
