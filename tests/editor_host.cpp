// The processor with its window: an editor comes and goes, also while the
// audio runs on its own thread and the views poke the world.
//
// Tests that run more than one thread carry "Thread" in their name: the
// thread-sanitizer run picks them by it.
#include "HostSupport.h"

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
            poke.kind = i % 5;
            poke.code = i % 10;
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
