/*
 * Lets the user set the OSC target and the two send rates. The switch and the chips write through
 * the OscEdits functions as they change, while the host and port wait for commit, so half-typed
 * text is not applied. sync brings the switch and chips back in line with the processor without
 * triggering those writes. resized and paint use the same layout function, which keeps the painted
 * labels beside their controls.
 */
#include "wires/SetupLine.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"
#include "wires/OscEdits.h"
#include "wires/WireGeometry.h"
#include "wires/WireStyle.h"
#include "wires/WireText.h"

namespace halc::wires
{
SetupLine::SetupLine (HalcyraProcessor& p, juce::LookAndFeel& look)
    : processor (p), oscRate (rateChip, 10, 60, &look), ccRate (rateChip, 10, 60, &look)
{
    onButton.setLookAndFeel (&look);
    // The button flips its own state before onClick runs, so the handler reads the new state.
    onButton.setClickingTogglesState (true);
    onButton.setTooltip ("The OSC wire (UDP) to the target");
    onButton.onClick = [this] { setOscEnabled (processor, onButton.getToggleState()); };

    styleEditor (hostEditor, "127.0.0.1");
    styleEditor (portEditor, "7000");
    // Five digits still admit 99999; the port's range is checked in commitTarget.
    portEditor.setInputRestrictions (5, "0123456789");
    portEditor.setJustification (juce::Justification::centred);
    for (auto* editor : { &hostEditor, &portEditor })
    {
        editor->onReturnKey = [this] { commit(); };
        editor->onFocusLost = [this] { commit(); };
    }

    oscRate.setTooltip ("How often OSC values are sent");
    oscRate.onChange = [this] (int v) { setOscRate (processor, v); };
    ccRate.setTooltip ("How often MIDI CC values are sent");
    ccRate.onChange = [this] (int v) { setCcRate (processor, v); };

    for (auto* c : std::initializer_list<juce::Component*> { &onButton, &hostEditor, &portEditor, &oscRate, &ccRate })
        addAndMakeVisible (c);

    showStoredTarget();
    sync();
}

SetupLine::~SetupLine()
{
    onButton.setLookAndFeel (nullptr);
}

void SetupLine::showStoredTarget()
{
    // Filling the fields sends no change message, and the call is kept out of sync so that a
    // refresh cannot overwrite a host being typed.
    hostEditor.setText (processor.oscConfig.host, juce::dontSendNotification);
    portEditor.setText (juce::String (processor.oscConfig.port), juce::dontSendNotification);
}

void SetupLine::sync()
{
    // Without a notification onClick does not run, so a refresh does not write osc.xml.
    onButton.setToggleState (processor.oscConfig.enabled, juce::dontSendNotification);
    // The limits apply to the display only: a stored rate of 120 shows as 60 and stays 120 until
    // the chip is used.
    oscRate.setValueQuietly (juce::jlimit (10, 60, processor.oscConfig.continuousHz));
    ccRate.setValueQuietly (juce::jlimit (10, 60, processor.wireMap.ccHz.load (std::memory_order_relaxed)));
}

void SetupLine::commit()
{
    const auto result = commitTarget (processor, hostEditor.getText(), portEditor.getText());
    // A refusal puts the old target back, and a change shows the form that was stored, such as a
    // trimmed host. An unchanged target leaves the fields alone.
    if (result.problem.isNotEmpty() || result.changed)
        showStoredTarget();
    // Accepted and unchanged commits return an empty problem, so either one ends an earlier
    // refusal and reports that through onProblem.
    if (result.problem != problem)
    {
        problem = result.problem;
        if (onProblem)
            onProblem();
    }
}

void SetupLine::resized()
{
    const auto s = layoutSetupLine (getWidth(), getHeight());
    onButton.setBounds (s.onButton);
    hostEditor.setBounds (s.host);
    portEditor.setBounds (s.port);
    oscRate.setBounds (s.oscRate);
    ccRate.setBounds (s.ccRate);
}

void SetupLine::paint (juce::Graphics& g)
{
    const auto& theme = Col::currentRef();
    g.setColour (theme.bgLift);
    g.fillRect (getLocalBounds());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
    g.drawRect (getLocalBounds(), 1);

    const auto s = layoutSetupLine (getWidth(), getHeight());
    const auto left = juce::Justification::centredLeft;
    g.setFont (core::HudTheme::monoFont (9.5f));
    g.setColour (Col::fgDim);
    g.drawText ("OSC", s.oscLabel, left, true);
    g.drawText (":", s.colon, juce::Justification::centred, true);
    g.drawText ("RATE", s.rateLabel, left, true);
    g.drawText ("MIDI CC", s.ccLabel, left, true);
    g.drawText ("Hz", s.hz, left, true);

    // The rule sits 11 pixels into its slot, so a narrower slot gets none. At a height of 28 it
    // runs 12 pixels down from 8.
    if (s.divider.getWidth() > 11)
    {
        g.setColour (Col::fgFaint);
        g.fillRect (s.divider.getX() + 11, 8, 1, std::max (0, getHeight() - 16));
    }

    g.setColour (Col::fgFaint);
    g.drawText ("this machine, not the preset", s.note, juce::Justification::centredRight, true);
}
} // namespace halc::wires
