// Painting the field: the time axis and its warp around held grips, the lens
// points, the sky of the day, stars, sun and moon, haze and fog, lightning,
// the order of the thirteen layers, particles, grain, vignette, the right
// edge's glow, the NEW WORLD button and the optional paint statistics.
//
// Message thread, or the OpenGL thread under the message-thread lock. Reads
// the world's atomics once each per frame and tolerates values from
// different audio blocks. Painting into the frame builds no paths for the
// lanes (they go by pixel columns); through a Graphics (OpenGL, tests) the
// lanes are still stroked as paths.
#include "field/WorldCanvas.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::String fixed (double value, int decimals)
{
    return juce::String (core::util::formatFixed (value, decimals));
}

// Adds the opaque alpha byte, so callers write 0xC8D8F2 and get 0xFFC8D8F2.
juce::Colour rgb (juce::uint32 v)
{
    return juce::Colour (0xFF000000u | v);
}

// The day phase of the heard moment when no row gives it.
float dayPhaseFromClock (const halc::World& world, double newest, double lead, double rate)
{
    // A day lasts 480 seconds and dayOffset is a fraction of it. With offset 0.25 and 60 seconds
    // heard since the reseed, this is 120 + 60 = 180, a phase of 0.375.
    const double seconds = (double) world.dayOffset.load (std::memory_order_relaxed) * 480.0
                           + (newest - lead - (double) world.reseedSample.load (std::memory_order_relaxed)) / rate;
    double p = std::fmod (seconds, 480.0);
    // fmod keeps the sign, and the heard moment can precede the reseed while older sound still
    // plays. Then -30 becomes 450, late in the previous day.
    if (p < 0.0)
        p += 480.0;
    // A zero sample rate ends up here as NaN, and midnight's phase 0 stands in.
    return std::isfinite (p) ? (float) (p / 480.0) : 0.0f;
}
} // namespace

// Maps a sample time to x. The plain axis is a straight line ending at the newest sample. The
// warped one pins the held moment to heldX and the heard moment to heardX, stretches the time
// between them, and keeps the plain slope outside. The amount then blends the two, so a grip can
// ease in and out.
float WorldCanvas::WarpMap::xOf (double t) const noexcept
{
    const double p = pxPerSample;
    const double plain = newestX - (newestTime - t) * p;
    if (! warped || amount <= 0.001f)
        return (float) plain;

    const double a = heldTime, b = heardTime, xa = heldX, xb = heardX;
    double w;
    if (a <= b)
    {
        if (t <= a)
            w = xa - (a - t) * p;
        else if (t <= b)
            w = xa + (xb - xa) * (t - a) / std::max (b - a, 1.0);
        else
            w = xb + (t - b) * p;
    }
    else
    {
        // The held moment now lies after the heard one, so the pins swap roles. If heldX is left
        // of heardX, the middle stretch runs backwards, which is the fold firstVisibleRow has to
        // allow for.
        if (t <= b)
            w = xb - (b - t) * p;
        else if (t <= a)
            w = xb + (xa - xb) * (t - b) / std::max (a - b, 1.0);
        else
            w = xa + (t - a) * p;
    }
    // With the plain place at 600, the warped one at 400 and an amount of 0.5, the result is 500.
    return (float) (plain + (w - plain) * amount);
}

