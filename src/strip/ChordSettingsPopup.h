#pragma once

// The chord settings popup, for a host that voices the scale sequence as
// chords and binds the strip's chord hooks (this instrument binds none):
// six rows of options (mode, every, voicing, strum, direction, octave) and
// two sliders (level, sustain). Every change goes straight to onChange.
//
// Message thread only. The popup takes the keyboard focus when shown:
// Escape closes it through onClose, after which nothing of it is touched.

#include "hud/HudTheme.h"
#include "strip/ChordSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>

namespace core
{
class ChordSettingsPopup : public juce::Component
{
public:
    static constexpr int width = 440;
    static constexpr int height = 342;
    static constexpr int optionRows = 6;
    static constexpr int sliderRows = 2;

    ChordSettingsPopup();
    ~ChordSettingsPopup() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // A press and a drag at positions of the popup.
    void press (juce::Point<float> pos);
    void dragTo (juce::Point<float> pos);

    // The rows: y of row r, its option count (0 for a slider row), the span
    // of option k, the slider track, and the value a slider takes at x.
    static int rowTop (int r) noexcept { return 46 + 36 * r; }
    static int optionCount (int r) noexcept;
    static juce::Rectangle<int> optionBounds (int w, int r, int k);
    static int labelWidth (int w) noexcept { return std::min (w - 28, 56); }
    static juce::Rectangle<int> trackBounds (int w, int r);
    static float sliderValueAt (int w, float x);
    // The row under y (inside the x limits), or -1.
    static int rowAt (int w, juce::Point<float> pos);
    // The label of option k of row r, and a slider's value text.
    static juce::String optionText (int r, int k);
    static juce::String valueText (float value, bool sustain);

    std::function<void (const ChordSettings&)> onChange;
    std::function<void()> onClose;
    CoreTheme theme = CoreTheme::dark();
    ChordSettings settings;

private:
    int currentOption (int r) const;
    void choose (int r, int k);
    void setSlider (int r, float x);
    void changed();

    int dragRow = -1; // the slider row the press began on

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordSettingsPopup)
};
} // namespace core
