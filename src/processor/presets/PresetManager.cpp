#include "processor/presets/PresetManager.h"

#include "util/FileWrite.h"
#include "util/Numbers.h"
#include "util/SafeFileName.h"
#include "util/SafeXml.h"

#include <algorithm>
#include <functional>

namespace core
{
namespace
{
const char* const kLayoutFileName = "_layout.xml";

bool isPresetFile (const juce::File& f)
{
    return f.getFileName() != kLayoutFileName;
}

// The "*.xml" entries directly in the folder (files, and folders that stand
// where a preset file would), in an order that does not depend on how the
// file system lists them.
juce::Array<juce::File> listPresetFiles (const juce::File& dir)
{
    auto files = dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*.xml");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
    return files;
}

bool contains (const std::vector<juce::String>& names, const juce::String& name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}

// The text a document is compared by: what it would be written as.
juce::String textOf (const juce::XmlElement& xml)
{
    return xml.toString();
}

// A name that can be written as a file of the presets folder as it stands.
bool writableName (const juce::String& name)
{
    return util::isSafeFileName (name) && ! name.equalsIgnoreCase ("_layout");
}

void collectFolderPaths (const PresetFolder& folder, const juce::String& prefix, juce::StringArray& paths)
{
    for (const auto& child : folder.children)
    {
        const auto path = prefix + "/" + child.name;
        paths.addIfNotAlreadyThere (path);
        collectFolderPaths (child, path, paths);
    }
}

// Each name's folder, as a path of folder names ("" for the top level,
// "/A/B" below); the first place wins for a name filed twice.
void placesOf (const PresetFolder& folder, const juce::String& prefix, std::map<juce::String, juce::String>& places)
{
    for (const auto& ref : folder.refs)
        places.emplace (ref, prefix);
    for (const auto& child : folder.children)
        placesOf (child, prefix + "/" + child.name, places);
}

PresetFolder* childNamed (PresetFolder& folder, const juce::String& name)
{
    for (auto& child : folder.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

bool readLayout (const juce::XmlElement& layout, PresetFolder& root, juce::StringArray& seeded, int& version)
{
    if (! layout.getTagName().equalsIgnoreCase ("PresetLayout"))
        return false;
    version = layout.hasAttribute ("version") ? util::leadingIntOr (layout.getStringAttribute ("version").toStdString(), 0) : 1;
    PresetManager::readFolderChildren (layout, root);
    for (auto* child : layout.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Seeded"))
            seeded.add (child->getStringAttribute ("name"));
    return true;
}
} // namespace

PresetManager::PresetManager (const juce::String& app, const juce::String& tag)
    : appName (app), stateTag (tag)
{
    const auto dir = getPresetsDir();
    if (dir.isDirectory())
        for (const auto& f : listPresetFiles (dir))
            if (isPresetFile (f))
                readPresetFile (f);

    root = PresetFolder {};
    seededNames.clear();
    layoutVersion = 2;

    auto reading = util::readXmlFileChecked (layoutFile());
    if (reading.problem == util::XmlProblem::none)
    {
        if (readLayout (*reading.xml, root, seededNames, layoutVersion))
            layoutBytes = std::move (reading.bytes);
        else
            layoutProblem = "not-a-layout";
    }
    else if (reading.problem != util::XmlProblem::missing)
    {
        layoutProblem = util::describe (reading.problem);
    }
    // A layout that did not read stays on disk as it is until a new one is
    // written; it is moved aside then.
    layoutDamaged = layoutProblem.isNotEmpty();
    baseRoot = root;

    fileEveryPreset();
}

void PresetManager::readPresetFile (const juce::File& f)
{
    const auto name = f.getFileNameWithoutExtension();
    auto reading = util::readXmlFileChecked (f);
    if (reading.problem == util::XmlProblem::none)
    {
        known[name] = { std::move (reading.bytes), textOf (*reading.xml) };
        presets.push_back ({ name, std::move (reading.xml) });
        unreadFiles.removeString (name);
    }
    else
    {
        unreadFiles.addIfNotAlreadyThere (name);
    }
}

juce::File PresetManager::getPresetsDir() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (appName)
        .getChildFile ("Presets");
}

juce::File PresetManager::layoutFile() const
{
    return util::childFile (getPresetsDir(), "_layout", ".xml", "_layout");
}

juce::File PresetManager::presetFile (const juce::String& name) const
{
    if (! writableName (name))
        return {};
    const auto dir = getPresetsDir();
    const auto file = util::exactChildFile (dir, name, ".xml");
    if (file == juce::File() || ! util::isDirectlyInside (file, dir))
        return {};
    return file;
}

bool PresetManager::fileExistsFor (const juce::String& name) const
{
    const auto file = presetFile (name);
    return unreadFiles.contains (name) || (file != juce::File() && file.exists());
}

int PresetManager::indexOfPreset (const juce::String& name) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

void PresetManager::erasePreset (size_t index)
{
    presets.erase (presets.begin() + (std::ptrdiff_t) index);
    // The current preset stays current; there is none when it was erased.
    if ((int) index < currentIndex)
        --currentIndex;
    else if ((int) index == currentIndex)
        currentIndex = -1;
}

void PresetManager::fileEveryPreset()
{
    juce::StringArray loaded;
    for (const auto& p : presets)
        loaded.add (p.name);
    pruneTree (root, loaded);

    std::vector<juce::String> filed;
    collectNames (root, filed);
    for (const auto& p : presets)
        if (! contains (filed, p.name))
        {
            root.refs.push_back (p.name);
            filed.push_back (p.name);
        }
}

void PresetManager::syncPresets()
{
    const auto dir = getPresetsDir();
    if (! dir.isDirectory())
        return;

    // Presets this library did not change: take in what happened to their
    // files since they were read or written.
    for (size_t i = presets.size(); i-- > 0;)
    {
        auto& p = presets[i];
        const auto it = known.find (p.name);
        if (it == known.end() || p.xml == nullptr || textOf (*p.xml) != it->second.text)
            continue;
        const auto file = presetFile (p.name);
        if (file == juce::File())
            continue;
        if (! file.exists())
        {
            // Deleted elsewhere.
            removeNameFromTree (root, p.name);
            known.erase (it);
            erasePreset (i);
            continue;
        }
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes) && bytes == it->second.bytes)
            continue;
        // Rewritten elsewhere: reloaded when it reads; when it does not, it
        // is left as it is (this library has nothing newer to write).
        auto reading = util::readXmlFileChecked (file);
        if (reading.problem == util::XmlProblem::none)
        {
            it->second = { std::move (reading.bytes), textOf (*reading.xml) };
            p.xml = std::move (reading.xml);
        }
    }

