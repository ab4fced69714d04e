#pragma once

// Parameter attributes of the host's global scale follow. Header-only: it
// needs the plug-in parameter classes, which only the processor links; the
// engine library itself does not depend on them.
#include <juce_audio_processors/juce_audio_processors.h>

namespace core
{
class GlobalScaleFollow
{
public:
    // No label, generic category, a meta parameter the host may not automate,
    // not inverted, default text conversion.
    static juce::AudioParameterIntAttributes intAttrs()
    {
        return juce::AudioParameterIntAttributes {}
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withMeta (true)
            .withAutomatable (false)
            .withInverted (false);
    }
};
} // namespace core
