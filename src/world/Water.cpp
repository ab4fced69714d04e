// The water: audio thread (and the world's preparation); nothing allocates,
// locks or prints. Filter centres are capped below Nyquist.
#include "world/Water.h"

#include "world/Dsp.h"
#include "world/VoiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

inline Lanes splat (float x) noexcept
{
    return Lanes { x, x, x, x };
}

// x where the lane's mask is set, else +0.
inline Lanes keep (LaneBits mask, Lanes x) noexcept
{
    return (Lanes) (mask & (LaneBits) x);
}

// One band-pass sample of four Svf lanes, as Svf::processSample steps it.
inline Lanes bandStep (Lanes x, Lanes g, Lanes h, Lanes gR2, Lanes& s1, Lanes& s2) noexcept
{
    const Lanes yHP = h * (x - s1 * gR2 - s2);
    const Lanes yBP = yHP * g + s1;
    s1 = yHP * g + yBP;
    const Lanes yLP = yBP * g + s2;
    s2 = yBP * g + yLP;
    return yBP;
}

// Four lanes of a resonator bank from lane k0 on, held in registers over a
// stretch of samples: the coefficients, and the states, which go back into
// the bank when it ends.
struct BankPack
{
    Lanes g, h, gR2, s1, s2;

    BankPack (const Water::ResonatorBank& b, int k0) noexcept
        : g (loadLanes (b.g + k0)), h (loadLanes (b.h + k0)), gR2 (loadLanes (b.gR2 + k0)), s1 (loadLanes (b.s1 + k0)),
          s2 (loadLanes (b.s2 + k0))
    {
    }
    Lanes step (Lanes x) noexcept { return bandStep (x, g, h, gR2, s1, s2); }
    void storeStates (Water::ResonatorBank& b, int k0) const noexcept
    {
        storeLanes (b.s1 + k0, s1);
        storeLanes (b.s2 + k0, s2);
    }
};

// The masks' two halves as 64-bit words: two moves out of the vector
// instead of four lane extractions.
inline void maskHalves (LaneBits mask, uint64_t& low, uint64_t& high) noexcept
{
    std::memcpy (&low, &mask, sizeof low);
    std::memcpy (&high, reinterpret_cast<const char*> (&mask) + sizeof low, sizeof high);
}

inline bool anyLane (LaneBits mask) noexcept
{
    uint64_t low, high;
    maskHalves (mask, low, high);
    return (low | high) != 0;
}

// For comparison results, whose lanes are all ones or all zeros.
inline bool allLanes (LaneBits mask) noexcept
{
    uint64_t low, high;
    maskHalves (mask, low, high);
    return (low & high) == ~uint64_t { 0 };
}

// Four pews, one a lane, stepped as Water's pews step one by one. A silent
// pew's envelope holds (the next start takes the quietest voice); its phase
// and bend run on unheard, and a start sets them afresh.
struct PewLanes
{
    Lanes phase, increment, bend, envelope, amplitude, leftGain, rightGain, decay;
    LaneBits countdown;
    Lanes bendFactor, attack;

    // Samples [from, to), each pew's part of the left and right output at
    // outL and outR + stride x sample (0 where the pew is silent). `steady`:
    // every pew sounds to the end of the run or stays silent under a decay
    // of 1 and an amplitude of 0, so no pew needs the silence check.
    template <bool beeps, bool steady>
    void run (float* outL, float* outR, int stride, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            Lanes heard;
            if (steady)
            {
                envelope *= decay;
                heard = envelope;
            }
            else
            {
                LaneBits active = envelope >= 1e-4f;
                Lanes nextEnvelope = envelope * decay;
                if (beeps)
                {
                    const LaneBits beeping = countdown > 0;
                    active |= beeping;
                    nextEnvelope = beeping ? envelope + (1.0f - envelope) * attack : nextEnvelope;
                    countdown += beeping; // a set mask is -1
                }
                // A silent pew's part is +0 or -0: either leaves a sum that
                // starts at +0 as it was.
                heard = keep (active, nextEnvelope);
                envelope = (Lanes) ((LaneBits) heard | (LaneBits) keep (~active, envelope));
            }
            bend *= bendFactor;
            phase += increment * (1.0f + 2.0f * bend);
            phase -= keep (phase >= twoPi, splat (twoPi)); // less +0 where it stays
            const Lanes out = fastSineLanes (phase) * heard * amplitude;
            storeLanes (outL + stride * i, out * leftGain);
            storeLanes (outR + stride * i, out * rightGain);
        }
    }
};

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
    for (int k = 0; k < lanes; k += 4)
    {
        BankPack pack (*this, k);
        storeLanes (band + k, pack.step (loadLanes (x + k)));
        pack.storeStates (*this, k);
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
    setPewTimes (rate);
    bedCoef = onePoleAt (bedCutoffHz(), rate);
    // Sensible keys before the first chunk; the first chunk tunes again.
    retuneModes();
    loadBanks();
}

