/*
 * Runs the preset library against real files in a temporary home folder and compares what it holds
 * in memory (preset list, folder tree, seeded names, current index) with what ends up on disk. A
 * PresetManager reads its folder when it is constructed, so tests write files first, then open a
 * library, and often open a second one to see what was really saved. Documents carry a marker
 * attribute that tells which save or which instance produced them. The kFactory and kDefaults
 * tables restate what the shipped documents should hold and feed the table, seeding and playback
 * tests. The last tests damage files, run two libraries on one folder and restore processor
 * states.
 */
#include "TempFolder.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"
#include "processor/presets/PresetManager.h"
#include "processor/presets/ShippedPresets.h"
#include "util/SafeXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

using core::PresetFolder;
using core::PresetManager;
using NameResult = core::PresetManager::NameResult;

namespace
{
// Every test lays out its own home folder, so the library starts from exactly
// what the test wrote there.
struct ScopedHome : ScopedTempHome
{
    // Declare this before any PresetManager or HalcyraProcessor in a test: they look for their
    // presets below the home folder when they are constructed, and locals are destroyed in reverse
    // order, so the home then also outlives them.
    ScopedHome() : ScopedTempHome ("halcyra-presets-home") {}
    // Has to stay equal to what PresetManager::getPresetsDir() works out for "Halcyra";
    // StartsEmptyWithoutAFolder checks that. It only builds the path and creates nothing, so a
    // test can still ask whether the folder exists.
    juce::File presets() const { return home.getChildFile (".config/Halcyra/Presets"); }
};

// The constructor already reads the folder, so files written after this call are not in the
// returned library until it saves or another one is opened. The second argument matches the root
// tag that doc() writes, but loading does not insist on it: HostileFilesAreSkippedAndKept loads a
// preset whose root is Root. No getState or applyState hook is set here; tests that need one add
// it.
PresetManager makeLibrary()
{
    return PresetManager ("Halcyra", "HalcyraState");
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed write
// therefore ends only this helper: the calling test is marked as failed but carries on.
void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // The explicit "\n" replaces JUCE's default of "\r\n", so the bytes on disk are the ones the
    // test spelled out.
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

// A small document that says which preset it is.
juce::String doc (const juce::String& marker)
{
    // The marker is pasted in without escaping, so it must not hold a double quote, an ampersand
    // or a less-than sign. An apostrophe, as in "a's Init", is fine inside the double-quoted
    // attribute.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HalcyraState marker=\"" + marker + "\"/>\n";
}

// The parsed form of doc(), used where a test fills a Preset directly or plays the part of the
// getState hook.
std::unique_ptr<juce::XmlElement> docXml (const juce::String& marker)
{
    return core::util::parseXml (doc (marker));
}

// Names as the arrows step through them: a folder's own refs first, then its sub-folders, depth
// first. It walks the tree only, so a ref without a preset would show up here and a preset without
// a ref would not.
std::vector<juce::String> layoutOrder (const PresetManager& m)
{
    std::vector<juce::String> names;
    PresetManager::collectNames (m.root, names);
    return names;
}

// Names in the order of the presets vector, which is what currentIndex counts in. After a load
// that is name order and usually differs from layoutOrder().
std::vector<juce::String> presetNames (const PresetManager& m)
{
    std::vector<juce::String> names;
    for (const auto& p : m.presets)
        names.push_back (p.name);
    return names;
}

// Looks at direct children only and compares with exact case. The result points into the children
// vector, so it is good only until a folder is added to or removed from that parent; nullptr means
// there is no such child.
const PresetFolder* childNamed (const PresetFolder& f, const juce::String& name)
{
    for (const auto& c : f.children)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Searches sub-folders too, so a file written in the wrong place is seen. The sort is by case,
// which puts capitals before the underscore: "Mid.xml" comes before "_layout.xml", and expected
// lists must be written in that order.
juce::StringArray filesIn (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (dir));
    names.sort (false);
    return names;
}

using Names = std::vector<juce::String>;
} // namespace

// ---------------------------------------------------------------------------
// Library on disk

TEST (PresetLibrary, StartsEmptyWithoutAFolder)
{
    ScopedHome home;
    auto m = makeLibrary();

    EXPECT_EQ (m.getPresetsDir(), home.presets());
    EXPECT_FALSE (home.presets().exists()); // looking does not create it
    EXPECT_TRUE (m.presets.empty());
    EXPECT_TRUE (m.root.refs.empty());
    EXPECT_TRUE (m.root.children.empty());
    EXPECT_TRUE (m.root.expanded);
    EXPECT_TRUE (m.seededNames.isEmpty());
    EXPECT_EQ (m.layoutVersion, 2);
    // -1 stands for no current preset; getCurrentName() then gives an empty string instead of
    // indexing the list.
    EXPECT_EQ (m.currentIndex, -1);
    EXPECT_TRUE (m.getCurrentName().isEmpty());
    // With no names in the tree there is no position to wrap to, so the step has to leave the
    // index at -1.
    m.stepBy (1);
    EXPECT_EQ (m.currentIndex, -1);

    // The first save creates the folder; the layout file is the framework's
    // default text format.
    m.saveLayout();
    // Calling saveLayout() on an empty library has to create the missing parent folders as well as
    // the file.
    const auto text = home.presets().getChildFile ("_layout.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PresetLayout version=\"2\""));
}

TEST (PresetLibrary, LayoutFilesPresetsAndUnlistedOnesFollowInNameOrder)
{
    ScopedHome home;
    const auto dir = home.presets();
    // Written in reverse name order: the load order is by name, not by listing.
    writeText (dir.getChildFile ("Zed.xml"), doc ("Zed"));
    writeText (dir.getChildFile ("B.xml"), doc ("B"));
    writeText (dir.getChildFile ("A.xml"), doc ("A"));
    // Two files that must not become presets: one has the right extension but is cut off inside a
    // tag, the other is a whole document with the wrong extension.
    writeText (dir.getChildFile ("broken.xml"), "<HalcyraState><PARAM");
    writeText (dir.getChildFile ("notes.txt"), doc ("txt"));
    // The tags are written in mixed case (folder, REF, seeded) because the reader ignores case
    // there. Ghost is listed twice but has no file, so both refs are dropped. B is named only by
    // an unknown tag, so it counts as unlisted and is appended to the root.
    writeText (dir.getChildFile ("_layout.xml"),
               "<PresetLayout version=\"2\">"
               "<folder name=\"F\" expanded=\"0\"><Ref name=\"A\"/><Ref name=\"Ghost\"/>"
               "<Folder name=\"Inner\"><REF name=\"Zed\"/></Folder></folder>"
               "<Folder name=\"Empty\"/>"
               "<Ref name=\"Ghost\"/><Other name=\"B\"/>"
               "<Seeded name=\"X\"/><seeded name=\"Y\"/></PresetLayout>");

    {
        auto m = makeLibrary();
        EXPECT_EQ (presetNames (m), (Names { "A", "B", "Zed" }));
        // Nothing was applied: no preset is current, whatever loaded first.
        EXPECT_EQ (m.currentIndex, -1);
        EXPECT_TRUE (m.getCurrentName().isEmpty());
        EXPECT_TRUE (m.root.refs == Names { "B" });
        ASSERT_EQ (m.root.children.size(), 2u);
        const auto& f = m.root.children[0];
        EXPECT_EQ (f.name, "F");
        // The collapsed state comes from expanded="0"; the Empty folder below has no such
        // attribute and reads as expanded.
        EXPECT_FALSE (f.expanded);
        EXPECT_TRUE (f.refs == Names { "A" });
        ASSERT_EQ (f.children.size(), 1u);
        EXPECT_TRUE (f.children[0].refs == Names { "Zed" });
        EXPECT_EQ (m.root.children[1].name, "Empty");
        EXPECT_TRUE (m.root.children[1].expanded);
        EXPECT_EQ (m.seededNames, juce::StringArray ({ "X", "Y" }));
        // Traced through the tree: the root's own ref B first, then A from folder F, then Zed from
        // Inner inside F. The load order above was A, B, Zed.
        EXPECT_EQ (layoutOrder (m), (Names { "B", "A", "Zed" }));
    }

    // A's file gone: F stays, empty.
    ASSERT_TRUE (dir.getChildFile ("A.xml").deleteFile());
    // Nothing was saved in between, so the layout file still lists A. The ref is dropped while
    // reading because its preset is gone, but the folder that held it is kept.
    auto m = makeLibrary();
    ASSERT_NE (childNamed (m.root, "F"), nullptr);
    EXPECT_TRUE (childNamed (m.root, "F")->refs.empty());
    EXPECT_EQ (layoutOrder (m), (Names { "B", "Zed" }));
}

// A layout without a version counts as version 1, and text is read by its leading digits: "3x"
// gives 3 and "new" gives 0. Whatever was read, saveLayout() writes 2, so the number held in
// memory must not be taken for the one that will be stored.
TEST (PresetLibrary, LayoutVersionIsReadButAlwaysWrittenAsTwo)
{
    struct Case { const char* attribute; int read; };
    const Case cases[] = { { " version=\"1\"", 1 }, { "", 1 }, { " version=\"3x\"", 3 }, { " version=\"new\"", 0 } };
    for (const auto& c : cases)
    {
        // A fresh home for each case, so the layout saved by one case is not what the next one
        // reads.
        ScopedHome home;
        const auto file = home.presets().getChildFile ("_layout.xml");
        writeText (file, juce::String ("<PresetLayout") + c.attribute + "/>");
        auto m = makeLibrary();
        EXPECT_EQ (m.layoutVersion, c.read) << c.attribute;
        m.saveLayout();
        auto back = core::util::readXmlFile (file);
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->getStringAttribute ("version"), "2") << c.attribute;
    }
}

TEST (PresetLibrary, SavedPresetsAndLayoutReadBackTheSame)
{
    ScopedHome home;
    {
        auto m = makeLibrary();
        for (const char* n : { "Low", "High", "Mid" })
            m.presets.push_back ({ n, docXml (n) });
        // A preset without a document gets no file, so its ref in Inner finds nothing on the next
        // load and is dropped. That is why Empty is missing from both name lists further down.
        m.presets.push_back ({ "Empty", nullptr }); // never written
        m.root.refs = { "High" };
        // The fields are name, expanded, refs and children in that order. Outer is collapsed and
        // Inner expanded so that a flag lost, or copied from the parent, would show after reading
        // back.
        PresetFolder outer { "Outer", false, { "Mid" }, {} };
        outer.children.push_back ({ "Inner", true, { "Low", "Empty" }, {} });
        m.root.children.push_back (std::move (outer));
        m.seededNames = { "One", "Two" };
        m.saveUserPresets();
        m.saveLayout();
    }
    const auto dir = home.presets();
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "High.xml", "Low.xml", "Mid.xml", "_layout.xml" }));
    EXPECT_TRUE (dir.getChildFile ("Low.xml").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<HalcyraState"));

    // Folders before refs inside every folder; Seeded at the end.
    auto layout = core::util::readXmlFile (dir.getChildFile ("_layout.xml"));
    ASSERT_NE (layout, nullptr);
    juce::StringArray tags;
    for (auto* c : layout->getChildIterator())
        tags.add (c->getTagName() + ":" + c->getStringAttribute ("name"));
    EXPECT_EQ (tags, juce::StringArray ({ "Folder:Outer", "Ref:High", "Seeded:One", "Seeded:Two" }));
    EXPECT_EQ (layout->getChildByName ("Folder")->getStringAttribute ("expanded"), "0");

    auto m = makeLibrary();
    // The presets were added as Low, High, Mid but come back in name order. The order the user
    // arranged lives only in the layout file, which the next check reads: High from the root, Mid
    // from Outer, Low from Inner.
    EXPECT_EQ (presetNames (m), (Names { "High", "Low", "Mid" }));
    EXPECT_EQ (layoutOrder (m), (Names { "High", "Mid", "Low" }));
    EXPECT_FALSE (m.root.children.at (0).expanded);
    EXPECT_TRUE (m.root.children.at (0).children.at (0).expanded);
    EXPECT_EQ (m.seededNames, juce::StringArray ({ "One", "Two" }));
    // Ties each document to its own name, so two files swapped on saving or loading would be
    // caught even though the name lists still match.
    for (const auto& p : m.presets)
        EXPECT_EQ (p.xml->getStringAttribute ("marker"), p.name);
}

