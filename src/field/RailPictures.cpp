// Painting the control rail: each box's pad, grid, live picture, fader,
// captions, end words, leader lines and dots, and the climate's ghost dot
// (message thread). Painting reads the rail's own copies (rows, passes, held
// clocks), the parameters, the grip slots and the output peaks; it writes
// nothing but pixels.
#include "field/ControlRail.h"

#include "field/RailInk.h"

#include "field/RailTables.h"
#include "hud/Theme.h"

#include <cmath>

namespace
{
using halc::rail::alpha;
using halc::rail::relaxed;

// Takes the alpha as a byte and does not clamp it: the cast keeps the low eight bits, so callers
// pass 0 to 255. 0x2E is 46 of 255, about 18 percent.
juce::Colour alpha8 (juce::Colour c, int a)
{
    return c.withAlpha ((juce::uint8) a);
}

// Infinity gives 0 here, not 1, so a broken peak draws nothing rather than a full column.
float finite01 (float v) noexcept
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

juce::Rectangle<float> ellipseAround (juce::Point<float> p, float r)
{
    return { p.x - r, p.y - r, 2.0f * r, 2.0f * r };
}

// Angles are radians clockwise from twelve o'clock, so negative ones lie on the left side.
void strokeArc (juce::Graphics& g, juce::Point<float> p, float radius, float from, float to, float width)
{
    // A very small puck can ask for an inner arc of no radius: the ring is at least 3.5 thick, so
    // at r = 2.7 the light arc's radius, r - t + 0.8, is already 0.
    if (radius <= 0.0f)
        return;
    juce::Path arc;
    arc.addCentredArc (p.x, p.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width));
}

void dashedLine (juce::Graphics& g, juce::Line<float> line, float on, float off, float width)
{
    const float dashes[2] = { on, off };
    g.drawDashedLine (line, dashes, 2, width);
}

// The second dot's ring puck of radius r at p.
void paintRingPuck (juce::Graphics& g, juce::Point<float> p, float r, juce::Colour ink, bool active)
{
    const auto white = juce::Colours::white, black = juce::Colours::black;
    // Two overlapping ellipses make a soft shadow, darkest where both lie. The wider one ends 0.6
    // r + 0.71 r = 1.31 r below the centre, the figure paintBox uses for the layer's downward
    // reach; change them together.
    g.setColour (alpha8 (black, 0x2E));
    g.fillEllipse (p.x - r, p.y + 0.6f * r, 2.0f * r, 0.55f * r);
    g.setColour (alpha8 (black, 0x21));
    g.fillEllipse (p.x - 1.175f * r, p.y + 0.6f * r, 2.35f * r, 0.71f * r);
    // The stroke is centred half its thickness inside r, so the ring's outer edge lands on r
    // itself. At r = 10 the thickness is 3.6, the stroke runs at 8.2 and the ring covers 6.4 to
    // 10.
    const float t = std::max (0.36f * r, 3.5f);
    g.setColour (alpha (ink.interpolatedWith (white, 0.45f), active ? 1.0f : 0.9f));
    g.drawEllipse (ellipseAround (p, r - t / 2.0f), t);
    g.setColour (alpha8 (white, 0x8C));
    strokeArc (g, p, r - t + 0.8f, -2.4f, -0.7f, 1.0f);
    g.setColour (alpha8 (black, 0x73));
    strokeArc (g, p, r - 0.8f, 0.8f, 2.4f, 1.2f);
    g.setColour (alpha8 (black, 0x66));
    g.drawEllipse (ellipseAround (p, r), 1.0f);
    if (active)
    {
        g.setColour (alpha8 (white, 0x73));
        // The outer halo ends at r + 2 plus half its 1.2 stroke, or r + 2.6; paintBox's reach
        // allows for it.
        g.drawEllipse (ellipseAround (p, r + 2.0f), 1.2f);
    }
}

