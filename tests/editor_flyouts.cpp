// Flyouts and popup hosting: the flyouts' rows and picks (a world pick asks
// for the world, a quantise pick is one balanced gesture on `quant`),
// Escape and a tap outside closing without a pick, one flyout replacing the
// other, the strip's popups placed over their anchor and replaced or closed
// from their own callbacks, and the canvas's OpenGL paused flag following
// it all. One test drives real mouse events through the window.
#include "EditorTestSupport.h"
#include "HudTestSupport.h"
#include "editor/PopupPlacement.h"
#include "hud/Theme.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using P = juce::Point<int>;
using R = juce::Rectangle<int>;

// The window with the flyouts' and backdrops' lookups.
struct Window : edtest::Window
{
    halc::WorldFlyout* worldFlyout() const { return dynamic_cast<halc::WorldFlyout*> (child ("worldFlyout")); }
    halc::QuantFlyout* quantFlyout() const { return dynamic_cast<halc::QuantFlyout*> (child ("quantFlyout")); }
    HalcyraEditor::PopupBackdrop* backdrop (const char* name) const
    {
        return dynamic_cast<HalcyraEditor::PopupBackdrop*> (child (name));
    }
    halc::TopBarChip& chip (const char* name) const { return *dynamic_cast<halc::TopBarChip*> (child (name)); }
};

// The centre of flyout row k, in the flyout.
P rowCentre (int k)
{
    return { 60, 4 + 44 * k + 22 };
}

int countChildrenNamed (const juce::Component& parent, const juce::String& name)
{
    int n = 0;
    for (auto* c : parent.getChildren())
        n += c->getName() == name ? 1 : 0;
    return n;
}

// Records the gestures and value changes of one parameter, in order.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ParameterLog() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& param;
    std::vector<std::string> events;
};

// A popup with a button whose click closes (or replaces) the popup through
// the editor and then still uses its own members, as a strip popup's
// delete button would.
struct SelfClosingPopup : juce::Component
{
    SelfClosingPopup (HalcyraEditor& e, bool replace) : editor (e)
    {
        setSize (200, 150);
        button.setBounds (10, 10, 80, 30);
        addAndMakeVisible (button);
        button.onClick = [this, replace] {
            if (replace)
                editor.showScalePopup (new SelfClosingPopup (editor, false), { 0, 0, 40, 20 });
            else
                editor.hideScalePopup();
            ++clicks; // after the close: the popup must still exist
            button.setButtonText ("DONE");
        };
    }

    HalcyraEditor& editor;
    juce::TextButton button { "CLOSE" };
    int clicks = 0;
};

} // namespace

