// Inside a segment box: the one-octave mini keyboard of a twelve-tone
// segment and the degree strip of any other system, both with the notes that
// sound now lit on the playing segment and the root marked.
//
// Message thread; no allocation beyond the gradients' own. The strip draws
// the keys once into its still picture and lights them live over it.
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
// The keys' tint of a segment colour: a grey (or black) segment keeps its
// greyness.
juce::Colour tintOf (juce::Colour col)
{
    const auto tint = col.brighter (0.4f);
    return col.getSaturation() >= 0.05f ? tint.withSaturation (0.8f) : tint;
}

// The twelve-tone mask of a segment: its own, else its scale on its root.
int scaleMaskOf (const ScaleSequenceSegment& seg)
{
    return seg.customMask >= 0 ? seg.customMask : ScaleDefinitions::buildScaleMask (seg.rootNote, seg.scaleType);
}

// A key lit in `colour` at `level`, at least `floor` opaque.
void litKey (juce::Graphics& g, juce::Rectangle<float> key, juce::Colour colour, float level, float weight, float floor)
{
    const float a = juce::jlimit (0.0f, 1.0f, level * weight + floor);
    fillGradient (g, key, colour.brighter (0.4f).withAlpha (a), colour.withAlpha (a));
    topLine (g, key, colour.brighter (0.6f).withAlpha (level));
}

// Where the degrees of a system lie in a degree strip.
struct DegreeLayout
{
    DegreeLayout (int systemIndex, int root)
        : tuning (getMusicalSystem (systemIndex).tuning),
          N (std::min (tuning.degreeCount >= 2 ? tuning.degreeCount : 1, 64)),
          period (tuning.periodCents > 0.0 ? tuning.periodCents : 1200.0),
          // The root as the scale manager places it (so the marked degree
          // is the one heard): counted from the tuning's reference key.
          rootStep (rootDegree (N, tuning.refKey, root))
    {
    }

    // Degree d's cell in `r`.
    juce::Rectangle<float> cell (juce::Rectangle<float> r, int d) const
    {
        const double cents = tuning.cents[(size_t) d];
        const double next = d + 1 < N ? tuning.cents[(size_t) (d + 1)] : period;
        const float cx = r.getX() + (float) (cents / period) * r.getWidth() + 0.75f;
        const float cw = std::max ((float) ((next - cents) / period) * r.getWidth() - 1.5f, 1.0f);
        return { cx, r.getY() + 1.5f, cw, r.getHeight() - 3.0f };
    }

    // The root's marker under its cell.
    void marker (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> c, juce::Colour m) const
    {
        rootMarker (g, { c.getX() - 1.0f, r.getY() + r.getHeight() - 4.5f, std::max (c.getWidth() + 2.0f, 0.0f), 4.0f },
                    { c.getX(), r.getY() + r.getHeight() - 3.5f, c.getWidth(), 2.0f }, m);
    }

    const Tuning& tuning;
    const int N;
    const double period;
    const int rootStep;
};
} // namespace

void ScaleSequencerStrip::paintKeyboard (juce::Graphics& g, int i, float x, float y0, float sw, float lh, float ih,
                                         juce::Colour col)
{
    const auto& seg = config.segments[(size_t) i];
    const auto kb = strip::keyboardFor (x, y0, sw, lh, ih);
    g.setColour (juce::Colour (0xFF050505u));
    g.fillRect (kb.ground);

    const auto tint = tintOf (col);
    const int scaleMask = scaleMaskOf (seg);
    for (int k = 0; k < 7; ++k)
    {
        const int p = strip::Keyboard::whiteChroma[(size_t) k];
        const auto key = kb.whiteKey (k);
        if (((scaleMask >> p) & 1) != 0)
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
    }
    paintBlackKeys (g, i, kb, col);
    paintRootMarker (g, i, kb);
}

void ScaleSequencerStrip::paintBlackKeys (juce::Graphics& g, int i, const strip::Keyboard& kb, juce::Colour col)
{
    const auto tint = tintOf (col);
    const int scaleMask = scaleMaskOf (config.segments[(size_t) i]);
    for (int k = 0; k < 5; ++k)
    {
        const int p = strip::Keyboard::blackChroma[(size_t) k];
        const auto key = kb.blackKey (k);
        g.setColour (juce::Colour (0xFF050505u));
        g.fillRect (juce::Rectangle<float> (key.getX() - 1.5f, key.getY(), key.getWidth() + 3.0f, key.getHeight() + 1.5f));
        if (((scaleMask >> p) & 1) != 0)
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
    }
}