// Saving deletes the file of a preset this library once held and no longer does. Files it never
// held, whether they failed to parse or came from another instance, must survive, so clean-up
// cannot simply delete whatever is missing from the list.
TEST (PresetLibrary, CleanUpRemovesOnlyPresetsThisLibraryRemoved)
{
    ScopedHome home;
    const auto dir = home.presets();
    writeText (dir.getChildFile ("Keep.xml"), doc ("Keep"));
    writeText (dir.getChildFile ("Gone.xml"), doc ("Gone"));
    const juce::String broken = "<HalcyraState><PARAM id=\"master\"";
    writeText (dir.getChildFile ("Broken.xml"), broken);

    // Opened before the other instance saves, so "Other" is unknown to this library when it cleans
    // up below.
    auto a = makeLibrary();
    // Another instance in the same host saves a preset meanwhile.
    {
        auto b = makeLibrary();
        b.getState = [] { return docXml ("Other"); };
        ASSERT_EQ (b.saveCurrentAs ("Other"), NameResult::ok);
    }

    ASSERT_EQ (presetNames (a), (Names { "Gone", "Keep" })); // "Broken" did not load
    // The first entry is Gone because loading sorts by name. Removing a preset takes two steps,
    // the list here and the tree in the next line; the file goes only when the library saves.
    a.presets.erase (a.presets.begin());
    EXPECT_TRUE (PresetManager::removeNameFromTree (a.root, "Gone"));
    a.saveUserPresets();

    // Gone.xml is the only file removed. The layout file is there because the other instance's
    // saveCurrentAs wrote it.
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "Broken.xml", "Keep.xml", "Other.xml", "_layout.xml" }));
    EXPECT_EQ (dir.getChildFile ("Broken.xml").loadFileAsString(), broken);

    // A rename writes the new file and removes the old one.
    EXPECT_EQ (a.renamePreset ("Keep", "Kept"), NameResult::ok);
    EXPECT_EQ (filesIn (dir), juce::StringArray ({ "Broken.xml", "Kept.xml", "Other.xml", "_layout.xml" }));
    // The other instance's preset came in with the save.
    EXPECT_EQ (layoutOrder (a), (Names { "Kept", "Other" }));
    auto back = core::util::readXmlFile (dir.getChildFile ("Kept.xml"));
    ASSERT_NE (back, nullptr);
    // A rename changes the preset's name and file, not its document, so the marker is still the
    // one from before.
    EXPECT_EQ (back->getStringAttribute ("marker"), "Keep");

    // The unreadable file's name is not free for a new preset either.
    a.getState = [] { return docXml ("new"); };
    // Broken is in neither the preset list nor the tree, so a check against those alone would call
    // the name free and write over a file that could not be read. Both saving and renaming have to
    // look at the unread files too.
    EXPECT_EQ (a.saveCurrentAs ("Broken"), NameResult::unreadable);
    EXPECT_EQ (a.renamePreset ("Kept", "Broken"), NameResult::unreadable);
    EXPECT_EQ (a.getUnreadFiles(), juce::StringArray ("Broken"));
    EXPECT_EQ (dir.getChildFile ("Broken.xml").loadFileAsString(), broken);
}

TEST (PresetLibrary, HostileFilesAreSkippedAndKept)
{
    // 20000 folders inside each other: well-formed text, but far too deep for a reader that
    // recurses once per level.
    const juce::String nested = juce::String::repeatedString ("<Folder name=\"n\">", 20000) + juce::String::repeatedString ("</Folder>", 20000);
    // The entity refers to itself twice, so expanding it would never end. The document has to be
    // turned down at its DOCTYPE, before expansion starts.
    const juce::String bomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><PresetLayout>&x;</PresetLayout>";
    const juce::String hostile[] = {
        bomb,
        "<PresetLayout version=\"2\">" + nested + "</PresetLayout>",
        "<!DOCTYPE PresetLayout SYSTEM \"file:///etc/passwd\"><PresetLayout><Ref name=\"Good\"/></PresetLayout>",
        "\x01\x02 garbage <<>> &&",
        " ",
        "<NotALayout><Folder name=\"X\"/></NotALayout>",
    };
    for (const auto& text : hostile)
    {
        ScopedHome home;
        const auto dir = home.presets();
        writeText (dir.getChildFile ("Good.xml"), doc ("Good"));
        writeText (dir.getChildFile ("_layout.xml"), text);
        // The same text as a preset file: skipped unless it is a safe, whole document.
        writeText (dir.getChildFile ("Hostile.xml"), text.replace ("PresetLayout", "HalcyraState").replace ("NotALayout", "Root"));

        auto m = makeLibrary();
        // Only the last text is whole and free of a DOCTYPE. After the replacements it is a Root
        // element holding a Folder, and it loads as a preset because the root tag is not checked.
        // The same text as a layout is refused, since there the root tag does matter.
        const bool loadsAsPreset = text.startsWith ("<NotALayout");
        const Names expected = loadsAsPreset ? Names { "Good", "Hostile" } : Names { "Good" };
        EXPECT_EQ (presetNames (m), expected) << text.substring (0, 40);
        // With no usable layout, the presets that loaded are filed flat at the root in load order,
        // so the two lists agree.
        EXPECT_EQ (layoutOrder (m), presetNames (m));
        EXPECT_TRUE (m.root.children.empty());
        // Shows that nothing was taken from the refused layout. Several of these texts have no
        // version attribute, which would read as 1, whereas 2 is the value of a library that found
        // no layout at all.
        EXPECT_EQ (m.layoutVersion, 2);

        // Saving cleans up files of removed presets; one that never loaded must not be mistaken
        // for such a file.
        m.saveUserPresets();
        EXPECT_TRUE (dir.getChildFile ("Hostile.xml").existsAsFile());
    }
}

// ---------------------------------------------------------------------------
// Tree operations and stepping

TEST (PresetTree, LayoutOrderAndFirstOccurrenceEdits)
{
    // root: refs A; F (refs B; S (refs D, B)); G (refs D)
    auto tree = []
    {
        // B and D both occur twice, at different depths, so the cases can tell which occurrence an
        // edit reaches. The names in order are A, B, D, B, D.
        PresetFolder root;
        root.refs = { "A" };
        PresetFolder f { "F", true, { "B" }, {} };
        f.children.push_back ({ "S", true, { "D", "B" }, {} });
        root.children.push_back (std::move (f));
        root.children.push_back ({ "G", true, { "D" }, {} });
        return root;
    };
    auto order = [] (const PresetFolder& f)
    {
        Names n;
        PresetManager::collectNames (f, n);
        return n;
    };

    EXPECT_EQ (order (tree()), (Names { "A", "B", "D", "B", "D" }));

    // Renaming and removing change one occurrence only, the first in collectNames() order. For B
    // that is position 1, F's own ref, while the B inside S at position 3 stays. The functions
    // return whether they found the name, and a miss leaves the tree as it was.
    struct Case { const char* name; bool found; Names renamed; Names removed; };
    const Case cases[] = {
        { "A", true, { "E", "B", "D", "B", "D" }, { "B", "D", "B", "D" } },
        { "B", true, { "A", "E", "D", "B", "D" }, { "A", "D", "B", "D" } },  // own refs before sub-folders
        { "D", true, { "A", "B", "E", "B", "D" }, { "A", "B", "B", "D" } },  // depth first: S before G
        { "Z", false, { "A", "B", "D", "B", "D" }, { "A", "B", "D", "B", "D" } },
        { "b", false, { "A", "B", "D", "B", "D" }, { "A", "B", "D", "B", "D" } }, // exact case
    };
    for (const auto& c : cases)
    {
        // Both functions edit the tree in place, so each gets a newly built one; otherwise the
        // removal would look for a name the rename had already changed.
        auto t = tree();
        EXPECT_EQ (PresetManager::renameInTree (t, c.name, "E"), c.found) << c.name;
        EXPECT_EQ (order (t), c.renamed) << c.name;
        t = tree();
        EXPECT_EQ (PresetManager::removeNameFromTree (t, c.name), c.found) << c.name;
        EXPECT_EQ (order (t), c.removed) << c.name;
    }

    auto t = tree();
    // The second argument is the set of names to keep, and its order does not matter. Unlike the
    // edits above, pruning touches every occurrence: both D refs go and both B refs stay.
    PresetManager::pruneTree (t, { "B", "A" });
    EXPECT_EQ (order (t), (Names { "A", "B", "B" }));
    ASSERT_EQ (t.children.size(), 2u);
    EXPECT_EQ (t.children[0].children.size(), 1u); // folders stay, even empty
    EXPECT_TRUE (t.children[1].refs.empty());
}

TEST (PresetTree, TopLevelFolderIsFoundOrCreatedOnce)
{
    ScopedHome home;
    auto m = makeLibrary();
    m.root.children.push_back ({ "OUTER", false, {}, {} });
    m.root.children[0].children.push_back ({ "DEEP", true, { "x" }, {} });

    // The result refers to an element of root.children. Asking for a name that does not exist
    // appends a folder and may move the others, which would leave this reference dangling; a name
    // already there appends nothing.
    auto& deep = m.topLevelFolderNamed ("DEEP"); // the nested one is not found
    EXPECT_EQ (m.root.children.size(), 2u);
    EXPECT_TRUE (deep.expanded);
    EXPECT_TRUE (deep.refs.empty());
    deep.refs.push_back ("y");
    // Compares addresses, so a second folder of the same name would fail here even if it looked
    // identical.
    EXPECT_EQ (&m.topLevelFolderNamed ("DEEP"), &m.root.children[1]);
    EXPECT_EQ (m.root.children.size(), 2u);
    EXPECT_TRUE (m.root.children[1].refs == Names { "y" });
    EXPECT_EQ (&m.topLevelFolderNamed ("OUTER"), &m.root.children[0]);
}

