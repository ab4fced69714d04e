// The block's notes: the agents' timed note events as MIDI on the internal
// channels. Audio thread only; nothing allocates (the host's MIDI buffer may
// grow), locks or prints.
#include "world/NoteWriter.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
// Events taken from the queue per sub-chunk; the rest wait for the next one.
constexpr int kMaxEventsPerStep = 256;

void addNote (juce::MidiBuffer& midi, bool noteOn, int channel, int note, int velocity, int offset) noexcept
{
    const uint8_t bytes[3] = { (uint8_t) ((noteOn ? 0x90 : 0x80) | (std::clamp (channel, 1, 16) - 1)),
                               (uint8_t) (note & 0x7F),
                               (uint8_t) std::clamp (velocity, 0, 127) };
    midi.addEvent (bytes, 3, offset);
}

EventQueue::Held* findSounding (EventQueue& q, int key, int channel) noexcept
{
    for (auto& h : q.held)
        if (h.count >= 1 && h.note == key && h.channel == channel)
            return &h;
    return nullptr;
}

// Whether event a goes before event b: by time, a note-off before a note-on
// at the same time, else in slot order. A total order, so the sort (which
// never allocates, unlike a stable sort) has one result.
bool earlier (const EventQueue& q, int a, int b) noexcept
{
    const auto& x = q.slots[a];
    const auto& y = q.slots[b];
    if (x.time != y.time)
        return x.time < y.time;
    if (x.isNoteOn != y.isNoteOn)
        return ! x.isNoteOn;
    return a < b;
}
} // namespace

int twelveToneNote (const Lens& lens, int key) noexcept
{
    if (! lens.micro)
        return std::clamp (key, 0, 127);

    const double hz = lens.keyHz (key);
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return std::clamp (key, 0, 127);
    return std::clamp (roundHalfAway (12.0 * std::log2 (hz / 440.0) + 69.0), 0, 127);
}

int NoteWriter::noteOnKey (const Lens& lens, int channel, int key) noexcept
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

    const int note = twelveToneNote (lens, key);
    // With every entry taken the note is not remembered: its note-off maps
    // again, which differs only when the tuning changed in between.
    if (freeEntry != nullptr)
        *freeEntry = { key, channel, note, 1 };
    return note;
}

int NoteWriter::noteOffKey (const Lens& lens, int channel, int key) noexcept
{
    for (auto& e : noteKeys)
    {
        if (e.count > 0 && e.key == key && e.channel == channel)
        {
            --e.count;
            return e.note;
        }
    }
    return twelveToneNote (lens, key);
}

int NoteWriter::peekNoteKey (const Lens& lens, int channel, int key) const noexcept
{
    for (const auto& e : noteKeys)
        if (e.count > 0 && e.key == key && e.channel == channel)
            return e.note;
    return twelveToneNote (lens, key);
}

int NoteWriter::tuningKeyOf (int channel, int note) const noexcept
{
    for (const auto& e : noteKeys)
        if (e.count > 0 && e.note == note && e.channel == channel)
            return e.key;
    return note;
}

void NoteWriter::forgetNoteKeys() noexcept
{
    for (auto& e : noteKeys)
        e = NoteKey {};
}

void NoteWriter::noteStarted (const Lens& lens, int channel, int note, int key) noexcept
{
    int step = note;
    if (lens.micro)
    {
        // The tuning key as the agent sent it. One below 0 is raised by whole
        // periods: it keeps its degree, and -1 would read as no note at all.
        const int n = std::clamp (lens.degreeCount, 1, 64);
        step = key;
        if (step < 0)
            step += ((-step + n - 1) / n) * n;
    }
    const int slot = std::min (std::clamp (channel, 1, 16) - 1, NoteGlow::numSlots - 1);
    blockGlow.slots[slot] = { true, step };
}

void NoteWriter::unsound (EventQueue& queue, int channel, int note) noexcept
{
    if (auto* h = findSounding (queue, note, channel))
        h->sounding = false;
}

void NoteWriter::writeFlags (EventQueue& q, const Lens& lens, juce::MidiBuffer& midi, int offset) noexcept
{
    // A preparation forgets every note: those still sounding end here.
    if (q.flush)
    {
        for (auto& h : q.held)
        {
            if (h.count >= 1 && h.sounding)
                addNote (midi, false, h.channel, h.note, 0, offset);
            h = EventQueue::Held {};
        }
        q.flush = false;
        forgetNoteKeys();
    }
    // A stop silences the held notes without forgetting them...
    if (q.stopRequest)
    {
        for (auto& h : q.held)
        {
            if (h.count >= 1 && h.sounding)
            {
                addNote (midi, false, h.channel, h.note, 0, offset);
                h.sounding = false;
            }
        }
        q.stopRequest = false;
    }
    // ... and a start sounds them again.
    if (q.startRequest)
    {
        for (auto& h : q.held)
        {
            if (h.count >= 1 && ! h.sounding)
            {
                addNote (midi, true, h.channel, h.note, h.velocity, offset);
                h.sounding = true;
                noteStarted (lens, h.channel, h.note, tuningKeyOf (h.channel, h.note));
            }
        }
        q.startRequest = false;
    }
}

