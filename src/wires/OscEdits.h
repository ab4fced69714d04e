#pragma once

// The MIDI/OSC page's writes to this machine's OSC settings and to the
// processor's wire map. Every OSC change is written to osc.xml and handed to
// the sender at once; a target or route that is refused changes nothing and
// says why.
//
// Message thread only. Routes are written under the processor's route lock,
// which a host's state save on another thread also takes.

#include <juce_core/juce_core.h>

class HalcyraProcessor;

namespace halc::wires
{
// The application folder osc.xml lives in.
constexpr const char* oscAppName = "Halcyra";

// osc.xml written, then the settings applied to the sender.
void saveAndApplyOsc (HalcyraProcessor& p);

void setOscEnabled (HalcyraProcessor& p, bool on);
// The OSC send rate, kept within 10..60.
void setOscRate (HalcyraProcessor& p, int hz);
// The MIDI controller rate travels with the plug-in state: no file.
void setCcRate (HalcyraProcessor& p, int hz);

// One wire's bit in the live map (relaxed, as the audio thread reads it):
// source 0..7, lane 0..2, kind 0 (MIDI) or 1 (OSC). Any other wire is never
// there and setting it changes nothing.
bool hasWire (const HalcyraProcessor& p, int source, int lane, int kind);
void setWire (HalcyraProcessor& p, int source, int lane, int kind, bool on);

// The host and port as typed. A port that is not 1..65535 in digits, or a
// host the sender would not use (one that would need a name server), is
// refused: its line is returned and nothing changes. Unchanged: nothing
// happens. Otherwise the target is stored (an empty host as 127.0.0.1),
// saved and applied.
struct TargetResult
{
    bool changed = false;
    juce::String problem;
};
TargetResult commitTarget (HalcyraProcessor& p, const juce::String& hostText, const juce::String& portText);

// The world whose names the page shows.
int worldIndex (const HalcyraProcessor& p);
} // namespace halc::wires
