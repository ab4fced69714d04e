#pragma once

// The air's state-variable filter (topology-preserving transform, two
// channels): the arithmetic of juce::dsp::StateVariableTPTFilter<float>,
// operation for operation, so that it gives the very same samples, but
// written inline so that the per-sample loops of the air compile into one
// piece instead of a call per sample and channel.
//
// The coefficients are worked out as JUCE does: g from a tangent in double
// precision, R2 and h in double from float operands and then rounded to
// float. Change none of it without meaning to change the sound.

#include <cmath>

namespace halc
{

class AirFilter
{
public:
    enum class Type
    {
        lowpass,
        bandpass,
        highpass
    };

    AirFilter() noexcept { update(); }

    // Takes the sample rate and clears the state.
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    // The cutoff must lie between 0 and half the rate; the air keeps it below
    // 0.45 times the rate.
    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        update();
    }
    float getCutoffFrequency() const noexcept { return cutoff; }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }
    float getResonance() const noexcept { return resonance; }

    void reset() noexcept { reset (0.0f); }

    // Every state variable of both channels set to `value`.
    void reset (float value) noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = value;
    }

    // One sample through channel 0 or 1.
    float processSample (int channel, float x) noexcept
    {
        float& ls1 = s1[channel];
        float& ls2 = s2[channel];

        const float yHP = h * (x - ls1 * (g + R2) - ls2);

        const float yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;

        const float yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;

        switch (type)
        {
            case Type::bandpass: return yBP;
            case Type::highpass: return yHP;
            case Type::lowpass:
            default: return yLP;
        }
    }

private:
    void update() noexcept
    {
        // pi * cutoff / rate in double; R2 * g and g * g in float, summed in
        // double, as JUCE's expression evaluates them.
        g = static_cast<float> (std::tan (3.141592653589793238 * (double) cutoff / sampleRate));
        R2 = static_cast<float> (1.0 / (double) resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1[2] = { 0.0f, 0.0f };
    float s2[2] = { 0.0f, 0.0f };
    double sampleRate = 44100.0;
    Type type = Type::lowpass;
    float cutoff = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};

} // namespace halc
