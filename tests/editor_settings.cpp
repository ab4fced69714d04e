// The settings and about dialog: the dialog zoom, the theme chooser, the
// About page's fitted lists, the dialog's chrome, and the dialog as the
// editor opens it (closing, zoom, theme pick, theme file).
#include "EditorTestSupport.h"
#include "editor/SettingsDialog.h"
#include "hud/DialogZoom.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "hud/ThemesPanel.h"
#include "util/SafeXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace HT = core::HudTheme;
using core::ui::DisplayArea;

// Everything painted later reads the live palette: leave the default in force.
struct DefaultThemeAfter
{
    // Runs as the test ends. The tests declare this object before their window or panel, and C++
    // destroys locals in reverse order, so the palette goes back only after those are gone and
    // cannot change beneath one still in use.
    ~DefaultThemeAfter() { halc::Col::apply (halc::Theme::halcyra()); }
};

// The name has to be one that byName finds, because its result is dereferenced without a check.
// The reference refers to the theme itself, so a test that wants to alter one copies it first.
const halc::Theme& builtIn (const char* name)
{
    return *halc::Theme::byName (name);
}

// Whether some pixel of `area` is within `tolerance` of `colour`.
bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // The scan takes `area` as half open, in image pixels, and stops at the first match. An empty
    // area has no pixel to try and gives false, so an EXPECT_FALSE on one proves nothing about the
    // painting.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (guitest::colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
    return false;
}

// The dialog inside a window, zoomed or not.
core::SettingsAboutDialog* dialogIn (juce::DialogWindow& window)
{
    // The content is the dialog itself at zoom 1 and a wrapper holding it as its one child at a
    // larger zoom. A null content passes through the cast as null, fails the check below it and
    // ends in the null return.
    auto* content = window.getContentComponent();
    if (auto* dialog = dynamic_cast<core::SettingsAboutDialog*> (content))
        return dialog;
    if (content != nullptr && content->getNumChildComponents() == 1)
        return dynamic_cast<core::SettingsAboutDialog*> (content->getChildComponent (0));
    return nullptr;
}

bool noDialogLeft()
{
    // Closing takes effect through the message loop, so this pumps messages until no dialog window
    // is found. False means the wait ended with one still open.
    return guitest::pumpUntil ([] { return guitest::openDialogWindow() == nullptr; });
}

// Closes whatever dialog a test left open, so the next one starts clean.
struct DialogsClosedAfter
{
    ~DialogsClosedAfter()
    {
        // Each round must get rid of one window or the loop would not end. A window that survives
        // its own close button and the wait is therefore deleted directly, and the search starts
        // again.
        while (auto* window = guitest::openDialogWindow())
        {
            window->closeButtonPressed();
            if (! noDialogLeft())
                delete window;
        }
    }
};

// A tab's info with texts long enough to wrap at the dialog's width.
core::AppInfo sampleInfo (bool tips = true, bool features = true)
{
    // Turning off a flag leaves that list empty, which lets the tests measure the tips and the
    // features apart. The number at the end of each text keeps the items distinct.
    core::AppInfo info;
    info.name = "Halcyra";
    info.version = "9.8.7";
    if (tips)
        for (int i = 0; i < 5; ++i)
            info.tips.add ("A tip that runs on for a while so that it needs a second line at the larger sizes " + juce::String (i));
    if (features)
        for (int i = 0; i < 4; ++i)
            info.features.add ("A feature told in a few words " + juce::String (i));
    return info;
}
} // namespace

//==============================================================================
// The dialog zoom

