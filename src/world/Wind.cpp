// The wind: audio thread (and the world's preparation); nothing allocates,
// locks or prints. Filter centres are capped below Nyquist.
#include "world/Wind.h"

#include "world/Dsp.h"
#include "world/VoiceLanes.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
struct WorldVoice
{
    float bodyLo, bodyHi; // bodyHi < 0: the radio's rate-dependent top
    float formantLo, formantHi;
    float howlLo, howlHi;
    float floorHz;
    float bodyRes, formantRes, howlRes;
    int droneRegister;    // the key the drone's root is found from, before the lens root
};

constexpr WorldVoice kVoice[numWorlds] = {
    { 110.0f, 700.0f, 320.0f, 1350.0f, 260.0f, 820.0f, 55.0f, 0.62f, 0.8f, 0.955f, 60 },  // meadow
    { 45.0f, 300.0f, 110.0f, 480.0f, 62.0f, 220.0f, 24.0f, 0.62f, 0.8f, 2.4f, 36 },       // deep
    { 150.0f, 900.0f, 180.0f, 700.0f, 90.0f, 300.0f, 60.0f, 1.8f, 2.2f, 4.0f, 48 },       // cave
    { 300.0f, 2200.0f, 320.0f, 1350.0f, 260.0f, 820.0f, 55.0f, 0.62f, 0.8f, 0.955f, 60 }, // hearth
    { 250.0f, 1800.0f, 320.0f, 1350.0f, 400.0f, 1200.0f, 150.0f, 0.62f, 0.8f, 3.0f, 72 }, // ice
    { 1500.0f, -1.0f, 320.0f, 1350.0f, 800.0f, 2500.0f, 300.0f, 0.62f, 0.8f, 8.0f, 72 },  // radio
};

struct WorldFactors
{
    float body;
    bool flickers;    // the body gain flickers with the flutter (hearth)
    float rustleAmp;
    float formant;
    float howl;
    float rustleBase; // Hz
    float rustleKb;   // rustle bandwidth factor
    float stormFloor; // the storm the rumble always hears at least
};

constexpr WorldFactors kFactors[numWorlds] = {
    { 1.0f, false, 1.0f, 1.0f, 1.0f, 900.0f, 0.55f, 0.0f },  // meadow
    { 1.6f, false, 0.7f, 1.0f, 0.75f, 320.0f, 0.9f, 0.4f },  // deep: always rumbles a little
    { 0.5f, false, 0.3f, 0.5f, 0.6f, 1500.0f, 0.22f, 0.0f }, // cave
    { 0.9f, true, 0.6f, 1.0f, 0.6f, 3000.0f, 0.5f, 0.0f },   // hearth
    { 0.7f, false, 0.5f, 1.0f, 1.8f, 4000.0f, 0.8f, 0.0f },  // ice
    { 1.3f, false, 0.5f, 0.15f, 0.25f, 2000.0f, 2.5f, 0.0f }, // radio
};

void setCentre (Svf& f, double hz, float rate) noexcept
{
    f.setCutoffFrequency (capCutoff (hz, rate));
}
// One sample of a channel's pink noise from the white sample w: three
// one-pole stages and the white part, summed.
inline float pinkStep (float& p0, float& p1, float& p2, float w) noexcept
{
    p0 = 0.99765f * p0 + 0.0990460f * w;
    p1 = 0.963f * p1 + 0.2965164f * w;
    p2 = 0.57f * p2 + 1.0526913f * w;
    return (p0 + p1 + p2 + 0.1848f * w) * 0.25f;
}

} // namespace

Wind::Wind() = default;

