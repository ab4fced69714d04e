// Touch on the field: pokes play an agent through the excite queue, grips
// hold agents at the moment under the finger through the grip slots. The
// Grip-Poke value decides which a press does; in between it does both.
// Every mouse source is tracked on its own.
//
// Message thread. Slot fields, the touch lean and the day offset are written
// with atomic exchanges, one field at a time, in the order the audio block
// expects them; the canvas is the excite queue's only producer, and a full
// queue drops the newcomer (its ripple still shows).
#include "field/WorldCanvas.h"

#include "hud/Theme.h"
#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace
{
using canvaslanes::lerp;
using halc::clamp01;

// Large enough that the bell curve in gripWeightsAt gives zero, yet its square still fits a float.
constexpr float noDistance = 1e9f;
} // namespace

float WorldCanvas::energy() const
{
    return touchEnergy ? clamp01 (touchEnergy()) : 0.0f;
}

// Each caller passes its own neutral value for the case that no mass control is bound: 0.5 for
// holds and settling, 0.55 for coasting.
float WorldCanvas::massOr (float unbound) const
{
    return touchMass ? clamp01 (touchMass()) : unbound;
}

// What value and amount carry depends on the command. A wind press puts its force in value and
// leaves amount at zero, while a water press sends the step in value and the force in amount.
void WorldCanvas::pushCommand (halc::Agent kind, halc::ExciteCommand code, float value, float amount)
{
    halc::ExciteSlot command;
    command.kind = kind;
    command.code = code;
    command.value = value;
    command.amount = amount;
    world.pushExcite (command); // dropped when full
}

void WorldCanvas::swellRipple (juce::Point<float> at, float strength, juce::Colour colour, float radius, float alpha)
{
    // With touch energy, a stronger touch makes a wider, brighter ring.
    const float e = energy();
    // Swell runs from 0.6 at strength 0 to 1.5 at strength 1. Energy blends it in: radius 90 at
    // full strength and energy 0.5 becomes 112.5, and at energy 0 the ring keeps the size asked
    // for.
    const float swell = 0.9f * strength + 0.6f;
    spawnRipple (at.x, at.y, colour, lerp (radius, radius * swell, e), clamp01 (lerp (alpha, alpha * swell, e)));
}

void WorldCanvas::holdSlot (int agent, float weight, double sample, float mass)
{
    // Field by field, in the order the audio block reads a new grip.
    auto& slot = world.grips[agent];
    slot.weight.exchange (weight);
    slot.grabPos.exchange (sample);
    slot.tone.exchange (0.0f);
    slot.feel.exchange (mass);
    // Raised last, so that the weight, position, tone and feel of the new grip are already in
    // place when the slot starts to count as held.
    slot.held.exchange (true);
}

// The two ends may come in either order, since fingers can cross during a drag; the smaller sample
// always becomes the start.
void WorldCanvas::setLoopRange (int agent, double a, double b)
{
    auto& slot = world.grips[agent];
    slot.loopStart.exchange (std::min (a, b));
    slot.loopEnd.exchange (std::max (a, b));
}

// Only wind and water are sustained by a press and need a release. For rain, insects and horizon
// nothing is sent.
void WorldCanvas::sendEnd (int agent)
{
    if (agent == halc::agentIndex (halc::Agent::water))
        pushCommand (halc::Agent::water, halc::ExciteCommand::waterRelease, 0.0f, 0.0f);
    else if (agent == halc::agentIndex (halc::Agent::wind))
        pushCommand (halc::Agent::wind, halc::ExciteCommand::windRelease, 0.0f, 0.0f);
}

//==============================================================================

