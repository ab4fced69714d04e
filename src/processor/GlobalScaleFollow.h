#pragma once

// The host's global scale follow: five extra host parameters (a follow
// switch, a root, a scale type, a musical system and a twelve-tone mask)
// through which a host imposes one scale on the instrument. While the switch
// is on, the scale manager plays a single segment built from them; when it
// goes off, the user's own scale state comes back.
#include <juce_audio_processors/juce_audio_processors.h>

namespace core
{
class ScaleManager;

class GlobalScaleFollow
{
public:
    // No label, generic category, a meta parameter the host may not automate,
    // not inverted, default text conversion.
    static juce::AudioParameterIntAttributes intAttrs();

    // Adds the five parameters to the processor (after its tree's), each
    // heard by `listener`. Call once, from the processor's constructor.
    void addTo (juce::AudioProcessor& processor, juce::AudioProcessorParameter::Listener& listener);

    // Stops listening (from the processor's destructor).
    void removeListener (juce::AudioProcessorParameter::Listener& listener);

    // Applies the five current values to the scale manager, holding `lock`
    // for the whole update (message thread).
    void apply (ScaleManager& manager, juce::SpinLock& lock) const;

private:
    juce::AudioProcessorParameter* follow = nullptr;
    juce::AudioProcessorParameter* root = nullptr;
    juce::AudioProcessorParameter* type = nullptr;
    juce::AudioProcessorParameter* system = nullptr;
    juce::AudioProcessorParameter* mask = nullptr;
};
} // namespace core
