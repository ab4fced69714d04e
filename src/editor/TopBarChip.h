#pragma once

// The two chips of the top bar, on either side of the preset slot: the world
// chip shows the world asked for, the quantise chip the quantise grid. A
// chip neither knows where its value comes from nor what a click does: it
// reads an integer through `getter`, paints its cached copy, and reports a
// click (a release inside it) through `onClick`. The owner polls `refresh`
// and marks the chip `open` while its flyout is shown.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc
{
// Where a chip of w x h draws its parts.
struct ChipGeometry
{
    bool labelShown = false; // the word "WORLD" / "QUANT" before the value
    int textX = 8;           // the value's rectangle: (textX, 0, textWidth, h)
    int textWidth = 0;
    juce::Point<int> caret;  // the centre of the caret triangle
};

ChipGeometry chipGeometry (int width, int height);

class TopBarChip : public juce::Component
{
public:
    ~TopBarChip() override;

    std::function<int()> getter;  // the value to show; unbound reads 0
    std::function<void()> onClick;
    int value = -1;               // what paint shows, as last read
    bool open = false;            // written by the owner while the flyout is shown
    bool hovered = false;

    // Reads the value; repaints when it changed.
    void refresh();
    // Sets `open`, repainting when it changed.
    void setOpen (bool isOpen);

    // A release at `pos` (local, integer) by pointer `source` at `timeMs`:
    // calls onClick when it lies inside the chip. Returns whether it did.
    bool pointerUp (juce::Point<int> pos, int source, double timeMs);

    // The text of the value (clamped into the names, for the text only).
    juce::String valueText() const;
    // Whether the value lights the chip's outline and text (a grid other
    // than free on the quantise chip; never on the world chip).
    bool valueAccented() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // What tells the two chips apart.
    struct Style
    {
        const char* word;              // the label before the value on a wide chip
        const char* (*name) (int);     // the value's name, clamping its index
        bool accentsGrid;              // a non-zero value lights outline and text
    };

protected:
    explicit TopBarChip (const Style&);

private:
    const Style& style;

    JUCE_DECLARE_NON_COPYABLE (TopBarChip)
};

// Shows halc::worldName of the world asked for.
class WorldChip : public TopBarChip
{
public:
    WorldChip();
    ~WorldChip() override;
};

// Shows halc::quantName of the quantise grid.
class QuantChip : public TopBarChip
{
public:
    QuantChip();
    ~QuantChip() override;
};
} // namespace halc
