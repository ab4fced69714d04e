// The test and diagnostic switches: each is read from the environment at
// construction (and the two scale overrides after every state load), so each
// test sets the variables it needs around the processor it builds.
#include "TempFolder.h"
#include "music/MusicalSystems.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"
#include "processor/Switches.h"
#include "processor/presets/ShippedPresets.h"
#include "util/SafeXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Segments = std::vector<core::ScaleSequenceSegment>;

// Builds an expected segment. customMask stays at -1 because the switch's text has no field for a
// mask: fields after the third are ignored.
core::ScaleSequenceSegment segment (int root, int type, int bars)
{
    core::ScaleSequenceSegment s;
    s.rootNote = root;
    s.scaleType = type;
    s.lengthBars = bars;
    s.customMask = -1;
    return s;
}

// Returns a copy that is finished before the lock is released, so a test can compare it at
// leisure. juce::SpinLock is not re-entrant: calling this while already holding stateLock would
// spin forever.
Segments segmentsOf (HalcyraProcessor& p)
{
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    return p.scaleManager.sequencer.segments;
}

juce::MemoryBlock save (HalcyraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps text as a state block: two 32-bit integers, the second being the UTF-8 byte count without
// the terminator, then the text and a closing zero byte. "<x/>" gives 4 + 4 + 4 + 1 = 13 bytes.
juce::MemoryBlock blockAround (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return block;
}

void load (HalcyraProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A block of exactly eight bytes: ignored, yet the overrides still run.
juce::MemoryBlock headerOnly()
{
    auto block = blockAround ("<HalcyraState/>");
    // Cut right after the two integers: the second still announces the 15 bytes of
    // "<HalcyraState/>", but none of them follow.
    block.setSize (8);
    return block;
}
} // namespace

TEST (TestSegments, ReplaceTheSequenceAtConstruction)
{
    juce::String twenty;
    Segments sixteen;
    for (int i = 0; i < 20; ++i)
    {
        // Roots wrap at 12 and types at 17, while the length differs for each entry, so a lost or
        // swapped entry shows in the comparison. The last entry expected to stay is i = 15,
        // "3,15,16"; i = 16 to 19 must be dropped.
        twenty << i % 12 << "," << i % 17 << "," << 1 + i << ";";
        if (i < 16)
            sixteen.push_back (segment (i % 12, i % 17, 1 + i));
    }

    struct Case { juce::String value; Segments expected; };
    // An entry counts when it has at least three comma-separated fields, even empty ones. "5,1"
    // has two and is skipped, while ",," has three and reads as 0,0,0. Numbers are read up to the
    // first character that does not fit, so "3x" gives 3 and "+4" gives 4.
    const Case cases[] = {
        { "9,2,4;0,1,8", { segment (9, 2, 4), segment (0, 1, 8) } },
        { "5,1;3,4,2", { segment (3, 4, 2) } },        // a short entry is skipped and is not the first
        { "x", { segment (9, 2, 4) } },                // nothing valid: the first segment stays alone
        { "1,1", { segment (9, 2, 4) } },
        { ";;7,3,2,99;;", { segment (7, 3, 2) } },     // empty pieces; fields after the third ignored
        { " 7 , 3x,-2", { segment (7, 3, -2) } },      // the C conversion, numbers as they stand
        { ",,;+4,,", { segment (0, 0, 0), segment (4, 0, 0) } },
        { "300,-1,0", { segment (300, -1, 0) } },
        { twenty, sixteen },                           // appended one at a time: at most 16
    };
    for (const auto& c : cases)
    {
        // Declared before the processor, so the variable is set when the constructor reads it;
        // locals die in reverse order, so the processor is gone before the variable's scope ends.
        const ScopedEnv env ("OL_TEST_SEGMENTS", c.value);
        auto p = std::make_unique<HalcyraProcessor>();
        EXPECT_TRUE (segmentsOf (*p) == c.expected) << c.value;
        // The sequencer is expected to be on for "x" and "1,1" too, where no entry was valid.
        EXPECT_TRUE (p->scaleManager.seqEnabled) << c.value;
    }

    // Also drops a value the test run itself may have inherited. What remains is the built-in
    // sequence, the same single segment that "x" and "1,1" leave behind.
    unsetenv ("OL_TEST_SEGMENTS");
    auto plain = std::make_unique<HalcyraProcessor>();
    EXPECT_TRUE (segmentsOf (*plain) == Segments { segment (9, 2, 4) });
}

TEST (TestSegments, ApplyAfterEveryStateLoad)
{
    // Built before the variable is set, so the 1,1,4 seen below comes from the loads and not from
    // construction.
    auto p = std::make_unique<HalcyraProcessor>();
    const ScopedEnv env ("OL_TEST_SEGMENTS", "1,1,4");

    // A state that leaves the sequence empty, then the override.
    load (*p, blockAround ("<HalcyraState><Scale><ScaleSequencer/></Scale></HalcyraState>"));
    // The loaded sequence has no first segment to replace, so the override has to add one.
    EXPECT_TRUE (segmentsOf (*p) == Segments { segment (1, 1, 4) });

    // A state with three segments: the first is replaced, the others go.
    load (*p, blockAround ("<HalcyraState><Scale><ScaleSequencer><Segment rootNote=\"2\"/><Segment/><Segment/></ScaleSequencer></Scale></HalcyraState>"));
    EXPECT_TRUE (segmentsOf (*p) == Segments { segment (1, 1, 4) });

    // An ignored block still gets the override.
    {
        // The inner scope releases the lock before segmentsOf takes it again. The values written
        // here differ from 1,1,4, and the sequencer is turned off, so the checks below cannot pass
        // on what the previous load left.
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        p->scaleManager.sequencer.segments = { segment (5, 5, 5), segment (6, 6, 6) };
        p->scaleManager.seqEnabled = false;
    }
    load (*p, headerOnly());
    EXPECT_TRUE (segmentsOf (*p) == Segments { segment (1, 1, 4) });
    EXPECT_TRUE (p->scaleManager.seqEnabled);
}

TEST (TuningSystemSwitch, SelectsTheSystemAtConstructionAndAfterEveryLoad)
{
    {
        // The variable stays set through the loads below, so the stored 5 has to lose to 3.
        const ScopedEnv env ("OL_TUNING_SYSTEM", "3");
        auto p = std::make_unique<HalcyraProcessor>();
        EXPECT_EQ (p->scaleManager.systemIndex.load(), 3);

        load (*p, blockAround ("<HalcyraState><Scale systemIndex=\"5\"/></HalcyraState>"));
        EXPECT_EQ (p->scaleManager.systemIndex.load(), 3);
        load (*p, headerOnly());
        EXPECT_EQ (p->scaleManager.systemIndex.load(), 3);
        // The size is passed because the literal contains zero bytes; read as a C string it would
        // end after five. The block has a complete header and some text, but its first integer is
        // not the one blockAround writes.
        const juce::MemoryBlock wrongMagic ("\x01\x02\x03\x04\x05\x00\x00\x00<x/>", 12);
        load (*p, wrongMagic);
        EXPECT_EQ (p->scaleManager.systemIndex.load(), 3);
    }

    struct Case { const char* value; int expected; };
    // The leading number is read, then held between 0 and the last system: "abc" reads as 0, "-4"
    // is raised to 0 and "99" drops to the last. A number far beyond the range of int must end at
    // the last system too. The "+7" case needs at least eight systems, or it would be clamped
    // lower.
    const Case cases[] = {
        { "99", core::getNumMusicalSystems() - 1 }, // clamped to the systems known now
        { "abc", 0 },
        { " 2x", 2 },
        { "-4", 0 },
        { "+7", 7 },
        { "99999999999999", core::getNumMusicalSystems() - 1 },
    };
    for (const auto& c : cases)
    {
        const ScopedEnv env ("OL_TUNING_SYSTEM", c.value);
        auto p = std::make_unique<HalcyraProcessor>();
        EXPECT_EQ (p->scaleManager.systemIndex.load(), c.expected) << c.value;
    }

    // Unset, a load keeps the stored system.
    unsetenv ("OL_TUNING_SYSTEM");
    auto p = std::make_unique<HalcyraProcessor>();
    // Confirms the starting value, so the 5 below can be credited to the load.
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 0);
    load (*p, blockAround ("<HalcyraState><Scale systemIndex=\"5\"/></HalcyraState>"));
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 5);
}

