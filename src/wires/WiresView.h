#pragma once

// The MIDI/OSC page: the state of both outputs (status line), this
// machine's OSC target and rates (setup line, behind SET UP), every wire in
// a scrolling list, and the builder that adds and edits wires. The page has
// no model of its own: it reads and writes the processor's wire map, lane
// solo and OSC settings directly.
//
// Message thread only. A 33 ms timer runs while the page is visible (its
// clock can be driven by hand through tick()); each tick copies the
// processor's state into what is shown and rebuilds the list only when the
// wire bits changed.

#include "hud/HudLookAndFeel.h"
#include "wires/SetupLine.h"
#include "wires/StatusLine.h"
#include "wires/ValueChip.h"
#include "wires/WireBuilder.h"
#include "wires/WireList.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalcyraProcessor;

class WiresView : public juce::Component, private juce::Timer
{
public:
    using StatusLine = halc::wires::StatusLine;
    using SetupLine = halc::wires::SetupLine;
    using ValueChip = halc::wires::ValueChip;
    using List = halc::wires::WireList;
    using MapRow = halc::wires::MapRow;
    using Builder = halc::wires::WireBuilder;
    // The page ticks only while it shows.
    using juce::Timer::isTimerRunning;
    using PickButton = halc::wires::PickButton;
    using LeadSlider = halc::wires::LeadSlider;
    using RouteCells = halc::wires::RouteCells;

    explicit WiresView (HalcyraProcessor&);
    ~WiresView() override;

    // Copies the processor's state into everything shown.
    void syncAll();
    // One step of the refresh timer.
    void tick();

    // Opens the builder on its current selection / on a wire.
    void openBuilder();
    void openBuilderOn (int source, int lane, int kind);
    void closeBuilder();
    void toggleSetup();

    // The list's viewport back to its top-left.
    void scrollToTop();

    StatusLine& getStatusLine() { return status; }
    SetupLine& getSetupLine() { return setup; }
    juce::Viewport& getViewport() { return viewport; }
    List& getList() { return list; }
    juce::TextButton& getAddButton() { return addButton; }
    Builder& getBuilder() { return builder; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    HalcyraProcessor& processor;
    core::HudTheme::LookAndFeel look;
    StatusLine status;
    SetupLine setup;
    juce::Viewport viewport;
    List list;
    juce::TextButton addButton { "ADD A WIRE" };
    Builder builder;

    JUCE_DECLARE_NON_COPYABLE (WiresView)
};
