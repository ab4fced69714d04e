// The HUD look-and-feels: the colour entries and fonts each look sets, a
// text button painted in its states (plain, tinted, glyph and two-line
// captions), a combo box with and without the keyboard focus, the pill look
// and the top bar's look in the live palette.
#include "GuiTestSupport.h"
#include "HudTestSupport.h"
#include "editor/PluginEditor.h"
#include "hud/HalcLookAndFeel.h"
#include "hud/HudLookAndFeel.h"
#include "hud/HudTheme.h"
#include "hud/PillLookAndFeel.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

namespace HT = core::HudTheme;

namespace
{
struct DefaultThemeAfter
{
    ~DefaultThemeAfter() { halc::Col::apply (halc::Theme::halcyra()); }
};

// A button of 80 x 30 in one state, painted with `look`.
juce::Image paintButton (juce::LookAndFeel& look, bool on, bool over, bool down, const juce::String& text = "GO",
                         int w = 80, int h = 30, std::function<void (juce::TextButton&)> prepare = {})
{
    juce::TextButton b (text);
    b.setLookAndFeel (&look);
    b.setSize (w, h);
    b.setClickingTogglesState (false);
    b.setToggleState (on, juce::dontSendNotification);
    b.setState (down ? juce::Button::buttonDown : over ? juce::Button::buttonOver : juce::Button::buttonNormal);
    if (prepare)
        prepare (b);
    auto image = guitest::paintIntoImage (b);
    b.setLookAndFeel (nullptr);
    return image;
}

} // namespace

TEST (HudLook, ColourEntriesAsTheTableGivesThem)
{
    // Raw ids as the table numbers them: the framework's names must land there.
    const struct
    {
        int id;
        juce::uint32 argb;
    } table[] = {
        { 0x1000100, 0x00000000 }, { 0x1000101, 0x2E6FE3D6 }, { 0x1000102, 0xFFE8E4DA }, { 0x1000103, 0xFF6FE3D6 },
        { 0x1000700, 0xFF000000 }, { 0x1000600, 0xFFE8E4DA }, { 0x1000900, 0x2E6FE3D6 }, { 0x1000800, 0xFF6FE3D6 },
        { 0x1000b00, 0x00000000 }, { 0x1000a00, 0xFFE8E4DA }, { 0x1000c00, 0x38E8E3D9 }, { 0x1000e00, 0x8CE8E3D9 },
        { 0x1000d00, 0x00000000 }, { 0x1000f00, 0xFF6FE3D6 }, { 0x1006501, 0xFFE8E4DA }, { 0x1006502, 0xFF6FE3D6 },
        { 0x1006503, 0x80E8E4DA }, { 0x1000281, 0xFFE8E4DA }, { 0x1000200, 0x00000000 }, { 0x1000201, 0xFFE8E4DA },
        { 0x1000205, 0x38E8E3D9 }, { 0x1000206, 0xFF6FE3D6 }, { 0x1000202, 0x2E6FE3D6 }, { 0x1000204, 0xFF6FE3D6 },
        { 0x1001f00, 0xFF6FE3D6 }, { 0x1005813, 0xA6E8E4DA }, { 0x1005815, 0xFF6FE3D6 },
    };
    ASSERT_EQ (HT::LookAndFeel::colourEntries().size(), std::size (table));

    HT::LookAndFeel base;
    core::ui::PillLookAndFeel pill;
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String::toHexString (row.id));
        EXPECT_TRUE (base.isColourSpecified (row.id));
        EXPECT_EQ (base.findColour (row.id).getARGB(), row.argb);
        EXPECT_EQ (pill.findColour (row.id).getARGB(), row.argb);
    }
}

TEST (HudLook, FontsAsTheTableGivesThemWhateverSizeIsAsked)
{
    HalcyraEditor::registerTypefacesOnce();
    HT::LookAndFeel look;
    juce::TextButton button ("X");
    juce::ComboBox box;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab ("T", bar);
    const struct
    {
        const char* what;
        juce::Font font;
        float height;
        bool bold;
    } table[] = {
        { "text button", look.getTextButtonFont (button, 50), 11.0f, true },
        { "alert title", look.getAlertWindowTitleFont(), 22.0f, true },
        { "alert message", look.getAlertWindowMessageFont(), 17.0f, false },
        { "alert", look.getAlertWindowFont(), 15.0f, false },
        { "popup menu", look.getPopupMenuFont(), 12.0f, false },
        { "combo box", look.getComboBoxFont (box), 11.5f, false },
        { "tab", look.getTabButtonFont (tab, 40.0f), 11.5f, true },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        EXPECT_FLOAT_EQ (row.font.getHeight(), row.height);
        EXPECT_EQ (row.font.getTypefacePtr().get(), (row.bold ? HT::detail::boldRef() : HT::detail::regularRef()).get());
        EXPECT_FLOAT_EQ (row.font.getExtraKerningFactor(), 0.04f);
    }
}

