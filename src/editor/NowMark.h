#pragma once

// The small logo glyph at the top bar's left end: a wave that is past up to
// a now line and future after it, with a dot where they meet. A click opens
// the settings (the owner binds onClick). Painted in the current theme.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc
{
class NowMark : public juce::Component, public juce::SettableTooltipClient
{
public:
    NowMark();
    ~NowMark() override;

    std::function<void()> onClick;
    bool hovered = false;

    // A release at `pos` (local, integer): calls onClick when inside.
    // Returns whether it did.
    bool pointerUp (juce::Point<int> pos, int source, double timeMs);

    // The glyph's square: side min(w, h), centred.
    static juce::Rectangle<float> glyphSquare (int width, int height);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (NowMark)
};
} // namespace halc
