// The sound of a change of world: a filtered-noise sweep and, depending on
// where the change leads from and to, a cloud of short sine grains, a
// crackle or a falling tone. It plays inside the air, after the deep stage,
// for a few seconds, and its clock also steers the deep stage's cutoff.
// Audio thread only, except the preparation.
#include "processor/Air.h"

#include "world/Dsp.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{

using SvfType = StereoSvf::Type;

// One kind of transition: the noise sweep (from f0 to f1 Hz over L seconds,
// attack A, delay D, gain G), the end time E, and the grains (count,
// frequency range, gain, glide in octaves, latest start).
struct Kind
{
    float f0, f1, length, attack, delay, gain, end;
    bool swell; // a slow swell over 2.5 s instead of attack and decay
    int grains;
    float low, high, grainGain, octaves, spread;
};

constexpr Kind kinds[7] = {
    { 3200.0f, 180.0f, 1.1f, 0.04f, 0.0f, 0.3f, 3.0f, false, 26, 280.0f, 2200.0f, 0.09f, 0.5f, 0.9f },   // into deep
    { 180.0f, 3200.0f, 2.5f, 0.0f, 0.0f, 0.21f, 4.75f, true, 9, 280.0f, 2200.0f, 0.09f, 0.5f, 2.5f },    // out of deep
    { 1500.0f, 250.0f, 1.4f, 0.15f, 0.0f, 0.22f, 3.5f, false, 6, 900.0f, 2500.0f, 0.12f, 0.1f, 1.4f },   // into the cave
    { 250.0f, 1500.0f, 2.5f, 0.0f, 0.0f, 0.132f, 4.75f, true, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },         // into the meadow
    { 200.0f, 1200.0f, 1.1f, 0.12f, 0.15f, 0.26f, 3.5f, false, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },        // to the hearth
    { 300.0f, 3000.0f, 0.8f, 0.04f, 0.0f, 0.2f, 5.2f, false, 10, 2000.0f, 5000.0f, 0.06f, 0.0f, 1.4f },  // onto the ice
    { 4000.0f, 800.0f, 0.6f, 0.01f, 0.0f, 0.22f, 3.5f, false, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },         // into the radio
};

constexpr int hearthKind = 4;
constexpr int iceKind = 5;
constexpr int radioKind = 6;

// Per-sample decay factor for a time constant of t seconds.
float decayFor (double seconds, double rate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * rate));
}
} // namespace

int Air::transitionKindFor (int oldWorld, int newWorld) noexcept
{
    if (newWorld == deepWorld)
        return 0;
    if (oldWorld == deepWorld)
        return 1;
    if (newWorld == caveWorld)
        return 2;
    if (newWorld == meadow)
        return 3;
    if (newWorld == hearthWorld)
        return hearthKind;
    if (newWorld == iceWorld)
        return iceKind;
    return radioKind;
}

float Air::nextRandom() noexcept
{
    // xorshift128+; the draw adds the new second word to the old second one
    // (now the first), the generator's usual output.
    const uint64_t a = airRandom[0];
    const uint64_t b = airRandom[1];
    uint64_t n = a ^ (a << 23);
    n = n ^ (n >> 17) ^ b ^ (b >> 26);
    airRandom[0] = b;
    airRandom[1] = n;
    return (float) ((n + b) >> 40) * (1.0f / 16777216.0f);
}

void Air::prepareTransition (int world)
{
    for (auto* f : { &sweepFilter, &crackleFilter })
    {
        f->prepare (sampleRate);
        f->setType (SvfType::bandpass);
    }
    sweepFilter.setResonance (1.4f);
    crackleFilter.setResonance (2.5f);
    limitCutoff (sweepFilter, 3200.0f);
    limitCutoff (crackleFilter, 3200.0f);

    // The same seed every time: the first change after a preparation always
    // sounds the same.
    airRandom[0] = 0x525190dcf1266112ull;
    airRandom[1] = 0x41a4e4cd59d50fbeull;

    transitionTime = -1.0f;
    for (auto& g : grains)
    {
        g.active = false;
        g.level = 0.0f;
    }
    toneLevel = 0.0f;
    toneGlideDecay = decayFor (0.15, rate);
    toneLevelDecay = decayFor (1.2, rate);
    lastWorld = world;
}

