// The ghost finger of the TOUCH box: a simulated finger that presses on the
// agents' lanes, drags right and lets go, every 14 seconds, while nobody
// touches the field; its grips spring or coast back to live time and its
// pokes leave ripples. The lanes of ticks scroll with each agent's time
// offset: the ghost's while it shows, else the canvas's real grips.
//
// Message thread only; nothing here writes parameters or the world. The
// ripple list grows by at most one entry per 0.12 s and is culled every step.
#include "field/ControlRail.h"

#include "field/RailInk.h"

#include <algorithm>
#include <cmath>

namespace
{
using halc::rail::alpha;
using halc::rail::relaxed;

// Simulates a scripted finger and paints it with the lanes it disturbs. stepGhost advances all of
// the ghost's state by one time step in a fixed order, in which the drag's speed feeds the release
// and the release feeds the coasting grips and the flung poke. ghostAtPhase reaches a given moment
// by running those steps from a fresh ghost. drawTouchViz picks a ghost or the real grips as its
// source and draws from it without advancing anything.
float rippleRadius (const ControlRail::GhostRipple& r, float t, float scale) noexcept
{
    // At scale 1 a ripple is born with radius 14 and half a second later measures 47.5 + 14 =
    // 61.5.
    return (t - r.born) * 95.0f * scale + 14.0f * scale;
}
} // namespace

