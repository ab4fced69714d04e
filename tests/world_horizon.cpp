#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::Controls;
using halc::Horizon;
using halc::Lens;
using halc::World;

namespace
{

std::vector<Event> noteOns (const std::vector<Event>& events)
{
    std::vector<Event> ons;
    for (const auto& e : events)
        if (e.on)
            ons.push_back (e);
    return ons;
}

// Every note-on is answered by a note-off of the same note and channel, and
// the off comes no earlier than the on.
void expectPaired (const std::vector<Event>& events, const char* what)
{
    std::map<std::pair<int, int>, std::vector<int64_t>> open;
    for (const auto& e : events)
    {
        auto& starts = open[{ e.channel, e.note }];
        if (e.on)
        {
            starts.push_back (e.time);
        }
        else
        {
            ASSERT_FALSE (starts.empty()) << what << ": a note-off without its note-on, note " << e.note;
            starts.erase (starts.begin());
        }
    }
    for (const auto& kv : open)
        EXPECT_TRUE (kv.second.empty()) << what << ": note " << kv.first.second << " on channel " << kv.first.first
                                        << " never ends";
}

// The horizon on its own, fed as the world feeds it.
struct HorizonRig
{
    std::unique_ptr<halc::EventQueue> queue = std::make_unique<halc::EventQueue>();
    std::unique_ptr<Horizon> horizon = std::make_unique<Horizon>();
    int64_t clock = 0;
    int drainedAt = 0;
    std::vector<float> left, right;
    std::vector<Event> events;

    HorizonRig (double rate, uint64_t seed, int world, const Lens& lens = Lens {}, float trafficRate = 0.0f)
    {
        setWorld (*horizon, world);
        horizon->reset (rate, seed);
        horizon->queue = queue.get();
        horizon->lens = lens;
        horizon->trafficRate = trafficRate;
    }

    // Renders in chunks; `each` runs after every chunk.
    template <typename Fn>
    void render (int64_t total, int maxChunk, Fn each)
    {
        float l[1024], r[1024];
        for (int64_t left_ = total; left_ > 0;)
        {
            const int n = (int) std::min<int64_t> ({ left_, maxChunk, 1024 });
            std::fill (l, l + n, 0.0f);
            std::fill (r, r + n, 0.0f);
            queue->chunkBase = clock;
            horizon->chunkStart = clock;
            horizon->render (l, r, n);
            left.insert (left.end(), l, l + n);
            right.insert (right.end(), r, r + n);
            // Posting always moves the write index: drain only when something came.
            if (queue->writeIndex != drainedAt)
            {
                drain (*queue, events, { 4 });
                drainedAt = queue->writeIndex;
            }
            clock += n;
            left_ -= n;
            each();
        }
    }

    void render (int64_t total, int maxChunk = 1024)
    {
        render (total, maxChunk, [] {});
    }

    float dt() const { return 64.0f / horizon->sampleRate; }
};

double energy (const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i)
        s += (double) v[i] * v[i];
    return s;
}

Lens sparseWide() { return microLens (5, 60, 261.6255653, 4800.0, 1); }

} // namespace

TEST (Horizon, WhaleCallTable)
{
    const int expected[3][2] = { { 0, 4 }, { 2, 5 }, { 0, 4 } };
    for (int c = 0; c < 3; ++c)
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ (Horizon::whaleCall (c, t), expected[c][t]);
    EXPECT_EQ (Horizon::whaleCall (-1, 1), 4);
    EXPECT_EQ (Horizon::whaleCall (7, 0), 0);
}