// Collects the time axis for one agent. The plain part is filled first because it is all that an
// idle grip needs, and the held moment is added for an active one.
WorldCanvas::WarpMap WorldCanvas::makeWarpMap (int agent, float width) const
{
    const double rate = world.sampleRate.load (std::memory_order_relaxed);
    const double newest = (double) world.renderedSamples.load (std::memory_order_relaxed);
    const double lead = world.playPosition.load (std::memory_order_relaxed);

    WarpMap m;
    m.newestTime = newest;
    m.newestX = width;
    m.pxPerSample = (float) (width / 29.0 / rate);
    m.heardTime = newest - lead;
    // Must agree with the NOW line, so it comes from the same method. A lane's heard moment then
    // stays on that line however far the grip bends the rest.
    m.heardX = nowX (width);

    const auto& slot = world.grips[juce::jlimit (0, halc::World::numStems - 1, agent)];
    if (slot.shownState.load (std::memory_order_relaxed) == 0)
        return m;

    m.warped = true;
    m.amount = slot.shownMix.load (std::memory_order_relaxed);
    m.heldTime = slot.shownReadPos.load (std::memory_order_relaxed);
    // Without a finger on this agent the held moment stays at its plain place. A finger with
    // weight on it takes over below, and with several the last one visited decides.
    m.heldX = (float) (width - (newest - m.heldTime) * m.pxPerSample);
    for (const auto& [source, finger] : fingers)
        if (finger.weights[agent] > 0.0f)
            m.heldX = finger.pos.x;
    // Keeps the pinned moment on the canvas and two pixels short of the right edge, even when the
    // finger is dragged outside.
    m.heldX = m.heldX < 0.0f ? 0.0f : std::min (m.heldX, width - 2.0f);
    return m;
}

