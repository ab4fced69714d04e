#pragma once

// The popup in which the instrument's musical system is picked: a grid of
// the eleven built-in systems, a grid of the user's own tunings (each with a
// delete mark) under "YOUR TUNINGS", and a row that imports a Scala tuning.
// It knows nothing of the processor: a pick, a close and an import go out
// through its three callbacks, and the lists come from the systems'
// catalogue and the user-tuning library.
//
// A tap on a tuning's delete mark asks first; only a confirmed delete
// removes the tuning's files. Deleting the system in force then picks the
// first built-in one; deleting another one lays the grids out again in the
// same popup.
//
// Message thread only. The popup takes the keyboard focus when shown:
// Escape closes it. onPick, onClose and onImport may close (delete) the
// popup: nothing of it is touched after them.

#include "hud/HudTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace core
{
class TuningSystemPopup : public juce::Component
{
public:
    struct Cell
    {
        int systemIndex = 0;
        bool deletable = false;
        juce::Rectangle<int> bounds;
    };

    TuningSystemPopup();
    ~TuningSystemPopup() override;

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // A press at an integer position of the popup.
    void press (juce::Point<int> pos);

    // The height the lists and rows need.
    int preferredHeight() const;
    // Rebuilds the cells and zones from the current lists.
    void layout();

    // Whether a press at `pos` lands on a cell's delete mark (its rightmost
    // min(width, 24) units).
    static bool onDeleteMark (const Cell& cell, juce::Point<int> pos);

    // The confirmation's words for a tuning of this name.
    static constexpr const char* confirmTitle = "Delete tuning";
    static juce::String confirmMessage (const juce::String& tuningName);

    std::function<void (int)> onPick;
    std::function<void()> onClose;
    std::function<void()> onImport;
    CoreTheme theme = CoreTheme::dark();
    int currentIndex = 0;
    bool embedded = false;
    bool offerImport = true;
    juce::Rectangle<int> panelBounds, userHeaderBounds, importBounds;
    std::vector<Cell> cells;

private:
    bool importShown() const { return offerImport || (bool) onImport; }
    // Asks, then removes the user tuning (and falls back or lays out again).
    void confirmDelete (int systemIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningSystemPopup)
};
} // namespace core