TEST (HudLook, ButtonBackgroundInItsStates)
{
    HT::LookAndFeel look;
    const auto none = juce::Colours::transparentBlack;
    const juce::Colour red (0xFFFF0000);
    const auto tint = [red] (juce::TextButton& b) { b.getProperties().set (HT::buttonProperty::colour, (juce::int64) red.getARGB()); };
    const struct
    {
        const char* what;
        bool on, over, down;
        std::function<void (juce::TextButton&)> prepare;
        juce::Colour outline, fill;
    } cases[] = {
        { "off", false, false, false, {}, HT::Col::fgFaint, none },
        { "off, over", false, true, false, {}, HT::Col::fgDim, none },
        { "off, down", false, true, true, {}, HT::Col::fgDim, HT::Col::accentSoft },
        { "on", true, false, false, {}, HT::Col::accent, HT::Col::accentSoft },
        { "tint, on", true, false, false, tint, red, red.withAlpha ((juce::uint8) 0x73) },
        { "tint, off", false, false, false, tint, red.withAlpha ((juce::uint8) 0x66), none },
        { "tint, off, over, down", false, true, true, tint, red.withAlpha ((juce::uint8) 0x8C),
          red.withAlpha ((juce::uint8) 0x2E) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paintButton (look, c.on, c.over, c.down, "GO", 80, 30, c.prepare);
        // The outline's left edge on pixel column 0 (over the half of it the
        // fill covers), the inside away from the caption.
        EXPECT_TRUE (hudtest::showsAs (image, 0, 15, c.fill.withMultipliedAlpha (0.5f).overlaidWith (c.outline), 4));
        EXPECT_TRUE (hudtest::showsAs (image, 5, 15, c.fill));
        // The corner is cut.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    }

    // A button 1 px wide (or none) paints inside itself: a bezel of no width.
    EXPECT_EQ (HT::bezelArea (1, 30), juce::Rectangle<float> (0.5f, 0.5f, 0.0f, 29.0f));
    EXPECT_EQ (HT::bezelArea (0, 0), juce::Rectangle<float> (0.5f, 0.5f, 0.0f, 0.0f));
    // Its background drawn unclipped in the middle of a wider image leaves
    // the columns beside it bare.
    juce::TextButton thin ("GO");
    thin.setSize (1, 30);
    thin.setToggleState (true, juce::dontSendNotification);
    juce::Image beside (juce::Image::ARGB, 11, 30, true, juce::SoftwareImageType());
    {
        juce::Graphics g (beside);
        g.setOrigin ({ 5, 0 });
        look.drawButtonBackground (g, thin, {}, false, false);
    }
    EXPECT_GT (guitest::inkPixels (beside, { 5, 0, 1, 30 }, 0), 0);
    EXPECT_EQ (guitest::inkPixels (beside, { 0, 0, 5, 30 }, 0), 0);
    EXPECT_EQ (guitest::inkPixels (beside, { 6, 0, 5, 30 }, 0), 0);
}

TEST (HudLook, CaptionColourGlyphsAndTwoLines)
{
    HalcyraEditor::registerTypefacesOnce();
    HT::LookAndFeel look;
    const juce::Rectangle<int> caption (10, 5, 60, 20);

    // Plain: fg off, accent on.
    EXPECT_GT (hudtest::pixelsShowing (paintButton (look, false, false, false), caption, HT::Col::fg), 0);
    EXPECT_EQ (hudtest::pixelsShowing (paintButton (look, false, false, false), caption, HT::Col::accent), 0);
    EXPECT_GT (hudtest::pixelsShowing (paintButton (look, true, false, false), caption, HT::Col::accent.overlaidWith (HT::Col::accentSoft)), 0);

    // Glyphs fill their shape in the caption colour and draw no caption.
    const auto glyph = [] (const char* name) {
        return [name] (juce::TextButton& b) { b.getProperties().set (HT::buttonProperty::glyph, name); };
    };
    const auto stop = paintButton (look, false, false, false, "WORDS HERE", 80, 30, glyph ("stop"));
    EXPECT_TRUE (guitest::pixelIs (stop, 40, 15, HT::Col::fg, 2));
    EXPECT_TRUE (guitest::pixelIs (stop, 36, 11, HT::Col::fg, 2));  // inside the 10 x 10 square
    EXPECT_EQ (stop.getPixelAt (33, 15).getAlpha(), 0);           // left of it
    const auto play = paintButton (look, false, false, false, "WORDS HERE", 80, 30, glyph ("play"));
    EXPECT_TRUE (guitest::pixelIs (play, 37, 15, HT::Col::fg, 2));
    EXPECT_EQ (play.getPixelAt (44, 11).getAlpha(), 0); // outside the triangle's slope
    const auto other = paintButton (look, false, false, false, "GO", 80, 30, glyph ("pause"));
    EXPECT_GT (guitest::inkPixels (other, caption), 0); // any other glyph name: the caption

    // Two lines: the first word above the middle, the second below; a caption
    // whose only space is its first character stays on one line.
    const auto twoLine = [] (juce::TextButton& b) { b.getProperties().set (HT::buttonProperty::twoLine, true); };
    const juce::Rectangle<int> top (0, 0, 80, 15), bottom (0, 15, 80, 15), middleRow (0, 14, 80, 2);
    const auto split = paintButton (look, false, false, false, "add wire", 80, 30, twoLine);
    EXPECT_GT (guitest::inkPixels (split, top.withTrimmedLeft (2).withTrimmedRight (2).withTrimmedTop (2)), 0);
    EXPECT_GT (guitest::inkPixels (split, bottom.withTrimmedLeft (2).withTrimmedRight (2).withTrimmedBottom (2)), 0);
    const auto single = paintButton (look, false, false, false, " wire", 80, 30, twoLine);
    EXPECT_GT (guitest::inkPixels (single, middleRow.withTrimmedLeft (2).withTrimmedRight (2)), 0);
    EXPECT_EQ (guitest::inkPixels (single, { 2, 2, 76, 6 }), 0);
    // Without the property the same two words share one line.
    const auto plain = paintButton (look, false, false, false, "add wire");
    EXPECT_GT (guitest::inkPixels (plain, middleRow.withTrimmedLeft (2).withTrimmedRight (2)), 0);
}

TEST (HudLook, ComboBoxOutlineFollowsTheKeyboardFocus)
{
    HT::LookAndFeel look;
    juce::Component window;
    window.setSize (200, 60);
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.addItem ("ONE", 1);
    box.setBounds (10, 10, 120, 26);
    window.addAndMakeVisible (box);
    window.addToDesktop (0);
    window.setVisible (true);
    guitest::pumpMessages (100);

    const auto probe = [&box] {
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        box.getLookAndFeel().drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
        return image;
    };

    // The 1-px outline of the rectangle from 0.5 lies half on the first
    // pixel, half on the second.
    const auto edge = [] (juce::Colour c) { return c.withMultipliedAlpha (0.5f); };
    ASSERT_FALSE (box.hasKeyboardFocus (true));
    auto image = probe();
    EXPECT_TRUE (hudtest::showsAs (image, 0, 13, edge (HT::Col::fgFaint)));
    EXPECT_TRUE (hudtest::showsAs (image, 60, 0, edge (HT::Col::fgFaint)));
    EXPECT_TRUE (guitest::pixelIs (image, 4, 13, juce::Colours::transparentBlack));
    // The arrow: its top edge from x 108 to 116 at y 12, its tip at (112, 16).
    EXPECT_TRUE (hudtest::showsAs (image, 112, 13, HT::Col::fgDim));
    EXPECT_EQ (image.getPixelAt (112, 18).getAlpha(), 0);

    box.grabKeyboardFocus();
    guitest::pumpMessages (50);
    ASSERT_TRUE (box.hasKeyboardFocus (true)) << "the display gave no focus";
    image = probe();
    EXPECT_TRUE (hudtest::showsAs (image, 0, 13, edge (HT::Col::accent)));

    // The text label sits 8 in, leaves room for the arrow, in the box's text colour.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 0, 96, 26));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 11.5f);
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), box.findColour (juce::ComboBox::textColourId));

    window.removeFromDesktop();
    box.setLookAndFeel (nullptr);
}

