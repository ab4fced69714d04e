// The note writer takes each event in the sub-chunk that plays its time, and
// only then: an idle walk is skipped while every event lies further ahead,
// so an event posted later and earlier than those must still be found.
#include "world/NoteWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct Written
{
    bool on;
    int note;
    int offset;
};

std::vector<Written> writeWindow (halc::NoteWriter& writer, halc::EventQueue& q, int64_t start, int length)
{
    juce::MidiBuffer midi;
    writer.write (q, halc::Grid {}, halc::Lens {}, midi, start, start + length, 0, length);
    std::vector<Written> out;
    for (const auto m : midi)
        out.push_back ({ m.getMessage().isNoteOn(), m.getMessage().getNoteNumber(), m.samplePosition });
    return out;
}
} // namespace

TEST (NoteWriter, EventsLeaveInTheirOwnSubChunkWhateverWasPostedBefore)
{
    auto q = std::make_unique<halc::EventQueue>();
    halc::NoteWriter writer;
    // A note far ahead: the windows before it have nothing due.
    ASSERT_TRUE (q->post (10'000, 60, 100, 1, true));
    for (int64_t t = 0; t < 640; t += 64)
        EXPECT_TRUE (writeWindow (writer, *q, t, 64).empty()) << "window at " << t;

    // Posted after those walks, earlier than the note ahead.
    ASSERT_TRUE (q->post (700, 62, 90, 1, true));
    ASSERT_TRUE (q->post (767, 62, 0, 1, false)); // the last sample of its window
    ASSERT_TRUE (q->post (768, 64, 90, 1, true)); // the first of the next
    const auto first = writeWindow (writer, *q, 640, 128);
    ASSERT_EQ (first.size(), 2u);
    EXPECT_TRUE (first[0].on);
    EXPECT_EQ (first[0].note, 62);
    EXPECT_EQ (first[0].offset, 60);
    EXPECT_FALSE (first[1].on);
    EXPECT_EQ (first[1].offset, 127);

    const auto second = writeWindow (writer, *q, 768, 64);
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (second[0].note, 64);
    EXPECT_EQ (second[0].offset, 0);

    EXPECT_TRUE (writeWindow (writer, *q, 832, 9'000).size() == 0u);
    const auto last = writeWindow (writer, *q, 9'832, 256);
    ASSERT_EQ (last.size(), 1u);
    EXPECT_EQ (last[0].note, 60);
    EXPECT_EQ (last[0].offset, 168);

    // A cleared queue forgets its bound: an event at time 0 is due at once.
    q->clearSlots();
    ASSERT_TRUE (q->post (0, 50, 80, 2, true));
    EXPECT_EQ (writeWindow (writer, *q, 0, 32).size(), 1u);
}
