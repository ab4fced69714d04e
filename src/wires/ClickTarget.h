#pragma once

// A part of the MIDI/OSC page that a click acts on (a picker, a wire row): a
// release where the press was is a click; anything else is not.
//
// Message thread only. clicked() is the gesture's last act: what it calls
// may rebuild or hide the component, so nothing of it is touched afterwards.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halc::wires
{
class ClickTarget : public juce::Component
{
public:
    // A press at `pos` by pointer `source` at `timeMs`.
    void pointerDown (juce::Point<float> pos, int source, double timeMs);
    // Returns whether the release was a click (and called clicked()).
    bool pointerUp (juce::Point<float> pos, int source, double timeMs);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    virtual void clicked() = 0;

private:
    juce::Point<float> pressPos;
};
} // namespace halc::wires
