// What the field draws over its lanes: held loops, the future veil with the
// NOW line and a marker for every voice heard now, the seams where a new
// world or seed began, the focus passes that draw the leaned-on agent again,
// and the ripples, coasts, fingers with their threads, and play touches.
//
// Painting threads (see CanvasPaint.cpp).
#include "field/WorldCanvas.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"

#include <algorithm>
#include <cmath>

// The newest rendered sample lies at the right edge and 29 seconds span the width, so the heard
// moment sits left of the edge by the lead. At width 1160 and a lead of two seconds, x is 1160 - 2
// * 40 = 1080. The sample rate must not be zero.
float WorldCanvas::nowX (float width) const noexcept
{
    const double rate = world.sampleRate.load (std::memory_order_relaxed);
    const double lead = world.playPosition.load (std::memory_order_relaxed);
    return (float) (width - (lead / rate) * (width / 29.0));
}

// Marks the stretch held between the outermost fingers of each looping stem. Fingers at x 200 and
// 500 give a 300 pixel band with a stronger one-pixel line at either end.
void WorldCanvas::drawLoopBands (juce::Graphics& g, float, float H)
{
    if (fingers.empty())
        return;
    for (int k = 0; k < halc::World::numStems; ++k)
    {
        if (! world.grips[k].loop.load (std::memory_order_relaxed))
            continue;
        // Starting from inverted extremes lets the first matching finger set both ends. With no
        // match lo stays above hi, which the test below rejects.
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (const auto& [source, f] : fingers)
            if (f.weights[k] > 0.0f || f.rangeAgent == k)
            {
                lo = std::min (lo, f.pos.x);
                hi = std::max (hi, f.pos.x);
            }
        // One finger gives lo equal to hi and so no band; it takes two at different x.
        if (! (lo < hi))
            continue;
        const auto ink = inkOf (k);
        fillArea (g, { lo, 0.0f, hi - lo, H }, ink.withAlpha ((juce::uint8) 0x12));
        fillArea (g, { lo, 0.0f, 1.0f, H }, ink.withAlpha ((juce::uint8) 0x40));
        fillArea (g, { hi, 0.0f, 1.0f, H }, ink.withAlpha ((juce::uint8) 0x40));
    }
}

void WorldCanvas::drawFuture (juce::Graphics& g, float W, float H)
{
    const auto& theme = halc::Col::currentRef();
    const float x = nowX (W);
    // With no lead the NOW line falls on the right edge and there is nothing to veil.
    if (x < W)
        fillArea (g, { x, 0.0f, W - x, H }, theme.bgDeep.withAlpha ((juce::uint8) 0x61));

    const bool playing = world.playingApplied.load (std::memory_order_relaxed);
    float markerScale = 1.0f;
    if (playing)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.drawLine (x, 0.0f, x, H, 1.2f);
        // This second colour is for the caption drawn further down, which is stronger than the
        // line itself. The stopped branch sets its caption colour the same way.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x47));
    }
    else
    {
        if (H >= 0.1f)
        {
            const float dashes[] = { 5.0f, 7.0f };
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
            g.drawDashedLine ({ x, 0.0f, x, H }, dashes, 2, 1.2f);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x9E));
        markerScale = 0.35f;
    }
    g.setFont (core::HudTheme::plainFont (10.0f));
    g.drawText (playing ? "NOW" : "STOPPED", juce::Rectangle<int> ((int) x + 5, (int) H - 18, 60, 12),
                juce::Justification::centredLeft, true);

    // The markers read a row, so the line and caption above are all an empty history gets.
    if (rowCount < 1)
        return;
    // Strength and the playing state multiply into one alpha for the glow, the coloured dot and
    // its white core. At strength 1 the dot has alpha 0.85 while playing and about 0.3 when
    // stopped, so markers stay faintly visible in a stopped world.
    const auto marker = [this, &g, x, markerScale] (float y, int agent, float strength) {
        const float a = strength * markerScale;
        const auto colour = inkOf (agent);
        drawGlow (g, markerGlows[agent], colour, 28.0f, 1.0f, x, y, juce::jlimit (0.0f, 1.0f, 0.5f * a));
        g.setColour (canvasAlpha (colour, 0.85f * a));
        g.fillEllipse (x - 3.2f, y - 3.2f, 6.4f, 6.4f);
        g.setColour (canvasAlpha (juce::Colours::white, 0.6f * a));
        g.fillEllipse (x - 1.6f, y - 1.6f, 3.2f, 3.2f);
    };
    // The heard row, not the newest, gives heights and strengths, so the dots agree with the sound
    // at the NOW line rather than with what is already rendered ahead of it.
    const auto& row = rows[(size_t) heardRowIndex()];
    // Wind and water have a floor and no threshold, so their markers remain in a calm: wind runs
    // from 0.4 to 1 as its blend goes from 0 to 1. The other voices must pass a threshold first.
    marker (canvaslanes::windY (row, H), 0, 0.4f + 0.6f * blendedWind (row));
    if (row.rainfall > 0.05f)
        marker (canvaslanes::rainY (row, H), 1, row.rainfall);
    for (int j = 0; j < 8; ++j)
        if (row.insectGlow[j] > 0.25f)
            marker (canvaslanes::insectY (row, j, H), 2, 0.7f * row.insectGlow[j]);
    marker (canvaslanes::waterY (row, H), 3, 0.3f + 0.7f * row.waterFlow);
    // Train and car are tested separately and share the horizon's ink and glow, so both markers
    // show when two passes overlap.
    if (row.trainLevel > 0.05f)
        marker (canvaslanes::passY (row.trainProgress, H), 4, 0.5f + 0.5f * row.trainLevel);
    if (row.carLevel > 0.05f)
        marker (canvaslanes::passY (row.carProgress, H), 4, 0.4f + 0.6f * row.carLevel);
}

