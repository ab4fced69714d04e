#pragma once

#include "world/Wires.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace halc
{
class World;

// Sends the world's notes out: a note written on an internal channel (1
// water, 2 rain, 3 insects, 4 horizon) leaves only while the MIDI-wire
// switch and its source's note wire are on, on the row's channel and shifted
// by the row's octave; its note-off follows it wherever it went, whatever the
// row says by then. Two notes never sound on one output key.
//
// Audio thread only, except `prepare`. Every routing decision is a table
// look-up; nothing allocates once prepared.
class NoteRouter
{
public:
    // Reserves the block's MIDI (message thread, before the audio starts).
    void prepare();

    // Replaces the block's internal notes in `midi` by what leaves through
    // the wire rows; other messages pass as they are.
    void route (juce::MidiBuffer& midi, const wire::LiveMap& map) noexcept;

    // The MIDI of a healed (silent) block: its note-ons never leave, are
    // owed no note-off and no longer sound in the world; its note-offs end
    // what they routed.
    void settleHealed (juce::MidiBuffer& midi, World& world) noexcept;

private:
    void routeNoteOn (int channel, int key, int velocity, int offset, const wire::LiveMap& map, bool midiOn) noexcept;
    void routeNoteOff (const juce::MidiMessageMetadata& event, int channel, int key, int velocity) noexcept;

    // By internal channel 1..16 and key: 0 not routed, 0xFF its note-on was
    // dropped, else the key + 1 (0xFE for key 127).
    uint8_t routeOwner[17][128] = {};
    // By internal channel and key: 1 while a routed note-on of it is open,
    // and the output channel and note it went to.
    uint8_t routeOn[17][128] = {};
    uint8_t routeChannel[17][128] = {};
    uint8_t routeNote[17][128] = {};
    // By output channel and note: how many routed notes sound there.
    uint8_t routeCount[17][128] = {};
    // The re-addressed MIDI of the block; swapped with the block's buffer.
    juce::MidiBuffer blockEvents;
};

} // namespace halc
