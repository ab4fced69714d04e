#pragma once

// The top bar's three-segment switch between the pages of the main area:
// the field, the field guide and the MIDI/OSC page. Labels, or icons while
// the window is narrow. A press and release on the same segment picks it;
// the owner hears of a new pick through `onChange` and moves `selected`
// itself when it switches pages by other means (which calls nothing).
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace halc
{
class ViewSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum View
    {
        field = 0,
        guide = 1,
        wires = 2 // the MIDI/OSC page
    };

    ViewSelector();
    ~ViewSelector() override;

    std::function<void (View)> onChange;
    int selected = field;
    bool compact = false;
    int hovered = -1;
    int pressed = -1;

    // The label of segment k on one line in the selector's font, plus 22.
    static float naturalLabelWidth (int segment);
    static const char* label (int segment);

    // The three segments of a selector this size: they share the width less
    // two 1-unit gaps, in proportion to their natural widths (46 each when
    // compact).
    static std::array<juce::Rectangle<float>, 3> segmentsFor (int width, int height, bool compact);
    juce::Rectangle<float> segmentBounds (int segment) const;
    // The segment a pointer at x picks: each segment reaches half a unit
    // beyond its edges; left of all is the first, right of all the third.
    static int segmentAt (float x, const std::array<juce::Rectangle<float>, 3>& segments);

    // The segment's icon in the current colour, in a 15 x 15 box at the
    // rectangle's origin.
    static void drawIcon (juce::Graphics&, int segment, juce::Rectangle<float> box);

    // Pointer handling at a local position, by pointer `source` at `timeMs`.
    void pointerMove (juce::Point<float> pos, int source, double timeMs);
    void pointerExit();
    void pointerDown (juce::Point<float> pos, int source, double timeMs);
    // Returns whether the release picked a new view.
    bool pointerUp (juce::Point<float> pos, int source, double timeMs);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int hitAt (juce::Point<float> pos) const;

    JUCE_DECLARE_NON_COPYABLE (ViewSelector)
};
} // namespace halc
