// The dimming backdrop behind an overlay (message thread). It only reports
// a press or Escape; its owner decides, later, what closes.
#include "editor/PluginEditor.h"

#include "hud/PopupKeys.h"

HalcyraEditor::PopupBackdrop::PopupBackdrop()
{
    // Holds the keyboard focus while its overlay is open, for Escape.
    setWantsKeyboardFocus (true);
}

HalcyraEditor::PopupBackdrop::~PopupBackdrop() = default;

void HalcyraEditor::PopupBackdrop::pointerDown (juce::Point<float>, int /*source*/, double /*timeMs*/)
{
    if (onDismiss)
        onDismiss();
}

void HalcyraEditor::PopupBackdrop::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

bool HalcyraEditor::PopupBackdrop::keyPressed (const juce::KeyPress& key)
{
    return core::HudTheme::closeOnKey (key, onDismiss);
}

void HalcyraEditor::PopupBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
}
