// The field's particles: rain drops that splash on the water line, wind
// streaks blown in from the right, water spray, fireflies over singing
// lanes at night, sparks from flung grips, and with OpenGL slow dust motes.
//
// Message thread (the canvas tick). Every random value is drawn in its own
// statement, in a fixed order, and drawn even when the capacity refuses the
// particle, so the sequence does not depend on how full the field is. The
// vector's room is reserved at construction; removal is in place.
#include "field/WorldCanvas.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPiApprox = 6.283f;
} // namespace

// Each block turns a rate per second into a chance for this tick by testing rate times dt against
// one uniform draw, so at most one particle of that kind appears per tick; rain alone can add
// several. With fewer than two rows it returns before the first draw, leaving the random sequence
// where it was.
void WorldCanvas::spawnParticles (float dt, float w)
{
    if (rowCount < 2)
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto& row = rows[(size_t) rowCount - 1];
    const float mult = useGl ? 2.4f : 1.0f;
    const size_t cap = useGl ? (inHost ? 600u : 1500u) : 420u;
    const auto add = [this, cap] (const Particle& p) {
        if (particles.size() < cap)
            particles.push_back (p);
    };

    if (useGl)
    {
        const float r = rng.nextFloat();
        if (14.0f * dt > r)
        {
            Particle p;
            // The kind number ties the particle to its motion in moveParticles and its look in
            // buildAtmosphereFrame. Here 0 is rain, 1 wind streak, 2 spray, 3 firefly, 4 splash, 5
            // spark and 6 dust, so a new kind needs a case in both switches.
            p.kind = 6;
            p.x = rng.nextFloat() * W;
            p.y = 0.9f * rng.nextFloat() * H;
            p.vx = (rng.nextFloat() - 0.5f) * 10.0f;
            p.vy = (rng.nextFloat() - 0.5f) * 8.0f;
            p.life = 3.0f + 4.0f * rng.nextFloat();
            // This is the upper bound of the random life, not the life drawn. Brightness follows
            // life / maxLife, so a mote drawn with 3 seconds starts at 3/7 of full brightness.
            p.maxLife = 7.0f;
            p.size = 1.0f + 1.6f * rng.nextFloat();
            p.phase = twoPiApprox * rng.nextFloat();
            add (p);
        }
    }

    {
        const float rain = row.rainfall;
        const float r = rng.nextFloat();
        // The cast drops the fraction, so light rain lives on the random extra drop. With rain
        // 0.5, mult 1 and dt 1/60 the steady part is 0.25, giving no drop, or one when r is below
        // about 0.067.
        const int count = (int) (rain * rain * 60.0f * mult * dt + (r < rain * dt * 8.0f ? 1.0f : 0.0f));
        for (int i = 0; i < count; ++i)
        {
            Particle p;
            p.kind = 0;
            p.x = rng.nextFloat() * W;
            p.y = -10.0f - 40.0f * rng.nextFloat();
            // The slant changes direction at w = 0.35; below that the factor is negative and the
            // drop moves left.
            p.vx = (0.8f + 0.4f * rng.nextFloat()) * (w - 0.35f) * 120.0f;
            p.vy = 380.0f + 220.0f * rng.nextFloat();
            // A drop that has not met the water line within two seconds vanishes; the slowest
            // covers 760 pixels in that time.
            p.life = p.maxLife = 2.0f;
            p.size = 8.0f + 10.0f * rng.nextFloat();
            add (p);
        }
    }

    {
        const float r = rng.nextFloat();
        if ((14.0f * w * w + 2.0f) * mult * dt > r)
        {
            Particle p;
            p.kind = 1;
            // Starting 10 pixels outside the right edge stays within the 30 pixel margin that
            // moveParticles allows, so the streak is not removed before it enters.
            p.x = W + 10.0f;
            p.y = canvaslanes::windY (row, H) + (rng.nextFloat() - 0.5f) * 0.22f * H;
            p.vx = -(340.0f * w + 60.0f);
            p.vy = (rng.nextFloat() - 0.5f) * 18.0f;
            p.life = 1.2f + 1.4f * rng.nextFloat();
            p.maxLife = 2.6f;
            p.size = 18.0f + 26.0f * rng.nextFloat();
            p.phase = twoPiApprox * rng.nextFloat();
            add (p);
        }
    }

    {
        const float s = row.waterFlow;
        const float r = rng.nextFloat();
        if (mult * (10.0f * s * s + 1.0f) * dt > r)
        {
            Particle p;
            p.kind = 2;
            p.x = rng.nextFloat() * W;
            p.y = canvaslanes::waterY (row, H) - 3.0f;
            p.vx = (rng.nextFloat() - 0.5f) * 30.0f;
            // Upwards is negative. With s = 1 the spray leaves at 80 pixels a second, and the pull
            // of 140 in moveParticles turns it round after about 0.57 seconds.
            p.vy = -(60.0f * s + 20.0f);
            p.life = 0.6f + 0.5f * rng.nextFloat();
            p.maxLife = 1.1f;
            p.size = 1.2f + 1.6f * rng.nextFloat();
            add (p);
        }
    }

    // Zero at dayFrac 0 and 1 at dayFrac 0.5, so the test below passes from about 0.20 to 0.80 of
    // the day.
    const float night = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * row.dayFrac);
    if (night > 0.35f)
        for (int j = 0; j < 8; ++j)
        {
            const float level = row.insectGlow[j];
            // Written as a negated comparison, so a NaN level is skipped as well. A skipped lane
            // draws no random number.
            if (! (level > 0.3f))
                continue;
            const float r = rng.nextFloat();
            if (level * night * dt * 3.0f > r)
            {
                Particle p;
                p.kind = 3;
                p.x = (0.55f + 0.4f * rng.nextFloat()) * W;
                p.y = canvaslanes::insectY (row, j, H) + (rng.nextFloat() - 0.5f) * 24.0f;
                p.vx = (rng.nextFloat() - 0.5f) * 26.0f;
                p.vy = (rng.nextFloat() - 0.5f) * 20.0f;
                p.life = 2.0f + 2.5f * rng.nextFloat();
                p.maxLife = 4.5f;
                p.size = 2.2f + 1.6f * rng.nextFloat();
                p.phase = twoPiApprox * rng.nextFloat();
                add (p);
            }
        }
}