void Wind::prepare (double rate, uint64_t seed) noexcept
{
    sampleRate = (float) rate;

    // The wind's generator.
    {
        const uint64_t k = seed ^ 0x5eed0a17c0ffeeull;
        rng.s0 = mix (k + 0x9e3779b97f4a7c15ull);
        rng.s1 = mix (k + 0x3c6ef372fe94f82aull);
    }

    // The thunder's.
    thunder.sampleRate = sampleRate;
    {
        const uint64_t k = seed * 0x2545f4914f6cdd1dull + 7;
        thunder.rng.s0 = mix (k + 0x9e3779b97f4a7c15ull);
        thunder.rng.s1 = mix (k + 0x3c6ef372fe94f82aull);
    }
    thunder.reset();

    // Slow weather, swaying air, fast flutter, and the drifts that move the
    // vowels and the howl.
    drift.set (0.0f, 25.0f, 0.16f);
    sway.set (0.0f, 3.0f, 0.45f);
    flutter.set (0.0f, 0.35f, 0.9f);
    vowelDriftB.set (0.0f, 5.0f, 0.5f);
    vowelDriftA.set (0.0f, 5.0f, 0.5f);
    howlDrift.set (0.0f, 1.2f, 0.4f);

    // Preparing clears the filter states.
    for (Filter* f : { &bodyL, &bodyR, &floorL, &floorR, &droneRoot, &droneUpper, &formantB, &formantA, &howlBand })
        f->prepare (rate);

    for (Filter* f : { &bodyL, &bodyR })
    {
        f->setType (Svf::Type::lowpass);
        setCentre (*f, 110.0, sampleRate);
        f->setResonance (0.62f);
    }
    for (Filter* f : { &floorL, &floorR })
    {
        f->setType (Svf::Type::highpass);
        setCentre (*f, 55.0, sampleRate);
        f->setResonance (0.6f);
    }
    // These keep their centres until the next tick or drone retune; a centre
    // left from a higher rate is brought under the new Nyquist.
    const std::pair<Filter*, float> bands[] = { { &droneRoot, 0.96f }, { &droneUpper, 0.96f }, { &formantB, 0.8f },
                                                { &formantA, 0.8f }, { &howlBand, 0.955f } };
    for (const auto& [f, resonance] : bands)
    {
        f->setType (Svf::Type::bandpass);
        setCentre (*f, f->getCutoffFrequency(), sampleRate);
        f->setResonance (resonance);
    }

    // Every voice silent (the sweeps too: a reseed starts from silence).
    for (auto& r : rustles)
        r = Rustle {};
    for (auto& s : sweeps)
        s = Sweep {};
    for (int k = 0; k < 3; ++k)
        pinkL[k] = pinkR[k] = 0.0f;
    brown = rumbleLp = rumbleGain = 0.0f;
    bodyGain = rustleRate = droneGain = formantGain = howlGain = 0.0f;
    airSmoothed = howlAmount = pressureSmoothed = pressure = 0.0f;
    airCoef = 1.0f - std::exp (-32.0f / sampleRate / 0.28f);
    tickSeconds = (float) controlInterval / sampleRate;
    tickLeanDecay = std::exp (-tickSeconds / 120.0f);

    // No gust.
    gustActive = false;
    gustTime = 0.0f;
    gustAttack = gustHold = gustRelease = 1.0f;
    gustStrength = 0.0f;

    // The inputs and the processor's controls at rest.
    lensDirty = true;
    rainfall = 0.0f;
    cutOffset = 0.0f;
    level = 0.42f;
    cut = 0.0f;
    heldLevel = -1.0f;
    pendingGustDelay = 0.0f;
    pendingGustStrength = 0.3f;
    speed = 1.0f;
    lean = 0.0f;
    gustScale = 1.0f;
    controlCountdown = 0;

    applyWorldVoice();

    // Forty seconds of weather, so a fresh world does not start from calm.
    for (int k = 0; k < 400; ++k)
        drift.update (rng, 0.1f, 0.31622776f);
}

void Wind::setWorld (WorldIndex w) noexcept
{
    if (w == world)
        return;
    world = w;
    applyWorldVoice();
}

void Wind::applyWorldVoice() noexcept
{
    thunder.world = world;
    const auto& v = kVoice[world];

    bodyLo = v.bodyLo;
    bodyHi = v.bodyHi >= 0.0f ? v.bodyHi : std::min (0.4f * sampleRate, 6000.0f);
    formantLo = v.formantLo;
    formantHi = v.formantHi;
    howlLo = v.howlLo;
    howlHi = v.howlHi;

    setCentre (floorL, v.floorHz, sampleRate);
    setCentre (floorR, v.floorHz, sampleRate);
    bodyL.setResonance (v.bodyRes);
    bodyR.setResonance (v.bodyRes);
    formantB.setResonance (v.formantRes);
    formantA.setResonance (v.formantRes);
    howlBand.setResonance (v.howlRes);

    const auto& f = kFactors[world];
    rustleBase = f.rustleBase;
    rustleKb = f.rustleKb;

    lensDirty = true;
}

