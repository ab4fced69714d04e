// The water: audio thread (and the world's preparation); nothing allocates,
// locks or prints. Filter centres are capped below Nyquist.
#include "world/Water.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
using SvfType = Svf::Type;

// The water's voicing per world.
struct WaterVoice
{
    double bedHz;     // the noise bed's low-pass cutoff
    float bedFactor;  // the noise bed's level
    float ringFactor; // the resonance, against the meadow's
    int octaveShift;  // the resonators' octave, against the meadow's
    float modeGain;   // the resonators' output (deep: with the hull's partial)
};

constexpr WaterVoice kVoices[numWorlds] = {
    { 240.0, 1.0f, 1.0f, 0, 1.0f },  // meadow
    { 110.0, 1.6f, 4.0f, 0, 0.4f },  // deep: a hull with an inharmonic partial
    { 380.0, 1.6f, 0.6f, -1, 1.2f }, // cave
    { 2500.0, 0.6f, 2.5f, 1, 0.5f }, // hearth
    { 150.0, 0.8f, 1.0f, 0, 1.0f },  // ice
    { 1200.0, 0.7f, 1.0f, 0, 1.0f }, // radio
};

void prepareBandPass (Svf& f, double rate, float q)
{
    f.prepare (rate);
    f.setType (SvfType::bandpass);
    f.setResonance (q);
}

} // namespace

void Water::ResonatorBank::load (int lane, const Svf& f) noexcept
{
    const auto c = f.coefficients();
    g[lane] = c.g;
    h[lane] = c.h;
    gR2[lane] = c.gR2;
}

void Water::ResonatorBank::clearStates() noexcept
{
    for (int k = 0; k < lanes; ++k)
        s1[k] = s2[k] = 0.0f;
}

void Water::ResonatorBank::step (const float* x, float* band) noexcept
{
    // Svf's band-pass step, lane by lane; no branches, so it runs packed.
    for (int k = 0; k < lanes; ++k)
    {
        const float yHP = h[k] * (x[k] - s1[k] * gR2[k] - s2[k]);
        const float yBP = yHP * g[k] + s1[k];
        s1[k] = yHP * g[k] + yBP;
        const float yLP = yBP * g[k] + s2[k];
        s2[k] = yBP * g[k] + yLP;
        band[k] = yBP;
    }
}

void Water::loadBanks() noexcept
{
    for (int m = 0; m < numModes; ++m)
    {
        modeBank.load (m, modes[m].filter);
        partialBank.load (m, modes[m].partial);
    }
}

Water::Mode::Mode()
{
    for (auto* f : { &filter, &partial })
    {
        f->setType (SvfType::bandpass);
        f->setResonance (0.985f);
    }
}

Water::Water()
{
    const double rate = sampleRate;
    beepAttack = onePole (0.004, rate);
    beepDecay = decayFactor (0.004, rate);
    bendDecay = decayFactor (0.09, rate);
    pewDecay = decayFactor (0.5, rate);
    bedCoef = onePoleAt (bedCutoffHz(), rate);
    // Sensible keys before the first chunk; the first chunk tunes again.
    retuneModes();
    loadBanks();
}

double Water::bedCutoffHz() const noexcept
{
    return kVoices[world].bedHz;
}

float Water::bedFactor() const noexcept
{
    return kVoices[world].bedFactor;
}

float Water::ringQFor (float ring) const noexcept
{
    return 0.985f * std::pow (2.0f, 6.0f * (ring - 0.5f)) * kVoices[world].ringFactor;
}

bool Water::playsPews() const noexcept
{
    return world == iceWorld || world == radioWorld;
}

void Water::setWorld (WorldIndex w, double rate) noexcept
{
    if (w == world)
        return;
    world = w;
    dirty = true;
    ringQ = -1.0f;
    bedCoef = onePoleAt (bedCutoffHz(), rate);
}

void Water::reset (double rate, uint64_t worldSeed) noexcept
{
    rng.seed (worldSeed * 0x94D049BB133111EBull + 4);

    // The currents.
    sampleRate = (float) rate;
    current = 0.0f;
    currentTau = 20.0f;
    currentSigma = 0.2f;
    eddy = 0.0f;
    eddyTau = 2.0f;
    eddySigma = 0.5f;

    // After a world change the resonance is unset: take the world's value
    // at the default ring.
    if (ringQ < 0.0f)
        ringQ = ringQFor (0.5f);

    // Pews silent; envelope coefficients.
    for (auto& p : pews)
    {
        p.envelope = 0.0f;
        p.beepCountdown = 0;
    }
    bendDecay = decayFactor (0.09, rate);
    pewDecay = decayFactor (0.5, rate);
    beepAttack = onePole (0.004, rate);
    beepDecay = decayFactor (0.004, rate);

    // Filters prepared again at their stored frequencies.
    for (auto& m : modes)
    {
        prepareBandPass (m.filter, rate, ringQ);
        prepareBandPass (m.partial, rate, ringQ);
        m.strike = 0.0f;
        m.level = 0.0f;
    }
    modeBank.clearStates();
    partialBank.clearStates();
    loadBanks();
    bedLeft = bedRight = 0.0f;

    // The bed, the walk, the ripples, the parked plucks and the held
    // resonator start afresh.
    bedCoef = onePoleAt (bedCutoffHz(), rate);
    walkMode = 1;
    dirty = true;
    rippleCount = 0;
    tickCountdown = 0;
    for (auto& p : parked)
        p.used = false;
    parkedCount = 0;
    pressed = false;
    ringMode = -1;
    ringNote = 0;
    ringLevel = 0.0f;
    ringTarget = 0.0f;

    // Warm the slow current so the water does not start from its mean.
    const float h = 0.1f;
    const float q = std::sqrt (h);
    for (int s = 0; s < 300; ++s)
        current += rng.gauss() * currentSigma * q - (current / currentTau) * h;
}

