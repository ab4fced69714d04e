// The editor as a window: opened on the display at two sizes, its areas laid
// out and scaled, painted in the start-up theme, the typefaces registered
// once, the transport switched from the window; and the trace fixture the
// views' tests build on.
#include "EditorTestSupport.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using edtest::makeProcessor;
using edtest::OpenEditor;

// The content's own painting, without the views over it.
juce::Image groundOf (const HalcyraEditor::Content& content)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const_cast<HalcyraEditor::Content&> (content).paint (g);
    return image;
}

struct DefaultThemeAfter
{
    ~DefaultThemeAfter() { halc::Col::apply (halc::Theme::halcyra()); }
};
} // namespace

TEST (EditorWindow, OpensOnTheDisplayAtTwoSizesLaidOutAndScaled)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no display";
    auto p = makeProcessor();
    ASSERT_NE (p, nullptr);

    const struct
    {
        int w, h;
        float scale;
        int cw, ch;
    } sizes[] = { { 960, 600, 1.0f, 960, 600 }, { 1800, 1050, 1.5f, 1200, 700 } };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (juce::String (s.w) + " x " + juce::String (s.h));
        OpenEditor open (*p);
        auto* e = open.editor.get();
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->getWidth(), 960); // as the constructor leaves it
        EXPECT_EQ (e->getHeight(), 600);
        ASSERT_NE (e->getConstrainer(), nullptr);
        EXPECT_EQ (e->getConstrainer()->getMinimumWidth(), 640);
        EXPECT_EQ (e->getConstrainer()->getMaximumHeight(), 2400);

        // No native title bar: a bare X server has no window manager's atoms,
        // and JUCE would set a property with a missing one (the standalone
        // window draws its own title bar too).
        e->addToDesktop (juce::ComponentPeer::windowIsResizable);
        e->setVisible (true);
        e->setSize (s.w, s.h);
        guitest::pumpMessages (200);
        ASSERT_NE (e->getPeer(), nullptr);
        EXPECT_TRUE (e->isShowing());

        const auto& content = e->getContent();
        EXPECT_FLOAT_EQ (e->getScale(), s.scale);
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, s.cw, s.ch));
        EXPECT_EQ (content.getBoundsInParent(), juce::Rectangle<int> (0, 0, s.w, s.h));

        // Every area is a named child of the content, placed as the layout says.
        halc::EditorLayoutInput in;
        in.width = s.w;
        in.height = s.h;
        const auto bold11 = core::HudTheme::monoFont (11.0f, true);
        int k = 0;
        for (const char* label : { "FIELD", "GUIDE", "MIDI/OSC" })
            in.selectorLabelWidths[k++] = bold11.getStringWidthFloat (label) + 22.0f;
        const auto l = halc::layoutEditor (in);
        const std::pair<const char*, juce::Rectangle<int>> areas[] = {
            { "canvas", l.main },       { "guide", l.main },          { "wires", l.main },
            { "rail", l.rail },         { "scaleStrip", l.scaleStrip }, { "nowMark", l.nowMark },
            { "transportButton", l.transportButton }, { "viewSelector", l.viewSelector }, { "worldChip", l.worldChip },
            { "presetSlot", l.presetSlot }, { "quantChip", l.quantChip }, { "hideButton", l.hideButton },
        };
        for (const auto& [name, bounds] : areas)
        {
            const auto* child = guitest::childNamed (content, name);
            ASSERT_NE (child, nullptr) << name;
            EXPECT_EQ (child->getBounds(), bounds) << name;
        }
        EXPECT_FALSE (guitest::childNamed (content, "guide")->isVisible());
        EXPECT_FALSE (guitest::childNamed (content, "wires")->isVisible());
        EXPECT_TRUE (guitest::childNamed (content, "canvas")->isVisible());
        EXPECT_EQ (guitest::childNamed (content, "wordmark")->isVisible(), s.cw >= 820);

        // The ground in the theme, and the top bar's hairline at content row 43.
        const auto image = guitest::paintIntoImage (*e);
        const auto bg = halc::Col::currentRef().bg;
        const auto hairline = bg.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0F));
        const int x = (int) (0.6f * (float) s.w);
        const int row = (int) (43.0f * s.scale + 0.5f * s.scale); // inside the scaled hairline
        EXPECT_TRUE (guitest::pixelIs (image, x, row, hairline, 1));
        EXPECT_TRUE (guitest::pixelIs (image, x, (int) (40.0f * s.scale), bg));
        // Under the views, the content's own ground.
        EXPECT_TRUE (guitest::pixelIs (groundOf (content), content.getWidth() / 2, content.getHeight() / 2, bg));
    }
    EXPECT_EQ (p->getActiveEditor(), nullptr);
}