void Air::startTransition (int newWorld) noexcept
{
    const int kind = transitionKindFor (lastWorld, newWorld);
    const auto& k = kinds[kind];
    transitionKind = kind;
    transitionTime = 0.0f;

    sweepFilter.reset();
    crackleFilter.reset();
    crackleLevel = 1.0f;
    tonePhase = 0.0f;
    toneGlide = 1.0f;
    toneLevel = (kind == iceKind || kind == radioKind) ? 1.0f : 0.0f;
    if (kind == radioKind)
    {
        toneStartHz = 3000.0f;
        toneEndHz = 700.0f;
        toneGain = 0.08f;
        toneGlideDecay = decayFor (0.08, rate);
        toneLevelDecay = decayFor (0.5, rate);
    }
    else
    {
        toneStartHz = 4000.0f;
        toneEndHz = 600.0f;
        toneGain = 0.12f;
        toneGlideDecay = decayFor (0.15, rate);
        toneLevelDecay = decayFor (1.2, rate);
    }

    for (int i = 0; i < numGrains; ++i)
    {
        auto& g = grains[i];
        g.level = 0.0f;
        g.active = i < k.grains;
        if (! g.active)
            continue;

        const float r1 = nextRandom();
        const float r2 = nextRandom();
        const float r3 = nextRandom();
        const float r4 = nextRandom();
        const float r5 = nextRandom();
        // Into deep, the grains crowd the first moments.
        g.start = kind == 0 ? 0.9f * r1 * r1 : k.spread * r1;
        const double hz = k.low * std::pow ((double) k.high / k.low, (double) r2);
        g.increment = (float) (hz * twoPiD / rate);
        const double d = 0.02 + 0.05 * r3;
        g.decay = (float) std::exp (-1.0 / (rate * d));
        g.glide = kind == iceKind ? 1.0f : (float) std::pow (2.0, k.octaves / (3.0 * d * rate));
        g.gain = (0.4f + 0.6f * r4) * k.grainGain;
        g.leftGain = std::sqrt (1.0f - r5);
        g.rightGain = std::sqrt (r5);
        g.phase = 0.0f;
    }

    lastWorld = newWorld;
}

void Air::renderTransition (float* left, float* right, int numSamples, bool stereo) noexcept
{
    if (transitionTime < 0.0f)
        return;

    const auto& k = kinds[std::clamp (transitionKind, 0, 6)];
    const float step = 1.0f / rate;
    const float nyquistLimit = 0.45f * rate;
    float t = transitionTime;

    for (int j = 0; j < numSamples; ++j)
    {
        const float u = t - k.delay;

        // The sweep moves every 32 samples.
        if (j % 32 == 0)
        {
            const float p = std::clamp (u / k.length, 0.0f, 1.0f);
            sweepFilter.setCutoffFrequency (std::min (k.f0 * std::pow (k.f1 / k.f0, p), nyquistLimit));
        }

        // Its envelope.
        float e = 0.0f;
        if (k.swell)
            e = t < 2.5f ? std::pow (t / 2.5f, 1.5f) : std::max (0.0f, 1.0f - (t - 2.5f) / 0.15f);
        else if (u < 0.0f || u >= k.length)
            e = 0.0f;
        else if (u < k.attack)
            e = u / k.attack;
        else
        {
            const float x = 1.0f - (u - k.attack) / (k.length - k.attack);
            e = x * x;
        }

        // The noise sweep.
        float s = e * sweepFilter.processSample (0, 2.0f * nextRandom() - 1.0f) * k.gain;

        // The hearth's crackle, in its first 0.2 s.
        if (transitionKind == hearthKind && t < 0.2f)
        {
            if (j % 64 == 0)
                crackleLevel = 0.3f + 0.7f * nextRandom();
            const float ramp = std::min (t / 0.01f, 1.0f) * (1.0f - t / 0.2f);
            s += ramp * crackleFilter.processSample (0, 2.0f * nextRandom() - 1.0f) * crackleLevel * 0.28f;
        }

        // The falling tone.
        if (toneLevel > 0.0001f)
        {
            toneGlide *= toneGlideDecay;
            toneLevel *= toneLevelDecay;
            tonePhase += twoPi * toneEndHz * (1.0f + (toneStartHz / toneEndHz - 1.0f) * toneGlide) / rate;
            if (tonePhase > twoPi)
                tonePhase -= twoPi;
            s += std::sin (tonePhase) * toneLevel * std::min (t / 0.005f, 1.0f) * toneGain;
        }

        // The grains, each from its own moment on.
        float l = s;
        float r = s;
        for (auto& g : grains)
        {
            if (! g.active)
                continue;
            if (g.level <= 0.0f)
            {
                if (t < g.start)
                    continue;
                g.level = 1.0f;
            }
            g.phase += g.increment;
            if (g.increment < 2.4f)
                g.increment *= g.glide;
            g.level *= g.decay;
            const float v = std::sin (g.phase) * g.level * g.gain;
            l += v * g.leftGain;
            r += v * g.rightGain;
            if (g.level < 0.0001f)
            {
                g.active = false;
                g.level = 0.0f;
            }
        }

        if (stereo)
        {
            left[j] += l;
            right[j] += r;
        }
        else
        {
            left[j] += (l + r) * 0.5f;
        }

        t += step;
    }

    transitionTime = t > k.end ? -1.0f : t;
}

} // namespace halc