double Water::modeHz (int m) const noexcept
{
    return lens.keyHz (modes[std::clamp (m, 0, numModes - 1)].key);
}

void Water::retuneModes() noexcept
{
    const int k0 = 36 + lens.root + 12 * (octave + kVoices[world].octaveShift);
    int base = k0;
    if (lens.micro)
        base = lens.rootKeyNear (440.0 * std::pow (2.0, (k0 - 69) / 12.0));

    for (int i = 0; i < numModes; ++i)
    {
        auto& m = modes[i];
        m.key = lens.toneAbove (base, kVoicing[i]);
        const double f = lens.keyHz (m.key);
        // A sparse scale or a wide period can push a tuned centre past Nyquist.
        m.filter.setCutoffFrequency (capCutoff (f, sampleRate));
        if (world == deepWorld)
            m.partial.setCutoffFrequency (capCutoff (2.76 * f, sampleRate));
    }
    loadBanks();
}

void Water::setRingQ (float q) noexcept
{
    // A resonance that is not a positive number would break every filter.
    if (! (q > 0.0f && std::isfinite (q)))
        return;
    ringQ = q;
    for (auto& m : modes)
    {
        m.filter.setResonance (q);
        m.partial.setResonance (q);
    }
    loadBanks();
}

void Water::controlTick() noexcept
{
    const float dt = (float) controlInterval / sampleRate;
    const float sq = std::sqrt (dt);
    current += rng.gauss() * currentSigma * sq - (current / currentTau) * dt;
    eddy += rng.gauss() * eddySigma * sq - (eddy / eddyTau) * dt;

    flow = std::clamp (current + 0.45f + 0.15f * eddy + dayInput + flowOffset, 0.05f, 1.0f);
    const float f2 = flow * flow;
    pluckRate = (11.0f * f2 + 1.5f) / sampleRate;
    bedLevel = 0.16f * f2 * bedFactor();
    ringLevel += (ringTarget - ringLevel) * (ringTarget > ringLevel ? 0.065f : 0.009f);
}

void Water::firePluck (int m, float velocity, float duration, int offset) noexcept
{
    auto& mode = modes[m];
    mode.strike = velocity;
    mode.strikeStep = velocity / (duration * sampleRate);

    if (playsPews())
        startPew (m, velocity);

    if (rippleCount < maxRipples)
        ripples[rippleCount++] = { (float) m / 5.0f, velocity };

    if (queue != nullptr)
        queue->pushNote (offset, mode.key, (int) (velocity * 80.0f + 35.0f), channel, (int) (0.26f * sampleRate));
}

void Water::startPew (int m, float strength) noexcept
{
    m = std::clamp (m, 0, numModes - 1);

    Pew* voice = &pews[0];
    for (auto& p : pews)
        if (p.envelope < voice->envelope)
            voice = &p;

    // The radio beeps steadily an octave up; the ice chirps down from high.
    const bool radio = world == radioWorld;
    const double f = modeHz (m);
    const double h = radio ? 2.0 * f : 4.0 * f;
    const double factor = radio ? 1.0 : 3.0;
    // The chirp starts at factor x h: one that would reach Nyquist (or is not
    // a number at all) is not started.
    if (! (factor * h < 0.45 * sampleRate))
        return;

    auto& p = *voice;
    p.phase = 0.0f;
    p.increment = (float) (twoPiD * h / sampleRate);
    p.bend = radio ? 0.0f : 1.0f;
    p.envelope = radio ? 0.0f : 1.0f;
    p.beepCountdown = radio ? (int) (0.12f * sampleRate) : 0;
    p.decay = radio ? beepDecay : pewDecay;
    p.amplitude = strength * (radio ? 0.05f : 0.035f);
    const float o = 0.15f + 0.7f * (float) m / 5.0f;
    p.leftGain = std::sqrt (1.0f - o);
    p.rightGain = std::sqrt (o);
}

