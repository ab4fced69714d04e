// The thunder: audio thread (and the world's preparation); nothing allocates,
// locks or prints.
#include "world/Thunder.h"

#include "world/Dsp.h"
#include "world/VoiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halc
{

namespace
{
// What each world hears of the thunder: the muffled worlds only the dark
// rumble; the radio only the crackle, through a brighter filter.
struct Hearing
{
    bool muffled;
    bool crackleOnly;
};

constexpr Hearing kHearing[numWorlds] = {
    { false, false }, // meadow
    { true, false },  // deep
    { false, false }, // cave
    { true, false },  // hearth
    { true, false },  // ice
    { false, true },  // radio
};

// One step of a voice's envelope in scaled time. Returns false (and frees
// the voice) once it has died away.
bool moveEnvelope (Thunder::Voice& v, float rate) noexcept
{
    if (v.attacking)
    {
        v.env += (1.0f - v.env) * v.attackCoef * rate;
        if (v.env > 0.985f)
            v.attacking = false;
        return true;
    }
    v.env *= v.decayNow;
    if (v.env < 0.001f)
    {
        v.active = false;
        return false;
    }
    return true;
}

// Re-strikes: the channel flashes again, a little weaker each time, and a
// crackling voice crackles again.
void restrikeIfDue (Thunder::Voice& v) noexcept
{
    if (v.restrikesLeft <= 0)
        return;
    const int c = v.restrikeCountdown--;
    if (c > 1)
        return;
    --v.restrikesLeft;
    v.restrikeCountdown = v.restrikeInterval;
    v.restrikeLevel *= 0.6f;
    v.attacking = false;
    if (v.restrikeLevel > v.env)
        v.env = v.restrikeLevel;
    if (v.crackleAmp > 0.0f)
    {
        v.crackleLeft = v.crackleLen;
        v.pulseLeft = 0;
        v.gapLeft = 0;
        v.firstPulse = true;
    }
}

// One sample of the crackle: short sawtooth pulses with random gaps, only
// while the crackle lasts (a pulse still running when it ends is cut).
float crackle (Thunder::Voice& v, Rng& rng) noexcept
{
    if (v.crackleLeft <= 0)
        return 0.0f;
    --v.crackleLeft;
    if (v.pulseLeft > 0)
    {
        const float y = 1.0f - (float) v.pulseLeft / (float) v.pulseLen;
        const float p = (1.0f - 2.0f * y) * v.pulseAmp * std::min (y / 0.12f, 1.0f);
        --v.pulseLeft;
        return p;
    }
    const int g = v.gapLeft--;
    if (g <= 1)
    {
        int len = truncInt ((0.6f + 0.8f * rng.uniform()) * (float) v.pulseBase);
        if (len < 7)
            len = 6;
        v.pulseLen = v.pulseLeft = len;
        float factor = 1.0f;
        if (! v.firstPulse)
            factor = (0.25f + 0.75f * (float) v.crackleLeft / (float) v.crackleLen) * (0.35f + 0.65f * rng.uniform());
        v.pulseAmp = v.crackleAmp * v.restrikeLevel * factor;
        v.firstPulse = false;
        v.gapLeft = truncInt ((0.3f + 1.4f * rng.uniform()) * (float) v.gapBase);
    }
    return 0.0f;
}

// Equal to the bit, so that a zero's sign counts too.
inline bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

// One step of a voice's crackle filters with no crackle coming in. Returns
// true when it left them exactly as they were: every later step would too
// (the same step from the same state), until the crackle comes again.
inline bool ringOut (float& lp1, float& lp2, float coef) noexcept
{
    const float next1 = lp1 + (0.0f - lp1) * coef;
    const float next2 = lp2 + (next1 - lp2) * coef;
    const bool same = sameBits (next1, lp1) && sameBits (next2, lp2);
    lp1 = next1;
    lp2 = next2;
    return same;
}

// Four lanes' sums added in lane order into four samples of a mix: the
// rows (one sample each, lanes the voices) turned into columns (one voice
// each, lanes the samples).
inline void addRows (float* mix, Lanes r0, Lanes r1, Lanes r2, Lanes r3) noexcept
{
    Lanes sum = loadLanes (mix);
    addTransposed (sum, r0, r1, r2, r3);
    storeLanes (mix, sum);
}

} // namespace

bool Thunder::muffled() const noexcept
{
    return kHearing[world].muffled;
}

void Thunder::reset() noexcept
{
    // Everything back to silence, the voices' noise and filter states too: a
    // reseeded world sounds as a fresh one on that seed does.
    clock = 0.0;
    pendingFirst = pendingEnd = 0;
    for (auto& v : voices)
        v = Voice {};

    flash = 0.0f;
    glow = 0.0f;
    glowFallCoef = 1.0f - std::exp (-1.0f / (1.5f * sampleRate));
    crackleLpCoef = 1.0f - std::exp (-twoPi * 1200.0f / sampleRate);
    radioCrackleLpCoef = 1.0f - std::exp (-twoPi * std::min (0.4f * sampleRate, 5000.0f) / sampleRate);
    strikeDistance = 1.0f;
    rate = 1.0f;
    distanceShift = 0.0f;
    for (auto& z : outState)
        z = 0.0f;

    // A 50 Hz high-pass keeps the rumble's sub-sonic drift out of the stem.
    const float w = twoPi * 50.0f / sampleRate;
    const float cw = std::cos (w);
    const float alpha = std::sin (w) / std::sqrt (2.0f);
    const float norm = 1.0f + alpha;
    b0 = (1.0f + cw) / 2.0f / norm;
    b1 = -(1.0f + cw) / norm;
    b2 = b0;
    a1 = -2.0f * cw / norm;
    a2 = (1.0f - alpha) / norm;
}

void Thunder::strike (float distance) noexcept
{
    const float d = clamp01 (distance);
    strikeDistance = d;

    buildBolt (d);
    addEchoes();

    // The thunder's clock starts again whenever nothing waits: an idle
    // thunder need not count its time.
    if (pendingCount() == 0)
        clock = 0.0;

    // Normalise: the loudest burst of an overhead strike peaks at 1.
    float loudest = 1.0e-6f;
    for (const auto& b : bolt)
        loudest = std::max (loudest, b.level);
    const float w = (0.55f + 0.45f * (1.0f - d)) * (1.0f - 0.45f * d) / loudest;
    for (auto& b : bolt)
    {
        b.delay *= sampleRate;
        b.at = clock + (double) b.delay;
        b.level *= w;
    }
    queueBolt();
}

void Thunder::queueBolt() noexcept
{
    // The waiting bursts move to the front; each new one goes in after every
    // burst that arrives no later (so equal arrivals keep their order). When
    // the queue is full, the latest to arrive give way.
    if (pendingFirst > 0)
    {
        std::copy (pending + pendingFirst, pending + pendingEnd, pending);
        pendingEnd -= pendingFirst;
        pendingFirst = 0;
    }
    for (const auto& b : bolt)
    {
        const auto* at = std::upper_bound (pending, pending + pendingEnd, b.at,
                                           [] (double t, const Burst& x) { return t < x.at; });
        const auto pos = (int) (at - pending);
        if (pendingEnd == maxPending)
        {
            if (pos == maxPending)
                continue;
            --pendingEnd;
        }
        std::copy_backward (pending + pos, pending + pendingEnd, pending + pendingEnd + 1);
        pending[pos] = b;
        ++pendingEnd;
    }
}

void Thunder::buildBolt (float d) noexcept
{
    // The bolt's directions and its re-strikes.
    const float theta1 = (2.0f * rng.uniform() - 1.0f) * pi;
    const float theta2 = (2.0f * rng.uniform() - 1.0f) * pi;
    const int restrikes = (int) (4.0f * rng.uniform());
    const float restrikeInterval = (40.0f + 50.0f * rng.uniform()) * 0.001f;

    // The listener stands at the origin; the bolt starts r0 away.
    const float r0 = 0.25f * std::pow (36.0f, d);
    float mx = r0 * std::sin (theta1);
    float my = r0 * std::cos (theta1);
    float n = 0.0f;
    float gx = std::sin (theta2);
    float gy = std::cos (theta2);
    float earliest = 1.0e9f;

    // Segments: the trunk rises, then the branch crawls through the cloud.
    for (int i = 0; i < segments; ++i)
    {
        const bool trunk = i < trunkSegments;
        float jx, jy, v;
        if (trunk)
        {
            const float a = rng.uniform();
            const float b = rng.uniform();
            jx = mx + 0.55f * (2.0f * b - 1.0f);
            jy = my + 0.55f * (2.0f * a - 1.0f);
            v = n + 0.140625f * (0.6f + 0.8f * rng.uniform());
        }
        else
        {
            const float a = rng.uniform();
            const float phi = (2.0f * a - 1.0f) / 2.0f;
            const float c = std::cos (phi);
            const float s = std::sin (phi);
            const float ngx = gx * c + gy * s;
            const float ngy = gy * c - gx * s;
            gx = ngx;
            gy = ngy;
            const float uy = rng.uniform();
            const float ux = rng.uniform();
            jx = mx + 0.5f * gx + 0.15f * (2.0f * ux - 1.0f);
            jy = my + 0.5f * gy + 0.15f * (2.0f * uy - 1.0f);
            v = n + 0.25f * (2.0f * rng.uniform() - 1.0f);
        }

        // Segments across the line of sight are louder.
        const float sx = jx - mx, sy = jy - my, sz = v - n;
        const float dist = std::sqrt (jx * jx + jy * jy + v * v);
        const float len = std::sqrt (sx * sx + sy * sy + sz * sz);
        const float cosine = (jx * sx + jy * sy + v * sz) / ((dist + 1.0e-6f) * (len + 1.0e-6f));
        const float directivity = 0.35f + 0.65f * std::sqrt (1.0f - std::min (cosine * cosine, 1.0f));

        float loudness;
        if (trunk)
        {
            const float u = rng.uniform();
            const float k = rng.uniform() < 0.12f ? 2.0f : 1.0f;
            loudness = (0.55f + 0.9f * u) * (1.4f - 0.025f * (float) i) * k;
        }
        else
        {
            loudness = (0.4f + 1.2f * rng.uniform()) * 0.6f;
        }

        auto& b = bolt[i];
        b.delay = dist / 0.343f;
        // A segment exactly at the listener cannot be, but must not divide by zero.
        b.level = std::sqrt (0.25f / std::max (dist, 1.0e-6f)) * directivity * loudness;
        b.brightness = trunk ? 1.0f : 0.6f;
        b.pan = dist > 0.001f ? jy / std::sqrt (jx * jx + jy * jy + 0.0001f) : 0.0f;
        const float q = std::min (dist / 9.0f, 1.0f);
        b.attack = 0.012f + 0.338f * q;
        b.decay = (trunk ? 1.0f : 1.5f) * (0.7f + 0.6f * rng.uniform()) * (0.35f + 1.05f * q);
        b.crackle = trunk;
        b.distance = dist;
        b.restrikes = trunk ? restrikes : 0;
        b.restrikeInterval = restrikeInterval;

        earliest = std::min (earliest, b.delay);
        mx = jx;
        my = jy;
        n = v;
    }

    // The nearest segment sounds at once.
    for (int i = 0; i < segments; ++i)
        bolt[i].delay -= earliest;
}

void Thunder::addEchoes() noexcept
{
    // Two groups of late echoes off the land, copies of random segments.
    int next = segments;
    for (int group = 0; group < 2; ++group)
    {
        const float lag = (group == 0 ? 1.0f : 2.0f) * 0.8f * (0.7f + 1.9f * rng.uniform());
        const float levelScale = group == 0 ? 0.3f : 0.18f;
        for (int e = 0; e < 12; ++e)
        {
            const int k = ((int) (56.0f * rng.uniform())) % segments;
            const float u = rng.uniform();
            Burst echo = bolt[k];
            echo.delay = echo.delay + lag + 0.15f * u;
            echo.level *= levelScale;
            echo.brightness *= 0.35f;
            echo.pan *= -0.7f;
            echo.decay *= 1.4f;
            echo.crackle = false;
            echo.restrikes = 0;
            bolt[next++] = echo;
        }
    }
}

void Thunder::voiceForDistance (Voice& v) const noexcept
{
    const float e = std::pow (3.0f, distanceShift);
    v.gain = v.level / std::sqrt (e);
    const float b = v.distance * e;

    // Farther bursts are darker; the muffled worlds darker still.
    const float fc = std::clamp (1500.0f * v.brightness / b, 60.0f, 1500.0f);
    const float s = muffled() ? 0.35f : 1.0f;
    v.lpCoef = 1.0f - std::exp (-twoPi * 1.55f * fc * s / sampleRate);
    v.arCoef = std::exp (-twoPi * (220.0f - 110.0f * clamp01 (b / 3.0f)) / sampleRate);
    v.noiseScale = 6.0f * (1.0f - v.arCoef) * (0.5f + 0.5f * clamp01 (b / 2.2f));
}

Thunder::Voice& Thunder::launch (const Burst& burst) noexcept
{
    // A free voice, else the weakest sounding one.
    int pick = -1;
    for (int k = 0; k < numVoices; ++k)
        if (! voices[k].active)
        {
            pick = k;
            break;
        }
    if (pick < 0)
    {
        pick = 0;
        float weakest = voices[0].env * voices[0].gain;
        for (int k = 1; k < numVoices; ++k)
        {
            const float s = voices[k].env * voices[k].gain;
            if (s < weakest)
            {
                weakest = s;
                pick = k;
            }
        }
    }

    auto& v = voices[pick];

    // The envelope, in the present time scale.
    v.active = true;
    sounding |= 1u << pick;
    pulseSettled &= ~(1u << pick);
    v.attacking = true;
    v.env = 0.0f;
    v.attackCoef = 1.0f - std::exp (-1.0f / (burst.attack * sampleRate));
    v.decayBase = std::exp (-1.0f / (burst.decay * sampleRate));
    v.decayNow = std::pow (v.decayBase, rate);

    v.distance = burst.distance;
    v.level = burst.level;
    v.brightness = burst.brightness;

    // Gain, rumble filter and noise colour.
    voiceForDistance (v);
    const float b = v.distance * std::pow (3.0f, distanceShift);

    // The noise runs on; the filters start from rest.
    v.lp1 = v.lp2 = v.pulseLp1 = v.pulseLp2 = 0.0f;

    const float angle = (1.0f + 0.85f * burst.pan) * pi / 4.0f;
    v.gainL = std::cos (angle);
    v.gainR = std::sin (angle);

    // Only near trunk segments crackle.
    const float near = (b < 2.2f && burst.crackle) ? 1.0f - b / 2.2f : 0.0f;
    v.crackleAmp = 2.0f * near * v.gain;
    if (near > 0.0f)
    {
        v.pulseBase = truncInt (0.003f * sampleRate * std::sqrt (std::max (b, 0.05f)));
        if (v.pulseBase < 7)
            v.pulseBase = 6;
        v.gapBase = truncInt (0.009f * sampleRate);
        v.crackleLen = v.crackleLeft = truncInt ((60.0f + 160.0f * near) * 0.001f * sampleRate);
        v.pulseLeft = 0;
        v.gapLeft = 0;
        v.firstPulse = true;
    }
    else
    {
        v.crackleLeft = 0;
    }

    v.restrikesLeft = burst.restrikes;
    v.restrikeInterval = truncInt (sampleRate * burst.restrikeInterval);
    if (v.restrikeInterval < 2)
        v.restrikeInterval = 1;
    v.restrikeCountdown = v.restrikeInterval;
    v.restrikeLevel = 1.0f;

    return v;
}

void Thunder::setRate (float newRate) noexcept
{
    rate = std::clamp (newRate, 0.0f, 2.0f);
    for (auto& v : voices)
        if (v.active)
            v.decayNow = std::pow (v.decayBase, rate);
}

void Thunder::revoiceActive() noexcept
{
    for (auto& v : voices)
        if (v.active)
            voiceForDistance (v);
}

void Thunder::process (float* left, float* right, int numSamples, float gain) noexcept
{
    // The sounding voices as a set, taken afresh from their flags on every
    // call and kept up within it, so that silent voices cost nothing.
    sounding = 0;
    for (int k = 0; k < numVoices; ++k)
        if (voices[k].active)
            sounding |= 1u << k;
    pulseSettled = 0;

    if (sounding == 0 && pendingFirst == pendingEnd)
        processIdle (left, right, numSamples, gain);
    else if (kHearing[world].muffled)
        processVoices<muffledMix> (left, right, numSamples, gain);
    else if (kHearing[world].crackleOnly)
        processVoices<crackleMix> (left, right, numSamples, gain);
    else
        processVoices<fullMix> (left, right, numSamples, gain);
}

template <int mixMode>
void Thunder::processVoices (float* left, float* right, int numSamples, float gain) noexcept
{
    // Cut at every arrival: a launch comes before the voices' step of the
    // sample it arrives on, and may take over a voice by its envelope there.
    for (int i = 0; i < numSamples;)
    {
        int end = std::min (numSamples, i + spanSamples);
        if (pendingFirst != pendingEnd)
        {
            launchArrived();
            end = i + spanToNextArrival (end - i);
        }
        if (anyCrackle())
            processSamples<mixMode> (left + i, right + i, end - i, gain);
        else
            processSpan<mixMode> (left + i, right + i, end - i, gain);
        i = end;
    }
}

int Thunder::spanToNextArrival (int limit) noexcept
{
    if (pendingFirst == pendingEnd)
        return limit;
    int n = 1;
    for (; n < limit; ++n)
    {
        const double next = clock + rate;
        if (pending[pendingFirst].at <= next)
            break;
        clock = next;
    }
    return n;
}

bool Thunder::anyCrackle() const noexcept
{
    for (uint32_t rest = sounding; rest != 0; rest &= rest - 1)
    {
        const Voice& v = voices[__builtin_ctz (rest)];
        if (v.crackleLeft > 0 || (v.crackleAmp > 0.0f && v.restrikesLeft > 0))
            return true;
    }
    return false;
}

template <int mixMode>
void Thunder::processSamples (float* left, float* right, int numSamples, float gain) noexcept
{
    const float pulseCoef = mixMode == crackleMix ? radioCrackleLpCoef : crackleLpCoef;
    const float timeScale = rate;

    // The generator is worked on a local copy (the same draws, kept out of
    // memory between them) and put back at the end.
    Rng noise = rng;

    for (int i = 0; i < numSamples; ++i)
    {
        // The sounding voices in slot order, as the mix adds them and as
        // they draw their noise.
        float mixL = 0.0f, mixR = 0.0f, loudest = 0.0f;
        uint32_t live = sounding;
        uint32_t settled = pulseSettled;
        for (uint32_t rest = live; rest != 0; rest &= rest - 1)
        {
            const int k = __builtin_ctz (rest);
            Voice& v = voices[k];
            if (! moveEnvelope (v, timeScale))
            {
                live &= ~(1u << k);
                continue;
            }
            if (v.restrikesLeft > 0)
                restrikeIfDue (v);

            // Rolling noise.
            v.noise = whiteFromBits (noise.bits24()) * v.noiseScale + v.noise * v.arCoef;
            v.lp1 += (v.noise - v.lp1) * v.lpCoef;
            v.lp2 += (v.lp1 - v.lp2) * v.lpCoef;

            // The crackle's filters: fed while it crackles, else ringing
            // out until they settle.
            const uint32_t bit = 1u << k;
            if (v.crackleLeft > 0)
            {
                // The crackle draws from the member generator, so that the
                // local copy stays out of memory on the usual path.
                rng = noise;
                const float p = crackle (v, rng);
                noise = rng;
                v.pulseLp1 += (p - v.pulseLp1) * pulseCoef;
                v.pulseLp2 += (v.pulseLp1 - v.pulseLp2) * pulseCoef;
                settled &= ~bit;
            }
            else if ((settled & bit) == 0 && ringOut (v.pulseLp1, v.pulseLp2, pulseCoef))
            {
                settled |= bit;
            }

            // Muffled worlds hear only the dark rumble; the radio only crackle.
            float s;
            if (mixMode == muffledMix)
                s = v.lp2 * v.env * v.gain * 1.4f;
            else if (mixMode == crackleMix)
                s = v.pulseLp2 * 1.5f;
            else
                s = v.lp2 * v.env * v.gain + v.pulseLp2;

            mixL += s * v.gainL;
            mixR += s * v.gainR;
            loudest = std::max (loudest, v.env * v.gain);
        }
        sounding = live;
        pulseSettled = settled;

        outputSample (left[i], right[i], mixL, mixR, loudest, gain);
    }

    rng = noise;
}

template <int mixMode>
void Thunder::processSpan (float* left, float* right, int numSamples, float gain) noexcept
{
    const int n = numSamples;
    const float timeScale = rate;

    // The envelopes, voice by voice: none depends on the noise. A voice
    // sounds up to the sample its envelope dies away on.
    std::fill (spanLoudest, spanLoudest + n, 0.0f);
    std::fill (spanMixL, spanMixL + n, 0.0f);
    std::fill (spanMixR, spanMixR + n, 0.0f);
    std::fill (spanLoudLanes, spanLoudLanes + 4 * n, 0.0f);
    uint32_t steady = 0;
    for (uint32_t rest = sounding; rest != 0; rest &= rest - 1)
    {
        const int k = __builtin_ctz (rest);
        Voice& v = voices[k];
        if (outlastsSpan (v, n, timeScale))
        {
            // Its envelope runs in its filter loop instead; a re-strike
            // still to come only counts down.
            steady |= 1u << k;
            spanEnd[k] = n;
            if (v.restrikesLeft > 0)
                v.restrikeCountdown -= n;
            continue;
        }
        float* const env = spanEnv[k];
        int j = 0;
        for (; j < n; ++j)
        {
            if (! moveEnvelope (v, timeScale))
                break;
            if (v.restrikesLeft > 0)
                restrikeIfDue (v);
            env[j] = v.env;
            spanLoudest[j] = std::max (spanLoudest[j], v.env * v.gain);
        }
        spanEnd[k] = j;
    }

    // Stretch by stretch between the voices' ends, the sounding set stays:
    // its noise is drawn sample by sample, voice by voice, as the voices
    // would draw it in turn, and each voice reads its own column.
    Rng noise = rng;
    uint32_t live = sounding;
    for (int a = 0; a < n;)
    {
        int b = n;
        for (uint32_t rest = live; rest != 0; rest &= rest - 1)
        {
            const int k = __builtin_ctz (rest);
            if (spanEnd[k] <= a)
                live &= ~(1u << k);
            else
                b = std::min (b, spanEnd[k]);
        }
        if (live == 0)
            break;

        // The draws in rows, one row per sample, the voices' columns in slot
        // order: taken as they come, turned into noise four at a time.
        int slots[numVoices];
        int count = 0;
        for (uint32_t rest = live; rest != 0; rest &= rest - 1)
            slots[count++] = __builtin_ctz (rest);
        const int draws = (b - a) * count;
#pragma GCC unroll 4
        for (int k = 0; k < draws; ++k)
            spanBits[k] = noise.bits24();
        for (int k = 0; k < draws; k += 4)
            storeLanes (spanDraws + k, whiteLanes (spanBits + k));

        // The mix adds the voices in slot order, group after group.
        for (int c = 0; c < count; c += 4)
            filterGroup<mixMode> (slots + c, std::min (4, count - c), c, count, steady, a, b);
        a = b;
    }
    rng = noise;
    sounding = live;

    for (int j = 0; j < n; ++j)
    {
        const float* lanes = spanLoudLanes + 4 * j;
        const float loudest = std::max (std::max (spanLoudest[j], std::max (lanes[0], lanes[1])), std::max (lanes[2], lanes[3]));
        outputSample (left[j], right[j], spanMixL[j], spanMixR[j], loudest, gain);
    }
}

bool Thunder::outlastsSpan (const Voice& v, int n, float timeScale) noexcept
{
    // No re-strike may come within the span's n samples.
    if (v.restrikesLeft > 0 && v.restrikeCountdown <= n)
        return false;

    // A rising envelope turns to decay only once it passes 0.985, its
    // distance to 1 shrinking by the factor 1 - attackCoef * rate a step.
    // The same margin as below keeps it short of that over a whole span.
    if (v.attacking)
    {
        const double stepShare = (double) v.attackCoef * (double) timeScale;
        if (! (stepShare >= 0.0 && stepShare <= 1.0 && v.env >= 0.0f))
            return false;
        double remain = 1.0 - stepShare;
        for (int i = 0; i < 6; ++i)
            remain *= remain;
        return (1.0 - (double) v.env) * remain > 0.01515;
    }

    // A decaying envelope ends in this span only if it could fall below
    // 0.001 within spanSamples steps. Each float step rounds by at most
    // 2^-24 of its value, so sixty-four of them stay well within a 1%
    // margin over the exact product.
    if (! (v.decayNow >= 0.0f))
        return false;
    double fall = v.decayNow;
    static_assert (spanSamples == 64, "the fall over a span is six squarings");
    for (int i = 0; i < 6; ++i)
        fall *= fall;
    return (double) v.env * std::min (fall, 1.0) > 0.00101;
}

template <int mixMode>
void Thunder::filterGroup (const int* slots, int lanes, int column, int stride, uint32_t steady, int a, int b) noexcept
{
    // The same steps as the sample-by-sample loop, up to four voices at once
    // on their own states. A voice that outlasts the span steps its envelope
    // here; the others' envelopes were worked out before and are read in.
    // Unused lanes start from zeros.
    const float pulseCoef = mixMode == crackleMix ? radioCrackleLpCoef : crackleLpCoef;
    Lanes noiseScale {}, arCoef {}, lpCoef {}, voiceGain {}, gainL {}, gainR {}, decay {}, attackCoef {};
    Lanes noiseState {}, lp1 {}, lp2 {}, pulse1 {}, pulse2 {}, env {};
    LaneBits rising {};
    const float* envOf[4] = {};
    bool readEnvelopes = false, pulseMoving = false, anyRising = false;
    const float timeScale = rate;
    for (int l = 0; l < lanes; ++l)
    {
        const int k = slots[l];
        const Voice& v = voices[k];
        noiseScale[l] = v.noiseScale;
        arCoef[l] = v.arCoef;
        lpCoef[l] = v.lpCoef;
        voiceGain[l] = v.gain;
        gainL[l] = v.gainL;
        gainR[l] = v.gainR;
        decay[l] = v.decayNow;
        noiseState[l] = v.noise;
        lp1[l] = v.lp1;
        lp2[l] = v.lp2;
        pulse1[l] = v.pulseLp1;
        pulse2[l] = v.pulseLp2;
        env[l] = v.env;
        if (((steady >> k) & 1u) == 0)
        {
            envOf[l] = spanEnv[k];
            readEnvelopes = true;
        }
        else if (v.attacking)
        {
            attackCoef[l] = v.attackCoef;
            rising[l] = -1;
            anyRising = true;
        }
        // A settled crackle filter would step to itself: only a group with
        // one still ringing out steps them.
        if (((pulseSettled >> k) & 1u) == 0)
            pulseMoving = true;
    }

    // One sample's step: the four voices' shares of the mix. The unused
    // lanes' shares are zeros; added to a mix they leave it as it is (a sum
    // begun at +0 is never -0).
    const float* draws = spanDraws + column;
    auto step = [&] (int j, Lanes& toL, Lanes& toR) noexcept
    {
        noiseState = loadLanes (draws) * noiseScale + noiseState * arCoef;
        draws += stride;
        lp1 += (noiseState - lp1) * lpCoef;
        lp2 += (lp1 - lp2) * lpCoef;

        // No crackle comes in: its filters ring out.
        if (pulseMoving)
        {
            pulse1 = pulse1 + (0.0f - pulse1) * pulseCoef;
            pulse2 = pulse2 + (pulse1 - pulse2) * pulseCoef;
        }

        // Rising lanes step as moveEnvelope's attack does, the others decay.
        if (anyRising)
            env = rising ? env + (1.0f - env) * attackCoef * timeScale : env * decay;
        else
            env *= decay;
        if (readEnvelopes)
            for (int l = 0; l < lanes; ++l)
                if (envOf[l] != nullptr)
                    env[l] = envOf[l][j];

        // The loudest voice: the order of the comparisons does not matter.
        const Lanes loud = env * voiceGain;
        float* loudLanes = spanLoudLanes + 4 * j;
        storeLanes (loudLanes, loud > loadLanes (loudLanes) ? loud : loadLanes (loudLanes));

        Lanes s;
        if (mixMode == muffledMix)
            s = lp2 * env * voiceGain * 1.4f;
        else if (mixMode == crackleMix)
            s = pulse2 * 1.5f;
        else
            s = lp2 * env * voiceGain + pulse2;
        toL = s * gainL;
        toR = s * gainR;
    };

    // Four samples at a time, then one by one.
    int j = a;
    for (; j + 4 <= b; j += 4)
    {
        Lanes l0, l1, l2, l3, r0, r1, r2, r3;
        step (j, l0, r0);
        step (j + 1, l1, r1);
        step (j + 2, l2, r2);
        step (j + 3, l3, r3);
        addRows (spanMixL + j, l0, l1, l2, l3);
        addRows (spanMixR + j, r0, r1, r2, r3);
    }
    for (; j < b; ++j)
    {
        Lanes toL, toR;
        step (j, toL, toR);
        spanMixL[j] = addInOrder (spanMixL[j], toL);
        spanMixR[j] = addInOrder (spanMixR[j], toR);
    }

    for (int l = 0; l < lanes; ++l)
    {
        const int k = slots[l];
        Voice& v = voices[k];
        v.noise = noiseState[l];
        v.lp1 = lp1[l];
        v.lp2 = lp2[l];
        v.pulseLp1 = pulse1[l];
        v.pulseLp2 = pulse2[l];
        if (envOf[l] == nullptr)
            v.env = env[l]; // a rising one still short of its turn
        // Settled: the next step would leave the crackle filters as they are.
        float next1 = v.pulseLp1, next2 = v.pulseLp2;
        if (ringOut (next1, next2, pulseCoef))
            pulseSettled |= 1u << k;
    }
}

void Thunder::processIdle (float* left, float* right, int numSamples, float gain) noexcept
{
    // Nothing sounds and nothing waits: the glow falls and the high-pass
    // rings out on silence. Once a step leaves both exactly as they were,
    // every later step would too, adding the same sample each time.
    for (int i = 0; i < numSamples; ++i)
    {
        const float glowBefore = glow;
        float before[4];
        std::copy (outState, outState + 4, before);
        outputSample (left[i], right[i], 0.0f, 0.0f, 0.0f, gain);
        if (sameBits (glow, glowBefore) && sameBits (outState[0], before[0]) && sameBits (outState[1], before[1])
            && sameBits (outState[2], before[2]) && sameBits (outState[3], before[3]))
        {
            const float addL = (b0 * 0.0f + outState[0]) * gain;
            const float addR = (b0 * 0.0f + outState[2]) * gain;
            for (++i; i < numSamples; ++i)
            {
                left[i] += addL;
                right[i] += addR;
            }
            return;
        }
    }
}

void Thunder::outputSample (float& left, float& right, float mixL, float mixR, float loudest, float gain) noexcept
{
    // The flash follows the loudest voice; the glow after it, slowly.
    flash = std::min (loudest, 1.0f);
    glow += (flash - glow) * (flash > glow ? 0.02f : glowFallCoef);

    // Through the high-pass into the stem.
    const float yL = b0 * mixL + outState[0];
    outState[0] = b1 * mixL - a1 * yL + outState[1];
    outState[1] = b2 * mixL - a2 * yL;
    const float yR = b0 * mixR + outState[2];
    outState[2] = b1 * mixR - a1 * yR + outState[3];
    outState[3] = b2 * mixR - a2 * yR;
    left += yL * gain;
    right += yR * gain;
}

void Thunder::launchArrived() noexcept
{
    clock += rate;
    while (pendingFirst < pendingEnd && pending[pendingFirst].at <= clock)
        launch (pending[pendingFirst++]);
}

void Thunder::catchUp (double samples) noexcept
{
    const double until = clock + samples;
    while (pendingFirst < pendingEnd && pending[pendingFirst].at <= until)
    {
        const Burst burst = pending[pendingFirst++];
        auto& v = launch (burst);
        const double t = (until - burst.at) / sampleRate;
        if (t < 3.0 * burst.attack)
        {
            v.attacking = true;
            v.env = (float) (1.0 - std::exp (-t / burst.attack));
        }
        else
        {
            // Only a decaying voice has ended below 0.001; a rising one has
            // only just arrived.
            v.attacking = false;
            v.env = (float) std::exp (-(t - 3.0 * burst.attack) / burst.decay);
            if (v.env < 0.001f)
                v.active = false;
        }
        if ((double) v.crackleLen < sampleRate * t)
            v.crackleLeft = 0;
        if (v.restrikesLeft * (double) burst.restrikeInterval < t)
            v.restrikesLeft = 0;
    }
    // The rest come that much sooner.
    for (int j = pendingFirst; j < pendingEnd; ++j)
        pending[j].at -= samples;
}

void Thunder::releasePending (float maxDecay) noexcept
{
    for (int j = pendingFirst; j < pendingEnd; ++j)
    {
        pending[j].at = clock;
        pending[j].decay = std::min (pending[j].decay, maxDecay);
    }
}

} // namespace halc