void ScaleSequencerStrip::paintRootMarker (juce::Graphics& g, int i, const strip::Keyboard& kb)
{
    const int root = config.segments[(size_t) i].rootNote;
    if (root < 0 || root > 11)
        return;
    const auto key = kb.keyOf (root);
    const float barY = strip::Keyboard::isBlack (root) ? key.getBottom() - 2.0f : kb.keyTop + kb.keyHeight - 2.5f;
    const juce::Rectangle<float> bar { key.getX(), barY, key.getWidth(), 2.0f };
    if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
        rootMarker (g, { bar.getX() - 1.5f, bar.getY() - 1.5f, bar.getWidth() + 3.0f, 5.0f }, bar, theme.accent);
}

void ScaleSequencerStrip::paintLitKeys (juce::Graphics& g, int i, const strip::Keyboard& kb, juce::Point<float> at)
{
    const int root = config.segments[(size_t) i].rootNote;
    bool rootLit = false;
    juce::Colour colour;
    float level = 0.0f;
    for (int k = 0; k < 7; ++k)
    {
        const int p = strip::Keyboard::whiteChroma[(size_t) k];
        if (! hooks.isNoteLit (p, colour, level))
            continue;
        const auto key = kb.whiteKey (k);
        litKey (g, key, colour, level, 0.55f, 0.45f);
        rootLit = rootLit || p == root;
        // The black keys in front of it, as the still picture has them.
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (key.getSmallestIntegerContainer()))
            blackKeys.blit (g, at.x, at.y);
    }
    for (int k = 0; k < 5; ++k)
    {
        const int p = strip::Keyboard::blackChroma[(size_t) k];
        if (! hooks.isNoteLit (p, colour, level))
            continue;
        litKey (g, kb.blackKey (k), colour, level, 0.55f, 0.45f);
        rootLit = rootLit || p == root;
    }
    if (rootLit)
        paintRootMarker (g, i, kb);
}

void ScaleSequencerStrip::drawDegreeStrip (juce::Graphics& g, juce::Rectangle<float> r, int systemIndex, int root,
                                           int scaleIndex, juce::Colour c,
                                           bool hasCustomDegreeMask, uint64_t customDegreeMask, juce::Colour marker)
{
    if (r.getWidth() < 2.0f || r.getHeight() < 2.0f)
        return;
    const DegreeLayout layout (systemIndex, root);

    // The degrees that are in: the custom mask, else the scale placed on the
    // root (every degree in a system without scales).
    const uint64_t inMask = hasCustomDegreeMask ? customDegreeMask : seedDegreeMask (systemIndex, root, scaleIndex);

    const auto T = c.brighter (0.4f).withSaturation (0.8f);
    const juce::uint8 a = 0xE6;
    g.setColour (juce::Colour (0xFF050505u));
    g.fillRect (r);

    for (int d = 0; d < layout.N; ++d)
    {
        const auto cell = layout.cell (r, d);
        const bool isRoot = d == layout.rootStep;
        if (((inMask >> d) & 1) != 0)
        {
            fillGradient (g, cell, (isRoot ? T.brighter (0.4f) : T.brighter (0.25f)).withAlpha (a),
                          (isRoot ? T : T.darker (0.12f)).withAlpha (a));
            topLine (g, cell, juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
        }
        else
        {
            g.setColour (juce::Colour (0xFF141414u));
            g.fillRect (cell);
        }
        if (isRoot)
            layout.marker (g, r, cell, marker);
    }
}

void ScaleSequencerStrip::drawLitDegrees (juce::Graphics& g, juce::Rectangle<float> r, int systemIndex, int root,
                                          const DegreeLitFn& lit, juce::Colour marker)
{
    if (r.getWidth() < 2.0f || r.getHeight() < 2.0f)
        return;
    const DegreeLayout layout (systemIndex, root);
    juce::Colour colour;
    float level = 0.0f;
    for (int d = 0; d < layout.N; ++d)
    {
        if (! lit (d, layout.N, colour, level))
            continue;
        const auto cell = layout.cell (r, d);
        litKey (g, cell, colour, level, 0.6f, 0.4f);
        if (d == layout.rootStep)
            layout.marker (g, r, cell, marker);
    }
}
} // namespace core