TEST (Flyouts, RowsByPosition)
{
    const struct
    {
        P at;
        int width, rows, row;
    } cases[] = {
        { { 3, 10 }, 300, 6, -1 },   // left margin
        { { 4, 47 }, 300, 6, 0 },    { { 4, 48 }, 300, 6, 1 },
        { { 4, 3 }, 300, 6, -1 },    // top margin
        { { 295, 10 }, 300, 6, 0 },  { { 296, 10 }, 300, 6, -1 }, // right margin
        { { 10, 267 }, 300, 6, 5 },  { { 10, 268 }, 300, 6, -1 }, // below the last world row
        { { 10, 223 }, 240, 5, 4 },  { { 10, 224 }, 240, 5, -1 }, // below the last quantise row
        { { -5, -5 }, 240, 5, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (halc::PickFlyout::rowAt (c.at, c.width, c.rows), c.row) << c.at.toString() << " in " << c.width;

    halc::WorldFlyout world;
    halc::QuantFlyout quant;
    EXPECT_EQ (world.getBounds(), R (0, 0, 300, 272));
    EXPECT_EQ (quant.getBounds(), R (0, 0, 240, 228));
    EXPECT_EQ (world.rowCount(), 6);
    EXPECT_EQ (quant.rowCount(), 5);
}

TEST (Flyouts, ReleasePicksTheRowUnderItAndHoverFollows)
{
    halc::QuantFlyout flyout;
    EXPECT_EQ (flyout.pointerUp (rowCentre (1), 0, 0.0), -1); // nothing bound
    std::vector<int> picks;
    flyout.onPick = [&picks] (int row) { picks.push_back (row); };

    // A press on one row released on another picks the row of the release.
    flyout.pointerMove (rowCentre (1), 0, 0.0);
    EXPECT_EQ (flyout.hover, 1);
    EXPECT_EQ (flyout.pointerUp (rowCentre (3), 0, 20.0), 3);
    EXPECT_EQ (flyout.pointerUp ({ 2, 2 }, 0, 30.0), -1);   // the margin picks nothing
    EXPECT_EQ (flyout.pointerUp ({ 20, 226 }, 0, 40.0), -1); // nor below the rows
    EXPECT_EQ (picks, (std::vector<int> { 3 }));
    flyout.pointerMove ({ 2, 2 }, 0, 50.0);
    EXPECT_EQ (flyout.hover, -1);
    flyout.pointerMove (rowCentre (4), 0, 60.0);
    flyout.pointerExit();
    EXPECT_EQ (flyout.hover, -1);

    // The quantise rows name the parameter's choices in order.
    EXPECT_STREQ (halc::quantRowName (0), "I AM FREE");
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ (juce::String (halc::quantRowName (k)), "I AM ON THE " + juce::String (halc::quantName (k)));
    EXPECT_STREQ (halc::quantRowName (7), "I AM ON THE 1/32");
}

TEST (Flyouts, PaintedGroundHoverAndCurrentRow)
{
    halc::WorldFlyout flyout;
    flyout.current = 0;
    flyout.hover = 2;
    const auto image = guitest::paintIntoImage (flyout);
    const auto ground = halc::Col::currentRef().bgLift.brighter (0.06f);
    EXPECT_TRUE (hudtest::showsAs (image, 150, 3, ground));
    EXPECT_TRUE (hudtest::showsAs (image, 10, 88 + 30, ground.overlaidWith (halc::Col::accentSoft))); // hovered row 2
    EXPECT_TRUE (hudtest::showsAs (image, 10, 44 + 30, ground));                                      // row 1 is not
    EXPECT_TRUE (hudtest::showsAs (image, 23, 26, halc::Col::accent, 3));                             // the dot of row 0
    EXPECT_TRUE (hudtest::showsAs (image, 23, 44 + 26, ground));                                      // none on row 1
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);                                                // rounded corner
    // Names and descriptions lay down ink on every row.
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_GT (guitest::inkPixels (image, { 30, 44 * k + 9, 200, 18 }), 0) << k;
        EXPECT_GT (hudtest::pixelsShowing (image, { 30, 44 * k + 27, 240, 16 }, ground.overlaidWith (halc::Col::fgDim), 40), 0) << k;
    }
}