TEST (Horizon, PassesStartInDrawOrder)
{
    // With the traffic certain to start both, the first tick draws: car start,
    // direction, duration, frequency; then train start, direction, duration,
    // horn point. Then the car's noise and the train's two rumble draws.
    HorizonRig rig (48000.0, 17, halc::meadow, Lens {}, 1e9f);
    halc::Rng r = rig.horizon->rng;
    r.uniform();
    const float carDir = r.uniform() < 0.5f ? -1.0f : 1.0f;
    const float carSeconds = 4.0f + 3.5f * r.uniform();
    const float freq = 500.0f * std::pow (2.5f, r.uniform());
    r.uniform();
    const float trainDir = r.uniform() < 0.5f ? -1.0f : 1.0f;
    const float trainSeconds = 17.0f + 11.0f * r.uniform();
    const float hornAt = 0.3f + 0.25f * r.uniform();
    r.uniform();
    r.uniform();
    r.uniform();

    rig.render (1);
    const auto& h = *rig.horizon;
    ASSERT_TRUE (h.car.active);
    ASSERT_TRUE (h.train.active);
    EXPECT_EQ (h.car.direction, carDir);
    EXPECT_EQ (h.car.duration, carSeconds);
    EXPECT_EQ (h.car.frequency, freq);
    EXPECT_FLOAT_EQ (h.throbInc, (float) (2.0 * M_PI * 0.12 * freq / 18.0 / 48000.0));
    EXPECT_FLOAT_EQ (h.rattleInc, (float) (2.0 * M_PI * 22.0 * freq / 875.0 / 48000.0));
    EXPECT_FLOAT_EQ (h.beaconInc, (float) (2.0 * M_PI * 2.0 * freq / 48000.0));
    EXPECT_EQ (h.train.direction, trainDir);
    EXPECT_EQ (h.train.duration, trainSeconds);
    EXPECT_EQ (h.hornAt, hornAt);
    EXPECT_FALSE (h.hornDone);
    EXPECT_EQ (h.callCount, 0);
    EXPECT_FLOAT_EQ (h.clackWait, 0.6f - rig.dt());
    EXPECT_EQ (h.rng.s0, r.s0);
    EXPECT_EQ (h.rng.s1, r.s1);

    // A quiet road still draws once for each on every tick, and nothing else.
    HorizonRig quiet (48000.0, 17, halc::meadow, Lens {}, 0.0f);
    halc::Rng q = quiet.horizon->rng;
    quiet.render (64 * 5);
    for (int k = 0; k < 10; ++k)
        q.uniform();
    EXPECT_FALSE (quiet.horizon->car.active || quiet.horizon->train.active);
    EXPECT_EQ (quiet.horizon->rng.s0, q.s0);
    EXPECT_EQ (quiet.horizon->rng.s1, q.s1);
}

TEST (Horizon, TrafficRateAndDaylightSetTheOddsPerTick)
{
    // The first tick's car draw u starts a car exactly when
    // u < trafficRate x dt x dayBusy / 42, and a train when u' < trafficRate x dt / 200.
    struct Case { float dayBusy; float scale; bool starts; };
    const Case cases[] = { { 1.45f, 1.001f, true }, { 1.45f, 0.999f, false }, { 0.55f, 1.001f, true }, { 0.55f, 0.999f, false } };
    for (const auto& c : cases)
    {
        for (bool train : { false, true })
        {
            HorizonRig rig (44100.0, 23, halc::meadow);
            if (train)
            {
                // A car already passing draws nothing: the tick's first draw is the train's.
                rig.horizon->startCar (1.0f, 100.0f, 600.0f);
            }
            halc::Rng r = rig.horizon->rng;
            const float u = r.uniform();
            const float dt = rig.dt();
            const float rate = train ? u * 200.0f / dt : u * 42.0f / (dt * c.dayBusy);
            rig.horizon->dayBusy = c.dayBusy;
            rig.horizon->trafficRate = rate * c.scale;
            rig.render (1);
            const bool started = train ? rig.horizon->train.active : rig.horizon->car.active;
            EXPECT_EQ (started, c.starts) << (train ? "train " : "car ") << c.dayBusy << " " << c.scale;
        }
    }
}

