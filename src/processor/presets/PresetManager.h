#pragma once

#include "processor/presets/ShippedPresets.h"

#include <juce_core/juce_core.h>

#include <functional>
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
// Read from disk once at construction; from then on memory is the truth.
// Message thread only.
class PresetManager
{
public:
    PresetManager (const juce::String& appName, const juce::String& stateTag);

    juce::File getPresetsDir() const;

    // Writes every preset that has a document, then removes the files of
    // presets this library knew and that are gone from `presets`.
    void saveUserPresets();
    void saveLayout() const;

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
        unsafe,      // a separator, "..", a leading "." or "~", a control or reserved character, outer spaces
        reserved,    // "_layout": would replace the layout file
        taken,       // another preset (or an unreadable preset file) has this name
        notFound,    // no preset of the old name
        noState      // no state getter to capture the sound with
    };
    static NameResult checkName (const juce::String& name);
    // A short upper-case message for the preset widgets; empty for `ok`.
    static juce::String describe (NameResult result);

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
    int currentIndex = 0;
    std::function<std::unique_ptr<juce::XmlElement>()> getState;
    std::function<void (const juce::XmlElement&)> applyState;
    PresetFolder root;

private:
    int indexOfPreset (const juce::String& name) const;
    juce::File layoutFile() const;

    // Names whose files this library read or wrote: only these may be
    // removed by the clean-up, so files that another instance saved
    // meanwhile stay.
    juce::StringArray ownedFiles;
    // Names of preset files that did not parse at start-up: never removed;
    // saveCurrentAs and renamePreset refuse their names.
    juce::StringArray unreadFiles;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace core