bool WorldCanvas::gripWeightsAt (float x, float y, float weights[5], int& best) const
{
    // The outputs get defined values before the early return, because press reads best and the
    // weights without checking the row count itself.
    best = -1;
    for (int i = 0; i < 5; ++i)
        weights[i] = 0.0f;
    if (rowCount < 1)
        return false;

    const float W = (float) getWidth(), H = (float) getHeight();
    // The width shows 29 seconds with the newest row at the right edge. At W = 1160 a second is 40
    // pixels, so a finger 400 pixels from the right picks the row from 10 seconds ago; the clamp
    // below falls back to the oldest or newest row.
    const double rowWidth = W / (rowsPerSecond * 29.0);
    const auto k = rowWidth > 0.0 ? std::lround ((W - x) / rowWidth) : 0L;
    const auto index = (int) juce::jlimit ((long) 0, (long) rowCount - 1, (long) rowCount - 1 - k);
    const auto& row = rows[(size_t) index];

    float d[5];
    d[halc::agentIndex (halc::Agent::wind)] = std::abs (y - canvaslanes::windY (row, H));
    // Rain is a band, so the distance counts from its edge. The floor of 6 pixels lets a thin lane
    // crossing the band win when the finger is closer to it than that.
    d[halc::agentIndex (halc::Agent::rain)] = row.rainfall > 0.04f
               ? std::max (6.0f, std::abs (y - canvaslanes::rainY (row, H)) - canvaslanes::rainHalfThickness (row, H))
               : noDistance;
    d[halc::agentIndex (halc::Agent::insects)] = noDistance;
    for (int j = 0; j < 8; ++j)
        d[halc::agentIndex (halc::Agent::insects)] = std::min (d[halc::agentIndex (halc::Agent::insects)], std::abs (y - canvaslanes::insectY (row, j, H)));
    d[halc::agentIndex (halc::Agent::water)] = std::abs (y - canvaslanes::waterY (row, H));
    d[halc::agentIndex (halc::Agent::horizon)] = noDistance;
    // The horizon can only be gripped where this row has a car or train passing; the nearer of the
    // two counts.
    if (row.carLevel > 0.02f)
        d[halc::agentIndex (halc::Agent::horizon)] = std::min (d[halc::agentIndex (halc::Agent::horizon)], std::abs (y - canvaslanes::passY (row.carProgress, H)));
    if (row.trainLevel > 0.02f)
        d[halc::agentIndex (halc::Agent::horizon)] = std::min (d[halc::agentIndex (halc::Agent::horizon)], std::abs (y - canvaslanes::passY (row.trainProgress, H)));

    const float reach = touchReach ? clamp01 (touchReach()) : 0.5f;
    // Reach 0, 0.5 and 1 give 35, 70 and 140 pixels.
    const float r = 70.0f * std::pow (2.0f, (reach - 0.5f) * 2.0f);

    bool any = false;
    for (int i = 0; i < 5; ++i)
    {
        // One r away the weight is about 0.61. The cut at 0.1 comes at about 2.15 r, or 150 pixels
        // at the middle reach.
        const float raw = std::exp (-d[i] * d[i] / (2.0f * r * r));
        float w = raw < 0.1f ? 0.0f : raw;
        if (! fingers.empty())
        {
            bool heldByAFinger = false;
            for (const auto& [source, f] : fingers)
                heldByAFinger = heldByAFinger || f.weights[i] > 0.0f;
            if (heldByAFinger)
            {
                // An agent already held offers no weight to a second finger. It is reported
                // through best instead, and only within one r, which press uses to start a loop
                // range or to poke an agent that is being held.
                w = 0.0f;
                if (raw >= 0.1f && d[i] < r)
                    best = i;
            }
        }
        weights[i] = w;
        any = any || w > 0.0f;
    }
    return any;
}