// Advances the particles by dt seconds, while the damping goes by frames, the exponent of a
// per-frame factor. One step of two frames therefore damps as much as two steps of one.
void WorldCanvas::moveParticles (float dt, float frames)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // Without rows there is no water lane, so drops fall to the bottom edge instead.
    const float waterLine = rowCount > 0 ? canvaslanes::waterY (rows[(size_t) rowCount - 1], H) : H;
    // Everything but fireflies drifts left with the field, at the speed it
    // has at 60 frames a second whatever the frame rate.
    const float drift = 12.0f / 60.0f * W / 29.0f;
    // After 60 frames a firefly keeps about 40 percent of its speed, a spark only about 2 percent.
    const float fireflyDamp = std::pow (0.985f, frames);
    const float sparkDamp = std::pow (0.94f, frames);

    // Moved and, when gone, removed in one pass: the ones that stay move
    // down over the gone ones and keep their order.
    size_t kept = 0;
    for (size_t k = 0; k < particles.size(); ++k)
    {
        auto& p = particles[k];
        p.life -= dt;
        if (p.kind == 3)
        {
            p.x += p.vx * dt;
            p.y += p.vy * dt;
        }
        else
        {
            p.x += (p.vx - drift) * dt;
            p.y += p.vy * dt;
        }

        bool splashed = false;
        switch (p.kind)
        {
            case 0:
                if (p.y > waterLine)
                {
                    // The drop becomes its own splash in place, needing no free capacity. Its life
                    // is renewed here, and splashed shields it from the removal test below, which
                    // could otherwise drop it in this same tick because its position lies outside
                    // the side margins.
                    p.kind = 4;
                    p.y = waterLine;
                    p.vx = p.vy = 0.0f;
                    p.life = p.maxLife = 0.28f;
                    p.size = 3.0f;
                    p.phase = 0.0f;
                    splashed = true;
                }
                break;
            case 1: p.phase += 3.0f * dt; break;
            case 2: p.vy += 140.0f * dt; break;
            case 3:
                p.vx *= fireflyDamp;
                p.vy *= fireflyDamp;
                p.phase += 5.0f * dt;
                break;
            case 5:
                p.vx *= sparkDamp;
                p.vy *= sparkDamp;
                break;
            case 6: p.phase += 1.2f * dt; break;
            default: break;
        }
        // The top edge is left out of the test on purpose of the rain, which starts up to 50
        // pixels above the field.
        if (! splashed && (p.life <= 0.0f || p.x < -30.0f || p.x > W + 30.0f || p.y > H + 30.0f))
            continue;
        if (kept != k)
            particles[kept] = p;
        ++kept;
    }
    // Shrinking keeps the vector's capacity, so the reserved room survives.
    particles.resize (kept);
}

//==============================================================================
// The atmosphere's frame state

