#pragma once

#include <juce_core/juce_core.h>

namespace halc
{
// Test and diagnostic switches come from the environment: unset counts as
// empty, and a switch is on exactly when its value is not empty.
inline juce::String switchValue (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}

inline bool isSwitchOn (const char* name)
{
    return switchValue (name).isNotEmpty();
}
} // namespace halc