// Maps the touch height to the agent's command and skips sends that would change too little. The
// initial flag passes those limits for a press; resend marks a strength update from
// stepCoastsAndEnergy, which repeats the same water step without a new ripple. The last-sent
// fields in t are updated here, so t must be the touch that is kept.
void WorldCanvas::sendExcite (PlayTouch& t, bool initial, bool resend, double now)
{
    const float H = std::max (1.0f, (float) getHeight());
    const float yN = t.pos.y / H;
    const float e = energy();
    const float s = t.strength;
    const auto& theme = halc::Col::currentRef();
    const auto excitedRipple = [&] (juce::Colour c, float R, float S) { swellRipple (t.pos, s, c, R, S); };

    switch (t.agent)
    {
        case halc::agentIndex (halc::Agent::wind):
        {
            // The press is strongest at the top, 1.0, and falls to 0.35 at the bottom edge. Every
            // move is sent.
            const float b = 0.35f + 0.65f * (1.0f - yN);
            pushCommand (halc::Agent::wind, halc::ExciteCommand::windPress, t.poke * lerp (b, b * (0.45f + 0.55f * s), e), 0.0f);
            t.lastSentStrength = s;
            break;
        }
        case halc::agentIndex (halc::Agent::rain):
            // A drag drops rain at most once every 70 milliseconds.
            if (! initial && now - t.lastSendMs < 70.0)
                return;
            t.lastSendMs = now;
            // Height runs from 0 at 88 percent down the field to 1 at 10 percent.
            pushCommand (halc::Agent::rain, halc::ExciteCommand::rainDrops, clamp01 ((0.88f - yN) / 0.78f), t.poke * lerp (0.8f, 0.3f + 0.7f * s, e));
            excitedRipple (theme.rain, 50.0f, 0.3f);
            break;
        case halc::agentIndex (halc::Agent::insects):
        {
            const float c = clamp01 ((0.94f - yN) / 0.86f);
            // Compared with the last value sent, not the last move, so a slow drag still triggers
            // once it has gone far enough.
            if (! initial && std::abs (c - t.lastInsectValue) < 0.08f)
                return;
            t.lastInsectValue = c;
            // Zero goes out only for a full poke without touch energy. With energy, the floor of
            // 0.01 keeps the amount above zero even at strength 0.
            const float amount = e > 0.001f ? t.poke * lerp (1.0f, std::max (s, 0.01f), e)
                                            : (t.poke < 0.999f ? t.poke : 0.0f);
            pushCommand (halc::Agent::insects, halc::ExciteCommand::insectProvocation, c, amount);
            excitedRipple (theme.insects, 60.0f, 0.35f);
            break;
        }
        case halc::agentIndex (halc::Agent::water):
        {
            // Six steps, 0 to 5, between 95 and 72 percent of the height. At 80 percent, 0.15 /
            // 0.23 * 5 is about 3.26, which rounds to step 3.
            const int step = (int) std::lround (clamp01 ((0.95f - yN) / 0.23f) * 5.0f);
            if (! initial && ! resend && step == t.lastWaterStep)
                return;
            t.lastWaterStep = step;
            pushCommand (halc::Agent::water, halc::ExciteCommand::waterPress, (float) step, t.poke * lerp (0.8f, 0.35f + 0.65f * s, e));
            t.lastSentStrength = s;
            if (! resend)
                excitedRipple (theme.water, 55.0f, 0.35f);
            break;
        }
        case halc::agentIndex (halc::Agent::horizon):
            // One car per press; dragging sends no more. The half of the field pressed sets the
            // sign of its direction.
            if (! initial)
                return;
            pushCommand (halc::Agent::horizon, halc::ExciteCommand::car, t.pos.x < 0.5f * (float) getWidth() ? 1.0f : -1.0f, 0.0f);
            spawnRipple (t.pos.x, t.pos.y, theme.horizon, 70.0f, 0.4f);
            break;
        default:
            break;
    }
}

//==============================================================================
// Press, drag, release

void WorldCanvas::mouseDown (const juce::MouseEvent& e)
{
    press (e.source.getIndex(), e.position, e.getPosition(), nowMs());
}

void WorldCanvas::mouseDrag (const juce::MouseEvent& e)
{
    drag (e.source.getIndex(), e.position, nowMs());
}

void WorldCanvas::mouseUp (const juce::MouseEvent& e)
{
    release (e.source.getIndex(), nowMs());
}

