#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halc
{
// "FREE", "1/4", "1/8", "1/16", "1/32"; the index is clamped into 0..4.
const char* quantName (int index) noexcept;

// A parameter's raw value, or `fallback` (its default) when the pointer is
// missing or the value is not a number: a value the host garbled must not
// reach the world or silence the instrument.
float readRaw (const std::atomic<float>* p, float fallback) noexcept;
} // namespace halc
