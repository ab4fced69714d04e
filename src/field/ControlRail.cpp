// The control rail's life: construction with its test switches, the mouse,
// the 33 ms tick (trace copy, held clocks, ghost hook, far passes) and the
// touch model (message thread).
#include "field/ControlRail.h"

#include "field/WorldCanvas.h"

#include "field/RailInk.h"
#include "field/RailSwitches.h"
#include "field/RailTables.h"
#include "hud/PaintLedger.h"
#include "hud/Theme.h"

#include <cmath>

namespace
{
using halc::rail::relaxed;

juce::String env (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}
} // namespace

ControlRail::ControlRail (halc::World& w, juce::AudioProcessorValueTreeState& tree, std::function<double()> c)
    : world (w), params (tree), clock (std::move (c))
{
    // Any non-empty value freezes, even "0"; only an unset or empty variable leaves the rail live.
    frozen = env ("OL_UITEST_FREEZE").isNotEmpty();
    ghostPhaseOverride = halc::rail::parseGhostPhase (env ("OL_UITEST_GHOST_PHASE"));
    passes.reserve (4); // at most one pass and one call at a time
    // The default pass starts at 0.35 and is not a call, so no other car-like pass can spawn until
    // it has run off the end.
    passes.push_back (GhostPass {});
    // Sized once to the full numRows, because each tick hands the raw storage to readTrace with
    // that count as its limit.
    rows.resize ((size_t) numRows);
    // An opaque component gets nothing painted behind it, so painting has to cover the whole of
    // the rail.
    setOpaque (true);
    applyTestSwitches();
    startTimer (33);
}

ControlRail::~ControlRail()
{
    // The members go before the Timer base does, so the timer is stopped while everything its
    // callback uses still exists.
    stopTimer();
}

void ControlRail::applyTestSwitches()
{
    // Applied before the general list, so a parameter named in both switches ends with the value
    // from the second loop.
    for (const auto& s : halc::rail::parseTouchSwitch (env ("OL_UITEST_TOUCH")))
        params.set (s.id.toRawUTF8(), s.value);
    for (const auto& s : halc::rail::parseParamsSwitch (env ("OL_UITEST_PARAMS")))
        params.set (s.id.toRawUTF8(), s.value); // an id that names no parameter is skipped
}

//==============================================================================
void ControlRail::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.position, e.source.getIndex());
}

void ControlRail::mouseDrag (const juce::MouseEvent& e)
{
    pointerDrag (e.position, e.source.getIndex());
}

void ControlRail::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.source.getIndex());
}

void ControlRail::pointerDown (juce::Point<float> pos, int source)
{
    // The size is passed on before every press and drag, so the position is judged against the
    // rail's present bounds even after a resize.
    gestures.setSize ((float) getWidth(), (float) getHeight());
    gestures.press (pos, source, nowMs());
}

void ControlRail::pointerDrag (juce::Point<float> pos, int source)
{
    gestures.setSize ((float) getWidth(), (float) getHeight());
    gestures.drag (pos, source, nowMs());
}

void ControlRail::pointerUp (int source)
{
    gestures.release (source);
}

juce::Point<float> ControlRail::dotPos (int box, int dot) const
{
    return halc::rail::dotPos (params, box, dot, (float) getWidth(), (float) getHeight());
}

juce::Colour ControlRail::inkOf (int agent)
{
    // The range check comes first: only real agent indices reach the canvas's table, and any other
    // number, negatives included, falls through to the theme's inks.
    if (agent >= 0 && agent < halc::numAgents)
        return WorldCanvas::inkOf (agent);
    const auto& t = halc::Col::currentRef();
    switch (agent)
    {
        case halc::rail::touchAgent: return t.touch;
        default: return t.paleInk;
    }
}

ControlRail::TouchModel ControlRail::touchModel (juce::Rectangle<float> r) const
{
    return touchModelFor (r, hooks.canvasHeight ? hooks.canvasHeight() : 480.0f, param ("touchVerb"),
                          param ("touchMass"), param ("touchReach"), param ("touchFocus"), param ("touchEnergy"));
}

ControlRail::TouchModel ControlRail::touchModelFor (juce::Rectangle<float> r, float canvasHeight, float verb,
                                                    float mass, float reach, float focus, float energy)
{
    TouchModel m;
    m.area = r;
    // A non-finite height counts as 480 and anything below 120 as 120, so the divisor is never
    // zero or negative. An area 240 high gives 0.5 for a 480 canvas and 2 for a canvas of height
    // 0.
    m.scale = r.getHeight() / std::max (std::isfinite (canvasHeight) ? canvasHeight : 480.0f, 120.0f);
    m.pxPerSecond = r.getWidth() / 24.0f;
    m.verb = verb;
    m.mass = mass;
    m.reach = reach;
    m.focus = focus;
    m.energy = energy;
    // Needs the scale set above, since the grip radius is in canvas pixels.
    m.radius = canvasGripRadius (m.reach) * m.scale;
    // Fractions of the area's height in agent order, not top to bottom: rain (0.14) lies above
    // wind (0.32). With the area's top at 10 and a height of 200, wind's lane is at y = 74.
    const float lanes[5] = { 0.32f, 0.14f, 0.5f, 0.85f, 0.67f };
    for (int k = 0; k < 5; ++k)
        m.laneY[k] = r.getY() + r.getHeight() * lanes[k];
    return m;
}

