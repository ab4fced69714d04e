// Test and diagnostic switches: fixed tuning systems and scale sequences for
// tests and tools, and dumps of the factory presets and of a fresh state.
#include "processor/Switches.h"

#include "music/ScaleManager.h"
#include "processor/PluginProcessor.h"
#include "processor/presets/PresetManager.h"
#include "processor/presets/ShippedPresets.h"
#include "util/Numbers.h"
#include "util/SafeFileName.h"

namespace halc
{
namespace
{
// Splits at every separator and keeps the empty pieces; no quoting.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    int start = 0;
    // Each turn takes one piece and moves past its separator, so n separators give n + 1 pieces:
    // "0,,4" becomes "0", "" and "4".
    for (;;)
    {
        const int at = text.indexOfChar (start, separator);
        // After a trailing separator `start` equals the text length, so the last piece is empty;
        // an empty text gives one empty piece.
        if (at < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }
        pieces.add (text.substring (start, at));
        start = at + 1;
    }
}
} // namespace

int switchInt (const juce::String& text)
{
    return core::util::leadingIntOr (text.toStdString(), 0);
}

std::vector<core::ScaleSequenceSegment> parseTestSegments (const juce::String& value)
{
    std::vector<core::ScaleSequenceSegment> segments;
    if (value.isEmpty())
        return segments;

    for (const auto& entry : splitKeepingEmpty (value, ';'))
    {
        const auto fields = splitKeepingEmpty (entry, ',');
        // This guards the three index reads below and drops the empty entry a trailing ";" leaves.
        // "60,2,4;7,1;62,3,8,9" gives two segments, (60, 2, 4) and (62, 3, 8), while ",," passes
        // as three zeros.
        if (fields.size() < 3)
            continue;
        core::ScaleSequenceSegment s;
        s.rootNote = switchInt (fields[0]);
        s.scaleType = switchInt (fields[1]);
        s.lengthBars = switchInt (fields[2]);
        s.customMask = -1;
        s.hasCustomDegreeMask = false;
        s.customDegreeMask = 0;
        segments.push_back (s);
    }
    return segments;
}

void applyTestSegments (core::ScaleManager& manager, const juce::String& value)
{
    if (value.isEmpty())
        return;

    // The list is edited in place. It is cut to one segment before anything is appended, otherwise
    // old segments would stay in the sequence behind the new ones.
    auto& list = manager.sequencer.segments;
    if (list.size() > 1)
        list.resize (1);

    bool first = true;
    for (const auto& s : parseTestSegments (value))
    {
        // Slot 0 is overwritten directly because `addSegment` would put the entry after the old
        // segment. With three old segments and two valid entries, the list goes from 3 to 1, slot
        // 0 is replaced, and one append makes 2.
        if (first)
        {
            if (list.empty())
                list.push_back (s);
            else
                list[0] = s;
            first = false;
        }
        else
        {
            manager.sequencer.addSegment (s);
        }
    }

    // This comes after the list edits so that the refresh works from the new segments with the
    // sequence already on.
    manager.seqEnabled = true;
    manager.refreshIntervals();
}

juce::File switchPath (const juce::String& value)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

int dumpFactoryPresets (const juce::File& folder, const core::ShippedPreset* table, int count)
{
    if (table == nullptr || count <= 0)
        return 0;
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return 0;

    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& row = table[i];
        // The sign of the size must be tested before the cast below, where a negative value would
        // turn into a huge unsigned length.
        if (row.name == nullptr || row.xml == nullptr || row.size < 0)
            continue;
        const auto name = juce::String::fromUTF8 (row.name).removeCharacters (" ");
        const auto file = core::util::childFile (folder, name, ".xml", "preset");
        if (file.replaceWithData (row.xml, (size_t) row.size))
            ++written;
    }
    return written;
}

bool dumpFreshState (const juce::File& file, const core::PresetManager& presets)
{
    if (! presets.getState)
        return false;
    // The document is captured before the folder is created, so a missing document leaves the disk
    // untouched.
    const auto doc = presets.getState();
    if (doc == nullptr)
        return false;
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;
    return doc->writeTo (file);
}
} // namespace halc

void HalcyraProcessor::applyTestSegments()
{
    // No lock is taken here, so the caller must already hold it.
    halc::applyTestSegments (scaleManager, halc::switchValue ("OL_TEST_SEGMENTS"));
}

void HalcyraProcessor::applyTuningSystemOverride()
{
    // The empty test matters because `switchInt` turns an empty text into 0, which would select
    // system 0 whenever the switch is unset.
    const auto value = halc::switchValue ("OL_TUNING_SYSTEM");
    if (value.isNotEmpty())
        scaleManager.setSystemIndex (halc::switchInt (value));
}

void HalcyraProcessor::runDumpSwitches()
{
    // The two dumps are independent: both run when both switches are set, and their results are
    // dropped.
    const auto factory = halc::switchValue ("OL_DUMP_FACTORY_PRESETS");
    if (factory.isNotEmpty())
        halc::dumpFactoryPresets (halc::switchPath (factory), core::shippedPresets(), core::kNumShippedPresets);

    const auto fresh = halc::switchValue ("OL_DUMP_FRESH_STATE");
    if (fresh.isNotEmpty())
        halc::dumpFreshState (halc::switchPath (fresh), presets);
}