// Steps run in a fixed order: end a stale touch, try the button, then poke, then grip. The verb g
// splits the press, with poke force g and grip weight 1 - g, so a value between stores both a play
// touch and a finger under the same source. Every exit after the stale release goes through
// finish.
void WorldCanvas::press (int source, juce::Point<float> pos, juce::Point<int> pixel, double now)
{
    if (touchTraceLog)
        touchTraceLog ("canvas down src=" + juce::String (source) + " fingers=" + juce::String ((int) fingers.size())
                       + " play=" + juce::String ((int) playTouches.size()));

    // A source pressed again without its release (a lost mouse-up) first
    // ends what it held, so nothing stays held behind a replaced touch.
    if (fingers.count (source) != 0 || playTouches.count (source) != 0)
        release (source, now);

    const auto finish = [this] {
        applyFrameRateRule();
        repaint();
    };

    const auto& theme = halc::Col::currentRef();
    // Tested before the row count, so the button works on an empty field, and it uses up the
    // press.
    if (newWorldRect.contains (pixel))
    {
        if (onNewWorld)
            onNewWorld();
        newWorldFlash = 1.0f;
        const auto c = newWorldRect.getCentre().toFloat();
        spawnRipple (c.x, c.y, theme.windBright, 130.0f, 0.6f);
        return finish();
    }
    if (rowCount < 2)
        return finish();

    const float W = (float) getWidth(), H = (float) getHeight();
    float g = touchVerb ? touchVerb() : world.touchVerb.load (std::memory_order_relaxed);
    // A value that is not finite counts as 0, a pure grip.
    g = std::isfinite (g) ? std::min (g, 1.0f) : 0.0f;
    if (g < 0.0f)
        g = 0.0f;

    // The poke.
    if (g > 0.001f)
    {
        float weights[5];
        int best = -1;
        gripWeightsAt (pos.x, pos.y, weights, best);
        int agent = -1;
        float top = 0.0f;
        for (int i = 0; i < 5; ++i)
            if (weights[i] > top)
                top = weights[i], agent = i;
        // With no free agent in reach, one held by another finger can still be poked. Failing
        // that, a press high in the field goes to the horizon even when nothing is passing there.
        if (agent < 0)
            agent = best;
        if (agent < 0 && pos.y < canvaslanes::horizonLine * 1.6f * H)
            agent = halc::agentIndex (halc::Agent::horizon);

        if (agent >= 0)
        {
            // The last tap's time and place are shared by all agents, so the tap must repeat
            // within 350 milliseconds and 50 pixels on each axis. A double tap stores no play
            // touch, so dragging on from it does not poke.
            const bool doubleTap = (agent == halc::agentIndex (halc::Agent::rain) || agent == halc::agentIndex (halc::Agent::horizon)) && now - lastTapMs < 350.0
                                   && std::abs (pos.x - lastTapPos.x) < 50.0f && std::abs (pos.y - lastTapPos.y) < 50.0f;
            if (doubleTap)
            {
                if (agent == halc::agentIndex (halc::Agent::rain))
                {
                    pushCommand (halc::Agent::rain, halc::ExciteCommand::queuedStrike, clamp01 ((1.0f - pos.y / std::max (1.0f, H)) * 1.2f), 0.0f);
                    spawnRipple (pos.x, pos.y, juce::Colours::white, 220.0f, 0.9f);
                }
                else
                {
                    pushCommand (halc::Agent::horizon, halc::ExciteCommand::train, 0.0f, 0.0f);
                    spawnRipple (pos.x, pos.y, theme.horizon, 200.0f, 0.8f);
                }
                // Clearing the time makes a third quick tap count as a first one again.
                lastTapMs = 0.0;
            }
            else
            {
                lastTapMs = now;
                lastTapPos = pos;
                const double d = now - lastTapMsByAgent[agent];
                lastTapMsByAgent[agent] = now;
                // Strength follows the tapping rhythm on this agent. Gaps up to 140 milliseconds
                // give 1, 520 gives 0.675, 900 or more gives 0.35, and a first tap or one after 4
                // seconds gets the neutral 0.5.
                const float strength = d <= 0.0 || d > 4000.0 ? 0.5f
                                                              : 0.35f + 0.65f * clamp01 ((float) ((900.0 - d) / 760.0));
                PlayTouch t;
                t.agent = agent;
                t.pos = pos;
                t.lastSendMs = t.lastMoveMs = now;
                t.poke = g;
                t.strength = strength;
                // Sent before the copy is stored, because sendExcite writes the last-sent values
                // that later drags compare against into t.
                sendExcite (t, true, false, now);
                playTouches[source] = t;
                swellRipple (pos, strength, inkOf (agent), 90.0f, 0.5f);
            }
        }
    }

    // The grip.
    if (g < 0.999f)
    {
        const double R = (double) world.renderedSamples.load (std::memory_order_relaxed);
        const double sr = world.sampleRate.load (std::memory_order_relaxed);
        Finger f;
        f.pos = pos;
        f.startY = pos.y;
        f.lastRippleMs = f.lastDragMs = now;
        // The finger's x becomes a sample position: the middle of the field is 14.5 seconds back,
        // or 696000 samples at 48 kHz. The limits keep it between 38 and 0.05 seconds behind the
        // newest sample, so the right edge never asks for sound not yet rendered.
        f.heldSample = juce::jlimit (R - 38.0 * sr, R - 0.05 * sr, R - 29.0 * sr * (W - pos.x) / std::max (1.0f, W));
        int best = -1;
        const bool any = gripWeightsAt (pos.x, pos.y, f.weights, best);
        const float k = 1.0f - g;

        if (any)
        {
            const float m = massOr (0.5f);
            if (f.weights[halc::agentIndex (halc::Agent::wind)] > 0.0f)
                world.touchLean.exchange (0.0f);
            for (int i = 0; i < 5; ++i)
            {
                if (f.weights[i] <= 0.0f)
                    continue;
                // Scaled in the finger too, not just in the slot. As k is above 0.001 the weight
                // stays above zero, which is how other methods recognise a held agent.
                f.weights[i] *= k;
                holdSlot (i, f.weights[i], f.heldSample, m);
            }
            fingers[source] = f;
            spawnRipple (pos.x, pos.y, juce::Colours::white, 110.0f, 0.45f);
        }
        else if (best >= 0)
        {
            // Within reach of an agent another finger holds: a loop range.
            const Finger* partner = nullptr;
            int partnerSource = -1;
            bool taken = false;
            for (const auto& [s, other] : fingers)
            {
                // The partner must be the finger holding the agent, not one already setting a
                // range, and an agent takes one range at a time. The range finger itself keeps all
                // weights at zero.
                if (other.weights[best] > 0.0f && other.rangeAgent == -1 && s != source)
                    partner = &other, partnerSource = s;
                taken = taken || other.rangeAgent == best;
            }
            if (partner != nullptr && ! taken)
            {
                f.rangeAgent = best;
                f.rangePartner = partnerSource;
                // The ends are set before the loop flag goes up, so the loop does not start on an
                // old range.
                setLoopRange (best, f.heldSample, partner->heldSample);
                world.grips[best].loop.exchange (true);
                fingers[source] = f;
                spawnRipple (pos.x, pos.y, inkOf (best), 90.0f, 0.5f);
            }
        }
        else
        {
            f.free = true;
            Finger* other = nullptr;
            for (auto& [s, candidate] : fingers)
                if (s != source && candidate.free)
                    other = &candidate;
            if (other != nullptr)
            {
                // Two fingers on empty ground hold the whole world.
                const float m = massOr (0.5f);
                for (int i = 0; i < 5; ++i)
                {
                    f.weights[i] = other->weights[i] = k;
                    holdSlot (i, k, f.heldSample, m);
                }
                // The slots now sit at the new finger's sample. The offset lets the first finger
                // drag on without a jump: held at 1000 with the new one at 400, it gets 600, and
                // drag writes 1000 - 600 = 400.
                other->heldOffset = other->heldSample - f.heldSample;
                f.heldOffset = 0.0;
                world.touchLean.exchange (0.0f);
                fingers[source] = f;
                spawnRipple (pos.x, pos.y, juce::Colours::white, 260.0f, 0.9f);
            }
            else
                fingers[source] = f;
        }
    }

    finish();
}

