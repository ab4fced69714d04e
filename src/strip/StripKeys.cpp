// Inside a segment box: the one-octave mini keyboard of a twelve-tone
// segment and the degree strip of any other system, both with the notes that
// sound now lit on the playing segment and the root marked.
//
// Message thread; no allocation beyond the gradients' own.
#include "strip/ScaleSequencerStrip.h"

#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"
#include "strip/StripGeometry.h"

#include <algorithm>

namespace core
{
namespace
{
// A vertical gradient over `r`, from `top` at its top edge to `bottom` at
// its bottom edge.
void fillGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    g.fillRect (r);
}

void topLine (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    g.setColour (c);
    g.fillRect (r.withHeight (1.0f));
}

// The marker under a root: a soft glow, then the bar.
void rootMarker (juce::Graphics& g, juce::Rectangle<float> glow, juce::Rectangle<float> bar, juce::Colour m)
{
    g.setColour (m.withAlpha ((juce::uint8) 0x4C));
    g.fillRect (glow);
    g.setColour (m);
    g.fillRect (bar);
}
} // namespace

void ScaleSequencerStrip::paintKeyboard (juce::Graphics& g, int i, float x, float y0, float sw, float lh, float ih,
                                         juce::Colour col)
{
    const auto& seg = config.segments[(size_t) i];
    const auto kb = strip::keyboardFor (x, y0, sw, lh, ih);
    g.setColour (juce::Colour (0xFF050505u));
    g.fillRect (kb.ground);

    // A grey (or black) segment keeps its greyness.
    auto tint = col.brighter (0.4f);
    if (col.getSaturation() >= 0.05f)
        tint = tint.withSaturation (0.8f);

    const int scaleMask =
        seg.customMask >= 0 ? seg.customMask : ScaleDefinitions::buildScaleMask (seg.rootNote, seg.scaleType);
    const auto inScale = [scaleMask] (int p) { return ((scaleMask >> p) & 1) != 0; };
    const bool lightKeys = i == currentSegment && (bool) hooks.isNoteLit;
    const auto lit = [&] (int p, juce::Rectangle<float> key) {
        if (! lightKeys)
            return;
        juce::Colour colour;
        float level = 0.0f;
        if (! hooks.isNoteLit (p, colour, level))
            return;
        const float a = juce::jlimit (0.0f, 1.0f, level * 0.55f + 0.45f);
        fillGradient (g, key, colour.brighter (0.4f).withAlpha (a), colour.withAlpha (a));
        topLine (g, key, colour.brighter (0.6f).withAlpha (level));
    };

    for (int k = 0; k < 7; ++k)
    {
        const int p = strip::Keyboard::whiteChroma[(size_t) k];
        const auto key = kb.whiteKey (k);
        if (inScale (p))
        {
            const bool root = p == seg.rootNote;
            fillGradient (g, key, root ? tint.brighter (0.45f) : tint.brighter (0.3f), root ? tint : tint.darker (0.12f));
            topLine (g, key, juce::Colours::white.withAlpha ((juce::uint8) 0x52));
        }
        else
        {
            g.setColour (juce::Colour (0xFF141414u));
            g.fillRect (key);
            topLine (g, key, juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
        }
        lit (p, key);
    }

    for (int k = 0; k < 5; ++k)
    {
        const int p = strip::Keyboard::blackChroma[(size_t) k];
        const auto key = kb.blackKey (k);
        g.setColour (juce::Colour (0xFF050505u));
        g.fillRect (juce::Rectangle<float> (key.getX() - 1.5f, key.getY(), key.getWidth() + 3.0f, key.getHeight() + 1.5f));
        if (inScale (p))
        {
            fillGradient (g, key, tint.darker (0.1f), tint.darker (0.45f));
            topLine (g, key, juce::Colours::white.withAlpha ((juce::uint8) 0x38));
        }
        else
        {
            fillGradient (g, key, juce::Colour (0xFF1C1C1Cu), juce::Colour (0xFF101010u));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0F));
            g.fillRect (juce::Rectangle<float> (key.getX(), key.getBottom() - 1.0f, key.getWidth(), 1.0f));
        }
        lit (p, key);
    }

    if (seg.rootNote >= 0 && seg.rootNote <= 11)
    {
        const auto key = kb.keyOf (seg.rootNote);
        const float barY =
            strip::Keyboard::isBlack (seg.rootNote) ? key.getBottom() - 2.0f : kb.keyTop + kb.keyHeight - 2.5f;
        const juce::Rectangle<float> bar { key.getX(), barY, key.getWidth(), 2.0f };
        if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
            rootMarker (g, { bar.getX() - 1.5f, bar.getY() - 1.5f, bar.getWidth() + 3.0f, 5.0f }, bar, theme.accent);
    }
}