TEST (DumpSwitches, FactoryPresetsAreWrittenByteForByte)
{
    const auto base = makeUniqueTempFolder ("halcyra-dump");
    const auto folder = base.getChildFile ("not/yet/there");
    folder.getChildFile ("OPENMOOR.xml").create();
    // The dump must overwrite this file, or the byte comparison below fails. It has to carry the
    // name of a shipped preset, as an additional file would make the count below one too high.
    ASSERT_TRUE (folder.getChildFile ("OPENMOOR.xml").replaceWithText ("stale"));

    juce::MemoryBlock plainState;
    {
        auto plain = std::make_unique<HalcyraProcessor>();
        // The comparison with the dumping processor relies on two fresh processors saving
        // identical bytes.
        plainState = save (*plain);
    }
    {
        const ScopedEnv env ("OL_DUMP_FACTORY_PRESETS", folder.getFullPathName());
        auto p = std::make_unique<HalcyraProcessor>();
        EXPECT_EQ (save (*p), plainState); // a dump changes nothing in the processor
    }

    const auto* table = core::shippedPresets();
    // Together with the loop this proves one file per preset: two names that became equal once
    // their spaces were removed would share a file and lower the count.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), core::kNumShippedPresets);
    for (int i = 0; i < core::kNumShippedPresets; ++i)
    {
        const auto file = folder.getChildFile (juce::String (table[i].name).removeCharacters (" ") + ".xml");
        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written)) << file.getFullPathName();
        EXPECT_EQ (written, juce::MemoryBlock (table[i].xml, (size_t) table[i].size)) << table[i].name;
    }
    EXPECT_TRUE (folder.getChildFile ("Init.xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("SATELLITEPASS.xml").existsAsFile());

    // A folder that cannot be made: nothing happens, construction goes on.
    const auto blocker = base.getChildFile ("a-file");
    // A plain file in the path prevents a folder from being made there whatever the user's rights,
    // root included.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    {
        const ScopedEnv env ("OL_DUMP_FACTORY_PRESETS", blocker.getChildFile ("inside").getFullPathName());
        auto p = std::make_unique<HalcyraProcessor>();
        EXPECT_TRUE (blocker.existsAsFile());
    }
    base.deleteRecursively();
}