TEST (PresetLibrary, SteppingFollowsTheLayoutOrder)
{
    ScopedHome home;
    // presets in load order C, A, B, Bare; layout order A, B, C, Bare.
    auto fill = [] (PresetManager& m)
    {
        // The load order differs from the layout order on purpose: C is index 0 but position 2, A
        // is index 1 but position 0. A step that worked on the index instead of the position would
        // land on the wrong name.
        for (const char* n : { "C", "A", "B" })
            m.presets.push_back ({ n, docXml (n) });
        m.presets.push_back ({ "Bare", nullptr });
        m.root.refs = { "A" };
        m.root.children.push_back ({ "F", true, { "B" }, {} });
        m.root.children[0].children.push_back ({ "S", true, { "C", "Bare" }, {} });
    };

    // current is an index into the presets vector, while step moves along the layout order.
    // applies is false where the preset reached has no document, so the hook must not run.
    struct Case { int current; int step; const char* expected; bool applies; };
    // stepBy turns the index into a position, adds the step and wraps. From index 0 (C, position
    // 2) plus 1 gives 3, which is Bare; from index 1 (A, position 0) minus 5 gives -5, which wraps
    // over four names to 3. When the current preset is not in the tree, a positive step goes to
    // the first name and zero or a negative one to the last, as with index 9 and step 0.
    const Case cases[] = {
        { 1, 1, "B", true },     // A -> B
        { 0, 1, "Bare", false }, // C -> Bare: becomes current, nothing to apply
        { 3, 1, "A", true },     // last wraps to the first
        { 1, -1, "Bare", false },// first wraps to the last
        { 1, -5, "Bare", false },// A (0) - 5 in 4: position 3
        { 1, 6, "C", true },     // A (0) + 6 in 4: position 2
        { -1, -1, "Bare", false },// not in the tree: back goes to the last
        { 9, 0, "Bare", false },
        { -1, 1, "A", true },     // forward to the first
    };
    for (const auto& c : cases)
    {
        auto m = makeLibrary();
        fill (m);
        // Stays empty unless the hook runs, which is how a step that applied nothing is told from
        // one that did.
        juce::String applied;
        m.applyState = [&] (const juce::XmlElement& x) { applied = x.getStringAttribute ("marker"); };
        m.currentIndex = c.current;
        m.stepBy (c.step);
        EXPECT_EQ (m.getCurrentName(), c.expected) << c.current << " " << c.step;
        EXPECT_EQ (applied, c.applies ? juce::String (c.expected) : juce::String()) << c.current << " " << c.step;
    }

    // Two names, step 3 from position 0 goes to position 1.
    {
        auto m = makeLibrary();
        m.presets.push_back ({ "P", docXml ("P") });
        m.presets.push_back ({ "Q", docXml ("Q") });
        m.root.refs = { "P", "Q" };
        m.currentIndex = 0;
        // Position 0 plus 3 over two names wraps to 1, which is Q.
        m.stepBy (3); // no apply hook: still moves
        EXPECT_EQ (m.getCurrentName(), "Q");
        EXPECT_EQ (m.stepIndexOfName ("Q"), 1);
        // Names are looked up with exact case; -1 means the name is not in the tree.
        EXPECT_EQ (m.stepIndexOfName ("q"), -1);
    }

    // A name in the tree without a preset: nothing changes.
    auto m = makeLibrary();
    fill (m);
    // The presets stay loaded and only the tree changes, so index 1 is valid but no longer filed.
    // A forward step picks the first name, Ghost, and finds no preset for it; the current index
    // must then stay where it is rather than fall to -1.
    m.root.refs = { "Ghost" };
    m.root.children.clear();
    m.currentIndex = 1;
    m.stepBy (1);
    EXPECT_EQ (m.currentIndex, 1);
    // One below and one above the valid range of 0 to 3 for four presets. Both give an empty name
    // instead of reading outside the vector.
    EXPECT_TRUE (m.getPresetName (-1).isEmpty());
    EXPECT_TRUE (m.getPresetName (4).isEmpty());
}

// ---------------------------------------------------------------------------
// Names that become file names

