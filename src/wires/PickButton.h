#pragma once

// One choice of the wire builder (a source, a lane, MIDI or OSC): a framed
// name, with an optional hint below it, tinted when selected. A release
// where the press was is a click (ClickTarget).
//
// Message thread only.

#include "wires/ClickTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc::wires
{
class PickButton : public ClickTarget, public juce::SettableTooltipClient
{
public:
    PickButton();
    ~PickButton() override;

    std::function<void()> onClick;
    juce::String text, hint;
    juce::Colour colour;
    bool selected = false;

    // The wider of the text and the hint in their fonts, plus 18.
    int preferredWidth() const;

    // Sets what the button shows, repainting only on a change.
    void show (const juce::String& newText, const juce::String& newHint, juce::Colour newColour, bool isSelected);

    void paint (juce::Graphics&) override;

private:
    void clicked() override;

    JUCE_DECLARE_NON_COPYABLE (PickButton)
};
} // namespace halc::wires
