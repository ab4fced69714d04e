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