void WorldCanvas::moveTouch (PlayTouch& t, juce::Point<float> pos, double now)
{
    // Speed raises the touch's strength; every move plays the agent again.
    const float H = std::max (1.0f, (float) getHeight());
    // The limits keep two events in the same millisecond from giving an endless speed, and a long
    // pause from flattening the next move.
    const float dt = (float) juce::jlimit (0.002, 0.1, (now - t.lastMoveMs) / 1000.0);
    t.lastMoveMs = now;
    const auto d = pos - t.pos;
    t.velocity += (d / dt - t.velocity) * 0.5f;
    // Measured in field heights per second, so strength does not depend on the window size; 1.6
    // heights a second is full strength.
    t.impulse += (d.getDistanceFromOrigin() / H / dt - t.impulse) * 0.45f;
    // A move can only raise the strength. Lowering it is left to stepCoastsAndEnergy.
    t.strength = std::max (t.strength, clamp01 (t.impulse / 1.6f));
    t.pos = pos;
    sendExcite (t, false, false, now);
}

// A source can own a play touch and a finger at once, and both follow the move. Sources without
// either are ignored.
void WorldCanvas::drag (int source, juce::Point<float> pos, double now)
{
    const float W = (float) getWidth();

    if (auto it = playTouches.find (source); it != playTouches.end())
        moveTouch (it->second, pos, now);

    auto it = fingers.find (source);
    if (it == fingers.end())
        return;
    auto& f = it->second;
    const auto d = pos - f.pos;
    f.velocity += (d - f.velocity) * 0.35f;
    // Seconds of sound covered by this move, with 29 seconds to the full width.
    const double dx = d.x / (std::max (1.0f, W) / 29.0);

    bool holdsNothing = true;
    for (float w : f.weights)
        holdsNothing = holdsNothing && w <= 0.0f;
    if (f.free && holdsNothing)
    {
        // A lone finger on empty ground scrubs the day: a full width to the
        // left is half a day on.
        const float moved = world.dayOffset.load (std::memory_order_relaxed)
                            + (f.pos.x - pos.x) / std::max (1.0f, W) * 0.5f;
        // Removing the whole part wraps the day. At an offset of 0.95, dragging 200 of 1000 pixels
        // left adds 0.1 and gives 0.05.
        world.dayOffset.exchange (std::isfinite (moved) ? moved - std::floor (moved) : 0.0f);
    }

    const double R = (double) world.renderedSamples.load (std::memory_order_relaxed);
    const double sr = world.sampleRate.load (std::memory_order_relaxed);
    // Updated only now, as the day scrub above needs the previous position.
    f.pos = pos;
    f.heldSample = juce::jlimit (R - 38.0 * sr, R - 0.05 * sr, f.heldSample + sr * dx);
    const double dt = juce::jlimit (0.002, 0.1, (now - f.lastDragMs) / 1000.0);
    f.lastDragMs = now;
    // Seconds of sound per second of time, smoothed; release uses it as the fling speed.
    f.scrubRate = 0.55 * f.scrubRate + 0.45 * dx / dt;

    // A range finger holds no slot, so it only moves its end of the loop and leaves before the
    // slot writes.
    if (f.rangeAgent >= 0)
    {
        if (auto partner = fingers.find (f.rangePartner); partner != fingers.end())
            setLoopRange (f.rangeAgent, f.heldSample, partner->second.heldSample);
        return;
    }

    // Dragging down presses harder; the held wind leans with the finger.
    const float p = clamp01 ((pos.y - f.startY) / 180.0f);
    // Full lean takes 180 pixels, positive upwards from where the finger went down.
    if (f.weights[halc::agentIndex (halc::Agent::wind)] > 0.0f)
        world.touchLean.exchange (juce::jlimit (-1.0f, 1.0f, (f.startY - pos.y) / 180.0f));
    for (int i = 0; i < 5; ++i)
    {
        if (f.weights[i] <= 0.0f)
            continue;
        auto& slot = world.grips[i];
        slot.grabPos.exchange (f.heldSample - f.heldOffset);
        slot.tone.exchange (p);
        // When the holding finger moves, its end of the loop moves along and the range finger's
        // end stays.
        if (slot.loop.load (std::memory_order_relaxed))
            for (const auto& [s, other] : fingers)
                if (other.rangeAgent == i)
                    setLoopRange (i, other.heldSample, f.heldSample);
    }
}