void WorldCanvas::drawSeams (juce::Graphics& g, float W, float H)
{
    const auto& theme = halc::Col::currentRef();
    const double rate = world.sampleRate.load (std::memory_order_relaxed);
    const double newest = (double) world.renderedSamples.load (std::memory_order_relaxed);
    g.setFont (core::HudTheme::plainFont (10.0f));
    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = rows[(size_t) i];
        if (! row.worldMark)
            continue;
        // Seams use the plain time axis, without the warp that a held grip puts on the lanes. They
        // therefore keep scrolling evenly while a lane is bent.
        const auto x = (float) (W - (newest - rowEndSample (i)) * W / 29.0 / rate);
        if (x < -12.0f)
            continue;
        // The tint fades out over 46 pixels towards the newer side, so the sharp line marks the
        // start of the new stretch.
        g.setGradientFill (juce::ColourGradient (theme.windBright.withAlpha ((juce::uint8) 0x24), x, 0.0f,
                                                 theme.windBright.withAlpha ((juce::uint8) 0), x + 46.0f, 0.0f, false));
        g.fillRect (x, 0.0f, 46.0f, H);
        g.setColour (theme.windBright.withAlpha ((juce::uint8) 0x8C));
        g.drawLine (x, 0.0f, x, H, 1.4f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        // Ids below 0x80 name a world and are capped at 5 to stay within the names used here: 3
        // gives name 3, 9 gives name 5. From 0x80 up the caption is the general one.
        const juce::String caption = row.worldMarkId < 0x80 ? juce::String (halc::worldName (std::min<int> (row.worldMarkId, 5)))
                                                            : juce::String ("NEW WORLD");
        g.drawText (caption, juce::Rectangle<int> ((int) x + 5, (int) (0.3f * H), 80, 12),
                    juce::Justification::centredLeft, true);
    }
}