TEST (Horizon, PassRateMakesTheRoadBusier)
{
    // Quiet: passRate and climate at the bottom, night. Busy: at the top, day.
    struct Case { float trafficRate; float dayBusy; int minCars; int maxCars; int minTrains; int maxTrains; };
    const Case cases[] = {
        { 1.0f / 3.0f, 0.55f, 0, 8, 0, 3 },
        { 3.0f, 1.45f, 25, 55, 3, 12 },
    };
    for (const auto& c : cases)
    {
        HorizonRig rig (48000.0, 99, halc::meadow, Lens {}, c.trafficRate);
        int cars = 0, trains = 0;
        bool carWas = false, trainWas = false;
        rig.render (48000 * 600, 1024, [&] {
            rig.horizon->dayBusy = c.dayBusy;
            cars += (rig.horizon->car.active && ! carWas) ? 1 : 0;
            trains += (rig.horizon->train.active && ! trainWas) ? 1 : 0;
            carWas = rig.horizon->car.active;
            trainWas = rig.horizon->train.active;
            rig.left.clear();
            rig.right.clear();
        });
        EXPECT_GE (cars, c.minCars) << c.trafficRate;
        EXPECT_LE (cars, c.maxCars) << c.trafficRate;
        EXPECT_GE (trains, c.minTrains) << c.trafficRate;
        EXPECT_LE (trains, c.maxTrains) << c.trafficRate;
    }
}

TEST (Horizon, CarPassesFromOneSideToTheOther)
{
    for (float direction : { 1.0f, -1.0f })
    {
        HorizonRig rig (48000.0, 5, halc::meadow);
        auto& h = *rig.horizon;
        const float frequency = 800.0f;
        h.startCar (direction, 5.0f, frequency);
        std::vector<float> pan, cutoff;
        float peak = 0.0f, peakAt = 0.0f;
        rig.render (48000 * 6, 64, [&] {
            if (! h.car.active)
                return;
            pan.push_back (h.car.rightGain * h.car.rightGain); // sqrt(pan) squared
            cutoff.push_back (h.engine.getCutoffFrequency());
            if (h.car.level > peak)
            {
                peak = h.car.level;
                peakAt = h.car.progress;
            }
        });
        EXPECT_FALSE (h.car.active) << "a 5 s car has passed after 6 s";
        EXPECT_EQ (h.car.level, 0.0f);
        ASSERT_GT (pan.size(), 3000u);

        // Pan runs from 0.5 - 0.425 to 0.5 + 0.425 in the car's direction.
        const float first = pan.front(), last = pan.back();
        EXPECT_NEAR (first, 0.5f - 0.425f * direction, 0.01f);
        EXPECT_NEAR (last, 0.5f + 0.425f * direction, 0.01f);
        for (size_t k = 1; k < pan.size(); ++k)
            EXPECT_GE ((pan[k] - pan[k - 1]) * direction, -1e-6f);

        // The pitch of the whoosh falls as it passes: 1.12 F down to 0.88 F.
        EXPECT_NEAR (cutoff.front(), 1.12f * frequency, 1.0f);
        EXPECT_NEAR (cutoff.back(), 0.88f * frequency, 1.0f);
        EXPECT_TRUE (std::is_sorted (cutoff.rbegin(), cutoff.rend()));

        // Loudest halfway.
        EXPECT_GT (peak, 0.999f);
        EXPECT_NEAR (peakAt, 0.5f, 0.01f);

        // And the sound itself moves: the first fifth on one side, the last on the other.
        const size_t fifth = 48000;
        const double l0 = energy (rig.left, 0, fifth), r0 = energy (rig.right, 0, fifth);
        const double l1 = energy (rig.left, 4 * fifth, 5 * fifth), r1 = energy (rig.right, 4 * fifth, 5 * fifth);
        if (direction > 0)
        {
            EXPECT_GT (l0, 2.0 * r0);
            EXPECT_GT (r1, 2.0 * l1);
        }
        else
        {
            EXPECT_GT (r0, 2.0 * l0);
            EXPECT_GT (l1, 2.0 * r1);
        }
        EXPECT_EQ (energy (rig.left, 5 * fifth + 128, 6 * fifth), 0.0) << "silent once passed";
    }
}