TEST (DialogZoom, FollowsTheLauncherScaleWithinItsDisplay)
{
    using T = juce::AffineTransform;
    // Each entry gives the display's total area, then its user area. The user area is 1170 high,
    // so a 700 high dialog may grow to 0.9 * 1170 / 700 = 1.504, just enough to leave the 1.5
    // cases unlimited.
    const std::vector<DisplayArea> big { { { 0, 0, 1920, 1200 }, { 0, 0, 1920, 1170 } } };
    const std::vector<DisplayArea> small { { { 0, 0, 1600, 1000 }, { 0, 0, 1600, 1000 } } };
    // Here the limit is 0.9 * 500 / 700 = 0.64. The zoom does not follow it down but stops at 1,
    // so the dialog keeps its natural size even where that is larger than the display.
    const std::vector<DisplayArea> tiny { { { 0, 0, 800, 500 }, { 0, 0, 800, 500 } } };
    // Two displays side by side; a 100 x 100 dialog at scale 3 is held to
    // 1.8 by the left one's user area and to 2.7 by the right one's.
    const DisplayArea leftOne { { 0, 0, 1000, 1000 }, { 0, 0, 1000, 200 } };
    // The limits come from the user areas' heights: 0.9 * 200 / 100 = 1.8 for the left display and
    // 0.9 * 300 / 100 = 2.7 here. As the two differ, the result shows which display was picked.
    const DisplayArea rightOne { { 1000, 0, 1000, 1000 }, { 1000, 0, 1000, 300 } };
    // Both orders are needed because the order decides ties and misses. Only the case with a clear
    // largest overlap has to give the same answer for both.
    const std::vector<DisplayArea> leftRight { leftOne, rightOne }, rightLeft { rightOne, leftOne };
    const juce::Rectangle<int> editor (100, 100, 900, 600);
    const float inf = std::numeric_limits<float>::infinity();

    // The uneven pair 2.0 and 1.125 counts as the square root of their product, 1.5, and not as
    // their mean, 1.5625. The bounds at 900, 300 wide, overlap the left display by 100 px and the
    // right one by 200; those at 950 overlap each by 50, a tie.
    const struct
    {
        const char* what;
        // The transforms of the components around the launcher. Their scales multiply, so 1.2 and
        // 1.25 in one chain ask for 1.5.
        std::vector<T> chain;
        juce::Rectangle<int> bounds;
        std::vector<DisplayArea> displays;
        int w, h;
        // Expected values stay at 1 for a scale of 1.01 but follow one of 1.02, so a tiny
        // deviation from 1 does not count as zoom. Shrunk chains, empty or negative sizes and
        // infinite scales give 1 as well.
        float expected;
    } cases[] = {
        { "unscaled", {}, editor, big, 600, 700, 1.0f },
        { "identities only", { T(), T() }, editor, big, 600, 700, 1.0f },
        { "scaled by 1.01", { T::scale (1.01f) }, editor, big, 600, 700, 1.0f },
        { "scaled by 1.02", { T::scale (1.02f) }, editor, big, 600, 700, 1.02f },
        { "shrunk", { T::scale (0.5f) }, editor, big, 600, 700, 1.0f },
        { "1.5 on a small display", { T::scale (1.5f) }, editor, small, 600, 700, 0.9f * 1000.0f / 700.0f },
        { "1.5 over two ancestors", { T(), T::scale (1.2f), T::scale (1.25f) }, editor, big, 600, 700, 1.5f },
        { "mirrored and turned", { T::scale (-1.5f, 1.5f).rotated (0.7f) }, editor, big, 600, 700, 1.5f },
        { "uneven axes", { T::scale (2.0f, 1.125f) }, editor, big, 600, 700, 1.5f },
        { "pushed below 1", { T::scale (2.0f) }, editor, tiny, 600, 700, 1.0f },
        { "zero width", { T::scale (1.5f) }, editor, big, 0, 700, 1.0f },
        { "zero height", { T::scale (1.5f) }, editor, big, 600, 0, 1.0f },
        { "negative size", { T::scale (1.5f) }, editor, big, -600, 700, 1.0f },
        { "not finite", { T::scale (inf) }, editor, big, 600, 700, 1.0f },
        { "most overlap wins", { T::scale (3.0f) }, { 900, 0, 300, 100 }, leftRight, 100, 100, 2.7f },
        { "most overlap wins, either order", { T::scale (3.0f) }, { 900, 0, 300, 100 }, rightLeft, 100, 100, 2.7f },
        { "a tie goes to the later display", { T::scale (3.0f) }, { 950, 0, 100, 100 }, leftRight, 100, 100, 2.7f },
        { "a tie goes to the later, reversed", { T::scale (3.0f) }, { 950, 0, 100, 100 }, rightLeft, 100, 100, 1.8f },
        { "no overlap: the last display", { T::scale (3.0f) }, { 5000, 0, 10, 10 }, leftRight, 100, 100, 2.7f },
        { "no overlap: the last, reversed", { T::scale (3.0f) }, { 5000, 0, 10, 10 }, rightLeft, 100, 100, 1.8f },
        { "no displays: the scale", { T::scale (3.0f) }, editor, {}, 600, 700, 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (core::ui::dialogZoom (c.chain, c.bounds, c.displays, c.w, c.h), c.expected, 1.0e-4f);
    }
    // The limited case again with its result as a plain number: 0.9 * 1000 / 700 = 1.2857. The
    // width would have allowed 0.9 * 1600 / 600 = 2.4, so the height decides.
    EXPECT_NEAR (core::ui::dialogZoom ({ T::scale (1.5f) }, editor, small, 600, 700), 1.2857f, 1.0e-4f);
}

// Uses real components, so the result also depends on the machine's display. At 100 x 100, a zoom
// of 1.8 needs a user area of at least 200 px each way, as 0.9 * 200 / 100 = 1.8.
TEST (DialogZoom, ReadsTheRealComponentChain)
{
    // A dialog small enough that the display does not limit it.
    juce::Component outer, middle, launcher;
    outer.addAndMakeVisible (middle);
    middle.addAndMakeVisible (launcher);
    outer.setBounds (0, 0, 400, 300);
    middle.setBounds (0, 0, 400, 300);
    launcher.setBounds (10, 10, 200, 100);

    // With no launcher there is no chain to read, and the zoom is 1.
    EXPECT_FLOAT_EQ (core::ui::dialogZoomFor (nullptr, 100, 100), 1.0f);
    EXPECT_FLOAT_EQ (core::ui::dialogZoomFor (&launcher, 100, 100), 1.0f);
    middle.setTransform (juce::AffineTransform::scale (1.5f));
    EXPECT_NEAR (core::ui::dialogZoomFor (&launcher, 100, 100), 1.5f, 1.0e-4f);
    // The transform sits two levels above the launcher and multiplies with the one on its parent:
    // 1.5 * 1.2 = 1.8. The launcher has no transform of its own.
    outer.setTransform (juce::AffineTransform::scale (1.2f));
    EXPECT_NEAR (core::ui::dialogZoomFor (&launcher, 100, 100), 1.8f, 1.0e-4f);
}

TEST (DialogZoom, WrapperOwnsTheContentAndShowsItScaled)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (600, 700);
    // Taken before the content is moved into the wrapper. A SafePointer turns null when its
    // component is deleted, which is how the end of the test sees that the wrapper deleted what it
    // owned.
    juce::Component::SafePointer<juce::Component> watch (content.get());
    auto wrapper = std::make_unique<core::ui::ZoomedDialogContent> (std::move (content), 1.25f);

    // The wrapper takes the scaled size, 600 * 1.25 = 750 by 700 * 1.25 = 875, so that a window
    // fitted to it has room for the enlarged content.
    EXPECT_EQ (wrapper->getWidth(), 750);
    EXPECT_EQ (wrapper->getHeight(), 875);
    ASSERT_EQ (wrapper->getNumChildComponents(), 1);
    EXPECT_EQ (wrapper->getChildComponent (0), watch.getComponent());
    EXPECT_TRUE (watch->isVisible());
    EXPECT_TRUE (watch->getTransform() == juce::AffineTransform::scale (1.25f));
    // The content keeps its unscaled bounds, since getBounds leaves the transform out. Its layout
    // works at 600 x 700 whatever the zoom.
    EXPECT_EQ (watch->getBounds(), juce::Rectangle<int> (0, 0, 600, 700));

    wrapper.reset();
    EXPECT_EQ (watch.getComponent(), nullptr);
}

