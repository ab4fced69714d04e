#include "music/UserTuningLibrary.h"

#include "music/UserSystems.h"
#include "util/SafeFileName.h"
#include "util/SafeXml.h"

#include <algorithm>

namespace core
{
namespace
{
const char* const kTuningSuffix = ".tuning.xml";

bool hasFile (const UserTuningLibrary::Rec& rec)
{
    return rec.file.getFullPathName().isNotEmpty();
}
} // namespace

UserTuningLibrary& UserTuningLibrary::get()
{
    static UserTuningLibrary library;
    return library;
}

juce::File UserTuningLibrary::directory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Orrinlab")
        .getChildFile ("tunings");
}

void UserTuningLibrary::ensureLoaded()
{
    auto& lib = get();
    // Taken before the flag is looked at: a second caller waits until the
    // folder is read, rather than go on without the tunings it holds (and,
    // say, store one of them again under a new name).
    const juce::ScopedLock sl (lib.lock);
    if (lib.loaded.load())
        return;
    lib.loaded.store (true);

    const auto dir = directory();
    if (! dir.isDirectory())
        return;

    auto files = dir.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kTuningSuffix);
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    for (const auto& file : files)
    {
        const auto xml = util::readXmlFile (file);
        if (xml == nullptr)
            continue;
        UserTuning tuning;
        if (! UserTuning::fromXml (*xml, tuning))
            continue;

        const bool hadNoModes = tuning.modes.empty();
        if (lib.registerTuning (tuning, file) < 0)
            break; // the registry is full: nothing further can be registered
        if (hadNoModes)
            lib.save (lib.records.back()); // the file then holds the projected modes
    }
}

int UserTuningLibrary::ensure (const UserTuning& tuning)
{
    const juce::ScopedLock sl (lock);
    ensureLoaded();
    const uint64_t hash = tuning.contentHash();

    for (auto& rec : records)
    {
        if (rec.contentHash != hash)
            continue;

        if (auto* entry = getUserSystemEntry (rec.systemIndex))
            entry->hidden.store (false);

        bool added = false;
        for (const auto& mode : tuning.modes)
        {
            const bool known = std::any_of (rec.tuning.modes.begin(), rec.tuning.modes.end(),
                                            [&mode] (const UserTuning::Mode& m) { return m.name == mode.name; });
            if (! known && addModeToRec (rec, mode))
                added = true;
        }

        // A tuning deleted earlier and now met again (a state that uses it) is
        // written again, or it would vanish at the next start while the state
        // still refers to it.
        if (! hasFile (rec))
        {
            rec.file = freeFileFor (rec.tuning.name);
            save (rec);
        }
        else if (added)
        {
            save (rec);
        }
        return rec.systemIndex;
    }

    const int index = registerTuning (tuning, freeFileFor (tuning.name));
    if (index >= 0)
        save (records.back());
    return index;
}

int UserTuningLibrary::registerTuning (const UserTuning& tuning, const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    const uint64_t hash = tuning.contentHash();
    const int index = registerUserSystem (tuning.name.toStdString(), tuning.shortName.toStdString(), tuning.tuning, hash);
    if (index < 0)
        return -1;

    Rec rec;
    rec.systemIndex = index;
    rec.contentHash = hash;
    rec.file = file;
    rec.tuning = tuning;
    rec.tuning.modes.clear();

    const auto modes = tuning.modes.empty() ? UserTuning::projectWesternModes (tuning.tuning) : tuning.modes;
    for (const auto& mode : modes)
        addModeToRec (rec, mode); // a mode beyond the sixteenth is left out

    records.push_back (std::move (rec));
    return index;
}

bool UserTuningLibrary::save (const Rec& rec)
{
    const juce::ScopedLock sl (lock);
    if (! hasFile (rec))
        return false;
    if (rec.file.getParentDirectory().createDirectory().failed())
        return false;
    const auto xml = rec.tuning.toXml();
    // Written to a temporary file that then replaces the target, so a failed
    // write never leaves half a file; a failure is reported, not hidden.
    return xml->writeTo (rec.file, juce::XmlElement::TextFormat());
}

