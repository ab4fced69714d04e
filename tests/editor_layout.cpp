// The window's layout as a pure function of its size: the scale, the bands
// and the top bar, worked out by hand for a few sizes.
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

halc::EditorLayoutInput window (int w, int h, bool panels = true)
{
    halc::EditorLayoutInput in;
    in.width = w;
    in.height = h;
    in.panelsShown = panels;
    // Label widths as the selector would measure them; their sum is 200.
    in.selectorLabelWidths[0] = 61.5f;
    in.selectorLabelWidths[1] = 61.5f;
    in.selectorLabelWidths[2] = 77.0f;
    return in;
}

struct Expected
{
    const char* what;
    int w, h;
    R rail, strip, main, hide, selector, nowMark, transport, wordmark, world, slot, quant;
    bool compact, selectorCompact, wordmarkVisible;
};
} // namespace

TEST (EditorLayout, RectanglesAtThreeSizes)
{
    const Expected cases[] = {
        { "design size", 1200, 700, R (0, 44, 360, 656), R (360, 608, 840, 92), R (360, 44, 840, 564),
          R (1141, 7, 54, 30), R (930, 7, 202, 30), R (8, 9, 24, 26), R (45, 7, 70, 30), R (129, 6, 132, 32),
          R (333, 7, 136, 30), R (475, 7, 250, 30), R (731, 7, 120, 30), false, false, true },
        // The slot's centred place would push the quantise chip past the
        // free middle's end (509 > 476): the group is centred in the middle.
        { "small and compact", 680, 500, R (0, 44, 260, 456), R (260, 408, 420, 92), R (260, 44, 420, 364),
          R (629, 7, 46, 30), R (480, 7, 140, 30), R (8, 9, 24, 26), R (45, 7, 56, 30), R(),
          R (110, 7, 92, 30), R (208, 7, 190, 30), R (404, 7, 68, 30), true, true, false },
        // Scaled by 1.43 to a content of 1680 x 700: the wide slot.
        { "wide", 2400, 1000, R (0, 44, 480, 656), R (480, 608, 1200, 92), R (480, 44, 1200, 564),
          R (1621, 7, 54, 30), R (1410, 7, 202, 30), R (8, 9, 24, 26), R (45, 7, 70, 30), R (129, 6, 132, 32),
          R (528, 7, 136, 30), R (670, 7, 340, 30), R (1016, 7, 120, 30), false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto l = halc::layoutEditor (window (c.w, c.h));
        EXPECT_EQ (l.rail, c.rail);
        EXPECT_EQ (l.scaleStrip, c.strip);
        EXPECT_EQ (l.main, c.main);
        EXPECT_EQ (l.hideButton, c.hide);
        EXPECT_EQ (l.viewSelector, c.selector);
        EXPECT_EQ (l.nowMark, c.nowMark);
        EXPECT_EQ (l.transportButton, c.transport);
        EXPECT_EQ (l.wordmarkVisible, c.wordmarkVisible);
        if (c.wordmarkVisible)
        {
            EXPECT_EQ (l.wordmark, c.wordmark);
        }
        EXPECT_EQ (l.worldChip, c.world);
        EXPECT_EQ (l.presetSlot, c.slot);
        EXPECT_EQ (l.quantChip, c.quant);
        EXPECT_EQ (l.compact, c.compact);
        EXPECT_EQ (l.selectorCompact, c.selectorCompact);
    }
}

TEST (EditorLayout, DrawerAndFlyoutsHangBelowTheirChips)
{
    const auto l = halc::layoutEditor (window (1200, 700));
    EXPECT_EQ (l.drawerArea, R (0, 43, 1200, 657));
    EXPECT_EQ (l.worldFlyout, R (333, 43, 300, 272));
    EXPECT_EQ (l.quantFlyout, R (611, 43, 240, 228));
    EXPECT_EQ (l.backdrop, R (0, 0, 1200, 700));

    // Near the left edge the flyouts keep 4 units from it.
    const auto small = halc::layoutEditor (window (640, 400));
    EXPECT_GE (small.worldFlyout.getX(), 4);
    EXPECT_LE (small.quantFlyout.getRight(), std::max (640, 248) - 4);
}

TEST (EditorLayout, ScaleStaysAtOneUntilTheWindowOutgrowsTheDesign)
{
    const struct
    {
        int w, h;
        float scale;
        int cw, ch;
    } cases[] = {
        { 640, 400, 1.0f, 640, 400 },     // smaller: the content is the window
        { 1200, 700, 1.0f, 1200, 700 },
        { 1201, 700, 1.0f, 1201, 700 },   // wider only: still 1
        { 1000, 2000, 1.0f, 1000, 2000 }, // taller only
        { 2400, 1400, 2.0f, 1200, 700 },
        { 2400, 1000, 2400.0f / 1680.0f, 1680, 700 },
        { 4096, 2400, 4096.0f / 1200.0f, 1200, 704 },
        { 0, 0, 1.0f, 1, 1 },             // never an empty content
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto l = halc::layoutEditor (window (c.w, c.h));
        EXPECT_FLOAT_EQ (l.scale, c.scale);
        EXPECT_EQ (l.contentWidth, c.cw);
        EXPECT_EQ (l.contentHeight, c.ch);
    }

    // Twice the design is the design, doubled.
    const auto big = halc::layoutEditor (window (2400, 1400));
    const auto design = halc::layoutEditor (window (1200, 700));
    EXPECT_EQ (big.rail, design.rail);
    EXPECT_EQ (big.presetSlot, design.presetSlot);
    EXPECT_EQ (big.viewSelector, design.viewSelector);
}

TEST (EditorLayout, HiddenPanelsGiveTheMainAreaTheWholeBody)
{
    const auto l = halc::layoutEditor (window (1200, 700, false));
    EXPECT_FALSE (l.panelsShown);
    EXPECT_EQ (l.main, R (0, 44, 1200, 656));
}

TEST (EditorLayout, WordmarkFromAContentWidthOf820)
{
    const auto narrow = halc::layoutEditor (window (819, 700));
    const auto wide = halc::layoutEditor (window (820, 700));
    EXPECT_FALSE (narrow.wordmarkVisible);
    ASSERT_TRUE (wide.wordmarkVisible);
    // 820 is compact: the transport takes 66, so the wordmark starts at 106 + 9.
    EXPECT_EQ (wide.wordmark, R (115, 6, 132, 32));
    EXPECT_GT (wide.worldChip.getX(), narrow.worldChip.getX());
}

TEST (EditorLayout, DesignBaseSwitch)
{
    const struct
    {
        const char* value;
        int w, h;
    } cases[] = {
        { "200x100", 320, 240 }, { "1600x900", 1600, 900 }, { "x", 320, 240 },
        { "1600", 1200, 700 }, { "", 1200, 700 }, { "abcxdef", 320, 240 }, { "99999999999x480", 2147483647, 480 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        int w = 1200, h = 700;
        halc::applyDesignBase (c.value, w, h);
        EXPECT_EQ (w, c.w);
        EXPECT_EQ (h, c.h);
    }

    // 320 x 240 in a 960 x 600 window: drawn at 2.5 with a content of 384 x 240.
    auto in = window (960, 600);
    in.designWidth = 320;
    in.designHeight = 240;
    const auto l = halc::layoutEditor (in);
    EXPECT_FLOAT_EQ (l.scale, 2.5f);
    EXPECT_EQ (l.contentWidth, 384);
    EXPECT_EQ (l.contentHeight, 240);
}
