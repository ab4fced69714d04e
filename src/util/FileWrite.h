#pragma once

#include <juce_core/juce_core.h>

namespace core::util
{
// Every file the program writes goes through here: the bytes go into a
// hidden temporary file in the target's own folder, which then replaces the
// target in one rename, so a crash leaves the old file or the new one, never
// half of one. The temporary name (".halcyra-<random>.tmp") never matches a
// listing of "*.xml". False, with the target as it was, when anything fails;
// a folder in the target's place is never replaced.
bool replaceFile (const juce::File& target, const void* data, size_t size);
bool replaceFile (const juce::File& target, const juce::MemoryBlock& bytes);

// An element in the framework's default text format (header line, line wrap
// at 60, "\r\n" line ends), as bytes.
juce::MemoryBlock xmlBytes (const juce::XmlElement& xml);
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& target);

// Moves a file (or a folder) that could not be read out of the way, in its
// own folder, under a name that says why:
// "<name>.<why>-<yyyymmdd-hhmmss>", with "-2", "-3", ... when that is taken.
// Its bytes stay as they are. The new place, or File() when it could not be
// moved.
juce::File moveAside (const juce::File& file, const juce::String& why);
} // namespace core::util