// Ends the play touch first, then the finger, since one source may have both. Also called by press
// for a source whose release was lost.
void WorldCanvas::release (int source, double now)
{
    const auto fingerIt = fingers.find (source);
    const auto touchIt = playTouches.find (source);
    if (touchTraceLog)
        touchTraceLog ("canvas up   src=" + juce::String (source) + " finger="
                       + (fingerIt != fingers.end() ? "yes" : "no") + " play="
                       + (touchIt != playTouches.end() ? "yes" : "no") + " fingers=" + juce::String ((int) fingers.size()));

    const float H = std::max (1.0f, (float) getHeight());
    if (touchIt != playTouches.end())
    {
        // Copied because the erase below destroys the map's entry.
        const auto t = touchIt->second;
        playTouches.erase (touchIt);
        const float m = massOr (0.55f);
        // Mass sets how long a throw glides: 0.55 seconds at 0.5 and 1.65 at 1, while 0.02 or less
        // turns coasting off.
        const float tau = m <= 0.02f ? 0.0f : 0.55f * std::pow (3.0f, (m - 0.5f) * 2.0f);
        if (tau > 0.0f && t.velocity.getDistanceFromOrigin() > 0.35f * H && now - t.lastMoveMs < 90.0)
        {
            // The end command is held back here; stepCoastsAndEnergy sends it when the coast
            // stops.
            coasts.push_back ({ t, tau });
            swellRipple (t.pos, t.strength, inkOf (t.agent), 120.0f, 0.5f);
        }
        else
            sendEnd (t.agent);
    }

    if (fingerIt == fingers.end())
        return;
    const auto f = fingerIt->second;

    if (f.rangeAgent >= 0)
    {
        // Lifting the range finger ends only the loop; the partner keeps its grip.
        world.grips[f.rangeAgent].loop.exchange (false);
        fingers.erase (source);
        return;
    }
    if (f.free)
        for (const auto& [s, other] : fingers)
            if (s != source && other.free)
            {
                // The whole-world grip stays with the other finger.
                fingers.erase (source);
                return;
            }

    // A finger that rested for 90 milliseconds before lifting leaves no fling, whatever its
    // earlier speed.
    const double fling = now - f.lastDragMs < 90.0 ? f.scrubRate : 0.0;
    double fastest = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        if (f.weights[i] <= 0.0f)
            continue;
        auto& slot = world.grips[i];
        if (slot.loop.load (std::memory_order_relaxed))
        {
            slot.loop.exchange (false);
            // Detaches the range finger, so its later drags do not write loop ends for an agent
            // nobody holds.
            for (auto& [s, other] : fingers)
                if (other.rangeAgent == i)
                    other.rangeAgent = -1;
        }
        const double readRate = slot.shownVel.load (std::memory_order_relaxed);
        fastest = std::max (fastest, std::isfinite (readRate) ? std::abs (readRate) : 0.0);
        // Written before held is cleared, so the fling speed is in place when the slot is let go.
        slot.flingVel.exchange (fling);
        slot.tone.exchange (0.0f);
        slot.held.exchange (false);
    }
    ghosts.push_back ({ f.pos, f.velocity, 1.0f });
    const auto m = (float) std::max (std::abs (fling), fastest);
    spawnRipple (f.pos.x, f.pos.y, juce::Colours::white, std::min (m, 2.0f) * 60.0f + 130.0f,
                 std::min (m, 1.0f) * 0.25f + 0.55f);
    if (! frozen && std::abs (fling) > 0.4)
    {
        const auto a = (float) std::abs (fling);
        // A fling of 1 gives 13 sparks per held agent; the limit of 26 is reached at 3.6.
        const int n = (int) std::min (5.0f * a + 8.0f, 26.0f);
        const float k = std::min (0.4f * a, 1.5f);
        const float bias = 30.0f * (float) fling;
        for (int i = 0; i < 5; ++i)
            if (f.weights[i] > 0.0f)
                throwSparks (f.pos, inkOf (i), n, k, bias);
    }
    fingers.erase (source);
}