    // Files this library has never seen: added elsewhere.
    for (const auto& f : listPresetFiles (dir))
    {
        if (! isPresetFile (f))
            continue;
        const auto name = f.getFileNameWithoutExtension();
        if (indexOfPreset (name) < 0 && known.find (name) == known.end() && ! unreadFiles.contains (name))
            readPresetFile (f);
    }
}

void PresetManager::mergeLayout (const PresetFolder& theirs, const juce::StringArray& theirSeeded)
{
    juce::StringArray baseFolders, ourFolders;
    collectFolderPaths (baseRoot, {}, baseFolders);
    collectFolderPaths (root, {}, ourFolders);
    std::vector<juce::String> baseNames, ourNames;
    collectNames (baseRoot, baseNames);
    collectNames (root, ourNames);

    // Walks their tree beside ours: folders and entries they added (not in
    // the base) come in where they put them; what both know stays as it is
    // here. Our folders are held by their places (child indices), as adding
    // a folder moves its siblings in memory.
    const auto folderAt = [this] (const std::vector<int>& at)
    {
        PresetFolder* f = &root;
        for (const int k : at)
            f = &f->children[(size_t) k];
        return f;
    };
    std::function<void (const PresetFolder&, const std::vector<int>&, const juce::String&)> walk;
    walk = [&] (const PresetFolder& from, const std::vector<int>& intoPath, const juce::String& prefix)
    {
        for (const auto& ref : from.refs)
            if (! contains (baseNames, ref) && ! contains (ourNames, ref) && indexOfPreset (ref) >= 0)
            {
                folderAt (intoPath)->refs.push_back (ref);
                ourNames.push_back (ref);
            }
        for (const auto& child : from.children)
        {
            const auto path = prefix + "/" + child.name;
            auto* into = folderAt (intoPath);
            int found = -1;
            for (size_t k = 0; k < into->children.size() && found < 0; ++k)
                if (into->children[k].name == child.name)
                    found = (int) k;
            if (found < 0 && ! baseFolders.contains (path) && ! ourFolders.contains (path))
            {
                PresetFolder added;
                added.name = child.name;
                added.expanded = child.expanded;
                into->children.push_back (std::move (added));
                found = (int) into->children.size() - 1;
                ourFolders.add (path);
            }
            // Their new entries in a folder removed here land at the top.
            auto childPath = intoPath;
            if (found >= 0)
                childPath.push_back (found);
            else
                childPath.clear();
            walk (child, childPath, path);
        }
    };
    walk (theirs, {}, {});

    // Presets they moved, where this library left them where the base had
    // them, follow the move.
    std::map<juce::String, juce::String> basePlace, theirPlace, ourPlace;
    placesOf (baseRoot, {}, basePlace);
    placesOf (theirs, {}, theirPlace);
    placesOf (root, {}, ourPlace);
    for (const auto& [name, place] : theirPlace)
    {
        const auto base = basePlace.find (name);
        const auto ours = ourPlace.find (name);
        if (base == basePlace.end() || ours == ourPlace.end() || base->second == place || ours->second != base->second)
            continue;
        PresetFolder* target = &root;
        for (const auto& step : juce::StringArray::fromTokens (place.substring (1), "/", {}))
            if (target != nullptr && step.isNotEmpty())
                target = childNamed (*target, step);
        if (target == nullptr)
            continue; // their folder is gone here
        removeNameFromTree (root, name);
        target->refs.push_back (name);
    }

    for (const auto& name : theirSeeded)
        seededNames.addIfNotAlreadyThere (name);
}

void PresetManager::syncLayout()
{
    auto reading = util::readXmlFileChecked (layoutFile());
    if (reading.problem == util::XmlProblem::missing)
        return;
    if (reading.problem == util::XmlProblem::none)
    {
        if (reading.bytes == layoutBytes)
            return;
        PresetFolder theirs;
        juce::StringArray theirSeeded;
        int version = 2;
        if (readLayout (*reading.xml, theirs, theirSeeded, version))
        {
            mergeLayout (theirs, theirSeeded);
            // What is merged is the new base.
            baseRoot = std::move (theirs);
            layoutBytes = std::move (reading.bytes);
            layoutDamaged = false;
            return;
        }
    }
    layoutDamaged = true;
}

void PresetManager::refresh()
{
    syncPresets();
    syncLayout();
    fileEveryPreset();
}

void PresetManager::saveUserPresets()
{
    const auto dir = getPresetsDir();
    if (! dir.createDirectory())
        return;
    refresh();

    for (const auto& p : presets)
    {
        // A name that cannot be a file name of this folder is never written;
        // the preset stays in memory.
        if (p.xml == nullptr)
            continue;
        const auto file = presetFile (p.name);
        if (file == juce::File() || unreadFiles.contains (p.name))
            continue;
        auto text = textOf (*p.xml);
        const auto it = known.find (p.name);
        if (it != known.end() && it->second.text == text)
            continue; // unchanged here
        auto bytes = util::xmlBytes (*p.xml);
        if (util::replaceFile (file, bytes))
            known[p.name] = { std::move (bytes), std::move (text) };
    }

    // Only files of presets this library removed, and only while they are
    // as it knew them: a file that did not read, or that another instance
    // saved since, is not this library's to remove.
    for (auto it = known.begin(); it != known.end();)
    {
        if (indexOfPreset (it->first) >= 0)
        {
            ++it;
            continue;
        }
        const auto file = presetFile (it->first);
        juce::MemoryBlock bytes;
        if (file != juce::File() && file.existsAsFile() && file.loadFileAsData (bytes) && bytes == it->second.bytes)
            file.deleteFile();
        it = known.erase (it);
    }
}

void PresetManager::saveLayout()
{
    const auto dir = getPresetsDir();
    if (! dir.createDirectory())
        return;
    syncLayout();
    fileEveryPreset();

    // A layout that could not be read is kept, out of the way, before a new
    // one takes its name; when it cannot be moved, nothing is written.
    if (layoutDamaged)
    {
        const auto file = layoutFile();
        if (file.exists())
        {
            auto reading = util::readXmlFileChecked (file);
            const auto why = reading.problem == util::XmlProblem::none ? juce::String ("not-a-layout")
                                                                       : juce::String (util::describe (reading.problem));
            if (util::moveAside (file, why) == juce::File())
                return;
        }
        layoutDamaged = false;
    }

    juce::XmlElement layout ("PresetLayout");
    layout.setAttribute ("version", 2);
    writeFolderChildren (layout, root);
    for (const auto& name : seededNames)
        layout.createNewChildElement ("Seeded")->setAttribute ("name", name);
    auto bytes = util::xmlBytes (layout);
    if (bytes == layoutBytes && layoutFile().existsAsFile())
        return;
    if (util::replaceFile (layoutFile(), bytes))
    {
        layoutBytes = std::move (bytes);
        baseRoot = root;
    }
}

void PresetManager::writeFolderChildren (juce::XmlElement& into, const PresetFolder& folder)
{
    for (const auto& child : folder.children)
    {
        auto* e = into.createNewChildElement ("Folder");
        e->setAttribute ("name", child.name);
        e->setAttribute ("expanded", child.expanded ? "1" : "0");
        writeFolderChildren (*e, child);
    }
    for (const auto& ref : folder.refs)
        into.createNewChildElement ("Ref")->setAttribute ("name", ref);
}

void PresetManager::readFolderChildren (const juce::XmlElement& from, PresetFolder& folder)
{
    for (auto* child : from.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("Folder"))
        {
            PresetFolder sub;
            sub.name = child->getStringAttribute ("name");
            sub.expanded = child->getBoolAttribute ("expanded", true);
            readFolderChildren (*child, sub);
            folder.children.push_back (std::move (sub));
        }
        else if (child->getTagName().equalsIgnoreCase ("Ref"))
        {
            folder.refs.push_back (child->getStringAttribute ("name"));
        }
    }
}

