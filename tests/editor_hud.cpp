// The fixed HUD vocabulary: the typeface and its fallback, the bezel as it
// paints, and the scale strip's colour record.
#include "GuiTestSupport.h"
#include "editor/PluginEditor.h"
#include "hud/HudTheme.h"

#include <gtest/gtest.h>

namespace HT = core::HudTheme;

namespace
{
// `text` drawn in `font`, white on transparent.
juce::Image textImage (const juce::Font& font, const juce::String& text)
{
    // The image starts cleared, so a pixel has alpha only where text was drawn and ink can be
    // counted without subtracting a background.
    juce::Image image (juce::Image::ARGB, 200, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 30);
    return image;
}

// The outline is white in every picture, so a test can tell it from a coloured fill. `w` and `h`
// have to leave room around `r`: ink beyond the image is clipped and no test would see it.
juce::Image bezelImage (int w, int h, juce::Rectangle<float> r, juce::Colour fill, float cut)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    HT::drawBezel (g, r, fill, juce::Colours::white, cut, 123.0f);
    return image;
}
} // namespace

TEST (Typeface, FallsBackToAPlatformMonospaceBeforeRegistration)
{
    // Empty the slots for the length of the test, as before any editor.
    const auto regular = HT::detail::regularRef(), bold = HT::detail::boldRef();
    // The slots are shared by the whole process, so with both null `monoFont` has no embedded face
    // to hand out.
    HT::detail::regularRef() = nullptr;
    HT::detail::boldRef() = nullptr;

    const auto f = HT::monoFont (11.0f, true);
    const auto name = f.getTypefaceName();
    EXPECT_TRUE (name == "Cascadia Mono" || name == "Consolas") << name;
    EXPECT_TRUE (f.isBold());
    EXPECT_FLOAT_EQ (f.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.04f);
    EXPECT_FALSE (HT::monoFont (11.0f, false).isBold());

    // The checks above are all EXPECT: an ASSERT would return early, skip this restoring and leave
    // later tests with empty slots.
    HT::detail::regularRef() = regular;
    HT::detail::boldRef() = bold;
}

TEST (Typeface, EmbeddedFacesRegularAndBoldAreDistinct)
{
    HalcyraEditor::registerTypefacesOnce();
    const auto regular = HT::detail::regularRef(), bold = HT::detail::boldRef();
    // ASSERT here, because both pointers are dereferenced below.
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (regular.get(), bold.get());
    // Both faces carry the same family name, so only the style and the pointer tell them apart.
    EXPECT_EQ (regular->getName(), "IBM Plex Mono");
    EXPECT_EQ (bold->getName(), "IBM Plex Mono");
    EXPECT_TRUE (bold->getStyle().containsIgnoreCase ("bold")) << bold->getStyle();
    EXPECT_FALSE (regular->getStyle().containsIgnoreCase ("bold")) << regular->getStyle();

    for (bool isBold : { false, true })
    {
        const auto f = HT::monoFont (11.0f, isBold);
        // Comparing pointers proves the font holds the registered face itself, not another of the
        // same name.
        EXPECT_EQ (f.getTypefacePtr().get(), (isBold ? bold : regular).get());
        EXPECT_FLOAT_EQ (f.getHeight(), 11.0f);
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.04f);
    }

    // The same text: the bold face lays down more ink; the kerning widens
    // every gap between letters.
    const juce::String text = "HALCYRA";
    const auto boldText = textImage (HT::monoFont (20.0f, true), text);
    const auto regularText = textImage (HT::monoFont (20.0f, false), text);
    // Bold needs over a tenth more: with 200 regular pixels it must exceed 220.
    EXPECT_GT (guitest::inkPixels (boldText, boldText.getBounds(), 127),
               guitest::inkPixels (regularText, regularText.getBounds(), 127) * 11 / 10);
    const auto plain = HT::monoFont (20.0f).withExtraKerningFactor (0.0f);
    // Kerning is a share of the height: 7 letters * 0.04 * 20 = 5.6 px. One letter's share is 0.8,
    // more than the tolerance, so even a single missing one fails.
    EXPECT_NEAR (HT::monoFont (20.0f).getStringWidthFloat (text) - plain.getStringWidthFloat (text),
                 text.length() * 0.04f * 20.0f, 0.5f);
}

