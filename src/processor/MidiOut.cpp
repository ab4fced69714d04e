// Everything the instrument says in MIDI after the block has played: the note
// glow, the internal notes re-addressed through the wire rows, and the wire
// dispatch (ticks and their triggers, the hand's flings, trigger note
// lengths, controller lanes).
//
// Audio thread only. Nothing here allocates (the MIDI buffers are reserved at
// preparation), locks or throws; every routing decision is a table look-up.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

constexpr int kTickSamples = halc::World::tickSamples;
constexpr int kTicks = halc::World::traceSize;

// Bytes reserved for a block's MIDI: a few thousand short events.
constexpr size_t kMidiReserveBytes = 64 * 1024;

// Ticks a source catches up on after a short gap; a longer one fires only
// the newest tick.
constexpr int64_t kMaxCatchUpTicks = 16;

// The grip state of a stem flung loose.
constexpr int kGripCoasting = 3;

// The event source of an internal channel: 1 water, 2 rain, 3 insects
// (bugs), 4 horizon (far); none for the rest.
int sourceOfChannel (int channel) noexcept
{
    switch (channel)
    {
        case 1: return halc::wire::waterSource;
        case 2: return halc::wire::rainSource;
        case 3: return halc::wire::bugsSource;
        case 4: return halc::wire::farSource;
        default: return -1;
    }
}

int clampChannel (int channel) noexcept { return std::clamp (channel, 1, 16); }

// A note moved by whole octaves into 0..127.
int foldNote (int note) noexcept
{
    note = std::clamp (note, -1200, 1200);
    while (note > 127)
        note -= 12;
    while (note < 0)
        note += 12;
    return note;
}

void addShort (juce::MidiBuffer& midi, int status, int channel, int a, int b, int offset) noexcept
{
    const juce::uint8 bytes[3] = { (juce::uint8) (status | (clampChannel (channel) - 1)),
                                   (juce::uint8) (a & 0x7F),
                                   (juce::uint8) std::clamp (b, 0, 127) };
    midi.addEvent (bytes, 3, offset);
}

void noteOff (juce::MidiBuffer& midi, int channel, int note, int offset) noexcept
{
    addShort (midi, 0x80, channel, note, 0, offset);
}

// A lane value as a controller value; a value that is not finite counts as 0.
int controllerValue (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    return std::clamp (halc::wire::roundHalfEven ((double) v * 127.0), 0, 127);
}

float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// A distance in samples as a block offset, safe for any double.
long long samplesToOffset (double samples) noexcept
{
    if (! std::isfinite (samples))
        return 0;
    return std::llround (std::clamp (samples, -1.0e15, 1.0e15));
}

void freeTrigger (halc::WireOut::HeldTrig& h) noexcept
{
    h = halc::WireOut::HeldTrig {};
}

halc::EventQueue::Held* soundingRecord (halc::EventQueue& q, int note, int channel) noexcept
{
    for (auto& h : q.held)
        if (h.count >= 1 && h.note == note && h.channel == channel)
            return &h;
    return nullptr;
}

// A note message as the block's routing reads it: channel 1-16, key capped
// at 127, and a note-on of velocity 0 counted as the note-off it is. False
// for anything else, which passes through as it is.
struct NoteMessage
{
    int channel = 0, key = 0, velocity = 0, offVelocity = 0;
    bool on = false;
};

bool readNote (const juce::MidiMessageMetadata& event, NoteMessage& note) noexcept
{
    const auto* d = event.data;
    const int status = event.numBytes > 0 ? d[0] : 0;
    if (event.numBytes < 3 || status < 0x80 || status >= 0xA0)
        return false;
    note.channel = (status & 0x0F) + 1;
    note.key = std::min ((int) d[1], 127);
    const bool isOn = (status & 0xF0) == 0x90;
    note.on = isOn && d[2] > 0;
    note.velocity = d[2];
    note.offVelocity = isOn ? 0 : d[2];
    return true;
}
} // namespace

//==============================================================================
// Preparation and the switch

bool HalcyraProcessor::midiOutputOn() const noexcept
{
    return wireMap.midiOut.load (relaxed) != 0;
}

