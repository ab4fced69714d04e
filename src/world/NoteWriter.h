#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halc
{

// The last note started on each voice slot (a slot is the 0-based internal
// channel of the note, every channel above the fifth going to the fifth).
struct NoteGlow
{
    static constexpr int numSlots = 5;

    struct Slot
    {
        bool set = false;
        int step = -1; // the twelve-tone note, or the tuning key of a microtonal lens
    };

    Slot slots[numSlots];
};

// Turns the agents' timed note events into the block's MIDI on the internal
// channels (1 water, 2 rain, 3 insects, 4 horizon): keys mapped to
// twelve-tone notes, overlapping notes of one key counted into one, notes
// held back while the transport stops and sounded again when it starts, and
// notes moved onto the quantise grid.
//
// Audio thread only; nothing allocates (the MIDI buffer may grow). The state
// it keeps between blocks is the queue's held records and its own key table.
class NoteWriter
{
public:
    // Writes the queue's events due before `windowEnd` (world samples) into
    // `midi` at block offsets done .. done + length - 1, the sub-chunk that
    // plays world samples windowStart .. windowEnd. `lens` is the lens in
    // force (a microtonal key becomes its nearest twelve-tone note).
    void write (EventQueue& queue, const Grid& grid, const Lens& lens, juce::MidiBuffer& midi, int64_t windowStart,
                int64_t windowEnd, int done, int length) noexcept;

    // A note-on that will not leave after all (its block was healed): its
    // held record no longer counts as sounding.
    void unsound (EventQueue& queue, int channel, int note) noexcept;

    // The glow of this block's notes so far; cleared by clearGlow.
    const NoteGlow& glow() const noexcept { return blockGlow; }
    void clearGlow() noexcept { blockGlow = {}; }

private:
    // The tuning key each note-on came with and the twelve-tone note it
    // became; count 0 = free. The note a key got at its note-on is kept until
    // its note-off, so a tuning changed in between still ends the note that
    // sounds.
    struct NoteKey
    {
        int key = 0;
        int channel = 0;
        int note = 0;
        int count = 0;
    };

    void writeFlags (EventQueue& queue, const Lens& lens, juce::MidiBuffer& midi, int offset) noexcept;
    void process (EventQueue& queue, int slot, const Lens& lens, juce::MidiBuffer& midi, int offset, double shift) noexcept;
    void placeOnGrid (EventQueue& queue, const Grid& grid, const Lens& lens, const int* order, int count, int done,
                      int64_t windowStart, int64_t span, int length) noexcept;

    int noteOnKey (const Lens& lens, int channel, int key) noexcept;  // counts the key in
    int noteOffKey (const Lens& lens, int channel, int key) noexcept; // counts it out
    int peekNoteKey (const Lens& lens, int channel, int key) const noexcept;
    int tuningKeyOf (int channel, int note) const noexcept;
    void forgetNoteKeys() noexcept;
    void noteStarted (const Lens& lens, int channel, int note, int key) noexcept;

    NoteKey noteKeys[128];
    NoteGlow blockGlow;
};

// A key as a twelve-tone note: itself under a twelve-tone lens, the nearest
// equal-tempered note of its frequency under a microtonal one; 0..127.
int twelveToneNote (const Lens& lens, int key) noexcept;

} // namespace halc
