// A finger on a stem: the stem scrubbed or looped from its ring under the
// finger, and once let go coasting with the fling and springing back to the
// live position.
//
// Audio thread only: nothing allocates, locks or prints. Every value read
// from the grip slot comes from the field view on another thread and is
// brought into the range the formulas below assume.
#include "world/Grip.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
// The shortest loop a grip plays, and the crossfade at its end.
constexpr double kMinLoop = 2048.0;
constexpr double kLoopFade = 256.0;

template <typename T>
T finiteOr (T x, T fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

// What the grip's inputs mean for one sub-chunk, in the ranges the motion assumes.
struct GripInputs
{
    double minPos = 0.0;       // the oldest readable sample
    double newest = 0.0;       // the newest sample a cubic read may centre on
    double followTarget = 0.0; // where a held (unlooped) read moves towards
    float weight = 1.0f;
    float tone = 0.0f;
    bool loop = false;
    double loopLo = 0.0, loopHi = 0.0; // the loop's range
};

// The grip's motion as it carries over from one sub-chunk to the next.
struct GripMotion
{
    int state = gripIdle;
    float mix = 0.0f;
    double readPos = 0.0;
    double vel = 0.0;
    double returnVel = 0.0;
    float mixTarget = 1.0f;
    float filterL = 0.0f;
    float filterR = 0.0f;
};

// The spring, the coast and the follow for the grip's feel; a heavy world
// grips slower.
struct Spring
{
    double followCoef = 0.0;
    double coastDecay = 0.0;
    double w = 0.0, w2 = 0.0; // the return spring's angular step and its square
    double coastThreshold = 0.0;
    float toneCoef = 1.0f;
};

GripInputs readInputs (const GripSlot& g, double wp, int64_t ringSize) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    GripInputs in;
    in.minPos = wp > (double) ringSize ? wp - (double) ringSize + 4096.0 : 4.0;
    in.newest = wp - 4.0; // the cubic read there touches only written samples

    // A grab position that is not a number grabs the newest readable moment.
    const double grabIn = g.grabPos.load (relaxed);
    const double grab = std::isnan (grabIn) ? wp - 64.0 : grabIn;
    in.followTarget = std::max (in.minPos, std::min (grab, wp - 64.0));
    in.weight = std::clamp (finiteOr (g.weight.load (relaxed), 1.0f), 0.05f, 1.0f);
    in.tone = std::clamp (finiteOr (g.tone.load (relaxed), 0.0f), 0.0f, 1.0f);
    in.loop = g.loop.load (relaxed);

    // A loop never reaches past the newest readable sample (it would stall
    // there and read what is not written yet): one that would is moved back,
    // keeping its length of at least 2048 samples.
    const double loopStart = g.loopStart.load (relaxed);
    const double loopEnd = g.loopEnd.load (relaxed);
    double lo = ! (loopStart >= in.minPos) ? in.minPos : std::min (loopStart, wp - 8.0);
    double hi = ! (loopEnd >= lo + kMinLoop) ? lo + kMinLoop : std::min (loopEnd, in.newest);
    hi = std::min (hi, in.newest);
    if (hi - lo < kMinLoop)
        lo = std::max (in.minPos, hi - kMinLoop);
    in.loopLo = lo;
    in.loopHi = hi;
    return in;
}

Spring springFor (const GripSlot& g, float tone, double rate) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double feel = std::clamp (finiteOr (g.feel.load (relaxed), 0.0f), 0.0f, 1.0f);
    const double f = 2.0 * feel - 1.0;

    double tau = 1.4 * std::pow (3.0, f);
    double freq = 2.2 * std::pow (2.0, -f);
    double followTime = 0.03;
    if (g.heavy.load (relaxed))
    {
        tau *= 1.6;
        freq *= 0.5;
        followTime = 0.09;
    }

    Spring s;
    s.coastThreshold = 0.35 * std::pow (3.0, -f);
    s.followCoef = 1.0 - std::exp (-1.0 / (followTime * rate));
    s.coastDecay = std::exp (-1.0 / (tau * rate));
    s.w = twoPiD * freq / rate;
    s.w2 = s.w * s.w;
    s.toneCoef = tone < 0.02f ? 1.0f : (float) (1.0 - std::exp (-twoPiD * 20000.0 * std::pow (0.015, (double) tone) / rate));
    return s;
}

