#pragma once

// The instrument's window. Every view lives in one child, `content`, laid
// out in design units (1200 x 700 unless OL_UITEST_BASE says otherwise) and
// scaled to the window as a whole. The areas of the layout are named
// children; the views that fill them come one by one.
//
// Message thread only. The editor reads the processor through its public
// surface; the transport button stores the run flag's negation with one
// atomic exchange.

#include "editor/EditorLayout.h"
#include "field/ControlRail.h"
#include "field/WorldCanvas.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class HalcyraProcessor;

class HalcyraEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit HalcyraEditor (HalcyraProcessor&);
    ~HalcyraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The editor's only child: the parent of every view, carrying the scale.
    class Content : public juce::Component
    {
    public:
        ~Content() override = default;
        void paint (juce::Graphics&) override;
    };

    // What the window looks at (read by the tests).
    const Content& getContent() const { return content; }
    float getScale() const { return scale; }
    int getDesignWidth() const { return designWidth; }
    int getDesignHeight() const { return designHeight; }
    bool arePanelsShown() const { return panelsShown; }
    juce::TextButton& getTransportButton() { return transportButton; }
    WorldCanvas& getCanvas() { return canvas; }
    ControlRail& getRail() { return rail; }

    // The embedded typefaces, registered by the first editor of the process.
    static void registerTypefacesOnce();

private:
    void timerCallback() override;
    void refreshTransportButton();
    void addArea (juce::Component& area, bool visible = true);
    // The rail's hooks and the canvas's hooks that read the rail.
    void bindRail();

    Content content;
    float scale = 1.0f;
    int designWidth = 1200;
    int designHeight = 700;
    HalcyraProcessor& processor;

    // The field, in the main area.
    WorldCanvas canvas;
    // The parameter boxes beside it.
    ControlRail rail;

    // The areas of the layout; the views that fill them replace them.
    juce::Component scaleStrip { "scaleStrip" };
    juce::Component guide { "guide" };
    juce::Component wires { "wires" };
    juce::Component nowMark { "nowMark" };
    juce::Component wordmark { "wordmark" };
    juce::Component worldChip { "worldChip" };
    juce::Component presetSlot { "presetSlot" };
    juce::Component quantChip { "quantChip" };
    juce::Component viewSelector { "viewSelector" };
    juce::Component hideButton { "hideButton" };
    // Starts and stops the world's sound.
    juce::TextButton transportButton { "PLAY" };

    bool panelsShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraEditor)
};