TEST (PresetNames, UnsafeNamesAreRefusedAndSafeOnesKeptAsTyped)
{
    ScopedHome home;
    const auto dir = home.presets();
    auto m = makeLibrary();
    m.getState = [] { return docXml ("state"); };
    ASSERT_EQ (m.saveCurrentAs ("Base"), NameResult::ok);
    // Kept to show that a refused name leaves the layout file as it was, not merely that no preset
    // file appeared.
    const auto layoutBefore = dir.getChildFile ("_layout.xml").loadFileAsString();

    // The name rule, with what the drawer says.
    struct Bad { juce::String name; NameResult result; const char* says; };
    // Where a name breaks more than one rule, the order of the checks decides: 299 letters and a
    // line feed is reported as control, not as too long. A name of spaces alone counts as empty.
    // The reserved name is matched without case, because on a file system that ignores case
    // "_LAYOUT.xml" would be the layout file itself.
    const Bad bad[] = {
        { "", NameResult::empty, "NAME EMPTY" },
        { "   ", NameResult::empty, "NAME EMPTY" },
        { "../escape", NameResult::unsafe, "BAD NAME" },
        { "a/b", NameResult::unsafe, "BAD NAME" },
        { "a\\b", NameResult::unsafe, "BAD NAME" },
        { "..", NameResult::unsafe, "BAD NAME" },
        { ".hidden", NameResult::unsafe, "BAD NAME" },
        { "~", NameResult::unsafe, "BAD NAME" },
        { "~root", NameResult::unsafe, "BAD NAME" },
        { "line\nbreak", NameResult::control, "NO TABS OR BREAKS" },
        { "ends with a line feed\n", NameResult::control, "NO TABS OR BREAKS" },
        { "tab\there", NameResult::control, "NO TABS OR BREAKS" },
        { "del\x7f", NameResult::control, "NO TABS OR BREAKS" },
        { juce::String::repeatedString ("w", 300), NameResult::tooLong, "MAX 50 CHARS" },
        { juce::String::repeatedString ("w", 51), NameResult::tooLong, "MAX 50 CHARS" },
        { juce::String::repeatedString ("w", 299) + "\n", NameResult::control, "NO TABS OR BREAKS" },
        { "_layout", NameResult::reserved, "NAME RESERVED" },
        { "_LAYOUT", NameResult::reserved, "NAME RESERVED" },
    };
    for (const auto& c : bad)
    {
        // The rule is tried on its own and through both ways a name can enter the library, which
        // must give the same answer. Base exists, so a refused rename is due to the new name and
        // not to a missing preset.
        EXPECT_EQ (PresetManager::checkName (c.name), c.result) << c.name;
        EXPECT_EQ (m.renamePreset ("Base", c.name), c.result) << c.name;
        EXPECT_EQ (m.saveCurrentAs (c.name), c.result) << c.name;
        EXPECT_EQ (PresetManager::describe (c.result), c.says) << c.name;
    }
    EXPECT_EQ (presetNames (m), (Names { "Base" }));
    // Lists the whole home rather than the presets folder, so that a file which escaped upwards
    // would show.
    EXPECT_EQ (filesIn (home.home), juce::StringArray ({ ".config/Halcyra/Presets/Base.xml", ".config/Halcyra/Presets/_layout.xml" }));
    EXPECT_EQ (dir.getChildFile ("_layout.xml").loadFileAsString(), layoutBefore);

    // A name put straight into the list is not written outside either.
    m.presets.push_back ({ "../../escape", docXml ("x") });
    // saveCurrentAs and renamePreset check names, but code can also push into the list directly,
    // so writing has to check again. Unchecked, this name would lead from .config/Halcyra/Presets
    // to .config/escape.xml, which the listing below would show.
    m.saveUserPresets();
    EXPECT_EQ (filesIn (home.home), juce::StringArray ({ ".config/Halcyra/Presets/Base.xml", ".config/Halcyra/Presets/_layout.xml" }));
    // Taken out again so that the later saves in this test start from a valid list.
    m.presets.pop_back();

    // Harmless characters stay as typed: the file is named exactly so.
    const char* good[] = { "My Preset", "Mix 2 (dark)", "Ünïcødé wind", "a..b", "100% wet", "Rock'n'Roll", "_layout2",
                           "Mix #2", "a, b", "x:y", " padded", "\"quoted\" <it>", "what?*|" };
    for (const char* raw : good)
    {
        // The literals hold UTF-8 bytes, which JUCE's plain char constructor does not decode;
        // fromUTF8 is needed for the accented names.
        const auto name = juce::String::fromUTF8 (raw);
        EXPECT_EQ (PresetManager::checkName (name), NameResult::ok) << raw;
        EXPECT_EQ (m.saveCurrentAs (name), NameResult::ok) << raw;
        EXPECT_TRUE (dir.getChildFile (name + ".xml").existsAsFile()) << raw;
    }
    // The longest name fits any file system, whatever its characters.
    EXPECT_EQ (PresetManager::checkName (juce::String::repeatedString ("w", 50)), NameResult::ok);
    // The limit counts characters, not bytes. This one takes four bytes in UTF-8, so 50 of them
    // plus ".xml" make 204 bytes, still below the 255 that common file systems allow for a name.
    EXPECT_EQ (PresetManager::checkName (juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8c\xa7"), 50)), NameResult::ok);
    // A rename never replaces another preset, whereas saving under an existing name does. The line
    // after it has a source that does not exist, which gets its own result.
    EXPECT_EQ (m.renamePreset ("My Preset", "Mix 2 (dark)"), NameResult::taken);
    EXPECT_EQ (m.renamePreset ("Nobody", "Somebody"), NameResult::notFound);
    // A second library reads the names back from disk, which shows that quotes, ampersand-like
    // characters and accents survive both the file name and the layout's attribute text.
    auto back = makeLibrary();
    for (const char* raw : good)
        EXPECT_GE (back.stepIndexOfName (juce::String::fromUTF8 (raw)), 0) << raw;

    // Without the hook there is no state to store, so a valid name still cannot be saved.
    m.getState = nullptr;
    EXPECT_EQ (m.saveCurrentAs ("Later"), NameResult::noState);
    EXPECT_TRUE (PresetManager::describe (NameResult::ok).isEmpty());
}

TEST (PresetNames, SavingFilesIntoTheChosenFolderAndReplacesByName)
{
    ScopedHome home;
    auto m = makeLibrary();
    int captures = 0;
    // Numbers each capture, so the marker tells which save a document came from: Pad gets 1, Lead
    // 2 and the second Pad 3.
    m.getState = [&] { return docXml (juce::String (++captures)); };
    auto& folder = m.topLevelFolderNamed ("Mine");
    ASSERT_EQ (m.saveCurrentAs ("Pad", &folder), NameResult::ok);
    ASSERT_EQ (m.saveCurrentAs ("Lead"), NameResult::ok);
    // No folder is given this time. For a name already filed that means leave it where it is; only
    // a new name, such as Lead above, goes to the root.
    ASSERT_EQ (m.saveCurrentAs ("Pad"), NameResult::ok); // replaces, stays filed where it was
    EXPECT_EQ (m.getCurrentName(), "Pad");
    EXPECT_TRUE (m.root.refs == Names { "Lead" });
    EXPECT_TRUE (m.root.children.at (0).refs == Names { "Pad" });

    auto back = makeLibrary();
    EXPECT_EQ (layoutOrder (back), (Names { "Lead", "Pad" }));
    // Index 1 because loading sorts Lead before Pad. Marker 3 shows that the file holds the later
    // capture and not the first.
    EXPECT_EQ (back.presets.at (1).name, "Pad");
    EXPECT_EQ (back.presets.at (1).xml->getStringAttribute ("marker"), "3");
}

// ---------------------------------------------------------------------------
// Factory presets

namespace
{
// One expected factory preset. A null folder means the top level of the tree; the world is the id
// the processor should report, and root and type are compared with the rootNote and scaleType
// attributes.
struct FactoryRow
{
    const char* name;
    const char* folder;
    const char* world;
    int root, type;
    const char* differs; // "id value, id value, ..." against the defaults
};

// The order matters. Rows are compared with the shipped table by index, and the seeding and
// playback tests take this order as both load order and layout order. Top-level rows must
// therefore come first and the rows of one folder must stay together; a new preset goes in at the
// same place here and in the shipped table.
const FactoryRow kFactory[] = {
    { "Init", nullptr, "meadow", 9, 2, "" },
    { "OPEN MOOR", nullptr, "meadow", 2, 3, "master -1.3, windLvl 1, rainLvl 0.15, insectLvl 0.3, waterLvl 0.3, horizonLvl 0.35, windStorm 0.62, windBright 0.02, windVowel 0.5, windHowl 0.6, rainCell 0.2, rainPlop 0.05, bugChorus 0.35, bugEager 0.3, bugTrill 0, waterFlow 0.3, waterOct 0.5, waterRing 0.3, passRate 0.3, passNear 0.3, space 0.5" },
    { "PINE RIDGE", nullptr, "meadow", 4, 15, "windLvl 0.95, rainLvl 0.2, insectLvl 0.4, waterLvl 0.45, horizonLvl 0.2, windStorm 0.55, windBright 0.92, windVowel 0.4, windHowl 0.7, rainCell 0.25, rainReg 0.45, rainPlop 0.1, bugChorus 0.4, bugEager 0.4, bugPace 0.45, waterFlow 0.45, waterOct 0.667, passRate 0.2, passNear 0.3, space 0.55" },
    { "SQUALL LINE", nullptr, "meadow", 2, 2, "master -2.5, windLvl 0.95, rainLvl 0.9, insectLvl 0.3, waterLvl 0.4, horizonLvl 0.2, windStorm 1, windBright 0.55, windVowel 0.5, windHowl 0.75, rainCell 0.85, rainReg 0.35, rainPlop 0.35, rainPlopPitch 0.3, bugEager 0.3, bugTrill 0, waterOct 0, waterRing 0.4, passRate 0.3, passNear 0.3, space 0.6, drive 0.6" },
    { "DRY LIGHTNING", nullptr, "meadow", 9, 4, "master -1.5, windLvl 0.9, rainLvl 0.25, insectLvl 0.35, waterLvl 0.2, horizonLvl 0.3, windStorm 0.85, windBright 0.3, windVowel 0.6, windHowl 0.5, rainCell 0.05, rainPlop 0.1, bugChorus 0.4, bugEager 0.3, bugTrill 0.125, bugPace 0.4, waterFlow 0.3, waterWalk 0.4, passRate 0.25, passNear 0.4, space 0.6, drive 0.55" },
    { "SOFT RAIN", nullptr, "meadow", 5, 1, "master 4.5, windLvl 0.55, rainLvl 0.85, insectLvl 0.5, waterLvl 0.65, horizonLvl 0.45, windStorm 0.32, windVowel 0.3, windHowl 0.2, rainCell 0.62, rainReg 0.7, rainPlop 0.1, rainPlopPitch 0.6, bugTrill 0.125, waterFlow 0.6, waterOct 0.667, waterRing 0.55, space 0.5" },
    { "CRICKET HOUR", nullptr, "meadow", 9, 15, "master 2.5, windLvl 0.45, rainLvl 0.15, insectLvl 0.95, waterLvl 0.6, horizonLvl 0.5, windStorm 0.28, windBright 0.65, windVowel 0.15, windHowl 0.15, rainCell 0.25, rainPlop 0.06, bugChorus 0.75, bugEager 0.75, bugTrill 0.5, bugPace 0.45, waterFlow 0.45, waterWalk 0.35, waterRing 0.6, passRate 0.4, space 0.55" },
    { "SPRING BROOK", nullptr, "meadow", 2, 8, "master 1, windLvl 0.5, rainLvl 0.4, insectLvl 0.45, waterLvl 1, horizonLvl 0.4, windStorm 0.45, windBright 0.7, windVowel 0.35, windHowl 0.2, rainCell 0.4, rainReg 0.8, rainPlop 0.05, rainPlopPitch 0.7, bugPace 0.6, waterFlow 0.75, waterWalk 0.75, waterOct 0.667, waterRing 0.7, space 0.5, drive 0.45" },
    { "LEVEL CROSSING", nullptr, "meadow", 7, 6, "master 1, windLvl 0.7, rainLvl 0.3, insectLvl 0.6, waterLvl 0.5, horizonLvl 1, windStorm 0.45, windBright 0.35, windVowel 0.4, windHowl 0.45, bugTrill 0.125, bugPace 0.55, waterRing 0.45, passRate 0.85, passNear 0.75, space 0.5" },
    { "STILL POND", nullptr, "meadow", 4, 3, "master 3.5, windLvl 0.35, rainLvl 0.1, insectLvl 0.65, waterLvl 1, horizonLvl 0.25, windStorm 0.2, windBright 0.45, windVowel 0.2, windHowl 0.25, rainCell 0.2, rainPlop 0.25, rainPlopPitch 0.4, bugChorus 0.6, bugEager 0.45, bugTrill 0.375, bugPace 0.35, waterFlow 0.55, waterWalk 0.3, waterRing 0.85, passRate 0.4, space 0.7, drive 0.45" },
    { "HEAT HAZE", nullptr, "meadow", 0, 5, "master -1.2, windLvl 1, rainLvl 0, insectLvl 0.4, waterLvl 0.15, horizonLvl 0.5, windStorm 0.45, windBright 0, windVowel 0.7, windHowl 0.65, rainCell 0.1, rainPlop 0, bugChorus 0.45, bugEager 0.35, bugTrill 0, bugPace 0.75, waterFlow 0.3, waterOct 0.667, waterRing 0.3, passRate 0.55, passNear 0.6, drive 0.55" },
    { "KELP FOREST", "DEEP", "deep", 2, 3, "master 3, windLvl 0.45, rainLvl 0.45, insectLvl 0.95, waterLvl 0.7, horizonLvl 0.35, windStorm 0.35, windBright 0.35, windHowl 0.4, rainCell 0.35, rainReg 0.65, rainPlop 0.08, bugChorus 0.65, bugEager 0.55, bugTrill 0.625, bugPace 0.4, waterFlow 0.45, waterWalk 0.4, waterOct 0.666, waterRing 0.7, passRate 0.3, space 0.6" },
    { "THE TRENCH", "DEEP", "deep", 0, 4, "master 5.5, windLvl 1, rainLvl 0.5, insectLvl 0.25, waterLvl 0.8, horizonLvl 0.9, windStorm 0.25, windBright 0.15, windVowel 0.1, windHowl 0.85, rainCell 0.15, rainReg 0.2, rainPlop 0.6, rainPlopPitch 0.25, bugChorus 0.2, bugEager 0.2, bugTrill 0, bugPace 0.3, waterFlow 0.3, waterWalk 0.2, waterOct 0, waterRing 0.95, passRate 0.6, passNear 0.3, space 0.9, drive 0.4" },
    { "OPEN OCEAN", "DEEP", "deep", 7, 8, "master -3.5, windLvl 1, rainLvl 0.3, insectLvl 0.4, waterLvl 0.45, horizonLvl 1, windStorm 0.65, windBright 0.3, windHowl 0.5, rainCell 0.3, rainReg 0.55, bugChorus 0.4, bugTrill 0.75, bugPace 0.35, waterFlow 0.4, waterWalk 0.35, waterRing 0.6, passRate 1, passNear 0.35, space 0.8" },
    { "HARBOUR", "DEEP", "deep", 9, 6, "master 4.5, windLvl 0.3, rainLvl 0.25, insectLvl 0.6, waterLvl 1, horizonLvl 1, windStorm 0.45, windBright 0.6, windHowl 0.2, rainCell 0.4, bugChorus 0.6, bugEager 0.6, bugTrill 0, waterFlow 0.7, waterWalk 0.75, waterRing 0.45, passRate 1, passNear 0.85, space 0.45, drive 0.55" },
    { "BUBBLE CURTAIN", "DEEP", "deep", 4, 8, "master -2.5, windLvl 0.5, rainLvl 1, insectLvl 0.25, waterLvl 0.35, horizonLvl 0.3, windStorm 0.4, windBright 0.3, rainCell 0.95, rainReg 0.6, rainPlop 0.35, rainPlopPitch 0.45, bugChorus 0.3, waterFlow 0.35, passRate 0.3, space 0.55" },
    { "REEF", "DEEP", "deep", 5, 15, "master 6.5, windLvl 0.18, rainLvl 0.35, insectLvl 1, waterLvl 0.6, horizonLvl 0.25, windStorm 0.3, windBright 0.7, rainCell 0.3, rainReg 0.75, rainPlop 0.05, bugChorus 0.85, bugEager 0.8, bugTrill 0.125, bugPace 0.7, waterFlow 0.55, waterWalk 0.6, waterOct 0.666, waterRing 0.4, passRate 0.3, space 0.5, drive 0.55" },
    { "DRIPSTONE", "CAVE", "cave", 2, 15, "master 3, windLvl 0.4, rainLvl 1, insectLvl 0.15, waterLvl 0.3, horizonLvl 0.3, windStorm 0.3, windBright 0.3, windHowl 0.45, rainCell 0.25, rainReg 0.6, rainPlop 0.15, rainPlopPitch 0.45, bugChorus 0.3, bugEager 0.3, waterFlow 0.35, waterWalk 0.4, passRate 0.3, space 0.7" },
    { "BAT COLONY", "CAVE", "cave", 4, 4, "master 4, windLvl 0.45, rainLvl 0.35, insectLvl 1, waterLvl 0.3, horizonLvl 0.25, windStorm 0.35, rainCell 0.3, bugChorus 0.9, bugEager 0.8, bugTrill 0.5, bugPace 0.6, passRate 0.3, space 0.55" },
    { "UNDERGROUND RIVER", "CAVE", "cave", 9, 3, "master 2.5, windLvl 0.5, rainLvl 0.45, insectLvl 0.2, waterLvl 1, horizonLvl 0.35, windStorm 0.4, rainCell 0.35, rainReg 0.55, bugChorus 0.3, waterFlow 0.75, passRate 0.4, space 0.6" },
    { "THE PASSAGE", "CAVE", "cave", 0, 2, "windLvl 1, rainLvl 0.25, insectLvl 0.15, waterLvl 0.25, horizonLvl 0.4, windStorm 0.7, windBright 0.55, windVowel 0.5, windHowl 0.8, rainCell 0.2, bugChorus 0.2, space 0.5" },
    { "DEEP TIME", "CAVE", "cave", 7, 5, "windLvl 0.22, rainLvl 0.7, insectLvl 0.05, waterLvl 0.7, horizonLvl 1, windStorm 0.2, windBright 0.1, windHowl 0.9, rainCell 0.2, rainReg 0.15, rainPlop 0.6, rainPlopPitch 0.2, bugChorus 0.2, waterFlow 0.25, waterWalk 0.25, waterOct 0, waterRing 0.85, passRate 1, passNear 0.6, space 0.9" },
    { "FIRESIDE", "HEARTH", "hearth", 5, 1, "master 3, windLvl 0.55, rainLvl 0.5, insectLvl 0.7, waterLvl 0.35, horizonLvl 0.4, windStorm 0.35, windBright 0.4, rainCell 0.4, rainPlop 0.15, bugChorus 0.65, bugEager 0.6, waterFlow 0.4, passRate 0.4, space 0.5" },
    { "EMBER GLOW", "HEARTH", "hearth", 9, 15, "master 5, windLvl 0.45, rainLvl 0.9, waterLvl 0, horizonLvl 0.2, windStorm 0.25, windBright 0.3, rainCell 0.6, rainReg 0.35, rainPlop 0.3, bugChorus 0.7, bugEager 0.6, passRate 0.3, space 0.45" },
    { "STORM OUTSIDE", "HEARTH", "hearth", 2, 2, "master -1, windLvl 0.5, rainLvl 0.25, insectLvl 0.1, waterLvl 0, horizonLvl 1, windStorm 0.9, windBright 0.1, windHowl 0.75, rainCell 0.3, bugChorus 0.2, passRate 1, passNear 1, space 0.5" },
    { "KETTLE ON", "HEARTH", "hearth", 7, 6, "master 2, windLvl 0.25, rainLvl 0.25, insectLvl 0.3, waterLvl 1, horizonLvl 0.3, windStorm 0.3, rainCell 0.3, bugChorus 0.4, waterFlow 0.8, waterWalk 0.6, waterRing 0.85, passRate 0.3, space 0.45" },
    { "BLAZE", "HEARTH", "hearth", 4, 3, "master -3, windLvl 1, rainLvl 1, insectLvl 0.1, waterLvl 0.2, horizonLvl 0.3, windStorm 0.85, windBright 0.9, windHowl 0.5, rainCell 0.9, rainReg 0.6, rainPlop 0.5, bugChorus 0.2, passRate 0.3" },
    { "FROZEN LAKE", "ICE", "ice", 2, 15, "master 5, windLvl 0.25, rainLvl 0.3, insectLvl 0.2, waterLvl 1, horizonLvl 0.2, windStorm 0.25, windBright 0.3, windHowl 0.3, rainCell 0.3, rainReg 0.6, bugChorus 0.3, waterFlow 0.6, waterWalk 0.6, passRate 0.4, space 0.6" },
    { "WOLF NIGHT", "ICE", "ice", 9, 4, "master 4, windLvl 0.5, rainLvl 0.2, insectLvl 1, waterLvl 0.3, horizonLvl 0.3, windStorm 0.4, windBright 0.3, windHowl 0.25, rainCell 0.2, bugChorus 0.9, bugEager 0.7, bugTrill 0.625, passRate 0.3, space 0.65" },
    { "WHITEOUT", "ICE", "ice", 4, 2, "master -3, windLvl 1, rainLvl 0.3, insectLvl 0.1, waterLvl 0.2, horizonLvl 0.3, windStorm 0.95, windBright 0.9, windVowel 0.5, windHowl 0.8, rainCell 0.4, bugChorus 0.2, passRate 0.4, space 0.55" },
    { "ICICLES", "ICE", "ice", 0, 5, "master 12, windLvl 0.35, rainLvl 1, insectLvl 0.15, waterLvl 0.3, horizonLvl 0.3, windStorm 0.25, windBright 0.3, rainCell 0.6, rainReg 0.75, rainPlop 0.08, bugChorus 0.3, passRate 0.3, space 0.6" },
    { "ICE SHEET", "ICE", "ice", 7, 8, "master 5, windLvl 0.55, rainLvl 0.2, insectLvl 0.1, waterLvl 0.15, horizonLvl 1, windBright 0.4, rainCell 0.25, bugChorus 0.3, waterFlow 0.3, passRate 1, passNear 0.9, space 0.6" },
    { "NATURAL RADIO", "RADIO", "radio", 2, 15, "master -1, windLvl 0.75, rainLvl 0.8, insectLvl 0.5, waterLvl 0.2, horizonLvl 0.2, windStorm 0.85, windBright 0.6, windHowl 0.3, rainCell 0.7, rainReg 0.55, rainPlop 0.1, bugTrill 0, passRate 0.3, space 0.3" },
    { "DAWN CHORUS", "RADIO", "radio", 4, 8, "master 8, windLvl 0.3, rainLvl 0.3, insectLvl 1, waterLvl 0.2, horizonLvl 0.2, windStorm 0.3, windBright 0.3, rainCell 0.3, bugChorus 0.85, bugEager 0.7, bugTrill 0, bugPace 0.6, passRate 0.3, space 0.3" },
    { "NUMBERS STATION", "RADIO", "radio", 9, 2, "master 8, windLvl 0.3, rainLvl 0.2, insectLvl 0.6, waterLvl 1, horizonLvl 0.4, windStorm 0.35, rainCell 0.25, bugChorus 0.4, bugTrill 0.5, waterFlow 0.7, waterWalk 0.7, passRate 0.4, space 0.3" },
    { "SHORTWAVE", "RADIO", "radio", 0, 1, "master -1, windLvl 1, rainLvl 0.3, insectLvl 0.3, waterLvl 0.3, horizonLvl 0.3, windVowel 0.6, windHowl 0.85, rainCell 0.3, bugChorus 0.3, bugTrill 0.375, passRate 0.3, space 0.3" },
    { "SATELLITE PASS", "RADIO", "radio", 7, 5, "master 10, windLvl 0.3, rainLvl 0.25, insectLvl 0.2, waterLvl 0.3, horizonLvl 1, windStorm 0.3, rainCell 0.25, bugChorus 0.3, waterFlow 0.35, passRate 1, passNear 0.8, space 0.3" },
};

struct ParamDefault { const char* id; double value; };
// Listed in the order in which the PARAM elements stand in a document, because
// DocumentsMatchTheTable compares them by position. Changing a default here changes the expected
// value of each row that does not name that parameter.
const ParamDefault kDefaults[] = {
    { "master", 0 },       { "windLvl", 0.85 },      { "rainLvl", 0.75 },   { "insectLvl", 0.75 }, { "waterLvl", 0.75 },
    { "horizonLvl", 0.7 }, { "windStorm", 0.5 },     { "windBright", 0.5 }, { "windVowel", 0.22 }, { "windHowl", 0.333 },
    { "rainCell", 0.5 },   { "rainReg", 0.5 },       { "rainPlop", 0.12 },  { "rainPlopPitch", 0.5 }, { "bugChorus", 0.5 },
    { "bugEager", 0.5 },   { "bugTrill", 0.25 },     { "bugPace", 0.5 },    { "waterFlow", 0.5 },  { "waterWalk", 0.5 },
    { "waterOct", 0.333 }, { "waterRing", 0.5 },     { "passRate", 0.5 },   { "passNear", 0.5 },   { "space", 0.4 },
    { "drive", 0.5 },
};

// The 26 values of a row, in document order.
std::vector<std::pair<juce::String, double>> expectedParams (const FactoryRow& row)
{
    // Starts from the defaults and overwrites what the row names, so the order stays that of
    // kDefaults however the row lists its changes. THE PASSAGE, for example, does not mention
    // master and keeps 0, while its windLvl goes from 0.85 to 1.
    std::vector<std::pair<juce::String, double>> values;
    for (const auto& d : kDefaults)
        values.emplace_back (d.id, d.value);
    for (const auto& item : juce::StringArray::fromTokens (row.differs, ",", {}))
    {
        // Splitting at the commas leaves a leading space, hence the trim. " rainLvl 0.25" becomes
        // the id "rainLvl" and the value 0.25.
        const auto id = item.trim().upToFirstOccurrenceOf (" ", false, false);
        const auto value = item.trim().fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        auto it = std::find_if (values.begin(), values.end(), [&] (const auto& v) { return v.first == id; });
        // A misspelt id in the table fails the test here with the row's name; the check below then
        // keeps the end iterator from being written through.
        EXPECT_NE (it, values.end()) << row.name << " " << id;
        if (it != values.end())
            it->second = value;
    }
    return values;
}

// With all set, the folder is ignored and the whole table is returned. Otherwise a null folder
// selects the top-level rows only, and a name selects the rows of that folder, both in table
// order.
Names factoryNames (const char* folder, bool all)
{
    Names names;
    for (const auto& row : kFactory)
        if (all || (folder == nullptr ? row.folder == nullptr : row.folder != nullptr && juce::String (row.folder) == folder))
            names.push_back (juce::String::fromUTF8 (row.name));
    return names;
}

const core::ShippedPreset* table()
{
    return core::shippedPresets();
}

// Marks every file in the folder as old; a file written later no longer is.
void ageFiles (const juce::File& dir, const juce::Time& when)
{
    // Goes one level deep only, which is enough because the library writes its files directly into
    // the presets folder.
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
        ASSERT_TRUE (f.setLastModificationTime (when));
}

juce::StringArray filesNewerThan (const juce::File& dir, const juce::Time& when)
{
    juce::StringArray names;
    // Treats any time other than the given one as new, so it works only after ageFiles() has set
    // the same value. The caller uses a whole second, which survives file systems that store times
    // coarsely.
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
        if (f.getLastModificationTime() != when)
            names.add (f.getFileName());
    return names;
}
} // namespace

TEST (FactoryPresets, DocumentsMatchTheTable)
{
    // Asserted first, because the loop indexes both tables with the same number.
    ASSERT_EQ (std::size (kFactory), (size_t) core::kNumShippedPresets);
    // These compare pointers, not text: the table has to refer to the embedded data itself and not
    // to a copy. EveryPresetFileIsInTheTableOnce relies on that to find a row by its address.
    EXPECT_EQ (table()[0].xml, HalcyraPresets::Init_xml);
    EXPECT_EQ (table()[1].xml, HalcyraPresets::OPENMOOR_xml);
    EXPECT_EQ (table()[36].size, HalcyraPresets::SATELLITEPASS_xmlSize);

    for (int r = 0; r < core::kNumShippedPresets; ++r)
    {
        const auto& want = kFactory[r];
        const auto& row = table()[r];
        SCOPED_TRACE (want.name);
        EXPECT_STREQ (row.name, want.name);
        if (want.folder == nullptr)
            EXPECT_EQ (row.folder, nullptr);
        else
            EXPECT_STREQ (row.folder, want.folder);

        // Holds only if the data has no zero byte inside and one right after its end, so that it
        // can be used both as a C string and with its size.
        ASSERT_EQ ((int) std::strlen (row.xml), row.size);
        const auto text = juce::String::fromUTF8 (row.xml, row.size);
        // The shipped files use bare line feeds, unlike the files the library saves, which have
        // "\r\n".
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<HalcyraState"));
        EXPECT_FALSE (text.containsChar ('\r'));
        EXPECT_TRUE (text.contains ("\n  <PARAM id=\"master\""));

        const auto xml = core::util::parseXml (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "HalcyraState");
        EXPECT_FALSE (xml->hasAttribute ("seed"));
        // meadow is the world of a document that names none, so its presets must leave the
        // attribute out rather than spell it.
        if (juce::String (want.world) == "meadow")
            EXPECT_FALSE (xml->hasAttribute ("world"));
        else
            EXPECT_EQ (xml->getStringAttribute ("world"), want.world);

        const auto params = expectedParams (want);
        // 26 parameters and one Scale make 27 children. An exact count is what proves that no
        // other element, such as Wires, has slipped in.
        ASSERT_EQ (xml->getNumChildElements(), (int) params.size() + 1); // the rows, then Scale; no Wires
        for (size_t i = 0; i < params.size(); ++i)
        {
            const auto* p = xml->getChildElement ((int) i);
            EXPECT_EQ (p->getTagName(), "PARAM");
            EXPECT_EQ (p->getStringAttribute ("id"), params[i].first);
            EXPECT_DOUBLE_EQ (p->getDoubleAttribute ("value"), params[i].second) << params[i].first;
        }

        const auto* scale = xml->getChildElement ((int) params.size());
        ASSERT_EQ (scale->getTagName(), "Scale");
        // The fallback of -1 keeps a missing attribute from passing as 0, which is a valid root
        // note in several rows.
        EXPECT_EQ (scale->getIntAttribute ("rootNote", -1), want.root);
        EXPECT_EQ (scale->getIntAttribute ("scaleType", -1), want.type);
        EXPECT_EQ (scale->getStringAttribute ("seqEnabled"), "1");
        EXPECT_EQ (scale->getStringAttribute ("systemIndex"), "0");
        ASSERT_EQ (scale->getNumChildElements(), 1);
        const auto* seq = scale->getChildElement (0);
        EXPECT_EQ (seq->getTagName(), "ScaleSequencer");
        ASSERT_EQ (seq->getNumChildElements(), 1);
        // The sequencer repeats the scale in a single segment of four bars. If only one of the two
        // places were edited, the checks below would fail.
        const auto* seg = seq->getChildElement (0);
        EXPECT_EQ (seg->getTagName(), "Segment");
        EXPECT_EQ (seg->getIntAttribute ("rootNote", -1), want.root);
        EXPECT_EQ (seg->getIntAttribute ("scaleType", -1), want.type);
        EXPECT_EQ (seg->getIntAttribute ("lengthBars", -1), 4);
        EXPECT_FALSE (seg->hasAttribute ("customMask"));
    }
}

// Every file of the presets folder is embedded as it is on disk and seeded by
// exactly one row, named as the file is without its spaces: a file added to
// the folder but not to the build or the table fails here.
TEST (FactoryPresets, EveryPresetFileIsInTheTableOnce)
{
    ScopedHome home;
    const juce::File folder (HALCYRA_PRESET_FILES_DIR);
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    // Takes any file, whatever its extension, so a stray file in this folder also fails the count.
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    EXPECT_EQ (files.size(), core::kNumShippedPresets);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const char* data = nullptr;
        int size = 0;
        // The resource names have characters such as the dot replaced, so the file is looked up by
        // its original name and the resource name at the same index then fetches the data.
        for (int i = 0; i < HalcyraPresets::namedResourceListSize; ++i)
            if (file.getFileName() == HalcyraPresets::originalFilenames[i])
                data = HalcyraPresets::getNamedResource (HalcyraPresets::namedResourceList[i], size);
        ASSERT_NE (data, nullptr) << "not embedded by the build";

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk));
        // Catches a build that still embeds an older state of a file that has since been edited.
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), onDisk) << "embedded bytes differ from the file";

        int rows = 0;
        for (int r = 0; r < core::kNumShippedPresets; ++r)
        {
            // Matches a row by the address of its data. Zero matches means a file that is never
            // seeded, two means one document under two names.
            const auto& row = table()[r];
            if (row.xml != data)
                continue;
            ++rows;
            EXPECT_EQ (row.size, size);
            // OPEN MOOR must come from OPENMOOR.xml; this catches a row that points at another
            // preset's document.
            EXPECT_EQ (juce::String (row.name).removeCharacters (" "), file.getFileNameWithoutExtension());
        }
        EXPECT_EQ (rows, 1);
    }
}

