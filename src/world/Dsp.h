#pragma once

#include <algorithm>
#include <cmath>

namespace halc
{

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

} // namespace halc