TEST (Horizon, TrainSwellsPansAndSoundsItsHornOnce)
{
    struct Case { int world; int keyA; int keyB; float durationFactor; };
    const Case cases[] = {
        { halc::meadow, 57, 60, 1.0f },   { halc::deepWorld, 45, 52, 3.0f }, { halc::caveWorld, 33, 40, 4.0f },
        { halc::hearthWorld, 57, 60, 1.0f }, { halc::iceWorld, 57, 64, 1.5f }, { halc::radioWorld, 69, 72, 2.0f },
    };
    const double rate = 44100.0;
    for (const auto& c : cases)
    {
        HorizonRig rig (rate, 71, c.world);
        auto& h = *rig.horizon;
        h.startTrain (-1.0f, 20.0f, 0.3f);
        float quarterLevel = -1.0f, maxLevel = 0.0f;
        float firstPan = -1.0f, lastPan = -1.0f;
        rig.render ((int64_t) (rate * 21.0), 64, [&] {
            if (! h.train.active)
                return;
            const float p = h.train.progress;
            const float pan = h.train.rightGain * h.train.rightGain;
            if (firstPan < 0.0f)
                firstPan = pan;
            lastPan = pan;
            maxLevel = std::max (maxLevel, h.train.level);
            if (quarterLevel < 0.0f && p >= 0.09f)
                quarterLevel = h.train.level;
        });
        EXPECT_FALSE (h.train.active);
        EXPECT_EQ (maxLevel, 1.0f);
        EXPECT_NEAR (quarterLevel, 0.5f, 0.01f) << "half way up the smoothstep at 0.09";
        EXPECT_NEAR (firstPan, 0.8f, 0.01f) << "a train from the right";
        EXPECT_NEAR (lastPan, 0.2f, 0.01f);

        const auto ons = noteOns (rig.events);
        const int calls = c.world == halc::deepWorld ? 3 : 1;
        ASSERT_EQ ((int) ons.size(), 2 * calls) << halc::worldId (c.world);
        // The horn: key A first in the scale from the register, key B the
        // horn steps above it, at 72 and 58, when the train is 30 % along.
        const Event& a = ons[0].note == c.keyA ? ons[0] : ons[1];
        const Event& b = ons[0].note == c.keyA ? ons[1] : ons[0];
        EXPECT_EQ (a.note, c.keyA) << halc::worldId (c.world);
        EXPECT_EQ (b.note, c.keyB) << halc::worldId (c.world);
        EXPECT_EQ (a.velocity, 72);
        EXPECT_EQ (b.velocity, 58);
        EXPECT_EQ (a.time, b.time);
        EXPECT_NEAR ((double) a.time, 0.3 * 20.0 * rate, 128.0);
        const double seconds = h.callDuration;
        EXPECT_GE (seconds, 1.2 * c.durationFactor - 1e-5);
        EXPECT_LT (seconds, 2.2 * c.durationFactor);
        for (const auto& e : rig.events)
        {
            if (! e.on && (e.note == c.keyA || e.note == c.keyB) && e.time < a.time + (int64_t) (rate * 9.0))
            {
                EXPECT_EQ (e.time - a.time, (int64_t) (h.callDuration * (float) rate));
            }
        }
        expectPaired (rig.events, halc::worldId (c.world));
    }
}

TEST (Horizon, DeepWhalesFollowTheHornTwice)
{
    struct Case { float hornAt; int calls; };
    // Whale calls at the horn point + 0.22 and + 0.44 of the train's progress, never past 0.95.
    const Case cases[] = { { 0.3f, 3 }, { 0.55f, 2 } };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        HorizonRig rig (rate, 3, halc::deepWorld);
        rig.horizon->startTrain (1.0f, 20.0f, c.hornAt);
        rig.render ((int64_t) (rate * 20.5));
        const auto ons = noteOns (rig.events);
        ASSERT_EQ ((int) ons.size(), 2 * c.calls) << c.hornAt;
        struct Call { int keyA, keyB, velocityA, velocityB; double at; };
        // In A minor: the horn from A2 four steps up, then steps 2 and 5 over A2, then 0 and 4 over A1.
        const Call expected[3] = { { 45, 52, 72, 58, c.hornAt }, { 48, 53, 66, 52, c.hornAt + 0.22 }, { 33, 40, 66, 52, c.hornAt + 0.44 } };
        for (int k = 0; k < c.calls; ++k)
        {
            const Event& x = ons[(size_t) (2 * k)];
            const Event& y = ons[(size_t) (2 * k + 1)];
            const Event& a = x.velocity > y.velocity ? x : y;
            const Event& b = x.velocity > y.velocity ? y : x;
            EXPECT_EQ (a.note, expected[k].keyA) << k;
            EXPECT_EQ (b.note, expected[k].keyB) << k;
            EXPECT_EQ (a.velocity, expected[k].velocityA) << k;
            EXPECT_EQ (b.velocity, expected[k].velocityB) << k;
            EXPECT_NEAR ((double) a.time, expected[k].at * 20.0 * rate, 128.0) << k;
        }
        EXPECT_EQ (rig.horizon->callCount, c.calls);
        expectPaired (rig.events, "whales");
    }
}

