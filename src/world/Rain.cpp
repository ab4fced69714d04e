// The rain: audio thread (and the world's preparation); nothing allocates,
// locks or prints. Filter centres are capped below Nyquist.
#include "world/Rain.h"

#include "world/Dsp.h"
#include "world/VoiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halc
{

namespace
{
// Keeps a sine phase in [0, 2 pi): a phase that grew for as long as a drop
// rings would lose precision in float.
inline float wrapPhase (float p) noexcept
{
    if (p >= twoPi)
    {
        p -= twoPi;
        if (p >= twoPi)
            p = std::fmod (p, twoPi);
    }
    return p;
}

// A two-pole resonator at x Hz with pole radius r, memories cleared.
void setResonator (Rain::Drop& d, float x, float r, float sampleRate) noexcept
{
    d.a1 = 2.0f * r * std::cos (twoPi * x / sampleRate);
    d.a2 = r * r;
    d.resGain = 1.0f - r;
    d.y1 = d.y2 = d.x1 = d.x2 = 0.0f;
}

// A drop's base time o (seconds) and weight k from a uniform draw u: big
// drops are long and heavy; low small drops borrow the length and weight of
// big ones.
struct BaseTime
{
    float o, k;
};

BaseTime baseTime (bool big, float f0, float u) noexcept
{
    if (big)
        return { 0.035f + 0.055f * u, 1.4f };

    float o = 0.006f + 0.029f * u;
    float k = 1.0f;
    if (f0 < 1300.0f)
    {
        const float v = clamp01 (std::log (1300.0f / f0) / 1.0388931f);
        o = o + (0.035f + 0.055f * u - o) * v;
        k = 1.0f + 0.4f * v;
    }
    return { o, k };
}

// How strongly the body band-pass colours the mixed drops: in the open and
// (more) in the cave; 0 where the world has no body.
constexpr float kBodyGain[numWorlds] = { 1.0f, 0.0f, 1.8f, 0.0f, 0.0f, 0.0f };
} // namespace

void Rain::reset (double rate, uint64_t worldSeed) noexcept
{
    sampleRate = (float) rate;
    const uint64_t z = worldSeed * 0xD1B54A32D192ED03ull + 2;
    rng.seed (z);
    rng2.seed (z ^ 0xE3BE2F1Aull);
    cloud.set (0.0f, 18.0f, 0.3f);
    wander.set (0.0f, 30.0f, 0.16f);

    for (auto& d : drops)
        d = Drop {};
    sounding = 0;
    for (auto& p : pending)
        p = Pending {};
    pendingCount = 0;
    splashCount = 0;
    controlCountdown = 0;
    intensity = 0.0f;
    register_ = 0.5f;
    spawnProb = 0.0f;
    strikeCount = 0;
    strikeTimer = 0.0f;

    body.prepare (rate);
    body.setType (Svf::Type::bandpass);
    body.setCutoffFrequency (capCutoff (780.0, rate));
    body.setResonance (0.82f);
    lensDirty = true;

    // About thirty seconds of weather, so a fresh world does not start dry.
    const float h = 0.1f;
    const float q = std::sqrt (h);
    for (int i = 0; i < 300; ++i)
    {
        cloud.update (rng, h, q);
        wander.update (rng, h, q);
    }
}

void Rain::retuneBody() noexcept
{
    double hz;
    if (! lens.micro)
    {
        // The first scale step at or above key 48, counted from the root.
        int k = 48;
        if (lens.mask != 0)
            for (int j = 48; j < 60; ++j)
                if (((lens.mask >> (j % 12)) & 1u) != 0)
                {
                    k = j;
                    break;
                }
        hz = 440.0 * std::pow (2.0, (lens.root + k - 69) / 12.0);
    }
    else
    {
        const int base = 48 + lens.root;
        const double target = 440.0 * std::pow (2.0, (base - 69) / 12.0);
        const int key = lens.toneAbove (lens.rootKeyNear (target), 0);
        hz = lens.keyHz (key);
    }
    body.setCutoffFrequency (capCutoff (hz, sampleRate));
}

float Rain::registerCentre (float base) noexcept
{
    return base >= 0.5f ? base : 0.5f - 4.349466f * (0.5f - base);
}

void Rain::controlTick() noexcept
{
    const float dt = 64.0f / sampleRate;
    const float q = std::sqrt (dt);

    cloud.update (rng, dt, q);
    wander.update (rng, dt, q);

    const float g = registerCentre (registerBase);
    const float centre = 1.0f - std::abs (2.0f * registerBase - 1.0f);

    intensity = clamp01 (cloud.value * swing + 0.34f + cellOffset);

    // The register wanders around g; at the ends of the control it is pinned.
    const float lower = g - 0.5f + 0.08f + 0.42f * (1.0f - centre);
    const float upper = g - 0.5f + 0.92f - 0.42f * (1.0f - centre);
    float r = g + centre * wander.value;
    if (r < lower)
        r = lower;
    if (r > upper)
        r = upper;
    register_ = r;

    spawnProb = 26.0f * intensity * intensity / sampleRate;

    // Lightning: only in heavy rain or a storm, and not again too soon.
    strikeTimer -= dt;
    if (strikeTimer <= 0.0f)
    {
        const float s = std::max (0.48f + 0.52f * storm, intensity);
        if (s > 0.48f)
        {
            const float u = rng.uniform();
            if ((s - 0.48f) / 0.52f * 0.28f * dt > u)
            {
                float d = rng.uniform();
                if (storm > 0.0f)
                {
                    // light rain in a storm strikes far away
                    const float w = clamp01 ((intensity - 0.48f) / 0.52f);
                    d = w * d + (1.0f - w) * (0.55f + 0.45f * d);
                }
                if (strikeCount < maxStrikes)
                    strikeQueue[strikeCount++] = d;
                restartStrikeTimer();
            }
        }
    }
}

void Rain::restartStrikeTimer() noexcept
{
    const float v = rng.uniform();
    strikeTimer = (7.0f + 7.0f * v) * (1.0f - 0.72f * storm);
}

void Rain::pushStrike (float distance) noexcept
{
    const float d = clamp01 (distance); // NaN counts as overhead
    if (strikeCount < maxStrikes)
        strikeQueue[strikeCount++] = d;
    restartStrikeTimer();
}

int Rain::freeVoice() const noexcept
{
    constexpr uint64_t all = numVoices == 64 ? ~uint64_t { 0 } : (uint64_t { 1 } << numVoices) - 1;
    const uint64_t idle = ~sounding & all;
    return idle != 0 ? __builtin_ctzll (idle) : -1;
}

void Rain::sound (const Drop& drop, float pitchNorm, float ampNorm, int note, int velocity, int duration, int offset) noexcept
{
    const int v = freeVoice();
    if (v < 0)
        return; // every voice rings: the drop is lost with its splash and note

    drops[v] = drop;
    setSounding (v, true);
    if (splashCount < maxSplashes)
        splashes[splashCount++] = { pitchNorm, ampNorm };
    if (events != nullptr)
        events->pushNote (offset, note, velocity, channel, duration);
}

void Rain::spawnAt (bool big, float power, float strength, bool immediate) noexcept
{
    // A pitch or strength that is not a number would ring a voice as NaN.
    if (! std::isfinite (power) || ! std::isfinite (strength))
        return;

    float pitchNorm = 0.0f, ampNorm = 0.0f;
    int note = 0, velocity = 0, duration = 0;

    if (! immediate && grid.active())
    {
        const int64_t now = chunkBase + sampleOffset;
        const int64_t wait = grid.waitAt (now);
        if (wait > 0)
        {
            for (auto& p : pending)
            {
                if (p.used)
                    continue;
                buildDrop (p.drop, big, power, strength, p.pitchNorm, p.ampNorm, p.note, p.velocity, p.duration);
                p.time = now + wait;
                p.used = true;
                ++pendingCount;
                return;
            }
            return; // every pending slot waits: the drop is not played
        }
    }

    const int v = freeVoice();
    if (v < 0)
        return;

    buildDrop (drops[v], big, power, strength, pitchNorm, ampNorm, note, velocity, duration);
    setSounding (v, true);
    if (splashCount < maxSplashes)
        splashes[splashCount++] = { pitchNorm, ampNorm };
    if (events != nullptr)
        events->pushNote (sampleOffset, note, velocity, channel, duration);
}

float Rain::dropHz (bool big, float power) const noexcept
{
    if (! big)
        return 1300.0f * std::pow (kPowerBase, power);

    // Big drops follow the register's octave and the plop pitch.
    const float g = registerCentre (registerBase);
    const float h = std::log2 (1300.0f * std::pow (kPowerBase, g) / 2839.0142f);
    return std::max (95.0f, 190.0f * std::pow (2.4210527f, power) * std::exp2 (h + plopPitch));
}

float Rain::shapeForWorld (Drop& drop, float f, float o, float w, bool heavy, float& extra) const noexcept
{
    const float sr = sampleRate;
    float B = o;
    switch (world)
    {
        case deepWorld:
        {
            // rises C octaves over 3B seconds
            B = 1.7f * o;
            const float C = 0.45f - 0.2f * std::min (w, 1.0f);
            drop.glide = std::exp2 (C / (3.0f * B * sr));
            break;
        }
        case caveWorld:
            B = 0.8f * o;
            drop.glide = std::exp2 (0.12f / (3.0f * B * sr));
            break;
        case iceWorld:
            if (heavy)
            {
                // a resonator an octave down
                drop.resonant = true;
                drop.drive = 4.0f;
                const float x = f / 2.0f;
                setResonator (drop, x, std::exp (-0.9f * pi * x / sr), sr);
                B = 0.8f * B;
            }
            else
            {
                // a glassy overtone at 2.76 f where it stays under Nyquist
                B = 1.4f * B;
                if (0.45f * sr > 2.76f * f)
                {
                    drop.overtoneInc = twoPi * 2.76f * f / sr;
                    drop.overtonePhase = 0.0f;
                    extra = 0.35f;
                }
            }
            break;
        case radioWorld:
            if (heavy)
            {
                // a short burst an octave up
                drop.resonant = true;
                drop.drive = 4.2f;
                const float fr = std::min (2.0f * f, 0.4f * sr);
                setResonator (drop, fr, std::exp (-twoPi * fr / sr), sr);
                B = 0.3f * B;
            }
            else
            {
                // falls 1.2 octaves over 3B seconds
                B = 0.7f * B;
                drop.glide = std::exp2 (-1.2f / (3.0f * B * sr));
            }
            break;
        case hearthWorld:
        {
            // every drop rings a resonator; heavier drops ring longer
            drop.resonant = true;
            const float w2 = clamp01 (w);
            B = B * (0.25f + 0.35f * w2);
            setResonator (drop, f, std::exp (-(0.55f - 0.25f * w2) * pi * f / sr), sr);
            break;
        }
        case meadow:
            break;
    }
    return B;
}

float Rain::buildDrop (Drop& drop, bool big, float power, float strength,
                       float& pitchNorm, float& ampNorm, int& note, int& velocity, int& duration) noexcept
{
    const float sr = sampleRate;
    const float f0 = dropHz (big, power);

    // Only the cave rings drops on the lens; every drop's note is snapped.
    // A tuning that yields no usable frequency keeps the drop's own pitch
    // rather than ring a voice as NaN.
    const int snapped = lens.snapMidi (f0);
    float f = f0;
    if (world == caveWorld)
    {
        const float onLens = (float) lens.keyHz (snapped);
        if (std::isfinite (onLens) && onLens > 0.0f)
            f = onLens;
    }

    const auto [o, k] = baseTime (big, f0, rng.uniform());
    const float w = (k - 1.0f) / 0.4f;
    const bool heavy = k > 1.2f;

    // A strength below 0 is drawn.
    if (strength < 0.0f)
        strength = 0.25f + 0.75f * rng.uniform();

    // A plain decaying sine, until the world shapes it.
    drop = Drop {};
    drop.phase = 0.0f;
    drop.phaseInc = twoPi * f / sr;
    drop.env = 1.0f;
    drop.glide = 1.0f;
    drop.resonant = false;
    drop.drive = 7.0f;
    float extra = 0.0f; // the overtone's share of the amplitude
    const float B = shapeForWorld (drop, f, o, w, heavy, extra);

    drop.decay = std::exp (-1.0f / (sr * B));
    drop.amp = k * strength * 0.3f;
    drop.overtoneAmp = drop.amp * extra;

    // Somewhere between the speakers.
    const float e = rng.uniform();
    drop.panL = std::sqrt (1.0f - e);
    drop.panR = std::sqrt (e);

    // The trace and note values; the note lasts three base times.
    pitchNorm = clamp01 (std::log (f / 95.0f) / kLogSpan);
    ampNorm = drop.amp / 0.3f;
    note = snapped;
    // the queue clamps the velocity; the bound only keeps the cast defined
    velocity = (int) std::min (drop.amp * 90.0f / 0.3f + 30.0f, 1000.0f);
    const float length = 3.0f * o * sr;
    duration = (int) length;
    return length;
}

void Rain::render (float* left, float* right, int n) noexcept
{
    const float bodyGain = kBodyGain[world];

    // Stretch by stretch: the events of its first sample, then the samples
    // after it that have none, all drops through all of them at once. Only
    // the sounding drops are visited, so that silent voices cost nothing: in
    // the order of their slots, as the mix adds them and as the resonators
    // draw their noise.
    bool drawn = false;
    float u = 0.0f;
    for (int i = 0; i < n;)
    {
        startSample (i, drawn, u);
        const int m = 1 + quietUntil (i + 1, std::min (n, i + spanSamples), drawn, u);

        std::fill (spanL, spanL + m, 0.0f);
        std::fill (spanR, spanR + m, 0.0f);
        renderDrops (m);

        for (int j = 0; j < m; ++j)
        {
            float l = spanL[j], r = spanR[j];
            // The body colours the mixed drops in the open and in the cave.
            if (bodyGain > 0.0f)
            {
                const float mid = (l + r) / 2.0f;
                const float add = 0.3f * body.processSample (mid) * bodyGain;
                l += add;
                r += add;
            }
            left[i + j] += l;
            right[i + j] += r;
        }
        i += m;
    }
    if (n > 0)
        sampleOffset = n - 1;
}

void Rain::startSample (int i, bool drawn, float u) noexcept
{
    sampleOffset = i;
    if (! drawn)
    {
        // The slow decisions every 64 samples.
        const int c = controlCountdown;
        controlCountdown = c - 1;
        if (c < 1)
        {
            controlCountdown = 63;
            controlTick();
        }
        u = rng.uniform();
    }

    // A drop falls.
    if (spawnProb > u)
    {
        const float u1 = rng.uniform();
        const float u2 = rng.uniform();
        const bool big = plopShare > u1;
        const float power = big ? u2 : std::clamp ((2.0f * u2 - 1.0f) * 0.24f + register_, kPowerLow, 1.0f);
        spawnAt (big, power, -1.0f, false);
    }

    // Drops whose grid line has come.
    if (pendingCount >= 1)
    {
        const int64_t now = chunkBase + i;
        for (auto& p : pending)
        {
            if (! p.used || p.time > now)
                continue;
            p.used = false;
            --pendingCount;
            sound (p.drop, p.pitchNorm, p.ampNorm, p.note, p.velocity, p.duration, i);
        }
    }
}

int Rain::quietUntil (int from, int limit, bool& drawn, float& u) noexcept
{
    // The first grid line a waiting drop sounds on.
    int64_t due = INT64_MAX;
    if (pendingCount >= 1)
        for (const auto& p : pending)
            if (p.used)
                due = std::min (due, p.time);

    drawn = false;
    int i = from;
    for (; i < limit; ++i)
    {
        // A control tick comes before the sample's drop draw: it starts the
        // next stretch undrawn.
        const int c = controlCountdown;
        if (c < 1)
            break;
        controlCountdown = c - 1;
        u = rng.uniform();
        if (spawnProb > u || due <= chunkBase + i)
        {
            drawn = true;
            break;
        }
    }
    return i - from;
}

void Rain::renderDrops (int m) noexcept
{
    // The resonators' ends first (an envelope does not depend on the
    // noise), then their noise, sample by sample in slot order.
    uint64_t resonating = 0;
    for (uint64_t set = sounding; set != 0; set &= set - 1)
    {
        const int v = __builtin_ctzll (set);
        const Drop& d = drops[v];
        if (! d.resonant)
            continue;
        resonating |= uint64_t { 1 } << v;
        float env = d.env;
        int j = 0;
        while (j < m)
        {
            env = env * d.decay;
            ++j;
            if (env < 0.0001f)
                break;
        }
        spanEnd[v] = j;
    }
    if (resonating != 0)
    {
        int slots[numVoices];
        int count = 0;
        for (uint64_t set = resonating; set != 0; set &= set - 1)
            slots[count++] = __builtin_ctzll (set);
        for (int j = 0; j < m; ++j)
            for (int c = 0; c < count; ++c)
                if (spanEnd[slots[c]] > j)
                    spanNoise[slots[c]][j] = rng2.white();
    }

    // Each drop adds its share in slot order.
    for (uint64_t set = sounding; set != 0; set &= set - 1)
    {
        const int v = __builtin_ctzll (set);
        auto& d = drops[v];
        int end = m;
        if (! d.resonant)
            renderSine (d, m, end);
        else
            renderResonant (d, spanNoise[v], end = spanEnd[v]);
        if (end < m || d.env < 0.0001f)
            setSounding (v, false);
    }
}

void Rain::renderSine (Drop& d, int m, int& end) noexcept
{
    // The phases and the envelope in order, up to the sample the drop dies
    // away on.
    const bool overtone = d.overtoneAmp > 0.0f;
    const bool gliding = d.glide != 1.0f;
    int j = 0;
    while (j < m)
    {
        d.phase = wrapPhase (d.phase + d.phaseInc);
        if (gliding && d.phaseInc < 2.4f)
            d.phaseInc = d.phaseInc * d.glide;
        d.env = d.env * d.decay;
        spanPhase[j] = d.phase;
        spanEnv[j] = d.env;
        if (overtone)
        {
            d.overtonePhase = wrapPhase (d.overtonePhase + d.overtoneInc);
            spanOvertone[j] = d.overtonePhase;
        }
        ++j;
        if (d.env < 0.0001f)
            break;
    }
    end = j;

    // The sines four samples at a time, the rest one by one.
    const float amp = d.amp, overtoneAmp = d.overtoneAmp, panL = d.panL, panR = d.panR;
    int k = 0;
    for (; k + 4 <= end; k += 4)
    {
        const Lanes env = loadLanes (spanEnv + k);
        Lanes out = fastSineLanes (loadLanes (spanPhase + k)) * env * amp;
        if (overtone)
            out += fastSineLanes (loadLanes (spanOvertone + k)) * (env * env) * overtoneAmp;
        storeLanes (spanL + k, loadLanes (spanL + k) + out * panL);
        storeLanes (spanR + k, loadLanes (spanR + k) + out * panR);
    }
    for (; k < end; ++k)
    {
        const float env = spanEnv[k];
        float out = fastSine (spanPhase[k]) * env * amp;
        if (overtone)
            out += fastSine (spanOvertone[k]) * (env * env) * overtoneAmp;
        spanL[k] += out * panL;
        spanR[k] += out * panR;
    }
}

void Rain::renderResonant (Drop& d, const float* noise, int end) noexcept
{
    for (int j = 0; j < end; ++j)
    {
        const float x = noise[j] * d.env;
        const float y = (x - d.x2) * d.resGain + d.a1 * d.y1 - d.a2 * d.y2;
        d.x2 = d.x1;
        d.x1 = x;
        d.y2 = d.y1;
        d.y1 = y;
        d.env = d.env * d.decay;
        const float out = y * d.amp * d.drive;
        spanL[j] += out * d.panL;
        spanR[j] += out * d.panR;
    }
}

} // namespace halc
