#pragma once

// The control rail's test switches, read from the environment once at
// construction: OL_UITEST_TOUCH (up to five comma-separated values for the
// touch parameters, in the order Grip-Poke, Weight, Reach, Lean, Punch),
// OL_UITEST_PARAMS (comma-separated "id=value" settings) and
// OL_UITEST_GHOST_PHASE (a pinned ghost phase in seconds).
//
// Pure functions: a value that is not a number is skipped, never a crash.
// Numbers are read locale-free. No threads.

#include <juce_core/juce_core.h>

#include <vector>

namespace halc::rail
{
struct ParamSetting
{
    juce::String id;
    float value = 0.0f; // normalised, already clamped to 0..1
};

// The first five tokens of OL_UITEST_TOUCH for touchVerb, touchMass,
// touchReach, touchFocus and touchEnergy in order; a token that holds no
// number leaves its parameter alone.
std::vector<ParamSetting> parseTouchSwitch (const juce::String& text);

// The settings of OL_UITEST_PARAMS: the id is the text before the first "="
// without surrounding blanks, the value the number after it. A token
// without "=" sets its id to 0; a value that holds no number (or is not
// finite) is skipped, and so is a token with an empty id. Whether an id
// names a parameter is the caller's to check.
std::vector<ParamSetting> parseParamsSwitch (const juce::String& text);

// OL_UITEST_GHOST_PHASE in seconds: 0 when empty or not a finite number.
float parseGhostPhase (const juce::String& text);
} // namespace halc::rail