TEST (FactoryPresets, SeededOnceIntoTheirWorldFolders)
{
    ScopedHome home;
    const auto dir = home.presets();
    const auto all = factoryNames (nullptr, true);
    const char* folders[] = { "DEEP", "CAVE", "HEARTH", "ICE", "RADIO" };
    {
        auto m = makeLibrary();
        // Seeding writes the preset files and the layout itself; no save is called in this block,
        // yet the files are checked after it ends.
        m.seedFactoryPresets (table(), core::kNumShippedPresets);
        EXPECT_EQ (presetNames (m), all);
        EXPECT_EQ (layoutOrder (m), all);
        EXPECT_EQ (m.root.refs, factoryNames (nullptr, false));
        ASSERT_EQ (m.root.children.size(), std::size (folders));
        for (size_t i = 0; i < std::size (folders); ++i)
        {
            EXPECT_EQ (m.root.children[i].name, folders[i]);
            EXPECT_TRUE (m.root.children[i].expanded);
            EXPECT_EQ (m.root.children[i].refs, factoryNames (folders[i], false)) << folders[i];
        }
    }
    juce::StringArray expectedFiles ("_layout.xml");
    for (const auto& name : all)
        expectedFiles.add (name + ".xml");
    // Sorted the same way as filesIn(), since the two lists are compared element by element.
    expectedFiles.sort (false);
    EXPECT_EQ (filesIn (dir), expectedFiles);
    auto layout = core::util::readXmlFile (dir.getChildFile ("_layout.xml"));
    ASSERT_NE (layout, nullptr);
    // The seeded names are stored apart from the tree. They are what later stops a deleted factory
    // preset from being added again.
    Names seeded;
    for (auto* s : layout->getChildWithTagNameIterator ("Seeded"))
        seeded.push_back (s->getStringAttribute ("name"));
    EXPECT_EQ (seeded, all);

    // A second start writes nothing.
    const juce::Time old (2001, 0, 1, 0, 0);
    // Month 0 is January in juce::Time. With the files dated 2001, any write during the second
    // start would give a file a different time.
    ageFiles (dir, old);
    {
        // Nothing is missing and all names are marked as seeded, so seeding has to notice that
        // there is no change and skip the save altogether.
        auto m = makeLibrary();
        m.seedFactoryPresets (table(), core::kNumShippedPresets);
        EXPECT_EQ (layoutOrder (m), all);
    }
    EXPECT_TRUE (filesNewerThan (dir, old).isEmpty()) << filesNewerThan (dir, old).joinIntoString (", ");

    // A factory preset the user deleted does not come back.
    {
        auto m = makeLibrary();
        const auto it = std::find_if (m.presets.begin(), m.presets.end(), [] (const auto& p) { return p.name == "SOFT RAIN"; });
        ASSERT_NE (it, m.presets.end());
        m.presets.erase (it);
        // Both the list entry and the ref are removed, but seededNames is left alone. That
        // leftover mark tells a preset the user deleted from one that is new in the table.
        EXPECT_TRUE (PresetManager::removeNameFromTree (m.root, "SOFT RAIN"));
        m.saveUserPresets();
        m.saveLayout();
    }
    auto m = makeLibrary();
    m.seedFactoryPresets (table(), core::kNumShippedPresets);
    EXPECT_EQ (m.stepIndexOfName ("SOFT RAIN"), -1);
    EXPECT_FALSE (dir.getChildFile ("SOFT RAIN.xml").exists());
    EXPECT_TRUE (m.seededNames.contains ("SOFT RAIN"));
}