// The first dot's glossy puck at p, for a pad whose dots are `inset` in.
void paintGlossPuck (juce::Graphics& g, juce::Point<float> p, float inset, juce::Colour ink, bool active)
{
    const auto white = juce::Colours::white, black = juce::Colours::black;
    // The puck scales itself up when in hand, so callers pass the resting inset, unlike
    // paintRingPuck, which is given its final radius.
    const float r = inset * (active ? 1.08f : 1.0f);
    g.setColour (alpha8 (black, 0x38));
    g.fillEllipse (p.x - r, p.y + 0.55f * r, 2.0f * r, 0.62f * r);
    g.setColour (alpha8 (black, 0x2B));
    g.fillEllipse (p.x - 1.175f * r, p.y + 0.55f * r, 2.35f * r, 0.78f * r);
    g.setColour (alpha8 (black, 0x1F));
    // The widest and lowest shadow: 1.35 r to each side and 0.55 r + 0.94 r = 1.49 r down. The
    // first dot's reach in paintBox is built on these two factors.
    g.fillEllipse (p.x - 1.35f * r, p.y + 0.55f * r, 2.7f * r, 0.94f * r);
    // A radial gradient centred up and to the left, like a highlight. Its radius is the distance
    // between the two points, about 1.54 r, so the plain ink stop at 0.42 falls about 0.65 r from
    // the highlight and the dark end colours the lower right rim.
    juce::ColourGradient gloss (alpha8 (white, 0xD9), p + juce::Point<float> (-0.28f * r, -0.36f * r), ink.darker (0.7f),
                                p + juce::Point<float> (0.6f * r, 0.9f * r), true);
    gloss.addColour (0.14, ink.interpolatedWith (white, 0.25f));
    gloss.addColour (0.42, ink);
    g.setGradientFill (gloss);
    g.fillEllipse (ellipseAround (p, r));
    g.setColour (alpha8 (black, active ? 0x59 : 0x80));
    g.drawEllipse (ellipseAround (p, r), 1.0f);
    if (active)
    {
        g.setColour (alpha8 (white, 0x73));
        g.drawEllipse (ellipseAround (p, 1.08f * inset + 2.0f), 1.2f);
    }
}

// The rain register's height on a pad (0 at the foot): the lower register
// squeezed so the upper part keeps its proportions.
float rainBand (float v) noexcept
{
    // Maps 0 to 0 and 1 to 1 with a knee at q = 0.5, where both pieces meet. For v = 0 the first
    // line gives about -1.675, which is 2.175 under the knee; divided by 4.349 that is 0.5, so the
    // result is 0. The knee sits at v of about 0.813, so the values below it share the lower half.
    float q = (4.178428f * v - 2.616243f) / 1.562185f;
    if (q < 0.5f)
        q = 0.5f - (0.5f - q) / 4.349466f;
    return q;
}
} // namespace

// Draws a dot through a cached image: the picture is painted again when the scale or key no longer
// matches, and otherwise just copied to p. Whatever changes the picture must therefore be part of
// the key, while the position need not be.
template <typename Draw>
void ControlRail::stampDot (juce::Graphics& g, halc::PixelLayer& layer, juce::Point<float> p, DotReach reach, uint64_t key,
                            Draw&& draw)
{
    // The centre sits on a pixel corner of the image, as far in from its
    // left and top edges as the picture reaches that way.
    const float s = layerScale;
    // Rounds a reach up to whole device pixels: at scale 2, 10.3 units are 20.6 pixels, taken as
    // 21, or 10.5 units. With p already snapped to the device grid, the image's corner then falls
    // on that grid too.
    const auto whole = [s] (float units) { return std::ceil (std::max (units, 0.0f) * s) / s; };
    const float left = whole (reach.side), top = whole (reach.up);
    if (! layer.isCurrent (s, key))
        layer.redraw (left + whole (reach.side), top + whole (reach.down), s, key,
                      [&] (juce::Graphics& lg) { draw (lg, juce::Point<float> (left, top)); });
    layer.blit (g, p.x - left, p.y - top);
}

// Every call overwrites the shared strokeBuffer, so its content is good just until the next
// stroke. The physical scale sets how finely curves are flattened, which keeps them smooth on
// dense displays.
void ControlRail::strokeKept (juce::Graphics& g, const juce::Path& path, float width)
{
    // As Graphics::strokePath strokes, into a path kept from paint to paint.
    juce::PathStrokeType (width).createStrokedPath (strokeBuffer, path, {}, halc::physicalScale (g));
    g.fillPath (strokeBuffer);
}