TEST (Flyouts, WorldPickRequestsThatWorld)
{
    Window w;
    w.processor->world.requestedWorld.store (2);
    auto& e = *w.editor;
    auto& chip = w.chip ("worldChip");
    EXPECT_FALSE (w.glPaused());

    e.toggleWorldFlyout();
    auto* flyout = w.worldFlyout();
    ASSERT_NE (flyout, nullptr);
    auto* backdrop = w.backdrop ("worldBackdrop");
    ASSERT_NE (backdrop, nullptr);
    EXPECT_EQ (flyout->current, 2);
    EXPECT_EQ (flyout->getBounds(), R (chip.getX(), chip.getBottom() + 6, 300, 272));
    EXPECT_EQ (backdrop->getBounds(), e.getContent().getLocalBounds());
    EXPECT_GT (e.getContent().getIndexOfChildComponent (flyout), e.getContent().getIndexOfChildComponent (backdrop));
    EXPECT_TRUE (chip.open);
    EXPECT_TRUE (w.glPaused());

    // The pick comes later, from the message queue.
    EXPECT_EQ (flyout->pointerUp (rowCentre (4), 0, 0.0), 4);
    EXPECT_EQ (w.processor->world.requestedWorld.load(), 2);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return w.worldFlyout() == nullptr; }));
    EXPECT_EQ (w.processor->world.requestedWorld.load(), 4);
    EXPECT_EQ (w.backdrop ("worldBackdrop"), nullptr);
    EXPECT_FALSE (chip.open);
    EXPECT_EQ (chip.valueText(), "ICE");
    EXPECT_FALSE (w.glPaused());

    // A pick out of range is clamped.
    for (const auto& [row, world] : { std::pair { 9, 5 }, std::pair { -3, 0 } })
    {
        e.toggleWorldFlyout();
        w.worldFlyout()->onPick (row);
        ASSERT_TRUE (guitest::pumpUntil ([&] { return w.worldFlyout() == nullptr; }));
        EXPECT_EQ (w.processor->world.requestedWorld.load(), world);
    }
}

TEST (Flyouts, QuantisePickIsOneBalancedGesture)
{
    Window w;
    auto* param = w.processor->apvts.getParameter (halc::parameterSpec (halc::ParamId::quant).id);
    ASSERT_NE (param, nullptr);
    ParameterLog log (*param);
    auto& e = *w.editor;

    e.toggleQuantFlyout();
    ASSERT_NE (w.quantFlyout(), nullptr);
    EXPECT_EQ (w.quantFlyout()->current, 0);
    EXPECT_TRUE (w.chip ("quantChip").open);
    EXPECT_EQ (w.quantFlyout()->pointerUp (rowCentre (3), 0, 0.0), 3);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return w.quantFlyout() == nullptr; }));
    EXPECT_EQ ((int) w.processor->rawQuant->load(), 3);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));
    EXPECT_EQ (w.chip ("quantChip").valueText(), "1/16");
    EXPECT_FALSE (w.chip ("quantChip").open);

    // The flyout opens on the grid in force; picks outside the choices are clamped.
    for (const auto& [row, index] : { std::pair { 42, 4 }, std::pair { -2, 0 } })
    {
        e.toggleQuantFlyout();
        ASSERT_NE (w.quantFlyout(), nullptr);
        log.events.clear();
        w.quantFlyout()->onPick (row);
        ASSERT_TRUE (guitest::pumpUntil ([&] { return w.quantFlyout() == nullptr; }));
        EXPECT_EQ ((int) w.processor->rawQuant->load(), index);
        EXPECT_EQ (log.events.front(), "begin");
        EXPECT_EQ (log.events.back(), "end");
    }
}