TEST (EditorWindow, StartsInTheThemeTheFileNames)
{
    const ScopedTempHome home;
    DefaultThemeAfter restore;
    unsetenv ("OL_HALCYRA_THEME");
    unsetenv ("OL_UITEST_FREEZE");
    const auto& moss = *halc::Theme::byName ("Moss");
    ASSERT_TRUE (halc::Theme::store (moss));

    auto p = makeProcessor();
    OpenEditor open (*p);
    ASSERT_NE (open.editor, nullptr);
    EXPECT_STREQ (halc::Col::currentRef().name, "Moss");
    EXPECT_EQ (halc::Col::fg, moss.fg);
    const auto& content = open.editor->getContent();
    EXPECT_TRUE (guitest::pixelIs (groundOf (content), content.getWidth() / 2, content.getHeight() / 2, moss.bg));
}

TEST (EditorWindow, TypefacesRegisteredOnceAcrossEditors)
{
    auto p = makeProcessor();
    juce::Typeface* regular = nullptr;
    juce::Typeface* bold = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        OpenEditor open (*p);
        ASSERT_NE (open.editor, nullptr);
        ASSERT_NE (core::HudTheme::detail::regularRef(), nullptr);
        ASSERT_NE (core::HudTheme::detail::boldRef(), nullptr);
        if (i == 0)
        {
            regular = core::HudTheme::detail::regularRef().get();
            bold = core::HudTheme::detail::boldRef().get();
        }
        // The second editor finds the faces the first one made.
        EXPECT_EQ (core::HudTheme::detail::regularRef().get(), regular);
        EXPECT_EQ (core::HudTheme::detail::boldRef().get(), bold);
    }
}

TEST (EditorWindow, TransportButtonStartsAndStopsTheSound)
{
    auto p = makeProcessor();
    p->running.store (false);
    OpenEditor open (*p);
    ASSERT_NE (open.editor, nullptr);
    auto& button = open.editor->getTransportButton();
    EXPECT_EQ (button.getButtonText(), "PLAY");

    for (bool expected : { true, false })
    {
        button.triggerClick(); // delivered through the message loop, as a click is
        EXPECT_TRUE (guitest::pumpUntil ([&] { return p->running.load() == expected; }));
        EXPECT_EQ (button.getButtonText(), expected ? "STOP" : "PLAY");
    }

    // Started elsewhere (a host, a state): the editor's tick shows it.
    p->running.store (true);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return button.getButtonText() == "STOP"; }));
}

