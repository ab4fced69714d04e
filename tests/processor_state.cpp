// The state document and the host's state block: what a sound saves, what a
// restore brings back, and what a hostile block or document cannot do.
#include "music/MusicalSystems.h"
#include "music/UserTuning.h"
#include "music/UserTuningLibrary.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"
#include "processor/presets/ShippedPresets.h"
#include "util/SafeXml.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step (JUCE's own test runners use it):
// lets a test run what was posted to the message thread.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Routes = std::vector<std::pair<int, core::osc::Route>>;

// Each test builds its own processor on the heap, so it can also destroy one early with reset(),
// as the posted-job test and the fuzz test do.
std::unique_ptr<HalcyraProcessor> makeProcessor()
{
    return std::make_unique<HalcyraProcessor>();
}

// Starts from an empty block, so a state that could not be written comes back with size 0. Callers
// that need a real document therefore check for more than 9 bytes first.
juce::MemoryBlock save (HalcyraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (HalcyraProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Cuts off the frame that blockAround writes: 4 bytes of magic, 4 of length and one closing zero.
// A block of 109 bytes yields the 100 bytes from offset 8. With 9 bytes or fewer there is no text,
// and the subtraction would otherwise go to zero or below.
juce::String textOf (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// A block around any text: the magic, a length field, the bytes, a zero.
juce::MemoryBlock blockAround (const void* text, size_t bytes, int32_t lengthField, uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores the low byte first, so the default magic 0x21324356 lands as 56 43 32 21,
    // the bytes that the layout test expects at the front.
    out.writeInt ((int) magic);
    // The length field is a separate argument from the byte count, so a test can make it disagree
    // with the text that really follows.
    out.writeInt (lengthField);
    out.write (text, bytes);
    out.writeByte (0);
    return block;
}

juce::MemoryBlock blockAround (const juce::String& text)
{
    // The length counts UTF-8 bytes, not characters, and leaves out the closing zero. This is the
    // form with an honest length field; use the other overload to write a wrong one.
    const auto bytes = text.getNumBytesAsUTF8();
    return blockAround (text.toRawUTF8(), bytes, (int32_t) bytes);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // A parse failure is recorded with EXPECT, which does not stop the test, and null is still
    // returned. Callers that go on to use the document must guard it with ASSERT_NE or an if.
    auto xml = core::util::parseXml (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

// Hands a document straight to the state code and skips the block frame. asPreset picks the rule
// set: a preset leaves the seed, the touch parameters and the effects reset alone, while a host
// state sets them.
void apply (HalcyraProcessor& p, const juce::String& text, bool asPreset = false)
{
    if (auto xml = parse (text))
        probe (p).state.apply (*xml, asPreset);
}

float value (HalcyraProcessor& p, const char* id)
{
    // The raw value is in the parameter's own units, such as decibels or steps, and not in the 0
    // to 1 range that the host sees.
    return p.apvts.getRawParameterValue (id)->load();
}

void setValue (HalcyraProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    // setValueNotifyingHost takes a normalised 0 to 1 value, so the plain one has to be converted
    // first. Passing -7.3 directly would be out of range.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

std::vector<core::ScaleSequenceSegment> segmentsOf (HalcyraProcessor& p)
{
    // Returns a copy made under the lock, so the caller can compare it freely afterwards.
    // juce::SpinLock is not re-entrant: calling this while already holding the same processor's
    // stateLock would hang, which is why blocks that hold the lock read sequencer.segments
    // themselves.
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    return p.scaleManager.sequencer.segments;
}

// Builds an expected segment for comparison. A mask of -1 stands for no custom mask and is saved
// as an absent attribute; the degree-mask fields keep their defaults.
core::ScaleSequenceSegment segment (int root, int type, int bars, int mask = -1)
{
    core::ScaleSequenceSegment s;
    s.rootNote = root;
    s.scaleType = type;
    s.lengthBars = bars;
    s.customMask = mask;
    return s;
}

// A plain copy of one live wire row, whose fields are atomics and so cannot be compared or printed
// as a whole. The initialiser lists in this file depend on the field order here, so a reordering
// would silently change their meaning. The lead is in milliseconds, although the document stores
// seconds.
struct WireRow
{
    int ch, wires, note, ccX, ccY, leadMs, oct;
    bool operator== (const WireRow& o) const
    {
        return ch == o.ch && wires == o.wires && note == o.note && ccX == o.ccX && ccY == o.ccY && leadMs == o.leadMs && oct == o.oct;
    }
};

// Lets a failed EXPECT_EQ on two rows print their fields instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const WireRow& r)
{
    return os << "{ch " << r.ch << " wires " << r.wires << " note " << r.note << " ccX " << r.ccX << " ccY " << r.ccY
              << " lead " << r.leadMs << " oct " << r.oct << "}";
}

WireRow rowOf (const HalcyraProcessor& p, int s)
{
    // The fields are loaded one after another, so the copy is only consistent while no other
    // thread is writing the row.
    const auto& r = p.wireMap.rows[s];
    return { r.ch.load(), r.wires.load(), r.note.load(), r.ccX.load(), r.ccY.load(), r.leadMs.load(), r.oct.load() };
}

// The default wire rows (MIDI-wire switch on, 30 Hz).
const WireRow kDefaultRows[8] = {
    { 5, 0, 36, 20, 21, 0, 0 },  { 2, 4, 60, 22, 23, 0, -1 }, { 6, 0, 24, 24, 25, 0, 0 }, { 3, 4, 60, 26, 27, 0, -1 },
    { 1, 4, 60, 28, 29, 0, -1 }, { 4, 4, 60, 30, 31, 0, -1 }, { 7, 0, 48, 32, 33, 0, 0 }, { 8, 0, 60, 34, 35, 0, 0 },
};

void expectDefaultWireRows (const HalcyraProcessor& p)
{
    EXPECT_EQ (p.wireMap.midiOut.load(), 1);
    EXPECT_EQ (p.wireMap.ccHz.load(), 30);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (rowOf (p, s), kDefaultRows[s]) << "source " << s;
}

// A user tuning of seven degrees that only this file registers.
core::UserTuning sevenDegrees()
{
    // Degrees 0 to 6 get a cents value and the remaining slots up to 63 are zero. Degree 1, for
    // example, is 171.4286 + 0.0031 = 171.4317. The odd fraction means that a writer which rounds
    // its cents would show up as a difference.
    core::UserTuning t;
    t.name = "State Seven";
    t.shortName = "STSEVEN";
    t.tuning.degreeCount = 7;
    for (int d = 0; d < 64; ++d)
        t.tuning.cents[(size_t) d] = d < 7 ? d * 171.4286 + 0.0031 : 0.0;
    t.tuning.periodCents = 1200.0;
    t.tuning.refKey = 62;
    t.tuning.refHz = 293.6648;
    return t;
}

// A processor holding a little of everything the document carries.
void dressUp (HalcyraProcessor& p, int system)
{
    // The top bit is set, and the document stores the seed as a signed 64-bit number:
    // -9223372036854775808 + 3 = -9223372036854775805, the text that the round-trip test looks
    // for.
    p.world.seedRequest.exchange (0x8000000000000003ull);
    p.world.requestedWorld.exchange (3);
    setValue (p, "master", -7.3f);
    setValue (p, "windHowl", 0.111f);
    setValue (p, "touchVerb", 0.6f);
    setValue (p, "quant", 3.0f);

    {
        // Held for the whole edit of the scale fields and the segment list, because they belong
        // together and other code reads them under the same lock.
        const juce::SpinLock::ScopedLockType lock (p.stateLock);
        auto& sm = p.scaleManager;
        sm.setSystemIndex (system);
        // At least 1, even for a system that lists no scales. That keeps scales - 1 from going
        // negative and i % scales from dividing by zero; with 1, both the scale type and the
        // segment types come out as 0.
        const int scales = std::max (1, (int) core::getMusicalSystem (system).scales.size());
        sm.rootNote = 4;
        sm.scaleType = std::min (3, scales - 1);
        std::vector<core::ScaleSequenceSegment> list;
        for (int i = 0; i < 20; ++i)
        {
            // Roots run 0 to 11 and wrap, lengths run 1 to 16 bars and wrap, and every third
            // segment has a custom mask. Segment 3 gets 0x5ad + 3 = 1456. All values stay inside
            // the ranges that the reader clamps to, so a round trip must not alter them.
            auto s = segment (i % 12, system == 0 ? i % 17 : i % scales, 1 + i % 16, i % 3 == 0 ? 0x5ad + i : -1);
            if (i % 4 == 1)
            {
                s.hasCustomDegreeMask = true;
                // The shift binds tighter than the or, so i lands in bits 8 and up. Segment 1 gets
                // 0x8000000000000105, which again has the top bit set and must survive being
                // written as a signed number.
                s.customDegreeMask = 0x8000000000000005ull | (uint64_t) i << 8;
            }
            list.push_back (s);
        }
        sm.sequencer.segments = list;
        // Runs after the segments are in place, so that what is derived from the scale settings
        // matches the new ones.
        sm.refreshIntervals();
    }

    halc::wire::Map map;
    for (int s = 0; s < 8; ++s)
    {
        // The rows sit at or near the edges of what the reader accepts without changing: channels
        // 9 to 16, octaves -3 to 3, controllers up to 127 and leads up to 0.6 * 7 = 4.2 seconds. A
        // value past an edge would be clamped on loading and the round trip would no longer
        // compare equal.
        auto& r = map.rows[s];
        r.ch = 9 + s;
        r.wires = (s * 7 + 5) & 63;
        r.note = 100 + s;
        r.oct = s % 7 - 3;
        r.ccX = 120 + s;
        r.ccY = s;
        r.lead = s == 0 ? 0.0125f : 0.6f * (float) s;
    }
    map.midiOut = false;
    map.ccHz = 45;
    p.wireMap.set (map);

    // A slot is source * 3 + lane. Slot 4 is source 1 lane 1, and slot 23 is source 7 lane 2, the
    // last one that is saved with a sound.
    p.oscConfig.routes[4] = { "/hand/{i}", 0.25f, 0.75f, false };
    p.oscConfig.routes[23] = { "/last/{i+2}", -3.0f, 9.5f, true };
    p.oscConfig.routes[30] = { "/never", 0.0f, 1.0f, false }; // source 10: not part of a sound
}

// Runs the message thread until everything posted before this call has run.
void runPostedJobs()
{
    // Posts a marker job and pumps the queue until it has run. Jobs run in posting order, so
    // earlier ones are done by then. The lambda's reference to done stays valid because the loop
    // cannot end before the lambda has run. It has to be called on the message thread.
    std::atomic<bool> done { false };
    juce::MessageManager::callAsync ([&done] { done = true; });
    while (! done.load())
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace

// ---------------------------------------------------------------------------
// Round trips and the block

TEST (StateDocument, RoundTripBringsEverythingBackAndSavesTheSameBytes)
{
    // Registers the tuning in the shared library and gets its index, which lies above the built-in
    // systems. Without such an index the document would not need to carry a tuning, and the
    // UserTuning check further down would mean nothing.
    const int system = core::UserTuningLibrary::get().ensure (sevenDegrees());
    ASSERT_GE (system, core::kNumBuiltInSystems);

    auto a = makeProcessor();
    dressUp (*a, system);
    const auto block = save (*a);
    EXPECT_EQ (save (*a), block); // hosts compare blocks: no change, no difference

    const auto doc = parse (textOf (block));
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getStringAttribute ("seed"), "-9223372036854775805");
    EXPECT_EQ (doc->getStringAttribute ("world"), "hearth");
    const auto* scale = doc->getChildByName ("Scale");
    ASSERT_NE (scale, nullptr);
    EXPECT_NE (scale->getChildByName ("UserTuning"), nullptr);
    const auto* seq = scale->getChildByName ("ScaleSequencer");
    ASSERT_NE (seq, nullptr);
    // All 20 segments are written, since the list is well below the 64 that the reader keeps.
    EXPECT_EQ (seq->getNumChildElements(), 20);
    // Segment 1 holds 0x8000000000000105. Read as signed that is -9223372036854775808 + 261, which
    // gives this text.
    EXPECT_EQ (seq->getChildElement (1)->getStringAttribute ("customDegreeMask"), "-9223372036854775547");
    // Segment 1 has mask -1, because 1 is not a multiple of 3, and the writer expresses that by
    // leaving the attribute out.
    EXPECT_FALSE (seq->getChildElement (1)->hasAttribute ("customMask"));
    const auto* wires = doc->getChildByName ("Wires");
    ASSERT_NE (wires, nullptr);
    EXPECT_EQ (wires->getNumChildElements(), 8 + 2); // eight rows, two routes of sources 0..7
    const auto* route = wires->getChildElement (8);
    EXPECT_EQ (route->getStringAttribute ("min"), "0.25");
    EXPECT_EQ (route->getStringAttribute ("max"), "0.75");
    // A false flag is likewise expressed by absence; only the second route, made with true,
    // carries int.
    EXPECT_FALSE (route->hasAttribute ("int"));
    EXPECT_EQ (wires->getChildElement (9)->getStringAttribute ("int"), "1");

    auto b = makeProcessor();
    load (*b, block);
    // Equal bytes from a second processor cover the whole document at once. The checks that follow
    // look at the live values, which a writer and a reader sharing the same mistake could
    // otherwise get wrong together.
    EXPECT_EQ (save (*b), block);

    EXPECT_EQ (b->world.seedRequest.load(), 0x8000000000000003ull);
    EXPECT_EQ (b->world.requestedWorld.load(), 3);
    EXPECT_TRUE (probe (*b).airResetRequest.load()); // a restored state in another world starts afresh
    for (const char* id : { "master", "windHowl", "touchVerb", "quant" })
        EXPECT_EQ (value (*b, id), value (*a, id)) << id;
    {
        // Both locks are held for the comparison, so it reads the fields directly; segmentsOf
        // would try to take one of them again.
        const juce::SpinLock::ScopedLockType lockA (a->stateLock);
        const juce::SpinLock::ScopedLockType lockB (b->stateLock);
        EXPECT_EQ (b->scaleManager.systemIndex.load(), system);
        EXPECT_EQ (b->scaleManager.rootNote, a->scaleManager.rootNote);
        EXPECT_EQ (b->scaleManager.scaleType, a->scaleManager.scaleType);
        EXPECT_TRUE (b->scaleManager.sequencer.segments == a->scaleManager.sequencer.segments); // all 20, not cut
        EXPECT_TRUE (b->scaleManager.seqEnabled);
    }
    EXPECT_EQ (b->wireMap.midiOut.load(), 0);
    EXPECT_EQ (b->wireMap.ccHz.load(), 45);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (rowOf (*b, s), rowOf (*a, s)) << "source " << s;
    EXPECT_EQ (rowOf (*b, 0).leadMs, 12); // 12.5 ms rounds to even
    // Every slot matches the source processor except 30. It belongs to source 10, is not saved,
    // and so is still an empty route in the restored processor.
    for (int slot = 0; slot < core::osc::OscOutputConfig::numRoutes; ++slot)
        EXPECT_TRUE (b->oscConfig.routes[(size_t) slot] == (slot == 30 ? core::osc::Route {} : a->oscConfig.routes[(size_t) slot])) << slot;
}

TEST (StateBlock, LayoutOfTheBlock)
{
    auto p = makeProcessor();
    const auto block = save (*p);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The stored length is the text alone. The 9 bytes taken off are the two 4-byte header fields
    // and the closing zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    // The exact opening is pinned down, line ends included, because a change in formatting would
    // make new blocks differ from equal ones saved before.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<HalcyraState seed=\"1\" world=\"meadow\">\r\n"));
    EXPECT_FALSE (text.containsChar (0));

    // A fresh processor: the 34 rows in registration order, then Scale, then
    // Wires with its eight rows and no routes.
    const auto doc = parse (text);
    ASSERT_NE (doc, nullptr);
    ASSERT_EQ (doc->getNumChildElements(), 34 + 2);
    EXPECT_EQ (doc->getChildElement (0)->getStringAttribute ("id"), "master");
    EXPECT_EQ (doc->getChildElement (33)->getStringAttribute ("id"), "quant");
    const auto* scale = doc->getChildElement (34);
    EXPECT_EQ (scale->getTagName(), "Scale");
    EXPECT_EQ (scale->getStringAttribute ("seqEnabled"), "1");
    EXPECT_EQ (scale->getNumChildElements(), 1);
    const auto* wires = doc->getChildElement (35);
    EXPECT_EQ (wires->getTagName(), "Wires");
    EXPECT_EQ (wires->getStringAttribute ("midiOut"), "1");
    EXPECT_EQ (wires->getIntAttribute ("ccHz"), 30);
    EXPECT_EQ (wires->getNumChildElements(), 8);
    // The lead is written as a decimal number of seconds, so zero reads 0.0 and not 0.
    EXPECT_EQ (wires->getChildElement (1)->getStringAttribute ("lead"), "0.0");
}

TEST (StateBlock, BadBlocksChangeNothing)
{
    auto p = makeProcessor();
    // Moves the processor away from its defaults first. A bad block that wrongly reset the state
    // would then differ from the saved copy as much as one that was partly read.
    apply (*p, "<HalcyraState world=\"ice\" seed=\"77\"><PARAM id=\"master\" value=\"-5\"/></HalcyraState>");
    const auto before = save (*p);
    // Going to another world has just raised this request, so it is cleared; otherwise the check
    // in the loop would see the old one.
    probe (*p).airResetRequest.exchange (false);

    const juce::String whole = textOf (before);
    // The entity x is defined as two references to itself, so a parser that expanded it would
    // never finish. The text also names another world, which would show if it were applied.
    const juce::String bomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><HalcyraState world=\"deep\">&x;</HalcyraState>";
    const juce::String deep = "<HalcyraState world=\"deep\">" + juce::String::repeatedString ("<a>", 5000) + juce::String::repeatedString ("</a>", 5000) + "</HalcyraState>";
    // The byte C3 announces a two-byte UTF-8 character, but a quote follows it. The text goes in
    // as raw bytes with sizeof - 1, so nothing converts it on the way.
    const char invalidUtf8[] = "<HalcyraState world=\"deep\" x=\"\xc3\"/>";
    // sizeof is needed here as well: strlen would stop at the leading zero and report an empty
    // text.
    const char zeroFirst[] = "\0<HalcyraState world=\"deep\"/>";
    const auto truncated = whole.substring (0, whole.length() / 2);

    struct Case { const char* name; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // An empty text gives a block of 9 bytes. Cutting it to 8 removes the closing zero and leaves
    // only the magic and a length field that claims one byte.
    auto headerOnly = blockAround ("", 0, 1);
    headerOnly.setSize (8);
    cases.push_back ({ "header only", headerOnly });
    cases.push_back ({ "wrong magic", blockAround (whole.toRawUTF8(), whole.getNumBytesAsUTF8(), (int32_t) whole.getNumBytesAsUTF8(), 0x21324357) });
    cases.push_back ({ "length 0", blockAround (whole.toRawUTF8(), whole.getNumBytesAsUTF8(), 0) });
    cases.push_back ({ "negative length", blockAround (whole.toRawUTF8(), whole.getNumBytesAsUTF8(), -40) });
    cases.push_back ({ "truncated text", blockAround (truncated) });
    cases.push_back ({ "length shorter than the text", blockAround (whole.toRawUTF8(), whole.getNumBytesAsUTF8(), 100) });
    cases.push_back ({ "recursive entities", blockAround (bomb) });
    cases.push_back ({ "deep nesting", blockAround (deep) });
    cases.push_back ({ "invalid UTF-8", blockAround (invalidUtf8, sizeof (invalidUtf8) - 1, (int32_t) sizeof (invalidUtf8) - 1) });
    cases.push_back ({ "zero byte first", blockAround (zeroFirst, sizeof (zeroFirst) - 1, (int32_t) sizeof (zeroFirst) - 1) });
    cases.push_back ({ "not XML", blockAround ("world=deep, seed=9") });
    cases.push_back ({ "whitespace", blockAround ("   \r\n ") });

    for (const auto& c : cases)
    {
        load (*p, c.block);
        EXPECT_EQ (save (*p), before) << c.name;
        EXPECT_FALSE (probe (*p).airResetRequest.load()) << c.name;
    }
    // A null pointer with a size above zero must be turned away before the data is read.
    p->setStateInformation (nullptr, 100);
    EXPECT_EQ (save (*p), before);
}

TEST (StateBlock, LengthFieldReadsOnlyUpToTheDataEnd)
{
    // A whole document whose length field claims more than follows.
    const juce::String text = "<HalcyraState world=\"radio\"/>";
    auto p = makeProcessor();
    // The field claims 5000 bytes and far fewer follow. The reader takes the smaller of the two,
    // so the document is complete and the world becomes 5.
    load (*p, blockAround (text.toRawUTF8(), text.getNumBytesAsUTF8(), 5000));
    EXPECT_EQ (p->world.requestedWorld.load(), 5);

    // Cut short by its length field: only that much is read, and it is no document.
    auto q = makeProcessor();
    const juce::String longer = "<HalcyraState world=\"cave\"><PARAM id=\"master\" value=\"-3\"/></HalcyraState>";
    // 27 bytes are exactly the opening tag, up to and including its bracket. The element is never
    // closed, so the parse fails and neither the world, which would be 2, nor the master level is
    // taken over.
    load (*q, blockAround (longer.toRawUTF8(), longer.getNumBytesAsUTF8(), 27));
    EXPECT_EQ (q->world.requestedWorld.load(), 0);
    EXPECT_EQ (value (*q, "master"), 0.0f);
}

TEST (StateBlock, AStateThatCannotBeWrittenLeavesTheHostsBlockAlone)
{
    // Replacing the tree with an invalid one makes build return null. getStateInformation must
    // then not touch the host's block, so a host that passes in its last good copy still has it
    // afterwards.
    auto p = makeProcessor();
    p->apvts.replaceState (juce::ValueTree {}); // a parameter tree without a state
    EXPECT_EQ (probe (*p).state.build (true), nullptr);

    juce::MemoryBlock hostCopy ("kept", 4);
    p->getStateInformation (hostCopy);
    EXPECT_EQ (hostCopy, juce::MemoryBlock ("kept", 4));

    // A load gives the tree a state again.
    apply (*p, "<HalcyraState/>");
    EXPECT_GT (save (*p).getSize(), 9u);
}

// ---------------------------------------------------------------------------
// Reading rules

TEST (StateDocument, HostileValuesAreClampedOrTakeTheirDefaults)
{
    // The cases share one processor and run in order. Wire and scale settings left by one case are
    // still there when the next begins, so each check looks at what its own document sets or
    // resets.
    auto p = makeProcessor();
    struct Case
    {
        const char* name;
        const char* inner; // children of the root
        std::function<void (HalcyraProcessor&)> check;
    };
    auto seg0 = [] (HalcyraProcessor& q) { return segmentsOf (q).at (0); };
    const Case cases[] = {
        { "ccHz low", "<Wires ccHz=\"5\"/>", [] (HalcyraProcessor& q) {
              EXPECT_EQ (q.wireMap.ccHz.load(), 10);
              // Parameters the document does not name keep their values.
              EXPECT_NEAR (value (q, "master"), -9.0f, 1e-4);
              EXPECT_NEAR (value (q, "drive"), 0.9f, 1e-6);
          } },
        { "ccHz high", "<Wires ccHz=\"99\"/>", [] (HalcyraProcessor& q) { EXPECT_EQ (q.wireMap.ccHz.load(), 60); } },
        { "ccHz text", "<Wires ccHz=\"fast\" midiOut=\"0\"/>", [] (HalcyraProcessor& q) {
              // Text that is not a number reads as 0 and is then clamped up to 10. A missing
              // attribute is different: it takes the default of 30.
              EXPECT_EQ (q.wireMap.ccHz.load(), 10);
              EXPECT_EQ (q.wireMap.midiOut.load(), 0);
          } },
        { "ccHz missing", "<Wires/>", [] (HalcyraProcessor& q) { EXPECT_EQ (q.wireMap.ccHz.load(), 30); } },
        { "row ranges",
          "<Wires><Source i=\"2\" ch=\"0\" oct=\"-7\" lead=\"9\" note=\"300\" ccX=\"-4\" ccY=\"4000000000\" wires=\"-1\"/>"
          "<Source i=\"3\" ch=\"40\" oct=\"5\" lead=\"-1\" note=\"-2\" wires=\"71\"/></Wires>",
          [] (HalcyraProcessor& q) {
              // Worked through: channel 0 becomes 1, wires -1 keeps its low six bits as 63, note
              // 300 becomes 127, and ccX -4 becomes 0. ccY 4000000000 becomes 127, so it must not
              // wrap to a negative number on the way. The lead of 9 seconds stops at 5000 ms and
              // the octave at -3.
              EXPECT_EQ (rowOf (q, 2), (WireRow { 1, 63, 127, 0, 127, 5000, -3 }));
              // Wires is masked and not clamped: 71 is 64 + 7, so 7 is left. The controllers,
              // which the row does not name, keep source 3's defaults of 26 and 27.
              EXPECT_EQ (rowOf (q, 3), (WireRow { 16, 7, 0, 26, 27, 0, 3 }));
          } },
        { "lead not a number",
          "<Wires><Source i=\"0\" lead=\"nan\"/><Source i=\"1\" lead=\"1e999\"/><Source i=\"4\" lead=\"-inf\"/><Source i=\"5\" lead=\"2.5x\"/></Wires>",
          [] (HalcyraProcessor& q) {
              // A lead that is not finite counts as no lead. Infinity gives 0 here and not the
              // upper limit of 5000, unlike a merely large number such as 9.
              EXPECT_EQ (rowOf (q, 0).leadMs, 0);
              EXPECT_EQ (rowOf (q, 1).leadMs, 0);
              EXPECT_EQ (rowOf (q, 4).leadMs, 0);
              // The number is read up to the first character that does not fit, so 2.5x is 2.5
              // seconds.
              EXPECT_EQ (rowOf (q, 5).leadMs, 2500);
          } },
        { "rows without a usable index",
          "<Wires><Source ch=\"9\"/><Source i=\"8\" ch=\"9\"/><Source i=\"-1\" ch=\"9\"/><Source i=\"x\" ch=\"9\"/></Wires>",
          [] (HalcyraProcessor& q) {
              // "x" reads as 0: that row is source 0's.
              EXPECT_EQ (rowOf (q, 0).ch, 9);
              for (int s = 1; s < 8; ++s)
                  EXPECT_EQ (rowOf (q, s), kDefaultRows[s]) << s;
          } },
        { "scale ranges", "<Scale rootNote=\"40\" scaleType=\"99\" systemIndex=\"-1\"/>", [] (HalcyraProcessor& q) {
              const juce::SpinLock::ScopedLockType lock (q.stateLock);
              // Out-of-range scale values are clamped to the nearest end: root 40 to 11 and type
              // 99 to 16, the last of the 17 types in system 0.
              EXPECT_EQ (q.scaleManager.rootNote, 11);
              EXPECT_EQ (q.scaleManager.scaleType, 16);
              EXPECT_EQ (q.scaleManager.systemIndex.load(), 0);
          } },
        { "scale below range", "<Scale rootNote=\"-3\" scaleType=\"-3\" systemIndex=\"7\"/>", [] (HalcyraProcessor& q) {
              const juce::SpinLock::ScopedLockType lock (q.stateLock);
              EXPECT_EQ (q.scaleManager.rootNote, 0);
              EXPECT_EQ (q.scaleManager.scaleType, 0);
              EXPECT_EQ (q.scaleManager.systemIndex.load(), 7);
          } },
        { "user system without its tuning", "<Scale systemIndex=\"12\"/>", [] (HalcyraProcessor& q) {
              EXPECT_EQ (q.scaleManager.systemIndex.load(), 0);
          } },
        { "segment ranges",
          "<Scale><ScaleSequencer><Segment rootNote=\"x\" scaleType=\"40\" lengthBars=\"0\" customMask=\"9999\"/>"
          "<segment rootNote=\"13\" lengthBars=\"99\" customMask=\"-9\"/><Segment/><Other/></ScaleSequencer></Scale>",
          [seg0] (HalcyraProcessor& q) {
              const auto list = segmentsOf (q);
              // Three of the four children count: tag names match in any letter case, and Other is
              // skipped. The assertion has to stop the check here, because the lines after it
              // index the list.
              ASSERT_EQ (list.size(), 3u);
              // An unreadable root reads as 0, type 40 stops at 16, and a length of 0 bars is
              // raised to 1. Mask 9999 is limited to 4095, the largest value of twelve bits.
              EXPECT_TRUE (list[0] == segment (0, 16, 1, 4095));
              EXPECT_TRUE (list[1] == segment (11, 1, 16, -1));
              EXPECT_TRUE (list[2] == segment (0, 1, 2, -1)); // the defaults of a bare segment
              EXPECT_EQ (seg0 (q).rootNote, 0);
          } },
        { "parameter values",
          "<PARAM id=\"master\" value=\"nan\"/><PARAM id=\"windLvl\" value=\"inf\"/><PARAM id=\"rainLvl\" value=\"1e9\"/>"
          "<PARAM id=\"insectLvl\" value=\"-50\"/><PARAM id=\"waterLvl\"/><PARAM id=\"quant\" value=\"3.6\"/>"
          "<Notes id=\"drive\" value=\"-nan\"/>", // the framework takes any child with an id as a row
          [] (HalcyraProcessor& q) {
              // Two rules meet in this case. A value that is not finite, or a row without a value,
              // gives the parameter's default, as with windLvl at 0.85 and waterLvl at 0.75. A
              // finite value is clamped to the range, as with rainLvl at 1, or rounded to a step,
              // as with quant from 3.6 to 4.
              EXPECT_EQ (value (q, "master"), 0.0f);
              EXPECT_NEAR (value (q, "windLvl"), 0.85f, 1e-6);
              EXPECT_EQ (value (q, "rainLvl"), 1.0f);
              EXPECT_EQ (value (q, "insectLvl"), 0.0f);
              EXPECT_NEAR (value (q, "waterLvl"), 0.75f, 1e-6);
              EXPECT_EQ (value (q, "quant"), 4.0f);
              EXPECT_EQ (value (q, "drive"), 0.5f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // These four are set to something other than their defaults before each document, so that
        // keeping a value and falling back to the default give different results.
        setValue (*p, "master", -9.0f);
        setValue (*p, "windLvl", 0.2f);
        setValue (*p, "waterLvl", 0.1f);
        setValue (*p, "drive", 0.9f);
        apply (*p, juce::String ("<HalcyraState>") + c.inner + "</HalcyraState>");
        c.check (*p);
        // Whatever came in, what is saved reads back to itself.
        const auto block = save (*p);
        load (*p, block);
        EXPECT_EQ (save (*p), block);
    }
}

TEST (StateDocument, OlderSourceRowsAndRepeatedRows)
{
    auto p = makeProcessor();
    apply (*p, "<HalcyraState><WIRES><Source i=\"0\" notes=\"1\" cc=\"1\"/><Source i=\"2\"/><Source i=\"1\"/>"
               "<Source i=\"4\" notes=\"0\" cc=\"yes\"/>"
               "<Source i=\"3\" ch=\"9\" note=\"70\" lead=\"1\"/><source i=\"3\" note=\"71\"/></WIRES></HalcyraState>");
    // The older notes and cc switches map onto the wires bits: notes is 4 and cc is 1 + 2. Source
    // 0 has both on and gets 7.
    EXPECT_EQ (rowOf (*p, 0).wires, 7);
    EXPECT_EQ (rowOf (*p, 2).wires, 0);
    EXPECT_EQ (rowOf (*p, 1).wires, 4);
    // Source 4 starts from its default of 4. Turning notes off removes that bit and cc adds 3; the
    // text yes counts as true.
    EXPECT_EQ (rowOf (*p, 4).wires, 3);
    // A later row for the same source starts from the earlier one; its lead
    // is its own (absent: 0).
    EXPECT_EQ (rowOf (*p, 3), (WireRow { 9, 4, 71, 26, 27, 0, -1 }));
}

TEST (StateDocument, RoutesFillTheirSlotsAndADocumentWithoutWiresKeepsThem)
{
    auto p = makeProcessor();
    // An old route in a slot that the document does not fill. It has to disappear, because a Wires
    // element replaces the routes as a set.
    p->oscConfig.routes[40] = { "/old", 0.0f, 1.0f, false };
    p->oscConfig.extra = { "/extra", 0.0f, 1.0f, false };
    apply (*p, "<HalcyraState><Wires>"
               "<Route src=\"1\" lane=\"1\" addr=\"/a\"/>"
               "<Route src=\"16\" lane=\"0\" addr=\"/past\"/><Route src=\"-1\" lane=\"2\" addr=\"/neg\"/>"
               "<Route src=\"2147483647\" lane=\"2\" addr=\"/huge\"/><Route lane=\"-4\" addr=\"/neg2\"/>"
               "<Route src=\"0\" lane=\"47\" addr=\"/far\"/>"
               "<Route src=\"1\" lane=\"2\" addr=\"/first\"/><ROUTE src=\"1\" lane=\"2\" addr=\"/second\" min=\"nan\" max=\"1e40\" int=\"1\"/>"
               "<Route src=\"9\" lane=\"1\" addr=\"/nine\" min=\"-2\" max=\"2\"/>"
               "</Wires></HalcyraState>");

    std::vector<int> filled;
    for (int slot = 0; slot < core::osc::OscOutputConfig::numRoutes; ++slot)
        if (p->oscConfig.routes[(size_t) slot].addr.isNotEmpty())
            filled.push_back (slot);
    // The range check applies to the computed slot, not to source and lane separately. Source 0
    // with lane 47 therefore lands in slot 47, while source 16 lane 0 gives 48 and source -1 lane
    // 2 gives -1, both of which are dropped.
    EXPECT_EQ (filled, (std::vector<int> { 4, 5, 28, 47 }));
    EXPECT_EQ (p->oscConfig.routes[4].addr, "/a");
    // Two routes name source 1 lane 2, and the later one wins. Its minimum of nan and its maximum
    // of 1e40, too large for a float, fall back to 0 and 1.
    EXPECT_TRUE (p->oscConfig.routes[5] == (core::osc::Route { "/second", 0.0f, 1.0f, true }));
    EXPECT_TRUE (p->oscConfig.routes[28] == (core::osc::Route { "/nine", -2.0f, 2.0f, false }));
    EXPECT_EQ (p->oscConfig.extra.addr, "/extra"); // the extra route is the machine's, not the sound's

    // Routes of sources above 7 are not part of what is saved.
    const auto doc = probe (*p).state.build (false);
    int written = 0;
    for (auto* r : doc->getChildByName ("Wires")->getChildWithTagNameIterator ("Route"))
    {
        EXPECT_LT (r->getIntAttribute ("src"), 8);
        ++written;
    }
    // Slots 4 and 5 belong to source 1. The other two filled slots, 28 and 47, belong to sources 9
    // and 15 and are left out.
    EXPECT_EQ (written, 2);

    // Every factory preset is a document without Wires: the wire rows go
    // back to their defaults, this machine's routes stay.
    const auto before = p->oscConfig.routes;
    apply (*p, juce::String::fromUTF8 (HalcyraPresets::REEF_xml, HalcyraPresets::REEF_xmlSize), true);
    expectDefaultWireRows (*p);
    EXPECT_TRUE (p->oscConfig.routes == before);
    apply (*p, "<HalcyraState/>", false);
    EXPECT_TRUE (p->oscConfig.routes == before) << "nor does a host state without Wires clear them";

    // A document with Wires and no routes does clear them.
    apply (*p, "<HalcyraState><Wires/></HalcyraState>", true);
    for (const auto& r : p->oscConfig.routes)
        EXPECT_TRUE (r == core::osc::Route {});
}

TEST (StateDocument, FactoryPresetsSetTheSoundAndLeaveTheRest)
{
    auto p = makeProcessor();
    const auto* table = core::shippedPresets();
    for (int r = 0; r < core::kNumShippedPresets; ++r)
    {
        // Each preset starts from the same dressed-up state, so nothing set by the one before it
        // can make the checks pass.
        SCOPED_TRACE (table[r].name);
        // What a preset must reset, and what it must leave alone.
        dressUp (*p, 5);
        // These come after dressUp, which sets quant and the seed itself and would overwrite them.
        setValue (*p, "climate", 0.9f);
        setValue (*p, "climateSwing", 0.1f);
        setValue (*p, "quant", 2.0f);
        setValue (*p, "touchReach", 0.2f);
        p->world.seedRequest.exchange (77);

        const auto doc = parse (juce::String::fromUTF8 (table[r].xml, table[r].size));
        ASSERT_NE (doc, nullptr);
        probe (*p).state.apply (*doc, true);

        EXPECT_NEAR (value (*p, "climate"), 0.9f, 1e-6);
        EXPECT_NEAR (value (*p, "climateSwing"), 0.1f, 1e-6);
        EXPECT_EQ (value (*p, "quant"), 2.0f);
        EXPECT_NEAR (value (*p, "touchReach"), 0.2f, 1e-6);
        EXPECT_EQ (p->world.seedRequest.load(), 77u);
        // The folder name in lower case is the world's identifier; a preset without a folder
        // belongs to the default world, meadow.
        EXPECT_STREQ (halc::worldId (p->world.requestedWorld.load()), table[r].folder == nullptr ? "meadow" : juce::String (table[r].folder).toLowerCase().toRawUTF8());
        for (auto* row : doc->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = row->getStringAttribute ("id");
            // The master level is limited to -24 to 6 on loading, so the expected value gets the
            // same limit. The other rows are expected exactly as written, apart from float
            // rounding.
            const auto want = id == "master" ? juce::jlimit (-24.0, 6.0, row->getDoubleAttribute ("value")) : row->getDoubleAttribute ("value");
            EXPECT_NEAR (value (*p, id.toRawUTF8()), want, 1e-4) << id;
        }

        const auto* scale = doc->getChildByName ("Scale");
        const int root = scale->getIntAttribute ("rootNote");
        const int type = scale->getIntAttribute ("scaleType");
        {
            const juce::SpinLock::ScopedLockType lock (p->stateLock);
            EXPECT_EQ (p->scaleManager.systemIndex.load(), 0);
            EXPECT_TRUE (p->scaleManager.seqEnabled);
            // Whatever the 20 segments from dressUp were, one segment of four bars is left, with
            // the root and type that the preset's own Scale element names.
            EXPECT_TRUE (p->scaleManager.sequencer.segments == std::vector { segment (root, type, 4) });
        }
        expectDefaultWireRows (*p);
        EXPECT_EQ (p->oscConfig.routes[4].addr, "/hand/{i}") << "the machine's OSC routes stay";
    }
}

TEST (StateDocument, WorldNamesAndTheEffectsReset)
{
    auto p = makeProcessor();
    // The order of the cases matters, because reset depends on the world that the previous case
    // left. It is expected only when a host state, not a preset, changes the world. The name with
    // a leading space is not recognised and gives 0, but the world is 0 already, so nothing is
    // reset.
    struct Case { const char* attribute; int world; bool preset; bool reset; };
    const Case cases[] = {
        { " world=\"ICE\"", 4, false, true },
        { " world=\"ice\"", 4, false, false }, // the same world: nothing to reset
        { " world=\"nowhere\"", 0, false, true },
        { " world=\"Deep\"", 1, true, false },  // a preset crosses over with the transition sound
        { "", 0, true, false },
        { " world=\" cave\"", 0, false, false },
        { " world=\"radio\"", 5, false, true },
    };
    for (const auto& c : cases)
    {
        probe (*p).airResetRequest.exchange (false);
        apply (*p, juce::String ("<HalcyraState") + c.attribute + "/>", c.preset);
        EXPECT_EQ (p->world.requestedWorld.load(), c.world) << c.attribute;
        EXPECT_EQ (probe (*p).airResetRequest.load(), c.reset) << c.attribute;
    }
}

TEST (StateDocument, PresetsKeepTheTouchParametersAndTheSeed)
{
    auto p = makeProcessor();
    const char* touch[] = { "touchVerb", "touchMass", "touchReach", "touchFocus", "touchEnergy" };
    float mine[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        setValue (*p, touch[i], 0.31f + 0.11f * (float) i);
        // Reads the value back instead of keeping the number that was set, since the conversion to
        // 0 to 1 and back may change the last digits and the later comparison is exact.
        mine[i] = value (*p, touch[i]);
    }

    juce::String rows;
    for (const char* id : touch)
        rows << "<PARAM id=\"" << id << "\" value=\"0.9\"/><PARAM id=\"" << id << "\" value=\"0.8\"/>";
    // The windLvl row proves that the document was applied at all. The last child has another tag
    // but carries the id touchMass, so a preset must ignore it too, and a host state must let it
    // win as the last one.
    const auto doc = "<HalcyraState seed=\"-5\">" + rows + "<PARAM id=\"windLvl\" value=\"0.123\"/><Other id=\"touchMass\" value=\"0.99\"/></HalcyraState>";

    apply (*p, doc, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (value (*p, touch[i]), mine[i]) << touch[i];
    EXPECT_NEAR (value (*p, "windLvl"), 0.123f, 1e-6);
    // A document without rows for them keeps them too.
    apply (*p, "<HalcyraState/>", true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (value (*p, touch[i]), mine[i]) << touch[i];

    apply (*p, doc, false); // as the host's state: set, the last row carrying the id winning
    for (const char* id : touch)
        EXPECT_NEAR (value (*p, id), juce::String (id) == "touchMass" ? 0.99f : 0.8f, 1e-6) << id;
    // The seed is parsed as signed and its bits are kept, so -5 becomes the unsigned number 5
    // below 2 to the power of 64.
    EXPECT_EQ (p->world.seedRequest.load(), (uint64_t) -5);

    // A preset document never carries the seed, even right after a state that
    // had one, and applying one without it leaves the seed alone.
    EXPECT_FALSE (probe (*p).state.build (false)->hasAttribute ("seed"));
    EXPECT_EQ (probe (*p).state.build (true)->getStringAttribute ("seed"), "-5");
    apply (*p, "<HalcyraState/>", false);
    EXPECT_EQ (p->world.seedRequest.load(), (uint64_t) -5);
    apply (*p, "<HalcyraState seed=\"99999999999999999999999\"/>", false);
    // A number too long for 64 bits stops at the largest signed value instead of wrapping.
    EXPECT_EQ (p->world.seedRequest.load(), (uint64_t) INT64_MAX);
}

TEST (StateDocument, ScaleStateAndItsDefaults)
{
    auto p = makeProcessor();

    apply (*p, "<HalcyraState><Scale rootNote=\"2\" scaleType=\"3\" seqEnabled=\"0\"/></HalcyraState>");
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        EXPECT_TRUE (p->scaleManager.seqEnabled); // the live sequence always plays after a load
        EXPECT_EQ (p->scaleManager.rootNote, 2);
        // A Scale without a ScaleSequencer gets a single default segment, which does not take over
        // the root 2 and type 3 given beside it.
        EXPECT_TRUE (p->scaleManager.sequencer.segments == std::vector { segment (0, 1, 4) });
    }

    apply (*p, "<HalcyraState><Scale rootNote=\"2\" systemIndex=\"4\"><ScaleSequencer/></Scale></HalcyraState>");
    // An empty ScaleSequencer is not the same as an absent one: it gives an empty list and no
    // default segment.
    EXPECT_TRUE (segmentsOf (*p).empty());
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 4);

    // No Scale at all: the default sequence; root, scale and system stay.
    apply (*p, "<HalcyraState/>");
    // Without any Scale the default sequence is another one, root 9 and type 2, so the two
    // fallbacks must not be merged.
    EXPECT_TRUE (segmentsOf (*p) == std::vector { segment (9, 2, 4) });
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 4);
    EXPECT_EQ (p->scaleManager.rootNote, 2);

    // A tuning that travels with the state selects the library's index for it.
    const int system = core::UserTuningLibrary::get().ensure (sevenDegrees());
    const auto tuningXml = sevenDegrees().toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    apply (*p, "<HalcyraState><Scale systemIndex=\"3\">" + tuningXml + "</Scale></HalcyraState>");
    EXPECT_EQ (p->scaleManager.systemIndex.load(), system);
    // A tuning the reader refuses falls back to the plain index.
    apply (*p, "<HalcyraState><Scale systemIndex=\"3\"><UserTuning degrees=\"\"/></Scale></HalcyraState>");
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 3);

    // A sequence longer than anyone should write is kept up to a bound.
    juce::String many;
    for (int i = 0; i < 500; ++i)
        many << "<Segment rootNote=\"" << i % 12 << "\" lengthBars=\"1\"/>";
    apply (*p, "<HalcyraState><Scale><ScaleSequencer>" + many + "</ScaleSequencer></Scale></HalcyraState>");
    // Of the 500 segments, 64 are kept, so a document cannot make the live list grow without
    // limit.
    EXPECT_EQ (segmentsOf (*p).size(), 64u);
}

TEST (StateDocument, WhileTheHostFollowsALoadOnlyChangesTheSavedScale)
{
    auto p = makeProcessor();
    dynamic_cast<juce::AudioParameterInt&> (*findParameter (*p, "gblScaleRoot")) = 5;
    findParameter (*p, "gblScaleFollow")->setValueNotifyingHost (1.0f);
    // Called directly, so the test does not have to wait for the processor to notice the parameter
    // change.
    probe (*p).applyGlobalFollow();
    ASSERT_TRUE (p->scaleManager.followActive.load());
    // Taken after following has begun: this is the sequence dictated by the host's settings, and a
    // load must not disturb it.
    const auto followed = segmentsOf (*p);

    apply (*p, "<HalcyraState><Scale rootNote=\"7\" scaleType=\"6\" seqEnabled=\"0\" systemIndex=\"2\">"
               "<ScaleSequencer><Segment rootNote=\"7\" scaleType=\"6\" lengthBars=\"8\"/><Segment rootNote=\"1\" lengthBars=\"2\"/></ScaleSequencer>"
               "</Scale></HalcyraState>");
    // While following, a load goes into the saved copies of the user's settings and the live ones
    // stay put. Writing to the live scale would drop the host's choice until the next update.
    EXPECT_TRUE (segmentsOf (*p) == followed);
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 0);
    EXPECT_EQ (p->scaleManager.savedRootNote, 7);
    EXPECT_FALSE (p->scaleManager.savedSeqEnabled);

    // The writer stores the user's own settings while following.
    const auto doc = probe (*p).state.build (false);
    // Writing the live values here would store the host's root and system as the user's own, and
    // they would be lost on the next load.
    const auto* scale = doc->getChildByName ("Scale");
    EXPECT_EQ (scale->getIntAttribute ("rootNote"), 7);
    EXPECT_EQ (scale->getIntAttribute ("systemIndex"), 2);
    EXPECT_EQ (scale->getStringAttribute ("seqEnabled"), "0");
    EXPECT_EQ (scale->getChildByName ("ScaleSequencer")->getNumChildElements(), 2);

    findParameter (*p, "gblScaleFollow")->setValueNotifyingHost (0.0f);
    probe (*p).applyGlobalFollow();
    // Turning the switch off copies the saved settings back to the live ones. The second segment
    // names no type, so it has the default of 1.
    EXPECT_TRUE (segmentsOf (*p) == (std::vector { segment (7, 6, 8), segment (1, 1, 2) }));
    EXPECT_EQ (p->scaleManager.systemIndex.load(), 2);
    EXPECT_EQ (p->scaleManager.rootNote, 7);
}

TEST (StateDocument, UnknownPartsRideAlongAndTheRootKeepsItsName)
{
    auto p = makeProcessor();
    // The root's tag is not checked, so a foreign name is read like our own, and the lower-case
    // scale is accepted too. Saving writes the usual root name but keeps the unknown attribute and
    // children.
    apply (*p, "<Foreign world=\"cave\" maker=\"someone\"><PARAM id=\"gone\" value=\"3\"/><Notes text=\"hello\"/>"
               "<PARAM id=\"master\" value=\"-2\"/><scale rootNote=\"3\"/></Foreign>");
    EXPECT_EQ (p->scaleManager.rootNote, 3);
    EXPECT_EQ (p->world.requestedWorld.load(), 2);

    const auto block = save (*p);
    const auto doc = parse (textOf (block));
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "HalcyraState");
    EXPECT_EQ (doc->getStringAttribute ("maker"), "someone");
    EXPECT_EQ (doc->getChildElement (0)->getStringAttribute ("id"), "gone");
    EXPECT_NE (doc->getChildByName ("Notes"), nullptr);
    int scales = 0; // the one Scale is written fresh
    // Compares without regard to case, because the document came in with a lower-case scale. If
    // that child were kept beside the new Scale, the count would be 2.
    for (auto* c : doc->getChildIterator())
        scales += c->getTagName().equalsIgnoreCase ("scale") ? 1 : 0;
    EXPECT_EQ (scales, 1);
    // Scale and Wires are added at the end in that order, so Scale is second to last, whatever
    // else the document carried.
    EXPECT_EQ (doc->getChildElement (doc->getNumChildElements() - 2)->getTagName(), "Scale");
    load (*p, block);
    EXPECT_EQ (save (*p), block);
}

// The first entry's literal is split after \xAD because the letter A that follows is itself a
// hexadecimal digit and would be taken into the escape.
TEST (StateDocument, UnknownPartsWithBrokenNamesDoNotRideAlong)
{
    // Each document holds a broken child among good ones, as a damaged block
    // may: the broken one is dropped on reading, and the state then settles,
    // save after save. (A block with an encoded surrogate is refused whole.)
    const char* broken[] = {
        "<P\xC1\xAD" "AM id=\"master\" value=\"-2\"/>", // invalid UTF-8 (an overlong form)
        "<1Notes/>", // a name starting with a digit
        "<Notes b\xC1\xAD=\"1\" c=\"\xC1\xAD\"/>", // attributes that cannot be written back
    };
    for (const char* child : broken)
    {
        // Joined as std::string and framed as raw bytes, so that the invalid sequences reach the
        // reader unchanged.
        const std::string text = std::string ("<HalcyraState world=\"cave\"><Kept a=\"1\"/>") + child + "<PARAM id=\"master\" value=\"-5\"/></HalcyraState>";
        auto p = makeProcessor();
        load (*p, blockAround (text.data(), text.size(), (int32_t) text.size()));
        EXPECT_EQ (p->world.requestedWorld.load(), 2) << child;
        // The row after the broken child still counts, so only that child is lost and reading goes
        // on.
        EXPECT_FLOAT_EQ (value (*p, "master"), -5.0f) << child;

        const auto first = save (*p);
        const auto doc = parse (textOf (first));
        ASSERT_NE (doc, nullptr) << child;
        EXPECT_NE (doc->getChildByName ("Kept"), nullptr) << child;
        EXPECT_FALSE (core::util::hasUnwritableParts (*doc)) << child;
        // Two more rounds of load and save must give the same bytes, so the clean-up is finished
        // after the first load and does not eat further into the document.
        load (*p, first);
        const auto second = save (*p);
        EXPECT_EQ (second, first) << child;
        load (*p, second);
        EXPECT_EQ (save (*p), first) << child;
    }
}

// ---------------------------------------------------------------------------
// The route job off the message thread

TEST (StateDocument, RouteJobPostedFromAnotherThreadRunsOnlyWhileTheProcessorLives)
{
    auto p = makeProcessor();
    // Slot 99 lies outside the route table, so the job has to skip it and still fill slot 7.
    Routes routes { { 7, { "/posted", 0.0f, 2.0f, false } }, { 99, { "/ignored", 0.0f, 1.0f, false } } };
    // join returns once the job has been posted. The check on the next line is therefore about the
    // queue and does not race with the thread.
    std::thread ([&] { probe (*p).state.applyWireRoutesAsync (routes); }).join();
    EXPECT_TRUE (p->oscConfig.routes[7].addr.isEmpty()); // not yet: it waits for the message thread
    runPostedJobs();
    EXPECT_EQ (p->oscConfig.routes[7].addr, "/posted");

    // Posted, then the processor goes before the job runs.
    std::thread ([&] { probe (*p).state.applyWireRoutesAsync ({ { 1, { "/late", 0.0f, 1.0f, false } } }); }).join();
    // The flag is copied before reset, since the processor cannot be asked for it afterwards. The
    // copy keeps it alive, and the waiting job needs the same from its own.
    const auto flag = probe (*p).alive;
    p.reset();
    EXPECT_FALSE (flag->load());
    runPostedJobs(); // would touch a destroyed processor if it did not check the flag
}

// ---------------------------------------------------------------------------
// Fuzz: mutated blocks and documents from a seeded generator

namespace
{
// Texts around the edges of number parsing: empty and half-written numbers, values just past the
// 32-bit and 64-bit limits, decimals beyond what a float holds, spaces, and characters that XML
// must escape.
const char* const kHostileTokens[] = {
    "", "-", "+", "abc", "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "2147483648", "-2147483649",
    "9223372036854775808", "-9223372036854775809", "99999999999999999999999", "0x1F", "1.5", " 7", "7 ", "-0",
    "\xc3\xa9", "&", "<", "\"", "1e-320", "3.4028236e38", "-3.5e38", "12", "-1", "0", "63", "64", "4096",
};

// Names that the reader looks for, so a mutation mostly reaches the code that interprets values
// instead of adding an unknown attribute that just rides along.
const char* const kKnownNames[] = {
    "world", "seed", "id", "value", "rootNote", "scaleType", "seqEnabled", "systemIndex", "lengthBars", "customMask",
    "customDegreeMask", "midiOut", "ccHz", "i", "ch", "wires", "note", "oct", "ccX", "ccY", "lead", "notes", "cc",
    "src", "lane", "addr", "min", "max", "int",
};

const char* const kKnownTags[] = { "PARAM", "Scale", "SCALE", "ScaleSequencer", "Segment", "segment", "Wires",
                                   "wires", "Source", "Route", "route", "Other" };

// N is deduced from the array, so the index stays inside the table when entries are added. A table
// cannot be empty, which keeps the remainder defined.
template <typename T, size_t N>
const T& pick (std::mt19937_64& rng, const T (&table)[N])
{
    return table[rng() % N];
}

void collect (juce::XmlElement& e, std::vector<juce::XmlElement*>& all)
{
    // The element goes in before its children, so the root is at index 0. The pointers are
    // borrowed from the tree and are only good until it changes.
    all.push_back (&e);
    for (auto* c : e.getChildIterator())
        collect (*c, all);
}

// One structural change of a document: attribute values, names, tags and
// children moved around.
void mutateDocument (juce::XmlElement& root, std::mt19937_64& rng)
{
    // The list is gathered anew for every change, because the one before may have deleted some of
    // the elements.
    std::vector<juce::XmlElement*> all;
    collect (root, all);
    auto* e = all[rng() % all.size()];
    switch (rng() % 7)
    {
        case 0:
        case 1:
            e->setAttribute (pick (rng, kKnownNames), juce::String::fromUTF8 (pick (rng, kHostileTokens)));
            break;
        case 2:
            // The count is checked first, as a remainder by zero is undefined. The two child cases
            // below do the same.
            if (e->getNumAttributes() > 0)
                e->removeAttribute (e->getAttributeName ((int) (rng() % (uint64_t) e->getNumAttributes())));
            break;
        case 3:
            // The root is never renamed, so the mutations go into its contents.
            if (e != &root)
                e->setTagName (pick (rng, kKnownTags));
            break;
        case 4:
            if (e->getNumChildElements() > 0)
                e->addChildElement (new juce::XmlElement (*e->getChildElement ((int) (rng() % (uint64_t) e->getNumChildElements()))));
            break;
        case 5:
            if (e->getNumChildElements() > 0)
                e->removeChildElement (e->getChildElement ((int) (rng() % (uint64_t) e->getNumChildElements())), true);
            break;
        default:
            e->createNewChildElement (pick (rng, kKnownTags))->setAttribute (pick (rng, kKnownNames), juce::String::fromUTF8 (pick (rng, kHostileTokens)));
            break;
    }
}

// One change of a block's bytes.
void mutateBytes (juce::MemoryBlock& block, std::mt19937_64& rng)
{
    auto size = block.getSize();
    // An empty block has no position to choose and rng() % 0 is undefined, so it gets one byte
    // instead.
    if (size == 0)
    {
        block.append ("x", 1);
        return;
    }
    // Valid only until the block changes size. The cases that resize, insert or remove therefore
    // go through the block and do not use this pointer afterwards.
    auto* bytes = static_cast<uint8_t*> (block.getData());
    switch (rng() % 6)
    {
        case 0: bytes[rng() % size] ^= (uint8_t) (1u << (rng() % 8)); break;
        case 1: bytes[rng() % size] = (uint8_t) rng(); break;
        case 2: block.setSize (rng() % size); break;
        case 3:
        {
            const auto at = rng() % size;
            const auto token = pick (rng, kHostileTokens);
            block.insert (token, std::strlen (token), at);
            break;
        }
        case 4:
        {
            const auto at = rng() % size;
            // Removes 1 to 32 bytes but never runs past the end. At position 90 of 100, at most 10
            // are removed.
            block.removeSection (at, std::min<size_t> (size - at, 1 + rng() % 32));
            break;
        }
        default:
            // The length field occupies bytes 4 to 7, so the block needs 8 bytes before it can be
            // overwritten.
            if (size >= 8)
            {
                // A mix of wrong lengths and the honest one, size - 9. For a block of exactly 8
                // bytes that last one comes out as -1 after the cast.
                const int32_t lengths[] = { 0, -1, 1, 7, INT32_MAX, INT32_MIN, (int32_t) (size - 9), (int32_t) (size * 2) };
                const auto length = lengths[rng() % 8];
                std::memcpy (bytes + 4, &length, 4);
            }
            break;
    }
}
} // namespace

TEST (StateFuzz, MutatedBlocksAndDocumentsNeverBreakTheProcessor)
{
    auto source = makeProcessor();
    dressUp (*source, 0);
    // Adds a nested child that the reader does not know, so the parts that only ride along are
    // mutated as well.
    const auto full = textOf (save (*source)).replace ("</HalcyraState>", "<Notes a=\"1\"><Deep><Deeper/></Deep></Notes></HalcyraState>");
    const std::vector<juce::MemoryBlock> seeds {
        blockAround (full),
        blockAround (juce::String::fromUTF8 (HalcyraPresets::THETRENCH_xml, HalcyraPresets::THETRENCH_xmlSize)),
        blockAround ("<HalcyraState world=\"ice\"><Wires><Source i=\"1\"/><Route src=\"0\" addr=\"/x\"/></Wires></HalcyraState>"),
    };
    source.reset();

    auto p = makeProcessor();
    // A fixed seed, so a failing iteration number can be reached again by running the test once
    // more.
    std::mt19937_64 rng (0x5eed5eedull);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        auto block = seeds[rng() % seeds.size()];
        // Half of the rounds damage raw bytes and go through the block reader. The other half
        // change the structure of a valid document, which gets past the parser far more often and
        // tests the reading rules behind it.
        if (rng() % 2 == 0)
        {
            // The counter is lowered before the test, so a start value of n runs the body n times,
            // here 1 to 4.
            for (int n = 1 + (int) (rng() % 4); --n >= 0;)
                mutateBytes (block, rng);
            load (*p, block);
        }
        else if (auto doc = core::util::parseXml (textOf (block)))
        {
            for (int n = 1 + (int) (rng() % 6); --n >= 0;)
                mutateDocument (*doc, rng);
            // The document as it would come back from a file: through the text.
            if (auto again = core::util::parseXml (doc->toString()))
                probe (*p).state.apply (*again, rng() % 2 == 0);
        }

        // Whatever came in, what is saved now is a document of ours that
        // reads back to itself.
        const auto saved = save (*p);
        ASSERT_GT (saved.getSize(), 9u) << iteration;
        load (*p, saved);
        const auto again = save (*p);
        ASSERT_EQ (again, saved) << iteration << "\n" << textOf (saved) << "\n----\n" << textOf (again);

        // True in rounds 599, 1199, 1799, 2399 and 2999. Rendering is slow compared with loading,
        // so only these five states are played, each for 8 blocks of 256 samples.
        if (iteration % 600 == 599)
        {
            p->prepareToPlay (16000.0, 256);
            for (int b = 0; b < 8; ++b)
            {
                p->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << iteration;
                for (const auto m : midi)
                {
                    const auto msg = m.getMessage();
                    // Only note messages are checked: a channel taken from a damaged wire row must
                    // still lie between 1 and 16, and a note number must not exceed 127.
                    if (msg.isNoteOnOrOff())
                    {
                        EXPECT_GE (msg.getChannel(), 1);
                        EXPECT_LE (msg.getChannel(), 16);
                        EXPECT_LE (msg.getNoteNumber(), 127);
                    }
                }
            }
        }
    }
}