//==============================================================================
// The theme chooser

TEST (ThemesPanel, SelectsTheCurrentThemeWithoutReportingIt)
{
    DefaultThemeAfter restore;
    const auto& themes = halc::Theme::builtIns();
    for (int i = 0; i < halc::Theme::numBuiltIns; ++i)
    {
        SCOPED_TRACE (themes[(size_t) i].name);
        // The theme must be in force before the panel is built, because the panel picks its
        // initial selection from the live palette.
        halc::Col::apply (themes[(size_t) i]);
        halc::ThemesPanel panel;
        int reports = 0;
        panel.onThemeChosen = [&] (const halc::Theme&) { ++reports; };
        // Gives a notification posted during construction the chance to arrive. Without the wait,
        // the count of zero would not rule out a late report.
        guitest::pumpMessages (30);
        // Item ids run one ahead of the theme index, since a ComboBox keeps id 0 for no selection.
        // The first theme has id 1.
        EXPECT_EQ (panel.themeBox.getSelectedId(), i + 1);
        EXPECT_EQ (reports, 0);
        ASSERT_EQ (panel.themeBox.getNumItems(), halc::Theme::numBuiltIns);
        EXPECT_EQ (panel.themeBox.getItemText (i), themes[(size_t) i].name);
    }

    // A current theme that is none of the built-ins selects nothing.
    auto odd = builtIn ("Frost");
    // One changed colour is enough to match no built-in, although the copy still bears the name
    // Frost. The match goes by the theme's contents, not by its name alone.
    odd.wind = juce::Colours::red;
    halc::Col::apply (odd);
    halc::ThemesPanel panel;
    EXPECT_EQ (panel.themeBox.getSelectedId(), 0);
}

TEST (ThemesPanel, ReportsEachNewChoiceOnce)
{
    DefaultThemeAfter restore;
    halc::Col::apply (builtIn ("Frost"));
    halc::ThemesPanel panel;
    std::vector<juce::String> reported;
    panel.onThemeChosen = [&] (const halc::Theme& t) {
        // The theme handed over must equal the built-in of the same name, so a receiver can apply
        // it as it is.
        EXPECT_TRUE (t == *halc::Theme::byName (t.name));
        reported.push_back (t.name);
    };

    panel.themeBox.setSelectedId (2, juce::sendNotificationSync); // Dusk
    panel.themeBox.setSelectedId (2, juce::sendNotificationSync); // the same again: no change
    panel.themeBox.setSelectedId (6, juce::sendNotificationSync); // Mono
    panel.themeBox.setSelectedId (0, juce::sendNotificationSync); // nothing selected
    // Four calls give two reports: the repeated id 2 is no change, and id 0 leaves no theme to
    // report.
    EXPECT_EQ (reported, (std::vector<juce::String> { "Dusk", "Mono" }));

    // Unbound, a choice only repaints the panel.
    panel.onThemeChosen = nullptr;
    panel.themeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.themeBox.getSelectedId(), 3);
    // The palette is still Frost after the pick. The panel only reports a choice; applying it is
    // left to whoever binds onThemeChosen.
    EXPECT_TRUE (halc::Col::currentRef() == builtIn ("Frost"));
}

TEST (ThemesPanel, PlacesItsChoiceBoxInTheInnerArea)
{
    // The margins are 20 px at the sides and 15 at top and bottom, and the box starts 36 px into
    // the inner area. At 300 x 100 the width is the smaller of 340 and 260, and the height is what
    // remains above the bottom margin: 85 - 51 = 34. Sizes stop at zero, as at 30 x 20.
    const struct
    {
        int w, h;
        juce::Rectangle<int> box;
    } cases[] = {
        { 590, 615, { 20, 51, 340, 38 } }, // the dialog's page
        { 300, 100, { 20, 51, 260, 34 } }, // narrow and short: inner 260 x 70
        { 600, 60, { 20, 45, 340, 0 } },   // inner height 30, all of it the heading's
        { 30, 20, { 20, 15, 0, 0 } },      // nothing inside
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        halc::ThemesPanel panel;
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.themeBox.getBounds(), c.box);
    }
}

