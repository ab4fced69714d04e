#pragma once

// The instrument's state-variable filter: an inline topology-preserving-
// transform filter (low, band or high-pass, 12 dB an octave) on one channel
// (the agents' `Svf`) or two sharing their coefficients (the air's
// `StereoSvf`). Plain value, any thread, nothing allocated.
//
// It renders the very samples JUCE 7.0.5's StateVariableTPTFilter<float>
// renders: the coefficients are derived in double and rounded to float in
// the same steps, and each sample multiplies and adds in the same order
// (g + R2 is kept beside g, which rounds the same whether summed per sample
// or once). No state is snapped to zero, as JUCE's per-sample call does not.
// Nothing here may be reordered or contracted: the world's golden hashes
// hold these roundings.

#include <cmath>

namespace halc
{

template <int Channels>
struct BasicSvf
{
    static_assert (Channels == 1 || Channels == 2);

    enum class Type
    {
        lowpass,
        bandpass,
        highpass
    };

    BasicSvf() noexcept { update(); }

    void setType (Type t) noexcept { type = t; }

    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        update();
    }

    void setResonance (float r) noexcept
    {
        resonance = r;
        update();
    }

    Type getType() const noexcept { return type; }
    float getCutoffFrequency() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }

    // Takes a sample rate, clears the state and derives the coefficients again.
    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        reset();
        update();
    }

    void reset() noexcept { reset (0.0f); }

    // Every state of every channel set to `value`, as JUCE's reset (value).
    void reset (float value) noexcept
    {
        for (int c = 0; c < Channels; ++c)
            s1[c] = s2[c] = value;
    }

    // The coefficients as derived for the current settings and rate, for a
    // bank that steps several filters' samples side by side.
    struct Coefficients
    {
        float g, h, gR2;
    };
    Coefficients coefficients() const noexcept { return { g, h, gR2 }; }

    // One sample through a channel's filter.
    float processSample (int channel, float x) noexcept
    {
        float& ls1 = s1[channel];
        float& ls2 = s2[channel];
        const float yHP = h * (x - ls1 * gR2 - ls2);
        const float yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const float yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return type == Type::bandpass ? yBP : (type == Type::highpass ? yHP : yLP);
    }

    // One sample through the first channel.
    float processSample (float x) noexcept { return processSample (0, x); }

private:
    void update() noexcept
    {
        g = static_cast<float> (std::tan (3.141592653589793238 * cutoff / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
        gR2 = g + R2;
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f, gR2 = 0.0f;
    // Before its first preparation JUCE's filter holds 2 in its states (its
    // state vectors are brace-initialised with one element, 2); kept, so that
    // even an unprepared filter renders the same samples.
    float s1[Channels] = { 2.0f }, s2[Channels] = { 2.0f };
    double sampleRate = 44100.0;
    Type type = Type::lowpass;
    float cutoff = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};

using Svf = BasicSvf<1>;
using StereoSvf = BasicSvf<2>;

} // namespace halc