void Wind::startSweep (float p) noexcept
{
    int slot = 0;
    for (int k = 0; k < numSweeps; ++k)
        if (! sweeps[k].active)
        {
            slot = k;
            break;
        }

    auto& s = sweeps[slot];
    s.active = true;
    s.t = -0.3f;
    s.phase = 0.0f;
    s.amp = p >= 0.0f ? 0.2f * (1.0f - 0.5f * std::min (p, 1.0f)) : 0.2f;
    // Kept inside 0..1: a distance value outside 0..1 would otherwise take
    // the square root of a negative pan.
    s.pan = clamp01 (0.3f + 0.4f * p);
}

void Wind::retuneDrone() noexcept
{
    const int base = kVoice[world].droneRegister + lens.root;

    int rootKey = base;
    if (lens.micro)
        rootKey = lens.rootKeyNear (440.0 * std::pow (2.0, (base - 69) / 12.0));

    // The root note is the first scale key from there up; the upper note the
    // fourth scale tone above it.
    const int rootNote = lens.toneAbove (rootKey, 0);
    const int upperNote = lens.toneAbove (rootKey, 4);

    // A sparse scale or a wide period can put these past Nyquist: capped.
    setCentre (droneRoot, lens.keyHz (rootNote), sampleRate);
    setCentre (droneUpper, lens.keyHz (upperNote), sampleRate);
}

void Wind::controlTick (float dt, float leanDecay) noexcept
{
    // The weather moves on, in the wind's own time scale.
    const float h = speed * dt;
    const float q = std::sqrt (std::max (h, 0.0f));
    drift.update (rng, h, q);
    sway.update (rng, h, q);
    flutter.update (rng, h, q);

    lean *= leanDecay;

    // Pressure rises quickly and lets go slowly.
    pressureSmoothed += (pressure - pressureSmoothed) * (pressure > pressureSmoothed ? 0.055f : 0.008f);

    const float env = gustEnvelope (dt);

    // The weather's level.
    const float D = drift.value, S = sway.value, F = flutter.value;
    float X = 0.42f + 0.55f * pressureSmoothed + 0.168f * std::tanh (1.4f * D) * gustScale
              + 0.42f * std::tanh (1.2f * S) * gustScale + 0.08f * F * (std::abs (S) + 0.3f)
              + 0.18f * rainfall * rainfall + env * gustScale + 0.3f * lean + levelOffset;

    // A held wind follows the hand, with a little flutter left in it.
    if (heldLevel >= 0.0f)
        X = heldLevel + (0.5f * heldLevel + 0.3f) * 0.08f * F;

    const float air = 1.0f - std::exp (-1.4f * std::max (0.0f, X));
    airSmoothed += (air - airSmoothed) * airCoef;

    // A thunder flash darkens the body for a while.
    const float glow = thunder.glow;
    level = clampTo (X, 0.02f, 0.9f);
    cut = clamp01 (airSmoothed + cutOffset - 0.25f * glow);

    // The body: its low-pass opens with the air.
    const float fb = bodyLo * std::pow (bodyHi / bodyLo, cut);
    setCentre (bodyL, fb, sampleRate);
    setCentre (bodyR, 1.03f * fb, sampleRate);

    const auto& wf = kFactors[world];
    const float bodyFactor = wf.flickers ? wf.body * (1.0f + 0.85f * std::tanh (2.0f * F)) : wf.body;
    bodyGain = 0.48f * (0.22f + 0.78f * std::pow (air, 1.4f)) * (1.0f + 0.45f * storm) * (1.0f + 0.9f * glow) * bodyFactor;

    // The rumble: some worlds always hear a little storm.
    const float s = std::max (storm, wf.stormFloor);
    if (s > 0.0f)
    {
        rumbleCoef = 1.0f - std::exp (-twoPi * (30.0f + 30.0f * air) / sampleRate);
        rumbleGain = (1.0f + 0.6f * glow) * (0.3f + 0.7f * air * air) * 0.3f * s;
    }
    else
    {
        rumbleGain = 0.0f;
    }

    // Rustles come with stronger air.
    const float air2 = clamp01 ((air - 0.22f) / 0.68f);
    rustleRate = std::pow (bright, 1.3f) * 2600.0f * air2 * (1.0f + 0.35f * std::tanh (F)) / sampleRate;
    rustleAmp = 0.55f * air2 * air2 * wf.rustleAmp;

    voiceFormantsAndHowl (h, q);
}

