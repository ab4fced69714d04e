#pragma once

// The editor's tooltip window: each tip opens right next to the widget it
// explains (below it, or above it when the display ends below), not at the
// pointer, where a long tip would lie over the field or the strip. The
// framework's window sits at the pointer's lower right and sizes its area
// in the wrong units once the window is zoomed.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halc
{
// The gap between a widget and its tip.
constexpr int tipGap = 4;

// Where a tip of `size` goes for a widget at `anchor`, inside `area` (all
// in one coordinate space): below the widget, centred on it, when it fits
// there; else above it when it fits there; else on the side with more room.
// Moved sideways (and, when too tall, down) to stay inside the area.
juce::Rectangle<int> placeTip (juce::Rectangle<int> anchor, juce::Point<int> size, juce::Rectangle<int> area);

class TipWindow : public juce::TooltipWindow
{
public:
    TipWindow();
    ~TipWindow() override;

    // The tip of the widget under the pointer; that widget is the anchor.
    juce::String getTipFor (juce::Component&) override;

    // Shows `widget`'s tip next to it at once, as resting the pointer on it
    // does. The framework's hover wait asks for the display's focus first,
    // which a test display may not give: the tests come in here.
    void showTipOf (juce::Component& widget);

private:
    // The stock look, placing the tips next to their widgets.
    struct Look : public juce::LookAndFeel_V4
    {
        explicit Look (TipWindow& w) : owner (w) {}
        juce::Rectangle<int> getTooltipBounds (const juce::String& tip, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;
        TipWindow& owner;
    };

    Look look { *this };
    juce::Component::SafePointer<juce::Component> anchor;

    JUCE_DECLARE_NON_COPYABLE (TipWindow)
};
} // namespace halc
