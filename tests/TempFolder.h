#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// A fresh folder no other test process can pick too (ctest runs tests in
// parallel processes, so "the first name that does not exist yet" races).
inline juce::File makeUniqueTempFolder (const char* prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::string pattern = base.getChildFile (prefix).getFullPathName().toStdString() + "-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (pattern);
}

// Points HOME at a fresh temporary folder for its lifetime (JUCE keeps the
// application-data folder under ~/.config), then puts HOME back and removes
// the folder.
struct ScopedTempHome
{
    explicit ScopedTempHome (const char* prefix = "halcyra-home")
        : home (makeUniqueTempFolder (prefix))
    {
        if (const char* old = std::getenv ("HOME"))
        {
            hadHome = true;
            savedHome = old;
        }
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        if (hadHome)
            setenv ("HOME", savedHome.c_str(), 1);
        else
            unsetenv ("HOME");
        home.deleteRecursively();
    }

    ScopedTempHome (const ScopedTempHome&) = delete;
    ScopedTempHome& operator= (const ScopedTempHome&) = delete;

    juce::File home;
    bool hadHome = false;
    std::string savedHome;
};

// Sets an environment variable for its lifetime, then puts back what was
// there (or unsets it).
struct ScopedEnv
{
    ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        if (const char* old = std::getenv (n))
        {
            had = true;
            saved = old;
        }
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnv()
    {
        if (had)
            setenv (name, saved.c_str(), 1);
        else
            unsetenv (name);
    }

    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

    const char* name;
    std::string saved;
    bool had = false;
};