TEST (Flyouts, EscapeAndATapOutsideCloseWithoutAPick)
{
    Window w;
    auto& e = *w.editor;
    const int before = w.processor->world.requestedWorld.load();
    const struct
    {
        const char* what;
        std::function<void (HalcyraEditor::PopupBackdrop&)> close;
    } ways[] = {
        { "escape", [] (HalcyraEditor::PopupBackdrop& b) { EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "tap outside", [] (HalcyraEditor::PopupBackdrop& b) { b.pointerDown ({ 900.0f, 500.0f }, 0, 0.0); } },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        e.toggleWorldFlyout();
        auto* backdrop = w.backdrop ("worldBackdrop");
        ASSERT_NE (backdrop, nullptr);
        way.close (*backdrop);
        ASSERT_TRUE (guitest::pumpUntil ([&] { return w.worldFlyout() == nullptr; }));
        EXPECT_EQ (w.backdrop ("worldBackdrop"), nullptr);
        EXPECT_EQ (w.processor->world.requestedWorld.load(), before);
        EXPECT_FALSE (w.chip ("worldChip").open);
        EXPECT_FALSE (w.glPaused());
    }

    // Escape with a modifier, and a release in the flyout's margin, leave it open.
    e.toggleQuantFlyout();
    const juce::KeyPress shiftEscape (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE (w.backdrop ("quantBackdrop")->keyPressed (shiftEscape));
    EXPECT_EQ (w.quantFlyout()->pointerUp ({ 1, 1 }, 0, 0.0), -1);
    guitest::pumpMessages (50);
    EXPECT_NE (w.quantFlyout(), nullptr);
    // The chip's click toggles it shut.
    e.toggleQuantFlyout();
    EXPECT_EQ (w.quantFlyout(), nullptr);
    EXPECT_EQ (w.backdrop ("quantBackdrop"), nullptr);
    EXPECT_FALSE (w.glPaused());
}

TEST (Flyouts, OpeningOneClosesTheOtherAndTheOpenStartUpSwitches)
{
    {
        Window w;
        auto& e = *w.editor;
        e.toggleQuantFlyout();
        e.toggleWorldFlyout();
        EXPECT_EQ (w.quantFlyout(), nullptr);
        EXPECT_FALSE (w.chip ("quantChip").open);
        EXPECT_NE (w.worldFlyout(), nullptr);
        EXPECT_TRUE (w.chip ("worldChip").open);
        EXPECT_EQ (countChildrenNamed (e.getContent(), "quantBackdrop"), 0);
        EXPECT_EQ (countChildrenNamed (e.getContent(), "worldBackdrop"), 1);
        EXPECT_TRUE (w.glPaused());
    }
    {
        const ScopedEnv worlds ("OL_UITEST_WORLDS", "1"), quant ("OL_UITEST_QUANT", "1");
        Window w;
        EXPECT_EQ (w.worldFlyout(), nullptr);
        EXPECT_NE (w.quantFlyout(), nullptr);
    }
    {
        const ScopedEnv worlds ("OL_UITEST_WORLDS", "1");
        Window w;
        EXPECT_NE (w.worldFlyout(), nullptr);
    }
}

TEST (Flyouts, ClosedOnAnotherPageTheCanvasStaysPaused)
{
    Window w;
    auto& e = *w.editor;
    e.setView (halc::ViewSelector::guide);
    EXPECT_TRUE (w.glPaused());
    e.toggleWorldFlyout();
    e.hideWorldFlyout();
    EXPECT_TRUE (w.glPaused()); // the canvas is not showing
    e.setView (halc::ViewSelector::field);
    EXPECT_FALSE (w.glPaused());

    // Pause and resume are flags: twice is once.
    e.getCanvas().pauseGl();
    e.getCanvas().pauseGl();
    EXPECT_TRUE (w.glPaused());
    EXPECT_FALSE (e.getCanvas().glAttached);
    e.getCanvas().resumeGl();
    e.getCanvas().resumeGl();
    EXPECT_FALSE (w.glPaused());
    EXPECT_FALSE (e.getCanvas().glAttached); // this canvas draws without OpenGL
}

TEST (Flyouts, AFlyoutDetachesARealContextAndItsCloseAttachesItAgain)
{
    HALCYRA_SKIP_WHERE_GL_LEAKS();
    const ScopedEnv gl ("OL_HALCYRA_NOGL", "");
    const ScopedEnv forced ("OL_HALCYRA_FORCE_GL", "1"); // the test display renders in software
    Window w;
    auto& e = *w.editor;
    auto& canvas = e.getCanvas();
    ASSERT_TRUE (canvas.useGl);
    ASSERT_NE (guitest::showInWindow (e), nullptr);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return canvas.glAttached && canvas.glContext.isAttached(); }));

    e.toggleQuantFlyout();
    EXPECT_TRUE (w.glPaused());
    EXPECT_FALSE (canvas.glAttached);
    EXPECT_FALSE (canvas.glContext.isAttached());
    // The other flyout takes its place without attaching in between.
    e.toggleWorldFlyout();
    EXPECT_FALSE (canvas.glContext.isAttached());

    e.hideWorldFlyout();
    EXPECT_FALSE (w.glPaused());
    EXPECT_TRUE (canvas.glAttached);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return canvas.glContext.isAttached(); }));
}