// Paints from back to front, so the order of the steps is the stacking order: the picture covers
// the cached ground, the words cover the picture, and the first dot comes last, on top of the
// second dot and the climate's ghost where they overlap.
void ControlRail::paintBox (juce::Graphics& g, int box)
{
    // Called by paint, which has drawn the rail's chrome and set up the
    // cached layers' scale and key.
    using namespace halc::rail;
    const auto b = boxGeometry (box, (float) getWidth(), (float) getHeight());
    const auto& def = boxes()[box];
    const auto ink = inkOf (def.agent);
    const float cx = b.cx, cy = b.cy, ih = b.ih, inset = b.inset;
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;

    // 0. Held: a dot of this box is being dragged (a fader grab is not).
    const int activePad = gestures.activePad (box);
    const bool held = activePad >= 0;

    // 1-3. The pad's ground, light, grid and outline (cached).
    paintCachedChrome (g, box, b, held);
    // The words hang on the world and on which dot is in hand.
    uint64_t wordsKey = halc::mixKey (layerKey, (uint64_t) box);
    wordsKey = halc::mixKey (wordsKey, (uint64_t) (int64_t) world.requestedWorld.load (relaxed));
    // Only the second dot being in hand changes this part of the key; dragging the first dot and
    // dragging nothing share one layout.
    layoutWords (box, b, halc::mixKey (wordsKey, activePad == 1 ? 1u : 0u), activePad == 1);

    // 4. The live picture.
    {
        // The saved state ends with this block, so the clip confines the live picture but not the
        // fader, words and dots that follow, which may reach past it.
        const juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (b.pad().reduced (2.0f).toNearestInt());
        drawViz (g, def.agent, b.picture(), ink, held);
    }

    // 5. The fader's fill over its (cached) track, and its vertical caption,
    // whose letters change colour where the fill passes them.
    {
        const float fw = std::min (b.inner, faderWidth);
        const float fx = cx + b.inner - fw;
        const float v = params.get (def.levelId);
        // The fill rises from the foot and keeps at least 3 units, so a level of 0 still shows a
        // sliver. With ih = 100, a level of 0.7 fills 70 units and 0.01 fills 3.
        const float fh = std::max (v * ih, 3.0f);
        g.setColour (alpha8 (ink, 0xC7));
        g.fillRoundedRectangle (fx, cy + ih - fh, fw, fh, 3.0f);
        // Receives the y of the fill's top edge, the same value the fill was drawn with, so the
        // letters' colour change meets it exactly.
        paintFaderLetters (g, box, b, cy + ih - fh);
    }

    // 6-7. The captions and the end words (cached).
    paintCachedWords (g, box, b);

    // 8. Leader lines from each dot to the pad's left and bottom edges. The
    // dots are copied from their layers at whole device pixels: their lines
    // start from where the copies land.
    const bool hasSecond = def.pad2XId != nullptr;
    // Lines start 0.875 inset from the centre, just under the rim of a resting first puck, whose
    // radius is the full inset: with inset 8 they start at 7 and the puck covers the join. The two
    // tests drop a line whose dot sits so near the edge that its length would be zero or negative.
    const auto leaders = [&] (juce::Point<float> p, int a) {
        g.setColour (alpha8 (ink, a));
        const float top = p.y + 0.875f * inset;
        const float foot = cy + ih - 1.0f;
        if (foot > top)
            g.fillRect (juce::Rectangle<float> (p.x - 0.5f, top, 1.0f, foot - top));
        const float end = p.x - 0.875f * inset;
        if (end > cx + 1.0f)
            g.fillRect (juce::Rectangle<float> (cx + 1.0f, p.y - 0.5f, end - (cx + 1.0f), 1.0f));
    };
    const auto p0 = snapToDevice (dotPos (box, 0));
    // Without a second dot p1 merely repeats p0, and the uses below are guarded by hasSecond.
    const auto p1 = hasSecond ? snapToDevice (dotPos (box, 1)) : p0;
    if (hasSecond)
        leaders (p1, activePad == 1 ? 0x39 : 0x24);
    leaders (p0, activePad == 0 ? 0x72 : 0x47);

    // 9. The second dot: a ring puck.
    auto& L = boxLayers[(size_t) box];
    if (hasSecond)
    {
        const bool active = activePad == 1;
        const float r1 = 0.875f * inset * 1.08f; // in hand: the largest
        // The reach is worked out from the in-hand radius for both states, so the two images have
        // the same size. With inset 8, r1 is 7.56: the halo at 10.16 outreaches the shadow at
        // 8.88, and a unit of margin gives 11.16 to the side.
        const DotReach reach { std::max (1.175f * r1, r1 + 2.6f) + 1.0f, r1 + 3.6f,
                               std::max (1.31f * r1, r1 + 2.6f) + 1.0f };
        const float r = 0.875f * inset * (active ? 1.08f : 1.0f);
        // Each box owns eight numbers for its dot keys: 1 and 2 for the second dot, 3 for the
        // climate's dot, 4 and 5 for the first. A new picture needs an unused number below 8, or
        // it would share a key with another.
        const auto key = halc::mixKey (layerKey, (uint64_t) box * 8u + (active ? 1u : 2u));
        stampDot (g, L.dots[1][active ? 1 : 0], p1, reach, key,
                  [&] (juce::Graphics& lg, juce::Point<float> p) { paintRingPuck (lg, p, r, ink, active); });
    }

    // 10. Where the climate pushes the first dot of a weather box.
    if (box < halc::rail::airBox)
    {
        // Turns the climate's 0 to 1 into a push of -1 to 1, with no push at 0.5.
        const float dev = (params.get ("climate") - 0.5f) * 2.0f; // 0 for a missing parameter (0.5)
        const float vx = params.get (def.pad1XId);
        const float vy = params.get (def.pad1YId);
        // Insects move half as far sideways as the others, but also upwards in value. At climate
        // 0.75 dev is 0.5: an insect dot at 0.4, 0.3 goes to 0.525, 0.55, while another box's dot
        // at 0.4 goes to 0.65 and keeps its y.
        const float vx2 = juce::jlimit (0.0f, 1.0f, vx + (box == halc::agentIndex (halc::Agent::insects) ? 0.25f : 0.5f) * dev);
        const float vy2 = juce::jlimit (0.0f, 1.0f, box == halc::agentIndex (halc::Agent::insects) ? vy + 0.5f * dev : vy);
        // Compares after clamping, so a dot already at the end it is pushed towards gets no ghost.
        if (std::abs (vx2 - vx) >= 0.002f || std::abs (vy2 - vy) >= 0.002f)
        {
            const auto pe = snapToDevice (dotPosition (b, vx2, vy2));
            const auto col = ink.interpolatedWith (white, 0.55f);
            const float d = p0.getDistanceFrom (pe);
            // The dashes join the two rims, not the centres, so the dots must be more than two
            // radii apart for a line to remain. The same test keeps d above zero for the division
            // below.
            if (d > 1.2f * inset && d - 2.0f * inset >= 0.1f)
            {
                const auto u = (pe - p0) / d;
                g.setColour (alpha8 (col, 0xB2));
                dashedLine (g, { p0 + u * inset, pe - u * inset }, 3.0f, 3.0f, 1.0f);
            }
            const auto key = halc::mixKey (layerKey, (uint64_t) box * 8u + 3u);
            // The key holds no position, because a moving ghost is the same picture copied
            // elsewhere. The outer stroke ends at inset + 0.6, well within the reach of inset + 2.
            stampDot (g, L.climateDot, pe, { inset + 2.0f, inset + 2.0f, inset + 2.0f }, key,
                      [&] (juce::Graphics& lg, juce::Point<float> p) {
                          lg.setColour (alpha8 (col, 0x2E));
                          lg.fillEllipse (ellipseAround (p, inset));
                          lg.setColour (alpha8 (col, 0xD9));
                          lg.drawEllipse (ellipseAround (p, inset), 1.2f);
                          lg.setColour (alpha8 (black, 0x59));
                          lg.drawEllipse (ellipseAround (p, inset - 1.5f), 0.8f);
                      });
        }
    }

    // 11. The first dot: a glossy puck.
    {
        const bool active = activePad == 0;
        const float r0 = 1.08f * inset; // in hand: the largest
        // Here the shadow, not the halo, can set the size: with inset 8, r0 is 8.64, so the shadow
        // reaches 11.66 to the side against the halo's 11.24, and 12.87 down.
        const DotReach reach { std::max (1.35f * r0, r0 + 2.6f) + 1.0f, r0 + 3.6f, std::max (1.49f * r0, r0 + 2.6f) + 1.0f };
        stampDot (g, L.dots[0][active ? 1 : 0], p0, reach,
                  halc::mixKey (layerKey, (uint64_t) box * 8u + (active ? 4u : 5u)),
                  [&] (juce::Graphics& lg, juce::Point<float> p) { paintGlossPuck (lg, p, inset, ink, active); });
    }
}

