// The wire dispatch of one audio block: ticks and their triggers, the hand's
// flings, trigger note lengths and controller lanes.
//
// Audio thread only. Nothing here allocates, locks or throws.
#include "processor/WireDispatch.h"

#include "processor/MidiBytes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace halc
{

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

constexpr int kTickSamples = World::tickSamples;
constexpr int kTicks = World::traceSize;

// Ticks a source catches up on after a short gap; a longer one fires only
// the newest tick.
constexpr int64_t kMaxCatchUpTicks = 16;

void noteOff (juce::MidiBuffer& midi, int channel, int note, int offset) noexcept
{
    midi::addShort (midi, 0x80, channel, note, 0, offset);
}

// A lane value as a controller value; a value that is not finite counts as 0.
int controllerValue (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    return std::clamp (wire::roundHalfEven ((double) v * 127.0), 0, 127);
}

float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// A distance in samples as a block offset, safe for any double.
long long samplesToOffset (double samples) noexcept
{
    if (! std::isfinite (samples))
        return 0;
    return std::llround (std::clamp (samples, -1.0e15, 1.0e15));
}

bool onGrid (const Grid& grid) noexcept { return grid.quantise && grid.samplesPerBeat > 0.0; }
} // namespace

void WireDispatch::forgetControllers() noexcept
{
    for (auto& source : lastCc)
        for (auto& lane : source)
            lane[0] = lane[1] = lane[2] = -1;
}

void WireDispatch::fire (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int s, float strength, int lane, int sub,
                         int offset) noexcept
{
    auto& held = out.heldTrig[s];

    // A trigger note started earlier in this block is never ended before it began.
    if (held.active && trigOnOffset[s] > offset)
        offset = trigOnOffset[s];

    // The wire output sets a countdown exactly when it starts a trigger note.
    const int saved = held.countdown;
    held.countdown = INT_MIN;
    out.fire (s, strength, lane, sub, offset, in.map, in.map.midiOut.load (relaxed) != 0, midi);
    if (held.countdown == INT_MIN)
    {
        held.countdown = saved;
        return;
    }

    // The note's length counts from its note-on, not from the block's start.
    heldSources |= 1u << s;
    trigOnOffset[s] = offset;
    held.countdown = held.countdown > INT_MAX - offset ? INT_MAX : held.countdown + offset;
}

void WireDispatch::firePending (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int n) noexcept
{
    if (pendingSources == 0)
        return;
    for (int s = 0; s < wire::numSources; ++s)
    {
        const uint32_t bit = 1u << s;
        if ((pendingSources & bit) == 0)
            continue;
        if (! in.playing)
        {
            pendingSources &= ~bit;
            continue;
        }
        const auto& p = pending[s];
        const long long offset = onGrid (in.grid) ? samplesToOffset ((p.beat - in.grid.beatPos) * in.grid.samplesPerBeat) : 0;
        if (offset >= n)
            continue;
        pendingSources &= ~bit;
        fire (midi, out, in, s, p.strength, p.lane, p.sub, (int) std::clamp<long long> (offset, 0, n - 1));
    }
}

void WireDispatch::fireTicks (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int n) noexcept
{
    const auto& world = in.world;
    const double rate = out.sampleRate;
    const auto rendered = (int64_t) world.renderedSamples.load (relaxed);
    const auto ends = rendered - (int64_t) std::trunc (world.playPosition.load (relaxed));

    // Sources mostly share their lead: the due tick of a lead is worked out
    // once for each run of equal leads. A tick is many blocks long, so most
    // blocks only move the lanes.
    const auto* rows = in.map.rows;
    int lastLead = 0;
    double target = 0.0;
    int64_t now = 0;
    const WireTick* newest = nullptr;
    const auto dueAt = [&] (int lead) noexcept
    {
        lastLead = lead;
        // Whole milliseconds at a whole rate give whole samples: no rounding
        // error may move a trigger by a sample.
        target = (double) ends + n + (double) lead * rate / 1000.0;
        // The ticks that begin before the target are due: each then lands in
        // this block exactly its lead and one block before it is heard.
        const auto ahead = (int64_t) std::ceil (std::clamp (target, 0.0, 9.0e15) / kTickSamples);
        now = std::min (ahead, rendered / kTickSamples);
        newest = &world.wireTicks[now % kTicks];
    };
    dueAt (rows[0].leadMs.load (relaxed));
    for (int s = 0; s < wire::handSource; ++s)
    {
        const int lead = rows[s].leadMs.load (relaxed);
        if (lead != lastLead)
            dueAt (lead);

        out.x[s].store (finiteOr0 (newest->x[s]), relaxed);
        out.y[s].store (finiteOr0 (newest->y[s]), relaxed);

        // A cursor past `now` is a shortened lead: those ticks have been sent
        // already; one at `now` has nothing new since the last block.
        if (out.tickCursor[s] < (uint64_t) now)
            fireDueTicks (midi, out, in, s, now, target, n);
    }
}