void WorldCanvas::buildAtmosphereFrame (const AtmosphereInputs& in, halc::GlAtmosphere::FrameState& f)
{
    // Resetting first means an early return leaves nothing from the previous frame.
    f = halc::GlAtmosphere::FrameState();
    if (in.newest == nullptr || in.theme == nullptr)
        return;
    const auto& row = *in.newest;
    const auto& heard = in.heard != nullptr ? *in.heard : row;
    const float W = std::max (1.0f, in.width), H = std::max (1.0f, in.height);
    const float phase = row.dayFrac;
    const auto rgb = [] (juce::Colour c, float* out) {
        out[0] = c.getFloatRed();
        out[1] = c.getFloatGreen();
        out[2] = c.getFloatBlue();
    };

    f.day = canvasDaylight (phase);
    f.gust = row.windLevel;
    f.fogDensity = canvasFog (row);
    f.fogPhase = in.windPhase;
    f.horizonY = juce::jlimit (0.0f, 1.0f, (canvaslanes::windCentre (row, H) + 0.05f * H) / H);

    const auto [m, d] = canvasThunder (heard, in.liveFlash, in.liveDistance);
    f.thunderLight = juce::jlimit (0.0f, 0.12f, m * m * (1.2f - d) * 0.07f) * canvasLevelFactor (in.levels[halc::agentIndex (halc::Agent::rain)]);

    // For daylight between 0 and 1, c is lowest, 0.5, at the change between day and night. There
    // cel[1] is 0.18 and at full day or night 0.06, so cel[3] switches while cel[1] is at its
    // largest.
    const float c = std::max (f.day, 1.0f - f.day);
    f.cel[0] = 0.5f + 0.42f * std::sin (juce::MathConstants<float>::twoPi * phase);
    f.cel[1] = 0.3f - 0.24f * c;
    f.cel[2] = 0.05f + 0.1f * c;
    f.cel[3] = f.day > 0.5f ? 1.0f : 0.0f;

    rgb (in.theme->windDeep.interpolatedWith (in.theme->wind, row.windCut), f.ink);
    rgb (in.theme->skyNight, f.skyNight);
    rgb (in.theme->skyDay, f.skyDay);
    rgb (in.theme->skyGround, f.skyGround);
    f.time = in.clockSeconds;

    if (in.particles == nullptr)
        return;
    // Static, because lens is a reference that must outlive this statement, and so that no vector
    // is built per frame.
    static const std::vector<LensPt> noLens;
    const auto& lens = in.lens != nullptr ? *in.lens : noLens;
    int n = 0;
    for (const auto& p : *in.particles)
    {
        if (n >= halc::GlAtmosphere::maxVertices)
            break;
        if (p.kind == 0 || p.kind == 4)
            continue; // painted in software
        const float factor = p.kind == 1 ? canvasLevelFactor (in.levels[halc::agentIndex (halc::Agent::wind)])
                           : p.kind == 2 ? canvasLevelFactor (in.levels[halc::agentIndex (halc::Agent::water)])
                           : p.kind == 3 ? canvasLevelFactor (in.levels[halc::agentIndex (halc::Agent::insects)])
                                         : 1.0f;
        const float a = (p.maxLife > 0.0f ? juce::jlimit (0.0f, 1.0f, p.life / p.maxLife) : 0.0f) * factor;
        // The lens works in pixels, so the shift comes before the division by width and height.
        const auto at = lensDisplace ({ p.x, p.y }, lens);

        auto& v = f.vertices[n];
        v.x = at.x / W;
        v.y = at.y / H;
        const auto set = [&v] (float size, float r, float g, float b, float alpha) {
            v.size = size;
            v.r = r;
            v.g = g;
            v.b = b;
            v.a = alpha;
        };
        switch (p.kind)
        {
            case 1: set (0.7f * p.size, 0.37f, 0.85f, 0.81f, 0.06f * a); break;
            case 2: set (3.2f * p.size, 0.56f, 0.91f, 0.63f, 0.35f * a); break;
            // The flicker swings between 0.45 and 1, and as phase gains 5 a second it repeats
            // about every 1.26 seconds.
            case 3: set (5.0f * p.size, 1.0f, 0.85f, 0.49f, 0.45f * a * (0.45f + 0.55f * (0.5f + 0.5f * std::sin (p.phase)))); break;
            case 5: set (4.0f * p.size, p.colour.getFloatRed(), p.colour.getFloatGreen(), p.colour.getFloatBlue(), 0.4f * a); break;
            case 6: set (3.0f * p.size, 0.95f, 0.97f, 1.0f, (0.35f + 0.65f * f.day) * 0.045f * a * (0.6f + 0.4f * std::sin (p.phase))); break;
            // This continues the particle loop, not the switch, and so skips the increment of n.
            // The half-written vertex is overwritten by the next particle or lies beyond
            // particleCount.
            default: continue;
        }
        ++n;
    }
    f.particleCount = n;
}
