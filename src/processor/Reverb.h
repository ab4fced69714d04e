#pragma once

// The air's room: eight parallel comb filters and four all-passes in series
// per channel, the right channel's lines a little longer than the left's.
//
// It gives sample for sample what juce::Reverb (JUCE 7.0.5) gives for the
// same calls: the same line lengths from the sample rate, the same parameter
// mapping, the same 10 ms linear ramps of damping, room size and levels, the
// same order of every float operation, and the same +0.1 -0.1 that flushes
// tiny values in the feedback paths (which rounds, and is part of the sound).
// What differs is the cost: no integer division per filter and sample, the
// combs run four at a time and four samples at a time through a stretch of
// samples between their wraps, the all-passes take such a stretch together,
// four samples at a time, the lines' places are brought up to date only at a
// wrap, and the lines are allocated only by setSampleRate. It can also hand
// out its wet signal, which is what a second reverb with a dry level of 0
// would give, so that a meter of the room needs no reverb of its own.

#include <cstddef>
#include <vector>

namespace halc
{

// A linear ramp towards a target: the steps of juce::SmoothedValue<float>.
class GainRamp
{
public:
    // The ramp length for a rate; the value jumps to its target.
    void reset (double sampleRate, double seconds) noexcept;

    // Ramps from the current value to `value` over the ramp length (at once
    // when the length is 0); the same target again changes nothing.
    void setTarget (float value) noexcept;

    // The value jumps to its target now.
    void jump() noexcept
    {
        current = target;
        countdown = 0;
    }

    bool isMoving() const noexcept { return countdown > 0; }
    float getTarget() const noexcept { return target; }

    // The value for the next sample.
    float next() noexcept
    {
        if (countdown <= 0)
            return target;
        if (--countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, steps = 0;
};

class Reverb
{
public:
    // As juce::Reverb::Parameters, with the same defaults.
    struct Parameters
    {
        float roomSize = 0.5f;   // 0 to 1, 1 is big
        float damping = 0.5f;    // 0 to 1, 1 is fully damped
        float wetLevel = 0.33f;  // 0 to 1
        float dryLevel = 0.4f;   // 0 to 1
        float width = 1.0f;      // 0 to 1, 1 is very wide
        float freezeMode = 0.0f; // 0.5 and above hold the room's sound
    };

    // Default parameters, ramps as at 44.1 kHz; the lines come with
    // setSampleRate, and until then processing leaves the samples alone.
    Reverb() noexcept;

    // The next samples ramp to the new levels, damping and room size.
    void setParameters (const Parameters& p) noexcept;
    // The levels, damping and room size stand at the last ones set, at once.
    void jumpToParameters() noexcept
    {
        for (auto* r : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
            r->jump();
    }
    const Parameters& getParameters() const noexcept { return parameters; }

    // Line lengths for the rate (a line whose length stays keeps its place),
    // lines cleared, every ramp at its target. Allocates when a length
    // changes: never on the audio thread.
    void setSampleRate (double sampleRate);

    // Clears the lines; the ramps and parameters stay.
    void reset() noexcept;

    bool isPrepared() const noexcept { return ! storage.empty(); }

    // The room on two channels (two separate buffers) in place. With `wetLeft` and `wetRight` (both
    // or neither), they receive the wet signal as a reverb with a dry level
    // of 0 gives it: the two sides' wet parts plus the input times 0, which
    // keeps a non-number input a non-number there. With `inputPeaks`, a
    // meter's dry peaks: per sample the larger magnitude of the two sides as
    // they came in (taken while the room reads them anyway).
    void processStereo (float* left, float* right, int numSamples, float* wetLeft = nullptr,
                        float* wetRight = nullptr, float* inputPeaks = nullptr) noexcept;

    // The room on one channel (the left lines) in place, `wet` as above;
    // `inputPeaks` the magnitude of each sample as it came in.
    void processMono (float* samples, int numSamples, float* wet = nullptr, float* inputPeaks = nullptr) noexcept;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

private:
    // A delay line inside `storage`, and where it was to read and write next
    // when its group was last brought up to date: `index` into the line,
    // `offset` (start plus index) into `storage`. Between two wraps every line of a
    // group moves on by the same samples, so only the group counts them (see
    // `combsSpan`), and the lines take them at the next count to a wrap.
    struct Line
    {
        int start = 0, size = 0, index = 0;
        std::ptrdiff_t offset = 0; // as wide as a pointer: added to one as it is
    };

    // Samples per pass through the lines: the scratch lives on the stack.
    static constexpr int chunk = 256;

    void processStereoChunk (float* left, float* right, int n, float* wetLeft, float* wetRight, float* inputPeaks) noexcept;
    void processMonoChunk (float* samples, int n, float* wet, float* inputPeaks) noexcept;
    template <bool ramped>
    void runCombs (int channel, const float* input, float* out, int n, const float* damp, const float* feedback) noexcept;
    // The combs of one channel into `out` and then its all-passes over it.
    void runLines (int channel, const float* input, float* out, int n, const float* damp, const float* feedback) noexcept;

    Parameters parameters;
    float gain = 0.015f;
    // A comb is a line whose feedback is low-passed; the low-passes' states
    // are kept apart (see `combLast`), eight side by side per channel.
    Line combs[2][numCombs];
    float combLast[2][numCombs] = {}; // each comb's low-passed feedback
    Line allPasses[2][numAllPasses];
    // Per channel, samples until the first of its combs (all-passes) wraps,
    // 0 when that is to be counted again (see untilWrap), and that count when
    // it was last made: the lines have moved on by the span less what is left
    // of it since their indices were last brought up to date.
    int combsToWrap[2] = {}, allPassesToWrap[2] = {};
    int combsSpan[2] = {}, allPassesSpan[2] = {};
    std::vector<float> storage;
    GainRamp damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace halc