TEST (ThemesPanel, ShowsTheCurrentThemesSkyAndInks)
{
    DefaultThemeAfter restore;
    // A 560 x 615 panel: inner width 520, columns of 260; the preview band
    // from 153 to 283, the swatch band from 303, swatch rows 46 apart.
    for (const char* name : { "Halcyra", "Frost", "Desert" })
    {
        SCOPED_TRACE (name);
        const auto& theme = builtIn (name);
        halc::Col::apply (theme);
        halc::ThemesPanel panel;
        panel.setSize (560, 615);
        const auto image = guitest::paintIntoImage (panel);

        // The labels are painted in the foreground at alpha 0xBF, about 75 percent, so the colour
        // to look for is that ink blended over the ground.
        const auto labelInk = HT::Col::bg.overlaidWith (HT::Col::fg.withAlpha ((juce::uint8) 0xBF));
        const juce::Colour inks[] = { theme.wind, theme.rain, theme.insects, theme.water, theme.horizon, theme.touch };
        for (int i = 0; i < 6; ++i)
        {
            // Two columns by three rows, filled across first. Item 5 has x = 20 + 260 = 280 and
            // top = 303 + 6 + 92 = 401. Swatches are 44 x 34, so (x + 22, top + 17) is the middle,
            // clear of the edges.
            const int x = 20 + (i % 2) * 260, top = 303 + 6 + 46 * (i / 2);
            EXPECT_TRUE (guitest::pixelIs (image, x + 22, top + 17, inks[i]));
            // The label 12 px right of the swatch.
            EXPECT_TRUE (anyPixelNear (image, { x + 44 + 12, top, 100, 34 }, labelInk, 40));
            // The wide tolerance makes this the stricter check: not even a faint, antialiased bit
            // of the label may fall in the gap between swatch and text.
            EXPECT_FALSE (anyPixelNear (image, { x + 44, top, 12, 34 }, labelInk, 150));
        }
        // The sky: night at the left, day at the right, ground at the foot.
        EXPECT_TRUE (guitest::pixelIs (image, 23, 160, theme.skyNight, 5));
        // The inner area runs from x = 20 to 540, so 23 and 536 lie just inside the two ends of
        // the sky, where the colours are closest to pure night and day. The tolerance of 5 allows
        // for the blend.
        EXPECT_TRUE (guitest::pixelIs (image, 536, 160, theme.skyDay, 5));
        EXPECT_TRUE (guitest::pixelIs (image, 278, 280, theme.skyGround, 5));
        // The chrome keeps the fixed palette.
        EXPECT_TRUE (guitest::pixelIs (image, 555, 5, HT::Col::bg));
    }
}

TEST (ThemesPanel, ShortOrNarrowPanelsCutWhatDoesNotFit)
{
    DefaultThemeAfter restore;
    const auto& theme = builtIn ("Moss");
    halc::Col::apply (theme);

    // 358 high: the inner area ends at 343, 40 px into the swatch band. The
    // first row of swatches shows; the second would start at 357.
    halc::ThemesPanel shortPanel;
    shortPanel.setSize (560, 358);
    const auto cut = guitest::paintIntoImage (shortPanel);
    // The middle of the first swatch: 20 + 22 across and 309 + 17 down. The x of 302 used below is
    // the same spot in the second column.
    EXPECT_TRUE (guitest::pixelIs (cut, 42, 326, theme.wind));
    EXPECT_TRUE (guitest::pixelIs (cut, 42, 357, HT::Col::bg));
    EXPECT_TRUE (guitest::pixelIs (cut, 302, 357, HT::Col::bg));

    // Narrower than its margins: everything is zero wide.
    halc::ThemesPanel narrow;
    // Two side margins of 20 px need 40, so a width of 36 leaves less than nothing, which has to
    // be treated as zero.
    narrow.setSize (36, 615);
    const auto empty = guitest::paintIntoImage (narrow);
    EXPECT_FALSE (anyPixelNear (empty, empty.getBounds(), theme.wind, 40));
    EXPECT_FALSE (anyPixelNear (empty, empty.getBounds(), HT::Col::fg, 200));
}

//==============================================================================
// The About page

TEST (AboutTab, ShrinksTheListsStepByStepDownTo9_5)
{
    const core::AboutTab tab (sampleInfo());
    const int width = 590;
    // The lists have 24 px free on each side, so a tab of 590 gives them 542. Only the width
    // matters for measuring, hence the zero height.
    const juce::Rectangle<int> column (0, 0, width - 48, 0);

    // At each size the lists take more room than at the next smaller one,
    // and a tab exactly tall enough for a size gets that size.
    for (int halfPoints = 32; halfPoints >= 20; --halfPoints)
    {
        // Counting in half points keeps the steps exact. The loop covers 16.0 down to 10.0 and
        // compares each size with the next smaller one, so 9.5 is reached only as that smaller
        // neighbour.
        const float f = 0.5f * (float) halfPoints;
        SCOPED_TRACE (f);
        // With no target to draw on, the call serves to measure: it returns the height that both
        // lists take at this size.
        const int needed = tab.flowLists (nullptr, column, f);
        EXPECT_GT (needed, tab.flowLists (nullptr, column, f - 0.5f));
        // The tab spends 162 px of its height outside the lists. With exactly the needed room on
        // top of that the size fits, and one pixel less drops it by half a point.
        EXPECT_FLOAT_EQ (tab.listSize (width, 162 + needed), f);
        EXPECT_FLOAT_EQ (tab.listSize (width, 162 + needed - 1), f - 0.5f);
    }
    EXPECT_FLOAT_EQ (tab.listSize (width, 2000), 16.0f);
    // A height of 100 is less than the 162 px spent elsewhere, so there is no room at all. The
    // size stops at its lower limit instead of shrinking further.
    EXPECT_FLOAT_EQ (tab.listSize (width, 100), 9.5f);
    EXPECT_FLOAT_EQ (tab.listSize (0, 100), 9.5f);
}

