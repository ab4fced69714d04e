// A widget's picture kept at device pixels: copied until the widget
// repaints itself, and drawn again when its size or the theme changes.
#include "GuiTestSupport.h"
#include "hud/PixelCache.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

namespace
{
struct Swatch : juce::Component
{
    juce::Colour colour { 0xFFD02020u };
    bool themed = false; // the theme's accent instead
    void paint (juce::Graphics& g) override { g.fillAll (themed ? halc::Col::currentRef().accent : colour); }
};

struct DefaultThemeAfter
{
    ~DefaultThemeAfter() { halc::Col::apply (halc::Theme::halcyra()); }
};
} // namespace

TEST (PixelCache, CopiedUntilTheWidgetRepaintsAndRedrawnOnResizeAndThemeChange)
{
    DefaultThemeAfter restore;
    juce::Component parent;
    parent.setBounds (0, 0, 200, 120);
    Swatch swatch;
    parent.addAndMakeVisible (swatch);
    // Scaled by 4/3 at an odd place, as the window's content is.
    swatch.setTransform (juce::AffineTransform::scale (4.0f / 3.0f).translated (5.0f, 3.0f));
    swatch.setBounds (0, 0, 40, 30);
    swatch.setCachedComponentImage (new halc::PixelCache (swatch));
    auto* cache = dynamic_cast<halc::PixelCache*> (swatch.getCachedComponentImage());
    ASSERT_NE (cache, nullptr);

    const auto pixel = [&parent] (int x, int y) { return guitest::paintIntoImage (parent).getPixelAt (x, y); };
    const auto centre = juce::Point<int> (5 + 27, 3 + 20);
    EXPECT_EQ (pixel (centre.x, centre.y), swatch.colour);
    EXPECT_FALSE (cache->isStale());

    // A change the widget does not announce is not drawn; its repaint is.
    const auto red = swatch.colour;
    swatch.colour = juce::Colour (0xFF2040D0u);
    EXPECT_EQ (pixel (centre.x, centre.y), red);
    swatch.repaint();
    EXPECT_TRUE (cache->isStale());
    EXPECT_EQ (pixel (centre.x, centre.y), swatch.colour);

    // A larger widget: its new area is drawn (at x 70 it reaches only now).
    EXPECT_NE (pixel (5 + 70, centre.y), swatch.colour);
    swatch.setBounds (0, 0, 60, 30);
    EXPECT_EQ (pixel (5 + 70, centre.y), swatch.colour);

    // A theme change shows with no repaint of the widget.
    swatch.themed = true;
    swatch.repaint();
    const auto* dusk = halc::Theme::byName ("Dusk");
    ASSERT_NE (dusk, nullptr);
    ASSERT_NE (dusk->accent, halc::Col::currentRef().accent);
    EXPECT_EQ (pixel (centre.x, centre.y), halc::Col::currentRef().accent);
    halc::Col::apply (*dusk);
    EXPECT_EQ (pixel (centre.x, centre.y), dusk->accent);

    // The widget's alpha goes to the copy.
    swatch.setAlpha (0.5f);
    const auto half = pixel (centre.x, centre.y);
    EXPECT_NEAR (half.getAlpha(), 128, 2);
}