void WorldCanvas::throwSparks (juce::Point<float> at, juce::Colour colour, int count, float k, float bias)
{
    for (int i = 0; i < count; ++i)
    {
        const float angle = juce::MathConstants<float>::twoPi * rng.nextFloat();
        const float speed = 40.0f + 180.0f * rng.nextFloat() * k;
        // The same limit applies with and without OpenGL, so a field already holding 420 particles
        // takes no sparks.
        if (particles.size() >= 420)
            continue;
        Particle p;
        p.kind = 5;
        p.x = at.x;
        p.y = at.y;
        p.vx = std::cos (angle) * speed + bias;
        p.vy = std::sin (angle) * speed;
        p.life = 0.5f + 0.5f * rng.nextFloat();
        p.maxLife = 1.0f;
        p.size = 1.4f + 2.0f * rng.nextFloat();
        p.colour = colour;
        particles.push_back (p);
    }
}

//==============================================================================
// The tick's touch steps

void WorldCanvas::stepCoastsAndEnergy (float dt, double now)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The index advances only when the coast survives, because erase moves the next one into this
    // place.
    for (size_t i = 0; i < coasts.size();)
    {
        auto& t = coasts[i].touch;
        t.velocity *= std::exp (-dt / coasts[i].tau);
        const auto next = t.pos + t.velocity * dt;
        // A coast ends when it slows below a tenth of the field height per second or would leave
        // the field. The delayed release goes out here, or wind and water would stay pressed.
        if (t.velocity.getDistanceFromOrigin() / std::max (1.0f, H) < 0.1f || next.x < 0.0f || next.x > W
            || next.y < 0.0f || next.y > H)
        {
            sendEnd (t.agent);
            coasts.erase (coasts.begin() + (std::ptrdiff_t) i);
            continue;
        }
        // Goes through the same path as a finger's drag, so a coasting touch keeps playing its
        // agent along the way.
        moveTouch (t, next, nowMs());
        ++i;
    }

    const float e = energy();
    // Without touch energy the strengths stay as press and moveTouch left them.
    if (e <= 0.001f)
        return;
    const float m = massOr (0.5f);
    // Mass 0, 0.5 and 1 give settling times of 0.1, 0.3 and 0.9 seconds.
    const float tauE = 0.3f * std::pow (3.0f, (m - 0.5f) * 2.0f);
    const auto settle = [&] (PlayTouch& t) {
        t.impulse *= std::exp (-dt / 0.12f);
        // The floor keeps a resting touch from fading below 0.18. Strength falls towards the
        // target gradually but rises to it at once.
        const float target = std::max (clamp01 (t.impulse / 1.6f), 0.18f);
        if (target < t.strength)
            t.strength += (target - t.strength) * (1.0f - std::exp (-dt / tauE));
        else
            t.strength = target;
        if ((t.agent == halc::agentIndex (halc::Agent::wind) || t.agent == halc::agentIndex (halc::Agent::water)) && std::abs (t.strength - t.lastSentStrength) > 0.03f
            && now - t.lastSendMs > 70.0)
        {
            // Set here because the wind and water cases of sendExcite do not record the send time;
            // without it the 70 millisecond spacing would not hold.
            t.lastSendMs = now;
            sendExcite (t, false, true, now);
        }
    };
    for (auto& [source, t] : playTouches)
        settle (t);
    for (auto& c : coasts)
        settle (c.touch);
}