TEST (FactoryPresets, UnseededNamesAreAddedAndUsersOwnPresetsKept)
{
    ScopedHome home;
    const auto dir = home.presets();
    {
        auto m = makeLibrary();
        m.seedFactoryPresets (table(), core::kNumShippedPresets);
        // A library from before these rows were shipped: not seeded, not there.
        for (const char* name : { "KELP FOREST", "PINE RIDGE", "HARBOUR" })
        {
            // Removing the mark makes the row look new to the library. KELP FOREST and PINE RIDGE
            // also lose their preset and their ref; HARBOUR keeps both, so it stands for a user's
            // preset that has the name of a new row.
            m.seededNames.removeString (name);
            if (juce::String (name) == "HARBOUR")
                continue;
            m.presets.erase (std::find_if (m.presets.begin(), m.presets.end(), [&] (const auto& p) { return p.name == name; }));
            PresetManager::removeNameFromTree (m.root, name);
        }
        // The user's own preset happens to carry a factory name.
        std::find_if (m.presets.begin(), m.presets.end(), [] (const auto& p) { return p.name == "HARBOUR"; })->xml = docXml ("mine");
        m.saveUserPresets();
        m.saveLayout();
    }
    ASSERT_FALSE (dir.getChildFile ("KELP FOREST.xml").exists());

    {
        auto m = makeLibrary();
        m.seedFactoryPresets (table(), core::kNumShippedPresets);
        // KELP FOREST is the first DEEP row, so it is dropped from the front and expected at the
        // back. New rows are appended and do not disturb the order the folder already has.
        auto deep = factoryNames ("DEEP", false);
        deep.erase (deep.begin());
        deep.push_back ("KELP FOREST"); // at the end of its folder
        EXPECT_EQ (childNamed (m.root, "DEEP")->refs, deep);
        // The same rule at the top level: PINE RIDGE comes back behind the other root refs and not
        // at its place in the table.
        EXPECT_EQ (m.root.refs.back(), "PINE RIDGE");
        // HARBOUR is marked as seeded although nothing was written for it. Without the mark, a
        // user who later deleted that preset would get the factory one in its place.
        for (const char* name : { "KELP FOREST", "PINE RIDGE", "HARBOUR" })
            EXPECT_TRUE (m.seededNames.contains (name)) << name;
    }
    auto m = makeLibrary();
    EXPECT_TRUE (dir.getChildFile ("KELP FOREST.xml").existsAsFile());
    EXPECT_EQ (childNamed (m.root, "DEEP")->refs.back(), "KELP FOREST");
    EXPECT_TRUE (m.seededNames.contains ("KELP FOREST"));
    // A pointer into m.presets, valid only until the vector grows. The seeding call below may add
    // to it, so it must not be used after that.
    const auto* harbour = &*std::find_if (m.presets.begin(), m.presets.end(), [] (const auto& p) { return p.name == "HARBOUR"; });
    EXPECT_EQ (harbour->xml->getStringAttribute ("marker"), "mine");

    // A row whose text does not parse is skipped but counts as seeded.
    const juce::String torn = "<HalcyraState><PARAM";
    // The first row points into the torn string, which must outlive this array. The size is in
    // bytes and leaves out the closing zero, as with the embedded rows.
    const core::ShippedPreset rows[] = { { "Torn", torn.toRawUTF8(), (int) torn.getNumBytesAsUTF8(), "X" },
                                         { "Whole", HalcyraPresets::Init_xml, HalcyraPresets::Init_xmlSize, "X" } };
    m.seedFactoryPresets (rows, 2);
    EXPECT_EQ (m.stepIndexOfName ("Torn"), -1);
    // Whole shows that a bad row does not stop the ones after it, and that a folder named only by
    // the table is created.
    EXPECT_EQ (childNamed (m.root, "X")->refs, Names { "Whole" });
    EXPECT_FALSE (dir.getChildFile ("Torn.xml").exists());
    auto again = makeLibrary();
    EXPECT_TRUE (again.seededNames.contains ("Torn"));
}

