// The note queue's slots: audio thread only, nothing allocated. Note-ons
// keep room for the note-offs still owed.
#include "world/EventQueue.h"

#include <algorithm>

namespace halc
{

int EventQueue::usedCount() const noexcept
{
    int n = 0;
    for (const auto& s : slots)
        n += s.used ? 1 : 0;
    return n;
}

void EventQueue::clearSlots() noexcept
{
    for (auto& s : slots)
        s.used = false;
    for (auto& w : usedBits)
        w = 0;
    usedWords = 0;
    earliestTime = INT64_MAX;
}

bool EventQueue::post (int64_t t, int note, int velocity, int channel, bool isNoteOn) noexcept
{
    Slot ev;
    ev.time = t;
    ev.note = (int16_t) std::clamp (note, -32768, 32767);
    ev.velocity = (uint8_t) (isNoteOn ? std::clamp (velocity, 1, 127) : 0);
    ev.channel = (uint8_t) std::clamp (channel, 1, 16);
    ev.isNoteOn = isNoteOn;
    ev.used = true;
    ev.quantised = chunkQuantise;
    ev.beat = 0.0;
    ev.gridBeat = -1.0;

    int freeSlot = -1;
    int freeCount = 0;
    for (int i = 0; i < capacity; ++i)
    {
        const int s = (writeIndex + i) % capacity;
        if (! slots[s].used)
        {
            if (freeSlot < 0)
                freeSlot = s;
            if (++freeCount >= noteOffReserve + 2)
                break;
        }
    }

    if (isNoteOn)
    {
        // A note-on needs room for itself and its note-off beyond the reserve.
        if (freeSlot < 0 || freeCount < noteOffReserve + 2)
            return false;
    }
    else if (freeSlot < 0)
    {
        // The reserve is spent: give up the latest pending note-on instead of
        // another note-off, so no sounding note loses its end.
        int victim = -1;
        for (int s = 0; s < capacity; ++s)
            if (slots[s].isNoteOn && (victim < 0 || slots[s].time >= slots[victim].time))
                victim = s;
        if (victim < 0)
            return false;
        slots[victim] = ev;
        markUsed (victim);
        return true;
    }

    slots[freeSlot] = ev;
    markUsed (freeSlot);
    writeIndex = (freeSlot + 1) % capacity;
    return true;
}

void EventQueue::pushNote (int offset, int note, int velocity, int channel, int duration) noexcept
{
    const int64_t t = chunkBase + offset;
    if (post (t, note, velocity, channel, true))
        post (t + duration, note, velocity, channel, false);
}

} // namespace halc