TEST (AboutTab, DrawsTheListsAt9_5EvenWhenTheyDoNotFit)
{
    core::AboutTab tab (sampleInfo());
    tab.setSize (590, 260);
    // The checks below use positions worked out for 9.5, so the test stops here if the tab chose
    // another size. At 260 high the lists have only 260 - 162 = 98 px.
    ASSERT_FLOAT_EQ (tab.listSize (590, 260), 9.5f);
    const auto image = guitest::paintIntoImage (tab);
    const float f = 9.5f;
    // The label "1." in the accent, under the heading; text to its right.
    const auto firstItem = juce::Rectangle<float> (24.0f, 122.0f + 2.0f * f, 1.9f * f, 1.3f * f).toNearestInt();
    // The heading takes two font sizes, 19 px, so the first item starts at 122 + 19 = 141. Its
    // label column is 1.9 * 9.5, about 18 px wide, and the text is looked for from 20 px in,
    // beyond the label.
    EXPECT_TRUE (anyPixelNear (image, firstItem, HT::Col::accent, 60));
    const auto textInk = HT::Col::bg.overlaidWith (HT::Col::fg.withAlpha ((juce::uint8) 0xBF));
    EXPECT_TRUE (anyPixelNear (image, { 24 + 20, 122 + 19, 300, 12 }, textInk, 60));
}

TEST (AboutTab, WithoutTipsOnlyTheFeaturesShowFromTheTop)
{
    const juce::Rectangle<int> column (0, 0, 542, 0);
    const core::AboutTab both (sampleInfo()), tipsOnly (sampleInfo (true, false)), featuresOnly (sampleInfo (false, true)),
        neither (sampleInfo (false, false));
    for (float f : { 16.0f, 12.5f, 9.5f })
    {
        SCOPED_TRACE (f);
        const int whole = both.flowLists (nullptr, column, f);
        // One pixel of difference is allowed because each call returns a whole number: two
        // separately rounded heights need not add up to the rounded whole.
        EXPECT_NEAR (tipsOnly.flowLists (nullptr, column, f) + featuresOnly.flowLists (nullptr, column, f), whole, 1);
        EXPECT_LT (featuresOnly.flowLists (nullptr, column, f), whole);
        EXPECT_EQ (neither.flowLists (nullptr, column, f), 0);
    }

    // The features' heading at the top of the list area, the first bullet
    // one heading below it.
    core::AboutTab tab (sampleInfo (false, true));
    tab.setSize (590, 645);
    const float f = tab.listSize (590, 645);
    // The dot's position depends on the font size, so a different size would move it away from the
    // pixel tested below.
    ASSERT_FLOAT_EQ (f, 16.0f);
    const auto image = guitest::paintIntoImage (tab);
    const float d = std::max (0.35f * f, 3.0f);
    // At 16 the dot is 0.35 * 16 = 5.6 px across. Its middle lies at x = 24 + 4.8 + 2.8 = 31.6 and
    // y = 122 + 32 + 9.92 = 163.92, which truncate to pixel (31, 163).
    const int dotX = (int) (24.0f + 0.3f * f + 0.5f * d), dotY = (int) (122.0f + 2.0f * f + 0.62f * f);
    EXPECT_TRUE (guitest::pixelIs (image, dotX, dotY, HT::Col::accent, 8));
    EXPECT_TRUE (anyPixelNear (image, { 24, 122, 200, 18 }, HT::Col::fg, 60));
}

//==============================================================================
// The dialog

TEST (SettingsDialog, LaysOutItsTabsAndButton)
{
    // A null page gets no tab. The sizes stay the same in every case, so the dialog's layout does
    // not depend on which pages it is given.
    const struct
    {
        const char* what;
        bool settings, about;
        juce::StringArray tabs;
    } cases[] = {
        { "both pages", true, true, { "Settings", "About" } },
        { "the about page only", false, true, { "About" } },
        { "no pages", false, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        core::SettingsAboutDialog dialog (c.settings ? std::make_unique<juce::Component>() : nullptr,
                                          c.about ? std::make_unique<juce::Component>() : nullptr);
        EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 600, 700));
        EXPECT_EQ (dialog.getTabs().getBounds(), juce::Rectangle<int> (5, 5, 590, 645));
        EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (250, 658, 100, 30));
        EXPECT_EQ (dialog.getCloseButton().getButtonText(), "Close");
        EXPECT_EQ (dialog.getTabs().getTabNames(), c.tabs);
        EXPECT_EQ (dialog.getTabs().getTabBarDepth(), 30);
        // The first tab is in front from the start. Without tabs the index is -1, which is JUCE's
        // value for none.
        EXPECT_EQ (dialog.getTabs().getCurrentTabIndex(), c.tabs.isEmpty() ? -1 : 0);
        for (int i = 0; i < c.tabs.size(); ++i)
            EXPECT_EQ (dialog.getTabs().getTabBackgroundColour (i), HT::Col::bg);
        EXPECT_NE (dynamic_cast<HT::LookAndFeel*> (&dialog.getLookAndFeel()), nullptr);
    }

    core::SettingsAboutDialog dialog (std::make_unique<juce::Component>(), std::make_unique<juce::Component>());
    dialog.openOnTab ("About");
    EXPECT_EQ (dialog.getTabs().getCurrentTabName(), "About");
    dialog.openOnTab ("Wires");
    // An unknown tab name leaves the current page in front.
    EXPECT_EQ (dialog.getTabs().getCurrentTabName(), "About");

    // Smaller than its margins, nothing goes negative.
    dialog.setSize (8, 40);
    EXPECT_EQ (dialog.getTabs().getBounds(), juce::Rectangle<int> (5, 5, 0, 0));
    // The button is centred on the tabs' area and starts 8 px below it: 5 + (0 - 100) / 2 = -45
    // and 5 + 0 + 8 = 13. The same sum at full size gives 5 + (590 - 100) / 2 = 250 and 5 + 645 +
    // 8 = 658.
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (-45, 13, 100, 30));
}

