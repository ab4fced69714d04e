// Excite commands: the field view's pokes drained into the agents.
#include "WorldTestSupport.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each call builds a new world on the same seed, so no case sees state left by another.
std::unique_ptr<halc::World> prepared()
{
    auto w = worldtest::preparedWorld (kRate, 0xE1C7);
    // Only what the drain queues is in the event queue.
    w->events.clearSlots();
    return w;
}

// Takes a plain int so that tests can also send codes that are no command. The agent is given as
// wind throughout, yet rain, insects, water and horizon are expected to respond: the command alone
// decides who acts.
void excite (halc::World& p, int code, float value, float amount)
{
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE (p.pushExcite ({ halc::Agent::wind, static_cast<halc::ExciteCommand> (code), value, amount }));
}

int activeDrops (const halc::Rain& rain)
{
    int n = 0;
    for (int v = 0; v < halc::Rain::numVoices; ++v)
        n += rain.sounds (v) ? 1 : 0;
    return n;
}

struct Note
{
    int64_t time;
    int note, velocity, channel;
    bool on;
};

// Copies the used slots without taking them out, so the queue is unchanged afterwards. Slots need
// not lie in time order, hence the sort; being stable, it keeps slot order for events at the same
// sample.
std::vector<Note> queued (const halc::EventQueue& q)
{
    std::vector<Note> out;
    for (const auto& s : q.slots)
        if (s.used)
            out.push_back ({ s.time, s.note, s.velocity, s.channel, s.isNoteOn });
    std::stable_sort (out.begin(), out.end(), [] (const Note& a, const Note& b) { return a.time < b.time; });
    return out;
}

// Every insect resting, a tick away from its next song, spread from 0.05 to 0.89.
void restInsects (halc::Insects& insects)
{
    for (int k = 0; k < halc::Insects::numAgents; ++k)
    {
        auto& a = insects.agents[k];
        // The insects sit 0.12 apart. A touch at 0.1 is 0.05 from the first and 0.07 from the
        // second, at 0.17; the table expects the second to wake for the strong touch but not for
        // the weak one. A touch at 40 must still reach the last insect, at 0.89.
        a.pos = 0.05f + 0.12f * (float) k;
        a.singing = false;
        a.waiting = false;
        // Must not be zero: wokenInsects recognises a woken insect by a countdown of exactly 0
        // together with skipGrid.
        a.countdown = 9.0f;
        a.skipGrid = false;
    }
}

std::vector<int> wokenInsects (const halc::Insects& insects)
{
    std::vector<int> woken;
    for (int k = 0; k < halc::Insects::numAgents; ++k)
        if (insects.agents[k].countdown == 0.0f && insects.agents[k].skipGrid)
            woken.push_back (k);
    return woken;
}
} // namespace

