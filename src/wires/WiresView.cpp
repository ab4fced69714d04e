/*
 * Joins the page's parts and keeps them in step with the processor. Callbacks from the children
 * open, close or toggle parts, and each such change runs resized() to share out the space again.
 * While the page is visible a timer leads through tick() to syncAll(), which refreshes the lines,
 * the list and an open builder.
 */
#include "wires/WiresView.h"

#include "hud/Theme.h"
#include "processor/PluginProcessor.h"
#include "wires/WireGeometry.h"
#include "wires/WireText.h"

WiresView::WiresView (HalcyraProcessor& p)
    : processor (p), status (p, look), setup (p, look), list (p, look), builder (p, look)
{
    // Holds only as long as paint() fills the whole area.
    setOpaque (true);

    // The list is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                               juce::Colours::white.withAlpha ((juce::uint8) 0x2E));
    // Rows exist before the first resized(), which needs their count.
    list.rebuild();

    addButton.setLookAndFeel (&look);
    addButton.setTooltip ("Add one wire: a source, the thing to send, MIDI or OSC");

    addAndMakeVisible (status);
    addChildComponent (setup);
    addAndMakeVisible (viewport);
    addAndMakeVisible (addButton);
    addChildComponent (builder);

    addButton.onClick = [this] { openBuilder(); };
    status.onSetup = [this] { toggleSetup(); };
    setup.onProblem = [this] { status.setRefusal (setup.getProblem()); };
    builder.onClose = [this] { closeBuilder(); };
    list.onEdit = [this] (int source, int lane, int kind) { openBuilderOn (source, lane, kind); };
}

WiresView::~WiresView()
{
    stopTimer();
    // The look and feel belongs to this view, so the button lets go of it before both are
    // destroyed.
    addButton.setLookAndFeel (nullptr);
}

void WiresView::openBuilder()
{
    // A hidden builder gets no ticks, so it is refreshed before it appears.
    builder.refresh();
    builder.setVisible (true);
    addButton.setVisible (false);
    resized();
}

void WiresView::openBuilderOn (int source, int lane, int kind)
{
    builder.source = source;
    builder.lane = lane;
    builder.kind = kind;
    openBuilder();
}

void WiresView::closeBuilder()
{
    builder.setVisible (false);
    addButton.setVisible (true);
    // Visibility alone does not make JUCE call resized(), so the layout is redone by hand.
    resized();
}

void WiresView::toggleSetup()
{
    setup.setVisible (! setup.isVisible());
    status.getSetupButton().setToggleState (setup.isVisible(), juce::dontSendNotification);
    resized();
}

void WiresView::scrollToTop()
{
    viewport.setViewPosition (0, 0);
}

void WiresView::syncAll()
{
    status.sync();
    setup.sync();
    // Rebuilding comes before syncRows(), so that new rows are filled in the same pass.
    if (halc::wires::wireSignature (processor.wireMap) != list.signature)
        list.rebuild();
    list.syncRows();
    if (builder.isVisible())
        builder.tick();
}

void WiresView::tick()
{
    // The timer follows this component's own visible flag; a hidden parent still leaves it
    // running, and this test skips the work.
    if (isShowing())
        syncAll();
}

void WiresView::timerCallback()
{
    tick();
}

void WiresView::visibilityChanged()
{
    if (isVisible())
    {
        // Synced at once, so the page does not show old state until the first tick.
        syncAll();
        startTimer (33);
    }
    else
    {
        stopTimer();
    }
}

void WiresView::resized()
{
    halc::wires::PageLayoutIn in;
    in.width = getWidth();
    in.height = getHeight();
    in.setupVisible = setup.isVisible();
    in.builderVisible = builder.isVisible();
    in.rowCount = list.getNumRows();
    in.scrollBarThickness = viewport.getScrollBarThickness();
    const auto l = halc::wires::layoutPage (in);

    status.setBounds (l.status);
    setup.setBounds (l.setup);
    if (builder.isVisible())
        builder.setBounds (l.builder);
    else
        addButton.setBounds (l.addButton);
    viewport.setBounds (l.viewport);
    // Must be set before layoutRows(), which lays the rows out at this width.
    list.rowWidth = l.listWidth;
    list.layoutRows();
}

void WiresView::paint (juce::Graphics& g)
{
    g.fillAll (halc::Col::currentRef().bg);
}