TEST (SettingsDialog, TabsArePaintedInTheHudLook)
{
    core::SettingsAboutDialog dialog (std::make_unique<juce::Component>(), std::make_unique<juce::Component>());
    auto& bar = dialog.getTabs().getTabbedButtonBar();
    const auto image = guitest::paintIntoImage (dialog);
    const auto tabArea = [&] (int i) {
        auto* button = bar.getTabButton (i);
        // The buttons report their area in their own coordinates, while the image is in the
        // dialog's, so the area is converted before any pixel is read.
        return dialog.getLocalArea (button, button->getActiveArea());
    };
    const auto front = tabArea (0), back = tabArea (1);
    const auto bg = HT::Col::bg, onFront = bg.overlaidWith (HT::Col::accentSoft);

    // Each tab a bezel: the front one outlined in the accent over its soft
    // fill, the other outlined faintly on the dialog's black. Nothing grey:
    // no gradient, no shadow.
    const int midY = front.getCentreY();
    EXPECT_TRUE (guitest::pixelIs (image, front.getX(), midY, HT::Col::accent, 2));
    EXPECT_TRUE (guitest::pixelIs (image, front.getX() + 3, midY, onFront, 2));
    EXPECT_TRUE (guitest::pixelIs (image, front.getX() + 10, front.getBottom() - 3, onFront, 2));
    EXPECT_TRUE (guitest::pixelIs (image, back.getX(), midY, bg.overlaidWith (HT::Col::fgFaint), 2));
    // Zero tolerance: the tab behind must show exactly the dialog's ground, so even a faint fill
    // would fail.
    EXPECT_TRUE (guitest::pixelIs (image, back.getX() + 3, midY, bg, 0));
    EXPECT_TRUE (guitest::pixelIs (image, back.getRight() + 20, midY, bg, 0)); // the bar beyond the tabs
    // The hairline under the bar, where the pages begin.
    EXPECT_TRUE (guitest::pixelIs (image, back.getRight() + 20, front.getBottom() - 1, bg.overlaidWith (HT::Col::fgFaint), 2));

    // The captions in the HUD's typeface, upper case: the front one's accent
    // ink spans the width of "SETTINGS" in the bold mono face at 11.5; the
    // other's in the dimmed foreground, as wide as "ABOUT".
    const auto inkSpan = [&] (juce::Rectangle<int> area, juce::Colour over, juce::Colour ink) {
        // Finds the leftmost and rightmost pixel close to the full ink. The 4 px inset keeps out
        // the outline, which on the front tab has the same accent colour as the caption and would
        // stretch the span to the whole tab.
        int lo = std::numeric_limits<int>::max(), hi = -1;
        const auto full = over.overlaidWith (ink);
        for (int y = area.getY() + 4; y < area.getBottom() - 4; ++y)
            for (int x = area.getX() + 4; x < area.getRight() - 4; ++x)
                if (guitest::colourDistance (image.getPixelAt (x, y), full) <= 40)
                {
                    lo = std::min (lo, x);
                    hi = std::max (hi, x);
                }
        // If no pixel matched, this is -1 minus the largest int plus 1, which still fits an int.
        // The result is hugely negative and fails the width check.
        return hi - lo + 1;
    };
    const auto font = HT::monoFont (11.5f, true);
    // Three pixels of slack cover the space beside the outer letters and their antialiased edges,
    // which are too faint to count as ink.
    const auto near = [] (int span, float width) { return std::abs ((float) span - width) <= 3.0f; };
    const int settingsSpan = inkSpan (front, onFront, HT::Col::accent);
    EXPECT_TRUE (near (settingsSpan, font.getStringWidthFloat ("SETTINGS"))) << settingsSpan;
    // The caption behind is the foreground at alpha 0xA6, about 65 percent, here over the plain
    // ground since that tab has no fill.
    const int aboutSpan = inkSpan (back, bg, HT::Col::fg.withAlpha ((juce::uint8) 0xA6));
    EXPECT_TRUE (near (aboutSpan, font.getStringWidthFloat ("ABOUT"))) << aboutSpan;
    // Each tab is as wide as its caption and a margin.
    EXPECT_EQ (front.getWidth(), (int) std::ceil (font.getStringWidthFloat ("SETTINGS")) + 28);
}

TEST (SettingsDialog, CloseOutsideADialogWindowEndsTheParentsModalState)
{
    juce::Component holder;
    holder.setSize (700, 800);
    holder.addToDesktop (0);
    // The test owns this dialog: adding it to the holder does not hand over ownership. It is
    // deleted by hand below, while the holder still exists, and takes itself out of its parent as
    // it goes.
    auto* dialog = new core::SettingsAboutDialog (nullptr, nullptr);
    holder.addAndMakeVisible (dialog);
    holder.enterModalState (false);
    ASSERT_TRUE (holder.isCurrentlyModal());
    dialog->getCloseButton().triggerClick();
    // triggerClick posts the click instead of running it at once, so the modal state ends only
    // when messages are pumped.
    EXPECT_TRUE (guitest::pumpUntil ([&] { return ! holder.isCurrentlyModal(); }));
    delete dialog;

    // Alone, a close does nothing.
    core::SettingsAboutDialog alone (nullptr, nullptr);
    // With neither a dialog window nor a parent there is nothing to end, and the call must simply
    // return.
    alone.close();
}

//==============================================================================
// The dialog as the editor opens it