void ControlRail::stepGhost (Ghost& g, float dt, const TouchModel& m)
{
    // Mass 0.5 gives power 0 and leaves all three factors at 1. Mass 1 gives A = 3, B = 1/3 and C
    // = 1/2: longer coasting, a lower threshold to start it and a slower spring.
    const float power = (m.mass - 0.5f) * 2.0f;
    const float A = std::pow (3.0f, power), B = std::pow (3.0f, -power), C = std::pow (2.0f, -power);
    const auto& area = m.area;
    const auto safeDt = std::max (dt, 0.0001f);

    // 1. The script's clock.
    g.t += dt;
    if (g.t >= Ghost::scriptSeconds)
    {
        // Subtracting keeps the overshoot, so the loop doesn't drift. The ripples must go because
        // their birth times belong to the old pass and would give negative ages on the new clock.
        g.t -= Ghost::scriptSeconds;
        g.ripples.clear();
        g.flicking = false;
    }

    // 2. Where the finger heads: right along one row, easing in.
    const float u = juce::jlimit (0.0f, 1.0f, (g.t - 0.6f) / 1.3f);
    // u is 0 until 0.6 s and 1 from 1.9 s, so x runs from 18% to 52% of the width. At 1.25 s u is
    // 0.5 and x is at 26.5%.
    const juce::Point<float> target (area.getX() + area.getWidth() * (0.18f + 0.34f * u * u),
                                     area.getY() + 0.56f * area.getHeight());
    const float rightEdge = area.getX() + area.getWidth();
    const float pxPerSecond = std::max (m.pxPerSecond, 1e-6f);

    // 3. The press.
    if (g.t < 1.9f && ! g.down)
    {
        g.down = true;
        g.pos = target;
        g.drive = 0.5f;
        g.agent = -1;
        // Seconds relative to the right edge, which stands for now: 200 px left of it at 50 px per
        // second is -4.
        const double timeBack = (target.x - rightEdge) / pxPerSecond;
        float best = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            const float d = target.y - m.laneY[k];
            // A Gaussian of the distance to the lane: one radius away gives about 0.61. The cut
            // below 0.1 leaves lanes beyond roughly 2.1 radii untouched.
            float w = m.radius > 0.0f ? std::exp (-d * d / (2.0f * m.radius * m.radius)) : 0.0f;
            if (w < 0.1f)
                w = 0.0f;
            if (w > best)
            {
                // The strict comparison gives a tie to the lower lane. If no lane is in reach,
                // agent stays -1 and no ripples are made.
                best = w;
                g.agent = k;
            }
            auto& slot = g.slots[k];
            // At verb 1 every new weight is zero and nothing is gripped, yet the agent found above
            // still takes the ripples.
            slot.weight = w * (1.0f - m.verb);
            if (slot.weight > 0.0f)
            {
                // Only a resting slot starts from zero. One still on its way back keeps its
                // offset, so its lane doesn't jump when it is caught again.
                if (slot.state == 0)
                {
                    slot.offset = 0.0;
                    slot.vel = 0.0;
                }
                slot.state = 1;
                slot.anchor = timeBack - slot.offset;
            }
        }
        // Replaces the stamp of the previous pass, which could lie ahead of the restarted clock
        // and hold ripples back.
        g.lastRippleT = g.t;
    }

    // 4. The drag.
    float vx = 0.0f, speed = 0.0f;
    const auto pushRipple = [&g, &m] (juce::Point<float> at, float base, float strengthBase) {
        // e runs from about 0.76 at drive 0.18 to 1.5 at drive 1, and energy blends from the plain
        // base to base times e. With base 55, drive 1 and energy 1 the radius limit is 82.5 times
        // the scale.
        const float e = 0.9f * g.drive + 0.6f;
        GhostRipple r;
        r.x = at.x;
        r.y = at.y;
        r.maxRadius = (base + (base * e - base) * m.energy) * m.scale;
        r.strength = strengthBase + (strengthBase * e - strengthBase) * m.energy;
        r.born = g.t;
        r.agent = g.agent;
        g.ripples.push_back (r);
    };
    if (g.down)
    {
        // Taken before pos moves. On the step of the press pos already equals the target, so dx
        // and the speed are 0.
        const float dx = target.x - g.pos.x;
        g.pos = target;
        vx = dx / safeDt;
        speed = std::abs (vx) / std::max (area.getHeight(), 1.0f);
        g.alpha = std::min (g.t / 0.6f, 1.0f);

        const float goal = juce::jlimit (0.18f, 1.0f, speed / 1.6f);
        // The drive rises quickly, in 0.08 s, and falls more slowly, stretched by mass. Capping
        // the share at 1 below keeps a long step from overshooting the goal.
        const float tau = goal > g.drive ? 0.08f : 0.3f * A;
        g.drive += std::min (dt / tau, 1.0f) * (goal - g.drive);

        // Smoothing with a 30 ms time constant that holds at any frame rate: a step of 1/120 s
        // closes about 24% of the gap.
        const double k = 1.0 - std::exp (-(double) dt / 0.03);
        const double timeBackNow = (g.pos.x - rightEdge) / pxPerSecond;
        for (auto& slot : g.slots)
            if (slot.state == 1)
            {
                // With the anchor put in, the offset aimed for is the script time plus the
                // finger's travel in seconds plus the offset at the press. At 1 s, after 50 px at
                // 100 px per second from offset 0, that is 1.5 s.
                const double err = (g.t - slot.anchor + timeBackNow) - slot.offset;
                slot.offset += k * err;
                // The lane's rate against live time: 1 runs live, 0 stands still and negative runs
                // backwards. The offset grows by 1 - vel each second, a relation the coasting
                // below relies on.
                slot.vel = 1.0 - k * err / std::max ((double) dt, 0.0001);
            }

        if (m.verb > 0.001f && dx != 0.0f && g.agent >= 0 && g.t - g.lastRippleT >= 0.12f)
        {
            g.lastRippleT = g.t;
            pushRipple (g.pos, 55.0f, 0.35f);
        }
    }

    // 5. The release: each held grip coasts or springs back; a quick drag
    // flings the poke on.
    if (g.t >= 1.9f && g.down)
    {
        g.down = false;
        // vx comes from the drag block of this same step, so that block must run first. A drag to
        // the right gives a negative rate: 200 px/s at 50 px per second is -4.
        const double v = juce::jlimit (-8.0, 8.0, (double) -vx / pxPerSecond);
        const double threshold = 0.35 * B;
        for (auto& slot : g.slots)
            if (slot.state == 1)
            {
                // The faster of the finger's and the smoothed grip's rates carries on, so the
                // smoothing lag doesn't swallow a quick release.
                const double val = std::abs (slot.vel) < std::abs (v) ? v : slot.vel;
                if (std::abs (val) > threshold)
                {
                    slot.state = 3;
                    slot.vel = val;
                }
                else
                {
                    slot.state = 2;
                    slot.spring = val;
                }
            }
        if (m.mass > 0.02f && m.verb > 0.001f && speed > 0.35f && g.agent >= 0)
        {
            g.flicking = true;
            g.flickPos = g.pos;
            g.flickVel = { vx, 0.0f };
            g.flickTau = 0.55f * A;
            pushRipple (g.pos, 120.0f, 0.5f);
        }
    }

    // 6. Fading out while up.
    if (! g.down)
        g.alpha = std::max (g.alpha - 4.0f * dt, 0.0f);

    // 7. The grips' way back to live time.
    const double omega = juce::MathConstants<double>::twoPi * 2.2 * C;
    // Also independent of the frame rate: the coasting rate falls to 37% in 1.4 s at mass 0.5 and
    // in 4.2 s at mass 1.
    const double decay = std::exp (-(double) dt / (1.4 * A));
    for (auto& slot : g.slots)
    {
        if (slot.state == 3)
        {
            slot.vel *= decay;
            slot.offset += (1.0 - slot.vel) * dt;
            // Below a quarter of live speed the spring takes over from the next step, starting at
            // the rate reached so that the motion has no kink.
            if (std::abs (slot.vel) < 0.25)
            {
                slot.state = 2;
                slot.spring = slot.vel;
            }
        }
        else if (slot.state == 2)
        {
            // a is the rate's departure from live. This is a critically damped spring on the
            // offset, which returns without ringing when released at rest. The offset moves by the
            // updated a2, not the old a, which steadies the integration, and the clamp bounds the
            // rate after a long step.
            const double a = slot.spring - 1.0;
            const double a2 = juce::jlimit (-10.0, 10.0, a + dt * (omega * omega * slot.offset - 2.0 * omega * a));
            slot.offset -= a2 * dt;
            slot.spring = slot.vel = 1.0 + a2;
            // Both must be small: within half a pixel of live and nearly at live rate. On position
            // alone, a slot still crossing zero at speed would be stopped dead.
            if (std::abs (slot.offset) * pxPerSecond < 0.5 && std::abs (a2) < 0.08)
                slot = GhostSlot();
        }
    }

    // 8. The flung poke coasts on.
    if (g.flicking)
    {
        g.flickVel *= g.flickTau > 0.0f ? std::exp (-dt / g.flickTau) : 0.0f;
        g.flickPos += g.flickVel * dt;
        const bool inside = g.flickPos.x >= area.getX() && g.flickPos.x < rightEdge && g.flickPos.y >= area.getY()
                            && g.flickPos.y < area.getBottom();
        // The poke ends once it is slower than a tenth of the area's height per second or has left
        // the area.
        if (g.flickVel.getDistanceFromOrigin() / std::max (area.getHeight(), 1.0f) < 0.1f || ! inside)
            g.flicking = false;
        else if (g.t - g.lastRippleT >= 0.12f)
        {
            g.lastRippleT = g.t;
            pushRipple (g.flickPos, 55.0f, 0.35f);
        }
    }

    // 9. Ripples that have spread out go.
    g.ripples.erase (std::remove_if (g.ripples.begin(), g.ripples.end(),
                                     [&g, &m] (const GhostRipple& r) { return rippleRadius (r, g.t, m.scale) > r.maxRadius; }),
                     g.ripples.end());
}