bool UserTuningLibrary::addModeToRec (Rec& rec, const UserTuning::Mode& mode)
{
    const juce::ScopedLock sl (lock);
    if (! addUserSystemMode (rec.systemIndex, mode.name.toStdString(), mode.shortName.toStdString(), mode.degrees))
        return false;
    rec.tuning.modes.push_back (mode);
    return true;
}

void UserTuningLibrary::remove (int systemIndex)
{
    const juce::ScopedLock sl (lock);
    Rec* rec = findRecord (systemIndex);
    if (rec == nullptr)
        return;

    if (auto* entry = getUserSystemEntry (systemIndex))
        entry->hidden.store (true);

    if (! hasFile (*rec))
        return;
    rec->file.deleteFile();
    scalaCopyOf (rec->file).deleteFile();
    rec->file = juce::File();
}

std::optional<UserTuning> UserTuningLibrary::tuningOf (int systemIndex) const
{
    const juce::ScopedLock sl (lock);
    if (const Rec* rec = findRecord (systemIndex))
        return rec->tuning;
    return std::nullopt;
}

bool UserTuningLibrary::syncModes (int systemIndex)
{
    const juce::ScopedLock sl (lock);
    Rec* rec = findRecord (systemIndex);
    if (rec == nullptr)
        return false;
    std::vector<UserTuning::Mode> modes;
    for (const auto& scale : getMusicalSystem (systemIndex).scales)
        modes.push_back ({ juce::String::fromUTF8 (scale.name), juce::String::fromUTF8 (scale.shortName), scale.degrees });
    rec->tuning.modes = std::move (modes);
    return ! hasFile (*rec) || save (*rec);
}

std::vector<int> UserTuningLibrary::visibleIndices() const
{
    const juce::ScopedLock sl (lock);
    std::vector<int> indices;
    for (const auto& rec : records)
        if (const auto* entry = getUserSystemEntry (rec.systemIndex); entry != nullptr && ! entry->hidden.load())
            indices.push_back (rec.systemIndex);
    return indices;
}

juce::File UserTuningLibrary::scalaCopyOf (const juce::File& tuningFile)
{
    if (tuningFile.getFullPathName().isEmpty())
        return {};
    const auto stem = tuningFile.getFileNameWithoutExtension().upToLastOccurrenceOf (".tuning", false, false);
    const auto folder = tuningFile.getParentDirectory();
    // Joined by hand: the framework reads a child name that starts with "~"
    // as a home folder, and a file found in the folder may be named so.
    const juce::File copy (folder.getFullPathName() + juce::File::getSeparatorString() + stem + ".scl");
    return util::isDirectlyInside (copy, folder) ? copy : juce::File();
}

std::unique_ptr<juce::XmlElement> UserTuningLibrary::tuningXmlFor (int systemIndex) const
{
    const juce::ScopedLock sl (lock);
    if (const Rec* rec = findRecord (systemIndex))
        return rec->tuning.toXml();
    return nullptr;
}

UserTuningLibrary::Rec* UserTuningLibrary::findRecord (int systemIndex)
{
    for (auto& rec : records)
        if (rec.systemIndex == systemIndex)
            return &rec;
    return nullptr;
}

const UserTuningLibrary::Rec* UserTuningLibrary::findRecord (int systemIndex) const
{
    for (const auto& rec : records)
        if (rec.systemIndex == systemIndex)
            return &rec;
    return nullptr;
}

juce::File UserTuningLibrary::freeFileFor (const juce::String& name)
{
    const auto dir = directory();
    const auto base = util::safeFileName (name, "tuning");
    for (int n = 1; n <= 999; ++n)
    {
        const auto candidate = dir.getChildFile (base + (n == 1 ? juce::String() : " " + juce::String (n)) + kTuningSuffix);
        if (util::isDirectlyInside (candidate, dir) && ! candidate.exists())
            return candidate;
    }
    // Every candidate is taken: the tuning stays registered for this run but
    // unsaved, rather than overwrite another tuning's file.
    return {};
}
} // namespace core