TEST (Excite, EachCommandActsOnItsAgent)
{
    // arrange sets the fields a command should change, or should leave alone, after the world is
    // prepared; it may be empty. check looks at the world right after the drain, before anything
    // is rendered.
    struct Case
    {
        const char* name;
        int code;
        float value, amount;
        std::function<void (halc::World&)> arrange;
        std::function<void (halc::World&)> check;
    };

    // Silences the voices first, so that the count afterwards is of the command's own drops.
    const auto noDrops = [] (halc::World& w) { w.rain.sounding = 0; };
    const auto dropsAre = [] (int n) { return [n] (halc::World& w) { EXPECT_EQ (activeDrops (w.rain), n); }; };

    // Values out of range have defined results. A gust of 3 is held at 1, and one that is NaN sets
    // the pressure to 0 even where it was 0.4. For drops, an amount of 0 gives two, 1 gives five
    // and 1e30 still five; infinity and NaN give two, as 0 does, and -1 gives none.
    const Case cases[] = {
        { "gust", 0, 0.7f, 0.0f, {}, [] (halc::World& w) { EXPECT_FLOAT_EQ (w.wind.pressure, 0.7f); } },
        { "gust beyond 1", 0, 3.0f, 0.0f, {}, [] (halc::World& w) { EXPECT_EQ (w.wind.pressure, 1.0f); } },
        { "gust of no number", 0, kNaN, 0.0f, [] (halc::World& w) { w.wind.pressure = 0.4f; },
          [] (halc::World& w) { EXPECT_EQ (w.wind.pressure, 0.0f); } },
        { "gust release", 1, 0.9f, 0.9f, [] (halc::World& w) { w.wind.pressure = 0.6f; },
          [] (halc::World& w) { EXPECT_EQ (w.wind.pressure, 0.0f); } },

        { "five drops", 2, 0.5f, 1.0f, noDrops, dropsAre (5) },
        { "two drops", 2, 0.5f, 0.0f, noDrops, dropsAre (2) },
        { "drops of a huge amount", 2, 0.5f, 1e30f, noDrops, dropsAre (5) },
        { "drops of an infinite amount", 2, 0.5f, kInf, noDrops, dropsAre (2) },
        { "drops of no number", 2, kNaN, kNaN, noDrops, dropsAre (2) },
        { "no drops", 2, 0.5f, -1.0f, noDrops, dropsAre (0) },

        { "queued strike", 3, 0.4f, 0.0f,
          [] (halc::World& w) { w.rain.strikeCount = 0; w.rain.strikeTimer = -1.0f; },
          [] (halc::World& w) {
              EXPECT_EQ (w.rain.strikeCount, 1);
              EXPECT_FLOAT_EQ (w.rain.strikeQueue[0], 0.4f);
              // The timer was set to -1, so a positive value shows that queueing the strike also
              // started its countdown.
              EXPECT_GT (w.rain.strikeTimer, 0.0f);
          } },
        { "strike beyond four", 3, 0.4f, 0.0f,
          [] (halc::World& w) {
              // The queue is full and filled with 0.9, so a newcomer that overwrote a slot would
              // show up as 0.4.
              w.rain.strikeCount = 4;
              for (auto& s : w.rain.strikeQueue)
                  s = 0.9f;
              w.rain.strikeTimer = -1.0f;
          },
          [] (halc::World& w) {
              EXPECT_EQ (w.rain.strikeCount, 4);
              EXPECT_EQ (w.rain.strikeQueue[3], 0.9f);
              EXPECT_GT (w.rain.strikeTimer, 0.0f); // the countdown restarts all the same
          } },

        { "touch on the insects", 4, 0.1f, 0.0f, [] (halc::World& w) { restInsects (w.insects); },
          [] (halc::World& w) { EXPECT_EQ (wokenInsects (w.insects), std::vector<int> { 0 }); } },
        { "strong touch", 4, 0.1f, 0.9f, [] (halc::World& w) { restInsects (w.insects); },
          [] (halc::World& w) { EXPECT_EQ (wokenInsects (w.insects), (std::vector<int> { 0, 1 })); } },
        { "touch of middling strength", 4, 0.55f, 0.5f, [] (halc::World& w) { restInsects (w.insects); },
          [] (halc::World& w) { EXPECT_EQ (wokenInsects (w.insects), std::vector<int> { 4 }); } },
        { "touch beyond the field", 4, 40.0f, kNaN, [] (halc::World& w) { restInsects (w.insects); },
          [] (halc::World& w) { EXPECT_EQ (wokenInsects (w.insects), std::vector<int> { 7 }); } },

        { "water strike", 5, 2.0f, 1.0f, [] (halc::World& w) { w.water.rippleCount = 0; },
          [] (halc::World& w) {
              const auto& m = w.water.modes[2];
              EXPECT_EQ (w.water.walkMode, 2);
              EXPECT_FLOAT_EQ (m.strike, 1.0f);
              // The strike is fed in over a random time between 10 and 30 ms. For a strike of 1 at
              // 48 kHz the step per sample lies between 1/1440 and 1/480; the outer factors leave
              // room for float rounding.
              EXPECT_GE (m.strikeStep, 1.0f / (0.03f * (float) kRate) * 0.999f);
              EXPECT_LE (m.strikeStep, 1.0f / (0.01f * (float) kRate) * 1.001f);
              ASSERT_EQ (w.water.rippleCount, 1);
              // Mode 2 on a scale whose last mode is 5 lies at 2/5, which is 0.4.
              EXPECT_FLOAT_EQ (w.water.ripples[0].position, 0.4f);
              EXPECT_FLOAT_EQ (w.water.ripples[0].strength, 1.0f);
              const auto notes = queued (w.events);
              ASSERT_EQ (notes.size(), 2u);
              EXPECT_TRUE (notes[0].on);
              EXPECT_EQ (notes[0].note, m.key);
              EXPECT_EQ (notes[0].velocity, 120);
              EXPECT_EQ (notes[0].channel, 1);
              EXPECT_EQ (notes[0].time, w.events.chunkBase);
              EXPECT_FALSE (notes[1].on);
              // The note-off is queued together with its note-on, 0.26 s or some 12480 samples
              // later, so this strike needs no release command.
              EXPECT_EQ (notes[1].time, w.events.chunkBase + (int64_t) (0.26 * kRate));
          } },
        { "soft strike on a mode beyond the last", 5, 99.0f, -3.0f, [] (halc::World& w) { w.water.rippleCount = 4; },
          [] (halc::World& w) {
              // Mode 99 is held at the last mode, 5, and the amount of -3 counts as 0. That is the
              // softest strike, 0.45 at velocity 78, against 1.0 at velocity 120 for a full
              // amount.
              EXPECT_EQ (w.water.walkMode, 5);
              EXPECT_FLOAT_EQ (w.water.modes[5].strike, 0.45f);
              EXPECT_EQ (w.water.rippleCount, 4); // a fifth ripple is dropped
              const auto notes = queued (w.events);
              ASSERT_EQ (notes.size(), 2u);
              EXPECT_EQ (notes[0].velocity, 78);
          } },
        { "water press", 6, 3.6f, 0.5f,
          [] (halc::World& w) { w.water.modes[3].strike = 0.0f; },
          [] (halc::World& w) {
              EXPECT_TRUE (w.water.pressed);
              // The value is cut, not rounded: 3.6 selects mode 3.
              EXPECT_EQ (w.water.ringMode, 3);
              EXPECT_EQ (w.water.walkMode, 3);
              EXPECT_EQ (w.water.ringNote, w.water.modes[3].key);
              EXPECT_FLOAT_EQ (w.water.ringTarget, 0.5f);
              EXPECT_FLOAT_EQ (w.water.modes[3].strike, 0.45f);
              // The press feeds its burst in over a fixed 20 ms, 960 samples at 48 kHz, unlike the
              // random time of a strike.
              EXPECT_FLOAT_EQ (w.water.modes[3].strikeStep, 0.45f / (0.02f * (float) kRate));
              const auto notes = queued (w.events);
              ASSERT_EQ (notes.size(), 1u); // held until released
              EXPECT_TRUE (notes[0].on);
              EXPECT_EQ (notes[0].note, w.water.modes[3].key);
              EXPECT_EQ (notes[0].velocity, 75);
          } },
        { "water release", 7, 0.0f, 0.0f,
          [] (halc::World& w) {
              // The held state is set by hand, with a note chosen apart from the mode's key. The
              // release has to end the note stored in ringNote, not one worked out again from the
              // mode.
              w.water.pressed = true;
              w.water.ringMode = 1;
              w.water.ringNote = 64;
              w.water.ringTarget = 0.7f;
          },
          [] (halc::World& w) {
              EXPECT_FALSE (w.water.pressed);
              EXPECT_EQ (w.water.ringNote, 0);
              EXPECT_EQ (w.water.ringTarget, 0.0f);
              const auto notes = queued (w.events);
              ASSERT_EQ (notes.size(), 1u);
              EXPECT_FALSE (notes[0].on);
              EXPECT_EQ (notes[0].note, 64);
              EXPECT_EQ (notes[0].channel, 1);
          } },
        { "release with nothing held", 7, 0.0f, 0.0f, {},
          [] (halc::World& w) {
              EXPECT_FALSE (w.water.pressed);
              // A release without a press must not send a stray note-off.
              EXPECT_TRUE (queued (w.events).empty());
          } },

        { "car going left", 8, -0.3f, 0.0f, [] (halc::World& w) { w.horizon.car.active = false; },
          [] (halc::World& w) {
              // Duration and frequency are drawn at random, so they are checked by range; the
              // values derived from the drawn frequency are then checked exactly.
              const auto& car = w.horizon.car;
              EXPECT_TRUE (car.active);
              EXPECT_EQ (car.progress, 0.0f);
              EXPECT_EQ (car.direction, -1.0f);
              EXPECT_GE (car.duration, 4.0f);
              EXPECT_LT (car.duration, 7.5f);
              EXPECT_GE (car.frequency, 500.0f);
              EXPECT_LT (car.frequency, 1250.0f);
              const float hsr = w.horizon.sampleRate;
              // Both increments are radians per sample at the horizon's own rate. For a car at 900
              // Hz the throb runs at 0.12 * 900 / 18 = 6 Hz and the beacon at 1800 Hz.
              EXPECT_FLOAT_EQ (w.horizon.throbInc, 6.2831853f * (0.12f * car.frequency / 18.0f) / hsr);
              EXPECT_FLOAT_EQ (w.horizon.beaconInc, 6.2831853f * 2.0f * car.frequency / hsr);
          } },
        { "car of no number goes right", 8, kNaN, 0.0f, [] (halc::World& w) { w.horizon.car.active = false; },
          [] (halc::World& w) { EXPECT_EQ (w.horizon.car.direction, 1.0f); } },
        { "car while one passes", 8, 0.5f, 0.0f,
          [] (halc::World& w) {
              // A duration of 99 lies outside what a new car can draw, so a restart could not go
              // unnoticed.
              w.horizon.car.active = true;
              w.horizon.car.progress = 0.3f;
              w.horizon.car.duration = 99.0f;
          },
          [] (halc::World& w) {
              EXPECT_EQ (w.horizon.car.progress, 0.3f);
              EXPECT_EQ (w.horizon.car.duration, 99.0f);
          } },
        { "train", 9, 0.0f, 0.0f,
          [] (halc::World& w) { w.horizon.train.active = false; w.horizon.hornDone = true; w.horizon.callCount = 3; },
          [] (halc::World& w) {
              const auto& h = w.horizon;
              EXPECT_TRUE (h.train.active);
              EXPECT_EQ (h.train.progress, 0.0f);
              EXPECT_EQ (std::abs (h.train.direction), 1.0f);
              EXPECT_GE (h.train.duration, 17.0f);
              EXPECT_LT (h.train.duration, 28.0f);
              EXPECT_GE (h.hornAt, 0.3f);
              EXPECT_LT (h.hornAt, 0.55f);
              // arrange left the horn marked as done and three calls counted, as after an earlier
              // train; a new train must clear both.
              EXPECT_FALSE (h.hornDone);
              EXPECT_EQ (h.callCount, 0);
              EXPECT_FLOAT_EQ (h.clackWait, 0.6f);
              EXPECT_EQ (h.clackWait2, -1.0f);
          } },
        { "train while one passes", 9, 0.0f, 0.0f,
          [] (halc::World& w) { w.horizon.train.active = true; w.horizon.train.duration = 99.0f; },
          [] (halc::World& w) { EXPECT_EQ (w.horizon.train.duration, 99.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = prepared();
        // This has to follow the preparation, which would otherwise overwrite the arranged fields,
        // and come before the drain that acts on them.
        if (c.arrange)
            c.arrange (*p);
        excite (*p, c.code, c.value, c.amount);
        p->drainExcite();
        // Equal indices mean an empty queue: a command is used up even when it is ignored, such as
        // a car sent while one passes.
        EXPECT_EQ (p->exciteRead.load(), p->exciteWrite.load());
        c.check (*p);
    }
}

TEST (Excite, RainDropsRingAroundTheRegisterOfTheValue)
{
    for (const float v : { 0.1f, 0.5f, 0.9f })
    {
        auto p = prepared();
        auto& rain = p->rain;
        rain.sounding = 0;
        excite (*p, 2, v, 1.0f);
        p->drainExcite();
        // 95 Hz .. 6200 Hz on a logarithmic scale, each drop within 0.06 of it.
        const double f = 95.0 * std::pow (6200.0 / 95.0, (double) v);
        // The factor comes to about 1.098. For a value of 0.5 the centre is the square root of 95
        // * 6200, about 767 Hz, so drops may lie between roughly 699 and 843 Hz.
        const double spread = std::pow (62.0 / 13.0, 0.06);
        for (int k = 0; k < halc::Rain::numVoices; ++k)
        {
            // A silent voice can still hold an old pitch, which says nothing about this command.
            if (! rain.sounds (k))
                continue;
            const auto& d = rain.drops[k];
            // phaseInc is in radians per sample; times the rate and divided by 2 pi it gives Hz.
            const double hz = d.phaseInc * kRate / 6.283185307179586;
            EXPECT_GE (hz, f / spread * 0.999) << v;
            EXPECT_LE (hz, f * spread * 1.001) << v;
        }
    }
}

TEST (Excite, AWaterStrikeStartsAPewOnlyInIceAndRadio)
{
    for (const int world : { 0, 4, 5 })
    {
        auto p = prepared();
        auto& water = p->water;
        // Changes the world for the water agent alone, after preparation; the rest of the world
        // stays as it was prepared.
        water.world = (halc::WorldIndex) world;
        // Clears the pews so that an amplitude above zero can come from this strike alone.
        water.pews = {};
        excite (*p, 5, 1.0f, 1.0f);
        p->drainExcite();
        int pews = 0;
        for (const float amplitude : water.pews.amplitude)
            pews += amplitude > 0.0f ? 1 : 0;
        EXPECT_EQ (pews, world == 0 ? 0 : 1) << world;
        EXPECT_EQ (queued (p->events).size(), 2u) << "the note is queued in every world";
    }
}

TEST (Excite, WaterPressesHoldOneNoteAtATime)
{
    struct Command
    {
        int code;
        float value, amount;
    };
    struct Case
    {
        const char* name;
        std::vector<std::vector<Command>> drains; // the commands of each block
        int onNotes, offNotes;
        bool pressed;
        int mode;
        float target;
    };
    // Each inner list is pushed and drained as one block. In the second row mode 4 is still held
    // when mode 2 is pressed, which gives two note-ons and one note-off. In the last row the
    // release finds nothing held and sends nothing, so just the press leaves a note.
    const Case cases[] = {
        { "the same mode twice: the second only changes the pressure", { { { 6, 2, 0.3f }, { 6, 2, 0.8f } } }, 1, 0, true, 2, 0.8f },
        { "another mode: the held note ends first", { { { 6, 4, 0.3f } }, { { 6, 2, 0.5f } } }, 2, 1, true, 2, 0.5f },
        { "press and release in one block", { { { 6, 1, 0.3f }, { 7, 0, 0 } } }, 1, 1, false, 1, 0.0f },
        { "release, then press", { { { 7, 0, 0 }, { 6, 1, 0.3f } } }, 1, 0, true, 1, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = prepared();
        auto& water = p->water;
        // A low mark of 0.1 tells the modes apart later: one struck by a press rises to 0.45, one
        // left alone keeps 0.1.
        for (auto& m : water.modes)
            m.strike = 0.1f;
        for (const auto& block : c.drains)
        {
            for (const auto& cmd : block)
                excite (*p, cmd.code, cmd.value, cmd.amount);
            p->drainExcite();
            // Nothing is rendered here, so the clock is moved by hand; otherwise the second drain
            // would stamp its notes with the time of the first.
            p->events.chunkBase += 1024; // the world renders on between blocks
        }
        const auto notes = queued (p->events);
        int on = 0, off = 0;
        for (const auto& n : notes)
            (n.on ? on : off) += 1;
        EXPECT_EQ (on, c.onNotes);
        EXPECT_EQ (off, c.offNotes);
        EXPECT_EQ (water.pressed, c.pressed);
        EXPECT_EQ (water.ringMode, c.mode);
        EXPECT_FLOAT_EQ (water.ringTarget, c.target);

        // Every note-off lies after the note-on it ends, so no note hangs.
        for (const auto& n : notes)
        {
            if (n.on)
                continue;
            // The comparison is strict, so a note-off at the same sample as its note-on fails.
            // This matters for the press and release in one block, which share a chunkBase.
            bool ended = false;
            for (const auto& m : notes)
                ended = ended || (m.on && m.note == n.note && m.time < n.time);
            EXPECT_TRUE (ended) << n.note;
        }
        // rfind with position 0 can match just at the start, so this picks the row whose name
        // begins with "another".
        if (std::string (c.name).rfind ("another", 0) == 0)
        {
            // The second resonator was struck by no burst: a note was held.
            EXPECT_FLOAT_EQ (water.modes[2].strike, 0.1f);
            EXPECT_FLOAT_EQ (water.modes[4].strike, 0.45f);
            // In time order the entries are mode 4 on, mode 4 off, mode 2 on, so index 1 must be
            // the end of the held note.
            EXPECT_EQ (notes[1].note, water.modes[4].key);
            EXPECT_FALSE (notes[1].on);
        }
    }
}

TEST (Excite, TheDrainTakesEveryWaitingCommandInOrderAndAFullQueueDropsTheNewcomer)
{
    auto p = prepared();
    auto& w = *p;
    // 63 commands wait at most; the 64th is dropped by the producer.
    for (int i = 1; i <= 63; ++i)
        excite (*p, 0, (float) i / 100.0f, 0.0f);
    // Had this one displaced a waiting command, the pressure after the drain could be 0.99; the
    // last accepted push, 63 / 100, leaves 0.63.
    EXPECT_FALSE (w.pushExcite ({ halc::Agent::wind, halc::ExciteCommand::windPress, 0.99f, 0.0f }));
    p->drainExcite();
    EXPECT_FLOAT_EQ (w.wind.pressure, 0.63f); // the last one pushed acts last
    EXPECT_EQ (w.exciteRead.load(), w.exciteWrite.load());

    // Order decides: a gust then its release leaves still air, the reverse a gust.
    excite (*p, 0, 0.5f, 0.0f);
    excite (*p, 1, 0.0f, 0.0f);
    p->drainExcite();
    EXPECT_EQ (w.wind.pressure, 0.0f);
    excite (*p, 1, 0.0f, 0.0f);
    excite (*p, 0, 0.5f, 0.0f);
    p->drainExcite();
    EXPECT_EQ (w.wind.pressure, 0.5f);

    // An empty queue and a command that is none change nothing.
    p->drainExcite();
    // Both codes are accepted into the queue, as excite asserts; it is the drain that passes over
    // them, and it must still move the read index on.
    excite (*p, 12, 1.0f, 1.0f);
    excite (*p, -1, 1.0f, 1.0f);
    p->drainExcite();
    EXPECT_EQ (w.wind.pressure, 0.5f);
    EXPECT_EQ (w.exciteRead.load(), w.exciteWrite.load());
    EXPECT_TRUE (w.pushExcite ({ halc::Agent::wind, halc::ExciteCommand::windPress, 0.1f, 0.0f })) << "the queue has room again";
}

TEST (Excite, TheBlockDrainsTheQueueBeforeTheWorldRenders)
{
    auto p = prepared();
    excite (*p, 8, -1.0f, 0.0f);
    // Clearing the car after the push is fine, because a pushed command does nothing until the
    // drain. A car already passing would make the command be ignored.
    p->horizon.car.active = false;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    halc::World::Block block;
    block.left = audio.getWritePointer (0);
    block.right = audio.getWritePointer (1);
    block.numSamples = 512;
    ASSERT_TRUE (p->playBlock (block, midi));
    EXPECT_EQ (p->exciteRead.load(), p->exciteWrite.load());
    EXPECT_TRUE (p->horizon.car.active);
    EXPECT_EQ (p->horizon.car.direction, -1.0f);
    // The command starts the car at progress 0. A drain after the rendering would leave it there,
    // so a value above 0 proves the order.
    EXPECT_GT (p->horizon.car.progress, 0.0f); // and has been rendered on since
}