//==============================================================================
void ControlRail::drawViz (juce::Graphics& g, int agent, juce::Rectangle<float> area, juce::Colour ink, bool held)
{
    const float boost = held ? 1.5f : 1.0f;
    // Air and horizon are sent off before the row check because they have something to draw
    // without rows: one uses the output peaks, the other the parameters and demonstration passes.
    if (agent == halc::rail::airAgent)
        return drawAirViz (g, area, ink, boost);
    if (agent == halc::agentIndex (halc::Agent::horizon))
        return drawFarViz (g, area, ink, boost);
    // The remaining pictures read the newest row at rowCount - 1 or join rows into lines, so they
    // need two rows at least. Agents outside the known range draw nothing.
    if (agent < halc::rail::touchAgent || agent > halc::agentIndex (halc::Agent::horizon) || rowCount < 2)
        return;
    switch (agent)
    {
        case halc::rail::touchAgent: return drawTouchViz (g, area, boost); // the lanes of ticks, with the ghost finger
        case 0: return drawWindViz (g, area, ink, boost);
        case 1: return drawRainViz (g, area, ink, boost);
        case 2: return drawBugsViz (g, area, ink, boost);
        case 3: return drawWaterViz (g, area, ink, boost);
        default: return;
    }
}

void ControlRail::drawAirViz (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, float boost)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const auto white = juce::Colours::white;
    // AIR: the output's peaks above a baseline, the room's below, and the
    // drive's ceiling.
    const float drive = params.get ("drive");
    // The baseline lies 64 percent of the way down, giving the output more height than the room.
    const float y0 = y + 0.64f * h;
    g.setColour (alpha (ink, 0.18f * boost));
    g.fillRect (juce::Rectangle<float> (x, y0, w, 1.0f));
    // The drive acts as a power of 6 around its middle: 0 gives a gain of 0.18, 0.5 gives 1.08 and
    // 1 gives 6.48.
    const float gain = std::pow (6.0f, (drive - 0.5f) * 2.0f) * 1.08f;
    // An unset hook counts as no frames. The returned count is clamped because it indexes
    // airFrames below.
    const int n = hooks.pullAirFrames
                      ? juce::jlimit (0, numAirFrames, hooks.pullAirFrames (airFrames.data(), numAirFrames))
                      : 0;
    const float cw = std::max (w / (float) numAirFrames - 0.6f, 0.5f);
    const auto roomInk = ink.interpolatedWith (white, 0.45f);
    for (int j = 0; j < n; ++j)
    {
        // Walks back from the last frame, placing it in the rightmost column; when fewer than
        // numAirFrames arrive, the left side stays empty.
        const auto& f = airFrames[(size_t) (n - 1 - j)];
        const float colX = x + w - (float) (j + 1) * w / (float) numAirFrames;
        // The square root lifts quiet peaks: 0.25 reaches half the height. The 2 units held back
        // leave room at the top for the white cap.
        const float v = std::sqrt (finite01 (f.out)) * (y0 - y - 2.0f);
        if (v > 0.5f)
        {
            g.setColour (alpha (ink, 0.62f * boost));
            g.fillRect (juce::Rectangle<float> (colX, y0 - v, cw, v));
        }
        // Marks a column whose level before the drive, times the gain, exceeds 0.83. The bar is
        // about 0.77 at drive 0.5 but 0.13 at drive 1. The finite test matters since infinity
        // would pass the comparison.
        if (std::isfinite (f.preDrive) && f.preDrive > 0.83f / gain)
        {
            g.setColour (alpha (white, 0.55f * boost));
            g.fillRect (juce::Rectangle<float> (colX, y0 - v - 1.0f, cw, 2.0f));
        }
        const float u = std::sqrt (finite01 (f.wet)) * (bottom - y0 - 2.0f);
        if (u > 0.5f)
        {
            g.setGradientFill (juce::ColourGradient (alpha (roomInk, 0.5f * boost), 0.0f, y0,
                                                     alpha (roomInk, 0.08f * boost), 0.0f, y0 + u, false));
            g.fillRect (juce::Rectangle<float> (colX, y0 + 1.0f, cw, u));
        }
    }
    // At drive 0.5 the gain is 1.08 and 0.35 times it is 0.378, so the two tanh terms cancel and
    // the ceiling is 0.93. At drive 1 it falls to about 0.34. Slightly below the middle it reaches
    // 1, and the line is left out.
    const float lim = 0.93f * std::tanh (0.378f) / std::tanh (0.35f * gain);
    if (lim < 1.0f)
    {
        const float yl = y0 - std::sqrt (lim) * (y0 - y - 2.0f);
        g.setColour (alpha (white, (0.35f * drive + 0.25f) * boost));
        dashedLine (g, { x, yl, x + w, yl }, 4.0f, 3.0f, 1.0f);
    }
}