void WireDispatch::fireDueTicks (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int s, int64_t now, double target,
                                 int n) noexcept
{
    const auto& world = in.world;
    const auto& grid = in.grid;
    const bool quantising = onGrid (grid) && grid.gridBeats > 0.0;

    auto& cursor = out.tickCursor[s];
    const auto last = (int64_t) std::min<uint64_t> (cursor, (uint64_t) INT64_MAX);
    int64_t first = now == 0 ? 1 : now;
    if (last >= 1 && now - last <= kMaxCatchUpTicks)
        first = last + 1;

    for (int64_t t = first; t <= now && in.playing; ++t)
    {
        const auto& tick = world.wireTicks[t % kTicks];
        const float strength = tick.trig[s];
        if (! (strength > 0.0f) || ! std::isfinite (strength))
            continue;

        const double at = (double) ((t - 1) * kTickSamples) - (target - n);
        const int offset = (int) std::clamp (std::trunc (at), 0.0, (double) (n - 1));
        const int lane = tick.variant[s];

        if (! quantising)
        {
            fire (midi, out, in, s, strength, lane, 0, offset);
            continue;
        }

        const double beat = grid.beatPos + offset / grid.samplesPerBeat;
        const double line = grid.gridBeats * std::ceil ((beat - 1e-9) / grid.gridBeats);
        const long long lineOffset = samplesToOffset ((line - grid.beatPos) * grid.samplesPerBeat);
        if (lineOffset < n)
        {
            fire (midi, out, in, s, strength, lane, 0, (int) std::max<long long> (lineOffset, 0));
            continue;
        }

        auto& p = pending[s];
        const uint32_t bit = 1u << s;
        if ((pendingSources & bit) != 0 && p.beat == line)
        {
            p.strength = std::max (p.strength, strength);
        }
        else
        {
            p = { line, strength, lane, 0 };
            pendingSources |= bit;
        }
    }
    cursor = (uint64_t) now;
}

void WireDispatch::fireFlings (juce::MidiBuffer& midi, WireOut& out, const Inputs& in) noexcept
{
    // A stem flung loose is a hand trigger: its sub names the stem, its
    // strength grows with the flick's speed.
    for (int g = 0; g < World::numStems; ++g)
    {
        const int state = in.world.grips[g].shownState.load (relaxed);
        if (state == gripCoasting && gripSeen[g] != gripCoasting && in.playing)
            fling (midi, out, in, g);
        gripSeen[g] = state;
    }
}

void WireDispatch::fling (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int g) noexcept
{
    const double speed = std::abs (in.world.grips[g].shownVel.load (relaxed));
    const double strength = std::isfinite (speed) ? (speed - 0.35) / 7.65 + 0.15 : 0.0;
    fire (midi, out, in, wire::handSource, (float) std::clamp (strength, 0.15, 1.0), 0, g, 0);
}

void WireDispatch::endTriggerNotes (juce::MidiBuffer& midi, WireOut& out, int n) noexcept
{
    for (uint32_t m = heldSources; m != 0; m &= m - 1)
    {
        const int s = __builtin_ctz (m);
        auto& h = out.heldTrig[s];
        if (! h.active)
        {
            heldSources &= ~(1u << s);
            continue;
        }
        const int left = h.countdown;
        if (n >= left)
        {
            noteOff (midi, h.channel, h.note, std::clamp (left, 0, n - 1));
            h = WireOut::HeldTrig {};
            heldSources &= ~(1u << s);
        }
        else
        {
            h.countdown = left - n;
        }
    }
}