void NoteWriter::process (EventQueue& q, int slot, const Lens& lens, juce::MidiBuffer& midi, int offset, double shift) noexcept
{
    auto& s = q.slots[slot];
    // The MIDI key: a microtonal key becomes its nearest twelve-tone note.
    const int key = s.isNoteOn ? noteOnKey (lens, s.channel, s.note) : noteOffKey (lens, s.channel, s.note);
    const int channel = s.channel;
    if (s.isNoteOn)
    {
        if (auto* h = findSounding (q, key, channel))
        {
            ++h->count;
        }
        else
        {
            for (auto& free : q.held)
            {
                if (free.count != 0)
                    continue;
                free.note = (uint8_t) key;
                free.channel = (uint8_t) channel;
                free.velocity = s.velocity;
                free.count = 1;
                free.sounding = q.playingState;
                free.shift = shift;
                if (q.playingState)
                {
                    addNote (midi, true, channel, key, s.velocity, offset);
                    noteStarted (lens, channel, key, s.note);
                }
                break;
            }
        }
    }
    else if (auto* h = findSounding (q, key, channel))
    {
        if (--h->count == 0 && h->sounding)
        {
            addNote (midi, false, channel, key, 0, offset);
            h->sounding = false;
        }
    }
    q.take (slot);
}

void NoteWriter::placeOnGrid (EventQueue& q, const Grid& grid, const Lens& lens, const int* order, int count, int done,
                              int64_t windowStart, int64_t span, int length) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto& s = q.slots[order[i]];
        if (s.gridBeat >= 0.0)
            continue; // placed in an earlier sub-chunk

        const int position = s.time <= windowStart ? 0 : (int) std::min<int64_t> ((s.time - windowStart) * length / span, length - 1);
        s.beat = grid.beatPos + (double) (done + position) / grid.samplesPerBeat;
        if (s.isNoteOn)
        {
            s.gridBeat = s.quantised ? s.beat : grid.gridBeats * std::ceil ((s.beat - 1e-9) / grid.gridBeats);
            continue;
        }

        // A note-off moves with its note-on, so the note keeps its length.
        double shift = 0.0;
        bool found = false;
        q.forEachUsed ([&] (int k)
        {
            const auto& on = q.slots[k];
            if (on.isNoteOn && on.gridBeat >= 0.0 && on.note == s.note && on.channel == s.channel && on.time <= s.time)
            {
                shift = on.gridBeat - on.beat;
                found = true;
                return false;
            }
            return true;
        });
        if (! found)
            if (const auto* h = findSounding (q, peekNoteKey (lens, s.channel, s.note), s.channel))
                shift = h->shift;
        s.gridBeat = s.beat + shift;
    }
}

void NoteWriter::write (EventQueue& q, const Grid& grid, const Lens& lens, juce::MidiBuffer& midi, int64_t windowStart,
                        int64_t windowEnd, int done, int length) noexcept
{
    writeFlags (q, lens, midi, done);

    // Most sub-chunks have nothing due: the queue then holds only events
    // further ahead, and is not walked.
    if (! q.mayHaveBefore (windowEnd))
        return;

    // The first events due before the window's end in slot order, sorted by
    // time. The walk goes on past them to learn the earliest time left.
    int order[kMaxEventsPerStep];
    int count = 0;
    int64_t earliest = INT64_MAX;
    q.forEachUsed ([&] (int s)
    {
        const auto t = q.slots[s].time;
        earliest = std::min (earliest, t);
        if (t < windowEnd && count < kMaxEventsPerStep)
            order[count++] = s;
        return true;
    });
    q.noteEarliest (earliest);
    std::sort (order, order + count, [&q] (int a, int b) { return earlier (q, a, b); });

    const int64_t span = std::max<int64_t> (windowEnd - windowStart, 1);
    const bool quantise = grid.active() && q.playingState;
    if (! quantise)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& s = q.slots[order[i]];
            const int position = s.time <= windowStart ? 0 : (int) std::min<int64_t> ((s.time - windowStart) * length / span, length - 1);
            process (q, order[i], lens, midi, done + position, 0.0);
        }
        return;
    }

    placeOnGrid (q, grid, lens, order, count, done, windowStart, span, length);

    // Those whose grid line falls into this sub-chunk are due, in the order
    // of their offsets (a note-off before a note-on at the same offset).
    // Ties keep the time order (`rank`).
    struct Due
    {
        int slot;
        int offset;
        int rank;
    };
    Due due[kMaxEventsPerStep];
    int dueCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& s = q.slots[order[i]];
        const auto offset = std::llround ((s.gridBeat - grid.beatPos) * grid.samplesPerBeat);
        if (offset >= (long long) done + length)
            continue;
        due[dueCount] = { order[i], (int) std::clamp<long long> (offset, done, done + length - 1), dueCount };
        ++dueCount;
    }
    std::sort (due, due + dueCount, [&q] (const Due& a, const Due& b)
               {
                   if (a.offset != b.offset)
                       return a.offset < b.offset;
                   const bool aOn = q.slots[a.slot].isNoteOn, bOn = q.slots[b.slot].isNoteOn;
                   if (aOn != bOn)
                       return ! aOn;
                   return a.rank < b.rank;
               });

    for (int i = 0; i < dueCount; ++i)
    {
        const auto& s = q.slots[due[i].slot];
        process (q, due[i].slot, lens, midi, due[i].offset, s.gridBeat - s.beat);
    }
}

} // namespace halc
