// The editor after construction: the transport button's states, the
// playhead step of the refresh tick, the full-screen keys, the pages and
// the panels, the host follow closing the strip's popup, and a new world.
#include "EditorTestSupport.h"
#include "editor/EditorTick.h"

#include <gtest/gtest.h>

using edtest::Window;

TEST (EditorRuntime, TransportLookTable)
{
    const char* own = "Let the world reach your ears, or take it away again (it keeps going; what you hold still sounds)";
    const char* host = "The host's transport drives the world (stopped, what you hold still sounds)";
    const struct
    {
        bool hostSynced, playing, running;
        const char* text;
        bool enabled;
        float alpha;
        const char* tooltip;
    } rows[] = {
        { false, false, true, "STOP", true, 1.0f, own },   { false, true, true, "STOP", true, 1.0f, own },
        { false, true, false, "PLAY", true, 1.0f, own },   { false, false, false, "PLAY", true, 1.0f, own },
        { true, true, false, "PLAYING", false, 0.45f, host }, { true, true, true, "PLAYING", false, 0.45f, host },
        { true, false, true, "STOPPED", false, 0.45f, host },
    };
    for (const auto& r : rows)
    {
        const auto look = halc::transportLook (r.hostSynced, r.playing, r.running);
        EXPECT_STREQ (look.text, r.text);
        EXPECT_EQ (look.enabled, r.enabled);
        EXPECT_FLOAT_EQ (look.alpha, r.alpha);
        EXPECT_STREQ (look.tooltip, r.tooltip);
    }
}

TEST (EditorRuntime, TransportButtonRunsTheSoundAndFollowsAHost)
{
    Window w;
    auto& p = *w.processor;
    auto& e = *w.editor;
    auto& button = e.getTransportButton();
    p.hostSynced.store (false);
    p.running.store (false);
    e.refreshTick();
    EXPECT_EQ (button.getButtonText(), "PLAY");
    EXPECT_TRUE (button.isEnabled());
    EXPECT_EQ (button.getTooltip(), juce::String (halc::transportLook (false, false, false).tooltip));

    button.onClick();
    EXPECT_TRUE (p.running.load());
    EXPECT_EQ (button.getButtonText(), "STOP"); // at once, not at the next tick
    button.onClick();
    EXPECT_FALSE (p.running.load());
    EXPECT_EQ (button.getButtonText(), "PLAY");

    // A host's position: the button shows the host's state, dimmed and
    // not clickable, and never touches the run flag.
    p.hostSynced.store (true);
    p.playing.store (true);
    e.refreshTick();
    EXPECT_EQ (button.getButtonText(), "PLAYING");
    EXPECT_FALSE (button.isEnabled());
    EXPECT_NEAR (button.getAlpha(), 0.45f, 1.0f / 255.0f);
    EXPECT_EQ (button.getTooltip(), juce::String (halc::transportLook (true, true, false).tooltip));
    EXPECT_FALSE (p.running.load()); // the host playing does not start it
    p.running.store (true);
    p.playing.store (false);
    e.refreshTick();
    EXPECT_EQ (button.getButtonText(), "STOPPED");
    EXPECT_TRUE (p.running.load()); // nor does the host stopping stop it

    // Back on its own clock.
    p.hostSynced.store (false);
    p.running.store (true);
    e.refreshTick();
    EXPECT_EQ (button.getButtonText(), "STOP");
    EXPECT_TRUE (button.isEnabled());
    EXPECT_FLOAT_EQ (button.getAlpha(), 1.0f);
}

TEST (EditorRuntime, FullScreenKeys)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    const int cmd = ModifierKeys::commandModifier, ctrl = ModifierKeys::ctrlModifier,
              shift = ModifierKeys::shiftModifier, alt = ModifierKeys::altModifier;
    const struct
    {
        int key, mods;
        bool toggles;
    } rows[] = {
        { KeyPress::F11Key, 0, true },
        { KeyPress::F11Key, shift, false },
        { KeyPress::F11Key, ctrl, false },
        { KeyPress::F11Key, alt, false },
        { 'F', cmd | ctrl, true },
        { 'F', cmd | ctrl | shift, true },
        { 'F', cmd | ctrl | alt, true },
        { 'F', 0, false },
        { 'F', shift | alt, false },
        { 'G', cmd | ctrl, false },
        { KeyPress::F10Key, 0, false },
    };
    for (const auto& r : rows)
        EXPECT_EQ (halc::isFullScreenKey (KeyPress (r.key, ModifierKeys (r.mods), 0)), r.toggles)
            << "key " << r.key << " modifiers " << r.mods;

    // Outside the standalone application the keys travel on, even with a
    // window around the editor that could go full screen.
    Window w;
    juce::DocumentWindow window ("test", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (w.editor.get(), true);
    window.addToDesktop();
    EXPECT_FALSE (w.editor->keyPressed (KeyPress (KeyPress::F11Key)));
    EXPECT_FALSE (window.isFullScreen());
    window.clearContentComponent();
}