TEST (EditorSettings, EitherMarkOpensTheDialogAndEscapeOrCloseClosesIt)
{
    edtest::Window w;
    // Declared after the window so that it is destroyed first: a dialog left by a failed check is
    // closed while the editor that opened it is still there.
    DialogsClosedAfter tidy;
    const auto clickWordmark = [&] {
        auto* mark = dynamic_cast<HalcyraEditor::Wordmark*> (w.child ("wordmark"));
        // An ASSERT inside a lambda returns only from the lambda. If the mark is missing, the test
        // goes on and stops at the check that a dialog window has opened.
        ASSERT_NE (mark, nullptr);
        EXPECT_TRUE (mark->pointerUp ({ 2, 2 }, 0, 0.0));
    };
    const auto clickNowMark = [&] {
        auto* mark = dynamic_cast<halc::NowMark*> (w.child ("nowMark"));
        ASSERT_NE (mark, nullptr);
        EXPECT_TRUE (mark->pointerUp ({ 2, 2 }, 0, 0.0));
    };
    const auto pressEscape = [] (juce::DialogWindow& window, core::SettingsAboutDialog&) {
        ASSERT_NE (window.getPeer(), nullptr);
        // The key goes in at the window's peer, so it travels the same way as a real key press and
        // also tests that Escape reaches the dialog from there.
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    };
    const auto pressClose = [] (juce::DialogWindow&, core::SettingsAboutDialog& dialog) {
        dialog.getCloseButton().triggerClick();
    };
    const struct
    {
        const char* what;
        std::function<void()> open;
        std::function<void (juce::DialogWindow&, core::SettingsAboutDialog&)> close;
    } cases[] = {
        { "wordmark, Escape", clickWordmark, pressEscape },
        { "now mark, Close", clickNowMark, pressClose },
        { "wordmark, Close", clickWordmark, pressClose },
        { "now mark, Escape", clickNowMark, pressEscape },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs a clean start, or it would find the previous case's window and pass
        // without opening one.
        ASSERT_EQ (guitest::openDialogWindow(), nullptr);
        c.open();
        auto* window = guitest::openDialogWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Halcyra Settings");
        EXPECT_FALSE (window->isResizable());
        EXPECT_FALSE (window->isUsingNativeTitleBar());
        EXPECT_TRUE (window->isCurrentlyModal());
        // The editor at its natural scale or below: the dialog unwrapped.
        auto* dialog = dynamic_cast<core::SettingsAboutDialog*> (window->getContentComponent());
        ASSERT_NE (dialog, nullptr);
        // The content sits below the title bar inside its window, so the origin is removed and
        // only the size compared.
        EXPECT_EQ (dialog->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 600, 700));
        EXPECT_EQ (dialog->getTabs().getCurrentTabName(), "Settings");
        EXPECT_NE (dynamic_cast<halc::ThemesPanel*> (dialog->getSettingsPage()), nullptr);
        auto* about = dynamic_cast<core::AboutTab*> (dialog->getAboutPage());
        ASSERT_NE (about, nullptr);
        EXPECT_EQ (about->getInfo().name, "Halcyra");
        EXPECT_EQ (about->getInfo().version, "0.1.0");
        EXPECT_EQ (about->getInfo().tips[0],
                   "Press PLAY - the world is already weathering, you just let it reach your ears");
        EXPECT_EQ (about->getInfo().features[5], "World themes (Settings tab)");
        guitest::pumpMessages (50);

        c.close (*window, *dialog);
        EXPECT_TRUE (noDialogLeft());
    }
}

TEST (EditorSettings, ZoomedEditorShowsTheDialogEnlarged)
{
    edtest::Window w;
    DialogsClosedAfter tidy;
    // The design size is 1200 x 700, and 1.5 times that is 1800 x 1050. Both sides grow alike, so
    // the scale is the same by width and by height.
    w.editor->setSize (1800, 1050); // 1.5 times the design size
    ASSERT_NEAR (w.editor->getScale(), 1.5f, 1.0e-4f);
    w.editor->openSettingsDialog();
    auto* window = guitest::openDialogWindow();
    ASSERT_NE (window, nullptr);
    auto* wrapper = dynamic_cast<core::ui::ZoomedDialogContent*> (window->getContentComponent());
    ASSERT_NE (wrapper, nullptr);
    auto* dialog = dialogIn (*window);
    ASSERT_NE (dialog, nullptr);

    // The editor's scale, unless this display's user area holds it lower.
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // On a user area of 1920 x 1040, for example, the height limits the zoom to 0.9 * 1040 / 700 =
    // 1.337, and the wrapper becomes 802 x 936.
    const float expected = std::min ({ 1.5f, 0.9f * (float) user.getWidth() / 600.0f,
                                       0.9f * (float) user.getHeight() / 700.0f });
    // Needs a display whose user area is more than about 667 x 778, that is 600 / 0.9 by 700 /
    // 0.9. On a smaller one the zoom would be 1, with no wrapper to test.
    ASSERT_GT (expected, 1.0f);
    EXPECT_TRUE (dialog->getTransform() == juce::AffineTransform::scale (expected));
    EXPECT_EQ (wrapper->getWidth(), (int) std::lround (600.0f * expected));
    EXPECT_EQ (wrapper->getHeight(), (int) std::lround (700.0f * expected));
}