void Water::setPewTimes (double rate) noexcept
{
    bendDecay = decayFactor (0.09, rate);
    pewDecay = decayFactor (0.5, rate);
    beepAttack = onePole (0.004, rate);
    beepDecay = decayFactor (0.004, rate);
    // Twice the silence floor a whole span earlier: the rounding of a span's
    // products cannot bring a chirp from there below the floor.
    pewSteadyFloor = (float) (2.0e-4 / std::pow ((double) pewDecay, (double) spanLength));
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
    std::fill (std::begin (pews.envelope), std::end (pews.envelope), 0.0f);
    std::fill (std::begin (pews.beepCountdown), std::end (pews.beepCountdown), 0);
    setPewTimes (rate);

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

    if (mode.strike > 0.0f)
        span.striking |= 1u << m;
    else
        span.striking &= ~(1u << m);

    // The pew starts when the pews reach this sample.
    if (playsPews())
        span.pewStarts[span.pewStartCount++] = { offset - span.start, m, velocity };

    if (rippleCount < maxRipples)
        ripples[rippleCount++] = { (float) m / 5.0f, velocity };

    if (queue != nullptr)
        queue->pushNote (offset, mode.key, (int) (velocity * 80.0f + 35.0f), channel, (int) (0.26f * sampleRate));
}