//==============================================================================
void ControlRail::timerCallback()
{
    // 1. The newest rows, copied under the trace lock.
    rowCount = world.readTrace (rows.data(), numRows);

    // 2. The time step.
    const double now = nowMs();
    // Zero on the first tick, when there is no earlier time. Later steps are held to 0..0.1 s, so
    // a 2 s stall advances things by 0.1 s and a clock that steps back by nothing.
    const float dt = lastTickMs == 0.0 ? 0.0f : (float) juce::jlimit (0.0, 0.1, (now - lastTickMs) * 0.001);
    lastTickMs = now;

    // 3. The TOUCH box's picture, where the ghost plays.
    const auto model = touchModel (halc::rail::boxGeometry (halc::rail::touchBox, (float) getWidth(), (float) getHeight()).picture());

    // 4. Held clocks: how far each held stem has fallen behind live time.
    bool anyGrip = false;
    for (int k = 0; k < 5; ++k)
    {
        const auto& slot = world.grips[k];
        // Every state but 0 counts, so a grip that is springing back or coasting keeps its clock
        // and holds off the ghost.
        if (slot.shownState.load (relaxed) != 0)
        {
            anyGrip = true;
            // The lag grows by the shortfall from live speed: a rate of 0.25 over 0.033 s adds
            // about 0.025 s, a rate of 1 adds nothing, and a rate above 1 wins time back.
            heldSeconds[k] += (1.0 - slot.shownVel.load (relaxed)) * (double) dt;
        }
        else
            heldSeconds[k] = 0.0;
    }

    // 5. The ghost finger starts afresh while the canvas is in use.
    const bool touched = hooks.canvasTouchCount && hooks.canvasTouchCount() > 0;
    // Both tests are needed, as a play touch may hold no grip. Resetting on every such tick makes
    // the script begin at zero once the canvas is idle.
    if (touched || anyGrip)
        ghost = Ghost();
    else
        stepGhost (ghost, dt, model);

    // 6. The far traffic's demonstration passes.
    stepPasses (dt);

    repaint();
    // 7. No faster than the field canvas: a slow window slows the rail too.
    halc::followPace (*this, *this);
}

// Steps a linear congruential generator whose unsigned product wraps at 32 bits. The seed is
// fixed, so equal tick histories give equal passes.
float ControlRail::draw() noexcept
{
    rng = rng * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24 and 1 is
    // never returned.
    return (float) (rng >> 8) * (1.0f / 16777216.0f);
}

// Spawns at most one pass and one call while no real traffic is heard, then moves and prunes
// whatever is under way, so real traffic stops new passes but lets running ones finish.
void ControlRail::stepPasses (float dt)
{
    // Maps 0, 0.5 and 1 to a third, one and three times the base rate.
    const float rate = std::pow (3.0f, (param ("passRate") - 0.5f) * 2.0f); // 1 for a missing parameter (0.5)
    // The step in twentieths of a second: 0.033 s gives 0.66.
    const float dt20 = 20.0f * dt;

    // The audible position of the world's 480-second day.
    const double sr = world.sampleRate.load (relaxed);
    // Stays 0, the start of the day, when the sample rate is unusable.
    double seconds = 0.0;
    if (sr > 0.0 && std::isfinite (sr))
        seconds = ((double) world.renderedSamples.load (relaxed) - world.playPosition.load (relaxed)
                   - (double) world.reseedSample.load (relaxed))
                      / sr
                  + (double) world.dayOffset.load (relaxed) * 480.0;
    double phase = std::isfinite (seconds) ? std::fmod (seconds, 480.0) : 0.0;
    // fmod keeps the sign of its input, so -30 s becomes 450 s.
    if (phase < 0.0)
        phase += 480.0;
    const float dayCos = (float) std::cos (juce::MathConstants<double>::twoPi * phase / 480.0);

    // The newest row is the last one; the count is tested first so that an empty trace never
    // indexes row -1.
    const bool realTraffic = rowCount > 0
                             && (rows[(size_t) rowCount - 1].carLevel > 0.02f
                                 || rows[(size_t) rowCount - 1].trainLevel > 0.02f);
    if (! realTraffic)
    {
        const auto hasKind = [this] (bool call) {
            return std::any_of (passes.begin(), passes.end(), [call] (const GhostPass& p) { return p.isCall == call; });
        };
        if (! hasKind (false))
        {
            const float u = draw();
            // The chance for this tick, highest at phase 0 and lowest half a day later: at 0.033 s
            // and rate 1 about 2.3% against 0.9%. A zero step gives 0, which never exceeds the
            // draw.
            const float p = dt20 * rate * ((0.5f + 0.5f * dayCos) * 0.9f + 0.55f) / 42.0f;
            if (p > u)
            {
                const float dir = draw() < 0.5f ? -1.0f : 1.0f;
                const float span = 4.0f + 3.5f * draw();
                passes.push_back ({ dir, 0.0f, span, 0.0f, 0.0f, false });
            }
        }
        if (! hasKind (true))
        {
            const float u = draw();
            // Calls are rarer and ignore the time of day: about 0.33% per 0.033 s tick at rate 1.
            const float p = rate * dt20 / 200.0f;
            if (p > u)
            {
                const float dir = draw() < 0.5f ? -1.0f : 1.0f;
                // A span of 17 to 28 crosses in roughly 2.8 to 4.7 s, against 0.7 to 1.25 s for a
                // car-like pass.
                const float span = 17.0f + 11.0f * draw();
                const float start = 0.3f + 0.25f * draw();
                passes.push_back ({ dir, 0.0f, span, start, 1.7f, true });
            }
        }
    }

    // Progress is 6 / span per second, so a span of 5.5 gains 0.036 in 0.033 s. A pass spawned
    // above already moves in this tick.
    for (auto& p : passes)
        p.pos += dt20 * 0.3f / p.span;
    // Removing a finished pass is what frees its kind to spawn again, from the next tick on.
    passes.erase (std::remove_if (passes.begin(), passes.end(), [] (const GhostPass& p) { return p.pos >= 1.0f; }),
                  passes.end());
}