TEST (Bezel, CutCornersOutlineAndFill)
{
    // The half pixel centres a 1-px line on whole pixels: the left edge at x 0.5 covers 0 to 1,
    // which is column 0.
    const juce::Rectangle<float> r (0.5f, 0.5f, 39.0f, 19.0f);
    {
        SCOPED_TRACE ("transparent fill: the outline alone");
        const auto image = bezelImage (41, 21, r, juce::Colours::transparentBlack, 7.0f);
        EXPECT_TRUE (guitest::pixelIs (image, 20, 10, juce::Colours::transparentBlack));
        EXPECT_GT (image.getPixelAt (20, 0).getAlpha(), 200);   // top edge
        EXPECT_GT (image.getPixelAt (0, 10).getAlpha(), 200);   // left edge
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);      // the corner is cut
        // The cut runs from (7.5, 0.5) to (0.5, 7.5). This pixel's centre, (3.5, 4.5), also sums
        // to 8, while (1, 1) has its centre at 3, well outside.
        EXPECT_GT (image.getPixelAt (3, 4).getAlpha(), 200);    // on the cut (x + y = 8)
    }
    {
        SCOPED_TRACE ("cut 0: a plain rectangle");
        const auto image = bezelImage (41, 21, r, juce::Colours::transparentBlack, 0.0f);
        EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 200);
    }
    {
        SCOPED_TRACE ("the fill inside the outline");
        const auto image = bezelImage (41, 21, r, juce::Colours::red, 7.0f);
        EXPECT_TRUE (guitest::pixelIs (image, 20, 10, juce::Colours::red));
        // The fill must follow the cut as well: a plain filled rectangle would leave red here.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    }
}

TEST (Bezel, CutNeverReachesBeyondHalfTheShorterSide)
{
    // A narrow rectangle with a cut far larger than itself stays inside itself.
    const struct
    {
        juce::Rectangle<float> r;
        float cut;
    } cases[] = { { { 0.5f, 0.5f, 5.0f, 30.0f }, 20.0f }, { { 0.5f, 0.5f, 30.0f, 4.0f }, 50.0f } };
    // Half the shorter side is 2.5 in the first case and 2 in the second. Unlimited, a cut of 20
    // would start at x 20.5, far past the right edge at 5.5.
    for (const auto& c : cases)
    {
        const auto image = bezelImage (40, 40, c.r, juce::Colours::red, c.cut);
        // One unit of slack admits the outline's outer half and its soft edge: the first case
        // spans -0.5 to 6.5 across, so columns up to 6 count as inside.
        const auto inside = c.r.expanded (1.0f).getSmallestIntegerContainer();
        int outside = 0, ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const bool lit = image.getPixelAt (x, y).getAlpha() > 0;
                ink += lit ? 1 : 0;
                outside += lit && ! inside.contains (x, y) ? 1 : 0;
            }
        // Without this an empty image would pass the check below.
        EXPECT_GT (ink, 0);
        EXPECT_EQ (outside, 0);
    }
}

TEST (CoreThemeRecord, DarkValuesAndOwnedLists)
{
    auto t = core::CoreTheme::dark();
    EXPECT_TRUE (t.channelColours.empty());
    EXPECT_TRUE (t.labels.empty());
    EXPECT_EQ (t.accent.getARGB(), 0xFFFF3366u);
    EXPECT_EQ (t.panel.getARGB(), 0xFF1E2028u);
    EXPECT_EQ (t.palette[7].getARGB(), 0xFF6E5A4Eu);

    // A popup's copy is its own.
    t.labels.push_back ("I");
    t.channelColours.push_back ({ 0xFF010203u });
    // Taken before the change to `t.labels`, so a list shared between the two would show "changed"
    // in the copy.
    auto copy = t;
    t.labels[0] = "changed";
    EXPECT_EQ (copy.labels.at (0), "I");
    EXPECT_EQ (copy.channelColours.at (0).argb, 0xFF010203u);
}