void WorldCanvas::stepFocus (float dt, double now)
{
    const float f = touchFocus ? clamp01 (touchFocus()) : 0.0f;
    const bool on = f > 0.001f;
    const int held = on && railHeldAgent ? railHeldAgent() : -1;
    const double lastRail = railLastDragMs ? railLastDragMs() : 0.0;
    // 1 at the moment of a rail drag and about 0.37 after 180 milliseconds.
    const auto recency = (float) std::exp (-(now - lastRail) / 180.0);

    // Stays at zero while focus is off, so the glows below fade out rather than stop abruptly.
    float gMax[5] = {};
    float top = 0.0f;
    if (on)
        for (const auto& [source, finger] : fingers)
            for (int i = 0; i < 5; ++i)
            {
                gMax[i] = std::max (gMax[i], finger.weights[i]);
                top = std::max (top, gMax[i]);
            }
    const float gAll = 2.5f * top;
    const float boost = 0.55f + 0.45f * recency;

    for (int i = 0; i < 5; ++i)
    {
        const float target = std::max (0.8f * gMax[i], i == held ? boost : 0.0f) * f;
        // Glow rises quickly, 0.05 seconds, and fades more slowly, 0.28.
        const float tau = target > agentGlow[i] ? 0.05f : 0.28f;
        agentGlow[i] += (target - agentGlow[i]) * (1.0f - std::exp (-dt / tau));

        float gain = 1.0f;
        if (on)
        {
            // Held agents are raised and the rest lowered. At full focus with one agent gripped at
            // weight 1, it gets +4.5 dB, a gain of about 1.68, and the others -2.5 dB, about 0.75.
            // The rail affects only the glow.
            const float dB = (4.5f * gMax[i] - (1.0f - gMax[i]) * gAll) * f;
            gain = juce::jlimit (0.1f, 4.0f, dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f));
        }
        // Stored on every tick, also with focus off, so that switching it off brings the gains
        // back to 1.
        world.stemGainUi[i].store (gain, std::memory_order_relaxed);
    }
}

void WorldCanvas::stepGripFeedback (float frames, double now)
{
    const float decay = std::pow (0.9f, frames);
    for (auto& [source, f] : fingers)
    {
        double d = 0.0;
        for (int i = 0; i < 5; ++i)
            if (f.weights[i] > 0.0f)
            {
                const double rate = world.grips[i].shownVel.load (std::memory_order_relaxed);
                d = std::max (d, std::isfinite (rate) ? std::abs (rate) : 0.0);
            }
        // Rings follow the speed at which the held sound is read, not the finger's movement, at
        // most one per 90 milliseconds. Fingers that hold no agent keep d at zero and make none.
        if (d > 0.06 && now - f.lastRippleMs > 90.0)
        {
            f.lastRippleMs = now;
            spawnRipple (f.pos.x, f.pos.y, juce::Colours::white, 90.0f, (float) std::min (d, 1.0) * 0.28f + 0.18f);
        }
        // Drag events alone would leave the last speed standing, so it fades here and a finger
        // that rests before lifting passes little motion to its ghost.
        f.velocity *= decay;
    }
}