TEST (Horizon, MicrotonalHornSnapsToTheLens)
{
    // In quarter tones the horn's base (A3, 220 Hz) is the root key 45 there.
    HorizonRig rig (48000.0, 3, halc::meadow, quarterToneLens());
    rig.horizon->startTrain (1.0f, 17.0f, 0.0f);
    rig.render (64);
    const auto ons = noteOns (rig.events);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (std::min (ons[0].note, ons[1].note), 45);
    EXPECT_EQ (std::max (ons[0].note, ons[1].note), 47);
    const double hz[2] = { 220.0, 220.0 * std::pow (2.0, 2.0 / 24.0) };
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR (rig.horizon->callInc[k], 2.0 * M_PI * hz[k] / 48000.0, 1e-6);
}

TEST (Horizon, QuantisedCallsWaitForTheGridAndTheLatestWins)
{
    struct Case { int world; double gridBeats; int keyA; int keyB; };
    const Case cases[] = {
        // The horn, due at about 1024, waits for the line at 2 s.
        { halc::meadow, 4.0, 57, 60 },
        // In deep the horn and then both whale calls fall before the 8 s line:
        // each replaces the one waiting, and only the last sounds.
        { halc::deepWorld, 16.0, 33, 40 },
    };
    for (const auto& c : cases)
    {
        HorizonRig rig (48000.0, 3, c.world);
        auto& h = *rig.horizon;
        h.grid.quantise = true;
        h.grid.gridBeats = c.gridBeats;
        h.grid.samplesPerBeat = 24000.0;
        h.grid.beatPos = 0.0;
        h.grid.refSample = 0.0;
        h.callDuration = 1.5f; // as an earlier call left it: the whales take its length
        rig.render (1000);
        h.startTrain (1.0f, 17.0f, 0.0f);
        const int64_t line = (int64_t) (c.gridBeats * 24000.0);
        rig.render (line - 1000, 1024, [&] { EXPECT_EQ (h.callGate, 0.0f); });
        EXPECT_TRUE (h.parkedCall.used);
        rig.render (1);
        EXPECT_FALSE (h.parkedCall.used);
        EXPECT_EQ (h.callGate, 1.0f);
        const auto ons = noteOns (rig.events);
        ASSERT_EQ (ons.size(), 2u) << halc::worldId (c.world);
        for (const auto& e : ons)
            EXPECT_EQ (e.time, line);
        EXPECT_EQ (std::min (ons[0].note, ons[1].note), c.keyA);
        EXPECT_EQ (std::max (ons[0].note, ons[1].note), c.keyB);
    }
}