float Wind::gustEnvelope (float dt) noexcept
{
    // A queued gust pre-empts whatever runs.
    if (pendingGustDelay > 0.0f)
    {
        pendingGustDelay -= dt;
        if (pendingGustDelay <= 0.0f)
        {
            gustActive = true;
            gustTime = 0.0f;
            gustAttack = 0.9f;
            gustHold = 2.5f;
            gustRelease = 5.0f;
            gustStrength = pendingGustStrength;
        }
    }

    // Spontaneous gusts, more often and stronger in a storm.
    if (! gustActive)
    {
        const float u = rng.uniform();
        if ((0.025f + 0.115f * storm) * dt > u)
        {
            const float u1 = rng.uniform();
            const float u2 = rng.uniform();
            const float u3 = rng.uniform();
            const float u4 = rng.uniform();
            gustActive = true;
            gustAttack = 1.0f + 2.5f * u1;
            gustHold = 1.5f + 5.5f * u2;
            gustRelease = 3.0f + 6.0f * u3;
            gustStrength = (0.7f + 0.6f * storm) * (0.15f + 0.3f * u4);
            gustTime = 0.0f;
        }
    }

    // Attack, hold and release, each edge a smoothstep.
    float env = 0.0f;
    if (gustActive)
    {
        const float t = gustTime + dt;
        gustTime = t;
        if (t < gustAttack)
            env = smoothstep (t / gustAttack);
        else if (t < gustAttack + gustHold)
            env = 1.0f;
        else if (t < gustAttack + gustHold + gustRelease)
            env = 1.0f - smoothstep ((t - gustAttack - gustHold) / gustRelease);
        else
            gustActive = false;
        env *= gustStrength;
    }
    return env;
}

void Wind::voiceFormantsAndHowl (float h, float q) noexcept
{
    const auto& wf = kFactors[world];
    vowelDriftB.update (rng, h, q);
    vowelDriftA.update (rng, h, q);
    howlDrift.update (rng, h, q);

    // Raising the vowel lifts formant A and lowers formant B.
    const float d = (level - 0.5f) * 0.35f;
    const float posA = clamp01 (d + vowel + 0.62f + 0.3f * std::tanh (vowelDriftA.value));
    const float posB = clamp01 (d + 0.4f - vowel + 0.3f * std::tanh (vowelDriftB.value));
    const float formantRatio = formantHi / formantLo;
    setCentre (formantB, formantLo * std::pow (formantRatio, posB), sampleRate);
    setCentre (formantA, formantLo * std::pow (formantRatio, posA), sampleRate);

    // The drone and the formants swell with the level and the pressure.
    const float level2 = level * level;
    droneGain = (1.0f + 1.6f * pressureSmoothed) * 0.14f * (level2 * level2);
    formantGain = (1.0f + 0.7f * pressureSmoothed) * 0.16f * std::pow (level, 1.6f) * wf.formant;

    // The howl opens once the level passes its threshold.
    howlAmount = clamp01 ((level - howlThreshold) / 0.3f);
    const float position = clamp01 (0.8f * howlAmount + 0.15f * std::tanh (howlDrift.value));
    setCentre (howlBand, howlLo * std::pow (howlHi / howlLo, position), sampleRate);
    howlGain = 0.15f * howlAmount * howlAmount * (1.0f + 0.8f * pressureSmoothed) * wf.howl;
}

int Wind::rustleSlot (const int* remaining) noexcept
{
    // A free slot, else the one closest to its end.
    for (int k = 0; k < numRustles; ++k)
        if (remaining[k] < 1)
            return k;
    int slot = 0;
    for (int k = 1; k < numRustles; ++k)
        if (remaining[k] < remaining[slot])
            slot = k;
    return slot;
}

