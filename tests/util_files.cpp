// The shared file helpers: writes through a temporary file and a rename,
// files moved aside under a name that says why, and the standalone
// application's settings check, as a table of damaged files.
#include "TempFolder.h"
#include "util/FileWrite.h"
#include "util/SafeXml.h"
#include "util/SettingsFileCheck.h"

#include <gtest/gtest.h>

using namespace core::util;

namespace
{
// Owns a temporary folder for one test. The destructor also runs when a failed ASSERT returns
// early, so nothing is left on disk. Do not copy it: both copies would name the same folder, and
// the first to go would delete it under the other.
struct ScopedFolder
{
    ScopedFolder() : dir (makeUniqueTempFolder ("halcyra-files")) {}
    ~ScopedFolder() { dir.deleteRecursively(); }
    juce::File dir;
};

// The UTF-8 bytes without the terminating zero, so a file written from them holds the text and
// nothing more.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Lists the direct children, folders and hidden files included, so a leftover temporary shows up
// whatever its name. Sorted because a directory listing has no guaranteed order and the tests
// compare whole lists.
juce::StringArray namesIn (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (UtilFiles, ReplaceWritesWholeFilesAndLeavesNoTemporaryBehind)
{
    ScopedFolder tmp;
    const auto target = tmp.dir.getChildFile ("a.xml");
    ASSERT_TRUE (replaceFile (target, bytesOf ("first")));
    // The second write meets an existing target, the first did not; both must succeed.
    ASSERT_TRUE (replaceFile (target, bytesOf ("second, longer")));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (namesIn (tmp.dir), juce::StringArray ("a.xml"));

    // A folder in the target's place is never replaced.
    const auto folder = tmp.dir.getChildFile ("b.xml");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (replaceFile (folder, bytesOf ("x")));
    EXPECT_TRUE (folder.isDirectory());
    // The refused write must also clean up after itself: the file and the folder are the only
    // names allowed here.
    EXPECT_EQ (namesIn (tmp.dir), juce::StringArray ({ "a.xml", "b.xml" }));

    // The default text format of the framework.
    juce::XmlElement e ("Doc");
    e.setAttribute ("k", "v");
    ASSERT_TRUE (writeXmlFile (e, target));
    EXPECT_EQ (target.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Doc k=\"v\"/>\r\n");
}

// moveAside returns the file's new place, or an empty juce::File when nothing was moved. The new
// name is the old one followed by the reason and a suffix that keeps it unique.
TEST (UtilFiles, MovedAsideKeepsBytesAndNeverReplacesAnotherFile)
{
    ScopedFolder tmp;
    const auto f = tmp.dir.getChildFile ("_layout.xml");
    ASSERT_TRUE (f.replaceWithText ("one"));
    const auto first = moveAside (f, "not-xml");
    ASSERT_NE (first, juce::File());
    EXPECT_TRUE (first.getFileName().startsWith ("_layout.xml.not-xml-")) << first.getFileName();
    EXPECT_FALSE (first.getFileName().endsWith (".xml")); // never listed as a preset
    EXPECT_EQ (first.loadFileAsString(), "one");

    // The same second: a name of its own.
    ASSERT_TRUE (f.replaceWithText ("two"));
    const auto second = moveAside (f, "not-xml");
    ASSERT_NE (second, juce::File());
    EXPECT_NE (second, first);
    // Read again after the second move: had both moves chosen the same name, the first file's
    // "one" would have been lost to "two".
    EXPECT_EQ (first.loadFileAsString(), "one");
    EXPECT_EQ (second.loadFileAsString(), "two");
    EXPECT_FALSE (f.exists());
    // The source is already gone, which is reported through the empty result.
    EXPECT_EQ (moveAside (f, "gone"), juce::File());
}

TEST (SettingsFileCheck, UnusableFilesAreMovedAsideWithTheirBytes)
{
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    const juce::String valid = header
        + "<PROPERTIES>\n  <VALUE name=\"filterState\" val=\"VkMyIQ\"/>\n"
          "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n</PROPERTIES>\n";
    // Well formed, with 100000 elements closed in order, so the depth is the one ground for
    // refusing it.
    const juce::String deep = header + "<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)
                            + juce::String::repeatedString ("</a>", 100000) + "</PROPERTIES>";
    // Nested XML in a value that the framework parses again when asked.
    const juce::String deepValue = header + "<PROPERTIES><VALUE name=\"audioSetup\" val=\""
                                 + juce::String::repeatedString ("&lt;a&gt;", 200) + "\"/></PROPERTIES>";
    // The root element after the declaration is a proper one, so the refusal rests on the DOCTYPE.
    // The next text adds an entity that refers to itself twice and would grow without end if
    // expanded; it is expected to be refused for the same reason.
    const juce::String doctype = header + "<!DOCTYPE PROPERTIES SYSTEM \"/tmp/halcyra-fifo\">\n<PROPERTIES/>";
    const juce::String entity = "<!DOCTYPE p [<!ENTITY x \"&x;&x;\">]><PROPERTIES>&x;</PROPERTIES>";
    const juce::String notXml = "\x01\x02 not a settings file {]";
    // Half the length ends well before "</PROPERTIES>", so the root is never closed.
    const juce::String truncated = valid.substring (0, valid.length() / 2);
    // Sound XML under another root name, which gets a reason of its own, apart from text that does
    // not parse.
    const juce::String otherRoot = header + "<SETTINGS/>";

    // The framework reads the bytes itself; this reader stands for a file the
    // program may not read (tests run as root, who reads any file).
    const FileReader refuse = [] (const juce::File&, juce::MemoryBlock&) { return false; };

    struct Case
    {
        const char* what;
        juce::String text;
        FileReader reader;
        SettingsFileCheck::Outcome outcome;
        const char* reason;
    };
    // An empty reader leaves the reading to checkSettingsFile itself. In "deep value" the document
    // is shallow, and the 200 levels appear once the escaped attribute is decoded. Those elements
    // are not closed either, yet the expected reason is the depth.
    const Case cases[] = {
        { "valid", valid, {}, SettingsFileCheck::valid, "" },
        { "deep", deep, {}, SettingsFileCheck::movedAside, "too-deep" },
        { "deep value", deepValue, {}, SettingsFileCheck::movedAside, "too-deep" },
        { "doctype", doctype, {}, SettingsFileCheck::movedAside, "doctype" },
        { "entity", entity, {}, SettingsFileCheck::movedAside, "doctype" },
        { "not xml", notXml, {}, SettingsFileCheck::movedAside, "not-xml" },
        { "truncated", truncated, {}, SettingsFileCheck::movedAside, "not-xml" },
        { "empty", "", {}, SettingsFileCheck::movedAside, "not-xml" },
        { "another document", otherRoot, {}, SettingsFileCheck::movedAside, "not-settings" },
        { "unreadable", valid, refuse, SettingsFileCheck::movedAside, "unreadable" },
    };
    for (const auto& c : cases)
    {
        ScopedFolder tmp;
        const auto file = tmp.dir.getChildFile ("HALCYRA.settings");
        // The null line ending keeps the text's own "\n"; by default replaceWithText would turn
        // them into "\r\n".
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        juce::MemoryBlock before;
        // Read straight from disk and not through c.reader, so the "unreadable" case has bytes to
        // compare as well.
        ASSERT_TRUE (file.loadFileAsData (before));

        const auto check = checkSettingsFile (file, c.reader);
        EXPECT_EQ (check.outcome, c.outcome) << c.what;
        EXPECT_EQ (check.reason, c.reason) << c.what;
        if (c.outcome == SettingsFileCheck::valid)
        {
            juce::MemoryBlock after;
            ASSERT_TRUE (file.loadFileAsData (after));
            EXPECT_EQ (after, before) << c.what;
            EXPECT_TRUE (check.message.isEmpty());
            EXPECT_EQ (namesIn (tmp.dir), juce::StringArray ("HALCYRA.settings"));
            // A valid file was not moved, so the checks on keptAs below do not apply to it.
            continue;
        }
        // Out of the framework's way, every byte kept, the name says why.
        EXPECT_FALSE (file.exists()) << c.what;
        EXPECT_EQ (check.keptAs.getParentDirectory(), tmp.dir);
        EXPECT_TRUE (check.keptAs.getFileName().startsWith (juce::String ("HALCYRA.settings.") + c.reason + "-"))
            << check.keptAs.getFileName();
        juce::MemoryBlock kept;
        ASSERT_TRUE (check.keptAs.loadFileAsData (kept)) << c.what;
        // Holds for "unreadable" too, so the move must not depend on the reader having delivered
        // the contents.
        EXPECT_EQ (kept, before) << c.what;
        // Exactly one name remains: neither the original nor a second copy may stay beside the
        // file moved aside.
        EXPECT_EQ (namesIn (tmp.dir), juce::StringArray (check.keptAs.getFileName()));
        EXPECT_TRUE (check.message.contains (check.keptAs.getFileName())) << check.message;
        EXPECT_TRUE (check.message.contains ("default settings")) << check.message;
    }

    // A folder in the file's place is moved aside whole.
    {
        ScopedFolder tmp;
        const auto file = tmp.dir.getChildFile ("HALCYRA.settings");
        ASSERT_TRUE (file.createDirectory());
        ASSERT_TRUE (file.getChildFile ("inside").replaceWithText ("kept"));
        const auto check = checkSettingsFile (file);
        EXPECT_EQ (check.outcome, SettingsFileCheck::movedAside);
        // A folder cannot be read as a file, so it gets the same reason as the refused reader.
        EXPECT_EQ (check.reason, "unreadable");
        EXPECT_EQ (check.keptAs.getChildFile ("inside").loadFileAsString(), "kept");
    }

    // No file: the framework starts with its defaults, nothing is said.
    {
        ScopedFolder tmp;
        const auto check = checkSettingsFile (tmp.dir.getChildFile ("HALCYRA.settings"));
        EXPECT_EQ (check.outcome, SettingsFileCheck::absent);
        EXPECT_TRUE (check.message.isEmpty());
        // The check must not create the missing file or leave anything else in the folder.
        EXPECT_TRUE (namesIn (tmp.dir).isEmpty());
    }
}
