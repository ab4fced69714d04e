#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halc
{
// "FREE", "1/4", "1/8", "1/16", "1/32"; the index is clamped into 0..4.
const char* quantName (int index) noexcept;
} // namespace halc
