// The editor as a whole: its children in their order, what every callback
// it fills is bound to, and the start-up switches of the window's tests.
#include "EditorTestSupport.h"
#include "editor/EditorSwitches.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <map>

using edtest::Window;

// The lookup is handed to `read` as a function, so each case runs on a plain map and the process's
// real environment is neither read nor changed.
TEST (EditorSwitches, ReadOnceFromTheEnvironment)
{
    // `env` is the input and the rest is what must come out of it; -1 in `source` and `lane` is
    // expected wherever the builder stays closed.
    struct Case
    {
        std::map<std::string, juce::String> env;
        bool hide, guide, wires;
        int source, lane;
        bool worlds, quant;
    };
    const Case cases[] = {
        { {}, false, false, false, -1, -1, false, false },
        // An empty value counts as unset.
        { { { "OL_UITEST_GUIDE", "" }, { "OL_UITEST_WIRES", "" } }, false, false, false, -1, -1, false, false },
        { { { "OL_UITEST_HIDE_PANELS", "1" }, { "OL_UITEST_GUIDE", "yes" } }, true, true, false, -1, -1, false, false },
        { { { "OL_UITEST_WIRES", "1" } }, false, false, true, -1, -1, false, false },
        { { { "OL_UITEST_WIRES", "2" } }, false, false, true, 2, 1, false, false },
        { { { "OL_UITEST_WIRES", "3" } }, false, false, true, 1, 2, false, false },
        // Only exactly "2" or "3" opens the builder.
        { { { "OL_UITEST_WIRES", " 3" } }, false, false, true, -1, -1, false, false },
        { { { "OL_UITEST_WIRES", "33" } }, false, false, true, -1, -1, false, false },
        { { { "OL_UITEST_WORLDS", "1" }, { "OL_UITEST_QUANT", "1" } }, false, false, false, -1, -1, true, true },
    };
    for (const auto& c : cases)
    {
        // Fresh for each case: it records every name `read` looks up, so that repeats can be found
        // below.
        std::vector<std::string> asked;
        const auto s = halc::EditorSwitches::read ([&] (const char* name) {
            asked.push_back (name);
            // A name missing from the map answers with an empty string, just what a variable set
            // to "" gives, so the first two cases look the same to `read`.
            const auto it = c.env.find (name);
            return it == c.env.end() ? juce::String() : it->second;
        });
        EXPECT_EQ (s.hidePanels, c.hide);
        EXPECT_EQ (s.guide, c.guide);
        EXPECT_EQ (s.wires, c.wires);
        EXPECT_EQ (s.builderSource, c.source);
        EXPECT_EQ (s.builderLane, c.lane);
        EXPECT_EQ (s.worlds, c.worlds);
        EXPECT_EQ (s.quant, c.quant);
        // Each variable is read once.
        std::sort (asked.begin(), asked.end());
        // Sorting has put equal names side by side, so the search reaches the end only if no name
        // was asked for twice.
        EXPECT_EQ (std::adjacent_find (asked.begin(), asked.end()), asked.end());
    }
    // The base size comes through as the text it was given, not as two parsed numbers.
    const auto base = halc::EditorSwitches::read ([] (const char* name) {
        return juce::String (name) == "OL_UITEST_BASE" ? juce::String ("800x500") : juce::String();
    });
    EXPECT_EQ (base.designBase, "800x500");
}

TEST (EditorAssembly, ChildrenInTheirOrderAndTheHiddenOnes)
{
    Window w;
    const auto& content = w.editor->getContent();
    // The content, and the corner resizer of a resizable editor.
    ASSERT_EQ (w.editor->getNumChildComponents(), 2);
    // JUCE paints children from index 0 upwards, so the resizer lies in front of the content.
    EXPECT_EQ (w.editor->getChildComponent (0), &content);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (w.editor->getChildComponent (1)), nullptr);

    // Listed from back to front. The drawer (index 4) starts behind the guide (10) and the wires
    // page (11), so opening it has to raise it; TheDrawerHangsOverWhicheverPageShows checks that.
    const char* const order[] = { "rail",           "canvas",          "scaleStrip",   "presetSlot", "presetDrawer",
                                  "worldChip",      "quantChip",       "hideButton",   "transportButton",
                                  "viewSelector",   "guide",           "wires",        "wordmark",   "nowMark" };
    // Fatal on a mismatch: past the last child getChildComponent returns null, which the loop
    // would dereference.
    ASSERT_EQ (content.getNumChildComponents(), (int) std::size (order));
    for (int i = 0; i < (int) std::size (order); ++i)
    {
        const auto* c = content.getChildComponent (i);
        EXPECT_EQ (c->getName(), order[i]) << "at " << i;
        const bool startsHidden = c->getName() == "presetDrawer" || c->getName() == "guide" || c->getName() == "wires";
        // isVisible is the component's own flag and does not depend on whether its parents are on
        // screen.
        EXPECT_EQ (c->isVisible(), ! startsHidden) << c->getName();
    }
    EXPECT_EQ (w.editor->getHideButton().getButtonText(), "Hide");
    EXPECT_EQ (w.editor->getHideButton().getTooltip(), "Hide the control rail and the scale strip (just the field)");
    // Named at once by the transport's state.
    EXPECT_EQ (w.editor->getTransportButton().getButtonText(), w.processor->running.load() ? "STOP" : "PLAY");
    EXPECT_EQ (w.editor->getView(), halc::ViewSelector::field);
}

