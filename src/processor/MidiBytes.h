#pragma once

// Short MIDI messages as the processor writes and reads them, without
// allocating: a channel is always 1..16 and a data byte 0..127.
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace halc::midi
{

inline int clampChannel (int channel) noexcept { return std::clamp (channel, 1, 16); }

inline void addShort (juce::MidiBuffer& midi, int status, int channel, int a, int b, int offset) noexcept
{
    const juce::uint8 bytes[3] = { (juce::uint8) (status | (clampChannel (channel) - 1)),
                                   (juce::uint8) (a & 0x7F),
                                   (juce::uint8) std::clamp (b, 0, 127) };
    midi.addEvent (bytes, 3, offset);
}

// A note message as the block's routing reads it: channel 1-16, key capped
// at 127, and a note-on of velocity 0 counted as the note-off it is.
struct NoteMessage
{
    int channel = 0, key = 0, velocity = 0, offVelocity = 0;
    bool on = false;
};

// False for anything but a note message, which then passes through as it is.
inline bool readNote (const juce::MidiMessageMetadata& event, NoteMessage& note) noexcept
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

} // namespace halc::midi