TEST (FactoryPresets, OldLayoutsMoveWorldPresetsIntoTheirFolders)
{
    // Marks the whole table as seeded, so that opening these old layouts adds no presets and the
    // moving of refs can be watched on its own.
    auto seededList = []
    {
        juce::String s;
        for (const auto& row : kFactory)
            s << "<Seeded name=\"" << row.name << "\"/>";
        return s;
    };

    {
        ScopedHome home;
        const auto dir = home.presets();
        // Six presets exist on disk: three that belong in DEEP, one top-level factory row and two
        // of the user's own. The other factory names are marked as seeded but have no file, so
        // they count as deleted and stay away.
        for (const char* name : { "THE TRENCH", "REEF", "MY SEA", "OPEN OCEAN", "MY DEEP", "OPEN MOOR" })
            writeText (dir.getChildFile (juce::String (name) + ".xml"), doc (name));
        // OPEN OCEAN is already in its folder while THE TRENCH and REEF still lie at the root.
        // This lets the test see how moved refs are placed around one that is already there.
        writeText (dir.getChildFile ("_layout.xml"),
                   "<PresetLayout version=\"1\"><Folder name=\"DEEP\" expanded=\"0\"><Ref name=\"OPEN OCEAN\"/><Ref name=\"MY DEEP\"/></Folder>"
                   "<Ref name=\"THE TRENCH\"/><Ref name=\"OPEN MOOR\"/><Ref name=\"REEF\"/><Ref name=\"MY SEA\"/>"
                       + seededList() + "</PresetLayout>");
        {
            auto m = makeLibrary();
            EXPECT_EQ (m.layoutVersion, 1);
            m.seedFactoryPresets (table(), core::kNumShippedPresets);
            EXPECT_EQ (m.root.refs, (Names { "OPEN MOOR", "MY SEA" })); // top-level rows never move
            // THE TRENCH and REEF move in and take their table order around OPEN OCEAN: trench,
            // ocean, reef. The user's MY DEEP keeps its place behind the factory rows, and MY SEA
            // stays at the root because no row names it.
            EXPECT_EQ (childNamed (m.root, "DEEP")->refs, (Names { "THE TRENCH", "OPEN OCEAN", "REEF", "MY DEEP" }));
            EXPECT_FALSE (childNamed (m.root, "DEEP")->expanded);
        }
        auto layout = core::util::readXmlFile (dir.getChildFile ("_layout.xml"));
        ASSERT_NE (layout, nullptr);
        // Saved as version 2, which marks the layout as one whose presets have been moved.
        EXPECT_EQ (layout->getStringAttribute ("version"), "2");
        auto m = makeLibrary();
        EXPECT_EQ (layoutOrder (m), (Names { "OPEN MOOR", "MY SEA", "THE TRENCH", "OPEN OCEAN", "REEF", "MY DEEP" }));
    }

    // Nothing at the top level to move: the layout file is left as it is.
    ScopedHome home;
    const auto dir = home.presets();
    writeText (dir.getChildFile ("THE TRENCH.xml"), doc ("t"));
    writeText (dir.getChildFile ("MY SEA.xml"), doc ("s"));
    // Here the only factory preset is already inside DEEP. The version stays 1 in the file,
    // because with nothing to move or seed there is no reason to save.
    const auto text = "<PresetLayout version=\"1\"><Folder name=\"DEEP\"><Ref name=\"THE TRENCH\"/></Folder><Ref name=\"MY SEA\"/>"
                      + seededList() + "</PresetLayout>";
    writeText (dir.getChildFile ("_layout.xml"), text);
    auto m = makeLibrary();
    m.seedFactoryPresets (table(), core::kNumShippedPresets);
    EXPECT_EQ (layoutOrder (m), (Names { "MY SEA", "THE TRENCH" }));
    EXPECT_EQ (dir.getChildFile ("_layout.xml").loadFileAsString(), text);
}

TEST (FactoryPresets, EachLoadsAndPlaysFiniteAudio)
{
    ScopedHome home;
    auto proc = std::make_unique<HalcyraProcessor>();
    // Separate from the library inside the processor. Declared after the processor, so it is
    // destroyed first and its hook never holds a dangling reference.
    auto m = makeLibrary();
    // Presets reach the processor through its state reader, as a preset.
    m.applyState = [&p = *proc] (const juce::XmlElement& xml) { probe (p).state.apply (xml, true); };
    m.seedFactoryPresets (table(), core::kNumShippedPresets);
    // From no current preset, the first stepBy(1) lands on Init and each later one moves one name
    // on. The loop over kFactory depends on the layout order being the table order.
    m.currentIndex = -1;

    const double rate = 16000.0;
    const int block = 512;
    for (const auto& row : kFactory)
    {
        SCOPED_TRACE (row.name);
        m.stepBy (1);
        ASSERT_EQ (m.getCurrentName(), row.name);

        for (const auto& [id, value] : expectedParams (row))
        {
            // Some documents hold a master above the parameter's range. ICICLES has 12 and reads
            // back as 6, while its file keeps the 12.
            const double want = id == "master" ? juce::jlimit (-24.0, 6.0, value) : value; // above 6 dB plays as 6 dB
            EXPECT_NEAR (proc->apvts.getRawParameterValue (id)->load(), want, 1.0e-3) << id;
        }

        // Called for each preset after its state was applied; the world and the rings are checked
        // straight after it, before this preset's first processBlock.
        proc->prepareToPlay (rate, block);
        EXPECT_STREQ (halc::worldId (proc->world.currentWorld.load()), row.world);
        double energy = 0.0;
        bool finite = true;
        // Summed over both sides of all rings in double, so a single ring with sound is enough to
        // pass. The finite flag collects the result, because one assertion per sample would flood
        // the report if a whole ring were bad.
        for (const auto& ring : proc->world.rings)
            for (const auto* side : { &ring.left, &ring.right })
                for (float s : *side)
                {
                    finite = finite && std::isfinite (s);
                    energy += (double) s * s;
                }
        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 0.0);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // Eight blocks of 512 samples are 4096 samples, about a quarter of a second at 16 kHz.
        for (int b = 0; b < 8; ++b)
        {
            proc->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged files, a folder shared by two instances, restored states

namespace
{
// Every entry under a folder by its relative path: a file's bytes, or
// "<folder>" for a folder.
using Snapshot = std::map<juce::String, juce::MemoryBlock>;

// Folders are recorded as well as files, so that an empty folder appearing or vanishing counts as
// a change. Two snapshots compare equal only when the paths and the bytes are the same.
Snapshot snapshot (const juce::File& dir)
{
    Snapshot entries;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        juce::MemoryBlock bytes;
        if (f.isDirectory())
            bytes.append ("<folder>", 8);
        else
            EXPECT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        entries[f.getRelativePathFrom (dir)] = bytes;
    }
    return entries;
}

// A library as the processor opens it: read from disk, then seeded.
std::unique_ptr<PresetManager> openLibrary (const juce::String& marker)
{
    // Returned by pointer, so the library keeps its address. The marker goes into whatever this
    // instance saves later, but not into the seeded presets, which bring their own documents.
    auto m = std::make_unique<PresetManager> ("Halcyra", "HalcyraState");
    m->getState = [marker] { return docXml (marker); };
    m->seedFactoryPresets (table(), core::kNumShippedPresets);
    return m;
}

juce::String markerOf (const PresetManager& m, const juce::String& name)
{
    // A preset that is missing and one without a document both give "(none)", a text no test uses
    // as a marker, so a failed comparison shows which it was not found under.
    for (const auto& p : m.presets)
        if (p.name == name && p.xml != nullptr)
            return p.xml->getStringAttribute ("marker");
    return "(none)";
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}
} // namespace

TEST (PresetDamage, NothingTheUserHadIsLostOpeningAndSaving)
{
    // What can be wrong with a file, and the word the library gives it.
    struct Damage
    {
        // what labels the failure messages. reason is the text getLayoutProblem() must return, and
        // it also becomes part of the name under which a damaged layout is kept.
        const char* what;
        std::function<void (const juce::File&)> apply;
        const char* reason;
    };
    const auto writeBytes = [] (const juce::File& f, const juce::MemoryBlock& b) { ASSERT_TRUE (f.replaceWithData (b.getData(), b.getSize())); };
    const Damage damages[] = {
        { "truncated",
          [&] (const juce::File& f) {
              // Half a document always ends before its root element is closed, so it cannot parse.
              auto b = bytesOf (f);
              b.setSize (b.getSize() / 2);
              writeBytes (f, b);
          },
          "not-xml" },
        { "random bytes",
          [&] (const juce::File& f) {
              // The fixed seed gives the same 700 bytes on each run, so a failure can be repeated.
              juce::MemoryBlock b (700);
              juce::Random r (7);
              for (size_t i = 0; i < b.getSize(); ++i)
                  b[i] = (char) r.nextInt (256);
              writeBytes (f, b);
          },
          "not-xml" },
        // Tests run as root, who reads a file whatever its permissions: a
        // file too large for the reader stands for one the program cannot read.
        { "unreadable",
          [&] (const juce::File& f) {
              // Exactly one byte over the limit, so the size check is tested at its edge. The
              // content is only spaces, which would not parse either; the expected "too-large"
              // shows that the size is looked at first.
              juce::MemoryBlock b (core::util::XmlLimits::maxFileBytes + 1, true);
              b.fillWith (' ');
              writeBytes (f, b);
          },
          "too-large" },
        { "directory",
          [] (const juce::File& f) {
              // The file has to go before a folder can take its name. The file placed inside makes
              // sure the folder cannot be treated as empty and replaced without loss.
              ASSERT_TRUE (f.deleteFile());
              ASSERT_TRUE (f.createDirectory());
              ASSERT_TRUE (f.getChildFile ("inside.txt").replaceWithText ("the user's"));
          },
          "unreadable" },
        { "deep",
          [&] (const juce::File& f) {
              // The depth limit must be reported as its own reason, apart from text that is not
              // well-formed.
              ASSERT_TRUE (f.replaceWithText ("<PresetLayout>" + juce::String::repeatedString ("<Folder>", 100000)
                                              + juce::String::repeatedString ("</Folder>", 100000) + "</PresetLayout>"));
          },
          "too-deep" },
        { "entity",
          [&] (const juce::File& f) {
              ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?><!DOCTYPE PresetLayout [<!ENTITY x \"&x;&x;\">]>"
                                              "<PresetLayout><Ref name=\"&x;\"/></PresetLayout>"));
          },
          "doctype" },
    };

    for (const bool layoutDamaged : { true, false })
        for (const auto& damage : damages)
        {
            // Each damage is done once to the layout and once to a preset, twelve runs in all,
            // each in its own home.
            const auto what = juce::String (layoutDamaged ? "layout " : "preset ") + damage.what;
            ScopedHome home;
            const auto dir = home.presets();
            {
                // The user's library: the factory presets, SOFT RAIN edited,
                // and a folder of their own.
                auto m = openLibrary ("edited");
                // SOFT RAIN gets the marker "edited", which tells the user's version from the
                // factory document. Pad is saved into a folder of the user's own, so the loss of
                // the tree can be noticed as well.
                ASSERT_EQ (m->saveCurrentAs ("SOFT RAIN"), NameResult::ok);
                m->getState = [] { return docXml ("pad"); };
                ASSERT_EQ (m->saveCurrentAs ("Pad", &m->topLevelFolderNamed ("MINE")), NameResult::ok);
            }
            const auto damaged = dir.getChildFile (layoutDamaged ? "_layout.xml" : "SOFT RAIN.xml");
            damage.apply (damaged);
            // Taken after the damage, since the damaged bytes themselves are part of what has to
            // be preserved.
            const auto before = snapshot (dir);

            // Opening writes nothing.
            auto m = openLibrary ("new");
            EXPECT_TRUE (snapshot (dir) == before) << what;
            if (layoutDamaged)
            {
                EXPECT_EQ (m->getLayoutProblem(), damage.reason) << what;
                // A damaged layout costs only the arrangement. The preset files are still read: 37
                // factory presets and Pad make 38, and the edited SOFT RAIN is not replaced.
                EXPECT_TRUE (m->getUnreadFiles().isEmpty()) << what;
                EXPECT_EQ (markerOf (*m, "SOFT RAIN"), "edited") << what;
                EXPECT_EQ (m->presets.size(), 38u) << what;
            }
            else
            {
                EXPECT_TRUE (m->getLayoutProblem().isEmpty()) << what;
                EXPECT_EQ (m->getUnreadFiles(), juce::StringArray ("SOFT RAIN")) << what;
                EXPECT_FALSE (m->hasPreset ("SOFT RAIN")) << what; // not seeded over the user's file
                EXPECT_EQ (m->saveCurrentAs ("SOFT RAIN"), NameResult::unreadable) << what;
            }

            // A save keeps every byte: the damaged layout moves aside under a
            // name that says why, every other file stays as it was.
            ASSERT_EQ (m->saveCurrentAs ("New"), NameResult::ok) << what;
            const auto after = snapshot (dir);
            juce::String keptAs;
            // Looks for the name the layout was moved to. Paths with a slash are skipped, because
            // a layout that was a folder brings its contents along and only the folder itself is
            // wanted.
            for (const auto& [path, bytes] : after)
                if (path.startsWith ("_layout.xml.") && ! path.containsChar ('/'))
                    keptAs = path;
            EXPECT_EQ (keptAs.isNotEmpty(), layoutDamaged) << what << " " << keptAs;
            if (layoutDamaged)
            {
                // For the truncated case the name begins with "_layout.xml.not-xml-"; what follows
                // the dash is left open.
                EXPECT_TRUE (keptAs.startsWith (juce::String ("_layout.xml.") + damage.reason + "-")) << keptAs;
            }

            for (const auto& [path, bytes] : before)
            {
                if (path == "_layout.xml" || path.startsWith ("_layout.xml/"))
                {
                    if (! layoutDamaged)
                        continue; // the layout is what a save changes
                    // "_layout.xml" is 11 characters long, so this keeps what follows it.
                    // "_layout.xml/inside.txt" becomes the new name plus "/inside.txt", and the
                    // layout itself becomes just the new name.
                    const auto moved = keptAs + path.substring (11);
                    ASSERT_EQ (after.count (moved), 1u) << what << " " << moved;
                    EXPECT_TRUE (after.at (moved) == bytes) << what << " " << path;
                    continue;
                }
                ASSERT_EQ (after.count (path), 1u) << what << " " << path;
                EXPECT_TRUE (after.at (path) == bytes) << what << " " << path;
            }
            // The opposite direction: nothing may appear except the new preset, the new layout and
            // the layout kept aside. An empty prefix would match every path, so when nothing was
            // moved a prefix that no path here has is used instead.
            for (const auto& [path, bytes] : after)
                EXPECT_TRUE (before.count (path) == 1 || path == "New.xml" || path == "_layout.xml"
                             || path.startsWith (keptAs.isEmpty() ? "\x01" : keptAs))
                    << what << " wrote " << path;

            // The next start reads the new layout; the folder's own presets are
            // all there (flat, when the layout was lost).
            auto again = openLibrary ("again");
            EXPECT_TRUE (again->getLayoutProblem().isEmpty()) << what;
            EXPECT_TRUE (again->hasPreset ("New") && again->hasPreset ("Pad")) << what;
            EXPECT_EQ (again->stepIndexOfName ("New") >= 0, true) << what;
            // With an intact layout the user's folder is still there. With a lost one Pad is only
            // known to exist, since its folder was recorded nowhere else.
            if (! layoutDamaged)
            {
                EXPECT_EQ (childNamed (again->root, "MINE")->refs, Names { "Pad" }) << what;
            }
            else
            {
                EXPECT_EQ (markerOf (*again, "SOFT RAIN"), "edited") << what;
            }
        }
}

