#pragma once

// The HUD look for the framework's standard widgets: black or transparent
// grounds, hairline chamfered outlines, upper-case monospace captions and the
// fixed palette. The scale strip, the wires page and the settings dialog each
// own one; the pill look and the top bar's live-palette look derive from it.
//
// Message thread only. An instance must outlive every component it is set on.

#include <juce_gui_basics/juce_gui_basics.h>

namespace core::HudTheme
{
// Optional entries of a button's property set, honoured by the looks below.
namespace buttonProperty
{
// A tint (32-bit ARGB as an integer) that replaces the palette colours.
inline const juce::Identifier colour { "hudButtonColour" };
// "play" or "stop": a drawn glyph instead of the caption.
inline const juce::Identifier glyph { "hudButtonGlyph" };
// Present: the caption is split onto two lines at its last space.
inline const juce::Identifier twoLine { "hudButtonTwoLine" };
} // namespace buttonProperty

// The tint a button carries, if any (alpha included).
bool buttonTint (const juce::Button&, juce::Colour& tint);

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // Every colour entry the look sets, in the order it sets them.
    struct ColourEntry
    {
        int id;
        juce::Colour colour;
    };
    static const std::vector<ColourEntry>& colourEntries();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool over,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    // The framework's tab bar never asks for the tab font: it paints through
    // these, which draw each tab as a bezel with its caption in the tab font.
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool over, bool down) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool over, bool down) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    // The combo box's arrow, pointing down, `fromRight` units in from the
    // right edge.
    static juce::Path comboArrow (int width, int height, float fromRight);
};
} // namespace core::HudTheme