void ScaleSequencerStrip::drawDegreeStrip (juce::Graphics& g, juce::Rectangle<float> r, int systemIndex, int root,
                                           int scaleIndex, juce::Colour c, const DegreeLitFn* lit,
                                           bool hasCustomDegreeMask, uint64_t customDegreeMask, juce::Colour marker)
{
    const auto& system = getMusicalSystem (systemIndex);
    const auto& tuning = system.tuning;
    const int n = tuning.degreeCount;
    const int N = std::min (n >= 2 ? n : 1, 64);
    const double period = tuning.periodCents > 0.0 ? tuning.periodCents : 1200.0;
    // The root as the scale manager places it (so the marked degree is the
    // one heard): counted from the tuning's reference key.
    const int rootStep = rootDegree (N, tuning.refKey, root);

    if (r.getWidth() < 2.0f || r.getHeight() < 2.0f)
        return;

    // The degrees that are in: the custom mask, else the scale placed on the
    // root (every degree in a system without scales).
    const uint64_t inMask = hasCustomDegreeMask ? customDegreeMask : seedDegreeMask (systemIndex, root, scaleIndex);

    const auto T = c.brighter (0.4f).withSaturation (0.8f);
    const juce::uint8 a = 0xE6;
    g.setColour (juce::Colour (0xFF050505u));
    g.fillRect (r);

    const float rw = r.getWidth(), rh = r.getHeight();
    for (int d = 0; d < N; ++d)
    {
        const double cents = tuning.cents[(size_t) d];
        const double next = d + 1 < N ? tuning.cents[(size_t) (d + 1)] : period;
        const float cx = r.getX() + (float) (cents / period) * rw + 0.75f;
        const float cw = std::max ((float) ((next - cents) / period) * rw - 1.5f, 1.0f);
        const juce::Rectangle<float> cell (cx, r.getY() + 1.5f, cw, rh - 3.0f);

        if (((inMask >> d) & 1) != 0)
        {
            const bool isRoot = d == rootStep;
            fillGradient (g, cell, (isRoot ? T.brighter (0.4f) : T.brighter (0.25f)).withAlpha (a),
                          (isRoot ? T : T.darker (0.12f)).withAlpha (a));
            topLine (g, cell, juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
        }
        else
        {
            g.setColour (juce::Colour (0xFF141414u));
            g.fillRect (cell);
        }

        if (lit != nullptr && *lit)
        {
            juce::Colour colour;
            float level = 0.0f;
            if ((*lit) (d, N, colour, level))
            {
                const float la = juce::jlimit (0.0f, 1.0f, level * 0.6f + 0.4f);
                fillGradient (g, cell, colour.brighter (0.4f).withAlpha (la), colour.withAlpha (la));
                topLine (g, cell, colour.brighter (0.6f).withAlpha (level));
            }
        }

        if (d == rootStep)
            rootMarker (g, { cx - 1.0f, r.getY() + rh - 4.5f, std::max (cw + 2.0f, 0.0f), 4.0f },
                        { cx, r.getY() + rh - 3.5f, cw, 2.0f }, marker);
    }
}
} // namespace core
