#pragma once

// What the rail's painters share: the relaxed loads of the world's fields
// they poll, and a colour at a float alpha rounded to the nearest byte.

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cmath>

namespace halc::rail
{
constexpr auto relaxed = std::memory_order_relaxed;

// `c` with alpha f: f times 255, rounded halves away from zero, clamped to
// 0..255 (a non-number gives 0).
inline juce::Colour alpha (juce::Colour c, float f)
{
    const float a = std::isfinite (f) ? f * 255.0f : 0.0f;
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, (int) std::lround (a)));
}
} // namespace halc::rail