TEST (HudLook, PopupMenuBackgroundIsBlackWithAFaintEdge)
{
    HT::LookAndFeel look;
    juce::Image image (juce::Image::ARGB, 50, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 50, 40);
    }
    EXPECT_TRUE (guitest::pixelIs (image, 25, 20, HT::Col::bg));
    EXPECT_TRUE (guitest::pixelIs (image, 0, 20, HT::Col::bg.overlaidWith (HT::Col::fgFaint), 2));
    EXPECT_TRUE (guitest::pixelIs (image, 49, 39, HT::Col::bg.overlaidWith (HT::Col::fgFaint), 2));
}

TEST (PillLook, PillsAndFieldsPlainTintedAndFocused)
{
    core::ui::PillLookAndFeel look;
    const juce::Colour blue (0xFF2040FF);
    const auto tintWith = [] (juce::Colour c) {
        return [c] (juce::TextButton& b) { b.getProperties().set (HT::buttonProperty::colour, (juce::int64) c.getARGB()); };
    };
    const struct
    {
        const char* what;
        bool on, over, down;
        std::function<void (juce::TextButton&)> prepare;
        juce::Colour fill;
    } cases[] = {
        { "off", false, false, false, {}, HT::Col::fg.withAlpha ((juce::uint8) 0x0E) },
        { "off, over", false, true, false, {}, HT::Col::fg.withAlpha ((juce::uint8) 0x17) },
        { "off, down", false, true, true, {}, HT::Col::fg.withAlpha ((juce::uint8) 0x24) },
        { "on", true, false, false, {}, HT::Col::accentSoft },
        { "tint, on", true, false, false, tintWith (blue), blue.withAlpha ((juce::uint8) 0x66) },
        { "tint, off", false, false, false, tintWith (blue), blue.withAlpha ((juce::uint8) 0x12) },
        // A tint without alpha counts as none.
        { "clear tint", false, false, false, tintWith (blue.withAlpha ((juce::uint8) 0)),
          HT::Col::fg.withAlpha ((juce::uint8) 0x0E) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = paintButton (look, c.on, c.over, c.down, "", 80, 30, c.prepare);
        EXPECT_TRUE (hudtest::showsAs (image, 40, 15, c.fill));
        EXPECT_EQ (image.getPixelAt (1, 2).getAlpha(), 0); // rounded away
    }

    // The field: a faint rounded body, an accent edge only while focused.
    juce::ComboBox box;
    box.setSize (100, 24);
    juce::Image image (juce::Image::ARGB, 100, 24, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        look.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box);
    }
    EXPECT_TRUE (hudtest::showsAs (image, 30, 12, HT::Col::fg.withAlpha ((juce::uint8) 0x0F)));
    EXPECT_TRUE (hudtest::showsAs (image, 30, 1, HT::Col::fg.withAlpha ((juce::uint8) 0x0F))); // no edge
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (hudtest::showsAs (image, 90, 12, box.findColour (juce::ComboBox::arrowColourId))); // x0 = 86
}

