// The preset library's readers: the layout file and two preset files, read
// at construction, then names typed by the user. Whatever the files hold,
// the tree files only presets that exist and every preset is filed; a name
// either is refused or becomes a file directly inside the presets folder;
// and a library written back to disk reads as the same library.
//
// Input, separated by zero bytes: the layout text, preset "a", a second
// preset, the second preset's file name ("b" when empty), a name typed to
// save as, a name typed to rename "a" to.
#include "FuzzSupport.h"

#include "processor/presets/PresetManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const juce::String kApp ("HalcyraFuzz");
const juce::String kTag ("HalcyraState");

juce::File home;

bool sameTree (const core::PresetFolder& a, const core::PresetFolder& b)
{
    if (a.name != b.name || a.expanded != b.expanded || a.refs != b.refs || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (! sameTree (a.children[i], b.children[i]))
            return false;
    return true;
}

std::vector<juce::String> presetNames (const core::PresetManager& m)
{
    std::vector<juce::String> names;
    for (const auto& p : m.presets)
        names.push_back (p.name);
    std::sort (names.begin(), names.end());
    return names;
}

std::vector<juce::String> filedNames (const core::PresetManager& m)
{
    std::vector<juce::String> filed;
    core::PresetManager::collectNames (m.root, filed);
    return filed;
}

// Every preset is filed; with `onlyPresets`, every name filed is a preset too.
void checkFiled (const core::PresetManager& m, bool onlyPresets)
{
    const auto filed = filedNames (m);
    if (onlyPresets)
        for (const auto& name : filed)
            FUZZ_CHECK (std::any_of (m.presets.begin(), m.presets.end(), [&] (const core::Preset& p) { return p.name == name; }));
    for (const auto& p : m.presets)
        FUZZ_CHECK (std::find (filed.begin(), filed.end(), p.name) != filed.end());
}

// The second preset's file, named by the bytes made valid UTF-8 (a slash
// becomes "_"; nothing that names the folder itself or its parent). JUCE 7's
// directory listing reads past the end of a name that is not valid UTF-8,
// which is the framework's fault and not the reader's, so such names are
// not made here.
void writeNamedFile (const juce::File& dir, std::string_view name, std::string_view content)
{
    std::string file = fuzz::toTyped (name.substr (0, 200)).toStdString();
    std::replace (file.begin(), file.end(), '/', '_');
    if (file.empty() || file == "." || file == "..")
        file = "b";
    const auto path = dir.getFullPathName().toStdString() + "/" + file + ".xml";
    if (FILE* out = std::fopen (path.c_str(), "wb"))
    {
        std::fwrite (content.data(), 1, content.size(), out);
        std::fclose (out);
    }
}

// Every file under the private home lies directly inside the presets folder
// (compared as bytes: a file name need not be valid UTF-8).
void checkNothingLeftTheFolder (const juce::File& presetsDir)
{
    const auto folder = presetsDir.getFullPathName().toStdString() + "/";
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "*"))
    {
        const auto path = f.getFullPathName().toStdString();
        const bool inside = path.compare (0, folder.size(), folder) == 0
                         && path.find ('/', folder.size()) == std::string::npos;
        if (! inside)
            std::fprintf (stderr, "written outside the presets folder: %s\n", path.c_str());
        FUZZ_CHECK (inside);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    home = fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parts = fuzz::splitAtZero (data, size, 6);

    home.deleteRecursively();
    home.createDirectory();
    auto dir = core::PresetManager (kApp, kTag).getPresetsDir();
    FUZZ_CHECK (dir.createDirectory());
    FUZZ_CHECK (dir.getChildFile ("_layout.xml").replaceWithData (parts[0].data(), parts[0].size()));
    FUZZ_CHECK (dir.getChildFile ("a.xml").replaceWithData (parts[1].data(), parts[1].size()));
    writeNamedFile (dir, parts[3], parts[2]);

    core::PresetManager library (kApp, kTag);
    checkFiled (library, true);

    // A layout file may file a name twice, and a rename renames its first
    // place only: the second then names no preset until the next start-up
    // prunes it. The checks that would meet that run only when "a" is filed
    // once.
    const auto filed = filedNames (library);
    const bool aFiledOnce = std::count (filed.begin(), filed.end(), juce::String ("a")) <= 1;

    library.getState = [] { return std::make_unique<juce::XmlElement> (kTag); };
    const auto saveName = fuzz::toTyped (parts[4]);
    const auto saved = library.saveCurrentAs (saveName);
    if (core::PresetManager::checkName (saveName) != core::PresetManager::NameResult::ok)
        FUZZ_CHECK (saved != core::PresetManager::NameResult::ok);
    if (saved == core::PresetManager::NameResult::ok)
        FUZZ_CHECK (dir.getChildFile (saveName + ".xml").existsAsFile());
    library.renamePreset ("a", fuzz::toTyped (parts[5]));
    checkFiled (library, aFiledOnce);
    checkNothingLeftTheFolder (dir);

    library.saveUserPresets();
    library.saveLayout();
    checkNothingLeftTheFolder (dir);

    const core::PresetManager again (kApp, kTag);
    FUZZ_CHECK (presetNames (again) == presetNames (library));
    if (aFiledOnce)
        FUZZ_CHECK (sameTree (again.root, library.root));
    return 0;
}