void Water::pluck (int64_t now, int offset) noexcept
{
    // The walk stays on its resonator or steps to a neighbour.
    int step = 0;
    if (! (rng.uniform() < stayChance))
        step = rng.uniform() >= 0.5f ? 1 : -1;
    walkMode = std::clamp (walkMode + step, 0, numModes - 1);
    const int m = walkMode;
    const float duration = 0.01f + 0.02f * rng.uniform();
    const float velocity = 0.35f + 0.65f * rng.uniform();

    const int64_t wait = grid.waitAt (now);
    if (wait < 1)
    {
        firePluck (m, velocity, duration, offset);
        return;
    }
    for (auto& p : parked)
    {
        if (p.used)
            continue;
        p = { m, velocity, duration, now + wait, true };
        ++parkedCount;
        return;
    }
    // All eight waiting: the pluck is dropped.
}

float Water::resonatorSum (bool pewWorld, bool hull, float modeGain) noexcept
{
    // The excitations first, drawn in the modes' order.
    float e[ResonatorBank::lanes] = {};
    for (int m = 0; m < numModes; ++m)
    {
        auto& mode = modes[m];
        if (mode.strike > 0.0f)
        {
            e[m] = rng.white() * mode.strike;
            mode.strike -= mode.strikeStep;
        }
        if (m == ringMode && ringLevel > 1e-4f)
            e[m] += rng.white() * ringLevel * 0.38f * (1.0f + 0.3f * eddy);
    }

    // Every filter at once.
    float y[ResonatorBank::lanes], partial[ResonatorBank::lanes];
    modeBank.step (e, y);
    if (hull)
    {
        partialBank.step (e, partial);
        for (int k = 0; k < ResonatorBank::lanes; ++k)
            y[k] = (y[k] * 0.85f + 0.3825f * partial[k]) * modeGain;
    }
    else
    {
        for (int k = 0; k < ResonatorBank::lanes; ++k)
            y[k] = y[k] * 0.85f * modeGain;
    }
    for (int k = 0; k < ResonatorBank::lanes; ++k)
        levels[k] += (std::abs (y[k]) - levels[k]) * 0.0008f;

    // Where plucks are pews, only a held resonator sounds.
    float sum = 0.0f;
    for (int m = 0; m < numModes; ++m)
        if (! pewWorld || m == ringMode)
            sum += y[m];
    return sum;
}

void Water::addPews (float& pewL, float& pewR) noexcept
{
    for (auto& p : pews)
    {
        if (! (p.envelope >= 1e-4f || p.beepCountdown > 0))
            continue;
        p.bend *= bendDecay;
        p.phase += p.increment * (1.0f + 2.0f * p.bend);
        if (p.phase >= twoPi)
            p.phase -= twoPi;
        if (p.beepCountdown > 0)
        {
            p.envelope += (1.0f - p.envelope) * beepAttack;
            --p.beepCountdown;
        }
        else
        {
            p.envelope *= p.decay;
        }
        const float out = fastSine (p.phase) * p.envelope * p.amplitude;
        pewL += out * p.leftGain;
        pewR += out * p.rightGain;
    }
}

void Water::render (float* left, float* right, int n) noexcept
{
    const bool pewWorld = playsPews();
    const bool hull = world == deepWorld;
    const float modeGain = kVoices[world].modeGain;

    // The modes' levels follow in the bank's lanes while the render runs.
    for (int m = 0; m < numModes; ++m)
        levels[m] = modes[m].level;

    for (int i = 0; i < n; ++i)
    {
        // Control tick every 64 samples.
        if (tickCountdown-- <= 0)
        {
            tickCountdown = controlInterval - 1;
            controlTick();
        }

        const int64_t now = chunkStart + i;

        // A pluck, on the grid when the grid is on.
        if (rng.uniform() < pluckRate)
            pluck (now, i);

        // Parked plucks whose grid line has come.
        if (parkedCount > 0)
        {
            for (auto& p : parked)
            {
                if (! p.used || p.startSample > now)
                    continue;
                p.used = false;
                --parkedCount;
                firePluck (p.mode, p.velocity, p.duration, i);
            }
        }

        const float sum = resonatorSum (pewWorld, hull, modeGain);

        float pewL = 0.0f, pewR = 0.0f;
        if (pewWorld)
            addPews (pewL, pewR);

        // The noise bed and the output.
        bedLeft += (rng.white() - bedLeft) * bedCoef;
        float l = 0.9f * sum + 2.0f * bedLevel * bedLeft;
        bedRight += (rng.white() - bedRight) * bedCoef;
        float r = 1.1f * sum + 2.0f * bedLevel * bedRight;
        if (pewWorld)
        {
            l += pewL;
            r += pewR;
        }
        left[i] += l;
        right[i] += r;
    }

    for (int m = 0; m < numModes; ++m)
        modes[m].level = levels[m];
}

} // namespace halc