TEST (Horizon, CallOutlivesItsTrain)
{
    // In cave the call fades by 1e-5 of the distance per sample: at 44.1 kHz
    // about 20 seconds from a full call.
    const double rate = 44100.0;
    HorizonRig rig (rate, 8, halc::caveWorld);
    auto& h = *rig.horizon;
    h.startTrain (1.0f, 17.0f, 0.9f); // horn at 15.3 s, 4.8..8.8 s long
    int64_t trainEnd = -1, silentAt = -1;
    rig.render ((int64_t) (rate * 60.0), 1024, [&] {
        if (trainEnd < 0 && ! h.train.active)
            trainEnd = rig.clock;
        if (silentAt < 0 && trainEnd >= 0 && h.callLevel <= 1e-4f && h.callGate == 0.0f)
            silentAt = rig.clock;
    });
    ASSERT_GT (trainEnd, 0);
    ASSERT_GT (silentAt, trainEnd);
    const size_t end = (size_t) trainEnd;
    EXPECT_GT (energy (rig.left, end, end + (size_t) rate), 0.0) << "the call sounds on without its train";
    EXPECT_GT ((double) (silentAt - trainEnd) / rate, 12.0);
    EXPECT_LT ((double) (silentAt - trainEnd) / rate, 30.0);
    EXPECT_EQ (energy (rig.left, (size_t) silentAt + 64, rig.left.size()), 0.0);
}

TEST (Horizon, DeepSilencesTheClacksButKeepsTheirTime)
{
    // The clack timing draws are the same in every world, so the same seed
    // clacks at the same moments: heard in meadow, silent in deep.
    auto clackTimes = [] (int world) {
        HorizonRig rig (48000.0, 4, world);
        rig.horizon->startTrain (1.0f, 18.0f, 0.99f);
        std::vector<std::pair<int64_t, float>> times;
        float last = 0.0f;
        // Chunks of one tick: a clack set at the tick has decayed by 64 steps at the chunk's end.
        rig.render (48000 * 10, 64, [&] {
            const auto& h = *rig.horizon;
            if (h.clackLevel > last + 0.1f)
                times.push_back ({ rig.clock - 64, h.clackLevel + 64.0f * h.clackStep });
            last = h.clackLevel;
        });
        return times;
    };
    const auto meadow = clackTimes (halc::meadow);
    const auto deep = clackTimes (halc::deepWorld);
    ASSERT_GT (meadow.size(), 20u);
    EXPECT_EQ (meadow, deep);
    // Pairs: a full clack, then one at 0.7 about 0.115 s later.
    for (size_t k = 0; k + 1 < meadow.size(); k += 2)
    {
        EXPECT_NEAR (meadow[k].second, 1.0f, 1e-3f);
        EXPECT_NEAR (meadow[k + 1].second, 0.7f, 1e-3f);
        EXPECT_NEAR ((double) (meadow[k + 1].first - meadow[k].first) / 48000.0, 0.115, 0.003);
        if (k + 2 < meadow.size())
        {
            const double gap = (double) (meadow[k + 2].first - meadow[k].first) / 48000.0;
            EXPECT_GE (gap, 0.85 / 2.3 - 0.002);
            EXPECT_LE (gap, 1.15 / 2.3 + 0.002);
        }
    }
}

TEST (Horizon, RenderIsIndependentOfChunkSplits)
{
    auto run = [] (int world, int maxChunk) {
        HorizonRig rig (48000.0, 19, world, Lens {}, 3.0f);
        auto& h = *rig.horizon;
        h.grid.quantise = true;
        h.grid.gridBeats = 0.5;
        h.grid.samplesPerBeat = 22050.5;
        h.grid.beatPos = 0.3;
        h.grid.refSample = 777.0;
        h.startTrain (-1.0f, 17.0f, 0.05f);
        h.startCar (1.0f, 4.0f, 1100.0f);
        rig.render (48000 * 12, maxChunk);
        return std::make_tuple (rig.left, rig.right, rig.events.size());
    };
    for (int world : { halc::deepWorld, halc::radioWorld, halc::iceWorld })
    {
        const auto whole = run (world, 1024);
        for (int chunk : { 1, 37 })
        {
            const auto split = run (world, chunk);
            EXPECT_TRUE (std::get<0> (whole) == std::get<0> (split)) << world << " " << chunk;
            EXPECT_TRUE (std::get<1> (whole) == std::get<1> (split)) << world << " " << chunk;
            EXPECT_EQ (std::get<2> (whole), std::get<2> (split));
        }
    }
}

