#pragma once

// The world's note events, time-stamped in world samples. Audio thread only,
// fixed capacity, nothing allocated; notes, velocities and channels are
// clamped to what a slot holds.

#include <cstdint>

namespace halc
{

// The note events of the four note agents, time-stamped in world samples.
// Lives on the audio thread: the agents push while the world renders, the
// processor drains between chunks. Fixed capacity, nothing allocated.
struct EventQueue
{
    static constexpr int capacity = 4096;

    // Note-ons stop this many slots short of a full queue, so that the lone
    // note-offs that are still owed (insect calls, held water notes, the cuts
    // of a reseed) always find room and a note is never left hanging.
    static constexpr int noteOffReserve = 64;

    struct Slot
    {
        int64_t time = 0;
        // A microtonal key counts degrees from its reference key and may lie
        // outside 0..127 until the processor maps it to a MIDI note.
        int16_t note = 0;
        uint8_t velocity = 0;
        uint8_t channel = 0;
        bool isNoteOn = false;
        bool used = false;
        bool quantised = false;
        double beat = 0.0;
        double gridBeat = -1.0;
    };

    struct Held
    {
        uint8_t note = 0;
        uint8_t channel = 0;
        uint8_t velocity = 0;
        int count = 0;
        bool sounding = false;
        double shift = 0.0;
    };

    Slot slots[capacity];
    // One bit per slot, set when an event is posted into it: the slots to
    // look at, in slot order, without reading all of them. A set bit whose
    // slot is free by now is cleared by the next walk.
    static constexpr int bitWords = capacity / 64;
    uint64_t usedBits[bitWords] = {};
    uint64_t usedWords = 0; // bit w set when word w of usedBits may be non-zero
    // No used slot's time lies before this: a window that ends by then has
    // nothing due, and needs no walk. Lowered by every post, raised again by
    // a whole walk (`noteEarliest`).
    int64_t earliestTime = INT64_MAX;
    Held held[128];
    int writeIndex = 0;
    int64_t chunkBase = 0;
    bool flush = false;
    bool playingState = true;
    bool stopRequest = false;
    bool startRequest = false;
    bool chunkQuantise = false;

    // Queues a note-on at chunkBase + offset and its note-off `duration`
    // samples later. When the note-on finds no room neither is queued.
    void pushNote (int offset, int note, int velocity, int channel, int duration) noexcept;

    // Queues one event at world sample t. Returns false when it was dropped.
    bool post (int64_t t, int note, int velocity, int channel, bool isNoteOn) noexcept;

    // Marks every slot free (used by the world's preparation).
    void clearSlots() noexcept;

    // Frees slot s once its event has been taken.
    void take (int s) noexcept
    {
        slots[s].used = false;
        usedBits[s >> 6] &= ~(uint64_t { 1 } << (s & 63));
    }

    // Whether an event may be due before `end`.
    bool mayHaveBefore (int64_t end) const noexcept { return earliestTime < end; }

    // A walk over every used slot found none before `t`.
    void noteEarliest (int64_t t) noexcept { earliestTime = t; }

    void markUsed (int s) noexcept
    {
        if (slots[s].time < earliestTime)
            earliestTime = slots[s].time;
        usedBits[s >> 6] |= uint64_t { 1 } << (s & 63);
        usedWords |= uint64_t { 1 } << (s >> 6);
    }

    // Calls visit(slot index) for every used slot in slot order until visit
    // returns false.
    template <typename Visit>
    void forEachUsed (Visit&& visit) noexcept
    {
        static_assert (bitWords == 64, "one summary bit per word of usedBits");
        for (uint64_t words = usedWords; words != 0; words &= words - 1)
        {
            const int w = __builtin_ctzll (words);
            uint64_t bits = usedBits[w];
            if (bits == 0)
            {
                usedWords &= ~(uint64_t { 1 } << w);
                continue;
            }
            while (bits != 0)
            {
                const int s = w * 64 + __builtin_ctzll (bits);
                bits &= bits - 1;
                if (! slots[s].used)
                {
                    usedBits[w] &= ~(uint64_t { 1 } << (s & 63));
                    continue;
                }
                if (! visit (s))
                    return;
            }
        }
    }

    int usedCount() const noexcept;
};

} // namespace halc