// A press, a hold and a release change the grip's state at the start of a sub-chunk.
void takeHandChanges (GripSlot& g, bool held, const GripInputs& in, const Spring& spring, GripMotion& m) noexcept
{
    if (held && m.state == gripIdle)
    {
        m.readPos = in.followTarget;
        m.vel = 0.0;
        m.filterL = m.filterR = 0.0f;
    }
    if (held && m.state != gripHeld)
    {
        m.state = gripHeld;
        m.mixTarget = in.weight;
    }
    if (! held && m.state == gripHeld)
    {
        // The fling is used once: taken, and left at 0 for the view.
        const double fling = std::clamp (finiteOr (g.flingVel.exchange (0.0), 0.0), -8.0, 8.0);
        const double v = std::abs (fling) > std::abs (m.vel) ? fling : m.vel;
        if (std::abs (v) > spring.coastThreshold)
        {
            m.state = gripCoasting;
            m.vel = v;
        }
        else
        {
            m.state = gripReturning;
            m.returnVel = v;
        }
    }
}

// One sample of the read position's motion; `live` is the live position now.
void moveReadPosition (GripMotion& m, const GripInputs& in, const Spring& spring, double live, double wp) noexcept
{
    switch (m.state)
    {
        case gripHeld:
            if (in.loop)
            {
                m.readPos += 1.0;
                if (m.readPos >= in.loopHi)
                    m.readPos -= in.loopHi - in.loopLo;
                m.readPos = std::max (m.readPos, in.loopLo);
                m.vel = 1.0;
            }
            else
            {
                const double step = std::clamp ((in.followTarget - m.readPos) * spring.followCoef, -6.0, 6.0);
                m.readPos += step;
                m.vel = step;
            }
            break;

        case gripReturning:
        {
            const double d = live - m.readPos;
            const double v = std::clamp (m.returnVel + d * spring.w2 - (m.returnVel - 1.0) * 2.0 * spring.w, -10.0, 10.0);
            m.readPos += v;
            m.vel = m.returnVel = v;
            if (std::abs (d) < 48.0 && std::abs (v - 1.0) < 0.08)
            {
                m.state = gripIdle;
                m.vel = 1.0;
            }
            break;
        }

        case gripCoasting:
            m.vel *= spring.coastDecay;
            m.readPos += m.vel;
            if (m.readPos <= in.minPos + 8.0 || m.readPos >= wp - 8.0)
                m.vel = 0.0;
            if (std::abs (m.vel) < 0.25)
            {
                m.state = gripReturning;
                m.returnVel = m.vel;
            }
            break;

        default:
            break;
    }
}
// A grip that moves or fades, sample by sample. Kept out of line: the stem
// that only passes (nearly every sub-chunk) then calls no more than the
// few loads and the sum it needs.
[[gnu::noinline]] void mixMovingGrip (GripSlot& g, const AudioRing& ring, const float* sl, const float* sr,
                                      const SubChunk& sub, float level, double worldRate, bool held, GripMotion m,
                                      int64_t wpInt) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    float* const outL = sub.outL;
    float* const outR = sub.outR;
    const int chunk = sub.length;

    const auto wp = (double) wpInt;
    const auto mask = (int64_t) ring.mask;
    const auto oldest = ring.historyStart.load (relaxed);
    const auto in = readInputs (g, wp, ring.size);
    double rate = g.sampleRate.load (relaxed);
    if (! (std::isfinite (rate) && rate > 0.0))
        rate = worldRate;
    const auto spring = springFor (g, in.tone, rate);

    m.readPos = g.readPos.load (relaxed);
    m.vel = g.vel.load (relaxed);
    m.returnVel = g.returnVel.load (relaxed);
    m.mixTarget = g.mixTarget.load (relaxed);
    m.filterL = g.filterL.load (relaxed);
    m.filterR = g.filterR.load (relaxed);

    takeHandChanges (g, held, in, spring, m);

    const double span = in.loopHi - in.loopLo;
    const double fadeStart = in.loopHi - kLoopFade;
    for (int i = 0; i < chunk; ++i)
    {
        const float toward = m.state != gripIdle ? m.mixTarget : 0.0f;
        m.mix = std::clamp (m.mix + (toward - m.mix) / 128.0f, 0.0f, 1.0f);

        moveReadPosition (m, in, spring, sub.windowEnd - (double) (chunk - i), wp);

        if (m.state == gripIdle && m.mix <= 0.001f)
        {
            // Below float resolution against 1 the fade is over: the stem
            // passes unchanged, and the next sub-chunk takes the short way.
            if (m.mix < 1e-9f)
                m.mix = 0.0f;
            outL[i] += sl[i] * (1.0f - m.mix);
            outR[i] += sr[i] * (1.0f - m.mix);
            continue;
        }

        m.readPos = std::clamp (m.readPos, in.minPos, in.newest);

        // A still read position is silent, a moving one sounds.
        const auto amp = (float) std::min (1.0, std::pow (std::abs (m.vel) / 0.1, 0.7)) * level;

        float gl = historyRead (ring.left, mask, m.readPos, oldest);
        float gr = historyRead (ring.right, mask, m.readPos, oldest);
        if (m.state == gripHeld && in.loop && m.readPos > fadeStart)
        {
            const auto t = (float) ((m.readPos - fadeStart) / kLoopFade);
            gl = gl * (1.0f - t) + historyRead (ring.left, mask, m.readPos - span, oldest) * t;
            gr = gr * (1.0f - t) + historyRead (ring.right, mask, m.readPos - span, oldest) * t;
        }
        gl *= amp;
        gr *= amp;
        if (spring.toneCoef < 1.0f)
        {
            m.filterL += (gl - m.filterL) * spring.toneCoef;
            m.filterR += (gr - m.filterR) * spring.toneCoef;
            gl = m.filterL;
            gr = m.filterR;
        }

        outL[i] += sl[i] * (1.0f - m.mix) + gl * m.mix;
        outR[i] += sr[i] * (1.0f - m.mix) + gr * m.mix;
    }

    g.state.store (m.state, relaxed);
    g.readPos.store (m.readPos, relaxed);
    g.vel.store (m.vel, relaxed);
    g.returnVel.store (m.returnVel, relaxed);
    g.mix.store (m.mix, relaxed);
    g.mixTarget.store (m.mixTarget, relaxed);
    g.filterL.store (m.filterL, relaxed);
    g.filterR.store (m.filterR, relaxed);

    // What the view shows (and what the wire dispatch reads for the hand).
    g.shownState.store (m.state, relaxed);
    g.shownReadPos.store (m.readPos, relaxed);
    g.shownVel.store (m.vel, relaxed);
    g.shownMix.store (m.state != gripIdle ? m.mixTarget : 0.0f, relaxed);
}
} // namespace

void mixGrippedStem (GripSlot& g, const AudioRing& ring, const float* sl, const float* sr, const SubChunk& sub, float level,
                     double worldRate) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const bool held = g.held.load (relaxed);
    GripMotion m;
    m.state = g.state.load (relaxed);
    m.mix = g.mix.load (relaxed);
    const auto wpInt = ring.writePos.load (relaxed);

    if (passesAsRead (g, ring, held, m.state, m.mix, wpInt))
    {
        float* const outL = sub.outL;
        float* const outR = sub.outR;
        for (int i = 0; i < sub.length; ++i)
        {
            outL[i] += sl[i];
            outR[i] += sr[i];
        }
        return;
    }
    mixMovingGrip (g, ring, sl, sr, sub, level, worldRate, held, m, (int64_t) wpInt);
}

} // namespace halc