void HalcyraProcessor::prepareMidiOutput (double sampleRate)
{
    wireOut.prepare (sampleRate);
    blockEvents.ensureSize (kMidiReserveBytes);
}

//==============================================================================
// Keys of the internal notes

int HalcyraProcessor::twelveToneNote (int key) const noexcept
{
    if (! activeLens.micro)
        return std::clamp (key, 0, 127);

    const double hz = activeLens.keyHz (key);
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return std::clamp (key, 0, 127);
    return std::clamp (halc::roundHalfAway (12.0 * std::log2 (hz / 440.0) + 69.0), 0, 127);
}

int HalcyraProcessor::noteOnKey (int channel, int key) noexcept
{
    NoteKey* freeEntry = nullptr;
    for (auto& e : noteKeys)
    {
        if (e.count == 0)
        {
            if (freeEntry == nullptr)
                freeEntry = &e;
        }
        else if (e.key == key && e.channel == channel)
        {
            ++e.count;
            return e.note;
        }
    }

    const int note = twelveToneNote (key);
    // With every entry taken the note is not remembered: its note-off maps
    // again, which differs only when the tuning changed in between.
    if (freeEntry != nullptr)
        *freeEntry = { key, channel, note, 1 };
    return note;
}

int HalcyraProcessor::noteOffKey (int channel, int key) noexcept
{
    for (auto& e : noteKeys)
    {
        if (e.count > 0 && e.key == key && e.channel == channel)
        {
            --e.count;
            return e.note;
        }
    }
    return twelveToneNote (key);
}

int HalcyraProcessor::peekNoteKey (int channel, int key) const noexcept
{
    for (const auto& e : noteKeys)
        if (e.count > 0 && e.key == key && e.channel == channel)
            return e.note;
    return twelveToneNote (key);
}

int HalcyraProcessor::tuningKeyOf (int channel, int note) const noexcept
{
    for (const auto& e : noteKeys)
        if (e.count > 0 && e.note == note && e.channel == channel)
            return e.key;
    return note;
}

void HalcyraProcessor::forgetNoteKeys() noexcept
{
    for (auto& e : noteKeys)
        e = NoteKey {};
}

void HalcyraProcessor::noteStarted (int channel, int note, int key) noexcept
{
    int step = note;
    if (activeLens.micro)
    {
        // The tuning key as the agent sent it. One below 0 is raised by whole
        // periods: it keeps its degree, and -1 would read as no note at all.
        const int n = std::clamp (activeLens.degreeCount, 1, 64);
        step = key;
        if (step < 0)
            step += ((-step + n - 1) / n) * n;
    }
    const int slot = std::min (clampChannel (channel) - 1, 4);
    blockGlow[slot] = { true, step };
}

//==============================================================================
// The block's MIDI

void HalcyraProcessor::dispatchBlockMidi (juce::MidiBuffer& midi, int numSamples) noexcept
{
    applyNoteGlow();
    routeBlockMidi (midi);
    dispatchWires (midi, numSamples);
}

void HalcyraProcessor::applyNoteGlow() noexcept
{
    const int slots = std::clamp ((int) scaleManager.voiceCount, 0, 5);
    for (int slot = 0; slot < 5; ++slot)
    {
        auto& g = blockGlow[slot];
        if (g.set && slot < slots)
        {
            voiceNotes[slot] = halc::floorMod (g.step, 12);
            voiceSteps[slot] = g.step;
            voiceLevels[slot] = 1.0f;
        }
        g = GlowNote {};
    }
}

void HalcyraProcessor::routeBlockMidi (juce::MidiBuffer& midi) noexcept
{
    blockEvents.clear();
    const bool midiOn = midiOutputOn();

    for (const auto event : midi)
    {
        NoteMessage note;
        if (! readNote (event, note))
            blockEvents.addEvent (event.data, event.numBytes, event.samplePosition);
        else if (note.on)
            routeNoteOn (note.channel, note.key, note.velocity, event.samplePosition, midiOn);
        else
            routeNoteOff (event, note.channel, note.key, note.offVelocity);
    }

    midi.swapWith (blockEvents);
}