// Runs after the veil, so the redrawn lanes shine through it. Each agent with enough glow is
// repeated over the future, and the strongest is also repeated over the full width. The lane
// painters take their strength and left limit from layerAlpha and layerMinX, which is why both are
// set before each call and put back afterwards.
void WorldCanvas::drawFocusPasses (juce::Graphics& g, const WarpMap* maps, float W, float H)
{
    int best = -1;
    // The floor doubles as the threshold: without a glow above 0.02 there is no strongest agent.
    // The strict comparison lets the lower index win a tie.
    float bestGlow = 0.02f;
    for (int k = 0; k < 5; ++k)
        if (agentGlow[k] > bestGlow)
            best = k, bestGlow = agentGlow[k];

    // Rain needs two calls because its body and its hits are separate layers. Whatever is not
    // named here falls to the horizon.
    const auto drawAgent = [&] (int k) {
        switch (k)
        {
            case halc::agentIndex (halc::Agent::wind): drawWind (g, maps[halc::agentIndex (halc::Agent::wind)], H); break;
            case halc::agentIndex (halc::Agent::rain):
                drawRainBlob (g, maps[halc::agentIndex (halc::Agent::rain)], H);
                drawRainHits (g, maps[halc::agentIndex (halc::Agent::rain)], H);
                break;
            case halc::agentIndex (halc::Agent::insects): drawInsects (g, maps[halc::agentIndex (halc::Agent::insects)], H); break;
            case halc::agentIndex (halc::Agent::water): drawWater (g, maps[halc::agentIndex (halc::Agent::water)], H); break;
            default: drawHorizon (g, maps[halc::agentIndex (halc::Agent::horizon)], H); break;
        }
    };

    const float x = nowX (W);
    for (int k = 0; k < 5; ++k)
    {
        const float glow = agentGlow[k];
        // Written as a negation so that a NaN glow is skipped too.
        if (! (glow >= 0.02f))
            continue;
        const float level = canvasLevelFactor (world.levelControls[k].load (std::memory_order_relaxed));
        if (k == best)
        {
            // The agent's level control counts here as in the main pass, so a lane turned down
            // does not return at full strength. Glow 0.5 at level 0.8 gives 0.45 * 0.5 * 0.8 =
            // 0.18.
            layerAlpha = 0.45f * glow * level;
            drawAgent (k);
        }
        if (x < W - 2.0f)
        {
            const juce::Graphics::ScopedSaveState saved (g);
            // The extra pixel makes up for both truncations. With x = 100.7 and W = 200 the clip
            // starts at 100 and is 99 + 1 wide, reaching the edge; without it the last column
            // would be lost.
            const juce::Rectangle<int> future ((int) x, 0, (int) (W - x) + 1, (int) H);
            g.reduceClipRegion (future);
            // What is blended straight into the frame keeps to the same
            // clip, in its pixels as the framework rounds it.
            const auto wholeFrame = frameClip;
            if (intoFrame)
                frameClip = frameClip.getIntersection (
                    future.transformedBy (juce::AffineTransform::scale (paintScale).translated (frameOffset)));
            layerAlpha = 0.55f * glow * level;
            // Spares the painters the rows left of the NOW line. The four pixels of margin let
            // shapes that begin just before it reach in, and the clip cuts off the rest.
            layerMinX = x - 4.0f;
            drawAgent (k);
            // Both limits must be lifted before the next agent, whose full-width pass would
            // otherwise be cut to the future.
            layerMinX = -1e9f;
            frameClip = wholeFrame;
        }
    }
    // Later painters expect full strength, so the last agent's alpha must not linger.
    layerAlpha = 1.0f;
}