TEST (Flyouts, APickPostedJustBeforeTheEditorCloses)
{
    Window w;
    w.editor->toggleWorldFlyout();
    w.worldFlyout()->onPick (3);
    w.worldFlyout()->onPick (4);
    w.close();
    guitest::pumpMessages (50);
    EXPECT_EQ (w.processor->world.requestedWorld.load(), 0);
}

TEST (Flyouts, RealClicksThroughTheWindow)
{
    Window w;
    auto& e = *w.editor;
    auto* peer = guitest::showInWindow (e);
    ASSERT_NE (peer, nullptr);

    guitest::PeerPointer pointer (*peer);
    // The content is scaled 1:1 in a 960 x 600 window.
    const auto click = [&] (juce::Point<int> inContent) {
        pointer.click (e.getLocalPoint (&e.getContent(), inContent).toFloat());
    };

    auto& chip = w.chip ("worldChip");
    click (chip.getBounds().getCentre());
    auto* flyout = w.worldFlyout();
    ASSERT_NE (flyout, nullptr);
    click (flyout->getPosition() + rowCentre (1));
    EXPECT_TRUE (guitest::pumpUntil ([&] { return w.worldFlyout() == nullptr; }));
    EXPECT_EQ (w.processor->world.requestedWorld.load(), 1);

    // Open again and tap the dimmed field: closed, nothing picked.
    click (chip.getBounds().getCentre());
    ASSERT_NE (w.worldFlyout(), nullptr);
    click ({ 900, 500 });
    EXPECT_TRUE (guitest::pumpUntil ([&] { return w.worldFlyout() == nullptr; }));
    EXPECT_EQ (w.processor->world.requestedWorld.load(), 1);
    EXPECT_FALSE (w.glPaused());

    // The selector switches the page on a click.
    auto* selector = dynamic_cast<halc::ViewSelector*> (w.child ("viewSelector"));
    ASSERT_NE (selector, nullptr);
    click (selector->getPosition() + selector->segmentBounds (2).getCentre().toInt());
    EXPECT_EQ (e.getView(), halc::ViewSelector::wires);
}

TEST (PopupHosting, PlacementOverTheAnchor)
{
    const struct
    {
        R anchor;
        int pw, ph, cw;
        P at;
    } cases[] = {
        { { 100, 600, 60, 40 }, 200, 150, 1200, { 30, 442 } },
        { { 20, 600, 20, 40 }, 200, 150, 1200, { 4, 442 } },      // no further left than 4
        { { 500, 100, 60, 40 }, 200, 150, 1200, { 430, 4 } },     // no room above: at the top
        { { 500, 163, 60, 40 }, 200, 150, 1200, { 430, 5 } },     // just room above (163 - 150 = 13)
        { { 1150, 600, 60, 40 }, 200, 150, 1200, { 996, 442 } },  // no further right than 4 from the edge
        { { 100, 600, 60, 40 }, 300, 150, 200, { 4, 442 } },      // wider than the content
    };
    for (const auto& c : cases)
        EXPECT_EQ (halc::popupOverAnchor (c.anchor, c.pw, c.ph, c.cw), R (c.at.x, c.at.y, c.pw, c.ph))
            << c.anchor.toString();
}