void Water::startPew (int m, float strength) noexcept
{
    m = std::clamp (m, 0, numModes - 1);

    int k = 0;
    for (int v = 1; v < numPews; ++v)
        if (pews.envelope[v] < pews.envelope[k])
            k = v;

    // The radio beeps steadily an octave up; the ice chirps down from high.
    const bool radio = world == radioWorld;
    const double f = modeHz (m);
    const double h = radio ? 2.0 * f : 4.0 * f;
    const double factor = radio ? 1.0 : 3.0;
    // The chirp starts at factor x h: one that would reach Nyquist (or is not
    // a number at all) is not started.
    if (! (factor * h < 0.45 * sampleRate))
        return;

    pews.phase[k] = 0.0f;
    pews.increment[k] = (float) (twoPiD * h / sampleRate);
    pews.bend[k] = radio ? 0.0f : 1.0f;
    pews.envelope[k] = radio ? 0.0f : 1.0f;
    pews.beepCountdown[k] = radio ? (int) (0.12f * sampleRate) : 0;
    pews.decay[k] = radio ? beepDecay : pewDecay;
    pews.amplitude[k] = strength * (radio ? 0.05f : 0.035f);
    const float o = 0.15f + 0.7f * (float) m / 5.0f;
    pews.leftGain[k] = std::sqrt (1.0f - o);
    pews.rightGain[k] = std::sqrt (o);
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

int Water::drawSpan (int start, int n) noexcept
{
    span.start = start;
    span.pewStartCount = 0;
    span.striking = 0;
    for (int m = 0; m < numModes; ++m)
        if (modes[m].strike > 0.0f)
            span.striking |= 1u << m;

    // The held mode's noise, while its level is above the floor.
    auto ringLane = [this] { return ringLevel > 1e-4f ? ringMode : -1; };
    int ring = ringLane();

    // The generator, the bed and the tick count live in registers through
    // the span; the calls that draw or tick (rarely) get them back first.
    Rng r = rng;
    int tick = tickCountdown;
    float bedL = bedLeft, bedR = bedRight;
    const float bedK = bedCoef;
    float bedGain = 2.0f * bedLevel;
    int done = n;

    for (int i = 0; i < n; ++i)
    {
        // Control tick every 64 samples.
        if (tick-- <= 0)
        {
            tick = controlInterval - 1;
            rng = r;
            controlTick();
            r = rng;
            ring = ringLane();
            bedGain = 2.0f * bedLevel;
        }

        const int offset = start + i;
        const int64_t now = chunkStart + offset;

        // A pluck, on the grid when the grid is on.
        bool plucked = false;
        if (r.uniform() < pluckRate)
        {
            rng = r;
            pluck (now, offset);
            r = rng;
            plucked = true;
        }

        // Parked plucks whose grid line has come.
        if (parkedCount > 0)
        {
            for (auto& p : parked)
            {
                if (! p.used || p.startSample > now)
                    continue;
                p.used = false;
                --parkedCount;
                firePluck (p.mode, p.velocity, p.duration, offset);
                plucked = true;
            }
        }

        // The resonators' excitations, drawn in the modes' order.
        float* e = span.excitation[i];
        std::fill (e, e + ResonatorBank::lanes, 0.0f);
        if (span.striking != 0 || ring >= 0)
        {
            for (int m = 0; m < numModes; ++m)
            {
                if ((span.striking >> m) & 1u)
                {
                    auto& mode = modes[m];
                    e[m] = r.white() * mode.strike;
                    mode.strike -= mode.strikeStep;
                    if (! (mode.strike > 0.0f))
                        span.striking &= ~(1u << m);
                }
                if (m == ring)
                    e[m] += r.white() * ringLevel * 0.38f * (1.0f + 0.3f * eddy);
            }
        }

        // The noise bed.
        bedL += (r.white() - bedL) * bedK;
        span.bed[0][i] = bedGain * bedL;
        bedR += (r.white() - bedR) * bedK;
        span.bed[1][i] = bedGain * bedR;

        // Room for the next sample's pew starts.
        if (plucked && span.pewStartCount > maxPewStarts - (maxParked + 1))
        {
            done = i + 1;
            break;
        }
    }

    rng = r;
    tickCountdown = tick;
    bedLeft = bedL;
    bedRight = bedR;
    return done;
}

void Water::renderPews (int n) noexcept
{
    span.pewsSounded = false;
    int from = 0;
    for (int k = 0; k < span.pewStartCount; ++k)
    {
        const auto& s = span.pewStarts[k];
        runPews (from, s.sample);
        from = s.sample;
        startPew (s.mode, s.strength);
    }
    runPews (from, n);

    if (! span.pewsSounded)
    {
        for (auto* out : span.pew)
            std::fill (out, out + n, 0.0f);
        return;
    }

    // Every sample's pews summed in the voices' order.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float* lanes = span.pewLanes[c][i];
            span.pew[c][i] = addInOrder (addInOrder (0.0f, loadLanes (lanes)), loadLanes (lanes + 4));
        }
}

void Water::runPews (int from, int to) noexcept
{
    if (from >= to)
        return;
    for (int first = 0; first < numPews; first += 4)
    {
        // A silent pew stays so until it is started again.
        PewLanes v;
        v.envelope = loadLanes (pews.envelope + first);
        std::memcpy (&v.countdown, pews.beepCountdown + first, sizeof v.countdown);
        float* const outL = span.pewLanes[0][0] + first;
        float* const outR = span.pewLanes[1][0] + first;
        const LaneBits sounding = (v.envelope >= 1e-4f) | (v.countdown > 0);
        if (! anyLane (sounding))
        {
            for (int i = from; i < to; ++i)
            {
                storeLanes (outL + numPews * i, Lanes {});
                storeLanes (outR + numPews * i, Lanes {});
            }
            continue;
        }
        span.pewsSounded = true;

        v.phase = loadLanes (pews.phase + first);
        v.increment = loadLanes (pews.increment + first);
        v.bend = loadLanes (pews.bend + first);
        v.amplitude = loadLanes (pews.amplitude + first);
        v.leftGain = loadLanes (pews.leftGain + first);
        v.rightGain = loadLanes (pews.rightGain + first);
        v.decay = loadLanes (pews.decay + first);
        v.bendFactor = splat (bendDecay);
        v.attack = splat (beepAttack);

        // Only a start can set a beep going.
        const LaneBits beeping = v.countdown > 0;
        // Without beeps, a span where every pew either sounds throughout or
        // stays silent needs no check per sample: a silent pew's envelope
        // holds under a factor of 1, and its part is 0.
        const LaneBits silent = ~sounding;
        const LaneBits throughout = (v.envelope >= pewSteadyFloor) & (v.decay == pewDecay);
        if (anyLane (beeping))
        {
            v.run<true, false> (outL, outR, numPews, from, to);
        }
        else if (allLanes (silent | throughout))
        {
            v.decay = silent ? splat (1.0f) : v.decay;
            v.amplitude = silent ? splat (0.0f) : v.amplitude;
            v.run<false, true> (outL, outR, numPews, from, to);
        }
        else
        {
            v.run<false, false> (outL, outR, numPews, from, to);
        }

        storeLanes (pews.phase + first, v.phase);
        storeLanes (pews.bend + first, v.bend);
        storeLanes (pews.envelope + first, v.envelope);
        std::memcpy (pews.beepCountdown + first, &v.countdown, sizeof v.countdown);
    }
}