TEST (EditorRuntime, FullScreenTogglesTheDocumentWindow)
{
    Window w;
    auto& e = *w.editor;
    EXPECT_FALSE (e.toggleFullScreen()); // no window around it

    juce::DocumentWindow window ("test", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (&e, true);
    window.addToDesktop();
    ASSERT_TRUE (e.toggleFullScreen());
    EXPECT_TRUE (window.isFullScreen());
    ASSERT_TRUE (e.toggleFullScreen());
    EXPECT_FALSE (window.isFullScreen());
    window.clearContentComponent();
}

TEST (EditorRuntime, StandaloneWindowTakesTheKeysWithoutAClickAndComesBackToItsSize)
{
    using AP = juce::AudioProcessor;
    AP::setTypeOfNextNewPlugin (AP::wrapperType_Standalone);
    auto p = edtest::makeProcessor();
    AP::setTypeOfNextNewPlugin (AP::wrapperType_Undefined);
    ASSERT_NE (p, nullptr);
    edtest::OpenEditor open (*p);
    auto& e = *open.editor;

    // As the standalone application builds its window: on the desktop, not
    // yet shown, the editor as its content.
    juce::DocumentWindow window ("test", juce::Colours::black, juce::DocumentWindow::minimiseButton);
    window.setContentNonOwned (&e, true);
    EXPECT_FALSE (window.isFullScreen()); // not before it shows
    window.setVisible (true);
    const auto shown = window.getBounds();
    ASSERT_TRUE (guitest::pumpUntil ([&] { return window.isFullScreen(); }));
    EXPECT_TRUE (e.hasKeyboardFocus (false));
    EXPECT_NE (window.getMaximiseButton(), nullptr); // all three title bar buttons

    // Keys as the display delivers them, nothing clicked: F11 leaves full
    // screen for the size the window showed at (the editor's 960 x 600).
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_FALSE (window.isFullScreen());
    EXPECT_EQ (window.getBounds().getWidth(), shown.getWidth());
    EXPECT_EQ (window.getBounds().getHeight(), shown.getHeight());
    EXPECT_EQ (e.getWidth(), 960);
    EXPECT_EQ (e.getHeight(), 600);

    // A key that arrives while the window itself holds the focus still
    // works, and that focus comes back to the editor.
    window.grabKeyboardFocus();
    ASSERT_FALSE (e.hasKeyboardFocus (false));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (window.isFullScreen());
    EXPECT_TRUE (guitest::pumpUntil ([&] { return e.hasKeyboardFocus (false); }));
    const int cmdCtrl = juce::ModifierKeys::commandModifier | juce::ModifierKeys::ctrlModifier;
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('F', juce::ModifierKeys (cmdCtrl), 0)));
    EXPECT_FALSE (window.isFullScreen());
    window.clearContentComponent();
}

TEST (EditorRuntime, PagesShowOneViewAndPauseTheCanvasAwayFromTheField)
{
    Window w;
    auto& e = *w.editor;
    auto* guide = w.child ("guide");
    ASSERT_NE (guide, nullptr);
    auto& canvas = e.getCanvas();
    auto& wires = e.getWiresPage();
    auto* selector = dynamic_cast<halc::ViewSelector*> (w.child ("viewSelector"));
    ASSERT_NE (selector, nullptr);

    const struct
    {
        halc::ViewSelector::View view;
        bool canvasShown, guideShown, wiresShown, glPaused;
    } rows[] = {
        { halc::ViewSelector::wires, false, false, true, true },
        { halc::ViewSelector::guide, false, true, false, true },
        { halc::ViewSelector::field, true, false, false, false },
        { halc::ViewSelector::guide, false, true, false, true },
        { halc::ViewSelector::wires, false, false, true, true },
        { halc::ViewSelector::field, true, false, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.view);
        e.setView (r.view);
        EXPECT_EQ (selector->selected, (int) r.view);
        EXPECT_EQ (canvas.isVisible(), r.canvasShown);
        EXPECT_EQ (guide->isVisible(), r.guideShown);
        EXPECT_EQ (wires.isVisible(), r.wiresShown);
        // The wires page ticks only while it shows; the canvas keeps ticking
        // so it notices it is hidden and lets go of what it held.
        EXPECT_EQ (wires.isTimerRunning(), r.wiresShown);
        EXPECT_TRUE (canvas.isTimerRunning());
        EXPECT_EQ (w.glPaused(), r.glPaused);
        EXPECT_FALSE (canvas.glAttached && r.glPaused);
        // Whatever page shows fills the main area.
        const auto* shown = r.canvasShown ? (juce::Component*) &canvas : r.guideShown ? guide : &wires;
        EXPECT_EQ (shown->getBounds(), canvas.getBounds());
    }

    // The page already shown: nothing happens, not even a GL change.
    e.getCanvas().pauseGl();
    e.setView (halc::ViewSelector::field);
    EXPECT_TRUE (w.glPaused());
    e.getCanvas().resumeGl();

    // A strip popup closes when a page other than the field shows.
    auto* popup = new juce::Component ("popup");
    popup->setSize (100, 80);
    juce::Component::SafePointer<juce::Component> alive (popup);
    e.showScalePopup (popup, { 10, 10, 40, 20 });
    e.setView (halc::ViewSelector::guide);
    EXPECT_EQ (w.child ("scaleBackdrop"), nullptr);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
    EXPECT_TRUE (w.glPaused());
    e.setView (halc::ViewSelector::field);
    EXPECT_FALSE (w.glPaused());
}

