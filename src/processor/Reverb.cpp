// The air's room. Every float operation here happens in the order and
// precision juce::Reverb performs it, so the two give the same samples; only
// the bookkeeping around them differs (see Reverb.h).
#include "processor/Reverb.h"
#include "world/VoiceLanes.h"

#include <juce_core/juce_core.h> // JUCE_UNDENORMALISE, as juce::Reverb uses it

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halc
{

namespace
{
// Line lengths at 44.1 kHz; the right channel's are longer by the spread.
constexpr int combTunings[Reverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[Reverb::numAllPasses] = { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;
constexpr double rampSeconds = 0.01;

// A line's length at a rate. Worked out in 64 bits: the same as JUCE's int
// arithmetic wherever that does not overflow. A line has at least one sample.
int lineLength (int intRate, int tuning) noexcept
{
    return (int) std::max<int64_t> (1, (int64_t) intRate * tuning / 44100);
}

// Four combs: their oldest samples `output` came out; each feedback
// low-passes its own, and the input plus the feedback is what goes in.
inline Lanes combStep (Lanes output, Lanes& last, float input, float damp, float feedback) noexcept
{
    last = (output * (1.0f - damp)) + (last * damp);
    JUCE_UNDENORMALISE (last);
    Lanes temp = input + (last * feedback);
    JUCE_UNDENORMALISE (temp);
    return temp;
}

// One all-pass, one sample or four (one per lane).
template <typename Value>
inline Value allPassStep (Value& slot, Value input) noexcept
{
    const Value bufferedValue = slot;
    Value temp = input + (bufferedValue * 0.5f);
    JUCE_UNDENORMALISE (temp);
    slot = temp;
    return bufferedValue - input;
}

// The four all-passes in series over a stretch of samples in place, where
// `l0` to `l3` hold the stretch's slots of each line (the lines and the
// samples never overlap). Each sample goes through all four before the next
// one, four samples side by side: within a stretch no sample hears another
// one's write, so this is the order of one all-pass after another.
inline void allPassChain (float* __restrict l0, float* __restrict l1, float* __restrict l2, float* __restrict l3,
                          float* __restrict samples, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        Lanes s0 = loadLanes (l0 + j), s1 = loadLanes (l1 + j), s2 = loadLanes (l2 + j), s3 = loadLanes (l3 + j);
        Lanes x = loadLanes (samples + j);
        x = allPassStep (s0, x);
        x = allPassStep (s1, x);
        x = allPassStep (s2, x);
        x = allPassStep (s3, x);
        storeLanes (l0 + j, s0);
        storeLanes (l1 + j, s1);
        storeLanes (l2 + j, s2);
        storeLanes (l3 + j, s3);
        storeLanes (samples + j, x);
    }
    for (; j < n; ++j)
    {
        float x = samples[j];
        x = allPassStep (l0[j], x);
        x = allPassStep (l1[j], x);
        x = allPassStep (l2[j], x);
        x = allPassStep (l3[j], x);
        samples[j] = x;
    }
}

// Brings the lines' indices and offsets up to date with the `moved` samples
// their group has advanced since, wrapping those that reached their end.
template <typename LineType>
inline void catchUp (LineType* lines, int count, int moved) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        int index = lines[k].index + moved;
        if (index == lines[k].size)
            index = 0;
        lines[k].index = index;
        lines[k].offset = lines[k].start + index;
    }
}

// How many of the next `wanted` samples all of `count` lines take before the
// first of them wraps. `toWrap` keeps the answer for any number of samples
// between calls: it only shrinks by what the lines advance until one of them
// wraps, and 0 asks for it to be counted again from the lines, once they
// have caught up with the `span` samples they moved since the last count
// (`span` is then that count).
template <typename LineType>
inline int untilWrap (LineType* lines, int count, int& toWrap, int& span, int wanted) noexcept
{
    if (toWrap <= 0)
    {
        catchUp (lines, count, span - toWrap);
        int least = lines[0].size - lines[0].index;
        for (int k = 1; k < count; ++k)
            least = std::min (least, lines[k].size - lines[k].index);
        toWrap = span = least;
    }
    return std::min (wanted, toWrap);
}
} // namespace

//==============================================================================
void GainRamp::reset (double sampleRate, double seconds) noexcept
{
    steps = (int) std::floor (seconds * sampleRate);
    current = target;
    countdown = 0;
}

void GainRamp::setTarget (float value) noexcept
{
    if (value == target)
        return;
    if (steps <= 0)
    {
        current = target = value;
        countdown = 0;
        return;
    }
    target = value;
    countdown = steps;
    step = (target - current) / (float) countdown;
}