TEST (HalcLook, TopBarButtonsPaintInTheLivePalette)
{
    DefaultThemeAfter restore;
    halc::Col::apply (halc::Theme::halcyra());
    halc::HalcLookAndFeel look;
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), halc::Col::accent);

    const auto& moss = *halc::Theme::byName ("Moss");
    halc::Col::apply (moss);
    // Painting reads the palette as it is now, without being told.
    const auto on = paintButton (look, true, false, false);
    EXPECT_TRUE (hudtest::showsAs (on, 0, 15, halc::Col::accentSoft.withMultipliedAlpha (0.5f).overlaidWith (halc::Col::accent)));
    EXPECT_TRUE (hudtest::showsAs (on, 5, 15, halc::Col::accentSoft));
    EXPECT_GT (hudtest::pixelsShowing (on, { 10, 5, 60, 20 }, halc::Col::accent.overlaidWith (halc::Col::accentSoft)), 0);
    const auto off = paintButton (look, false, true, false);
    EXPECT_TRUE (hudtest::showsAs (off, 0, 15, halc::Col::fgDim));
    EXPECT_TRUE (guitest::pixelIs (off, 5, 15, juce::Colours::transparentBlack));

    // The entries follow only when the owner hands the palette over.
    EXPECT_NE (look.findColour (juce::TextButton::textColourOnId), halc::Col::accent);
    look.takeLivePalette();
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), halc::Col::accent);
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), halc::Col::accentSoft);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId), halc::Col::fg);
}
