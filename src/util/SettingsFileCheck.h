#pragma once

// The standalone application's settings file (device setup, the last state,
// the window's place) is read by the framework's own parser, which follows a
// document type's external reference and recurses once per element. Before
// the framework sees the file, it passes the safe XML reader here: a file
// that is not a settings document, is too deep, carries a declaration or
// cannot be read is moved aside under a name that says so (never removed),
// and the application starts with its defaults. A file that could not be
// moved aside must not be replaced by those defaults: the caller then keeps
// the framework from saving.

#include "util/SafeXml.h"

#include <juce_core/juce_core.h>

namespace core::util
{
struct SettingsFileCheck
{
    enum Outcome
    {
        absent,      // no file: the framework starts with defaults
        valid,       // handed to the framework as it is
        movedAside,  // kept under `keptAs`; the framework starts with defaults
        stuck        // unusable and could not be moved: do not save over it
    };
    Outcome outcome = absent;
    // Why the file was refused: "not-xml", "too-deep", "doctype",
    // "unreadable", "too-large" or "not-settings".
    juce::String reason;
    juce::File keptAs;
    // One line for the user (empty for absent and valid).
    juce::String message;
};

// Checks the file and moves it aside when it is unusable. `reader` stands
// in for the file system's reading (tests).
SettingsFileCheck checkSettingsFile (const juce::File& file, const FileReader& reader = {});
} // namespace core::util
