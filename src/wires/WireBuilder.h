#pragma once

// The form in which one wire is picked (source, lane, MIDI or OSC), what it
// sends is set (channel, controller, trigger note or octave on MIDI; the
// route on OSC) with how early its source fires, and the wire is added,
// confirmed, removed or left.
//
// Message thread only. Channel, controller, note, octave and lead go into
// the processor's wire map as they are made, whether or not the wire
// exists; the wire's own bit changes only with the add, done and remove
// buttons. Route edits go into this machine's OSC settings, which are saved
// and applied at once; a route address that is not a usable OSC address is
// refused with a line in the form.

#include "wires/LeadSlider.h"
#include "wires/PickButton.h"
#include "wires/RouteCells.h"
#include "wires/ValueChip.h"
#include "wires/WireText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class HalcyraProcessor;

namespace halc::wires
{
class WireBuilder : public juce::Component
{
public:
    WireBuilder (HalcyraProcessor& p, juce::LookAndFeel& look);
    ~WireBuilder() override;

    int source = 2;
    int lane = 0;
    int kind = 0;
    bool exists = false;
    std::function<void()> onClose;

    // Every part of the form in line with the selection and the processor.
    void refresh();
    // The page's tick: the route cells (not over a field being typed in) and
    // the lead that is available.
    void tick();

    // What the selection shows (the fields table of the form).
    BuilderFields fields() const { return builderFields (source, lane, kind, exists); }

    PickButton& getSourcePicker (int i) { return sourcePickers[(size_t) i]; }
    PickButton& getLanePicker (int j) { return lanePickers[(size_t) j]; }
    PickButton& getKindPicker (int k) { return k == 0 ? midiPicker : oscPicker; }
    ValueChip& getChannelChip() { return channelChip; }
    ValueChip& getControllerChip() { return controllerChip; }
    ValueChip& getNoteChip() { return noteChip; }
    ValueChip& getOctaveChip() { return octaveChip; }
    RouteCells& getRouteCells() { return routeCells; }
    LeadSlider& getLeadSlider() { return leadSlider; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::TextButton& getMainButton() { return mainButton; }
    juce::TextButton& getRemoveButton() { return removeButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // The selected source's row exists (a source outside 0..7 has none).
    bool validSource() const;
    float availableLead() const;

    HalcyraProcessor& processor;
    std::array<PickButton, 8> sourcePickers;
    std::array<PickButton, 3> lanePickers;
    PickButton midiPicker, oscPicker;
    ValueChip channelChip, controllerChip, noteChip, octaveChip;
    RouteCells routeCells;
    LeadSlider leadSlider;
    juce::TextButton cancelButton { "CANCEL" };
    juce::TextButton mainButton { "ADD THIS WIRE" };
    juce::TextButton removeButton { "REMOVE" };
    juce::Rectangle<int> chipArea, laneRowFree;
    juce::Rectangle<int> rowLabels[3];

    JUCE_DECLARE_NON_COPYABLE (WireBuilder)
};
} // namespace halc::wires