// Finds by bisection the first row at or right of minX, counting from the oldest. If the whole
// searched stretch lies further left it returns the end of that stretch, so callers must still
// test x for the rows they get.
int WorldCanvas::firstVisibleRow (const WarpMap& map, float minX) const noexcept
{
    // Old rows map monotonically: on the plain axis, and on a warped one up
    // to the earlier of the held and heard moments. Beyond that a warp can
    // fold rows back, so the search stops there and the painters clip by x.
    int searchEnd = rowCount;
    // The same condition under which xOf bends the axis; the two must change together, or the
    // search would run over rows that are out of order.
    if (map.warped && map.amount > 0.001f)
    {
        const double limit = std::min (map.heldTime, map.heardTime);
        int lo = 0, hi = rowCount;
        while (lo < hi)
        {
            const int mid = (lo + hi) / 2;
            // Moves past rows ending at or before the limit, so lo ends as the count of rows in
            // the part that cannot fold.
            if (rowEndSample (mid) <= limit)
                lo = mid + 1;
            else
                hi = mid;
        }
        searchEnd = lo;
    }

    int lo = 0, hi = searchEnd;
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (map.xOf (rowEndSample (mid)) < minX)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

juce::Point<float> WorldCanvas::lensDisplace (juce::Point<float> p) const noexcept
{
    return lensDisplace (p, lensPts);
}

// Pulls a point towards each lens with a slight turn, and drags it along with the lens's velocity.
// Each lens works on the point as the previous one left it, so their order matters slightly.
juce::Point<float> WorldCanvas::lensDisplace (juce::Point<float> p, const std::vector<LensPt>& lens) noexcept
{
    for (const auto& L : lens)
    {
        const auto d = p - L.pos;
        // The pull falls off as a bell curve: at 48 pixels and weight 1, g is exp(-0.5), about
        // 0.61. A point 48 pixels to the right of a still lens then moves about 8.7 pixels left
        // and 2.9 up. Below 0.01, near 146 pixels, the lens is ignored.
        const float g = std::exp (-(d.x * d.x + d.y * d.y) / 4608.0f) * L.weight;
        if (g >= 0.01f)
            p = p - juce::Point<float> (0.3f * d.x - 0.1f * d.y, 0.3f * d.y + 0.1f * d.x) * g + L.velocity * (0.45f * g);
    }
    return p;
}

//==============================================================================

void WorldCanvas::paint (juce::Graphics& g)
{
    const PaintTiming timing (*this);
    const double t0 = paintStatsOn ? nowMs() : 0.0;
    paintScale = halc::physicalScale (g);
    // Stays negative when paintLayers had too few rows to draw lanes, which keeps such frames out
    // of the statistics.
    double tetherMs = -1.0;
    if (glDrawsSky())
        tetherMs = paintLayers (g);
    else
    {
        // The frame at device pixels, copied whole: no layer is resampled.
        frameOffset = halc::deviceFraction (*this, paintScale);

        // Rounds up so that a partly covered device pixel has room. The 0.001 absorbs float error,
        // so 1000.0001 gives 1000 and not a spare column. An image needs at least one pixel each
        // way, hence the lower bound.
        const int w = std::max (1, (int) std::ceil ((float) getWidth() * paintScale + frameOffset.x - 0.001f));
        const int h = std::max (1, (int) std::ceil ((float) getHeight() * paintScale + frameOffset.y - 0.001f));
        // Reallocated when the pixel size changes and otherwise reused. It is not cleared, so each
        // frame depends on the sky being painted over the old one first.
        if (frameImage.getWidth() != w || frameImage.getHeight() != h)
            frameImage = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        {
            // The inner block ends this Graphics before the image is copied out. intoFrame and
            // frameClip describe the frame's own pixels and hold while the layers are painted into
            // it.
            juce::Graphics frame (frameImage);
            frame.addTransform (juce::AffineTransform::scale (paintScale).translated (frameOffset));
            intoFrame = true;
            frameClip = frameImage.getBounds();
            tetherMs = paintLayers (frame);
            intoFrame = false;
        }
        const double mark = paintStatsOn ? nowMs() : 0.0;
        const juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // The exact inverse of the frame's transform. At scale 1.5 and offset 0.25, frame pixel
        // 100 goes to logical 66.5, which the screen's scale takes back to the same pixel. That is
        // why the low resampling quality costs nothing.
        g.drawImageTransformed (frameImage, juce::AffineTransform::translation (-frameOffset)
                                                .scaled (1.0f / paintScale));
        if (paintStatsOn && tetherMs >= 0.0)
            phaseMs[12] += nowMs() - mark; // the copy ends the last phase
    }

    if (paintStatsOn && tetherMs >= 0.0)
    {
        const double now = nowMs();
        statPaintMs += now - t0;
        statTetherMs += tetherMs;
        for (float glow : agentGlow)
            statGlowMax = std::max (statGlowMax, glow);
        // Totals gather over 60 counted frames before a report empties them.
        if (++statFrames >= 60)
            reportStats (now);
    }
}

// Paints back to front in logical coordinates and returns the milliseconds spent in the focus
// passes. It returns -1 when there are fewer than two rows, and 0 when statistics are off.
double WorldCanvas::paintLayers (juce::Graphics& g)
{
    const auto& theme = halc::Col::currentRef();
    const float W = (float) getWidth(), H = (float) getHeight();
    const int n = rowCount;
    const bool softwareSky = ! glDrawsSky();

    const double rate = world.sampleRate.load (std::memory_order_relaxed);
    const double newest = (double) world.renderedSamples.load (std::memory_order_relaxed);
    const double lead = world.playPosition.load (std::memory_order_relaxed);

    // The day: 1 at midday, 0 at midnight.
    const float dayPhase = n > 0 ? rows[(size_t) n - 1].dayFrac : dayPhaseFromClock (world, newest, lead, rate);
    const float s = canvasDaylight (dayPhase);

    if (softwareSky)
        drawSky (g, theme.skyNight.interpolatedWith (theme.skyDay, s), W, H);

    // The button is still drawn and its rectangle set, so a new world can be asked for before
    // there is any history to show.
    if (n < 2)
    {
        g.setFont (core::HudTheme::plainFont (10.0f));
        drawHud (g, W);
        return -1.0;
    }

    // Built once for the frame, so the main pass and the later focus pass of an agent bend in the
    // same way.
    WarpMap maps[halc::World::numStems];
    for (int k = 0; k < halc::World::numStems; ++k)
        maps[k] = makeWarpMap (k, W);
    const auto& windMap = maps[halc::agentIndex (halc::Agent::wind)];
    const auto& rainMap = maps[halc::agentIndex (halc::Agent::rain)];

    // Must be rebuilt before the lanes and particles, which are displaced by these points. Fingers
    // count fully, play touches at 0.6 without drag, and ghosts by their fading alpha.
    lensPts.clear();
    for (const auto& [source, f] : fingers)
        lensPts.push_back ({ f.pos, f.velocity, 1.0f });
    for (const auto& [source, t] : playTouches)
        lensPts.push_back ({ t.pos, {}, 0.6f });
    for (const auto& ghost : ghosts)
        lensPts.push_back ({ ghost.pos, ghost.velocity, ghost.alpha });

    const auto& newestRow = rows[(size_t) n - 1];
    if (softwareSky)
    {
        // Stars: the same field every frame.
        const float night = 1.0f - s;
        if (night > 0.15f)
        {
            // Starts from zero at the threshold, so stars fade in instead of popping up; full
            // night gives 0.425.
            const float k = (night - 0.15f) * 0.5f;
            // The fixed seed makes each star depend on the order of the draws below. Adding,
            // removing or moving a nextFloat call rearranges the whole field.
            juce::Random stars (358949);
            for (int i = 0; i < 70; ++i)
            {
                const float x = stars.nextFloat() * W;
                const float y1 = stars.nextFloat();
                // The product of two random numbers favours small values, which crowds the stars
                // towards the top and leaves them sparse near 55 percent of the height.
                const float y = y1 * stars.nextFloat() * 0.55f * H;
                const float twinkle = 0.6f + 0.4f * std::sin (2.399f * (float) i + 0.15f * windPhase);
                const float brightness = std::max (0.0f, (0.35f + 0.65f * stars.nextFloat()) * twinkle * k);
                const float r = 0.7f + 0.9f * stars.nextFloat();
                g.setColour (canvasAlpha (juce::Colours::white, brightness));
                g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
            }
        }

        // The sun by day, the moon by night.
        const bool sun = s > 0.5f;
        // Closeness to midday for the sun or midnight for the moon, from 0.5 at the changeover to
        // 1. The body climbs from 0.18 H to 0.06 H accordingly.
        const float f = sun ? s : 1.0f - s;
        const float cx = W * (0.5f + 0.42f * std::sin (twoPi * dayPhase));
        const float cy = H * (0.3f - 0.24f * f);
        const auto body = rgb (sun ? 0xFFF0C8u : 0xCFD8EAu);
        const float glow = 0.1f * f + 0.05f;
        drawGlow (g, sunGlow, body, 60.0f, 1.0f, cx, cy, glow);
        g.setColour (canvasAlpha (body, 2.2f * glow));
        g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);

        // Haze above the wind.
        const float y = canvaslanes::windCentre (newestRow, H);
        const float v = blendedWind (newestRow);
        const auto haze = theme.windDeep.interpolatedWith (theme.wind, newestRow.windCut);
        // When the wind runs high the haze would begin above the canvas. With y at 0.1 H it starts
        // at 0 rather than -0.15 H and keeps its height of 0.3 H.
        const float top = std::max (0.0f, y - 0.25f * H);
        drawHaze (g, haze, 0.1f + 0.1f * v, y + 0.05f * H, y - 0.25f * H, top, top + 0.3f * H, W);

        // These banks go behind the lanes; the front ones follow after the particles.
        drawFog (g, W, H, false);
    }

    // The phase clock.
    double mark = paintStatsOn ? nowMs() : 0.0;
    double tetherMs = 0.0;
    // Charges the time since the previous call to the given phase and restarts the clock. A layer
    // moved past one of these calls is therefore counted under another phase. Phase 9, the focus
    // passes, is also kept as the return value.
    const auto closePhase = [&] (int phase) {
        if (! paintStatsOn)
            return;
        const double now = nowMs();
        phaseMs[phase] += now - mark;
        if (phase == 9)
            tetherMs = now - mark;
        mark = now;
    };
    closePhase (0);

    float levels[halc::World::numStems];
    for (int k = 0; k < halc::World::numStems; ++k)
        levels[k] = canvasLevelFactor (world.levelControls[k].load (std::memory_order_relaxed));
    const float windF = levels[halc::agentIndex (halc::Agent::wind)], rainF = levels[halc::agentIndex (halc::Agent::rain)], insectF = levels[halc::agentIndex (halc::Agent::insects)], waterF = levels[halc::agentIndex (halc::Agent::water)], horizonF = levels[halc::agentIndex (halc::Agent::horizon)];

    // Lightning bolts: each row seeds its own bolt, so a bolt keeps its shape
    // while it scrolls.
    layerAlpha = rainF;
    // Starts 20 pixels outside the canvas because a bolt wanders sideways and may reach in from
    // there.
    for (int i = firstVisibleRow (rainMap, std::max (layerMinX, -20.0f)); i < n; ++i)
    {
        const auto& row = rows[(size_t) i];
        if (! (row.flash >= 0.72f && row.strikeDistance <= 0.45f))
            continue;
        const float xr = rainMap.xOf (rowEndSample (i));
        if (xr < -20.0f)
            continue;
        const float yEnd = canvaslanes::rainY (row, H);
        // The seed is the row's running number, not its index. With rowsEnd 5000, n 1000 and i 990
        // it is 4990; ten rows later the same row has i 980 and rowsEnd 5010, which gives 4990
        // again.
        juce::Random r (rowsEnd - n + i);
        const float x0 = xr + r.nextFloat() * 12.0f - 6.0f;
        const int m = 6 + r.nextInt (3);
        juce::Path bolt;
        float x = x0;
        bolt.startNewSubPath (x0, 0.0f);
        for (int j = 1; j <= m; ++j)
        {
            x += (r.nextFloat() - 0.5f) * 34.0f;
            const float y = (float) j * yEnd / (float) m;
            bolt.lineTo (x, y);
            // Half of the bolts fork at the middle joint. The new sub-path returns to the joint,
            // so the main stroke goes on from there and not from the branch's tip.
            if (j == m / 2 && r.nextFloat() < 0.5f)
            {
                bolt.lineTo (x + (r.nextFloat() - 0.5f) * 60.0f, y + 30.0f);
                bolt.startNewSubPath (x, y);
            }
        }
        // Both factors run from 0 to 1 within the limits tested above. Flash 0.86 at distance
        // 0.225 gives 0.5 for each, so the thin core gets 0.55 * 0.5 * 0.5, about 0.14, before the
        // rain level. A bolt thus fades in from nothing at either limit.
        const float a = (row.flash - 0.72f) / 0.28f;
        const float b = row.strikeDistance / 0.45f;
        const auto ink = rgb (0xEAF2FFu);
        g.setColour (canvasAlpha (ink, 0.1f * a * (1.0f - b) * layerAlpha));
        g.strokePath (bolt, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour (canvasAlpha (ink, 0.55f * a * (1.0f - b) * layerAlpha));
        g.strokePath (bolt, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The sky lit by the flash heard now.
    if (softwareSky)
    {
        // Taken from the heard row, so the sky lights up with the sound and not when the flash is
        // rendered.
        const auto& row = rows[(size_t) heardRowIndex()];
        if (row.flash > 0.05f)
        {
            const auto [m, w] = canvasThunder (row, world.liveLevels[2].load (std::memory_order_relaxed),
                                               world.liveLevels[3].load (std::memory_order_relaxed));
            fillCanvas (g, rgb (0xDCE8FFu), std::max (0.0f, m * m * (1.2f - w) * 0.07f) * layerAlpha, W, H);
        }
    }

    layerAlpha = horizonF;
    drawHorizon (g, maps[halc::agentIndex (halc::Agent::horizon)], H);

    // Flash columns: the light of every row gathered per pixel column, and
    // each column lit once.
    layerAlpha = rainF;
    const float rowWidth = (float) (W / (rowsPerSecond * 29.0));
    // One entry per device column, sized by the same rounding as the frame's width. Refilling with
    // 1 keeps the previous frame's light out of this one.
    columnLight.resize ((size_t) std::max (1, (int) std::ceil (W * paintScale + frameOffset.x - 0.001f)));
    std::fill (columnLight.begin(), columnLight.end(), 1.0f);
    for (int i = firstVisibleRow (rainMap, std::max (layerMinX, -4.0f)); i < n; ++i)
    {
        const auto& row = rows[(size_t) i];
        const float x = rainMap.xOf (rowEndSample (i));
        if (row.flash < 0.03f || x < -4.0f)
            continue;
        const float alpha = row.flash * row.flash * (0.9f - 0.5f * row.strikeDistance) * 0.3f * layerAlpha;
        // Each row covers 1.2 row widths, so neighbours overlap and leave no dark gaps. A value
        // that is not finite is turned into 0 before it can reach the shared columns.
        addColumnLight (x - 0.6f * rowWidth, x + 0.6f * rowWidth, std::isfinite (alpha) ? alpha : 0.0f);
    }
    drawColumnLight (g, rgb (0xC8D8F2u), W, H);
    closePhase (1);

    layerAlpha = rainF;
    drawRainBlob (g, rainMap, H);
    closePhase (2);
    layerAlpha = windF;
    drawWind (g, windMap, H);
    closePhase (3);
    layerAlpha = waterF;
    drawWater (g, maps[halc::agentIndex (halc::Agent::water)], H);
    closePhase (4);
    layerAlpha = rainF;
    // Kept apart from the rain's body so that the hits land on top of the wind and water.
    drawRainHits (g, rainMap, H);
    closePhase (5);
    layerAlpha = insectF;
    drawInsects (g, maps[halc::agentIndex (halc::Agent::insects)], H);
    closePhase (6);
    // Particles carry their own level factor below, so the insects' level must not be left behind
    // for what follows.
    layerAlpha = 1.0f;

    // Particles; with the atmosphere drawing, only rain drops and splashes.
    for (const auto& pt : particles)
    {
        if (! softwareSky && pt.kind != 0 && pt.kind != 4)
            continue;
        const auto p = lensDisplace ({ pt.x, pt.y });
        // The share of life left, 1 when fresh and 0 at the end. A particle without a lifetime
        // counts as spent, which also avoids dividing by zero.
        const float lf = pt.maxLife > 0.0f ? juce::jlimit (0.0f, 1.0f, pt.life / pt.maxLife) : 0.0f;
        const float factor = pt.kind == 0 || pt.kind == 4 ? rainF
                           : pt.kind == 1                 ? windF
                           : pt.kind == 2                 ? waterF
                           : pt.kind == 3                 ? insectF
                                                          : 1.0f;
        const float a = lf * factor;
        const float sz = pt.size;
        switch (pt.kind)
        {
            case 0:
            {
                // The streak's upper end leans back against the sideways speed. Its lower half is
                // drawn three times as strong as the upper, so the drop seems to have a head and a
                // tail.
                const juce::Point<float> q (p.x - 0.03f * pt.vx, p.y - sz);
                const auto mid = (q + p) * 0.5f;
                g.setColour (canvasAlpha (theme.rain, 0.09f * a));
                g.drawLine (q.x, q.y, mid.x, mid.y, 1.0f);
                g.setColour (canvasAlpha (theme.rain, 0.27f * a));
                g.drawLine (mid.x, mid.y, p.x, p.y, 1.0f);
                break;
            }
            case 1:
            {
                const float dy = 3.0f * std::sin (pt.phase);
                g.setColour (canvasAlpha (theme.wind, 0.1f * a));
                g.drawLine (p.x, p.y + dy, p.x + sz, p.y + 0.4f * dy, 1.4f);
                break;
            }
            case 2:
                g.setColour (canvasAlpha (theme.water, 0.5f * a));
                g.fillEllipse (p.x - sz, p.y - sz, 2.0f * sz, 2.0f * sz);
                break;
            case 3:
            {
                const float t = 0.45f + 0.55f * (0.5f + 0.5f * std::sin (pt.phase));
                if (fireflySprite.isValid())
                {
                    g.setOpacity (juce::jlimit (0.0f, 1.0f, 0.35f * a * t));
                    g.drawImage (fireflySprite, { p.x - 4.0f * sz, p.y - 4.0f * sz, 8.0f * sz, 8.0f * sz });
                    // Opacity stays on the Graphics, so it is put back before the next shape.
                    g.setOpacity (1.0f);
                }
                g.setColour (canvasAlpha (theme.insectsBright, 0.9f * a * t));
                g.fillEllipse (p.x - 0.5f * sz, p.y - 0.5f * sz, sz, sz);
                break;
            }
            case 4:
            {
                // The ring opens from 1.5 to 8.5 pixels as life runs out, and is flattened to 35
                // percent of its width to look as if it lay on a surface.
                const float r = (1.0f - lf) * 7.0f + 1.5f;
                g.setColour (canvasAlpha (theme.rain, 0.35f * a));
                g.drawEllipse (p.x - r, p.y - 0.35f * r, 2.0f * r, 0.7f * r, 1.0f);
                break;
            }
            case 5:
                g.setGradientFill (juce::ColourGradient (canvasAlpha (pt.colour, 0.4f * lf), p.x, p.y, canvasAlpha (pt.colour, 0.0f),
                                                         p.x + 3.0f * sz, p.y, true));
                g.fillEllipse (p.x - 3.0f * sz, p.y - 3.0f * sz, 6.0f * sz, 6.0f * sz);
                break;
            case 6:
                g.setColour (canvasAlpha (juce::Colours::white, 0.05f * lf));
                g.fillEllipse (p.x - sz, p.y - sz, 2.0f * sz, 2.0f * sz);
                break;
            default:
                break;
        }
    }
    if (softwareSky)
        drawFog (g, W, H, true);
    closePhase (7);

    drawLoopBands (g, W, H);
    drawFuture (g, W, H);
    drawSeams (g, W, H);
    closePhase (8);
    // Follows the veil on purpose: drawn earlier, the leaned-on agent would be dimmed along with
    // the rest of the future.
    drawFocusPasses (g, maps, W, H);
    closePhase (9);
    drawTouches (g, W, H);
    closePhase (10);

    // Grain wanders by whole pixels from frame to frame; the vignette and
    // the right edge's glow (one cached layer, so the glow is counted here).
    int ox = 0, oy = 0;
    // A frozen canvas keeps offset 0 and draws no random numbers, so its grain holds still.
    if (grain.isValid() && ! frozen)
    {
        ox = rng.nextInt (128);
        oy = rng.nextInt (128);
    }
    drawGrainAndVignette (g, ox, oy, W, H);
    closePhase (11);

    g.setFont (core::HudTheme::plainFont (10.0f));
    drawHud (g, W);
    closePhase (12);
    return tetherMs;
}

// Sets newWorldRect anew on each paint, so the button keeps 12 pixels from the right edge as the
// width changes. The flash raises the fill from 0.08 to 0.38 and the caption from 0.4 to 0.85.
void WorldCanvas::drawHud (juce::Graphics& g, float width)
{
    newWorldRect = { (int) width - 106, 8, 94, 22 };
    g.setColour (canvasAlpha (halc::Col::currentRef().windBright, 0.08f + 0.3f * newWorldFlash));
    g.fillRoundedRectangle (newWorldRect.toFloat(), 4.0f);
    g.setColour (canvasAlpha (juce::Colours::white, 0.4f + 0.45f * newWorldFlash));
    g.drawText ("NEW WORLD", newWorldRect, juce::Justification::centred, true);
}

void WorldCanvas::drawFog (juce::Graphics& g, float width, float height, bool front)
{
    if (rowCount < 1)
        return;
    const auto& row = rows[(size_t) rowCount - 1];
    const float fog = canvasFog (row);
    // The negated test also stops a fog value that is NaN.
    if (! (fog >= 0.05f))
        return;

    const int count = front ? 4 : 6;
    const float base = front ? 0.8f : 0.34f;
    const float bankAlpha = (front ? 0.045f : 0.075f) * fog;
    const float speed = front ? 1.6f : 1.0f;
    const auto colour = rgb (front ? 0x9FC8C0u : 0x6F92A8u);
    for (int i = 0; i < count; ++i)
    {
        const float a = windPhase * speed * 0.01f + 2.399f * (float) i;
        // Banks wrap over a span 400 pixels wider than the canvas, shifted so that they turn round
        // 200 pixels outside either edge. At width 1000 a drift of 1450 wraps to 50 and lands at
        // -150.
        const float x = std::fmod (40.0f * a + width * (float) i / (float) count, width + 400.0f) - 200.0f;
        const float y = height * base + 0.06f * height * std::sin (a);
        const float rx = width * (0.24f + 0.1f * std::sin (0.7f * a + (float) i));
        // The six back banks use entries 0 to 5 and the four front ones 6 to 9, so the counts
        // above and this offset must change together.
        drawGlow (g, fogGlows[(front ? 6 : 0) + i], colour, rx, 0.35f, x, y, bankAlpha);
    }
}

//==============================================================================
// Paint statistics

juce::String WorldCanvas::statsLine (double framesPerSecond) const
{
    // Averages are per counted frame; the lower bound allows a line to be built before any frame
    // has been counted.
    const int frames = std::max (1, statFrames);
    juce::String line;
    line << "frames " << statFrames << " fps " << fixed (framesPerSecond, 1) << " blits "
         << statBlits / frames << " paint " << fixed (statPaintMs / frames, 2) << " ms tether "
         << fixed (statTetherMs / frames, 2) << " ms glowMax " << fixed (statGlowMax, 2)
         << " fingers " << (int) fingers.size() << " play " << (int) playTouches.size() << " rows " << rowCount
         << " |";
    for (int i = 0; i < numPhases; ++i)
        line << " " << phaseNames[i] << " " << fixed (phaseMs[i] / frames, 1);
    // What the other views painted per canvas frame meanwhile.
    line << " | rail " << fixed (statViewMs[halc::PaintLedger::rail] / frames, 1) << " strip "
         << fixed (statViewMs[halc::PaintLedger::strip] / frames, 1) << " topbar "
         << fixed (statViewMs[halc::PaintLedger::topBar] / frames, 1);
    return line;
}

void WorldCanvas::reportStats (double now)
{
    // The first report has no earlier one to measure from and shows 0. Later, 60 frames in 1500 ms
    // give 40 frames per second.
    const double framesPerSecond = statLastReportMs > 0.0 ? statFrames * 1000.0 / std::max (now - statLastReportMs, 1.0)
                                                          : 0.0;
    statLastReportMs = now;
    // The line has to be built before the totals are cleared, since statsLine reads them directly.
    const auto line = statsLine (framesPerSecond);
    statBlits = 0;
    for (auto& ms : phaseMs)
        ms = 0.0;
    for (auto& ms : statViewMs)
        ms = 0.0;

    if (paintStatsPath.isNotEmpty())
    {
        // JUCE opens an existing file at its end, so reports add up line by line. A relative path
        // starts from the working directory, and a file that cannot be opened costs the line but
        // the totals are still reset.
        juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (paintStatsPath), 16384);
        if (out.openedOk())
            out.writeText (line + "\n", false, false, "\n");
    }
    statFrames = 0;
    statPaintMs = statTetherMs = 0.0;
    statGlowMax = 0.0f;
}