//==============================================================================
Reverb::Reverb() noexcept
{
    setParameters (Parameters());
    for (auto* r : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        r->reset (44100.0, rampSeconds);
}

void Reverb::setParameters (const Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTarget (p.dryLevel * 2.0f);
    wetGain1.setTarget (0.5f * wet * (1.0f + p.width));
    wetGain2.setTarget (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    if (frozen)
    {
        damping.setTarget (0.0f);
        feedback.setTarget (1.0f);
    }
    else
    {
        damping.setTarget (p.damping * 0.4f);
        feedback.setTarget (p.roomSize * 0.28f + 0.7f);
    }
}

void Reverb::setSampleRate (double sampleRate)
{
    const int intRate = (int) sampleRate;
    // Where the lines are, before they are placed anew.
    for (int ch = 0; ch < 2; ++ch)
    {
        catchUp (combs[ch], numCombs, combsSpan[ch] - combsToWrap[ch]);
        catchUp (allPasses[ch], numAllPasses, allPassesSpan[ch] - allPassesToWrap[ch]);
    }
    int start = 0;
    auto place = [&start] (Line& line, int size)
    {
        if (size != line.size)
        {
            line.size = size;
            line.index = 0;
        }
        line.start = start;
        line.offset = start + line.index;
        start += size;
    };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numCombs; ++i)
            place (combs[ch][i], lineLength (intRate, combTunings[i] + ch * stereoSpread));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numAllPasses; ++i)
            place (allPasses[ch][i], lineLength (intRate, allPassTunings[i] + ch * stereoSpread));

    storage.assign ((size_t) start, 0.0f);
    // The lines may have new sizes and places: the samples to their next
    // wrap are counted again.
    for (int ch = 0; ch < 2; ++ch)
        combsToWrap[ch] = allPassesToWrap[ch] = combsSpan[ch] = allPassesSpan[ch] = 0;
    reset();

    for (auto* r : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        r->reset (sampleRate, rampSeconds);
}

void Reverb::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    for (auto& channel : combLast)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

//==============================================================================
// The eight combs of a channel, sample by sample, each adding its output to
// `out` in the combs' order from 0, as juce::Reverb's sum does. Between the
// wraps of their lines no index needs a check, and a stretch reads each slot
// once before it writes it: the samples that come out of a stretch are known
// before it runs, so four samples of eight lines are loaded at once, summed
// sample-wise, and turned into lanes for the feedback, whose low-pass is the
// only thing that has to go sample by sample.
template <bool ramped>
[[gnu::always_inline]] inline void Reverb::runCombs (int channel, const float* input, float* out, int n, const float* dampAt,
                       const float* feedbackAt) noexcept
{
    static_assert (numCombs == 8, "two groups of four lanes");
    Line* const c = combs[channel];
    int& toWrap = combsToWrap[channel];
    int& span = combsSpan[channel];
    float* const last = combLast[channel];
    float damp = damping.getTarget();
    float fb = feedback.getTarget();
    Lanes lastA = loadLanes (last), lastB = loadLanes (last + 4);
    float* const base = storage.data();

    for (int i = 0; i < n;)
    {
        const int run = untilWrap (c, numCombs, toWrap, span, n - i);
        // The lines have moved on by the span so far less what is left of it.
        float* const at = base + (span - toWrap);
        float* b[numCombs];
        for (int k = 0; k < numCombs; ++k)
            b[k] = at + c[k].offset;
        const float* const in = input + i;
        float* const o = out + i;
        int j = 0;
        for (; j + 4 <= run; j += 4)
        {
            Lanes a0 = loadLanes (b[0] + j), a1 = loadLanes (b[1] + j), a2 = loadLanes (b[2] + j), a3 = loadLanes (b[3] + j);
            Lanes e0 = loadLanes (b[4] + j), e1 = loadLanes (b[5] + j), e2 = loadLanes (b[6] + j), e3 = loadLanes (b[7] + j);
            storeLanes (o + j, 0.0f + a0 + a1 + a2 + a3 + e0 + e1 + e2 + e3);
            transposeLanes (a0, a1, a2, a3);
            transposeLanes (e0, e1, e2, e3);
            Lanes* const groupA[4] = { &a0, &a1, &a2, &a3 };
            Lanes* const groupB[4] = { &e0, &e1, &e2, &e3 };
            for (int t = 0; t < 4; ++t)
            {
                if constexpr (ramped)
                {
                    damp = dampAt[i + j + t];
                    fb = feedbackAt[i + j + t];
                }
                *groupA[t] = combStep (*groupA[t], lastA, in[j + t], damp, fb);
                *groupB[t] = combStep (*groupB[t], lastB, in[j + t], damp, fb);
            }
            transposeLanes (a0, a1, a2, a3);
            transposeLanes (e0, e1, e2, e3);
            storeLanes (b[0] + j, a0);
            storeLanes (b[1] + j, a1);
            storeLanes (b[2] + j, a2);
            storeLanes (b[3] + j, a3);
            storeLanes (b[4] + j, e0);
            storeLanes (b[5] + j, e1);
            storeLanes (b[6] + j, e2);
            storeLanes (b[7] + j, e3);
        }
        for (; j < run; ++j)
        {
            if constexpr (ramped)
            {
                damp = dampAt[i + j];
                fb = feedbackAt[i + j];
            }
            const Lanes outA = { b[0][j], b[1][j], b[2][j], b[3][j] };
            const Lanes outB = { b[4][j], b[5][j], b[6][j], b[7][j] };
            const Lanes tempA = combStep (outA, lastA, in[j], damp, fb);
            const Lanes tempB = combStep (outB, lastB, in[j], damp, fb);
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                b[k][j] = tempA[k];
                sum += outA[k];
            }
            for (int k = 0; k < 4; ++k)
            {
                b[4 + k][j] = tempB[k];
                sum += outB[k];
            }
            o[j] = sum;
        }
        toWrap -= run;
        i += run;
    }

    storeLanes (last, lastA);
    storeLanes (last + 4, lastB);
}

