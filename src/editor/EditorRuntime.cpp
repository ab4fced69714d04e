// What the editor does after construction, apart from its overlays
// (message thread): the refresh tick, the transport button, the
// panels' switch, the full-screen keys and the standalone window's set-up.
// Everything here polls the processor; nothing is pushed from the audio
// thread.
#include "editor/PluginEditor.h"

#include "editor/EditorTick.h"
#include "field/TouchTrace.h"
#include "processor/PluginProcessor.h"

void HalcyraEditor::refreshTick()
{
    // The strip's copy of the sequence, its playhead and the host-follow
    // badge. When the host starts to drive the sequence, whatever the strip
    // had open closes with its backdrop, so no dimmed, empty window is left
    // waiting for a tap (and the canvas draws again); the strip itself shows
    // the badge and takes no clicks meanwhile.
    if (panelsShown)
        scaleStrip.refresh ([this] { hideScalePopup(); });
    if (fullScreenPending)
        enterFullScreenOnceShown();

    wordmark.refresh();
    worldChip.refresh();
    quantChip.refresh();
    refreshTransportButton();
    // The strip repaints at this tick: no faster than the field canvas.
    halc::followPace (*this, content);
}

void HalcyraEditor::refreshTransportButton()
{
    const bool hostSynced = processor.hostSynced.load (std::memory_order_relaxed);
    const auto look = halc::transportLook (hostSynced, processor.playing.load (std::memory_order_relaxed),
                                           processor.running.load());

    // Only a change of regime touches the button's state.
    if (transportButton.isEnabled() == hostSynced)
    {
        transportButton.setEnabled (look.enabled);
        transportButton.setAlpha (look.alpha);
        transportButton.setTooltip (look.tooltip);
    }
    if (transportButton.getButtonText() != look.text)
        transportButton.setButtonText (look.text);
}

void HalcyraEditor::togglePanels()
{
    panelsShown = ! panelsShown;
    if (! panelsShown)
        hideScalePopup();
    rail.setVisible (panelsShown);
    scaleStrip.setVisible (panelsShown);
    const juce::String label = panelsShown ? "Hide" : "Show";
    if (hideButton.getButtonText() != label)
        hideButton.setButtonText (label);
    resized();
}

bool HalcyraEditor::runsStandalone() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

bool HalcyraEditor::toggleFullScreen()
{
    // Full screen fills the display's user area (the framework's X11 window
    // does exactly that).
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
    {
        window->setFullScreen (! window->isFullScreen());
        return true;
    }
    return false;
}

bool HalcyraEditor::keyPressed (const juce::KeyPress& key)
{
    if (! halc::isFullScreenKey (key) || ! runsStandalone())
        return false;
    return toggleFullScreen();
}

void HalcyraEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    if (auto* trace = core::ui::TouchTrace::get(); trace != nullptr && ! trace->installed)
    {
        trace->installed = true;
        juce::Desktop::getInstance().addGlobalMouseListener (trace);
        trace->startTimer (250);
        trace->log ("L1", "global mouse listener + 250 ms poll installed");
    }

    if (! fullScreenDone && runsStandalone())
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        {
            // The window's own set-up lays its content out at the size the
            // window has before it fits its content: the editor keeps its own.
            const int w = getWidth(), h = getHeight();
            window->setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);
            window->setResizable (true, false);
            setSize (w, h);
            fullScreenDone = true;
            // Going full screen before the window shows would leave it no size
            // to come back to (the framework then restores its 256 x 256
            // placeholder, raised to the smallest size allowed).
            fullScreenPending = true;
            setWantsKeyboardFocus (true);
            juce::Desktop::getInstance().addFocusChangeListener (this);
            keyWindow = window;
            window->addKeyListener (&windowKeys);
            enterFullScreenOnceShown();
        }
    }
}

void HalcyraEditor::enterFullScreenOnceShown()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
    {
        fullScreenPending = false;
        return;
    }
    if (! window->isShowing())
        return;
    fullScreenPending = false;
    window->setFullScreen (true);
    grabKeyboardFocus();
}

void HalcyraEditor::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr && focused != this && focused->isParentOf (this) && isShowing())
        grabKeyboardFocus();
}