TEST (PopupHosting, OpenTapTheBackdropAndThePausedFlagFollows)
{
    Window w;
    auto& e = *w.editor;
    auto* strip = w.child ("scaleStrip");
    ASSERT_NE (strip, nullptr);

    auto* popup = new juce::Component ("popup");
    popup->setSize (200, 150);
    juce::Component::SafePointer<juce::Component> alive (popup);
    const R anchor (10, 20, 60, 40);
    e.showScalePopup (popup, anchor);

    EXPECT_EQ (popup->getParentComponent(), &e.getContent());
    EXPECT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->getBounds(), halc::popupOverAnchor (anchor + strip->getPosition(), 200, 150, e.getContent().getWidth()));
    auto* backdrop = w.backdrop ("scaleBackdrop");
    ASSERT_NE (backdrop, nullptr);
    EXPECT_EQ (backdrop->getBounds(), e.getContent().getLocalBounds());
    EXPECT_GT (e.getContent().getIndexOfChildComponent (popup), e.getContent().getIndexOfChildComponent (backdrop));
    EXPECT_TRUE (w.glPaused());

    const double before = juce::Time::getMillisecondCounterHiRes();
    backdrop->pointerDown ({ 5.0f, 5.0f }, 0, 0.0);
    EXPECT_NE (alive, nullptr); // closed later, from the message queue
    ASSERT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
    EXPECT_EQ (w.backdrop ("scaleBackdrop"), nullptr);
    EXPECT_FALSE (w.glPaused());
    EXPECT_GE (e.lastScalePopupCloseMs(), before);

    // A null popup is ignored; closing with nothing open changes nothing.
    e.showScalePopup (nullptr, anchor);
    EXPECT_EQ (w.backdrop ("scaleBackdrop"), nullptr);
    EXPECT_FALSE (w.glPaused());
    e.getCanvas().pauseGl();
    e.hideScalePopup();
    EXPECT_TRUE (w.glPaused()); // no backdrop was removed: no resume
}

TEST (PopupHosting, ASecondPopupReplacesTheFirst)
{
    Window w;
    auto& e = *w.editor;
    auto* first = new juce::Component ("first");
    auto* second = new juce::Component ("second");
    first->setSize (100, 80);
    second->setSize (120, 60);
    juce::Component::SafePointer<juce::Component> firstAlive (first), secondAlive (second);

    e.showScalePopup (first, { 0, 0, 40, 20 });
    e.showScalePopup (first, { 0, 0, 40, 20 }); // the same one again: kept
    guitest::pumpMessages (30);
    ASSERT_NE (firstAlive, nullptr);

    e.showScalePopup (second, { 50, 0, 40, 20 });
    EXPECT_EQ (first->getParentComponent(), nullptr); // off the window at once
    EXPECT_EQ (second->getParentComponent(), &e.getContent());
    EXPECT_EQ (countChildrenNamed (e.getContent(), "scaleBackdrop"), 1);
    EXPECT_TRUE (w.glPaused());
    ASSERT_TRUE (guitest::pumpUntil ([&] { return firstAlive == nullptr; }));
    EXPECT_NE (secondAlive, nullptr);

    // Switching to another page closes it and leaves the canvas paused.
    e.setView (halc::ViewSelector::wires);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return secondAlive == nullptr; }));
    EXPECT_EQ (w.backdrop ("scaleBackdrop"), nullptr);
    EXPECT_TRUE (w.glPaused());
}

TEST (PopupHosting, APopupClosesOrReplacesItselfFromItsOwnCallback)
{
    for (bool replace : { false, true })
    {
        SCOPED_TRACE (replace ? "replace" : "close");
        Window w;
        auto& e = *w.editor;
        auto* popup = new SelfClosingPopup (e, replace);
        juce::Component::SafePointer<juce::Component> alive (popup);
        e.showScalePopup (popup, { 0, 0, 40, 20 });
        popup->button.triggerClick(); // delivered through the message loop, as a click is
        ASSERT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
        EXPECT_EQ (countChildrenNamed (e.getContent(), "scaleBackdrop"), replace ? 1 : 0);
        EXPECT_EQ (w.glPaused(), replace);
        if (replace)
        {
            auto* next = dynamic_cast<SelfClosingPopup*> (e.getContent().getChildren().getLast());
            ASSERT_NE (next, nullptr);
            EXPECT_EQ (next->clicks, 0);
        }
    }
}