void ControlRail::drawWindViz (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, float boost)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const auto white = juce::Colours::white;
    const int n = rowCount;
    // Spreads the rows over the full width, with the newest at the right edge; the max keeps a
    // single row from dividing by zero.
    const auto X = [&] (int i) { return x + (float) i / (float) std::max (n - 1, 1) * w; };
    const auto& newest = rows[(size_t) n - 1];
    // WIND: the gust as a line, swells filled under it, surges in white.
    auto& main = windLine;
    // The path is a member cleared for each paint, so its storage can be used again instead of
    // being allocated each time.
    main.clear();
    for (int i = 0; i < n; ++i)
    {
        const juce::Point<float> p (X (i), bottom - 0.9f * h * rows[(size_t) i].windLevel);
        if (i == 0)
            main.startNewSubPath (p);
        else
            main.lineTo (p);
    }
    auto& swells = windSwells;
    swells.clear();
    for (int i = 0; i < n;)
    {
        if (rows[(size_t) i].windRumble < 0.01f)
        {
            ++i;
            continue;
        }
        const int first = i;
        // Each run of swelling rows becomes its own closed shape that starts and ends on the
        // floor, so quiet stretches between runs stay unfilled.
        swells.startNewSubPath (X (first), bottom);
        for (; i < n && rows[(size_t) i].windRumble >= 0.01f; ++i)
            swells.lineTo (X (i), bottom - 0.45f * h * rows[(size_t) i].windRumble);
        // The inner loop has stepped one past the run, so its last row is i - 1.
        swells.lineTo (X (i - 1), bottom);
        swells.closeSubPath();
    }
    if (! swells.isEmpty())
    {
        g.setColour (alpha (ink, 0.22f * boost));
        g.fillPath (swells);
    }
    g.setColour (alpha (ink, (0.4f * newest.windCut + 0.3f) * boost));
    strokeKept (g, main, 1.2f);
    auto& surges = windSurges;
    surges.clear();
    bool inRun = false;
    for (int i = 0; i < n; ++i)
    {
        const auto& r = rows[(size_t) i];
        // A quiet row ends the run, and the next surge starts a new subpath; otherwise a straight
        // white line would bridge the gap. Points use the gust line's own height, so the surge
        // lies exactly over it.
        if (r.windHowl < 0.02f)
        {
            inRun = false;
            continue;
        }
        const juce::Point<float> p (X (i), bottom - 0.9f * h * r.windLevel);
        if (inRun)
            surges.lineTo (p);
        else
            surges.startNewSubPath (p);
        inRun = true;
    }
    if (! surges.isEmpty())
    {
        g.setColour (alpha (white, (0.55f * newest.windHowl + 0.25f) * boost));
        strokeKept (g, surges, 2.0f);
    }
}