void Reverb::runLines (int channel, const float* input, float* out, int n, const float* damp, const float* fb) noexcept
{
    if (damp != nullptr)
        runCombs<true> (channel, input, out, n, damp, fb);
    else
        runCombs<false> (channel, input, out, n, nullptr, nullptr);

    // The all-passes in series, a stretch between wraps at a time.
    static_assert (numAllPasses == 4, "one chain of four");
    Line* const a = allPasses[channel];
    int& toWrap = allPassesToWrap[channel];
    int& span = allPassesSpan[channel];
    for (int i = 0; i < n;)
    {
        const int run = untilWrap (a, numAllPasses, toWrap, span, n - i);
        float* const at = storage.data() + (span - toWrap);
        allPassChain (at + a[0].offset, at + a[1].offset, at + a[2].offset, at + a[3].offset, out + i, run);
        toWrap -= run;
        i += run;
    }
}

namespace
{
// The larger magnitude of the two sides per sample into `peaks`, and
// unless `input` is null the room's input there: the two sides' sum times
// `gain`. In one pass, which the compiler runs four samples at a time.
void inputWithPeaks (const float* left, const float* right, float* __restrict input, float* __restrict peaks, int n,
                     float gain) noexcept
{
    if (input != nullptr)
        for (int i = 0; i < n; ++i)
        {
            input[i] = (left[i] + right[i]) * gain;
            peaks[i] = std::max (std::abs (left[i]), std::abs (right[i]));
        }
    else
        for (int i = 0; i < n; ++i)
            peaks[i] = std::max (std::abs (left[i]), std::abs (right[i]));
}

// The wet parts and the dry part mixed as juce::Reverb mixes them; the wet
// outputs get what a reverb with a dry level of 0 would give. The channels,
// the lines' outputs and the wet outputs are separate buffers.
template <bool withWet, typename Gains>
inline void mixStereo (float* __restrict left, float* __restrict right, const float* __restrict outL,
                       const float* __restrict outR, int n, float* __restrict wetLeft, float* __restrict wetRight,
                       Gains&& gains) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float dry, wet1, wet2;
        gains (dry, wet1, wet2);
        const float l = outL[i] * wet1 + outR[i] * wet2;
        const float r = outR[i] * wet1 + outL[i] * wet2;
        if constexpr (withWet)
        {
            wetLeft[i] = l + left[i] * 0.0f;
            wetRight[i] = r + right[i] * 0.0f;
        }
        left[i] = l + left[i] * dry;
        right[i] = r + right[i] * dry;
    }
}

template <bool withWet, typename Gains>
inline void mixMono (float* __restrict samples, const float* __restrict out, int n, float* __restrict wet,
                     Gains&& gains) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float dry, wet1;
        gains (dry, wet1);
        const float w = out[i] * wet1;
        if constexpr (withWet)
            wet[i] = w + samples[i] * 0.0f;
        samples[i] = w + samples[i] * dry;
    }
}
} // namespace