TEST (PresetDamage, TwoInstancesOnOneFolderKeepEachOthersWork)
{
    ScopedHome home;
    const auto dir = home.presets();
    // Both are open before either saves, so each works from a tree that the other is about to make
    // out of date.
    auto a = openLibrary ("a");
    auto b = openLibrary ("b");
    ASSERT_EQ (a->presets.size(), 37u);
    ASSERT_EQ (b->presets.size(), 37u);

    ASSERT_EQ (a->saveCurrentAs ("From A", &a->topLevelFolderNamed ("A SIDE")), NameResult::ok);
    // b has never seen "From A". Its save has to merge what is on disk into its own tree before
    // writing, or a's folder and ref would vanish from the layout.
    ASSERT_EQ (b->saveCurrentAs ("From B", &b->topLevelFolderNamed ("B SIDE")), NameResult::ok);
    EXPECT_TRUE (b->hasPreset ("From A")) << "b's save took in a's new preset";

    // a saves over Init; an unrelated save in b leaves it as a wrote it.
    a->getState = [] { return docXml ("a's Init"); };
    ASSERT_EQ (a->saveCurrentAs ("Init"), NameResult::ok);
    const auto initBytes = bytesOf (dir.getChildFile ("Init.xml"));
    b->getState = [] { return docXml ("b2"); };
    // b still holds the factory Init in memory. It did not change that preset itself, so the newer
    // file wins: b reloads it and does not write its own copy over it.
    ASSERT_EQ (b->saveCurrentAs ("From B 2"), NameResult::ok);
    EXPECT_TRUE (bytesOf (dir.getChildFile ("Init.xml")) == initBytes);
    EXPECT_EQ (markerOf (*b, "Init"), "a's Init") << "reloaded, not written back";

    // a deletes SOFT RAIN and moves OPEN MOOR into its folder; b follows
    // at its next save, and keeps its own.
    const auto gone = std::find_if (a->presets.begin(), a->presets.end(), [] (const core::Preset& p) { return p.name == "SOFT RAIN"; });
    a->presets.erase (gone);
    PresetManager::removeNameFromTree (a->root, "SOFT RAIN");
    // Moving a preset between folders means taking its first ref out and adding a new one; the
    // preset itself and its file are not touched.
    PresetManager::removeNameFromTree (a->root, "OPEN MOOR");
    a->topLevelFolderNamed ("A SIDE").refs.push_back ("OPEN MOOR");
    // The first call deletes the file, the second stores the changed tree. With only the first,
    // the layout on disk would still place OPEN MOOR where it was.
    a->saveUserPresets();
    a->saveLayout();
    EXPECT_FALSE (dir.getChildFile ("SOFT RAIN.xml").exists());
    ASSERT_EQ (b->saveCurrentAs ("From B 3", &b->topLevelFolderNamed ("B SIDE")), NameResult::ok);
    // b held SOFT RAIN as an unchanged preset, so its missing file is taken as a deletion by the
    // other instance and not as something to restore.
    EXPECT_FALSE (b->hasPreset ("SOFT RAIN"));
    EXPECT_FALSE (dir.getChildFile ("SOFT RAIN.xml").exists()) << "not written back";

    // A last save in a: nothing of b's is lost.
    a->getState = [] { return docXml ("a3"); };
    ASSERT_EQ (a->saveCurrentAs ("From A 2", &a->topLevelFolderNamed ("A SIDE")), NameResult::ok);

    auto c = openLibrary ("c");
    // The order is that in which a filed them: its first save, the moved ref, its last save. b's
    // saves in between did not disturb it.
    EXPECT_EQ (childNamed (c->root, "A SIDE")->refs, (Names { "From A", "OPEN MOOR", "From A 2" }));
    EXPECT_EQ (childNamed (c->root, "B SIDE")->refs, (Names { "From B", "From B 3" }));
    EXPECT_GE (c->stepIndexOfName ("From B 2"), 0);
    EXPECT_EQ (markerOf (*c, "Init"), "a's Init");
    EXPECT_FALSE (c->hasPreset ("SOFT RAIN"));
    // Still the full table, although SOFT RAIN is gone: the merge keeps the marks, so the deleted
    // preset is not seeded again.
    EXPECT_EQ (c->seededNames.size(), core::kNumShippedPresets);
    for (const char* folder : { "DEEP", "CAVE", "HEARTH", "ICE", "RADIO" })
        EXPECT_NE (childNamed (c->root, folder), nullptr) << folder;
    // 37 factory presets less SOFT RAIN, plus From A, From A 2, From B, From B 2 and From B 3,
    // make 41.
    EXPECT_EQ (c->presets.size(), 37u - 1u + 5u);
}

TEST (PresetDamage, ARestoredStateIsNoPresetOfTheLibrary)
{
    ScopedHome home;
    // The processor opens and seeds its own library below the temporary home, which is why the
    // home has to exist first.
    HalcyraProcessor p;
    auto& lib = p.presets;
    EXPECT_EQ (lib.currentIndex, -1) << "nothing was loaded at start";
    EXPECT_TRUE (lib.getCurrentName().isEmpty());

    lib.stepBy (1);
    EXPECT_EQ (lib.getCurrentName(), "Init");
    lib.stepBy (1);
    EXPECT_EQ (lib.getCurrentName(), "OPEN MOOR");

    // A block that loads nothing changes nothing; a state that loads is no
    // preset of the library.
    p.setStateInformation ("junk", 4);
    // The four bytes are no state, so the current preset has to survive; clearing it before
    // knowing whether the state loads would fail here.
    EXPECT_EQ (lib.getCurrentName(), "OPEN MOOR");
    juce::MemoryBlock block;
    p.getStateInformation (block);
    p.setStateInformation (block.getData(), (int) block.getSize());
    // The restored block was captured while OPEN MOOR was current, yet the library does not claim
    // that name again: a state may differ from the preset it started from.
    EXPECT_EQ (lib.currentIndex, -1);
    EXPECT_TRUE (lib.getCurrentName().isEmpty());

    // The arrows step from there as from no preset.
    lib.stepBy (-1);
    // Going back from no preset gives the last name in layout order. Had OPEN MOOR still been
    // current, the step would have led to Init.
    EXPECT_EQ (lib.getCurrentName(), "SATELLITE PASS");
    p.setStateInformation (block.getData(), (int) block.getSize());
    lib.stepBy (1);
    EXPECT_EQ (lib.getCurrentName(), "Init");
}

TEST (PresetDamage, NewFoldersInAFolderRemovedHereComeInAtTheTop)
{
    ScopedHome home;
    auto a = openLibrary ("a");
    // The folder is saved before b opens, so both instances start from a tree that has X with Y
    // inside.
    a->topLevelFolderNamed ("X").children.push_back ({ "Y", true, {}, {} });
    a->saveLayout();
    auto b = openLibrary ("b");
    // b removes X / Y (not saved yet); a meanwhile adds X / Y / Z (with a
    // preset) and X / W, and saves.
    b->topLevelFolderNamed ("X").children.clear();
    // Eight top-level folders here: the new one moves them all in memory.
    b->topLevelFolderNamed ("P");
    b->topLevelFolderNamed ("Q");
    // A full vector means that the next top-level folder forces a reallocation during b's save.
    // Any pointer or reference to a folder that the merge holds across that insertion would then
    // dangle. If the standard library grows vectors differently, this setup check fails first.
    ASSERT_EQ (b->root.children.size(), b->root.children.capacity());
    auto& x = a->topLevelFolderNamed ("X");
    // Z is added before W, because adding W may move Y in memory; both lines go through x, which
    // stays put as no top-level folder is added.
    x.children[0].children.push_back ({ "Z", true, {}, {} });
    x.children.push_back ({ "W", true, {}, {} });
    // All three names on the path already exist in a, so the pointer leads to X / Y / Z and no
    // folder is created by asking.
    ASSERT_EQ (a->saveCurrentAs ("In Z", &a->topLevelFolderNamed ("X").children[0].children[0]), NameResult::ok);
    b->getState = [] { return docXml ("b"); };
    ASSERT_EQ (b->saveCurrentAs ("From B"), NameResult::ok);

    auto c = openLibrary ("c");
    const auto* cx = childNamed (c->root, "X");
    ASSERT_NE (cx, nullptr);
    // b removed Y, and that removal holds even though a has since put something into it. W is new
    // and its parent X still exists in b, so it is merged in its proper place.
    ASSERT_EQ (cx->children.size(), 1u);
    EXPECT_EQ (cx->children[0].name, "W");
    // Z was new to b but its parent is gone there, so it comes in at the top level with its ref.
    // Dropping it along with Y would have taken "In Z" out of the folder the other instance chose.
    const auto* z = childNamed (c->root, "Z");
    ASSERT_NE (z, nullptr);
    EXPECT_EQ (z->refs, Names { "In Z" });
    EXPECT_GE (c->stepIndexOfName ("From B"), 0);
}
