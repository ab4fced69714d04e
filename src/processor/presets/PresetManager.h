#pragma once

#include "processor/presets/ShippedPresets.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace core
{
// One preset: its name (also its file name without ".xml") and its state
// document. A preset without a document is never written and applies nothing.
struct Preset
{
    juce::String name;
    std::unique_ptr<juce::XmlElement> xml;
};

// One node of the layout tree. Folders exist only in the layout file.
struct PresetFolder
{
    juce::String name;
    bool expanded = true;
    std::vector<juce::String> refs;
    std::vector<PresetFolder> children;
};

// The user's preset library: one XML file per preset in
// <application data>/<appName>/Presets, arranged into folders by "_layout.xml".
// Read from disk at construction. Several instances (two plug-ins in one
// host, two windows) may share the folder, so a save writes only what this
// instance changed, and first takes in what changed on disk meanwhile: a
// preset another instance rewrote is reloaded (not written back), one it
// added is listed, one it deleted goes, and the layout keeps the folders,
// entries and seeded names it added. Nothing that could not be read is ever
// overwritten or removed: an unreadable preset file keeps its name taken,
// and an unreadable layout is moved aside ("_layout.xml.<why>-<time>") only
// when a new layout is written. Every file is written through a temporary
// file and a rename. Message thread only.
class PresetManager
{
public:
    PresetManager (const juce::String& appName, const juce::String& stateTag);

    juce::File getPresetsDir() const;

    // Takes in what changed on disk, then writes every preset whose document
    // changed here (or is new), and removes the files of presets that are
    // gone from `presets` when their files are still as this library knew them.
    void saveUserPresets();
    // Takes in what another instance added to the layout, then writes it.
    void saveLayout();
    // Takes in what changed on disk (see the class comment) without writing.
    void refresh();

    static void writeFolderChildren (juce::XmlElement& into, const PresetFolder& folder);
    static void readFolderChildren (const juce::XmlElement& from, PresetFolder& folder);
    static void pruneTree (PresetFolder& folder, const juce::StringArray& validNames);
    // The layout order: the folder's own refs, then each sub-folder, depth first.
    static void collectNames (const PresetFolder& folder, std::vector<juce::String>& names);
    static bool renameInTree (PresetFolder& folder, const juce::String& oldName, const juce::String& newName);
    static bool removeNameFromTree (PresetFolder& folder, const juce::String& name);

    const juce::String& getPresetName (int index) const;
    const juce::String& getCurrentName() const;
    void stepBy (int step);
    int stepIndexOfName (const juce::String& name) const;
    PresetFolder& topLevelFolderNamed (const juce::String& name);

    // Moves factory presets of the world folders out of the top level of a
    // layout older than version 2. True when something moved.
    bool migrateRootSeedsIntoFolders (const ShippedPreset* table, int count);

    // Copies every factory preset that was never seeded before into the
    // library, files it and writes what changed. Runs once per construction,
    // after the hooks are installed.
    void seedFactoryPresets (const ShippedPreset* table, int count);

    // Names become file names. A name is refused when it would leave the
    // presets folder, hide its file or replace the layout file; every other
    // name is kept exactly as typed.
    enum class NameResult
    {
        ok,
        empty,       // nothing typed
        unsafe,      // a separator, "..", a leading "." or "~"
        control,     // a line feed, a tab or another control character
        reserved,    // "_layout": would replace the layout file
        taken,       // another preset has this name
        unreadable,  // a file of this name is there but could not be read
        tooLong,     // more than maxNameLength characters
        notFound,    // no preset of the old name
        noState      // no state getter to capture the sound with
    };
    // Long enough for any name worth reading in the drawer, short enough for
    // every file system (at most four bytes a character: 200 bytes).
    static constexpr int maxNameLength = 50;
    static NameResult checkName (const juce::String& name);
    // A short upper-case message for the preset widgets; empty for `ok`.
    static juce::String describe (NameResult result);
    // A name as it can be shown on one line: control characters (which a
    // file on disk may carry) become spaces.
    static juce::String printable (const juce::String& name);
    // True when a preset of that name is in the library.
    bool hasPreset (const juce::String& name) const { return indexOfPreset (name) >= 0; }

    // No preset is current: the sound playing is not a library preset (a
    // restored host state).
    void clearCurrent() { currentIndex = -1; }

    // What could not be read. The layout's problem ("not-xml", "too-deep",
    // "doctype", "unreadable", "not-a-layout"; empty when it read or was not
    // there): its folders were not restored.
    const juce::String& getLayoutProblem() const { return layoutProblem; }
    // The names of preset files that are there but could not be read.
    const juce::StringArray& getUnreadFiles() const { return unreadFiles; }

    // Saves the current sound under `name`: replaces the document of the
    // preset of that name or appends a new one filed at the end of `folder`
    // (the root when null), makes it current and writes the files.
    NameResult saveCurrentAs (const juce::String& name, PresetFolder* folder = nullptr);
    // Renames the first preset called `oldName`, in the tree too, and
    // writes the files (the old file goes).
    NameResult renamePreset (const juce::String& oldName, const juce::String& newName);

    juce::String appName;
    juce::String stateTag;
    juce::StringArray seededNames;
    int layoutVersion = 2;
    std::vector<Preset> presets;
    // -1 at start: nothing was loaded yet, whatever the state plays.
    int currentIndex = -1;
    std::function<std::unique_ptr<juce::XmlElement>()> getState;
    std::function<void (const juce::XmlElement&)> applyState;
    PresetFolder root;

private:
    int indexOfPreset (const juce::String& name) const;
    juce::File layoutFile() const;
    juce::File presetFile (const juce::String& name) const;
    void erasePreset (size_t index);
    bool fileExistsFor (const juce::String& name) const;
    void readPresetFile (const juce::File& file);
    void syncPresets();
    void syncLayout();
    void mergeLayout (const PresetFolder& theirs, const juce::StringArray& theirSeeded);
    void fileEveryPreset();
    std::vector<int> pathOf (const PresetFolder* folder) const;

    // What this library last read from or wrote to each preset's file: its
    // bytes, and the document's text in memory then. A document whose text
    // differs was changed here; a file whose bytes differ was changed by
    // someone else. Only files listed here are ever removed.
    struct DiskCopy
    {
        juce::MemoryBlock bytes;
        juce::String text;
    };
    std::map<juce::String, DiskCopy> known;
    // Names of preset files that could not be read: never written over nor
    // removed; saveCurrentAs and renamePreset refuse their names.
    juce::StringArray unreadFiles;

    // The layout as this library last read or wrote it (the base against
    // which another instance's additions are found), and its bytes.
    PresetFolder baseRoot;
    juce::MemoryBlock layoutBytes;
    juce::String layoutProblem;
    bool layoutDamaged = false;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace core
