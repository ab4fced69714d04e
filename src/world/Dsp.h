#pragma once

// The small maths the world's agents share: pi, clamps, truncation, the
// smoothstep and the filter coefficients they derive from times and
// frequencies. Pure functions and constants: any thread, nothing allocated.
//
// The rendered sound depends on every rounding here, so each helper keeps one
// fixed evaluation order and precision; change none of them without a reason
// to change the sound.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace halc
{

// JUCE's constants, named once for the agents' float and double maths.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr double twoPiD = juce::MathConstants<double>::twoPi;

// x kept inside [lo, hi]; a NaN gives lo, so a bad input cannot leave a
// derived value outside its range.
inline float clampTo (float x, float lo, float hi) noexcept { return x > lo ? (x < hi ? x : hi) : lo; }

// x kept inside [0, 1]; a NaN gives 0.
inline float clamp01 (float x) noexcept { return clampTo (x, 0.0f, 1.0f); }

// Truncation toward zero that cannot overflow an int (NaN gives 0).
inline int truncInt (float x) noexcept
{
    if (! (x > -2.0e9f))
        return x < 0.0f ? -2000000000 : 0;
    if (x > 2.0e9f)
        return 2000000000;
    return (int) x;
}

// 3x^2 - 2x^3 for x in 0..1, multiplied as x * x * (3 - 2x).
inline float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }

// Every filter cutoff an agent sets stays below Nyquist: a sparse scale or a
// large-period tuning can push a tuned centre past half the sample rate,
// where the state-variable filter breaks and the audio goes non-finite.
inline float capCutoff (double hz, double sampleRate) noexcept
{
    const double top = 0.45 * sampleRate;
    if (! std::isfinite (hz))
        return (float) top;
    return (float) std::clamp (hz, 1.0, top);
}

// The per-sample one-pole coefficient for a time constant of t seconds.
inline float onePole (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

// The per-sample one-pole coefficient for a cutoff of hz.
inline float onePoleAt (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPiD * hz / sampleRate));
}

// The per-sample decay factor for a time constant of t seconds.
inline float decayFactor (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

} // namespace halc
