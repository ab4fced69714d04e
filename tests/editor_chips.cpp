// The top bar's small widgets: the world and quantise chips (geometry,
// values, clicks, painting), the view selector (segments, hits, picks,
// painting), the wordmark's seed and the now mark's square, and the editor
// keeping them fed.
#include "EditorTestSupport.h"
#include "HudTestSupport.h"
#include "editor/TopBarChip.h"
#include "editor/ViewSelector.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using P = juce::Point<int>;

template <typename Chip>
std::unique_ptr<Chip> chipOf (int w, int h, int value)
{
    auto chip = std::make_unique<Chip>();
    chip->setSize (w, h);
    chip->getter = [value] { return value; };
    chip->refresh();
    return chip;
}
} // namespace

TEST (TopBarChips, GeometryByWidth)
{
    const struct
    {
        int w, h;
        bool label;
        int textX, textW;
        P caret;
    } cases[] = {
        { 136, 30, true, 48, 68, { 122, 15 } }, // the wide world chip: the only one with its word
        { 124, 30, true, 48, 56, { 110, 15 } }, // the narrowest with a word
        { 123, 30, false, 8, 95, { 109, 15 } },
        { 120, 30, false, 8, 92, { 106, 15 } }, // the wide quantise chip
        { 92, 30, false, 8, 64, { 78, 15 } },
        { 68, 30, false, 8, 40, { 54, 15 } },
        { 20, 30, false, 8, 0, { 10, 15 } },    // the caret takes what room there is
        { 10, 9, false, 8, 0, { 8, 4 } },
        { 0, 0, false, 8, 0, { 8, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto g = halc::chipGeometry (c.w, c.h);
        EXPECT_EQ (g.labelShown, c.label);
        EXPECT_EQ (g.textX, c.textX);
        EXPECT_EQ (g.textWidth, c.textW);
        EXPECT_EQ (g.caret, c.caret);
    }
}

TEST (TopBarChips, ValuesAreReadAndNamedWithinRange)
{
    halc::WorldChip world;
    halc::QuantChip quant;
    EXPECT_EQ (world.value, -1);
    world.refresh();
    quant.refresh();
    EXPECT_EQ (world.value, 0); // unbound getters read 0
    EXPECT_EQ (world.valueText(), "MEADOW");
    EXPECT_EQ (quant.valueText(), "FREE");

    const struct
    {
        int value;
        const char* world;
        const char* quant;
    } cases[] = { { -1, "MEADOW", "FREE" }, { 1, "DEEP", "1/4" }, { 4, "ICE", "1/32" }, { 5, "RADIO", "1/32" },
                  { 9, "RADIO", "1/32" } };
    for (const auto& c : cases)
    {
        world.getter = quant.getter = [&c] { return c.value; };
        world.refresh();
        quant.refresh();
        EXPECT_EQ (world.value, c.value); // the value is kept as read
        EXPECT_EQ (world.valueText(), c.world);
        EXPECT_EQ (quant.valueText(), c.quant);
    }

    // Only a grid other than free lights the quantise chip; the world never does.
    for (int v : { -1, 0, 1, 4 })
    {
        quant.getter = world.getter = [v] { return v; };
        quant.refresh();
        world.refresh();
        EXPECT_EQ (quant.valueAccented(), v > 0);
        EXPECT_FALSE (world.valueAccented());
    }
}

TEST (TopBarChips, ClickIsAReleaseInsideTheChip)
{
    halc::WorldChip chip;
    chip.setSize (92, 30);
    int clicks = 0;
    EXPECT_FALSE (chip.pointerUp ({ 10, 10 }, 0, 0.0)); // unbound: nothing
    chip.onClick = [&clicks] { ++clicks; };
    const struct
    {
        P at;
        bool click;
    } cases[] = { { { 0, 0 }, true },   { { 91, 29 }, true },  { { 92, 10 }, false },
                  { { 10, 30 }, false }, { { -1, 10 }, false }, { { 10, -1 }, false } };
    int expected = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        EXPECT_EQ (chip.pointerUp (c.at, 0, 100.0), c.click);
        expected += c.click ? 1 : 0;
        EXPECT_EQ (clicks, expected);
    }
}

TEST (TopBarChips, PaintedOutlineFillValueAndCaret)
{
    HalcyraEditor::registerTypefacesOnce();
    const auto soft = halc::Col::accentSoft;
    const auto caretOf = [] (juce::Colour c) { return c.withAlpha ((juce::uint8) 0xB2); };
    // Probes: the bezel's left edge (x 0), the ground inside (x 3) and the
    // caret just under its top edge at the centre.
    const struct
    {
        const char* what;
        bool quant;
        int value;
        bool hovered, open;
        juce::Colour edge, ground, caret;
    } cases[] = {
        { "world, idle", false, 2, false, false, halc::Col::fgFaint, juce::Colours::transparentBlack,
          caretOf (halc::Col::fg) },
        { "world, hovered", false, 2, true, false, halc::Col::fgFaint, soft, soft.overlaidWith (caretOf (halc::Col::accent)) },
        { "quant free", true, 0, false, false, halc::Col::fgFaint, juce::Colours::transparentBlack,
          caretOf (halc::Col::fg) },
        // A grid lights the outline but not the caret.
        { "quant 1/8", true, 2, false, false, halc::Col::accent.withAlpha ((juce::uint8) 0x99),
          juce::Colours::transparentBlack, caretOf (halc::Col::fg) },
        { "quant open", true, 0, false, true, halc::Col::fgFaint, soft, soft.overlaidWith (caretOf (halc::Col::accent)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<halc::TopBarChip> chip;
        if (c.quant)
            chip = chipOf<halc::QuantChip> (120, 30, c.value);
        else
            chip = chipOf<halc::WorldChip> (136, 30, c.value);
        chip->hovered = c.hovered;
        chip->open = c.open;
        const auto image = guitest::paintIntoImage (*chip);
        const auto g = halc::chipGeometry (chip->getWidth(), chip->getHeight());
        // The edge at x 0 lies on the half-pixel line; nothing fills under it.
        EXPECT_TRUE (hudtest::showsAs (image, 0, 15, c.edge, 3));
        EXPECT_TRUE (hudtest::showsAs (image, 3, 15, c.ground));
        EXPECT_TRUE (hudtest::showsAs (image, g.caret.x, g.caret.y - 1, c.caret, 3));

        // The value's text in its colour, and the word only on the wide world chip.
        const bool accentText = c.hovered || c.open || (c.quant && c.value > 0);
        const auto ink = (accentText ? halc::Col::accent : halc::Col::fg);
        const auto ground = c.hovered || c.open ? soft : juce::Colours::transparentBlack;
        EXPECT_GT (hudtest::pixelsShowing (image, { g.textX, 5, g.textWidth, 20 }, ground.overlaidWith (ink)), 0);
        EXPECT_EQ (g.labelShown, ! c.quant);
        if (g.labelShown)
        {
            // The small word lays down ink, dimmer than the value's.
            const auto brightest = [&image] (juce::Rectangle<int> r) {
                float b = 0.0f;
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                        b = std::max (b, juce::Colours::black.overlaidWith (image.getPixelAt (x, y)).getBrightness());
                return b;
            };
            const float word = brightest ({ 8, 5, 38, 20 }), value = brightest ({ g.textX, 5, g.textWidth, 20 });
            EXPECT_GT (word, brightest ({ 3, 3, 2, 2 }) + 0.15f);
            EXPECT_LT (word, value);
        }
    }
}

TEST (ViewSelector, SegmentsShareTheWidthWithTwoGaps)
{
    // Compact: 46 units each, whatever the width.
    const struct
    {
        int width;
        float segW;
    } compact[] = { { 140, 46.0f }, { 278, 92.0f }, { 2, 1.0f / 3.0f }, { 1, 1.0f / 3.0f } };
    for (const auto& c : compact)
    {
        SCOPED_TRACE (c.width);
        const auto s = halc::ViewSelector::segmentsFor (c.width, 30, true);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR (s[(size_t) k].getWidth(), c.segW, 1e-4f);
            EXPECT_NEAR (s[(size_t) k].getX(), (float) k * (c.segW + 1.0f), 1e-4f);
            EXPECT_EQ (s[(size_t) k].getHeight(), 30.0f);
        }
    }

    // With labels: in proportion to the measured label widths.
    const auto font = core::HudTheme::monoFont (11.0f, true);
    float natural[3], total = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        natural[k] = halc::ViewSelector::naturalLabelWidth (k);
        EXPECT_FLOAT_EQ (natural[k], font.getStringWidthFloat (halc::ViewSelector::label (k)) + 22.0f);
        total += natural[k];
    }
    const auto s = halc::ViewSelector::segmentsFor (302, 30, false);
    EXPECT_NEAR (s[0].getWidth(), 300.0f * natural[0] / total, 1e-3f);
    EXPECT_NEAR (s[2].getX(), s[1].getRight() + 1.0f, 1e-3f);
    EXPECT_NEAR (s[2].getRight(), 302.0f, 1e-3f);
}

TEST (ViewSelector, HitsReachHalfAUnitPastEachSegment)
{
    // Compact 140 wide: segments [0, 46), [47, 93), [94, 140).
    const auto s = halc::ViewSelector::segmentsFor (140, 30, true);
    const struct
    {
        float x;
        int segment;
    } cases[] = { { -20.0f, 0 }, { -0.5f, 0 }, { 0.0f, 0 },   { 46.4f, 0 },  { 46.5f, 1 },  { 93.4f, 1 },
                  { 93.5f, 2 },  { 140.4f, 2 }, { 140.5f, 2 }, { 500.0f, 2 }, { -0.6f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (halc::ViewSelector::segmentAt (c.x, s), c.segment) << c.x;
}

TEST (ViewSelector, PickNeedsPressAndReleaseOnOneNewSegment)
{
    halc::ViewSelector selector;
    selector.compact = true;
    selector.setSize (140, 30);
    std::vector<int> picks;
    selector.onChange = [&picks] (halc::ViewSelector::View v) { picks.push_back ((int) v); };
    const auto click = [&selector] (float downX, float upX) {
        selector.pointerDown ({ downX, 15.0f }, 0, 0.0);
        return selector.pointerUp ({ upX, 15.0f }, 0, 10.0);
    };

    EXPECT_FALSE (click (20.0f, 70.0f)); // dragged to another segment
    EXPECT_EQ (selector.pressed, -1);
    EXPECT_FALSE (click (20.0f, 20.0f)); // the one already selected
    EXPECT_TRUE (click (120.0f, 150.0f)); // released just right of the selector: still the third
    EXPECT_EQ (selector.selected, 2);
    EXPECT_TRUE (click (-3.0f, 10.0f));
    EXPECT_EQ (selector.selected, 0);
    EXPECT_EQ (picks, (std::vector<int> { 2, 0 }));

    selector.pointerMove ({ 60.0f, 5.0f }, 0, 0.0);
    EXPECT_EQ (selector.hovered, 1);
    selector.pointerExit();
    EXPECT_EQ (selector.hovered, -1);

    // Without a callback a pick still moves the selection.
    selector.onChange = nullptr;
    EXPECT_TRUE (click (60.0f, 60.0f));
    EXPECT_EQ (selector.selected, 1);
}

TEST (ViewSelector, PaintsTheSelectionSeparatorsAndIcons)
{
    halc::ViewSelector selector;
    selector.compact = true;
    selector.selected = 1;
    selector.setSize (140, 30);
    const auto image = guitest::paintIntoImage (selector);
    EXPECT_TRUE (hudtest::showsAs (image, 52, 4, halc::Col::accentSoft));         // inside the second segment
    EXPECT_TRUE (hudtest::showsAs (image, 20, 4, juce::Colours::transparentBlack)); // the first, unselected
    EXPECT_TRUE (hudtest::showsAs (image, 46, 15, halc::Col::fgFaint));            // the separator before the second
    EXPECT_TRUE (hudtest::showsAs (image, 93, 15, halc::Col::fgFaint));
    // The outline on row 0, over the half of it the clipped selection covers.
    EXPECT_TRUE (hudtest::showsAs (image, 70, 0, halc::Col::accentSoft.withMultipliedAlpha (0.5f).overlaidWith (halc::Col::fgFaint), 3));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // a chamfered corner
    // The socket's centre-right pin (at 7.5 + 4.5 in the icon box) of the third segment, in dimmed fg.
    const float boxX = 94.0f + (46.0f - 15.0f) * 0.5f, boxY = (30.0f - 15.0f) * 0.5f;
    EXPECT_TRUE (hudtest::showsAs (image, (int) (boxX + 12.0f), (int) (boxY + 7.5f), halc::Col::fg.withAlpha ((juce::uint8) 0xB8), 40));
    // Each icon lays down ink in its own segment.
    for (int k = 0; k < 3; ++k)
        EXPECT_GT (guitest::inkPixels (image, selector.segmentBounds (k).reduced (8.0f, 6.0f).toNearestInt()), 0) << k;
}

TEST (Wordmark, SeedTextForAFewSeeds)
{
    const struct
    {
        int64_t seed;
        const char* text;
    } cases[] = {
        { -1, "SEED -1" },
        { 0, "SEED 0" },
        { 1, "SEED 1" },
        { 4027193, "SEED 4027193" },
        { (int64_t) 0x8000000000000001ull, "SEED -9223372036854775807" },
        { std::numeric_limits<int64_t>::max(), "SEED 9223372036854775807" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HalcyraEditor::Wordmark::seedText (c.seed), c.text);

    HalcyraEditor::Wordmark mark;
    mark.refresh(); // unbound: keeps the initial -1
    EXPECT_EQ (mark.seed, -1);
    mark.getter = [] { return (int64_t) 77; };
    mark.refresh();
    EXPECT_EQ (mark.seed, 77);
}

TEST (NowMark, GlyphStaysSquareAndCentred)
{
    const struct
    {
        int w, h;
        juce::Rectangle<float> square;
    } cases[] = { { 24, 26, { 0.0f, 1.0f, 24.0f, 24.0f } }, { 40, 20, { 10.0f, 0.0f, 20.0f, 20.0f } }, { 0, 10, { 0.0f, 5.0f, 0.0f, 0.0f } } };
    for (const auto& c : cases)
        EXPECT_EQ (halc::NowMark::glyphSquare (c.w, c.h), c.square);

    // The dot where past meets future is the theme's insect ink, at any size.
    for (int side : { 40, 8 })
    {
        halc::NowMark mark;
        mark.setSize (side + 10, side);
        const auto image = guitest::paintIntoImage (mark);
        const auto sq = halc::NowMark::glyphSquare (side + 10, side);
        const int x = (int) (sq.getX() + 0.44f * (float) side), y = (int) (sq.getY() + 0.463845f * (float) side);
        EXPECT_TRUE (hudtest::showsAs (image, x, y, halc::Col::currentRef().insects, 20)) << side;
    }

    // A click is a release inside it.
    halc::NowMark mark;
    mark.setSize (24, 26);
    int clicks = 0;
    mark.onClick = [&clicks] { ++clicks; };
    EXPECT_TRUE (mark.pointerUp ({ 23, 25 }, 0, 0.0));
    EXPECT_FALSE (mark.pointerUp ({ 24, 5 }, 0, 0.0));
    EXPECT_EQ (clicks, 1);
}

TEST (TopBar, EditorFeedsTheChipsWordmarkAndSelector)
{
    auto p = edtest::makeProcessor();
    p->world.requestedWorld.store (3);
    p->rawQuant->store (2.0f);
    p->world.seed.store (0xFFFFFFFFFFFFFFF1ull);
    edtest::OpenEditor open (*p);
    auto& e = open.editor;
    ASSERT_NE (e, nullptr);
    const auto& content = e->getContent();
    auto* world = dynamic_cast<halc::WorldChip*> (guitest::childNamed (content, "worldChip"));
    auto* quant = dynamic_cast<halc::QuantChip*> (guitest::childNamed (content, "quantChip"));
    auto* mark = dynamic_cast<HalcyraEditor::Wordmark*> (guitest::childNamed (content, "wordmark"));
    auto* selector = dynamic_cast<halc::ViewSelector*> (guitest::childNamed (content, "viewSelector"));
    ASSERT_TRUE (world != nullptr && quant != nullptr && mark != nullptr && selector != nullptr);
    // Refreshed once as they are added.
    EXPECT_EQ (world->valueText(), "HEARTH");
    EXPECT_EQ (quant->valueText(), "1/8");

    // The timer follows changes made elsewhere.
    p->world.requestedWorld.store (5);
    p->rawQuant->store (0.0f);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return world->value == 5 && quant->value == 0 && mark->seed == -15; }));

    // The selector turns to icons below 700 units of content, and back.
    EXPECT_FALSE (selector->compact);
    e->setSize (640, 400);
    EXPECT_TRUE (selector->compact);
    e->setSize (960, 600);
    EXPECT_FALSE (selector->compact);

    // A pick on the selector switches the page.
    selector->pointerDown ({ selector->segmentBounds (1).getCentreX(), 10.0f }, 0, 0.0);
    selector->pointerUp ({ selector->segmentBounds (1).getCentreX(), 10.0f }, 0, 5.0);
    EXPECT_EQ (e->getView(), halc::ViewSelector::guide);
    EXPECT_FALSE (e->getCanvas().isVisible());
    EXPECT_TRUE (guitest::childNamed (content, "guide")->isVisible());
    // Switching from elsewhere moves the selection without a callback.
    e->setView (halc::ViewSelector::wires);
    EXPECT_EQ (selector->selected, 2);
    e->setView (halc::ViewSelector::field);
    EXPECT_EQ (selector->selected, 0);
    EXPECT_TRUE (e->getCanvas().isVisible());
}
