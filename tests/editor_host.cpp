// The processor with its window: an editor comes and goes, also while the
// audio runs on its own thread and the views poke the world.
//
// Tests that run more than one thread carry "Thread" in their name: the
// thread-sanitizer run picks them by it.
#include "GuiTestSupport.h"
#include "HostSupport.h"
#include "TempFolder.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <random>

using namespace hosttest;

// The plug-in's entry point, as a host finds it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (EditorLifecycle, EditorComesAndGoesWithoutTheProcessorKeepingIt)
{
    // Made the way a host makes it.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<HalcyraProcessor*> (p.get()), nullptr);
    EXPECT_TRUE (p->hasEditor());
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (&editor->processor, p.get());
        p->editorBeingDeleted (editor.get());
    }
    EXPECT_EQ (p->getActiveEditor(), nullptr);
}

TEST (HostThreads, EditorOpenedAndClosedWhileAudioRunsAndTheViewPokes)
{
    Host host;
    host.prepare (48000.0, 256);
    std::atomic<bool> allFinite { true }, audioDone { false };
    std::atomic<int> played { 0 };

    // What the views do besides the editor itself: pokes into the excite
    // queue and grips on the stems, from the message thread's side.
    auto view = [&] (const std::atomic<bool>& stop) {
        auto& w = host.p().world;
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (int i = 0; keepGoing (i, 100000, stop, audioDone); ++i)
        {
            halc::ExciteSlot poke;
            poke.kind = static_cast<halc::Agent> (i % 5);
            poke.code = static_cast<halc::ExciteCommand> (i % 10);
            poke.value = unit (rng);
            poke.amount = unit (rng);
            w.pushExcite (poke);

            auto& grip = w.grips[i % halc::World::numStems];
            if (i % 3 == 0)
            {
                grip.grabPos.store ((double) w.renderedSamples.load() - 4096.0 * unit (rng));
                grip.weight.store (unit (rng));
                grip.loop.store (i % 2 == 0);
                grip.held.store (true);
            }
            else
            {
                grip.flingVel.store (2.0 * unit (rng) - 1.0);
                grip.held.store (false);
            }
            w.stemGainUi[i % halc::World::numStems].store (unit (rng));
            if (i % 50 == 0)
                w.requestedWorld.store ((i / 50) % 6);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    };

    int editorsMade = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto openAndClose = [&] {
        if (editor == nullptr)
        {
            editor.reset (host.p().createEditorIfNeeded());
            if (editor != nullptr)
            {
                ++editorsMade;
                // Painted into an image: no display needed, every view's paint runs.
                editor->createComponentSnapshot (editor->getLocalBounds());
            }
        }
        else
        {
            editor->createComponentSnapshot (editor->getLocalBounds());
            editor.reset();
        }
    };

    runWithMessageThread ({ audioThread (host, 600, allFinite, audioDone, played), view }, openAndClose);
    editor.reset();

    EXPECT_GT (editorsMade, 0);
    EXPECT_TRUE (allFinite.load());
    EXPECT_FALSE (host.badMidiTimes);
    expectNoHeal (host.p());
}

namespace
{
// The first component under `root` (itself included) that `match` accepts.
template <typename Match>
juce::Component* findChild (juce::Component& root, Match match)
{
    if (match (root))
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findChild (*child, match))
            return found;
    return nullptr;
}
} // namespace