ControlRail::Ghost ControlRail::ghostAtPhase (float phase, const TouchModel& m)
{
    // The script is 14 s long: a pinned phase never replays more of it.
    if (! (phase > 0.0f))
        phase = 1.6f;
    phase = std::min (phase, Ghost::scriptSeconds);
    Ghost g;
    constexpr float step = 1.0f / 120.0f;
    float done = 0.0f;
    // The body runs at least once, so even a tiny phase shows the finger pressed. Fixed steps make
    // the same phase and model give the same picture, at the cost of up to about 1,680 steps per
    // call.
    do
    {
        stepGhost (g, step, m);
        done += step;
    } while (done < phase);
    return g;
}

void ControlRail::drawTouchViz (juce::Graphics& g, juce::Rectangle<float> area, float boost)
{
    const float x = area.getX(), w = area.getWidth(), h = area.getHeight();
    const auto m = touchModel (area);

    // Which ghost shows: a frozen rail replays the script to a fixed phase;
    // otherwise the rail's own, while the canvas is left alone.
    bool anyGrip = false;
    for (const auto& slot : world.grips)
        anyGrip = anyGrip || slot.shownState.load (relaxed) != 0;
    // Declared outside the branch because shown points to it until the end of the function.
    Ghost frozenGhost;
    const Ghost* shown = nullptr;
    if (frozen)
    {
        frozenGhost = ghostAtPhase (ghostPhaseOverride, m);
        shown = &frozenGhost;
    }
    else if ((! hooks.canvasTouchCount || hooks.canvasTouchCount() == 0) && ! anyGrip)
        shown = &ghost;

    const float spacing = juce::jlimit (6.0f, 14.0f, w / 22.0f);
    // The tick heights repeat every five ticks, so wrapping the scroll at five spacings can't be
    // seen.
    const float period = 5.0f * spacing;
    const float tickBase = 0.05f * h + 2.0f;
    float maxW = 0.0f;
    if (shown != nullptr)
        for (const auto& slot : shown->slots)
            maxW = std::max (maxW, slot.weight);

    for (int k = 0; k < 5; ++k)
    {
        const auto laneInk = inkOf (k);
        const float ly = m.laneY[k];
        float lw = 0.0f, base = 0.14f * boost, rateOff = 0.0f;
        double offset = 0.0;
        if (shown != nullptr)
        {
            const auto& slot = shown->slots[k];
            lw = slot.state != 0 ? juce::jlimit (0.0f, 1.0f, slot.weight) : 0.0f;
            offset = slot.offset;
            rateOff = slot.state != 0 ? m.pxPerSecond * (float) (1.0 - slot.vel) : 0.0f;
            float gain = 1.0f;
            if (shown->alpha != 0.0f)
            {
                // With focus and alpha at 1, a fully held lane gains 4.5 dB, and a lane of weight
                // 0 drops 2.5 dB while another is fully held.
                const float dB = (4.5f * slot.weight - 2.5f * maxW * (1.0f - slot.weight)) * m.focus * shown->alpha;
                gain = dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
            }
            base = (0.62f * lw + 0.14f) * boost * gain;
        }
        else
        {
            const auto& slot = world.grips[k];
            if (slot.shownState.load (relaxed) != 0)
            {
                lw = 1.0f;
                base = 0.76f * boost;
                rateOff = m.pxPerSecond * (float) (1.0 - slot.shownVel.load (relaxed));
            }
            offset = heldSeconds[k];
        }

        g.setColour (alpha (laneInk, std::min (0.55f * base, 1.0f)));
        g.fillRect (juce::Rectangle<float> (x, ly, w, 1.0f));

        // fmod keeps the sign of its input, so a negative result is moved up by one period: with a
        // period of 50, -12 becomes 38. A NaN would end the tick loop at once and leave the lane
        // bare.
        float phase = (float) std::fmod (offset * (double) m.pxPerSecond, (double) period);
        if (! std::isfinite (phase))
            phase = 0.0f;
        if (phase < 0.0f)
            phase += period;
        // Reaches 1 when the lane slips at four times the live scroll rate, which makes the ticks
        // of a fully held lane 60% taller.
        const float rateShare = m.pxPerSecond > 0.0f ? std::min (std::abs (rateOff) / (4.0f * m.pxPerSecond), 1.0f) : 0.0f;
        const float tickH = (1.0f + 0.6f * lw * rateShare) * tickBase;
        const float sw = lw * juce::jlimit (0.0f, 0.9f * spacing, 0.06f * std::abs (rateOff));
        const bool ghostLane = shown != nullptr && shown->agent == k;
        for (int j = 0;; ++j)
        {
            // Starts one period left of the area, so no phase leaves a gap at the left edge. As j
            // counts from there, each height travels with its tick.
            const float xT = x - period + phase + (float) j * spacing;
            if (! (xT < x + w + spacing))
                break;
            if (xT < x || xT > x + w)
                continue;
            // Gives 0, 3, 1, 4, 2 in turn, so neighbouring heights look irregular. The length
            // factor below runs from 0.45 to exactly 1.
            const int nPat = (3 * j) % 5;
            float bump = 0.0f;
            if (ghostLane)
            {
                for (const auto& r : shown->ripples)
                {
                    const float cur = rippleRadius (r, shown->t, m.scale);
                    if (cur > r.maxRadius || r.maxRadius <= 0.0f)
                        continue;
                    // Closeness to the ripple's centre times its remaining life times its
                    // strength. The largest one counts, so overlapping ripples don't add up.
                    bump = std::max (bump, std::max (1.0f - std::abs (xT - r.x) / std::max (r.maxRadius, 1.0f), 0.0f)
                                               * (1.0f - cur / r.maxRadius) * r.strength);
                }
                bump = std::min (2.0f * bump, 1.0f) * m.verb;
            }
            const float len = tickH * (0.45f + 0.1375f * (float) nPat) * (1.0f + 2.2f * bump);
            if (bump > 0.01f)
            {
                g.setColour (alpha (laneInk, std::min ((0.7f * bump + base) * boost, 1.0f)));
                g.fillRect (juce::Rectangle<float> (xT - 1.0f, ly - len, 2.0f, len));
                // A raised tick replaces both the plain tick and its smear.
                continue;
            }
            if (sw > 0.5f)
            {
                g.setColour (alpha (laneInk, std::min (0.45f * base, 1.0f)));
                // The smear trails the motion: a positive rateOff moves ticks to the right, so it
                // lies on their left.
                g.fillRect (juce::Rectangle<float> (rateOff > 0.0f ? xT - sw : xT, ly - len, sw, len));
            }
            g.setColour (alpha (laneInk, std::min (base, 1.0f)));
            g.fillRect (juce::Rectangle<float> (xT - 0.5f, ly - len, 1.0f, len));
        }
    }

    if (shown == nullptr)
        return;
    const auto& gh = *shown;

    for (const auto& r : gh.ripples)
    {
        const float cur = rippleRadius (r, gh.t, m.scale);
        if (! (cur > 0.0f && cur <= r.maxRadius))
            continue;
        // Falls from near 1 to 0 as the ripple reaches its limit; squared in the opacity, it fades
        // faster than the ring grows.
        const float q = 1.0f - cur / r.maxRadius;
        g.setColour (alpha (inkOf (r.agent), std::min (r.strength * q * q * 0.55f * 3.0f * m.verb * boost, 1.0f)));
        g.drawEllipse (r.x - cur, r.y - cur, 2.0f * cur, 2.0f * cur, 1.0f + 1.2f * q);
    }

    if (gh.flicking)
    {
        const float R = 3.0f * gh.drive + 3.0f;
        const auto ink = inkOf (gh.agent);
        const auto p = gh.flickPos;
        g.setColour (alpha (ink, std::min (0.25f * m.verb, 1.0f)));
        g.fillEllipse (p.x - 1.8f * R, p.y - 1.8f * R, 3.6f * R, 3.6f * R);
        g.setColour (alpha (ink, std::min (0.9f * m.verb, 1.0f)));
        g.drawEllipse (p.x - R, p.y - R, 2.0f * R, 2.0f * R, 1.4f);
        g.setColour (alpha (juce::Colours::white, std::min (0.7f * m.verb, 1.0f)));
        g.fillEllipse (p.x - 1.8f, p.y - 1.8f, 3.6f, 3.6f);
    }

    const float a = gh.alpha;
    if (a > 0.0f)
    {
        const auto f = gh.pos;
        const float r = m.radius;
        g.setColour (alpha (juce::Colours::white, 0.05f * a));
        g.fillEllipse (f.x - r, f.y - r, 2.0f * r, 2.0f * r);
        auto& circle = reachCircle;
        auto& dashed = reachDashes;
        // The path is reused between paints, so it has to be emptied or earlier circles would pile
        // up.
        circle.clear();
        circle.addEllipse (f.x - r, f.y - r, 2.0f * r, 2.0f * r);
        const float dashes[2] = { 3.0f, 3.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, circle, dashes, 2);
        g.setColour (alpha (juce::Colours::white, 0.22f * a));
        g.fillPath (dashed);

        for (int k = 0; k < 5; ++k)
        {
            const auto& slot = gh.slots[k];
            // Only lanes the finger still holds get a tether; those coasting or springing back
            // have let go.
            if (slot.state != 1 || ! (slot.weight > 0.0f))
                continue;
            auto& tether = tetherPath;
            tether.clear();
            tether.startNewSubPath (f);
            // The control point sits 6 px to the right at half height, so the tether bows instead
            // of being a straight line.
            tether.quadraticTo (f.x + 6.0f, 0.5f * (f.y + m.laneY[k]), f.x, m.laneY[k]);
            g.setColour (alpha (inkOf (k), (0.3f * slot.weight + 0.1f) * a));
            strokeKept (g, tether, 1.2f * slot.weight + 0.8f);
        }
        if (m.verb > 0.001f && gh.agent >= 0)
        {
            const float glow = 14.0f * std::max (2.0f * m.scale, 0.5f);
            const auto ink = inkOf (gh.agent);
            g.setGradientFill (juce::ColourGradient (alpha (ink, 0.3f * m.verb * a), f.x, f.y, alpha (ink, 0.0f),
                                                     f.x + glow, f.y, true));
            g.fillEllipse (f.x - glow, f.y - glow, 2.0f * glow, 2.0f * glow);
        }
        g.setColour (alpha (juce::Colours::white, 0.65f * a));
        g.fillEllipse (f.x - 2.2f, f.y - 2.2f, 4.4f, 4.4f);
    }
}