void HalcyraProcessor::routeNoteOn (int c, int k, int velocity, int offset, bool midiOn) noexcept
{
    auto& owner = routeOwner[c][k];
    if (owner != 0)
        return; // the key is already routed, or its note-on was dropped

    // Internal keys are twelve-tone notes already (microtonal keys are
    // mapped where they are written).
    const int m = k;
    if (routeOn[c][m] != 0 || ! midiOn)
    {
        owner = 0xFF;
        return;
    }

    int outChannel = c;
    int outNote = m;
    const int source = sourceOfChannel (c);
    if (source >= 0)
    {
        const auto& row = wireMap.rows[source];
        if ((row.wires.load (relaxed) & halc::wire::notesWire) == 0)
        {
            owner = 0xFF;
            return;
        }
        outChannel = clampChannel (row.ch.load (relaxed));
        outNote = foldNote (m + 12 * std::clamp (row.oct.load (relaxed), -3, 3));
    }

    auto& sounding = routeCount[outChannel][outNote];
    if (sounding != 0)
    {
        owner = 0xFF; // that output note already sounds
        return;
    }

    owner = (uint8_t) (m == 127 ? 0xFE : m + 1);
    routeOn[c][m] = 1;
    routeChannel[c][m] = (uint8_t) outChannel;
    routeNote[c][m] = (uint8_t) outNote;
    sounding = 1;
    addShort (blockEvents, 0x90, outChannel, outNote, std::min (velocity, 127), offset);
}

void HalcyraProcessor::routeNoteOff (const juce::MidiMessageMetadata& event, int c, int k, int velocity) noexcept
{
    const uint8_t owner = routeOwner[c][k];
    routeOwner[c][k] = 0;

    if (owner == 0xFF)
        return; // its note-on never left
    if (owner == 0)
    {
        blockEvents.addEvent (event.data, event.numBytes, event.samplePosition);
        return;
    }

    const int m = owner == 0xFE ? 127 : owner - 1;
    if (routeOn[c][m] > 0)
        --routeOn[c][m];

    // Where the note-on went, whatever the row says now.
    int outChannel = routeChannel[c][m];
    int outNote = routeNote[c][m];
    if (outChannel == 0)
    {
        outChannel = c;
        outNote = m;
    }
    if (routeCount[outChannel][outNote] > 0)
        --routeCount[outChannel][outNote];
    addShort (blockEvents, 0x80, outChannel, outNote, std::min (velocity, 127), event.samplePosition);
}

void HalcyraProcessor::settleHealedMidi (juce::MidiBuffer& midi) noexcept
{
    // The block is silent: a note it started must not leave, nor be owed a
    // note-off later. A note ended in it must still end where it was routed.
    auto& q = world.events;
    uint16_t dropped[17][8] = {}; // note-ons dropped in this block, one bit per key

    blockEvents.clear();
    for (const auto event : midi)
    {
        NoteMessage note;
        if (! readNote (event, note))
        {
            blockEvents.addEvent (event.data, event.numBytes, event.samplePosition);
            continue;
        }

        const int channel = note.channel;
        const int key = note.key;
        const auto bit = (uint16_t) (1u << (key & 15));
        auto& word = dropped[channel][key >> 4];
        if (note.on)
        {
            if (auto* h = soundingRecord (q, key, channel))
                h->sounding = false;
            word = (uint16_t) (word | bit);
        }
        else if ((word & bit) != 0)
        {
            word = (uint16_t) (word & ~bit);
        }
        else
        {
            routeNoteOff (event, channel, key, note.offVelocity);
        }
    }
    midi.swapWith (blockEvents);

    for (auto& g : blockGlow)
        g = GlowNote {};
}

//==============================================================================
// Wire dispatch

void HalcyraProcessor::fireWire (juce::MidiBuffer& midi, int s, float strength, int lane, int sub, int offset, bool midiOn) noexcept
{
    auto& d = wireState;
    auto& held = wireOut.heldTrig[s];

    // A trigger note started earlier in this block is never ended before it began.
    if (held.active && d.trigOnOffset[s] > offset)
        offset = d.trigOnOffset[s];

    // The wire output sets a countdown exactly when it starts a trigger note.
    const int saved = held.countdown;
    held.countdown = INT_MIN;
    wireOut.fire (s, strength, lane, sub, offset, wireMap, midiOn, midi);
    if (held.countdown == INT_MIN)
    {
        held.countdown = saved;
        return;
    }

    // The note's length counts from its note-on, not from the block's start.
    d.trigOnOffset[s] = offset;
    held.countdown = held.countdown > INT_MAX - offset ? INT_MAX : held.countdown + offset;
}