void WireDispatch::sendControllers (juce::MidiBuffer& midi, const WireOut& out, const Inputs& in, int n) noexcept
{
    // A pass wherever the countdown crosses zero; most blocks have none.
    ccCountdown = std::max (ccCountdown, INT_MIN / 2) - n;
    if (ccCountdown > 0)
        return;
    const double rate = out.sampleRate;
    const int hz = std::clamp (in.map.ccHz.load (relaxed), 10, 60);
    const double periodSamples = rate > 0.0 && std::isfinite (rate) ? std::trunc (rate / hz) : 1.0;
    const int period = (int) std::clamp (periodSamples, 1.0, 1.0e8);
    const bool midiOn = in.map.midiOut.load (relaxed) != 0;
    while (ccCountdown <= 0)
    {
        const int offset = std::clamp (ccCountdown + n, 0, n - 1);
        if (midiOn && in.playing)
            controllerPass (midi, out, in, offset);
        ccCountdown += period;
    }
}

void WireDispatch::controllerPass (juce::MidiBuffer& midi, const WireOut& out, const Inputs& in, int offset) noexcept
{
    for (int s = 0; s < wire::numSources; ++s)
    {
        const auto& row = in.map.rows[s];
        const int wires = row.wires.load (relaxed);
        const int channel = midi::clampChannel (row.ch.load (relaxed));

        for (int lane = 0; lane < 2; ++lane)
        {
            const int bit = lane == 0 ? wire::ccXWire : wire::ccYWire;
            if ((wires & bit) == 0 || (in.solo >= 0 && in.solo != 2 * s + lane))
                continue;

            const int value = controllerValue ((lane == 0 ? out.x[s] : out.y[s]).load (relaxed));
            const int number = std::clamp ((lane == 0 ? row.ccX : row.ccY).load (relaxed), 0, 127);
            auto& last = lastCc[s][lane];
            if (last[0] == value && last[1] == number && last[2] == channel)
                continue;
            last[0] = value;
            last[1] = number;
            last[2] = channel;
            midi::addShort (midi, 0xB0, channel, number, value, offset);
        }
    }
}

void WireDispatch::dispatch (juce::MidiBuffer& midi, int n, const Inputs& in, WireOut& out) noexcept
{
    if (n <= 0)
        return;

    for (auto& o : trigOnOffset)
        o = -1;

    // A stop ends the trigger notes and makes every lane send afresh.
    if (in.playing != wasPlaying)
    {
        wasPlaying = in.playing;
        if (! in.playing)
        {
            for (uint32_t m = heldSources; m != 0; m &= m - 1)
            {
                auto& h = out.heldTrig[__builtin_ctz (m)];
                if (h.active)
                    h.releaseNow = true;
            }
            forgetControllers();
        }
    }

    // Trigger notes marked for release end now.
    for (uint32_t m = heldSources; m != 0; m &= m - 1)
    {
        const int s = __builtin_ctz (m);
        auto& h = out.heldTrig[s];
        if (h.active && h.releaseNow)
        {
            noteOff (midi, h.channel, h.note, 0);
            h = WireOut::HeldTrig {};
            heldSources &= ~(1u << s);
        }
    }

    firePending (midi, out, in, n);
    fireTicks (midi, out, in, n);

    // The hand's lanes: the finger's pull and the live wind's gain.
    out.x[wire::handSource].store (std::clamp (finiteOr0 (in.world.touchLean.load (relaxed)) * 0.5f + 0.5f, 0.0f, 1.0f), relaxed);
    out.y[wire::handSource].store (std::clamp (finiteOr0 (in.world.liveLevels[1].load (relaxed)), 0.0f, 1.0f), relaxed);

    fireFlings (midi, out, in);
    endTriggerNotes (midi, out, n);
    sendControllers (midi, out, in, n);
}

} // namespace halc
