/*
 * Shows the state of both wires and holds the OUT and SET UP buttons. sync builds the texts from
 * the processor, compares them with those last shown and repaints on a difference, so it suits
 * repeated calls. The refusal comes from outside through setRefusal and is not touched by sync.
 * The lamps are read from the processor at paint time instead of being kept. The solo text and the
 * notice share one slot, where the solo text takes its width first.
 */
#include "wires/StatusLine.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"
#include "wires/OscEdits.h"
#include "wires/WireGeometry.h"
#include "wires/WireStyle.h"
#include "wires/WireText.h"

#include <algorithm>
#include <cmath>

namespace halc::wires
{
StatusLine::StatusLine (HalcyraProcessor& p, juce::LookAndFeel& look) : processor (p)
{
    outButton.setLookAndFeel (&look);
    outButton.setClickingTogglesState (true);
    outButton.setTooltip ("The MIDI wire: notes and CC leave the plugin");
    outButton.onClick = [this] {
        // The lamp is painted by this component, not by the button, so it needs its own repaint.
        // sync would not supply one, since after a click the button already agrees with the
        // processor.
        processor.wireMap.midiOut.store (outButton.getToggleState() ? 1 : 0, std::memory_order_relaxed);
        repaint();
    };
    addAndMakeVisible (outButton);

    setupButton.setLookAndFeel (&look);
    setupButton.setTooltip ("The OSC target and rates: this machine's settings, not the preset's");
    setupButton.onClick = [this] {
        if (onSetup)
            onSetup();
    };
    addAndMakeVisible (setupButton);
    sync();
}

StatusLine::~StatusLine()
{
    outButton.setLookAndFeel (nullptr);
    setupButton.setLookAndFeel (nullptr);
}

bool StatusLine::midiLit() const
{
    return processor.wireMap.midiOut.load (std::memory_order_relaxed) != 0;
}

bool StatusLine::oscLit() const
{
    return processor.oscConfig.enabled && processor.osc.connected;
}

void StatusLine::sync()
{
    const bool midiOn = midiLit();
    // The button's own state records which MIDI state was last shown, so no extra member is
    // needed.
    if (outButton.getToggleState() != midiOn)
    {
        outButton.setToggleState (midiOn, juce::dontSendNotification);
        repaint(); // the lamp follows
    }

    const auto& config = processor.oscConfig;
    auto state = oscStateText (config.enabled, processor.osc.connected);
    auto target = endpointText (config.host, config.port);
    const int solo = processor.oscSolo.load (std::memory_order_relaxed);
    // The qualified name is required: inside the class, soloText means the member string and hides
    // the function.
    auto soloLine = halc::wires::soloText (worldIndex (processor), solo);
    auto note = core::osc::hostNotUsedReason (config.host);
    // The solo index is compared beside its text because paint takes the text's colour from it.
    if (state == oscState && target == endpoint && soloLine == soloText && solo == soloIndex && note == hostNote)
        return;
    oscState = std::move (state);
    endpoint = std::move (target);
    soloText = std::move (soloLine);
    soloIndex = solo;
    hostNote = std::move (note);
    repaint();
}

void StatusLine::setRefusal (const juce::String& text)
{
    if (text == refusal)
        return;
    refusal = text;
    repaint();
}

juce::Rectangle<int> StatusLine::soloArea() const
{
    const auto rest = layoutStatusLine (getWidth(), getHeight()).solo;
    // With no solo the area has no width and sits at the slot's right edge, which leaves the whole
    // slot to the notice.
    if (soloText.isEmpty())
        return rest.withWidth (0).withX (rest.getRight());
    // Rounding up and adding 4 keeps the text from being cut short: 80.2 gives 81 + 4 = 85. A text
    // wider than the slot is held to the slot's left edge.
    const int w = (int) std::ceil (core::HudTheme::monoFont (10.5f, true).getStringWidthFloat (soloText)) + 4;
    return rest.withLeft (std::max (rest.getX(), rest.getRight() - w));
}

juce::Rectangle<int> StatusLine::noticeArea() const
{
    const auto rest = layoutStatusLine (getWidth(), getHeight()).solo;
    const auto solo = soloArea();
    // In a slot from 400 to 700 with a solo text 85 wide, the solo starts at 615 and the notice
    // runs from 406 to 603. If the solo fills the slot, the notice has no width left.
    const int right = solo.getWidth() > 0 ? solo.getX() - 12 : rest.getRight();
    return rest.withRight (std::max (rest.getX(), right)).withTrimmedLeft (std::min (6, rest.getWidth()));
}

void StatusLine::resized()
{
    const auto s = layoutStatusLine (getWidth(), getHeight());
    outButton.setBounds (s.outButton);
    setupButton.setBounds (s.setupButton);
}

void StatusLine::paintLamp (juce::Graphics& g, juce::Rectangle<int> slot, int height, bool lit)
{
    if (slot.getWidth() <= 0)
        return;
    const float x = (float) slot.getX() + 4.0f;
    // This is the top of the 8-pixel disc, not its centre: a height of 28 gives 10. The halo
    // reaches 3 pixels beyond the disc on each side, from 1 to 15 within the slot.
    const float cy = (float) (height - 8) / 2.0f;
    if (lit)
    {
        g.setColour (Col::accent.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (x - 3.0f, cy - 3.0f, 14.0f, 14.0f);
        g.setColour (Col::accent);
    }
    else
    {
        g.setColour (Col::fgFaint);
    }
    g.fillEllipse (x, cy, 8.0f, 8.0f);
}

void StatusLine::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const auto s = layoutStatusLine (getWidth(), h);
    const auto left = juce::Justification::centredLeft;

    paintLamp (g, s.midiLamp, h, midiLit());
    g.setFont (core::HudTheme::monoFont (11.0f, true));
    g.setColour (Col::fg);
    g.drawText ("MIDI", s.midiLabel, left, true);

    if (s.divider.getWidth() > 11)
    {
        g.setColour (Col::fgFaint);
        g.fillRect (s.divider.getX() + 11, 7, 1, std::max (0, h - 14));
    }

    paintLamp (g, s.oscLamp, h, oscLit());
    g.setFont (core::HudTheme::monoFont (11.0f, true));
    g.setColour (Col::fg);
    g.drawText ("OSC", s.oscLabel, left, true);

    g.setFont (core::HudTheme::monoFont (10.5f));
    // The colours depend on the exact words oscStateText returns. If the wording changes there, it
    // must change here too, or the state falls back to the dim colour.
    g.setColour (oscState == "connect failed" ? Col::warn : oscState == "alive" ? Col::accent : Col::fgDim);
    g.drawText (oscState, s.oscState, left, true);
    g.setColour (Col::fgFaint);
    g.drawText (endpoint, s.endpoint, left, true);

    if (soloText.isNotEmpty())
    {
        g.setFont (core::HudTheme::monoFont (10.5f, true));
        // Two neighbouring solo indices share one source's ink, so 6 and 7 both use that of source
        // 3.
        g.setColour (sourceInk (soloIndex / 2));
        g.drawText (soloText, soloArea(), juce::Justification::centredRight, true);
    }
    if (const auto notice = getNotice(); notice.isNotEmpty())
    {
        g.setFont (core::HudTheme::monoFont (10.5f));
        g.setColour (Col::warn);
        g.drawText (notice, noticeArea(), left, true);
    }
}
} // namespace halc::wires