// The whole instrument as a musician meets it: the audio plays on its own
// thread at about real time while the editor sits in a window with its
// timers running, the field is poked and held, every overlay and page opens
// and closes, and the editor is closed and opened again. Afterwards no note
// is left sounding and no grip is left held.
TEST (HostThreads, WholeInstrumentInAWindowWhileTheAudioPlays)
{
    ScopedTempHome home ("halcyra-whole");
    Host host;
    host.prepare (48000.0, 256);
    NotePairing notes;
    host.onMidiOut = [&notes] (const juce::MidiBuffer& midi) { notes.feed (midi); };

    std::atomic<bool> allFinite { true }, scriptDone { false };
    auto audio = [&] (const std::atomic<bool>& stop) {
        // Until the script is through (or the runner's deadline stops it).
        while (! stop.load() && ! scriptDone.load())
        {
            if (! host.play (256))
                allFinite.store (false);
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }
    };

    auto& p = host.p();
    std::unique_ptr<HalcyraEditor> editor;
    std::unique_ptr<guitest::PeerPointer> pointer;
    const auto open = [&] {
        editor.reset (dynamic_cast<HalcyraEditor*> (p.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // The smallest window: the checking builds paint it many times slower.
        editor->setSize (640, 400);
        auto* peer = guitest::showInWindow (*editor);
        ASSERT_NE (peer, nullptr);
        pointer = std::make_unique<guitest::PeerPointer> (*peer);
    };
    const auto close = [&] {
        pointer.reset();
        if (editor == nullptr)
            return;
        editor->removeFromDesktop();
        p.editorBeingDeleted (editor.get());
        editor.reset();
    };
    // A point of a child, in the window's coordinates.
    const auto at = [&] (const juce::Component& c, float fx, float fy) {
        return editor->getLocalPoint (&c, juce::Point<float> (fx * (float) c.getWidth(), fy * (float) c.getHeight()));
    };
    const auto backdropCorner = [&] { return at (editor->getContent(), 0.02f, 0.5f); };

    std::vector<std::function<void()>> script = {
        open,
        // A tap on the field, a drag along it, a hold that grips the sound.
        [&] { pointer->click (at (editor->getCanvas(), 0.7f, 0.5f)); },
        [&] { pointer->gesture (at (editor->getCanvas(), 0.8f, 0.3f), { at (editor->getCanvas(), 0.6f, 0.35f) }); },
        [&] {
            pointer->press (at (editor->getCanvas(), 0.5f, 0.6f));
            guitest::pumpMessages (300);
            pointer->drag (at (editor->getCanvas(), 0.45f, 0.6f));
            guitest::pumpMessages (200);
            pointer->release();
        },
        // The flyouts, closed by their backdrops.
        [&] { editor->toggleWorldFlyout(); },
        [&] { pointer->click (backdropCorner()); },
        [&] { editor->toggleQuantFlyout(); },
        [&] { pointer->click (backdropCorner()); },
        // The preset drawer.
        [&] { editor->getPresetSlot().hooks.onClick(); },
        [&] { editor->getPresetSlot().hooks.onClick(); },
        // The strip's popups, closed by the backdrop.
        [&] { editor->getScaleStrip().getStrip().showSegmentEditor (0); },
        [&] { pointer->click (backdropCorner()); },
        [&] { editor->getScaleStrip().getStrip().showTuningPopup(); },
        [&] { pointer->click (backdropCorner()); },
        // The pages, and the wires page's builder.
        [&] { editor->setView (halc::ViewSelector::guide); },
        [&] { editor->setView (halc::ViewSelector::wires); },
        [&] { editor->getWiresPage().openBuilder(); },
        [&] { editor->getWiresPage().closeBuilder(); },
        [&] { editor->setView (halc::ViewSelector::field); },
        [&] { editor->togglePanels(); },
        [&] { editor->togglePanels(); },
        // The settings dialog: a theme picked in it, then Escape.
        [&] { editor->openSettingsDialog(); },
        [&] {
            auto* dialog = guitest::openDialogWindow();
            ASSERT_NE (dialog, nullptr);
            auto* themes = dynamic_cast<juce::ComboBox*> (findChild (*dialog, [] (juce::Component& c) {
                return dynamic_cast<juce::ComboBox*> (&c) != nullptr;
            }));
            ASSERT_NE (themes, nullptr);
            themes->setSelectedId (themes->getSelectedId() % 6 + 1);
        },
        [&] {
            auto* dialog = guitest::openDialogWindow();
            ASSERT_NE (dialog, nullptr);
            ASSERT_NE (dialog->getPeer(), nullptr);
            dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        },
        [&] { EXPECT_TRUE (guitest::pumpUntil ([] { return guitest::openDialogWindow() == nullptr; })); },
        // Closed with a finger on the field, and opened again.
        [&] { pointer->press (at (editor->getCanvas(), 0.5f, 0.5f)); },
        close,
        open,
        [&] { pointer->gesture (at (editor->getCanvas(), 0.6f, 0.5f), { at (editor->getCanvas(), 0.4f, 0.5f) }); },
        close,
    };

    // One step every 150 ms, on a timer: the steps come through however
    // busy the window keeps the message queue.
    struct Script : juce::Timer
    {
        std::vector<std::function<void()>>& steps;
        std::atomic<bool>& done;
        size_t next = 0;
        bool busy = false; // a step that pumps the message loop may meet this timer again
        Script (std::vector<std::function<void()>>& s, std::atomic<bool>& d) : steps (s), done (d) {}
        void timerCallback() override
        {
            if (busy)
                return;
            if (next < steps.size())
            {
                busy = true;
                steps[next++]();
                busy = false;
            }
            if (next == steps.size())
            {
                stopTimer();
                done.store (true);
            }
        }
    } runner (script, scriptDone);
    runner.startTimer (150);
    runWithMessageThread ({ audio });
    runner.stopTimer();
    close();
    EXPECT_EQ (runner.next, script.size());

    // Stopped, every note that started ends.
    p.running.store (false);
    for (int b = 0; b < 48000 / 256; ++b)
        EXPECT_TRUE (host.play (256));
    EXPECT_GT (notes.noteOns, 0);
    EXPECT_EQ (notes.faults, 0);
    EXPECT_EQ (notes.stillSounding(), 0);

    for (const auto& grip : p.world.grips)
    {
        EXPECT_FALSE (grip.held.load());
        EXPECT_FALSE (grip.loop.load());
    }
    EXPECT_TRUE (allFinite.load());
    EXPECT_FALSE (host.badMidiTimes);
    expectNoHeal (p);
}