// The callbacks are called directly instead of through mouse events. All steps share one window,
// so each puts back what would disturb a later one: made-up touches are cleared, panels and
// transport are toggled twice.
TEST (EditorAssembly, EveryBoundCallbackReachesWhatItMust)
{
    Window w;
    auto& e = *w.editor;
    auto& p = *w.processor;
    auto& canvas = e.getCanvas();
    auto& rail = e.getRail();

    // Row by row, in the order of construction.
    const auto seedBefore = p.world.seedRequest.load();
    ASSERT_TRUE (canvas.onNewWorld);
    canvas.onNewWorld();
    // Only the request is compared; the seed in force is a separate value, which the wordmark is
    // checked against further down.
    EXPECT_NE (p.world.seedRequest.load(), seedBefore) << "a new world with a fresh seed";

    // The touch parameters' raw values, read live.
    const std::pair<std::function<float()>*, halc::ParamId> touch[] = {
        { &canvas.touchFocus, halc::ParamId::touchFocus }, { &canvas.touchEnergy, halc::ParamId::touchEnergy },
        { &canvas.touchVerb, halc::ParamId::touchVerb },   { &canvas.touchMass, halc::ParamId::touchMass },
        { &canvas.touchReach, halc::ParamId::touchReach },
    };
    for (const auto& [hook, id] : touch)
    {
        ASSERT_TRUE (*hook);
        auto* param = p.apvts.getParameter (halc::parameterSpec (id).id);
        ASSERT_NE (param, nullptr);
        // Two settings far apart, so that a hook returning a value it captured earlier cannot
        // match both as long as their raw values differ.
        for (const float normal : { 0.2f, 0.9f })
        {
            param->setValueNotifyingHost (normal);
            // The raw value is in the parameter's own units, not the 0 to 1 that was set, and the
            // hook must return it unscaled.
            EXPECT_EQ ((*hook)(), p.apvts.getRawParameterValue (halc::parameterSpec (id).id)->load());
        }
    }

    // The rail, as the canvas asks it: nothing held, then RAIN's pad under a
    // finger (the second box of the first row).
    EXPECT_EQ (canvas.railHeldAgent(), -1);
    rail.pointerDown ({ 0.6f * (float) rail.getWidth(), 0.15f * (float) rail.getHeight() }, 0);
    EXPECT_EQ (canvas.railHeldAgent(), 1);
    // A small move, 0.02 of the width at the same height, is enough to give the drag a time above
    // zero.
    rail.pointerDrag ({ 0.62f * (float) rail.getWidth(), 0.15f * (float) rail.getHeight() }, 0);
    EXPECT_GT (canvas.railLastDragMs(), 0.0);
    EXPECT_EQ (canvas.railLastDragMs(), rail.lastDragMs());
    rail.pointerUp (0);
    EXPECT_EQ (canvas.railHeldAgent(), -1);

    // The canvas, as the rail asks it: its touches and its height.
    EXPECT_EQ (rail.hooks.canvasTouchCount(), 0);
    canvas.fingers[3] = {};
    // One entry in `fingers` and one in `coasts` make 1 + 1 = 2: a coasting touch counts like a
    // held one.
    canvas.coasts.emplace_back();
    EXPECT_EQ (rail.hooks.canvasTouchCount(), 2);
    // These entries came from no real press, so they are removed before anything else can work on
    // them.
    canvas.fingers.clear();
    canvas.coasts.clear();
    EXPECT_EQ (rail.hooks.canvasHeight(), (float) canvas.getHeight());
    EXPECT_GT (canvas.getHeight(), 0);

    // The air frames: none yet, since no audio ran.
    halc::AirFrame frames[4];
    EXPECT_EQ (rail.hooks.pullAirFrames (frames, 4), 0);

    // The strip's popups go to the editor's popup layer.
    EXPECT_TRUE (e.getScaleStrip().getHooks().showPopup);
    EXPECT_TRUE (e.getScaleStrip().getHooks().hidePopup);

    // The chips read the world and the quantise choice.
    p.world.requestedWorld.store (4);
    p.apvts.getParameter (halc::parameterSpec (halc::ParamId::quant).id)->setValueNotifyingHost (1.0f);
    // The reference casts throw std::bad_cast if a child has another type, which fails the test at
    // this point.
    auto& worldChip = dynamic_cast<halc::WorldChip&> (*w.child ("worldChip"));
    auto& quantChip = dynamic_cast<halc::QuantChip&> (*w.child ("quantChip"));
    EXPECT_EQ (worldChip.getter(), 4);
    EXPECT_EQ (quantChip.getter(), (int) p.rawQuant->load());
    // Without this the comparison above could pass as 0 == 0, with the choice never having reached
    // the parameter.
    EXPECT_GT (quantChip.getter(), 0);
    worldChip.onClick();
    // A flyout is looked up by name, and a closed one must not be found at all; being hidden is
    // not enough.
    EXPECT_NE (w.child ("worldFlyout"), nullptr);
    quantChip.onClick(); // opening one closes the other
    EXPECT_EQ (w.child ("worldFlyout"), nullptr);
    EXPECT_NE (w.child ("quantFlyout"), nullptr);
    quantChip.onClick();
    EXPECT_EQ (w.child ("quantFlyout"), nullptr);

    // The two buttons.
    e.getHideButton().onClick();
    EXPECT_FALSE (e.arePanelsShown());
    e.getHideButton().onClick();
    EXPECT_TRUE (e.arePanelsShown());
    // The starting state is read, not assumed; the first click must invert it and the second
    // restore it.
    const bool running = p.running.load();
    e.getTransportButton().onClick();
    EXPECT_EQ (p.running.load(), ! running);
    e.getTransportButton().onClick();
    EXPECT_EQ (p.running.load(), running);

    // The view selector switches pages.
    auto& selector = dynamic_cast<halc::ViewSelector&> (*w.child ("viewSelector"));
    selector.onChange (halc::ViewSelector::guide);
    EXPECT_EQ (e.getView(), halc::ViewSelector::guide);
    EXPECT_TRUE (w.child ("guide")->isVisible());
    selector.onChange (halc::ViewSelector::field);
    EXPECT_EQ (e.getView(), halc::ViewSelector::field);

    // The wordmark shows the seed in force.
    auto& wordmark = dynamic_cast<HalcyraEditor::Wordmark&> (*w.child ("wordmark"));
    EXPECT_EQ (wordmark.getter(), (int64_t) p.world.seed.load());
    // Both marks open the settings dialog (its own tests click them).
    EXPECT_TRUE (wordmark.onClick);
    EXPECT_TRUE (dynamic_cast<halc::NowMark&> (*w.child ("nowMark")).onClick);
}

