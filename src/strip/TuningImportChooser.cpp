// The Scala import chooser (message thread): the dialog, the reading of the
// chosen files within the importer's limit, the import and its alert.
#include "strip/TuningImportChooser.h"

#include "music/ScalaImport.h"
#include "music/UserTuningLibrary.h"

#include <optional>

namespace core
{
namespace
{
// The whole stream as text (decoded as a file's text is), or nothing when
// it holds more than the importer takes; only that much is read.
std::optional<juce::String> readWithinLimit (juce::InputStream& in)
{
    constexpr auto limit = scala_detail::kMaxTextBytes;
    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, (ssize_t) (limit + 1));
    if (block.getSize() > limit)
        return std::nullopt;
    juce::MemoryInputStream text (block, false);
    return text.readEntireStreamAsString();
}

std::optional<juce::String> readFileWithinLimit (const juce::File& file)
{
    if (auto in = file.createInputStream())
        return readWithinLimit (*in);
    return juce::String();
}
} // namespace

void TuningImportChooser::launch (Done done)
{
    // Replacing the chooser destroys its dialog, whose callback never runs.
    fileChooser = std::make_unique<juce::FileChooser> ("Import Scala tuning", juce::File(), "*.scl");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [done = std::move (done)] (const juce::FileChooser& chooser) {
                                  // A copy: `done` may launch again, which
                                  // destroys this handler.
                                  const auto report = done;
                                  handleResult (chooser.getURLResult(), report);
                              });
}

void TuningImportChooser::launchDetached (Done done)
{
    auto* owner = new TuningImportChooser();
    owner->launch ([owner, done = std::move (done)] (int index) {
        // This runs inside the chooser's own callback: the chooser goes once
        // that has returned.
        const auto report = done;
        juce::MessageManager::callAsync ([owner] { delete owner; });
        if (report)
            report (index);
    });
}

juce::String TuningImportChooser::baseNameOf (const juce::URL& chosen)
{
    if (chosen.isLocalFile())
        return chosen.getLocalFile().getFileNameWithoutExtension();
    const auto text = chosen.toString (false);
    const auto name = text.fromLastOccurrenceOf ("/", false, false);
    return juce::URL::removeEscapeChars (name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name);
}

TuningImportChooser::Outcome TuningImportChooser::importFrom (const juce::URL& chosen)
{
    Outcome out;
    if (chosen.isEmpty())
        return out; // cancelled

    const bool local = chosen.isLocalFile();
    std::optional<juce::String> scl;
    if (auto in = chosen.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)))
        scl = readWithinLimit (*in);
    else if (local)
        scl = readFileWithinLimit (chosen.getLocalFile());
    else
        scl = juce::String();
    if (! scl.has_value())
    {
        out.error = scala_detail::kScaleTooLarge;
        return out;
    }

    juce::String kbm;
    if (local)
    {
        const auto map = chosen.getLocalFile().withFileExtension ("kbm");
        if (map.existsAsFile())
        {
            const auto text = readFileWithinLimit (map);
            if (! text.has_value())
            {
                out.error = scala_detail::kMapTooLarge;
                return out;
            }
            kbm = *text;
        }
    }

    out.systemIndex = UserTuningLibrary::importScala (*scl, kbm, baseNameOf (chosen), out.error);
    if (out.systemIndex >= 0)
        out.error.clear();
    return out;
}

void TuningImportChooser::handleResult (const juce::URL& chosen, const Done& done)
{
    const auto outcome = importFrom (chosen);
    if (outcome.systemIndex < 0 && ! chosen.isEmpty())
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::InfoIcon)
                                          .withTitle (failureTitle)
                                          .withMessage (outcome.error.isNotEmpty() ? outcome.error
                                                                                   : juce::String (unreadableMessage))
                                          .withButton ("OK"),
                                      static_cast<juce::ModalComponentManager::Callback*> (nullptr));
    if (done)
        done (outcome.systemIndex);
}
} // namespace core