[[gnu::always_inline]] inline void Reverb::processStereoChunk (float* left, float* right, int n, float* wetLeft,
                                                               float* wetRight, float* inputPeaks) noexcept
{
    float input[chunk], outL[chunk], outR[chunk], damp[chunk], fb[chunk];
    if (inputPeaks != nullptr)
        inputWithPeaks (left, right, input, inputPeaks, n, gain);
    else
        for (int i = 0; i < n; ++i)
            input[i] = (left[i] + right[i]) * gain;

    const bool ramped = damping.isMoving() || feedback.isMoving();
    if (ramped)
    {
        for (int i = 0; i < n; ++i)
        {
            damp[i] = damping.next();
            fb[i] = feedback.next();
        }
    }
    runLines (0, input, outL, n, ramped ? damp : nullptr, ramped ? fb : nullptr);
    runLines (1, input, outR, n, ramped ? damp : nullptr, ramped ? fb : nullptr);

    const bool steady = ! (dryGain.isMoving() || wetGain1.isMoving() || wetGain2.isMoving());
    const float dry = dryGain.getTarget(), wet1 = wetGain1.getTarget(), wet2 = wetGain2.getTarget();
    auto held = [=] (float& d, float& w1, float& w2)
    {
        d = dry;
        w1 = wet1;
        w2 = wet2;
    };
    auto moving = [this] (float& d, float& w1, float& w2)
    {
        d = dryGain.next();
        w1 = wetGain1.next();
        w2 = wetGain2.next();
    };
    if (wetLeft != nullptr && wetRight != nullptr)
    {
        if (steady)
            mixStereo<true> (left, right, outL, outR, n, wetLeft, wetRight, held);
        else
            mixStereo<true> (left, right, outL, outR, n, wetLeft, wetRight, moving);
    }
    else
    {
        if (steady)
            mixStereo<false> (left, right, outL, outR, n, nullptr, nullptr, held);
        else
            mixStereo<false> (left, right, outL, outR, n, nullptr, nullptr, moving);
    }
}

void Reverb::processMonoChunk (float* samples, int n, float* wet, float* inputPeaks) noexcept
{
    float input[chunk], out[chunk], damp[chunk], fb[chunk];
    for (int i = 0; i < n; ++i)
        input[i] = samples[i] * gain;
    if (inputPeaks != nullptr)
        for (int i = 0; i < n; ++i)
            inputPeaks[i] = std::abs (samples[i]);

    const bool ramped = damping.isMoving() || feedback.isMoving();
    if (ramped)
    {
        for (int i = 0; i < n; ++i)
        {
            damp[i] = damping.next();
            fb[i] = feedback.next();
        }
    }
    runLines (0, input, out, n, ramped ? damp : nullptr, ramped ? fb : nullptr);

    // One channel takes only the first wet level, as juce::Reverb's does:
    // the second one's ramp waits.
    const bool steady = ! (dryGain.isMoving() || wetGain1.isMoving());
    const float dry = dryGain.getTarget(), wet1 = wetGain1.getTarget();
    auto held = [=] (float& d, float& w1)
    {
        d = dry;
        w1 = wet1;
    };
    auto moving = [this] (float& d, float& w1)
    {
        d = dryGain.next();
        w1 = wetGain1.next();
    };
    if (wet != nullptr)
    {
        if (steady)
            mixMono<true> (samples, out, n, wet, held);
        else
            mixMono<true> (samples, out, n, wet, moving);
    }
    else
    {
        if (steady)
            mixMono<false> (samples, out, n, nullptr, held);
        else
            mixMono<false> (samples, out, n, nullptr, moving);
    }
}

void Reverb::processStereo (float* left, float* right, int numSamples, float* wetLeft, float* wetRight,
                            float* inputPeaks) noexcept
{
    if (! isPrepared())
    {
        for (float* w : { wetLeft, wetRight })
            if (w != nullptr)
                std::fill (w, w + std::max (numSamples, 0), 0.0f);
        if (inputPeaks != nullptr)
            inputWithPeaks (left, right, nullptr, inputPeaks, std::max (numSamples, 0), gain);
        return;
    }
    auto at = [] (float* p, int offset) { return p != nullptr ? p + offset : nullptr; };
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        processStereoChunk (left + done, right + done, n, at (wetLeft, done), at (wetRight, done), at (inputPeaks, done));
    }
}

void Reverb::processMono (float* samples, int numSamples, float* wet, float* inputPeaks) noexcept
{
    if (! isPrepared())
    {
        if (wet != nullptr)
            std::fill (wet, wet + std::max (numSamples, 0), 0.0f);
        for (int i = 0; inputPeaks != nullptr && i < numSamples; ++i)
            inputPeaks[i] = std::abs (samples[i]);
        return;
    }
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int n = std::min (chunk, numSamples - done);
        processMonoChunk (samples + done, n, wet != nullptr ? wet + done : nullptr,
                          inputPeaks != nullptr ? inputPeaks + done : nullptr);
    }
}

} // namespace halc
