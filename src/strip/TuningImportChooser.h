#pragma once

// Imports a Scala tuning chosen by the user: opens the platform's file
// chooser for a .scl file, reads it and a keyboard map (.kbm) of the same
// name beside it, hands both to the tuning library's import, shows an alert
// when the import fails, and reports the new system index (or a negative
// value: cancelled or refused) to its caller.
//
// Both files are read with the importer's size limit: a larger file is not
// read whole but refused with the importer's own message. The tuning's
// fallback name is the file's name as the user sees it ("my scale.scl"
// gives "my scale"), not as a URL spells it.
//
// Message thread only. Destroying the chooser destroys the dialog of its
// last launch without a callback.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace core
{
class TuningImportChooser
{
public:
    using Done = std::function<void (int systemIndex)>;

    TuningImportChooser() = default;
    ~TuningImportChooser() = default;

    // Opens the file chooser; `done` runs once the user confirms or cancels.
    // A second launch replaces the first, whose callback then never runs.
    void launch (Done done);

    // Launches a chooser that lives on its own until its dialog reports (for
    // a caller that closes while the dialog is open).
    static void launchDetached (Done done);

    // What reading and importing a chosen location gave: the system index,
    // or a negative value with the message for the user (empty when the
    // user cancelled).
    struct Outcome
    {
        int systemIndex = -1;
        juce::String error;
    };
    // The import of a chosen location (empty: cancelled); a pure function of
    // the files it names.
    static Outcome importFrom (const juce::URL& chosen);

    // The result handler: importFrom, an alert for a refusal, then `done`.
    static void handleResult (const juce::URL& chosen, const Done& done);

    // The alert's title and the message shown for a failure without words.
    static constexpr const char* failureTitle = "Tuning import failed";
    static constexpr const char* unreadableMessage = "Could not read the file.";

    // The base name of a chosen location: the name of a local file without
    // its extension; else the URL's text after its last "/" and before its
    // last ".", unescaped.
    static juce::String baseNameOf (const juce::URL& chosen);

    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningImportChooser)
};
} // namespace core