void HalcyraProcessor::dispatchWires (juce::MidiBuffer& midi, int n) noexcept
{
    if (n <= 0)
        return;

    auto& d = wireState;
    const double rate = wireOut.sampleRate;
    const bool midiOn = midiOutputOn();
    const bool isPlaying = playing.load (relaxed);
    const auto rendered = (int64_t) world.renderedSamples.load (relaxed);
    const auto ends = rendered - (int64_t) std::trunc (world.playPosition.load (relaxed));

    // 1. This block's grid.
    d.quantise = blockGrid.quantise;
    d.gridBeats = blockGrid.gridBeats;
    d.beatPos = blockGrid.beatPos;
    d.samplesPerBeat = blockGrid.samplesPerBeat;
    d.blockSize = n;
    const bool onGrid = d.quantise && d.samplesPerBeat > 0.0;
    const bool quantising = onGrid && d.gridBeats > 0.0;
    for (auto& o : d.trigOnOffset)
        o = -1;

    // 2. A stop ends the trigger notes and makes every lane send afresh.
    if (isPlaying != d.wasPlaying)
    {
        d.wasPlaying = isPlaying;
        if (! isPlaying)
        {
            for (auto& h : wireOut.heldTrig)
                if (h.active)
                    h.releaseNow = true;
            d.forgetControllers();
        }
    }

    // 3. Trigger notes marked for release end now.
    for (auto& h : wireOut.heldTrig)
    {
        if (h.active && h.releaseNow)
        {
            noteOff (midi, h.channel, h.note, 0);
            freeTrigger (h);
        }
    }

    // 4. Quantised triggers waiting for their grid line.
    for (int s = 0; s < halc::wire::numSources; ++s)
    {
        auto& p = d.pending[s];
        if (! p.pending)
            continue;
        if (! isPlaying)
        {
            p.pending = false;
            continue;
        }
        const long long offset = onGrid ? samplesToOffset ((p.beat - d.beatPos) * d.samplesPerBeat) : 0;
        if (offset >= n)
            continue;
        p.pending = false;
        fireWire (midi, s, p.strength, p.lane, p.sub, (int) std::clamp<long long> (offset, 0, n - 1), midiOn);
    }

    // 5. The wire ticks of every source up to its lead time ahead.
    for (int s = 0; s < halc::wire::handSource; ++s)
    {
        const auto& row = wireMap.rows[s];
        // Whole milliseconds at a whole rate give whole samples: no rounding
        // error may move a trigger by a sample.
        const double target = (double) ends + n + (double) row.leadMs.load (relaxed) * rate / 1000.0;
        // The ticks that begin before the target are due: each then lands in
        // this block exactly its lead and one block before it is heard.
        const auto ahead = (int64_t) std::ceil (std::clamp (target, 0.0, 9.0e15) / kTickSamples);
        const int64_t now = std::min (ahead, rendered / kTickSamples);

        const auto& newest = world.wireTicks[now % kTicks];
        wireOut.x[s].store (finiteOr0 (newest.x[s]), relaxed);
        wireOut.y[s].store (finiteOr0 (newest.y[s]), relaxed);

        auto& cursor = wireOut.tickCursor[s];
        const auto last = (int64_t) std::min<uint64_t> (cursor, (uint64_t) INT64_MAX);
        if (last > now)
            continue; // a shortened lead: these ticks have been sent already

        int64_t first = now == 0 ? 1 : now;
        if (last >= 1 && now - last <= kMaxCatchUpTicks)
            first = last + 1;

        for (int64_t t = first; t <= now && isPlaying; ++t)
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
                fireWire (midi, s, strength, lane, 0, offset, midiOn);
                continue;
            }

            const double beat = d.beatPos + offset / d.samplesPerBeat;
            const double line = d.gridBeats * std::ceil ((beat - 1e-9) / d.gridBeats);
            const long long lineOffset = samplesToOffset ((line - d.beatPos) * d.samplesPerBeat);
            if (lineOffset < n)
            {
                fireWire (midi, s, strength, lane, 0, (int) std::max<long long> (lineOffset, 0), midiOn);
                continue;
            }

            auto& p = d.pending[s];
            if (p.pending && p.beat == line)
                p.strength = std::max (p.strength, strength);
            else
                p = { true, line, strength, lane, 0 };
        }
        cursor = (uint64_t) now;
    }

    // 6. The hand's lanes: the finger's pull and the live wind's gain.
    wireOut.x[halc::wire::handSource].store (
        std::clamp (finiteOr0 (world.touchLean.load (relaxed)) * 0.5f + 0.5f, 0.0f, 1.0f), relaxed);
    wireOut.y[halc::wire::handSource].store (std::clamp (finiteOr0 (world.liveLevels[1].load (relaxed)), 0.0f, 1.0f), relaxed);

    // 7. A stem flung loose is a hand trigger: its sub names the stem, its
    // strength grows with the flick's speed.
    for (int g = 0; g < halc::World::numStems; ++g)
    {
        const auto& grip = world.grips[g];
        const int state = grip.shownState.load (relaxed);
        if (state == kGripCoasting && d.gripSeen[g] != kGripCoasting && isPlaying)
        {
            const double speed = std::abs (grip.shownVel.load (relaxed));
            const double strength = std::isfinite (speed) ? (speed - 0.35) / 7.65 + 0.15 : 0.0;
            fireWire (midi, halc::wire::handSource, (float) std::clamp (strength, 0.15, 1.0), 0, g, 0, midiOn);
        }
        d.gripSeen[g] = state;
    }

    // 8. Trigger notes end after their length.
    for (auto& h : wireOut.heldTrig)
    {
        if (! h.active)
            continue;
        const int left = h.countdown;
        if (n >= left)
        {
            noteOff (midi, h.channel, h.note, std::clamp (left, 0, n - 1));
            freeTrigger (h);
        }
        else
        {
            h.countdown = left - n;
        }
    }

    // 9. Controller lanes at the controller rate, where the countdown crosses zero.
    const int hz = std::clamp (wireMap.ccHz.load (relaxed), 10, 60);
    const double periodSamples = rate > 0.0 && std::isfinite (rate) ? std::trunc (rate / hz) : 1.0;
    const int period = (int) std::clamp (periodSamples, 1.0, 1.0e8);
    d.ccCountdown = std::max (d.ccCountdown, INT_MIN / 2) - n;
    while (d.ccCountdown <= 0)
    {
        const int offset = std::clamp (d.ccCountdown + n, 0, n - 1);
        if (midiOn && isPlaying)
            controllerPass (midi, offset);
        d.ccCountdown += period;
    }
}

void HalcyraProcessor::controllerPass (juce::MidiBuffer& midi, int offset) noexcept
{
    auto& d = wireState;
    const int solo = oscSolo.load (relaxed);

    for (int s = 0; s < halc::wire::numSources; ++s)
    {
        const auto& row = wireMap.rows[s];
        const int wires = row.wires.load (relaxed);
        const int channel = clampChannel (row.ch.load (relaxed));

        for (int lane = 0; lane < 2; ++lane)
        {
            const int bit = lane == 0 ? halc::wire::ccXWire : halc::wire::ccYWire;
            if ((wires & bit) == 0 || (solo >= 0 && solo != 2 * s + lane))
                continue;

            const int value = controllerValue ((lane == 0 ? wireOut.x[s] : wireOut.y[s]).load (relaxed));
            const int number = std::clamp ((lane == 0 ? row.ccX : row.ccY).load (relaxed), 0, 127);
            auto& last = d.lastCc[s][lane];
            if (last[0] == value && last[1] == number && last[2] == channel)
                continue;
            last[0] = value;
            last[1] = number;
            last[2] = channel;
            addShort (midi, 0xB0, channel, number, value, offset);
        }
    }
}
