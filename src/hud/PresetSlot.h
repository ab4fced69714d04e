#pragma once

// The preset field of the top bar: the current preset's number and name,
// two arrows that step through the library in layout order (holding one
// repeats), and a name area that opens the preset drawer. It polls the
// library every 33 ms, so a preset loaded by any other path (the drawer, a
// host, a state load) shows within one tick, and it repaints only when the
// shown number or name changes.
//
// Message thread only; the library is read and stepped without a lock.

#include "processor/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace core::ui
{
// Where things sit in a slot w wide and h high (integer arithmetic).
struct PresetSlotZones
{
    enum Zone
    {
        none = 0,
        name = 1,
        previous = 2,
        next = 3
    };

    int width = 0, height = 0;
    int arrow = 0;       // one arrow's width
    int nextX = 0;       // the next arrow runs from here to the right edge
    int previousX = 0;   // the previous arrow runs from here to nextX
    int nameEnd = 0;     // the name area runs from 0 to here (== previousX)
    int numberWidth = 0; // the number field at the name area's left; 0 below 140 px

    static PresetSlotZones of (int w, int h);

    // The zone under a point; the number field counts as the name area.
    int zoneAt (juce::Point<int> p) const;

    // The name's text box and the drawer caret's centre.
    juce::Rectangle<int> nameBox() const;
    juce::Point<int> caretCentre() const;
};

namespace PresetSlotCore
{
// The number field's text: the 1-based layout position in three digits, or
// "---" when the preset is not in the layout (or there is none).
juce::String numberText (int layoutPosition);

// The name's text: upper case, or "(NONE)" when there is no name.
juce::String nameText (const juce::String& presetName);

// One arrow with its divider, in the fixed HUD palette.
void drawStepper (juce::Graphics& g, int x, int y, int w, int h, bool pointsRight, bool highlighted);
} // namespace PresetSlotCore

class PresetSlot : public juce::Component, private juce::Timer
{
public:
    struct Hooks
    {
        std::function<void()> onClick;   // a press on the name area
        std::function<void()> onStepped; // after every arrow step, repeats included
    };

    PresetSlot (core::PresetManager& library, Hooks hooks);
    ~PresetSlot() override;

    // One 33 ms tick: the held arrow's repeat, then the poll of the library.
    // The timer calls it; tests drive it by hand. True when what the slot
    // shows changed (and it repainted).
    bool tick();

    // Gestures, in local pixels (mouse events come through these).
    void pointerMove (juce::Point<int> pos, int source, double timeMs);
    void pointerExit (int source, double timeMs);
    void pointerDown (juce::Point<int> pos, int source, double timeMs);
    void pointerUp (int source, double timeMs);

    int getHoverZone() const { return hoverZone; }
    int getHeldZone() const { return heldZone; }
    int getShownIndex() const { return shownIndex; }
    const juce::String& getShownName() const { return shownName; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    Hooks hooks;

private:
    void timerCallback() override { tick(); }
    void step (int delta);
    // The current preset's name and layout position as the library has them.
    juce::String currentName() const;

    core::PresetManager& manager;
    int hoverZone = PresetSlotZones::none;
    int heldZone = PresetSlotZones::none;
    int repeatTicks = 0;
    int shownIndex = -2; // nothing shown yet: the first tick always refreshes
    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSlot)
};
} // namespace core::ui