Wind::Rustle Wind::newRustle (Rng& random) const noexcept
{
    const float u1 = random.uniform();
    const float u2 = random.uniform();
    const float u3 = random.uniform();
    const float u4 = random.uniform();

    Rustle g;
    const float f = std::min (rustleBase * std::exp2 (1.3f * bright) * std::exp2 (2.0f * u1), 0.45f * sampleRate);
    const float r = std::exp (-pi * rustleKb * f / sampleRate);
    g.a1 = 2.0f * r * std::cos (twoPi * f / sampleRate);
    g.a2 = r * r;
    g.decay = std::exp (-1.0f / ((0.0015f + 0.0055f * u2) * sampleRate));
    const float A = (0.35f + 0.65f * u3) * rustleAmp;
    g.amp = (1.0f - r) * A;
    // The excitation's fall to 0.0001 plus the resonator's ring-down by 80 dB.
    g.remaining = truncInt (std::log (A / 0.0001f) / -std::log (g.decay)) + truncInt (-9.2103405f / std::log (r)) + 1;
    const float theta = (1.0f + 0.9f * (2.0f * u4 - 1.0f)) * pi / 4.0f;
    g.panL = std::cos (theta);
    g.panR = std::sin (theta);
    return g;
}

void Wind::addSweeps (float* left, float* right, int numSamples, float gain) noexcept
{
    // Radio tuning sweeps: a whistle falling from high to 1 kHz.
    const float top = std::min (0.45f * sampleRate, 6000.0f);
    const float step = 1.0f / sampleRate;
    for (auto& s : sweeps)
    {
        if (! s.active)
            continue;
        const float gl = std::sqrt (1.0f - s.pan);
        const float gr = std::sqrt (s.pan);
        for (int i = 0; i < numSamples; ++i)
        {
            s.t += step;
            if (s.t < 0.0f)
                continue;
            if (s.t > 1.6f)
            {
                s.active = false;
                break;
            }
            const float f = 1000.0f + (top - 1000.0f) * std::exp (-s.t / 0.35f);
            s.phase += twoPi * f / sampleRate;
            if (s.phase > twoPi)
                s.phase -= twoPi;
            const float v = std::sin (s.phase) * std::exp (-s.t / 0.7f) * std::min (s.t / 0.02f, 1.0f) * s.amp * gain;
            left[i] += v * gl;
            right[i] += v * gr;
        }
    }
}

void Wind::process (float* left, float* right, int numSamples, float gain) noexcept
{
    if (lensDirty)
    {
        lensDirty = false;
        retuneDrone();
    }

    // The span is cut at the control ticks: a tick comes before the sample it
    // falls on, the countdown carries across calls, and the thunder renders
    // beside the wind from one tick to the next, so that a tick reads the
    // thunder's glow as it stands at that very sample, however the span is
    // split into calls.
    for (int done = 0; done < numSamples;)
    {
        if (controlCountdown < 1)
        {
            controlCountdown = controlInterval;
            controlTick (tickSeconds, tickLeanDecay);
        }
        // renderWind's buffers hold one control interval, whatever the countdown holds.
        const int length = std::min ({ numSamples - done, controlCountdown, controlInterval });
        controlCountdown -= length;
        renderWind (left + done, right + done, length, gain);
        if (world == radioWorld)
            addSweeps (left + done, right + done, length, gain);
        if (thunderOn)
            thunder.process (left + done, right + done, length, gain);
        done += length;
    }
}

namespace
{
// A row of draws (Rng::bits24) made white noise.
void whiteSpan (const int32_t* draws, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        storeLanes (out + i, whiteLanes (draws + i));
    for (; i < n; ++i)
        out[i] = whiteFromBits (draws[i]);
}

constexpr int numGroups = Wind::numRustles / 4;
static_assert (Wind::numRustles % 4 == 0, "the rustle slots fill whole groups of four lanes");

// The rustles' states laid out slot by slot within each field, so that four
// neighbouring slots load as one group. A slot that does not ring holds
// zeros: its resonator then puts out zeros, whatever its draws hold, and a
// zero added to a sum that started at +0 leaves it as it was.
struct RustleLanes
{
    alignas (16) float y1[Wind::numRustles], y2[Wind::numRustles], amp[Wind::numRustles];
    alignas (16) float a1[Wind::numRustles], a2[Wind::numRustles], decay[Wind::numRustles];
    alignas (16) float panL[Wind::numRustles], panR[Wind::numRustles];