TEST (Horizon, ReseedStartsTheHorizonAfresh)
{
    // A horizon that has carried beacons, throbs and calls renders after a
    // reseed exactly as a new one with the same seed.
    for (int world : { halc::radioWorld, halc::deepWorld, halc::hearthWorld })
    {
        HorizonRig used (48000.0, 61, world, Lens {}, 3.0f);
        used.horizon->startCar (1.0f, 6.0f, 1234.0f);
        used.horizon->startTrain (1.0f, 17.0f, 0.0f);
        used.horizon->grid.quantise = true;
        used.render (48000 * 3);
        used.horizon->reset (48000.0, 61);
        used.horizon->grid.quantise = false;
        EXPECT_FALSE (used.horizon->car.active || used.horizon->train.active || used.horizon->parkedCall.used);
        const size_t from = used.left.size();
        used.render (48000 * 40);

        HorizonRig fresh (48000.0, 61, world, Lens {}, 3.0f);
        fresh.render (48000 * 40);
        ASSERT_GT (energy (fresh.left, 0, fresh.left.size()), 0.0);
        EXPECT_TRUE (std::equal (fresh.left.begin(), fresh.left.end(), used.left.begin() + (long) from)) << world;
        EXPECT_TRUE (std::equal (fresh.right.begin(), fresh.right.end(), used.right.begin() + (long) from)) << world;
    }
}

TEST (Horizon, FiniteForExtremeInputsAndWideTunings)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int world = 0; world < halc::numWorlds; ++world)
        {
            // passNear at 0 and 1 gives nearGain 0.5..2 and nearBright 0.71..1.41;
            // 2.0 and -1.0 lie beyond the parameter's range.
            for (float near : { -1.0f, 0.0f, 1.0f, 2.0f })
            {
                HorizonRig rig (rate, 29, world, sparseWide(), 3.0f);
                auto& h = *rig.horizon;
                h.nearGain = std::pow (2.0f, 2.0f * (near - 0.5f));
                h.nearBright = std::pow (2.0f, 1.2f * (near - 0.5f));
                h.startCar (-1.0f, 4.0f, 1250.0f);
                h.startTrain (1.0f, 17.0f, 0.0f);
                rig.render ((int64_t) (rate * 3.0));
                const bool finite = std::all_of (rig.left.begin(), rig.left.end(), [] (float x) { return std::isfinite (x); })
                                    && std::all_of (rig.right.begin(), rig.right.end(), [] (float x) { return std::isfinite (x); });
                EXPECT_TRUE (finite) << rate << " " << halc::worldId (world) << " " << near;
                EXPECT_GT (energy (rig.left, 0, rig.left.size()), 0.0);
                EXPECT_LE (h.engine.getCutoffFrequency(), (float) (0.45 * rate));
                EXPECT_TRUE (std::isfinite (h.callInc[0]) && std::isfinite (h.callInc[1]));
            }
        }
    }
}

// The water and the horizon inside the world: finite at every rate and
// extreme control, every note answered, and golden checksums per world.
TEST (WaterAndHorizonInTheWorld, FiniteInEveryWorldAndRateUnderExtremeControls)
{
    Controls low, high;
    for (float Controls::*f : { &Controls::waterFlow, &Controls::waterWalk, &Controls::waterOct, &Controls::waterRing,
                                &Controls::climate, &Controls::passRate, &Controls::passNear })
    {
        low.*f = 0.0f;
        high.*f = 1.0f;
    }
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int world = 0; world < halc::numWorlds; ++world)
        {
            auto w = preparedWorld (rate, 13, world, high);
            w->timeline.count = 1;
            w->timeline.entries[0].start = 0;
            w->timeline.entries[0].lens = sparseWide();
            w->water.pressed = true;
            w->water.ringMode = 5;
            w->water.ringTarget = 1.0f;
            w->horizon.startCar (1.0f, 4.0f, 1250.0f);
            w->horizon.startTrain (-1.0f, 17.0f, 0.0f);
            bool finite = true;
            double water = 0.0, horizon = 0.0;
            for (const Controls* c : { &high, &low })
            {
                w->controls = *c;
                for (int64_t left = (int64_t) rate; left > 0;)
                {
                    const int n = w->chunkLimit (left);
                    w->generateChunk (n);
                    for (int s : { 3, 4, 8, 9 })
                        finite = finite && allFinite (justWritten (*w, s, n));
                    for (const float x : justWritten (*w, 3, n))
                        water += (double) x * x;
                    for (const float x : justWritten (*w, 4, n))
                        horizon += (double) x * x;
                    left -= n;
                }
            }
            for (int k : { 3, 4 })
            {
                const auto& ring = w->rings[k];
                const auto ok = [] (float x) { return std::isfinite (x); };
                finite = finite && std::all_of (ring.left.begin(), ring.left.end(), ok)
                         && std::all_of (ring.right.begin(), ring.right.end(), ok);
            }
            EXPECT_TRUE (finite) << rate << " " << halc::worldId (world);
            EXPECT_GT (water, 0.0) << rate << " " << halc::worldId (world);
            EXPECT_GT (horizon, 0.0) << rate << " " << halc::worldId (world);
        }
    }
}