template <bool hull, bool pewWorld>
void Water::resonateSpan (float* left, float* right, int n, float modeGain) noexcept
{
    // Where plucks are pews, only a held resonator sounds.
    static_assert (numModes == 6 && ResonatorBank::lanes == 8, "the lanes heard are set for six modes in eight lanes");
    LaneBits heard[2] = { LaneBits { -1, -1, -1, -1 }, LaneBits { -1, -1, 0, 0 } };
    bool anyHeard = true;
    if (pewWorld)
    {
        const LaneBits ring = { ringMode, ringMode, ringMode, ringMode };
        heard[0] &= LaneBits { 0, 1, 2, 3 } == ring;
        heard[1] &= LaneBits { 4, 5, 6, 7 } == ring;
        anyHeard = ringMode >= 0 && ringMode < numModes;
    }

    Lanes level[2];
    for (int k = 0; k < ResonatorBank::lanes; ++k)
        level[k / 4][k % 4] = k < numModes ? modes[k].level : 0.0f;

    for (int pack = 0; pack < 2; ++pack)
    {
        const int k0 = 4 * pack;
        BankPack mode (modeBank, k0);
        BankPack partial (partialBank, k0); // heard only under the hull
        Lanes lv = level[pack];
        for (int i = 0; i < n; ++i)
        {
            const Lanes x = loadLanes (span.excitation[i] + k0);
            Lanes y = mode.step (x);
            if (hull)
                y = (y * 0.85f + 0.3825f * partial.step (x)) * modeGain;
            else
                y = y * 0.85f * modeGain;
            lv += (((Lanes) ((LaneBits) y & 0x7fffffff)) - lv) * 0.0008f;
            storeLanes (span.excitation[i] + k0, keep (heard[pack], y)); // the input is used: its place takes the output
        }
        level[pack] = lv;
        mode.storeStates (modeBank, k0);
        if (hull)
            partial.storeStates (partialBank, k0);
    }
    for (int m = 0; m < numModes; ++m)
        modes[m].level = level[m / 4][m % 4];

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        if (anyHeard)
        {
            const float* y = span.excitation[i];
            sum = addInOrder (sum, loadLanes (y));
            sum += y[4];
            sum += y[5];
        }
        float l = 0.9f * sum + span.bed[0][i];
        float r = 1.1f * sum + span.bed[1][i];
        if (pewWorld)
        {
            l += span.pew[0][i];
            r += span.pew[1][i];
        }
        left[i] += l;
        right[i] += r;
    }
}

void Water::render (float* left, float* right, int n) noexcept
{
    const bool pewWorld = playsPews();
    const bool hull = world == deepWorld;
    const float modeGain = kVoices[world].modeGain;

    for (int done = 0; done < n;)
    {
        const int length = drawSpan (done, std::min (n - done, spanLength));
        if (pewWorld)
            renderPews (length);
        float* const l = left + done;
        float* const r = right + done;
        if (hull)
            pewWorld ? resonateSpan<true, true> (l, r, length, modeGain) : resonateSpan<true, false> (l, r, length, modeGain);
        else
            pewWorld ? resonateSpan<false, true> (l, r, length, modeGain) : resonateSpan<false, false> (l, r, length, modeGain);
        done += length;
    }
}

} // namespace halc