void WorldCanvas::drawTouches (juce::Graphics& g, float W, float H)
{
    const double now = nowMs();
    for (const auto& r : ripples)
    {
        const auto age = (float) ((now - r.startMs) / 1000.0);
        // The ring starts at 14 pixels and grows by 190 a second. After half a second it is at
        // 109; with a radius of 218 that leaves q = 0.5, a quarter of the starting alpha factor
        // and a stroke of 2 pixels.
        const float c = 14.0f + 190.0f * age;
        if (c > r.radius || r.radius <= 0.0f)
            continue;
        const float q = 1.0f - c / r.radius;
        g.setColour (canvasAlpha (r.colour, r.strength * q * q * 0.55f));
        g.drawEllipse (r.x - c, r.y - c, 2.0f * c, 2.0f * c, 1.2f + 1.6f * q);
    }

    for (const auto& coast : coasts)
    {
        const auto& t = coast.touch;
        const float r = 5.0f + 5.0f * t.strength;
        const auto ink = inkOf (t.agent);
        g.setColour (ink.withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (t.pos.x - 1.8f * r, t.pos.y - 1.8f * r, 3.6f * r, 3.6f * r);
        g.setColour (ink.withAlpha ((juce::uint8) 0xCC));
        g.drawEllipse (t.pos.x - r, t.pos.y - r, 2.0f * r, 2.0f * r, 1.4f);
    }

    const int n = rowCount;
    for (const auto& [source, f] : fingers)
    {
        const float x = f.pos.x, y = f.pos.y;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
        g.fillEllipse (x - 70.0f, y - 70.0f, 140.0f, 140.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1F));
        g.drawEllipse (x - 70.0f, y - 70.0f, 140.0f, 140.0f, 1.0f);

        if (n > 0)
        {
            // Turns the finger's x into a number of rows back from the newest, on the plain axis.
            // At three quarters of the width that is 7.25 seconds of rows. The clamp below covers
            // a finger outside the canvas or over a stretch with no rows yet.
            const auto k = std::lround ((W - x) * rowsPerSecond * 29.0 / std::max (1.0f, W));
            const auto& row = rows[(size_t) juce::jlimit (0L, (long) n - 1, (long) n - 1 - k)];
            for (int agent = 0; agent < 5; ++agent)
            {
                const float w = f.weights[agent];
                if (! (w > 0.0f))
                    continue;
                float ty = 0.0f;
                switch (agent)
                {
                    case halc::agentIndex (halc::Agent::wind): ty = canvaslanes::windY (row, H); break;
                    case halc::agentIndex (halc::Agent::rain): ty = canvaslanes::rainY (row, H); break;
                    case halc::agentIndex (halc::Agent::insects):
                    {
                        // The thread goes to whichever of the eight insect lanes lies nearest the
                        // finger; on a tie the lower lane index stays.
                        ty = canvaslanes::insectY (row, 0, H);
                        for (int j = 1; j < 8; ++j)
                        {
                            const float lane = canvaslanes::insectY (row, j, H);
                            if (std::abs (lane - y) < std::abs (ty - y))
                                ty = lane;
                        }
                        break;
                    }
                    case halc::agentIndex (halc::Agent::water): ty = canvaslanes::waterY (row, H); break;
                    default:
                    {
                        // The nearer pass in progress, else the horizon line.
                        ty = canvaslanes::horizonLine * H;
                        float nearest = std::numeric_limits<float>::max();
                        for (const auto& [level, progress] : { std::pair (row.carLevel, row.carProgress),
                                                               std::pair (row.trainLevel, row.trainProgress) })
                            if (level > 0.02f && std::abs (canvaslanes::passY (progress, H) - y) < nearest)
                            {
                                ty = canvaslanes::passY (progress, H);
                                nearest = std::abs (ty - y);
                            }
                        break;
                    }
                }
                juce::Path thread;
                thread.startNewSubPath (x, y);
                // Both ends share the same x, so the control point 12 pixels to the right is what
                // bends the thread. It bows out 6 pixels at its middle.
                thread.quadraticTo (x + 12.0f, 0.5f * (y + ty), x, ty);
                g.setColour (canvasAlpha (inkOf (agent), 0.1f + 0.3f * w));
                g.strokePath (thread, { 0.8f + 1.6f * w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
            }
        }
        // The fingertip dot comes after the threads so that it covers the point where they start.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
        g.fillEllipse (x - 2.2f, y - 2.2f, 4.4f, 4.4f);
    }

    for (const auto& [source, t] : playTouches)
    {
        // The index must be in range before the next line, since it also picks the entry in
        // markerGlows.
        const int agent = t.agent >= 0 && t.agent <= 4 ? t.agent : 2; // inkOf's insects for any other
        drawGlow (g, markerGlows[agent], inkOf (agent), 28.0f, 1.0f, t.pos.x, t.pos.y, (float) 0x4C / 255.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
        g.fillEllipse (t.pos.x - 2.6f, t.pos.y - 2.6f, 5.2f, 5.2f);
    }
}