TEST (EditorTips, PlacedNextToTheWidgetTheyExplain)
{
    const juce::Rectangle<int> screen (0, 0, 1000, 700);
    const struct
    {
        const char* what;
        juce::Rectangle<int> area, widget;
        juce::Point<int> size;
        juce::Rectangle<int> tip;
    } cases[] = {
        { "below, centred", screen, { 400, 300, 100, 30 }, { 100, 20 }, { 400, 334, 100, 20 } },
        { "below, kept off the left edge", screen, { 45, 7, 56, 30 }, { 300, 40 }, { 0, 41, 300, 40 } },
        { "below, kept off the right edge", screen, { 900, 7, 90, 30 }, { 300, 40 }, { 700, 41, 300, 40 } },
        { "above at the foot of the display", screen, { 400, 650, 100, 30 }, { 200, 40 }, { 350, 606, 200, 40 } },
        { "exactly fits below", screen, { 0, 616, 100, 40 }, { 100, 40 }, { 0, 660, 100, 40 } },
        { "fits neither side: more room below", { 0, 0, 400, 100 }, { 10, 30, 50, 10 }, { 100, 80 }, { 0, 20, 100, 80 } },
        { "fits neither side: more room above", { 0, 0, 400, 100 }, { 10, 60, 50, 10 }, { 100, 80 }, { 0, 0, 100, 80 } },
        { "an area that does not start at 0", { 1000, 200, 800, 600 }, { 1700, 760, 90, 30 }, { 300, 40 },
          { 1500, 716, 300, 40 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (halc::placeTip (c.widget, c.size, c.area), c.tip) << c.what;
}

TEST (EditorTips, ThePlayButtonsTipOpensRightBelowIt)
{
    edtest::Window w;
    auto& e = *w.editor;
    for (const int width : { 960, 1800 })
    {
        SCOPED_TRACE (width);
        e.setSize (width, width * 7 / 12);
        auto* peer = guitest::showInWindow (e);
        ASSERT_NE (peer, nullptr);
        const auto& button = e.getTransportButton();
        const auto b = button.getScreenBounds();

        // As the editor's tip window shows it when the pointer rests on the
        // button (the framework's hover wait needs the display's focus, which
        // a test display gives or not as it likes).
        auto& tips = e.getTipWindow();
        tips.showTipOf (e.getTransportButton());
        ASSERT_TRUE (guitest::pumpUntil ([&] { return tips.isVisible(); }));

        const auto t = tips.getScreenBounds();
        // The gap is the tip's own, so it grows with the zoom the tip is drawn at.
        EXPECT_GE (t.getY(), b.getBottom() + halc::tipGap) << t.toString() << " under " << b.toString();
        EXPECT_LE (t.getY(), b.getBottom() + 2 * halc::tipGap) << t.toString() << " under " << b.toString();
        EXPECT_LE (t.getX(), b.getCentreX());
        EXPECT_GE (t.getRight(), b.getCentreX());
        tips.hideTip();
        guitest::pumpMessages (50);
        e.removeFromDesktop();
    }
}

TEST (GuiFixtures, HandBuiltTraceRowsReadBackAsTheWorldsReaderSeesThem)
{
    guitest::TraceFixture fixture;
    auto& world = fixture.world();
    halc::TraceRow out[8];
    EXPECT_EQ (world.readTrace (out, 8), 0);

    // More rows than the ring holds: the newest stay, oldest first.
    const int total = halc::World::traceSize + 100;
    std::vector<halc::TraceRow> rows;
    for (int i = 0; i < total; ++i)
        rows.push_back (guitest::TraceFixture::row ((float) i / (float) total, 0.5f, (float) (i % 7)));
    fixture.append (rows);
    fixture.append ({ guitest::TraceFixture::row (1.0f, 0.9f, 0.25f) });

    ASSERT_EQ (world.readTrace (out, 8), 8);
    for (int k = 0; k < 7; ++k)
    {
        const int i = total - 7 + k;
        EXPECT_FLOAT_EQ (out[k].dayFrac, (float) i / (float) total);
        EXPECT_FLOAT_EQ (out[k].rainfall, (float) (i % 7));
    }
    EXPECT_FLOAT_EQ (out[7].windLevel, 0.9f);
    EXPECT_EQ (world.renderedSamples.load(), (uint64_t) (total + 1) * halc::World::tickSamples);

    std::vector<halc::TraceRow> all (halc::World::traceSize + 10);
    EXPECT_EQ (world.readTrace (all.data(), (int) all.size()), halc::World::traceSize);
}
