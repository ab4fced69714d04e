#pragma once

// Where one lane goes on OSC: the address (blank: the lane's own address,
// "{i}" the source index), the receiver's range min .. max and the type tag.
// Edits are checked, stored into the route in place and then handed on
// through onCommit (the builder saves and applies the settings there).
//
// Message thread only. Every write of the route is made under `routesLock`
// (the processor's route lock, which a host's state save also takes). A
// route address that is not a usable OSC address is refused: the route
// keeps its address, `problem` says why, and the fields keep what was typed
// so it can be corrected, until the route changes or another is shown. An
// editor not being typed in shows the start of its text.

#include "processor/osc/OscConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc::wires
{
class RouteCells : public juce::Component
{
public:
    RouteCells (core::osc::Route& route, const juce::CriticalSection& routesLock, juce::LookAndFeel& look,
                std::function<void()> onCommit);
    ~RouteCells() override;

    core::osc::Route* route = nullptr;
    std::function<void()> onCommit;
    // Called when `problem` changes.
    std::function<void()> onProblem;

    // The editors from the route; without `force`, an editor holding the
    // keyboard focus keeps what is being typed.
    void syncFromRoute (bool force);
    // The editors into the route.
    void commit();

    const juce::String& getProblem() const { return problem; }
    juce::TextEditor& getAddressEditor() { return address; }
    juce::TextEditor& getMinEditor() { return minEditor; }
    juce::TextEditor& getMaxEditor() { return maxEditor; }
    juce::TextButton& getTypeButton() { return typeButton; }

    void resized() override;

private:
    void setProblem (const juce::String& p);
    // A refusal stands while the route refused is shown and unchanged.
    bool refusalStands() const;
    void toggleType();
    // `edit` applied to the route under the lock, then the editors and onCommit.
    template <typename Edit>
    void store (Edit&& edit);

    const juce::CriticalSection& routesLock;

    juce::TextEditor address, minEditor, maxEditor;
    juce::TextButton typeButton { "FLT" };
    juce::String problem;
    // The route as it was when the typed text was refused.
    const core::osc::Route* refusedRoute = nullptr;
    core::osc::Route refusedValue;

    JUCE_DECLARE_NON_COPYABLE (RouteCells)
};
} // namespace halc::wires
