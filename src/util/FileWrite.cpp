/*
 * Replaces files as a whole and moves existing ones out of the way. New bytes go to a temporary
 * file beside the target, which is renamed over it only after the write has succeeded, so a failed
 * write leaves the old contents in place. XML is first turned into bytes in memory and then takes
 * the same path. Moving aside needs the opposite kind of rename, one that refuses a taken name, so
 * that the next name can be tried.
 */
#include "util/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace core::util
{
namespace
{
// A rename that never replaces what is already at `to`: 0, or an errno.
int renameNoReplace (const juce::File& from, const juce::File& to)
{
    const auto* a = from.getFullPathName().toRawUTF8();
    const auto* b = to.getFullPathName().toRawUTF8();
#ifdef RENAME_NOREPLACE
    if (renameat2 (AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean that the flag is not supported here, so the plain rename below is
    // tried; any other error is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    if (to.exists())
        return EEXIST;
    return std::rename (a, b) == 0 ? 0 : errno;
}
} // namespace

bool replaceFile (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File() || target.isDirectory())
        return false;
    const auto dir = target.getParentDirectory();
    if (dir.createDirectory().failed())
        return false;

    juce::File temp;
    for (int attempt = 0; attempt < 8 && temp == juce::File(); ++attempt)
    {
        // It sits in the target's own folder because a rename cannot cross filesystems.
        const auto candidate = dir.getChildFile (".halcyra-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        if (! candidate.exists())
            temp = candidate;
    }
    if (temp == juce::File())
        return false;

    // The inner block closes the stream before the rename.
    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            // With size 0 nothing is written and the result is an empty file.
            written = size == 0 || out.write (data, size);
            out.flush(); // the framework syncs the file to disk here
            // Checked after the flush, which can itself fail.
            written = written && out.getStatus().wasOk();
        }
    }
    // rename() replaces the target in one step (a folder in its place makes
    // it fail, and nothing changes).
    if (written && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    temp.deleteFile();
    return false;
}

bool replaceFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return replaceFile (target, bytes.getData(), bytes.getSize());
}

juce::MemoryBlock xmlBytes (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

bool writeXmlFile (const juce::XmlElement& xml, const juce::File& target)
{
    return replaceFile (target, xmlBytes (xml));
}

juce::File moveAside (const juce::File& file, const juce::String& why)
{
    if (! file.exists())
        return {};
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto base = file.getFileName() + "." + why + "-" + stamp;
    // The stamp counts whole seconds, so a second move within one second gets "-2", and so on up
    // to "-99".
    for (int n = 1; n < 100; ++n)
    {
        // A rename keeps the bytes (and a folder's contents) exactly.
        const auto aside = file.getSiblingFile (n == 1 ? base : base + "-" + juce::String (n));
        const int error = renameNoReplace (file, aside);
        if (error == 0)
            return aside;
        // Another name would not cure any other error.
        if (error != EEXIST)
            return {};
    }
    return {};
}
} // namespace core::util