// The dump has to happen after the other two switches have acted: the written document must
// already hold their system and segments. The processor lives in its own scope because its
// construction is what writes the file.
TEST (DumpSwitches, FreshStateReflectsTheProcessorAtThatPoint)
{
    const auto base = makeUniqueTempFolder ("halcyra-fresh");
    const auto file = base.getChildFile ("deeper/still/fresh.xml");
    {
        const ScopedEnv dump ("OL_DUMP_FRESH_STATE", file.getFullPathName());
        const ScopedEnv segments ("OL_TEST_SEGMENTS", "4,8,2;7,1,6");
        const ScopedEnv tuning ("OL_TUNING_SYSTEM", "2");
        auto p = std::make_unique<HalcyraProcessor>();
    }
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<HalcyraState world=\"meadow\">\r\n"));
    // Searches the whole text, so the word may not appear as an element, an attribute or a value.
    EXPECT_FALSE (text.contains ("seed"));

    const auto doc = core::util::parseXml (text);
    ASSERT_NE (doc, nullptr);
    const auto* scale = doc->getChildByName ("Scale");
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->getIntAttribute ("systemIndex"), 2);
    const auto* seq = scale->getChildByName ("ScaleSequencer");
    ASSERT_NE (seq, nullptr);
    ASSERT_EQ (seq->getNumChildElements(), 2);
    // This is the second field of "4,8,2"; the next check reads the third field of "7,1,6".
    // Between them they confirm both the order of the segments and the order of the fields.
    EXPECT_EQ (seq->getChildElement (0)->getIntAttribute ("scaleType"), 8);
    EXPECT_EQ (seq->getChildElement (1)->getIntAttribute ("lengthBars"), 6);
    EXPECT_NE (doc->getChildByName ("Wires"), nullptr);

    // The document loads back as a state.
    auto q = std::make_unique<HalcyraProcessor>();
    // Hands over the parsed element directly, without the block and header that
    // setStateInformation reads.
    probe (*q).state.apply (*doc, false);
    EXPECT_EQ (q->scaleManager.systemIndex.load(), 2);

    // A file inside a file cannot be written: nothing happens.
    const auto blocker = base.getChildFile ("plain");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    {
        const ScopedEnv dump ("OL_DUMP_FRESH_STATE", blocker.getChildFile ("fresh.xml").getFullPathName());
        auto p = std::make_unique<HalcyraProcessor>();
    }
    EXPECT_EQ (blocker.loadFileAsString(), "x");
    base.deleteRecursively();
}

TEST (TestSegments, WildNumbersAreBoundedWhereTheyAreUsed)
{
    // Taken as they stand by the switch; the scale manager, the lens and the
    // note output keep them within their own bounds.
    const ScopedEnv segments ("OL_TEST_SEGMENTS", "2147483647,-2147483648,2147483647;-13,99,-3;25,7,0;-1,-1,1");
    const ScopedEnv tuning ("OL_TUNING_SYSTEM", "7");
    auto p = std::make_unique<HalcyraProcessor>();
    // Out-of-range numbers are no reason to drop an entry: all four have three fields and must be
    // kept.
    ASSERT_EQ (segmentsOf (*p).size(), 4u);
    p->prepareToPlay (16000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 400 blocks of 512 samples at 16000 Hz make 12.8 seconds of playing.
    for (int b = 0; b < 400; ++b)
    {
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << b;
        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            // getChannel returns 0 for messages without a channel, such as system exclusive, so
            // this also requires that nothing but channel messages comes out.
            ASSERT_GE (msg.getChannel(), 1);
            ASSERT_LE (msg.getChannel(), 16);
            if (msg.isNoteOnOrOff())
            {
                // A MIDI data byte ends at 127; a larger value would have the top bit that marks a
                // status byte.
                ASSERT_LE (msg.getNoteNumber(), 127);
            }
        }
    }
}
