#pragma once

// The settings dialog's theme chooser: the six built-in themes in a combo
// box, a preview of the current theme's sky and its layer inks, and a note
// that the choice belongs to this machine. It only reports a choice; the
// dialog's owner applies and stores it. The panel's own chrome is in the
// fixed HUD palette; the preview and swatches follow the current theme.
//
// Message thread only.

#include "hud/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc
{
class ThemesPanel : public juce::Component
{
public:
    // Lists the built-ins and selects the current theme without reporting it.
    ThemesPanel();
    ~ThemesPanel() override;

    std::function<void (const Theme&)> onThemeChosen;
    juce::ComboBox themeBox;

    // Where the combo box goes in a panel of this size.
    static juce::Rectangle<int> themeBoxBounds (int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void choiceChanged();

    JUCE_DECLARE_NON_COPYABLE (ThemesPanel)
};
} // namespace halc
