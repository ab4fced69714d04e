#pragma once

#include <juce_core/juce_core.h>

namespace core::util
{
// Preset, folder and tuning names come from the user (or from files) and
// become file names: the result never leaves its folder. Path separators,
// characters that are not legal in file names, control characters and
// leading dots and tildes are removed; a name that is left empty becomes
// `fallback`. At most 120 characters.
juce::String safeFileName (const juce::String& name, const juce::String& fallback);

// The file `name` + `extension` inside `folder`, made safe as above.
juce::File childFile (const juce::File& folder, const juce::String& name, const juce::String& extension,
                      const juce::String& fallback);

// True when a name can be a file name as it stands, so that the file and the
// name stay one: not empty, no path separator, no control character, no
// leading dot (nor "..") or tilde (read as a home folder), and short enough
// for any file system (200 bytes of UTF-8). Other characters are harmless.
bool isSafeFileName (const juce::String& name);

// The file `name` + `extension` inside `folder` when the name is safe as it
// stands, else no file at all.
juce::File exactChildFile (const juce::File& folder, const juce::String& name, const juce::String& extension);

// True when `file` lies directly inside `folder` (no links or dots followed).
bool isDirectlyInside (const juce::File& file, const juce::File& folder);
} // namespace core::util