    void set (int k, const Wind::Rustle& g) noexcept
    {
        y1[k] = g.y1;
        y2[k] = g.y2;
        amp[k] = g.amp;
        a1[k] = g.a1;
        a2[k] = g.a2;
        decay[k] = g.decay;
        panL[k] = g.panL;
        panR[k] = g.panR;
    }

    void silence (int k) noexcept { set (k, Wind::Rustle {}); }

    // Hands slot k's moving state back to the voice it rings (the rest of
    // the voice never changes while it rings).
    void store (int k, Wind::Rustle& g, int remaining) const noexcept
    {
        g.remaining = remaining;
        g.y1 = y1[k];
        g.y2 = y2[k];
        g.amp = amp[k];
    }
};

// The groups in `groups` rung over samples a..b of their draws (made white
// noise); each slot's two panned outputs are written sample by sample into
// prodL/prodR.
void ringGroups (RustleLanes& s, uint32_t groups, const int32_t (*draws)[Wind::numRustles], int a, int b,
                 float (*prodL)[Wind::numRustles], float (*prodR)[Wind::numRustles]) noexcept
{
    for (; groups != 0; groups &= groups - 1)
    {
        const int c = 4 * __builtin_ctz (groups);
        const Lanes a1 = loadLanes (s.a1 + c), a2 = loadLanes (s.a2 + c), decay = loadLanes (s.decay + c);
        const Lanes panL = loadLanes (s.panL + c), panR = loadLanes (s.panR + c);
        Lanes y1 = loadLanes (s.y1 + c), y2 = loadLanes (s.y2 + c), amp = loadLanes (s.amp + c);
#pragma GCC unroll 2
        for (int j = a; j < b; ++j)
        {
            const Lanes y = whiteLanes (draws[j] + c) * amp + a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            amp *= decay;
            storeLanes (prodL[j] + c, y * panL);
            storeLanes (prodR[j] + c, y * panR);
        }
        storeLanes (s.y1 + c, y1);
        storeLanes (s.y2 + c, y2);
        storeLanes (s.amp + c, amp);
    }
}

// The panned outputs of the groups in `groups` summed per sample in slot
// order from +0, as each rustle would add itself in turn.
void mixGroups (uint32_t groups, const float (*prodL)[Wind::numRustles], const float (*prodR)[Wind::numRustles],
                int numSamples, float* sumL, float* sumR) noexcept
{
    int columns[numGroups];
    int numColumns = 0;
    for (uint32_t bits = groups; bits != 0; bits &= bits - 1)
        columns[numColumns++] = 4 * __builtin_ctz (bits);

    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        Lanes l {}, r {};
        for (int n = 0; n < numColumns; ++n)
        {
            const int c = columns[n];
            addTransposed (l, loadLanes (prodL[i] + c), loadLanes (prodL[i + 1] + c), loadLanes (prodL[i + 2] + c),
                           loadLanes (prodL[i + 3] + c));
            addTransposed (r, loadLanes (prodR[i] + c), loadLanes (prodR[i + 1] + c), loadLanes (prodR[i + 2] + c),
                           loadLanes (prodR[i + 3] + c));
        }
        storeLanes (sumL + i, l);
        storeLanes (sumR + i, r);
    }
    for (; i < numSamples; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < numColumns; ++n)
            for (int c = columns[n], e = c + 4; c < e; ++c)
            {
                l += prodL[i][c];
                r += prodR[i][c];
            }
        sumL[i] = l;
        sumR[i] = r;
    }
}

// One filter over a span of input.
void filterSpan (Svf& f, const float* in, float* out, int n) noexcept
{
    Svf local = f;
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i)
        out[i] = local.processSample (in[i]);
    f = local;
}
} // namespace

