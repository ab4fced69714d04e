#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace core
{
class PresetManager;
class ScaleManager;
struct ScaleSequenceSegment;
struct ShippedPreset;
} // namespace core

namespace halc
{
// Test and diagnostic switches come from the environment: unset counts as
// empty, and a switch is on exactly when its value is not empty.
inline juce::String switchValue (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}

inline bool isSwitchOn (const char* name)
{
    return switchValue (name).isNotEmpty();
}

// A number in a switch value, read the way the C library's integer
// conversion reads it: leading white space, a sign, digits up to the first
// other character; 0 without digits.
int switchInt (const juce::String& text);

// The segments of a test-segment value: entries separated by ";", each
// "root,scale type,length in bars". Empty pieces are kept (and skipped like
// every entry with fewer than three fields); fields after the third are
// ignored; the numbers are taken as they stand.
std::vector<core::ScaleSequenceSegment> parseTestSegments (const juce::String& value);

// Replaces a scale sequence by a test-segment value: the first segment of the
// list is kept and replaced by the first valid entry, later entries are
// appended (at most 16 segments); the sequence is switched on and the
// intervals refreshed, even when no entry was valid. An empty value changes
// nothing. The caller holds the lock that guards the manager.
void applyTestSegments (core::ScaleManager& manager, const juce::String& value);

// A path given in a switch: absolute as it stands, relative to the working
// folder otherwise.
juce::File switchPath (const juce::String& value);

// Writes every factory document byte for byte into `folder` (created with
// its parents), named after the preset without its spaces plus ".xml".
// Failures are skipped silently. Returns how many files were written.
int dumpFactoryPresets (const juce::File& folder, const core::ShippedPreset* table, int count);

// Writes the document that the library's state getter captures into `file`
// (its folder created with its parents) in the default XML text format.
// Nothing happens without a getter or a document; a failed write is skipped.
bool dumpFreshState (const juce::File& file, const core::PresetManager& presets);
} // namespace halc