void PresetManager::pruneTree (PresetFolder& folder, const juce::StringArray& validNames)
{
    folder.refs.erase (std::remove_if (folder.refs.begin(), folder.refs.end(),
                                       [&] (const juce::String& n) { return ! validNames.contains (n); }),
                       folder.refs.end());
    for (auto& child : folder.children)
        pruneTree (child, validNames);
}

void PresetManager::collectNames (const PresetFolder& folder, std::vector<juce::String>& names)
{
    names.insert (names.end(), folder.refs.begin(), folder.refs.end());
    for (const auto& child : folder.children)
        collectNames (child, names);
}

bool PresetManager::renameInTree (PresetFolder& folder, const juce::String& oldName, const juce::String& newName)
{
    for (auto& ref : folder.refs)
        if (ref == oldName)
        {
            ref = newName;
            return true;
        }
    for (auto& child : folder.children)
        if (renameInTree (child, oldName, newName))
            return true;
    return false;
}

bool PresetManager::removeNameFromTree (PresetFolder& folder, const juce::String& name)
{
    const auto it = std::find (folder.refs.begin(), folder.refs.end(), name);
    if (it != folder.refs.end())
    {
        folder.refs.erase (it);
        return true;
    }
    for (auto& child : folder.children)
        if (removeNameFromTree (child, name))
            return true;
    return false;
}

