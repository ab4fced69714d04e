#include "processor/presets/PresetManager.h"

#include "util/Numbers.h"
#include "util/SafeFileName.h"
#include "util/SafeXml.h"

#include <algorithm>

namespace core
{
namespace
{
const char* const kLayoutFileName = "_layout.xml";

bool isPresetFile (const juce::File& f)
{
    return f.getFileName() != kLayoutFileName;
}

// The "*.xml" files directly in the folder, in an order that does not depend
// on how the file system lists them.
juce::Array<juce::File> listPresetFiles (const juce::File& dir)
{
    auto files = dir.findChildFiles (juce::File::findFiles, false, "*.xml");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
    return files;
}

bool contains (const std::vector<juce::String>& names, const juce::String& name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace

PresetManager::PresetManager (const juce::String& app, const juce::String& tag)
    : appName (app), stateTag (tag)
{
    const auto dir = getPresetsDir();
    if (dir.isDirectory())
    {
        for (const auto& f : listPresetFiles (dir))
        {
            if (! isPresetFile (f))
                continue;
            const auto name = f.getFileNameWithoutExtension();
            if (auto xml = util::readXmlFile (f))
            {
                presets.push_back ({ name, std::move (xml) });
                ownedFiles.addIfNotAlreadyThere (name);
            }
            else
            {
                unreadFiles.addIfNotAlreadyThere (name);
            }
        }
    }

    root = PresetFolder {};
    seededNames.clear();
    layoutVersion = 2;

    const auto file = layoutFile();
    if (file.existsAsFile())
    {
        if (auto layout = util::readXmlFile (file); layout != nullptr && layout->getTagName().equalsIgnoreCase ("PresetLayout"))
        {
            layoutVersion = layout->hasAttribute ("version")
                                ? util::leadingIntOr (layout->getStringAttribute ("version").toStdString(), 0)
                                : 1;
            readFolderChildren (*layout, root);
            for (auto* child : layout->getChildIterator())
                if (child->getTagName().equalsIgnoreCase ("Seeded"))
                    seededNames.add (child->getStringAttribute ("name"));
        }
    }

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

int PresetManager::indexOfPreset (const juce::String& name) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

void PresetManager::saveUserPresets()
{
    const auto dir = getPresetsDir();
    if (! dir.createDirectory())
        return;

    for (const auto& p : presets)
    {
        // A name that cannot be a file name of this folder is never written;
        // the preset stays in memory.
        if (p.xml == nullptr || checkName (p.name) != NameResult::ok)
            continue;
        const auto file = util::exactChildFile (dir, p.name, ".xml");
        if (file == juce::File() || ! util::isDirectlyInside (file, dir))
            continue;
        if (p.xml->writeTo (file))
        {
            ownedFiles.addIfNotAlreadyThere (p.name);
            unreadFiles.removeString (p.name);
        }
    }

    // Only files this library read or wrote itself are cleaned up: a file
    // that did not parse, or that another instance saved since, is not ours
    // to remove.
    for (const auto& f : listPresetFiles (dir))
    {
        if (! isPresetFile (f))
            continue;
        const auto name = f.getFileNameWithoutExtension();
        if (indexOfPreset (name) >= 0 || ! ownedFiles.contains (name))
            continue;
        if (f.deleteFile())
            ownedFiles.removeString (name);
    }
}

void PresetManager::saveLayout() const
{
    const auto dir = getPresetsDir();
    if (! dir.createDirectory())
        return;

    juce::XmlElement layout ("PresetLayout");
    layout.setAttribute ("version", 2);
    writeFolderChildren (layout, root);
    for (const auto& name : seededNames)
        layout.createNewChildElement ("Seeded")->setAttribute ("name", name);
    layout.writeTo (layoutFile());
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
        if (indexOfPreset (name) >= 0)
            continue; // the user's preset of that name stays as it is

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
        case NameResult::ok:       return {};
        case NameResult::empty:    return "NAME EMPTY";
        case NameResult::unsafe:   return "BAD NAME";
        case NameResult::reserved: return "NAME RESERVED";
        case NameResult::taken:    return "NAME TAKEN";
        case NameResult::notFound: return "NO SUCH PRESET";
        case NameResult::noState:  return "NOTHING TO SAVE";
    }
    return {};
}

PresetManager::NameResult PresetManager::saveCurrentAs (const juce::String& name, PresetFolder* folder)
{
    if (const auto r = checkName (name); r != NameResult::ok)
        return r;
    const int existing = indexOfPreset (name);
    if (existing < 0 && unreadFiles.contains (name))
        return NameResult::taken;
    if (! getState)
        return NameResult::noState;
    auto doc = getState();
    if (doc == nullptr)
        return NameResult::noState;

    auto& into = folder != nullptr ? *folder : root;
    if (existing >= 0)
    {
        presets[(size_t) existing].xml = std::move (doc);
        currentIndex = existing;
        if (stepIndexOfName (name) < 0)
            into.refs.push_back (name);
    }
    else
    {
        presets.push_back ({ name, std::move (doc) });
        currentIndex = (int) presets.size() - 1;
        into.refs.push_back (name);
    }
    saveUserPresets();
    saveLayout();
    return NameResult::ok;
}

PresetManager::NameResult PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const int index = indexOfPreset (oldName);
    if (index < 0)
        return NameResult::notFound;
    if (newName == oldName)
        return NameResult::ok;
    if (const auto r = checkName (newName); r != NameResult::ok)
        return r;
    if (indexOfPreset (newName) >= 0 || unreadFiles.contains (newName))
        return NameResult::taken;

    presets[(size_t) index].name = newName;
    renameInTree (root, oldName, newName);
    saveUserPresets();
    saveLayout();
    return NameResult::ok;
}
} // namespace core
