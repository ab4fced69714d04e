#pragma once

// The MIDI/OSC page's setup line: this machine's OSC target and rates. The
// ON switch, the host and port fields, the OSC send rate and the MIDI
// controller rate. Every OSC change writes osc.xml and reaches the sender
// at once; the controller rate travels with the plug-in state instead.
//
// Message thread only. A refused host or port leaves everything as it was
// (the fields show the stored target again); the refusal is kept until the
// next accepted or unchanged commit and shown by the page's status line.

#include "wires/ValueChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class HalcyraProcessor;

namespace halc::wires
{
class SetupLine : public juce::Component
{
public:
    SetupLine (HalcyraProcessor& p, juce::LookAndFeel& look);
    ~SetupLine() override;

    // Applies the host and port fields.
    void commit();
    // The switch and the two chips from the processor (the fields stay).
    void sync();

    juce::TextButton& getOnButton() { return onButton; }
    juce::TextEditor& getHostEditor() { return hostEditor; }
    juce::TextEditor& getPortEditor() { return portEditor; }
    ValueChip& getOscRateChip() { return oscRate; }
    ValueChip& getCcRateChip() { return ccRate; }
    // The last refusal, empty when none; onProblem is called when it changes.
    const juce::String& getProblem() const { return problem; }
    std::function<void()> onProblem;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showStoredTarget();

    HalcyraProcessor& processor;
    juce::TextButton onButton { "ON" };
    juce::TextEditor hostEditor, portEditor;
    ValueChip oscRate, ccRate;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (SetupLine)
};
} // namespace halc::wires
