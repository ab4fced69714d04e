#pragma once

// A small framed number of the MIDI/OSC page (channel, controller, note,
// send rate, octave): a vertical drag steps it, a click without movement
// offers every value in a popup menu. The owner sets `value` and hears of
// the user's changes through `onChange`.
//
// Message thread only. The popup is asynchronous and does nothing when the
// chip is gone by the time an item is chosen.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc::wires
{
class ValueChip : public juce::Component, public juce::SettableTooltipClient
{
public:
    ValueChip (int kind, int minValue, int maxValue, juce::LookAndFeel* look);
    ~ValueChip() override;

    std::function<void (int)> onChange;
    int kind = 0;
    juce::LookAndFeel* look = nullptr;
    int minValue = 0, maxValue = 0;
    int value = 0;

    // The label of a value for this chip's kind.
    juce::String label (int v) const;

    // Sets the value from the owner (clamped to the range), repainting only
    // on a change; onChange is not called.
    void setValueQuietly (int v);

    // The gesture, by pointer `source` at `timeMs`. pointerUp returns
    // whether the release asks for the popup (a click without movement).
    void pointerDown (juce::Point<float> pos, int source, double timeMs);
    void pointerDrag (juce::Point<float> pos, int source, double timeMs);
    bool pointerUp (juce::Point<float> pos, int source, double timeMs);

    // The popup: its items (id = value - minValue + 1, the current one
    // ticked), what choosing an item does, and opening it beside the chip.
    juce::PopupMenu buildMenu() const;
    void chooseMenuItem (int id);
    void showMenu();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int dragStartValue = 0;
    int dragStartY = 0;
    juce::Point<float> pressPos;
    bool moved = false;
    bool dragging = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueChip)
    JUCE_DECLARE_NON_COPYABLE (ValueChip)
};
} // namespace halc::wires
