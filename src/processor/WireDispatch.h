#pragma once

#include "world/Wires.h"
#include "world/World.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace halc
{

// The wire ticks as MIDI and OSC triggers: each source's tick that lies its
// lead time ahead of the audible moment fires its trigger (on the quantise
// grid when there is one), a stem flung loose fires the hand, trigger notes
// end after their length, and the x and y lanes leave as controllers at the
// controller rate.
//
// Audio thread only; nothing allocates or locks. The wire output's meters,
// lanes and trigger ring are read by other threads (see WireOut).
class WireDispatch
{
public:
    WireDispatch() noexcept { forgetControllers(); }

    struct Inputs
    {
        const World& world;       // ticks, positions, grips and the hand's values
        const wire::LiveMap& map;
        const Grid& grid;         // this block's quantise grid
        bool playing = false;     // the transport plays in this block
        int solo = -1;            // the lane solo of the wires page
    };

    // After the block's notes: everything the wires say in this block of
    // `numSamples` samples, into `midi` and the wire output.
    void dispatch (juce::MidiBuffer& midi, int numSamples, const Inputs& in, WireOut& out) noexcept;

private:
    void fire (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int source, float strength, int lane, int sub,
               int offset) noexcept;
    void firePending (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int n) noexcept;
    void fireTicks (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int n) noexcept;
    // Source s's ticks up to `now` that its cursor has not passed yet. Kept
    // out of fireTicks, whose loop most blocks run without firing anything.
    [[gnu::noinline]] void fireDueTicks (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int s, int64_t now, double target,
                       int n) noexcept;
    void fireFlings (juce::MidiBuffer& midi, WireOut& out, const Inputs& in) noexcept;
    // Stem g's fling as a hand trigger; kept out of fireFlings' loop, which
    // most blocks run without one.
    [[gnu::noinline]] void fling (juce::MidiBuffer& midi, WireOut& out, const Inputs& in, int g) noexcept;
    void endTriggerNotes (juce::MidiBuffer& midi, WireOut& out, int n) noexcept;
    void sendControllers (juce::MidiBuffer& midi, const WireOut& out, const Inputs& in, int n) noexcept;
    void controllerPass (juce::MidiBuffer& midi, const WireOut& out, const Inputs& in, int offset) noexcept;
    void forgetControllers() noexcept;

    // A quantised trigger waiting for its grid line.
    struct Pending
    {
        double beat = 0.0;
        float strength = 0.0f;
        int lane = 0;
        int sub = 0;
    };

    Pending pending[wire::numSources];
    // Bit s: source s has a trigger waiting (most blocks have none).
    uint32_t pendingSources = 0;
    static_assert (wire::numSources <= 32, "one bit per source");
    int gripSeen[World::numStems] = {};       // each stem's grip state in the last block
    bool wasPlaying = false;
    int ccCountdown = 0;                      // samples to the next controller pass
    int lastCc[wire::numSources][2][3];       // per lane: value, number, channel sent (-1 none)
    int trigOnOffset[wire::numSources] = {}; // this block's trigger note-on per source (-1 none)
    // Bit s: source s may have a trigger note sounding. Only fire() starts
    // them, so every sounding one has its bit; the loops over the held notes
    // walk these bits, and most blocks have none.
    uint32_t heldSources = 0;
};

} // namespace halc
