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

// The steps of fastSine (below), shared with its four-lane form.
namespace fastSineSteps
{
constexpr float turnsPerRadian = 0.159154943091895f;
constexpr float roundingBias = 12582912.0f; // adding and taking it away rounds to a whole turn

// The phase x in turns less its nearest whole turn: -0.5..0.5 (also for
// four lanes at once).
template <typename T>
inline T turnOffset (T x) noexcept
{
    const T t = x * turnsPerRadian;
    return t - ((t + roundingBias) - roundingBias);
}

// The sine of b turns for b in 0..0.25 (also for four lanes at once).
template <typename T>
inline T quarterTurn (T b) noexcept
{
    const T b2 = b * b;
    return b * (6.283185160f + b2 * (-41.34165503f + b2 * (81.60100421f + b2 * (-76.54978521f + b2 * 39.53672667f))));
}
} // namespace fastSineSteps

// sin(x) for the voices that sound a sine on every sample: some thirty
// inlined instructions, without the library's call and its paths for huge
// and special inputs, which the voices' wrapped phases never need. The
// phase goes to turns and to the nearest whole turn (adding and taking away
// 1.5 * 2^23 rounds a float to an integer), the half turn folds onto the
// quarter turn around zero, where an odd polynomial fitted for the least
// largest error gives the sine. Within 6e-7 of the exact sine for a phase in
// [0, 2 pi) (most of it the float rounding of the phase in turns); the
// error grows with the phase's size, so callers keep their phases wrapped.
inline float fastSine (float x) noexcept
{
    using namespace fastSineSteps;
    const float turn = turnOffset (x);
    const float a = std::abs (turn);
    const float b = std::min (a, 0.5f - a); // 0..0.25, the same sine
    return std::copysign (quarterTurn (b), turn);
}

} // namespace halc