TEST (EditorSettings, ThemePickRestylesTheWindowStoresItAndTheNextStartReadsIt)
{
    DefaultThemeAfter restore;
    edtest::Window w;
    DialogsClosedAfter tidy;
    const auto& frost = builtIn ("Frost");
    const juce::Point<int> probe (480, 4); // the top bar's ground
    // Confirms that the probe pixel shows the default ground first, so that finding Frost's ground
    // there later proves a repaint in the new theme.
    ASSERT_TRUE (guitest::pixelIs (guitest::paintIntoImage (*w.editor), probe.x, probe.y, halc::Theme::halcyra().bg));

    w.editor->openSettingsDialog();
    auto* window = guitest::openDialogWindow();
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<halc::ThemesPanel*> (dialogIn (*window)->getSettingsPage());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->themeBox.getSelectedId(), 1);
    // Id 4 is Frost. The synchronous notification runs the whole chain, from panel to editor to
    // palette and file, before the call returns, so the checks below need no pumping.
    panel->themeBox.setSelectedId (4, juce::sendNotificationSync);

    EXPECT_TRUE (halc::Col::currentRef() == frost);
    EXPECT_TRUE (guitest::pixelIs (guitest::paintIntoImage (*w.editor), probe.x, probe.y, frost.bg));
    // The button's colours are set on the component and not read from the palette at paint time,
    // so a pick has to set them anew.
    EXPECT_EQ (w.editor->getHideButton().findColour (juce::TextButton::textColourOffId), frost.fg);
    EXPECT_EQ (w.editor->getHideButton().findColour (juce::TextButton::textColourOnId), frost.accent);

    const auto file = halc::Theme::themeFile();
    // The theme file must lie in the test's own home folder. Otherwise the test stops before it
    // reads a file from elsewhere.
    ASSERT_TRUE (file.isAChildOf (w.home.home));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    const auto xml = core::util::parseXml (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "HalcyraTheme");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Frost");
    EXPECT_EQ (xml->getNumAttributes(), 1);

    window->closeButtonPressed();
    EXPECT_TRUE (noDialogLeft());

    // The next editor starts in the stored theme.
    w.close();
    // The palette outlives the editor and would still be Frost. Setting it back to the default
    // means that Frost can only return by way of the stored file.
    halc::Col::apply (halc::Theme::halcyra());
    edtest::OpenEditor next (*w.processor);
    EXPECT_TRUE (halc::Col::currentRef() == frost);
    EXPECT_TRUE (guitest::pixelIs (guitest::paintIntoImage (*next.editor), probe.x, probe.y, frost.bg));
}

TEST (EditorSettings, APickAfterTheEditorIsGoneChangesNothing)
{
    DefaultThemeAfter restore;
    edtest::Window w;
    DialogsClosedAfter tidy;
    w.editor->openSettingsDialog();
    auto* window = guitest::openDialogWindow();
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<halc::ThemesPanel*> (dialogIn (*window)->getSettingsPage());
    ASSERT_NE (panel, nullptr);

    // The panel keeps its onThemeChosen binding after the editor has gone, so the pick below runs
    // a callback whose target no longer exists. It must have no effect beyond the box's own
    // selection.
    w.close(); // a host closes the editor; the dialog stays
    panel->themeBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (halc::Col::currentRef() == halc::Theme::halcyra());
    EXPECT_FALSE (halc::Theme::themeFile().exists());
    EXPECT_EQ (panel->themeBox.getSelectedId(), 5);
}

TEST (EditorSettings, PickingTheCurrentThemeStillStoresIt)
{
    DefaultThemeAfter restore;
    edtest::Window w;
    const auto file = halc::Theme::themeFile();
    ASSERT_FALSE (file.exists());
    // The theme passed in is the live palette itself, so nothing changes on screen. The file must
    // be written all the same, and a shortcut for equal themes would skip that.
    w.editor->applyThemePick (halc::Col::currentRef());
    const auto xml = core::util::readXmlFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Halcyra");

    // A file that cannot be written: the theme still applies here.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getParentDirectory().deleteRecursively());
    // An ordinary file now has the folder's name, so the folder cannot be created and the write
    // must fail. The deletions above have to come first, as the name must be free.
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("a file where the folder goes"));
    w.editor->applyThemePick (builtIn ("Dusk"));
    EXPECT_TRUE (halc::Col::currentRef() == builtIn ("Dusk"));
    EXPECT_FALSE (file.exists());
}

TEST (EditorSettings, PicturesOfBothTabs)
{
    DefaultThemeAfter restore;
    edtest::Window w;
    DialogsClosedAfter tidy;
    // Applied after the editor has been built and before the dialog opens, so that the theme page
    // picks up Dusk when it is made.
    halc::Col::apply (builtIn ("Dusk"));
    w.editor->openSettingsDialog();
    auto* window = guitest::openDialogWindow();
    ASSERT_NE (window, nullptr);
    auto* dialog = dialogIn (*window);
    ASSERT_NE (dialog, nullptr);
    guitest::pumpMessages (50);

    // Painted while the Settings tab is in front. The order matters, since openOnTab below
    // switches the same dialog to its other page.
    const auto settings = guitest::paintIntoImage (*dialog);
    guitest::savePicture (*dialog, "settings-dialog-settings.png");
    guitest::savePicture (*window, "settings-dialog-window.png");
    dialog->openOnTab ("About");
    const auto about = guitest::paintIntoImage (*dialog);
    guitest::savePicture (*dialog, "settings-dialog-about.png");

    // The dialog's hairline frame, and each page's own marks: the Dusk wind
    // swatch on the Settings page (page at (5, 35)), the About page's rule.
    const auto frame = HT::Col::fgFaint;
    const auto frameOnBlack = HT::Col::bg.overlaidWith (frame);
    EXPECT_TRUE (guitest::pixelIs (settings, 0, 350, frameOnBlack, 2));
    // The page starts below the dialog's 5 px margin and the 30 px tab bar, at (5, 35). The offset
    // (42, 326) is the middle of the first swatch in the panel's own coordinates.
    EXPECT_TRUE (guitest::pixelIs (settings, 5 + 42, 35 + 326, builtIn ("Dusk").wind));
    // The same spot must not show the swatch colour on the About page, which proves that the page
    // was really switched.
    EXPECT_FALSE (anyPixelNear (about, { 5 + 42, 35 + 320, 1, 12 }, builtIn ("Dusk").wind, 10));
    // A thin rule can fall between two pixel rows and be spread over both, so two rows are
    // searched with a wide tolerance.
    EXPECT_TRUE (anyPixelNear (about, { 5 + 100, 35 + 105, 1, 2 }, frameOnBlack, 90));
}