TEST (EditorAssembly, TheDrawerHangsOverWhicheverPageShows)
{
    Window w;
    auto& e = *w.editor;
    const auto& content = e.getContent();
    for (const auto v : { halc::ViewSelector::guide, halc::ViewSelector::wires, halc::ViewSelector::field })
    {
        e.setView (v);
        e.getPresetSlot().hooks.onClick();
        auto& drawer = e.getPresetDrawer();
        // Only the side of 0.5 matters, and the target is read straight after the click.
        EXPECT_GT (drawer.showTarget, 0.5f);
        EXPECT_GT (content.getIndexOfChildComponent (&drawer), content.getIndexOfChildComponent (w.child ("guide")));
        EXPECT_GT (content.getIndexOfChildComponent (&drawer), content.getIndexOfChildComponent (&e.getWiresPage()));
        // Closes the drawer for the next round; left open, the next click on the slot would close
        // it instead of opening it.
        e.getPresetSlot().hooks.onClick();
        EXPECT_LE (drawer.showTarget, 0.5f);
    }
}

// In each block the variables are declared before the window, so they are set while the editor is
// built, outlive it, and are put back before the next block starts.
TEST (EditorAssembly, StartUpSwitchesActInTheirOrder)
{
    {
        // The wires page comes after the guide, and "3" opens its builder.
        const ScopedEnv guide ("OL_UITEST_GUIDE", "1"), wires ("OL_UITEST_WIRES", "3");
        Window w;
        // Both pages were asked for, and the one applied last stays.
        EXPECT_EQ (w.editor->getView(), halc::ViewSelector::wires);
        auto& page = w.editor->getWiresPage();
        EXPECT_TRUE (page.isVisible());
        EXPECT_FALSE (w.child ("guide")->isVisible());
        // The builder and the add button take turns: here the builder shows and the button is
        // hidden, while a plain "1" in the next block gives the reverse.
        EXPECT_TRUE (page.getBuilder().isVisible());
        EXPECT_FALSE (page.getAddButton().isVisible());
        EXPECT_EQ (page.getBuilder().source, 1);
        EXPECT_EQ (page.getBuilder().lane, 2);
        EXPECT_EQ (page.getBuilder().kind, 0);
    }
    {
        const ScopedEnv hide ("OL_UITEST_HIDE_PANELS", "1"), guide ("OL_UITEST_GUIDE", "1"),
            wires ("OL_UITEST_WIRES", "1");
        Window w;
        EXPECT_FALSE (w.editor->arePanelsShown());
        EXPECT_FALSE (w.editor->getRail().isVisible());
        EXPECT_EQ (w.editor->getHideButton().getButtonText(), "Show");
        EXPECT_EQ (w.editor->getView(), halc::ViewSelector::wires);
        EXPECT_FALSE (w.editor->getWiresPage().getBuilder().isVisible());
        EXPECT_TRUE (w.editor->getWiresPage().getAddButton().isVisible());
    }
    {
        // Any non-empty text turns the guide on: "on" here, "1" above and "yes" in the table of
        // the first test.
        const ScopedEnv guide ("OL_UITEST_GUIDE", "on");
        Window w;
        EXPECT_EQ (w.editor->getView(), halc::ViewSelector::guide);
        EXPECT_TRUE (w.child ("guide")->isVisible());
        EXPECT_TRUE (w.editor->getCanvas().glPaused);
    }
}

