/*
 * Lets one wire be chosen by source, lane and kind, and edits what it sends. A picker click
 * changes one of those three fields and calls refresh(), which reloads the controls from the
 * processor, shows the ones builderFields() asks for and ends in resized() and a repaint. Edits
 * run the other way: each chip and the lead slider store straight into the wire map row of the
 * source selected at that moment, while the wire itself is set or cleared by the main and remove
 * buttons. resized() also keeps the rectangles that paint() needs for its labels.
 */
#include "wires/WireBuilder.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"
#include "wires/OscEdits.h"
#include "wires/WireGeometry.h"
#include "wires/WireStyle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace halc::wires
{
namespace
{
// Relaxed order is enough because each value is read or written by itself; no load or store here
// announces that other data is ready.
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

// routeCells needs a route from the start, so it gets the first one; refresh() points it at the
// selected route whenever the route cells are shown.
WireBuilder::WireBuilder (HalcyraProcessor& p, juce::LookAndFeel& look)
    : processor (p),
      channelChip (ChipKind::channelChip, 1, 16, &look),
      controllerChip (ChipKind::controllerChip, 0, 127, &look),
      noteChip (ChipKind::noteChip, 0, 127, &look),
      octaveChip (ChipKind::octaveChip, -3, 3, &look),
      routeCells (p.oscRoutes[0], p.oscRoutesLock, look, [this] { saveAndApplyOsc (processor); })
{
    // Names, hints, inks and selection come with refresh() below.
    for (int i = 0; i < 8; ++i)
    {
        auto& picker = sourcePickers[(size_t) i];
        // The index is captured by value because the loop variable is gone by the time of a click.
        picker.onClick = [this, i] {
            source = i;
            refresh();
        };
        addAndMakeVisible (picker);
    }
    for (int j = 0; j < 3; ++j)
    {
        lanePickers[(size_t) j].onClick = [this, j] {
            lane = j;
            refresh();
        };
        addAndMakeVisible (lanePickers[(size_t) j]);
    }
    // These texts must be set before the first refresh(), which hands each of the two pickers its
    // own text and colour back and changes only the selected state.
    midiPicker.text = "MIDI";
    oscPicker.text = "OSC";
    midiPicker.onClick = [this] {
        kind = 0;
        refresh();
    };
    oscPicker.onClick = [this] {
        kind = 1;
        refresh();
    };
    addAndMakeVisible (midiPicker);
    addAndMakeVisible (oscPicker);

    channelChip.setTooltip ("The MIDI channel this source sends on (every wire of the source shares it)");
    controllerChip.setTooltip ("The CC number for this lane");
    noteChip.setTooltip ("The trigger note (dawn = this note, dusk = one above)");
    octaveChip.setTooltip ("Shift this stream's notes by octaves on the MIDI wire (the sound does not move)");
    // The row is looked up when the value changes, not when the callback is made, so one chip
    // serves whichever source is selected.
    channelChip.onChange = [this] (int v) {
        if (validSource())
            processor.wireMap.rows[source].ch.store (v, relaxed);
    };
    // Lane 0 writes ccX and any other lane ccY, the same choice refresh() makes when it loads the
    // chip.
    controllerChip.onChange = [this] (int v) {
        if (validSource())
            (lane == 0 ? processor.wireMap.rows[source].ccX : processor.wireMap.rows[source].ccY).store (v, relaxed);
    };
    noteChip.onChange = [this] (int v) {
        if (validSource())
            processor.wireMap.rows[source].note.store (v, relaxed);
    };
    octaveChip.onChange = [this] (int v) {
        if (validSource())
            processor.wireMap.rows[source].oct.store (v, relaxed);
    };
    for (auto* chip : { &channelChip, &controllerChip, &noteChip, &octaveChip })
        addChildComponent (chip);

    // The refusal text is drawn by paint() of this form, outside the cells' own bounds, so the
    // whole form has to repaint.
    routeCells.onProblem = [this] { repaint(); };
    addChildComponent (routeCells);

    // The slider works in seconds and the map in whole milliseconds: 2.5 s is stored as 2500.
    // Rounding keeps a float product just below a whole number from losing a millisecond.
    leadSlider.onChange = [this] (float seconds) {
        if (validSource())
            processor.wireMap.rows[source].leadMs.store ((int) std::lround (seconds * 1000.0f), relaxed);
    };
    addChildComponent (leadSlider);

    for (auto* b : { &cancelButton, &mainButton, &removeButton })
    {
        b->setLookAndFeel (&look);
        addAndMakeVisible (b);
    }
    // Each button's last act is onClose, which may hide the form; nothing
    // after it touches the builder.
    cancelButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    // Also confirms a wire that exists already: its values were stored as they were edited, so
    // setting the wire again is all that remains.
    mainButton.onClick = [this] {
        setWire (processor, source, lane, kind, true);
        if (onClose)
            onClose();
    };
    removeButton.onClick = [this] {
        setWire (processor, source, lane, kind, false);
        if (onClose)
            onClose();
    };

    refresh();
}

// The look and feel belongs to the caller, so the buttons let go of it before they are destroyed.
WireBuilder::~WireBuilder()
{
    for (auto* b : { &cancelButton, &mainButton, &removeButton })
        b->setLookAndFeel (nullptr);
}

// `source` is a public field that an owner can set to anything, so this has to be asked before
// wireMap.rows is indexed with it.
bool WireBuilder::validSource() const
{
    return source >= 0 && source < wire::numSources;
}

// The play position divided by the sample rate, in seconds, held to 0..5: 96000 samples at 48000
// Hz give 2 s. A rate that is zero, negative or NaN, or a position that is not finite, gives 0.
float WireBuilder::availableLead() const
{
    const double rate = processor.world.sampleRate.load (relaxed);
    const double lag = processor.world.playPosition.load (relaxed);
    if (! (rate > 0.0) || ! std::isfinite (lag))
        return 0.0f;
    return (float) std::clamp (lag / rate, 0.0, 5.0);
}

// The order matters: `exists` is renewed before fields() is asked, since both the visible controls
// and the main button's text depend on it, and resized() comes last because it asks the pickers
// for their preferred widths after their texts are set.
void WireBuilder::refresh()
{
    const int w = worldIndex (processor);
    const int s = source, l = lane, k = kind;

    for (int i = 0; i < 8; ++i)
        sourcePickers[(size_t) i].show (wire::sourceName (w, i), {}, sourceInk (i), i == s);
    for (int j = 0; j < 3; ++j)
        lanePickers[(size_t) j].show (wire::laneName (w, s, j), wire::laneHint (w, s, j), sourceInk (s), j == l);
    midiPicker.show (midiPicker.text, {}, midiPicker.colour, k == 0);
    oscPicker.show (oscPicker.text, {}, oscPicker.colour, k == 1);

    exists = hasWire (processor, s, l, k);

    // With no valid row the chips and the slider keep the values they had.
    const bool known = validSource();
    if (known)
    {
        const auto& row = processor.wireMap.rows[s];
        channelChip.setValueQuietly (row.ch.load (relaxed));
        controllerChip.setValueQuietly ((l == 0 ? row.ccX : row.ccY).load (relaxed));
        noteChip.setValueQuietly (row.note.load (relaxed));
        octaveChip.setValueQuietly (row.oct.load (relaxed));
        leadSlider.setValueQuietly ((float) row.leadMs.load (relaxed) / 1000.0f);
    }
    leadSlider.setColour (sourceInk (s));
    leadSlider.setAvailable (availableLead());

    const auto f = fields();
    channelChip.setVisible (f.channel);
    controllerChip.setVisible (f.controller);
    noteChip.setVisible (f.note);
    octaveChip.setVisible (f.octave);
    routeCells.setVisible (f.route);
    if (f.route)
    {
        // Routes lie three to a source, one for each lane: source 4, lane 1 is route 13. The clamp
        // keeps an odd lane inside the array, and an unknown source falls back to route 0.
        const int index = known ? s * 3 + l : 0;
        routeCells.route = &processor.oscRoutes[(size_t) std::clamp (index, 0, (int) processor.oscRoutes.size() - 1)];
        // Forced, because the cells may now stand for another route; tick() passes false so that a
        // field being typed in is left alone.
        routeCells.syncFromRoute (true);
    }
    leadSlider.setVisible (f.lead);

    if (mainButton.getButtonText() != f.mainText)
        mainButton.setButtonText (f.mainText);
    removeButton.setVisible (f.remove);

    // Called directly because JUCE calls it only on a change of size, while a new selection moves
    // controls within the same bounds.
    resized();
    repaint();
}

// The chips are not reread here; a map value changed elsewhere reaches them through refresh().
void WireBuilder::tick()
{
    if (routeCells.isVisible())
        routeCells.syncFromRoute (false);
    leadSlider.setAvailable (availableLead());
}

// Hidden controls get bounds too, empty where the layout leaves them out. Anything that changes
// `exists` or the selection must lead back here, as refresh() does, or the buttons keep the widths
// of the former state.
void WireBuilder::resized()
{
    BuilderLayoutIn in;
    in.width = getWidth();
    in.height = getHeight();
    for (int i = 0; i < 8; ++i)
        in.sourceWidths[i] = sourcePickers[(size_t) i].preferredWidth();
    for (int j = 0; j < 3; ++j)
        in.laneWidths[j] = lanePickers[(size_t) j].preferredWidth();
    const auto f = fields();
    in.exists = exists;
    in.leadVisible = f.lead;
    in.midiChips = f.channel;
    const auto b = layoutBuilder (in);

    for (int i = 0; i < 8; ++i)
        sourcePickers[(size_t) i].setBounds (b.sourcePickers[i]);
    for (int j = 0; j < 3; ++j)
        lanePickers[(size_t) j].setBounds (b.lanePickers[j]);
    midiPicker.setBounds (b.midiPicker);
    oscPicker.setBounds (b.oscPicker);
    mainButton.setBounds (b.mainButton);
    cancelButton.setBounds (b.cancelButton);
    removeButton.setBounds (b.removeButton);
    leadSlider.setBounds (b.lead);
    channelChip.setBounds (b.channelChip);
    controllerChip.setBounds (b.controllerChip);
    noteChip.setBounds (b.noteChip);
    octaveChip.setBounds (b.octaveChip);
    routeCells.setBounds (b.routeCells);
    chipArea = b.chipArea;
    laneRowFree = b.laneRowFree;
    std::copy (std::begin (b.rowLabels), std::end (b.rowLabels), std::begin (rowLabels));
}

void WireBuilder::paint (juce::Graphics& g)
{
    g.setColour (Col::currentRef().bgLift3);
    g.fillRect (getLocalBounds());
    g.setColour (Col::accent.withAlpha ((juce::uint8) 0xB2));
    g.drawRect (getLocalBounds(), 1);

    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    g.setFont (core::HudTheme::monoFont (9.5f));
    g.setColour (Col::fgFaint);
    const char* const labels[] = { "SOURCE", "THING", "WIRE" };
    for (int i = 0; i < 3; ++i)
        g.drawText (labels[i], rowLabels[i], left, true);

    if (channelChip.isVisible())
    {
        g.setColour (Col::fgDim);
        // Draws a caption right-aligned, ending `gap` units before its chip. With enough room the
        // channel chip starts 28 into the chip area, so "CH" (24 wide, gap 4) starts exactly at
        // the area's left edge.
        const auto before = [&] (const juce::Component& chip, int w, int gap, const char* text) {
            const auto c = chip.getBounds();
            g.drawText (text, juce::Rectangle<int> (c.getX() - gap - w, c.getY(), w, c.getHeight()), right, true);
        };
        before (channelChip, 24, 4, "CH");
        if (controllerChip.isVisible())
            before (controllerChip, 24, 4, "CC");
        if (noteChip.isVisible())
            before (noteChip, 28, 2, "NOTE");
        if (octaveChip.isVisible())
            before (octaveChip, 28, 2, "OCT");
    }
    if (fields().streamNotesText)
    {
        // The sentence fills what the octave chip leaves of the chip area, 10 units in at both
        // ends, and is left out when nothing remains.
        const int x = octaveChip.getRight() + 10;
        const int end = chipArea.getRight() - 10;
        if (end > x)
        {
            g.setColour (Col::fgDim);
            g.drawText ("the stream's own notes, at lens pitch, at NOW",
                        juce::Rectangle<int> (x, chipArea.getY(), end - x, chipArea.getHeight()), left, true);
        }
    }

    // A refused route says why where the form has room: right of the lanes.
    const auto& problem = routeCells.getProblem();
    if (routeCells.isVisible() && problem.isNotEmpty())
    {
        g.setColour (Col::warn);
        g.drawText (problem, laneRowFree, right, true);
    }
}
} // namespace halc::wires