void ControlRail::drawRainViz (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, float boost)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const auto white = juce::Colours::white;
    const int n = rowCount;
    const auto X = [&] (int i) { return x + (float) i / (float) std::max (n - 1, 1) * w; };
    // RAIN: a thin band per row at the register, as thick as the rain
    // falls; thunder flashes as white columns; splashes as dots.
    for (int i = 0; i < n; ++i)
    {
        const auto& r = rows[(size_t) i];
        const float xi = X (i);
        if (r.flash > 0.05f)
        {
            // Unlike the bands and splashes, the flash ignores the boost, so holding a dot does
            // not brighten the thunder.
            g.setColour (alpha (white, std::min (0.25f * r.flash, 1.0f)));
            g.fillRect (juce::Rectangle<float> (xi - 1.5f, y, 3.0f, h));
        }
        if (r.rainfall > 0.04f)
        {
            // This is half the band's height: full rainfall spans 0.9 of the area, centred on the
            // register. The clip set by paintBox cuts what runs over the edge.
            const float k = 0.45f * h * r.rainfall;
            const float yc = bottom - rainBand (r.rainPitch) * h;
            g.setColour (alpha (ink, 0.1f * boost));
            // The x is cut to a whole unit, so rows that fall in the same unit stack their faint
            // 0.1 alpha and look denser.
            g.fillRect (juce::Rectangle<float> ((float) (int) xi, yc - k, 1.0f, 2.0f * k));
        }
        // Clamped to keep the index below within 0 to 5, whatever count the row carries.
        const int splashes = juce::jlimit (0, 6, r.splashCount);
        for (int s = 0; s < splashes; ++s)
        {
            const auto& sp = r.splashes[s];
            g.setColour (alpha (ink, (0.4f * sp.ampNorm + 0.3f) * boost));
            g.fillRect (juce::Rectangle<float> (xi - 1.0f, bottom - rainBand (sp.pitchNorm) * h - 1.0f, 2.0f, 2.0f));
        }
    }
}

