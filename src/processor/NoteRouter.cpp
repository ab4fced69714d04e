// The world's notes re-addressed through the wire rows.
//
// Audio thread only, except the preparation. Nothing here allocates (the MIDI
// buffers are reserved at preparation), locks or throws.
#include "processor/NoteRouter.h"

#include "processor/MidiBytes.h"
#include "world/World.h"

#include <algorithm>

namespace halc
{

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Bytes reserved for a block's MIDI: a few thousand short events.
constexpr size_t kMidiReserveBytes = 64 * 1024;

// The event source of an internal channel: 1 water, 2 rain, 3 insects
// (bugs), 4 horizon (far); none for the rest.
int sourceOfChannel (int channel) noexcept
{
    switch (channel)
    {
        case 1: return wire::waterSource;
        case 2: return wire::rainSource;
        case 3: return wire::bugsSource;
        case 4: return wire::farSource;
        default: return -1;
    }
}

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
} // namespace

void NoteRouter::prepare()
{
    blockEvents.ensureSize (kMidiReserveBytes);
}

void NoteRouter::route (juce::MidiBuffer& midi, const wire::LiveMap& map) noexcept
{
    blockEvents.clear();
    const bool midiOn = map.midiOut.load (relaxed) != 0;

    for (const auto event : midi)
    {
        midi::NoteMessage note;
        if (! midi::readNote (event, note))
            blockEvents.addEvent (event.data, event.numBytes, event.samplePosition);
        else if (note.on)
            routeNoteOn (note.channel, note.key, note.velocity, event.samplePosition, map, midiOn);
        else
            routeNoteOff (event, note.channel, note.key, note.offVelocity);
    }

    midi.swapWith (blockEvents);
}

void NoteRouter::routeNoteOn (int c, int k, int velocity, int offset, const wire::LiveMap& map, bool midiOn) noexcept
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
        const auto& row = map.rows[source];
        if ((row.wires.load (relaxed) & wire::notesWire) == 0)
        {
            owner = 0xFF;
            return;
        }
        outChannel = midi::clampChannel (row.ch.load (relaxed));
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
    midi::addShort (blockEvents, 0x90, outChannel, outNote, std::min (velocity, 127), offset);
}

void NoteRouter::routeNoteOff (const juce::MidiMessageMetadata& event, int c, int k, int velocity) noexcept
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
    midi::addShort (blockEvents, 0x80, outChannel, outNote, std::min (velocity, 127), event.samplePosition);
}

void NoteRouter::settleHealed (juce::MidiBuffer& midi, World& world) noexcept
{
    uint16_t dropped[17][8] = {}; // note-ons dropped in this block, one bit per key

    blockEvents.clear();
    for (const auto event : midi)
    {
        midi::NoteMessage note;
        if (! midi::readNote (event, note))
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
            world.unsoundNote (channel, key);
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

    world.clearNoteGlow();
}

} // namespace halc