TEST (WaterAndHorizonInTheWorld, GoldenStemsAndNotesPerWorld)
{
    // Any change to the sound or the notes of the water (stem 3, channel 1) or
    // of the horizon (stem 4, channel 4) changes these. Recompute them only
    // for an intended change of behaviour.
    const uint64_t goldenWater[halc::numWorlds] = {
        0xc66302781b127738ull, 0xa6325ed5b0f3be25ull, 0x62121cae3512caa9ull,
        0x0cc331917e0dac78ull, 0x0286c910fc2bf5b5ull, 0x0d3443c93525148eull,
    };
    const uint64_t goldenHorizon[halc::numWorlds] = {
        0x0e001ccb45b65c7cull, 0xc97328487aaac407ull, 0xacfb78b4d11cba31ull,
        0x97612d8289685411ull, 0x357c1b91937710baull, 0x49e0331cc5e9a16aull,
    };
    for (int world = 0; world < halc::numWorlds; ++world)
    {
        auto w = preparedWorld (48000.0, 0x5EED, world);
        std::vector<Event> events;
        drain (w->events, events, { 1, 4 });
        // A car and a train from the start, so that every world's voices and
        // the horn (and in deep the whales) are heard.
        w->horizon.startCar (-1.0f, 5.0f, 900.0f);
        w->horizon.startTrain (1.0f, 18.0f, 0.3f);
        for (int64_t left = 48000 * 20; left > 0;)
        {
            const int n = w->chunkLimit (left);
            w->generateChunk (n);
            drain (w->events, events, { 1, 4 });
            left -= n;
        }

        // One order for the whole run, however the drains cut it.
        std::sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                   { return std::make_tuple (a.time, a.on, a.note, a.velocity, a.channel)
                            < std::make_tuple (b.time, b.on, b.note, b.velocity, b.channel); });

        uint64_t hash[2];
        int notes[2] = { 0, 0 };
        for (int k = 0; k < 2; ++k)
        {
            const int channel = k == 0 ? 1 : 4;
            const auto& ring = w->rings[k == 0 ? 3 : 4];
            const auto end = (size_t) ring.writePos.load();
            uint64_t h = kFnvOffset;
            h = fnv (h, ring.left.data(), end * sizeof (float));
            h = fnv (h, ring.right.data(), end * sizeof (float));
            for (const auto& e : events)
            {
                if (e.channel != channel)
                    continue;
                const int64_t fields[] = { e.time, e.note, e.velocity, e.channel, e.on ? 1 : 0 };
                h = fnv (h, fields, sizeof fields);
                notes[k] += e.on ? 1 : 0;
            }
            hash[k] = h;
        }
        EXPECT_EQ (hash[0], goldenWater[world]) << "water in " << halc::worldId (world) << " 0x" << std::hex << hash[0];
        EXPECT_EQ (hash[1], goldenHorizon[world]) << "horizon in " << halc::worldId (world) << " 0x" << std::hex << hash[1];
        EXPECT_GT (notes[0], 20) << halc::worldId (world);
        EXPECT_EQ (notes[1], world == halc::deepWorld ? 6 : 2) << halc::worldId (world);
        expectPaired (events, halc::worldId (world));
    }
}