void ControlRail::drawBugsViz (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, float boost)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const auto white = juce::Colours::white;
    const int n = rowCount;
    const auto& newest = rows[(size_t) n - 1];
    // BUGS: one bar per insect from the newest row, coloured by species.
    const float slot = w / 8.0f;
    for (int k = 0; k < 8; ++k)
    {
        const float level = finite01 (newest.insectGlow[k]);
        // A silent insect keeps a stub 2 units high, so its place among the eight stays visible.
        const float bh = std::max (0.9f * h * level, 2.0f);
        const auto species = newest.insectSpecies[k];
        // Species 0 is darker and 2 is lighter; other values fall through to the plain ink.
        const auto col = species == 0   ? ink.darker (0.35f)
                         : species == 2 ? ink.interpolatedWith (white, 0.45f)
                                        : ink;
        g.setColour (alpha (col, (0.55f * level + 0.25f) * boost));
        g.fillRoundedRectangle (x + (float) k * slot + 2.0f, bottom - bh, std::max (slot - 4.0f, 0.0f), bh, 2.0f);
    }
}

void ControlRail::drawWaterViz (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, float boost)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const auto white = juce::Colours::white;
    const int n = rowCount;
    const auto X = [&] (int i) { return x + (float) i / (float) std::max (n - 1, 1) * w; };
    const auto& newest = rows[(size_t) n - 1];
    // WATER: the voice's height as a line as thick as the water flows,
    // with its notes as dots.
    const auto yOf = [&] (float height) { return bottom - (0.7f * height + 0.15f) * h; };
    auto& line = waterLine;
    line.clear();
    for (int i = 0; i < n; ++i)
    {
        const juce::Point<float> p (X (i), yOf (rows[(size_t) i].waterMode));
        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }
    // The notes go down before the line is stroked, so the line passes over them. They share yOf,
    // so a note whose position equals the voice's height sits on the line.
    for (int i = 0; i < n; ++i)
    {
        const auto& r = rows[(size_t) i];
        const int notes = juce::jlimit (0, 4, r.rippleCount);
        for (int k = 0; k < notes; ++k)
        {
            g.setColour (alpha (ink, 0.5f * r.ripples[k].strength * boost));
            g.fillEllipse (X (i) - 1.2f, yOf (r.ripples[k].position) - 1.2f, 2.4f, 2.4f);
        }
    }
    g.setColour (alpha (ink, (0.45f * newest.waterFlow + 0.3f) * boost));
    strokeKept (g, line, 1.0f + 1.5f * newest.waterFlow);
}

