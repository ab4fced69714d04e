// Excite commands: the pokes, taps and presses of the field view, drained
// from the world's excite queue once per audio block and turned into an
// action on one agent.
//
// Audio thread only. The queue has one producer (the field view) and one
// consumer (this drain); the commands' numbers come from another thread and
// are brought into the ranges their actions assume before they are used.
#include "world/World.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
constexpr int kSlots = World::exciteSlots;

// The register of the lowest drop a poke can ring (95 Hz on the drops' power scale).
constexpr float kLowestDrop = Rain::kPowerLow;

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// A water resonator index from a command value: 0..5.
int modeFrom (float v) noexcept
{
    return (int) std::clamp (v, 0.0f, (float) (Water::numModes - 1));
}

// What one drain carries from command to command.
struct DrainState
{
    // The water's held note was started by this drain. Its note-off then goes
    // one sample after the note-on: the block sorts a note-off before a
    // note-on of the same moment, which would leave the note hanging.
    bool ringNoteStartedHere = false;
};

void rainDrops (Rain& rain, float v, float a) noexcept
{
    // The register on the drops' logarithmic scale: 95 Hz .. 6200 Hz.
    const float x = (clamp01 (v) * 4.1784277f - 2.6162426f) / 1.562185f;
    const int third = (int) (3.0f * a); // a in -1..1: -3..3
    const int count = third < -1 ? 0 : third + 2;
    for (int d = 0; d < count; ++d)
    {
        const float r = rain.rng.uniform();
        const float power = std::clamp (x + (2.0f * r - 1.0f) * 0.06f, kLowestDrop, 1.0f);
        rain.spawnAt (false, power, 0.5f + 0.5f * a, true);
    }
}

void waterStrike (Water& water, float v, float a) noexcept
{
    const int mode = modeFrom (v);
    water.walkMode = mode;

    const float level = a < 0.0f ? 0.45f : 0.45f + 0.55f * std::min (a, 1.0f);
    auto& m = water.modes[mode];
    m.strike = level;
    const float r = water.rng.uniform();
    m.strikeStep = level / ((0.01f + 0.02f * r) * water.sampleRate); // a 10 to 30 ms burst

    if (water.playsPews())
        water.startPew (mode, level);

    if (water.rippleCount < Water::maxRipples)
        water.ripples[water.rippleCount++] = { (float) mode / 5.0f, level };

    if (water.queue != nullptr)
        water.queue->pushNote (0, m.key, (int) (45.0f + 75.0f * level), water.channel, (int) (0.26f * water.sampleRate));
}

void endHeldWaterNote (Water& water, const DrainState& drain) noexcept
{
    if (auto* q = water.queue)
        q->post (q->chunkBase + (drain.ringNoteStartedHere ? 1 : 0), std::min (water.ringNote, 127), 0,
                 std::clamp (water.channel, 1, 16), false);
}

void waterPress (Water& water, float v, float a, DrainState& drain) noexcept
{
    const int mode = modeFrom (v);

    if (! (water.pressed && water.ringMode == mode))
    {
        // Another resonator was held: its note ends.
        if (water.pressed && water.ringNote > 0)
            endHeldWaterNote (water, drain);

        const bool wasPressed = water.pressed;
        water.ringMode = mode;
        water.walkMode = mode;
        auto& m = water.modes[mode];
        if (! wasPressed)
        {
            m.strike = std::max (0.45f, m.strike);
            m.strikeStep = 0.45f / (0.02f * water.sampleRate); // a 20 ms burst
        }

        // The note lasts until a release, a press elsewhere or a reseed.
        water.ringNote = m.key;
        if (auto* q = water.queue)
        {
            const int velocity = a < 0.0f ? 40 : (int) (40.0f + 70.0f * std::min (a, 1.0f));
            q->post (q->chunkBase, std::clamp (m.key, 0, 127), std::clamp (velocity, 1, 127),
                     std::clamp (water.channel, 1, 16), true);
            drain.ringNoteStartedHere = true;
        }
    }

    water.pressed = true;
    water.ringTarget = clamp01 (a);
}

void waterRelease (Water& water, DrainState& drain) noexcept
{
    if (water.pressed && water.ringNote > 0)
        endHeldWaterNote (water, drain);
    water.pressed = false;
    water.ringTarget = 0.0f;
    water.ringNote = 0;
    drain.ringNoteStartedHere = false;
}

void car (Horizon& horizon, float v) noexcept
{
    if (horizon.car.active)
        return;
    const float r1 = horizon.rng.uniform();
    const float r2 = horizon.rng.uniform();
    horizon.startCar (v >= 0.0f ? 1.0f : -1.0f, 4.0f + 3.5f * r1, 500.0f * std::pow (2.5f, r2));
}

void train (Horizon& horizon) noexcept
{
    if (horizon.train.active)
        return;
    const float r1 = horizon.rng.uniform();
    const float r2 = horizon.rng.uniform();
    const float r3 = horizon.rng.uniform();
    horizon.startTrain (r1 < 0.5f ? -1.0f : 1.0f, 17.0f + 11.0f * r2, 0.3f + 0.25f * r3);
}

void perform (World& world, const ExciteSlot& command, DrainState& drain) noexcept
{
    // Numbers from another thread: not a number counts as 0, and the amount
    // stays within what a touch can carry, so that a poke never rings more
    // than five drops, wakes an insect for longer than a strong touch would,
    // or takes a random drop strength.
    const float v = finiteOrZero (command.value);
    const float a = std::clamp (finiteOrZero (command.amount), -1.0f, 1.0f);

    switch (command.code)
    {
        case ExciteCommand::windPress: world.wind.pressure = clamp01 (v); break;
        case ExciteCommand::windRelease: world.wind.pressure = 0.0f; break;
        case ExciteCommand::rainDrops: rainDrops (world.rain, v, a); break;
        case ExciteCommand::queuedStrike: world.rain.pushStrike (clamp01 (v)); break;
        case ExciteCommand::insectProvocation:
            if (a > 0.0f)
                world.insects.provoke (clamp01 (v), a, true);
            else
                world.insects.provoke (clamp01 (v), 1.0f, false);
            break;
        case ExciteCommand::waterStrike: waterStrike (world.water, v, a); break;
        case ExciteCommand::waterPress: waterPress (world.water, v, a, drain); break;
        case ExciteCommand::waterRelease: waterRelease (world.water, drain); break;
        case ExciteCommand::car: car (world.horizon, v); break;
        case ExciteCommand::train: train (world.horizon); break;
        default: break; // not a command: consumed and ignored
    }
}
} // namespace

void World::drainExcite() noexcept
{
    // The write index is taken once: commands pushed while the drain runs
    // wait for the next block. Masked, so the loop ends whatever the
    // producer stored.
    const int write = exciteWrite.load (std::memory_order_acquire) & (kSlots - 1);
    int read = exciteRead.load (std::memory_order_relaxed) & (kSlots - 1);

    DrainState drain;
    while (read != write)
    {
        perform (*this, excite[read], drain);
        read = (read + 1) % kSlots;
    }

    exciteRead.store (read, std::memory_order_release);
}

} // namespace halc