TEST (EditorAssembly, ASecondEditorShowsTheProcessorsStateAtOnce)
{
    // Declared first and so destroyed last: HOME is put back only after the editors and the
    // processor are gone.
    ScopedTempHome home ("halcyra-reopen");
    auto p = edtest::makeProcessor();
    const bool running = p->running.load();
    {
        // Closed at the end of this scope, so whatever the second editor shows must come from the
        // processor.
        edtest::OpenEditor first (*p);
        first.editor->getTransportButton().onClick();
    }
    // Fatal, because the button text expected below relies on the click having flipped the state.
    ASSERT_NE (p->running.load(), running);
    // Changed while no editor is open, so the second one cannot learn of it through a notification
    // and has to read it.
    p->world.requestedWorld.store (2);
    p->world.seed.store (123456789);
    p->apvts.getParameter (halc::parameterSpec (halc::ParamId::quant).id)->setValueNotifyingHost (1.0f);

    edtest::OpenEditor second (*p);
    auto& e = *second.editor;
    // Read by the constructor's own refreshes...
    auto& worldChip = dynamic_cast<halc::WorldChip&> (*guitest::childNamed (e.getContent(), "worldChip"));
    auto& quantChip = dynamic_cast<halc::QuantChip&> (*guitest::childNamed (e.getContent(), "quantChip"));
    // `value` is what the chip has stored, unlike `getter()`, which asks the processor; it is
    // right only if a refresh has already run.
    EXPECT_EQ (worldChip.value, 2);
    EXPECT_EQ (quantChip.value, (int) p->rawQuant->load());
    // `running` dates from before the first editor's click: if it was true, the transport is now
    // stopped and the button offers PLAY.
    EXPECT_EQ (e.getTransportButton().getButtonText(), running ? "PLAY" : "STOP");
    // ...and the seed on the first tick.
    e.refreshTick();
    auto& wordmark = dynamic_cast<HalcyraEditor::Wordmark&> (*guitest::childNamed (e.getContent(), "wordmark"));
    // The tick was called by hand, so the stored seed can be checked without waiting for a timer.
    EXPECT_EQ (wordmark.seed, 123456789);
}
