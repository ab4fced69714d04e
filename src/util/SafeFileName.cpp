/*
 * Builds file paths from names in two ways: childFile repairs a name through safeFileName, while
 * exactChildFile refuses one that isSafeFileName rejects. Repair can make two names one ("a/b" and
 * "ab"), so the exact way suits names that must match their file.
 */
#include "util/SafeFileName.h"

namespace core::util
{
juce::String safeFileName (const juce::String& name, const juce::String& fallback)
{
    // Control characters are no part of a name anyone typed on purpose.
    juce::String controls;
    // Starts at 1 because a zero character would end the string.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        controls += juce::String::charToString (c);
    controls += juce::String::charToString (0x7f);

    auto s = juce::File::createLegalFileName (name.removeCharacters ("/\\\0"))
                 .removeCharacters (juce::String::charToString (0))
                 .removeCharacters (controls)
                 .trim();
    // A leading "~" makes the framework read the name as a home folder.
    while (s.startsWithChar ('.') || s.startsWithChar ('~'))
        s = s.substring (1).trimStart();
    // The cut comes before the trailing dots are stripped, as it may leave a dot or space at the
    // end.
    s = s.substring (0, 120).trim();
    while (s.endsWithChar ('.'))
        s = s.dropLastCharacters (1).trimEnd();
    // The fallback is returned unchecked, so it must be a legal name itself.
    return s.isEmpty() ? fallback : s;
}

juce::File childFile (const juce::File& folder, const juce::String& name, const juce::String& extension,
                      const juce::String& fallback)
{
    return folder.getChildFile (safeFileName (name, fallback) + extension);
}

bool isSafeFileName (const juce::String& name)
{
    if (name.trim().isEmpty() || name.startsWithChar ('.') || name.startsWithChar ('~'))
        return false;
    if (name.getNumBytesAsUTF8() > 200)
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 32 || c == 0x7f || c == '/' || c == '\\')
            return false;
    }
    return true;
}

juce::File exactChildFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    // Callers must test for the empty File.
    if (! isSafeFileName (name))
        return {};
    return folder.getChildFile (name + extension);
}

bool isDirectlyInside (const juce::File& file, const juce::File& folder)
{
    // A file in a subfolder fails, since its parent is another folder.
    return file.getParentDirectory() == folder && ! file.isSymbolicLink();
}
} // namespace core::util