const juce::String& PresetManager::getPresetName (int index) const
{
    static const juce::String none;
    if (index < 0 || index >= (int) presets.size())
        return none;
    return presets[(size_t) index].name;
}

const juce::String& PresetManager::getCurrentName() const
{
    return getPresetName (currentIndex);
}

void PresetManager::stepBy (int step)
{
    std::vector<juce::String> names;
    collectNames (root, names);
    if (names.empty())
        return;

    const int n = (int) names.size();
    const auto& current = getCurrentName();
    const auto at = std::find (names.begin(), names.end(), current);

    int target = 0;
    if (at != names.end())
        target = (n + (int) (at - names.begin()) + step % n) % n;
    else
        target = step <= 0 ? n - 1 : 0;

    const int k = indexOfPreset (names[(size_t) target]);
    if (k < 0)
        return;
    if (presets[(size_t) k].xml != nullptr && applyState)
        applyState (*presets[(size_t) k].xml);
    currentIndex = k;
}

int PresetManager::stepIndexOfName (const juce::String& name) const
{
    std::vector<juce::String> names;
    collectNames (root, names);
    const auto it = std::find (names.begin(), names.end(), name);
    return it == names.end() ? -1 : (int) (it - names.begin());
}

PresetFolder& PresetManager::topLevelFolderNamed (const juce::String& name)
{
    for (auto& child : root.children)
        if (child.name == name)
            return child;
    PresetFolder folder;
    folder.name = name;
    root.children.push_back (std::move (folder));
    return root.children.back();
}

