#include "world/EventQueue.h"
#include "world/Lens.h"

#include <cmath>
#include <gtest/gtest.h>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::EventQueue;
using halc::Lens;

namespace
{

constexpr uint16_t major = 0x0AB5;
constexpr uint64_t evenDegrees = 0x555555ull;
} // namespace

TEST (WorldLens, SnapTwelveTone)
{
    struct Case { Lens lens; double hz; int key; };
    const Case cases[] = {
        { Lens {}, 440.0, 69 },
        { twelveToneLens (0, 0), 440.0 * std::pow (2.0, 1.0 / 24.0), 69 },   // a tie: the lower key wins
        { twelveToneLens (0, major), 440.0 * std::pow (2.0, -8.0 / 12.0), 60 }, // C sharp: C and D tie
        { twelveToneLens (0, major), 440.0 * std::pow (2.0, -6.0 / 12.0), 62 }, // D sharp: D and E tie
        { twelveToneLens (0, major), 261.6255653, 60 },
        { Lens {}, 0.0, 0 },
        { Lens {}, -100.0, 0 },
        { Lens {}, std::nan (""), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.lens.snapMidi (c.hz), c.key) << c.hz;
}

TEST (WorldLens, ToneAboveTwelveTone)
{
    const Lens l = twelveToneLens (0, major);
    EXPECT_EQ (l.toneAbove (61, 0), 62);
    EXPECT_EQ (l.toneAbove (60, 0), 60);
    EXPECT_EQ (l.toneAbove (60, 2), 64);
    EXPECT_EQ (l.toneAbove (60, 4), 67);
    EXPECT_EQ (l.toneAbove (60, -3), 60);
    EXPECT_EQ (l.toneAbove (-13, 1), -12); // negative keys: B, then C, by floor modulo
    EXPECT_EQ (twelveToneLens (5, 0).toneAbove (61, 3), 64); // mask 0: every key
}

TEST (WorldLens, MicrotonalKeysAndSnapping)
{
    const Lens l = quarterToneLens (evenDegrees);
    // an odd degree moves to the next even one before counting steps
    EXPECT_EQ (l.toneAbove (70, 0), 71);
    EXPECT_EQ (l.toneAbove (70, 2), 75);
    // keys below the reference key use floor division
    EXPECT_NEAR (l.keyHz (69 - 24), 220.0, 1e-9);
    EXPECT_NEAR (l.keyHz (69 - 1), 440.0 * std::pow (2.0, -50.0 / 1200.0), 1e-9);
    EXPECT_TRUE (l.inScale (69 - 2));
    EXPECT_FALSE (l.inScale (69 - 1));
    // snapping works in degrees, not MIDI keys
    EXPECT_EQ (l.snapMidi (440.0 * std::pow (2.0, 100.0 / 1200.0)), 71);
    EXPECT_EQ (l.snapMidi (440.0 * std::pow (2.0, 40.0 / 1200.0)), 69); // the nearest degree (1) is not in the scale
    EXPECT_EQ (quarterToneLens (0).snapMidi (880.0), 93);
    // a key far above MIDI's range stays a degree number
    EXPECT_EQ (quarterToneLens (0).snapMidi (440.0 * 16.0), 69 + 96);
}

TEST (WorldLens, RootKeyNearAFrequency)
{
    Lens l = quarterToneLens (evenDegrees);
    l.rootDegree = 18;
    const int k = l.rootKeyNear (440.0);
    EXPECT_EQ (l.degreeOf (k), 18);
    EXPECT_EQ (k, 69 - 6); // 300 cents below is nearer than 900 cents above
}

TEST (WorldLens, Equality)
{
    Lens a, b;
    EXPECT_EQ (a, b);
    b.cents[3] = 12.0; // twelve-tone lenses ignore the tuning fields
    EXPECT_EQ (a, b);
    b.mask = 0xAB5;
    EXPECT_NE (a, b);

    Lens m = quarterToneLens (0), n = quarterToneLens (0);
    EXPECT_EQ (m, n);
    n.cents[30] = 5.0; // beyond the degree count
    EXPECT_EQ (m, n);
    n.cents[3] += 0.001;
    EXPECT_NE (m, n);
    Lens nan = quarterToneLens (0);
    nan.refHz = std::nan ("");
    EXPECT_NE (nan, nan);
}

TEST (WorldEventQueue, PushNoteTimesAndClamps)
{
    auto q = std::make_unique<EventQueue>();
    q->chunkBase = 2048;
    q->chunkQuantise = true;
    q->pushNote (100, 130, 0, 0, 50);

    ASSERT_TRUE (q->slots[0].used);
    EXPECT_TRUE (q->slots[0].isNoteOn);
    EXPECT_EQ (q->slots[0].time, 2148);
    EXPECT_EQ (q->slots[0].note, 130); // the processor clamps the MIDI note when it maps the key
    EXPECT_EQ (q->slots[0].velocity, 1);
    EXPECT_EQ (q->slots[0].channel, 1);
    EXPECT_TRUE (q->slots[0].quantised);
    EXPECT_EQ (q->slots[0].gridBeat, -1.0);

    ASSERT_TRUE (q->slots[1].used);
    EXPECT_FALSE (q->slots[1].isNoteOn);
    EXPECT_EQ (q->slots[1].time, 2198);
    EXPECT_EQ (q->slots[1].velocity, 0);
    EXPECT_EQ (q->writeIndex, 2);

    // microtonal keys outside 0..127 survive the queue
    q->pushNote (0, -20, 300, 40, 10);
    EXPECT_EQ (q->slots[2].note, -20);
    EXPECT_EQ (q->slots[2].velocity, 127);
    EXPECT_EQ (q->slots[2].channel, 16);
}

TEST (WorldEventQueue, SearchWrapsFromWriteIndex)
{
    auto q = std::make_unique<EventQueue>();
    q->writeIndex = EventQueue::capacity - 1;
    q->pushNote (0, 60, 100, 2, 10);
    EXPECT_TRUE (q->slots[EventQueue::capacity - 1].isNoteOn);
    EXPECT_FALSE (q->slots[0].isNoteOn);
    EXPECT_TRUE (q->slots[0].used);
    EXPECT_EQ (q->writeIndex, 1);
}

// A full queue must never leave a note-on without its note-off nor lose a
// pending note-off.
TEST (WorldEventQueue, FullQueueKeepsEveryNoteOffWithItsNoteOn)
{
    auto q = std::make_unique<EventQueue>();
    int accepted = 0;
    for (int i = 0; i < EventQueue::capacity; ++i)
    {
        const int before = q->usedCount();
        q->pushNote (i, 60 + i % 12, 100, 1, 100);
        const int added = q->usedCount() - before;
        ASSERT_TRUE (added == 0 || added == 2);
        accepted += added / 2;
    }
    EXPECT_EQ (q->usedCount(), 2 * accepted);
    EXPECT_GT (accepted, EventQueue::capacity / 2 - EventQueue::noteOffReserve);

    // lone note-offs still find room (an insect call ending, a held water note released)
    for (int i = 0; i < EventQueue::noteOffReserve; ++i)
        ASSERT_TRUE (q->post (999999, 70, 0, 3, false));
    // a lone note-on does not
    EXPECT_FALSE (q->post (999999, 70, 100, 3, true));

    // with every slot taken, a note-off gives up a pending note-on, never a note-off
    int offs = 0;
    for (const auto& s : q->slots)
        offs += (s.used && ! s.isNoteOn) ? 1 : 0;
    while (q->usedCount() < EventQueue::capacity)
        q->post (5, 1, 0, 1, false), ++offs;
    ASSERT_TRUE (q->post (1000000, 71, 0, 3, false));
    int offsAfter = 0;
    for (const auto& s : q->slots)
        offsAfter += (s.used && ! s.isNoteOn) ? 1 : 0;
    EXPECT_EQ (offsAfter, offs + 1);
}

TEST (WorldEventQueue, DroppedNoteOnPostsNoNoteOff)
{
    auto q = std::make_unique<EventQueue>();
    for (auto& s : q->slots)
    {
        s.used = true;
        s.isNoteOn = false;
    }
    q->slots[17].used = false; // one free slot: not enough for a note-on
    q->pushNote (0, 60, 100, 1, 10);
    EXPECT_FALSE (q->slots[17].used);
}