TEST (EditorRuntime, PanelsHideAndShowAndThePopupStaysClosed)
{
    Window w;
    auto& e = *w.editor;
    auto& rail = e.getRail();
    auto* strip = w.child ("scaleStrip");
    ASSERT_NE (strip, nullptr);
    auto& hide = e.getHideButton();
    EXPECT_EQ (hide.getButtonText(), "Hide");
    EXPECT_EQ (hide.getTooltip(), "Hide the control rail and the scale strip (just the field)");
    const auto fieldWithPanels = e.getCanvas().getBounds();

    auto* popup = new juce::Component ("popup");
    popup->setSize (100, 80);
    juce::Component::SafePointer<juce::Component> alive (popup);
    e.showScalePopup (popup, { 10, 10, 40, 20 });
    ASSERT_TRUE (w.glPaused());

    hide.onClick();
    EXPECT_FALSE (e.arePanelsShown());
    EXPECT_FALSE (rail.isVisible());
    EXPECT_FALSE (strip->isVisible());
    EXPECT_EQ (hide.getButtonText(), "Show");
    EXPECT_EQ (w.child ("scaleBackdrop"), nullptr);
    EXPECT_FALSE (w.glPaused());
    EXPECT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
    // The field takes the freed space.
    EXPECT_GT (e.getCanvas().getBounds().getWidth() * e.getCanvas().getBounds().getHeight(),
               fieldWithPanels.getWidth() * fieldWithPanels.getHeight());

    hide.onClick();
    EXPECT_TRUE (e.arePanelsShown());
    EXPECT_TRUE (rail.isVisible());
    EXPECT_TRUE (strip->isVisible());
    EXPECT_EQ (hide.getButtonText(), "Hide");
    EXPECT_EQ (e.getCanvas().getBounds(), fieldWithPanels);
    EXPECT_EQ (w.child ("scaleBackdrop"), nullptr); // nothing reopens
    EXPECT_EQ (w.child ("popup"), nullptr);
}

TEST (EditorRuntime, HostFollowStartingClosesTheStripPopupAndResumesTheCanvas)
{
    Window w;
    auto& p = *w.processor;
    auto& e = *w.editor;
    p.scaleManager.followActive.store (false);
    e.refreshTick();
    EXPECT_FALSE (e.isFollowingHost());

    auto* popup = new juce::Component ("popup");
    popup->setSize (100, 80);
    juce::Component::SafePointer<juce::Component> alive (popup);
    e.showScalePopup (popup, { 10, 10, 40, 20 });
    ASSERT_NE (w.child ("scaleBackdrop"), nullptr);
    ASSERT_TRUE (w.glPaused());

    const double before = juce::Time::getMillisecondCounterHiRes();
    p.scaleManager.followActive.store (true);
    e.refreshTick();
    EXPECT_TRUE (e.isFollowingHost());
    EXPECT_EQ (w.child ("scaleBackdrop"), nullptr); // no dimmed, empty window left
    EXPECT_FALSE (w.glPaused());
    EXPECT_GE (e.lastScalePopupCloseMs(), before);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));

    // Switching off reopens nothing.
    p.scaleManager.followActive.store (false);
    e.refreshTick();
    EXPECT_FALSE (e.isFollowingHost());
    EXPECT_EQ (w.child ("scaleBackdrop"), nullptr);

    // While the panels are hidden the tick leaves the mirror alone; it
    // catches up when they show again.
    e.togglePanels();
    p.scaleManager.followActive.store (true);
    e.refreshTick();
    EXPECT_FALSE (e.isFollowingHost());
    e.togglePanels();
    e.refreshTick();
    EXPECT_TRUE (e.isFollowingHost());
}

TEST (EditorRuntime, NewWorldRequestsAnOddSeedAndTheLastRequestWins)
{
    Window w;
    auto& world = w.processor->world;
    auto& canvas = w.editor->getCanvas();
    ASSERT_TRUE (canvas.onNewWorld != nullptr);

    canvas.onNewWorld();
    const auto first = world.seedRequest.load();
    canvas.onNewWorld();
    const auto second = world.seedRequest.load();
    EXPECT_EQ (first & 1u, 1u);
    EXPECT_EQ (second & 1u, 1u);
    EXPECT_NE (first, second);
    // The high half is drawn too, not only the low one.
    EXPECT_NE (first >> 32, second >> 32);
}