bool PresetManager::migrateRootSeedsIntoFolders (const ShippedPreset* table, int count)
{
    if (layoutVersion >= 2)
        return false;
    layoutVersion = 2;
    if (table == nullptr)
        return false;

    auto rowOf = [&] (const juce::String& name)
    {
        for (int r = 0; r < count; ++r)
            if (table[r].name != nullptr && name == juce::String::fromUTF8 (table[r].name))
                return r;
        return count;
    };

    bool moved = false;
    for (int b = 0; b < count; ++b)
    {
        const auto& row = table[b];
        if (row.name == nullptr || row.folder == nullptr || row.folder[0] == 0)
            continue;
        const auto name = juce::String::fromUTF8 (row.name);
        const auto at = std::find (root.refs.begin(), root.refs.end(), name);
        if (at == root.refs.end())
            continue;
        root.refs.erase (at);

        auto& folder = topLevelFolderNamed (juce::String::fromUTF8 (row.folder));
        auto pos = std::find_if (folder.refs.begin(), folder.refs.end(),
                                 [&] (const juce::String& ref) { return rowOf (ref) >= b; });
        folder.refs.insert (pos, name);
        moved = true;
    }
    return moved;
}

void PresetManager::seedFactoryPresets (const ShippedPreset* table, int count)
{
    if (table == nullptr)
        return;

    const int seededBefore = seededNames.size();
    bool added = false;

    for (int r = 0; r < count; ++r)
    {
        const auto& row = table[r];
        if (row.name == nullptr)
            continue;
        const auto name = juce::String::fromUTF8 (row.name);
        if (seededNames.contains (name))
            continue;
        seededNames.add (name); // seeded from now on, whatever follows
        // The user's preset of that name stays as it is, also when its file
        // did not read.
        if (indexOfPreset (name) >= 0 || fileExistsFor (name))
            continue;

        auto xml = (row.xml != nullptr && row.size > 0) ? util::parseXml (juce::String::fromUTF8 (row.xml, row.size))
                                                         : nullptr;
        if (xml == nullptr)
            continue;

        presets.push_back ({ name, std::move (xml) });
        if (row.folder == nullptr || row.folder[0] == 0)
            root.refs.push_back (name);
        else
            topLevelFolderNamed (juce::String::fromUTF8 (row.folder)).refs.push_back (name);
        added = true;
    }

    // While the layout on disk could not be read, which presets were seeded
    // before is unknown: only names without a file came in, and the layout
    // is not written until the user changes something (its folders would be
    // lost the moment it was).
    if (layoutDamaged)
    {
        if (added)
            saveUserPresets();
        return;
    }

    if (added)
    {
        saveUserPresets();
        migrateRootSeedsIntoFolders (table, count);
        saveLayout();
    }
    else if (migrateRootSeedsIntoFolders (table, count) || seededNames.size() > seededBefore)
    {
        saveLayout();
    }
}

