#pragma once

// The top line of the MIDI/OSC page: the MIDI wire's lamp and OUT switch,
// the OSC wire's lamp, state ("off", "alive", "connect failed") and target,
// the SET UP switch for the setup line, the lane solo in force, and a
// notice in the warning colour: the setup line's last refusal of a typed
// host or port, else why the stored host is not used (a name kept in
// osc.xml is never looked up).
//
// Message thread only. sync() reads the processor's plain fields and the
// sender's connected flag; the line repaints only when a text changed.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class HalcyraProcessor;

namespace halc::wires
{
class StatusLine : public juce::Component
{
public:
    StatusLine (HalcyraProcessor& p, juce::LookAndFeel& look);
    ~StatusLine() override;

    std::function<void()> onSetup;

    // Rebuilds the texts from the processor and the OUT button's state.
    void sync();

    juce::TextButton& getOutButton() { return outButton; }
    juce::TextButton& getSetupButton() { return setupButton; }
    const juce::String& getOscState() const { return oscState; }
    const juce::String& getEndpoint() const { return endpoint; }
    const juce::String& getSoloText() const { return soloText; }
    // The refusal of the last typed target, empty when none.
    void setRefusal (const juce::String& text);
    // What the notice says: the refusal, else why the host is not used.
    juce::String getNotice() const { return refusal.isNotEmpty() ? refusal : hostNote; }
    // Where the notice and the solo text go within the line's last slot.
    juce::Rectangle<int> noticeArea() const;
    juce::Rectangle<int> soloArea() const;
    // Whether the lamps are lit.
    bool midiLit() const;
    bool oscLit() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    // A lamp in its 16-wide slot: lit, a halo and the accent; else faint.
    static void paintLamp (juce::Graphics& g, juce::Rectangle<int> slot, int height, bool lit);

private:
    HalcyraProcessor& processor;
    juce::TextButton outButton { "OUT" };
    juce::TextButton setupButton { "SET UP" };
    juce::String oscState, endpoint, soloText, refusal, hostNote;
    int soloIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (StatusLine)
};
} // namespace halc::wires