void ControlRail::drawFarViz (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, float boost)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const auto white = juce::Colours::white;

    // 1. How near the traffic passes sets the horizon's height and weight.
    const float near = params.get ("passNear");
    // Both factors are 1 at the middle: e2 runs from 0.5 to 2 and e3, gentler, from about 0.66 to
    // 1.52.
    const float e2 = std::pow (2.0f, (near - 0.5f) * 2.0f);
    const float e3 = std::pow (2.0f, (near - 0.5f) * 1.2f);
    // Rescales e2's range to 0.35 to 1, so distant traffic is dimmed but never vanishes; the
    // middle gives about 0.57.
    const float depth = (e2 - 0.5f) * 0.65f / 1.5f + 0.35f;
    // Nearer traffic lowers the horizon, from 28 to 78 percent of the way down, and thickens the
    // blocks from about 1.3 to 6.8 units.
    const float hy = y + (0.5f * near + 0.28f) * h;
    const float bs = (2.5f * near + 2.0f) * e3;

    // 2. The ground and the horizon line.
    if (bottom > hy)
    {
        g.setGradientFill (juce::ColourGradient (alpha (ink, 0.1f * near), 0.0f, hy, alpha (ink, 0.0f), 0.0f, bottom, false));
        g.fillRect (juce::Rectangle<float> (x, hy, w, bottom - hy));
    }
    g.setColour (alpha (ink, (0.3f * near + 0.18f) * boost));
    g.drawLine (x, hy, x + w, hy, 2.2f * near + 0.8f);

    // 5. One pass: a dashed block for a demonstration, a filled one for the
    // world's own; a call also shows lit windows and its horn.
    const auto pass = [&] (float dir, float t, bool call, float env, float callLevel, bool demo) {
        const float fraction = call ? 0.1f * near + 0.22f : 0.08f * e3 + 0.07f;
        const float factor = call ? 0.75f : 0.9f;
        const float bw = w * fraction;
        // t is progress along the way and dir its direction: at t = 0.25 a positive dir is a
        // quarter in from the left, any other a quarter in from the right.
        const float cx = dir > 0.0f ? x + t * w : x + (1.0f - t) * w;
        const auto block = juce::Rectangle<float> (cx - bw / 2.0f, hy - bs / 2.0f, bw, bs).getIntersection (area);
        if (block.isEmpty())
            return;
        // A pass without a call also fades as it goes, from full strength at t = 0 to about 0.79
        // at t = 1. The cap is needed because the boost can lift the product above 1.
        const float a = std::min (env * factor * depth * (call ? 1.0f : (1.12f - 0.24f * t) / 1.12f) * boost, 1.0f);
        if (demo)
        {
            g.setColour (alpha (ink, 0.8f * a));
            dashedLine (g, { block.getX(), hy, block.getRight(), hy }, 3.0f, 2.5f, bs);
        }
        else
        {
            g.setColour (alpha (ink, a));
            g.fillRoundedRectangle (block, bs / 2.0f);
        }
        if (call)
        {
            g.setColour (alpha (white, 0.35f * a));
            // Window pairs repeat every 7 units from the block's visible left edge and stop 2
            // short of its right: a block 20 wide has pairs at 3, 10 and 17.
            for (float xw = block.getX() + 3.0f; xw < block.getRight() - 2.0f; xw += 7.0f)
            {
                g.fillRect (juce::Rectangle<float> (xw, hy - bs / 2.0f - 2.0f, 1.0f, 2.0f));
                g.fillRect (juce::Rectangle<float> (xw + 2.0f, hy - bs / 2.0f - 2.0f, 1.0f, 2.0f));
            }
            if (callLevel > 0.05f)
            {
                g.setColour (alpha (white, std::min (callLevel * 0.6f * depth * boost, 1.0f)));
                g.fillEllipse (cx - 2.0f, hy - bs / 2.0f - 6.0f, 4.0f, 4.0f);
            }
        }
    };

    // 3. The demonstration passes.
    const auto demoPass = [&] (const GhostPass& p) {
        const float t = p.pos;
        if (! p.isCall)
        {
            const float s = std::sin (juce::MathConstants<float>::pi * t);
            // In float, the sine at t = 1 comes out slightly below zero, and a negative base to
            // the power 1.5 is not a number; the test gives 0 instead.
            pass (p.dir, t, false, s > 0.0f ? std::pow (s, 1.5f) : 0.0f, 0.0f, true);
            return;
        }
        // Rises over the first 18 percent of the way and falls over the last 22, then is smoothed
        // so both ends start gently. At t = 0.09, m is 0.5 and so is env.
        const float m = juce::jlimit (0.0f, 1.0f, std::min ((1.0f - t) / 0.22f, t / 0.18f));
        const float env = m * m * (3.0f - 2.0f * m);
        const float s = (t - p.start) * p.span;
        // The horn is silent before its start, full for the window, then fades over 1.5 more of
        // the same unit: with a window of 2, s = 2.75 gives 0.5.
        const float callLevel = s < 0.0f ? 0.0f : s < p.window ? 1.0f : std::max (1.0f - (s - p.window) / 1.5f, 0.0f);
        pass (p.dir, t, true, env, callLevel, true);
    };
    if (frozen)
    {
        // While frozen, a default pass stands in for the held ones, so the picture does not depend
        // on how far they have run.
        demoPass (GhostPass {});
    }
    else
        for (const auto& p : passes)
            demoPass (p);

    // 4. The world's own traffic, from the newest row.
    if (rowCount > 0)
    {
        // Only the newest row counts, since it already holds each vehicle's progress. Both kinds
        // are drawn from left to right, and one at or below 0.02 is skipped.
        const auto& r = rows[(size_t) rowCount - 1];
        if (r.carLevel > 0.02f)
            pass (1.0f, r.carProgress, false, r.carLevel, 0.0f, false);
        if (r.trainLevel > 0.02f)
            pass (1.0f, r.trainProgress, true, r.trainLevel, r.callLevel, false);
    }
}