void Wind::renderWind (float* left, float* right, int numSamples, float gain) noexcept
{
    // Every sample is computed in the same order and precision as it always
    // was, but in passes: first all the span's random draws in the order the
    // voices take them (and the rustles that start and end), then the
    // rustles four slots at a time and each filter over the whole span, then
    // the mix. A span is never longer than one control interval (process
    // cuts it so).
    constexpr int span = controlInterval;
    // The voices' own draws, made white noise after the loop.
    enum { forDrone, forFormants, forBody, forLeft, forRight, numWhites };
    int32_t whiteDraws[numWhites][span];
    struct Start
    {
        int at, slot;
        Rustle voice;
    };
    struct End
    {
        int at, slot;
    };
    Start starts[span];
    End ends[numRustles + span];
    int numStarts = 0, numEnds = 0;

    // The ringing rustles as a set of bits with the sample each falls silent
    // at, taken afresh from their counters on every call, so that idle slots
    // cost nothing; each draws its noise in slot order, one row of draws per
    // sample. An idle slot keeps its counter (0 or below) for the choice of a
    // slot.
    const float rRate = rustleRate;
    Rng r = rng;
    int endAt[numRustles], idle[numRustles];
    uint32_t ring = 0;
    int nextEnd = span + 1;
    for (int k = 0; k < numRustles; ++k)
    {
        endAt[k] = idle[k] = rustles[k].remaining;
        if (endAt[k] > 0)
        {
            ring |= 1u << k;
            nextEnd = std::min (nextEnd, endAt[k]);
        }
    }
    const uint32_t ringAtStart = ring;
    uint32_t touched = ring;
    constexpr uint32_t allRinging = numRustles == 32 ? ~0u : (1u << numRustles) - 1u;
    int ringList[numRustles];
    int numListed = 0;
    uint32_t listed = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        if (i == nextEnd)
        {
            nextEnd = span + 1;
            for (uint32_t bits = ring; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz (bits);
                if (endAt[k] <= i)
                {
                    ring &= ~(1u << k);
                    idle[k] = 0;
                    ends[numEnds++] = { i, k };
                }
                else
                    nextEnd = std::min (nextEnd, endAt[k]);
            }
        }

        whiteDraws[forDrone][i] = r.bits24();
        whiteDraws[forFormants][i] = r.bits24(); // and the howl
        whiteDraws[forBody][i] = r.bits24();     // and the rumble
        // Rustles start at random and ring down.
        if (rRate > r.uniform())
        {
            int remaining[numRustles];
            for (int k = 0; k < numRustles; ++k)
                remaining[k] = (ring >> k) & 1u ? endAt[k] - i : idle[k];
            const int slot = rustleSlot (remaining);
            Start& start = starts[numStarts++];
            start = { i, slot, newRustle (r) };
            touched |= 1u << slot;
            if (start.voice.remaining > 0)
            {
                ring |= 1u << slot;
                endAt[slot] = i + start.voice.remaining;
                nextEnd = std::min (nextEnd, endAt[slot]);
            }
            else
            {
                ring &= ~(1u << slot);
                idle[slot] = start.voice.remaining;
            }
        }
        int32_t* row = rustleDraws[i];
        if (ring == allRinging)
        {
            // In a busy wind every slot rings: no set to walk.
#pragma GCC unroll 28
            for (int k = 0; k < numRustles; ++k)
                row[k] = r.bits24();
        }
        else
        {
            // The set changes only where a rustle starts or ends: walked once
            // into a list then.
            if (ring != listed)
            {
                listed = ring;
                numListed = 0;
                for (uint32_t bits = ring; bits != 0; bits &= bits - 1)
                    ringList[numListed++] = __builtin_ctz (bits);
            }
#pragma GCC unroll 2
            for (int n = 0; n < numListed; ++n)
                row[ringList[n]] = r.bits24();
        }
        whiteDraws[forLeft][i] = r.bits24();
        whiteDraws[forRight][i] = r.bits24();
    }
    rng = r;
    float whiteA[span], whiteB[span], whiteC[span], whiteL[span], whiteR[span];
    whiteSpan (whiteDraws[forDrone], whiteA, numSamples);
    whiteSpan (whiteDraws[forFormants], whiteB, numSamples);
    whiteSpan (whiteDraws[forBody], whiteC, numSamples);
    whiteSpan (whiteDraws[forLeft], whiteL, numSamples);
    whiteSpan (whiteDraws[forRight], whiteR, numSamples);

    // The rustles, four slots at a time, from their states at the start of
    // the span, cut at every sample where one ends (its state is kept, its
    // lane falls silent) or starts (its lane takes the new voice). A slot
    // that does not ring reads stale draws into a silent lane.
    float rustleL[span], rustleR[span];
    {
        RustleLanes lanes;
        for (int k = 0; k < numRustles; ++k)
            if ((ringAtStart >> k) & 1u)
                lanes.set (k, rustles[k]);
            else
                lanes.silence (k);

        uint32_t groups = 0;
        for (int g = 0; g < numGroups; ++g)
            if ((touched >> (4 * g)) & 15u)
                groups |= 1u << g;

        alignas (16) float prodL[span][numRustles], prodR[span][numRustles];
        int from = 0;
        for (int e = 0, s = 0; e < numEnds || s < numStarts;)
        {
            const int at = std::min (e < numEnds ? ends[e].at : span, s < numStarts ? starts[s].at : span);
            ringGroups (lanes, groups, rustleDraws, from, at, prodL, prodR);
            from = at;
            for (; e < numEnds && ends[e].at == at; ++e)
            {
                lanes.store (ends[e].slot, rustles[ends[e].slot], 0);
                lanes.silence (ends[e].slot);
            }
            if (s < numStarts && starts[s].at == at)
            {
                const Start& start = starts[s++];
                rustles[start.slot] = start.voice;
                if (start.voice.remaining > 0)
                    lanes.set (start.slot, start.voice);
                else
                    lanes.silence (start.slot);
            }
        }
        ringGroups (lanes, groups, rustleDraws, from, numSamples, prodL, prodR);
        for (uint32_t bits = ring; bits != 0; bits &= bits - 1)
        {
            const int k = __builtin_ctz (bits);
            lanes.store (k, rustles[k], endAt[k] - numSamples);
        }
        mixGroups (groups, prodL, prodR, numSamples, rustleL, rustleR);
    }

    // The filters, each over the span.
    float root[span], upper[span], outB[span], outA[span], howlOut[span];
    filterSpan (droneRoot, whiteA, root, numSamples);
    filterSpan (droneUpper, whiteA, upper, numSamples);
    filterSpan (formantB, whiteB, outB, numSamples);
    filterSpan (formantA, whiteB, outA, numSamples);
    filterSpan (howlBand, whiteB, howlOut, numSamples);

    // Pink noise under a high-pass floor and the moving low-pass, per side.
    float bodyInL[span], bodyInR[span];
    {
        float pl0 = pinkL[0], pl1 = pinkL[1], pl2 = pinkL[2];
        float pr0 = pinkR[0], pr1 = pinkR[1], pr2 = pinkR[2];
        for (int i = 0; i < numSamples; ++i)
        {
            bodyInL[i] = pinkStep (pl0, pl1, pl2, 0.84f * whiteC[i] + 0.55f * whiteL[i]);
            bodyInR[i] = pinkStep (pr0, pr1, pr2, 0.84f * whiteC[i] + 0.55f * whiteR[i]);
        }
        pinkL[0] = pl0;
        pinkL[1] = pl1;
        pinkL[2] = pl2;
        pinkR[0] = pr0;
        pinkR[1] = pr1;
        pinkR[2] = pr2;
    }
    filterSpan (floorL, bodyInL, bodyInL, numSamples);
    filterSpan (bodyL, bodyInL, bodyInL, numSamples);
    filterSpan (floorR, bodyInR, bodyInR, numSamples);
    filterSpan (bodyR, bodyInR, bodyInR, numSamples);

    const float dGain = droneGain, fGain = formantGain, hGain = howlGain, bGain = bodyGain;
    const float rCoef = rumbleCoef, rGain = rumbleGain;
    float br = brown, lp = rumbleLp;
    for (int i = 0; i < numSamples; ++i)
    {
        const float drone = (root[i] + 0.7f * upper[i]) * dGain;
        const float formant = (outB[i] + outA[i]) * fGain;
        const float howl = howlOut[i] * hGain;

        // Rumble: integrated noise through a low-pass.
        br = 0.997f * br + 0.05f * whiteC[i];
        lp += (br - lp) * rCoef;
        const float rumble = lp * rGain;

        left[i] += (0.7f * drone + bodyInL[i] * bGain + rumble + rustleL[i] + 1.06f * formant + 0.92f * howl) * gain;
        right[i] += (0.7f * drone + bodyInR[i] * bGain + rumble + rustleR[i] + 0.94f * formant + 1.08f * howl) * gain;
    }
    brown = br;
    rumbleLp = lp;
}

} // namespace halc