PresetManager::NameResult PresetManager::checkName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return NameResult::empty;
    if (name.equalsIgnoreCase ("_layout"))
        return NameResult::reserved;
    // A line feed or a tab would break the name over lines or columns
    // wherever it is shown.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 0x7f)
            return NameResult::control;
    if (name.length() > maxNameLength)
        return NameResult::tooLong;
    // Exactly the name becomes the file name, or it is refused: a name is
    // never changed behind the user's back, and none leaves the folder.
    if (! util::isSafeFileName (name))
        return NameResult::unsafe;
    return NameResult::ok;
}

juce::String PresetManager::describe (NameResult result)
{
    switch (result)
    {
        case NameResult::ok:         return {};
        case NameResult::empty:      return "NAME EMPTY";
        case NameResult::unsafe:     return "BAD NAME";
        case NameResult::control:    return "NO TABS OR BREAKS";
        case NameResult::reserved:   return "NAME RESERVED";
        case NameResult::taken:      return "NAME TAKEN";
        case NameResult::unreadable: return "FILE UNREADABLE";
        case NameResult::tooLong:    return "MAX " + juce::String (maxNameLength) + " CHARS";
        case NameResult::notFound:   return "NO SUCH PRESET";
        case NameResult::noState:    return "NOTHING TO SAVE";
    }
    return {};
}

juce::String PresetManager::printable (const juce::String& name)
{
    juce::String shown;
    shown.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        shown += (*p < 32 || *p == 0x7f) ? (juce::juce_wchar) ' ' : *p;
    return shown;
}

std::vector<int> PresetManager::pathOf (const PresetFolder* folder) const
{
    std::vector<int> path;
    std::function<bool (const PresetFolder&)> find = [&] (const PresetFolder& f)
    {
        if (&f == folder)
            return true;
        for (size_t i = 0; i < f.children.size(); ++i)
        {
            path.push_back ((int) i);
            if (find (f.children[i]))
                return true;
            path.pop_back();
        }
        return false;
    };
    if (folder == nullptr || ! find (root))
        path.clear();
    return path;
}

PresetManager::NameResult PresetManager::saveCurrentAs (const juce::String& name, PresetFolder* folder)
{
    if (const auto r = checkName (name); r != NameResult::ok)
        return r;

    // What changed on disk first (a name saved elsewhere meanwhile is taken
    // here too); the chosen folder is found again by its place.
    const auto path = pathOf (folder);
    refresh();
    PresetFolder* into = &root;
    for (const int k : path)
    {
        if (k < 0 || k >= (int) into->children.size())
        {
            into = &root;
            break;
        }
        into = &into->children[(size_t) k];
    }

    const int existing = indexOfPreset (name);
    if (existing < 0 && fileExistsFor (name))
        return NameResult::unreadable;
    if (! getState)
        return NameResult::noState;
    auto doc = getState();
    if (doc == nullptr)
        return NameResult::noState;

    if (existing >= 0)
    {
        presets[(size_t) existing].xml = std::move (doc);
        currentIndex = existing;
        if (stepIndexOfName (name) < 0)
            into->refs.push_back (name);
    }
    else
    {
        presets.push_back ({ name, std::move (doc) });
        currentIndex = (int) presets.size() - 1;
        into->refs.push_back (name);
    }
    saveUserPresets();
    saveLayout();
    return NameResult::ok;
}

PresetManager::NameResult PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    refresh();
    const int index = indexOfPreset (oldName);
    if (index < 0)
        return NameResult::notFound;
    if (newName == oldName)
        return NameResult::ok;
    if (const auto r = checkName (newName); r != NameResult::ok)
        return r;
    if (indexOfPreset (newName) >= 0)
        return NameResult::taken;
    if (fileExistsFor (newName))
        return NameResult::unreadable;

    presets[(size_t) index].name = newName;
    renameInTree (root, oldName, newName);
    saveUserPresets();
    saveLayout();
    return NameResult::ok;
}
} // namespace core
