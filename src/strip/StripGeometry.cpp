// The strip's geometry: pure functions of the sequence and the size.
#include "strip/StripGeometry.h"

#include "music/IntMath.h"

#include <algorithm>
#include <cmath>

namespace core::strip
{
// Turns the sequence and the strip's size into boxes, hit results, drag lengths and a playhead
// place. bodyOf fixes the band under the header, and segmentBounds shares its width among the
// segments in proportion to their bars. edgeAt and segmentAt search those same boxes, so a hit
// always matches a box's computed place. The keyboard functions work apart from this: keyboardFor
// measures one box, and the Keyboard methods place keys from those measures.
Body bodyOf (int w, int h) noexcept
{
    Body b;
    b.headerHeight = std::min (h, 25);
    b.top = (float) (b.headerHeight + 5);
    b.width = (float) std::max (w - 8, 0);
    b.height = (float) std::max (h - b.headerHeight - 10, 0);
    return b;
}

int64_t totalBars (const ScaleSequencerConfig& config) noexcept
{
    int64_t total = 0;
    for (const auto& s : config.segments)
        total += s.lengthBars;
    return total;
}

juce::Rectangle<float> segmentBounds (const ScaleSequencerConfig& config, int w, int h, int i)
{
    const auto n = (int) config.segments.size();
    const int64_t total = totalBars (config);
    if (i < 0 || i >= n || total <= 0)
        return {};
    const Body b = bodyOf (w, h);
    // Pixels per bar. A strip 408 wide has 400 usable; lengths 4, 2, 2 give 50 px a bar, so
    // segment 1 starts at 4 + 200 = 204 and is 100 wide.
    const float ppb = b.width / (float) total;
    float x = 4.0f;
    for (int k = 0; k < i; ++k)
        x += (float) config.segments[(size_t) k].lengthBars * ppb;
    return { x, b.top, (float) config.segments[(size_t) i].lengthBars * ppb, b.height };
}

int edgeAt (const ScaleSequencerConfig& config, int w, int h, juce::Point<float> p)
{
    // Needed because segmentBounds would return the empty rectangle at the origin, and the
    // inclusive test below would accept a point such as (3, 0).
    if (totalBars (config) <= 0)
        return -1; // no boxes, so no edges
    for (int i = 0; i < (int) config.segments.size(); ++i)
    {
        const auto r = segmentBounds (config, w, h, i);
        // The last segment's right edge counts too, so it can be resized. When a box is narrower
        // than 16 px, two edges can be in reach and the earlier segment wins, even if the other
        // edge is nearer.
        if (std::abs (p.x - r.getRight()) < 8.0f && r.getY() <= p.y && p.y <= r.getBottom())
            return i;
    }
    return -1;
}

int segmentAt (const ScaleSequencerConfig& config, int w, int h, juce::Point<float> p)
{
    for (int i = 0; i < (int) config.segments.size(); ++i)
    {
        const auto r = segmentBounds (config, w, h, i);
        // The half-open test gives a shared boundary to the later box and lets an empty rectangle
        // hold no point, so no check of the total is needed.
        if (r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom())
            return i;
    }
    return -1;
}

juce::Rectangle<int> addButtonBounds (int w, int h) noexcept
{
    const int side = std::min (w, 32);
    return { w - side + 3, 2, std::max (side - 6, 0), std::max (std::min (h, 25) - 4, 0) };
}

int draggedLength (int startBars, float startX, float x, float pixelsPerBar) noexcept
{
    // Written as a negation so that NaN is rejected along with zero and negative scales.
    if (! (pixelsPerBar > 0.0f) || ! std::isfinite (pixelsPerBar))
        return std::clamp (startBars, 1, 16);
    // Halves away from zero; the moved bars are kept in range before adding.
    const double moved = std::clamp ((double) (x - startX) / (double) pixelsPerBar, -64.0, 64.0);
    // From 4 bars at 50 px a bar, 75 px right is 1.5, rounded to 2, giving 6; 75 px left gives 2.
    return (int) std::clamp ((long) startBars + std::lround (moved), 1L, 16L);
}

Playhead playheadFor (const ScaleSequencerConfig& config, double positionBars)
{
    Playhead p;
    const auto& segs = config.segments;
    if (segs.empty())
        return p;
    const int64_t total = totalBars (config);
    if (total < 1)
    {
        p.phase = 0.0f;
        p.segment = 0;
        return p;
    }
    const double len = (double) total;
    double t = std::fmod (positionBars, len);
    // fmod keeps the sign of the position: in 8 bars, -1 stays -1 and becomes 7 here.
    if (t < 0.0)
        t += len;
    if (! std::isfinite (t))
        t = 0.0;
    p.phase = (float) (t / len);
    // Stands if no end lies beyond t, as when a tiny negative remainder plus len rounds to len
    // itself.
    p.segment = (int) segs.size() - 1;
    int64_t end = 0;
    for (size_t j = 0; j < segs.size(); ++j)
    {
        end += segs[j].lengthBars;
        // With lengths 4, 2, 2, position 12 wraps to 4: the first end, 4, is not beyond it, so
        // segment 1 plays at phase 0.5.
        if ((double) end > t)
        {
            p.segment = (int) j;
            break;
        }
    }
    return p;
}

float playheadX (float phase, int w) noexcept
{
    return phase * bodyOf (w, 0).width + 4.0f;
}

int barsIndexFor (int lengthBars) noexcept
{
    int best = 0;
    // The strict comparison below keeps the earlier value on a tie: 5 is as near to 4 as to 6 and
    // gives index 3.
    for (int k = 1; k < (int) barValues.size(); ++k)
        if (std::abs ((long) barValues[(size_t) k] - lengthBars) < std::abs ((long) barValues[(size_t) best] - lengthBars))
            best = k;
    return best;
}

ScaleSequenceSegment nextSegment (const ScaleSequencerConfig& config) noexcept
{
    auto s = config.getSegment ((int) config.segments.size() - 1); // the default when there is none
    s.customMask = -1;
    return s;
}

juce::Rectangle<float> Keyboard::whiteKey (int k) const noexcept
{
    return { x + (float) k * whiteWidth + 0.75f, keyTop, whiteWidth - 1.5f, keyHeight };
}

juce::Rectangle<float> Keyboard::blackKey (int k) const noexcept
{
    return { x + blackOffsets[(size_t) k] * whiteWidth - blackWidth / 2.0f, keyTop, blackWidth, blackHeight };
}

bool Keyboard::isBlack (int pitchClass) noexcept
{
    const int p = core::detail::wrap (pitchClass, 12);
    return std::find (blackChroma.begin(), blackChroma.end(), p) != blackChroma.end();
}

juce::Rectangle<float> Keyboard::keyOf (int pitchClass) const noexcept
{
    const int p = core::detail::wrap (pitchClass, 12);
    for (int k = 0; k < 5; ++k)
        if (blackChroma[(size_t) k] == p)
            return blackKey (k);
    for (int k = 0; k < 7; ++k)
        if (whiteChroma[(size_t) k] == p)
            return whiteKey (k);
    return {};
}

Keyboard keyboardFor (float x, float y0, float sw, float lh, float ih) noexcept
{
    Keyboard kb;
    kb.x = x + 1.5f;
    kb.width = std::max (sw - 3.0f, 0.0f);
    kb.ground = { kb.x, y0 + 1.5f + lh, kb.width, ih - lh };
    kb.keyTop = y0 + lh + 3.0f;
    kb.keyHeight = ih - lh - 3.0f;
    // Seven white keys fill the width: sw 73 leaves 70, so white keys take 10 and black keys 6.
    kb.whiteWidth = kb.width / 7.0f;
    kb.blackWidth = 0.6f * kb.whiteWidth;
    kb.blackHeight = 0.6f * (ih - lh);
    return kb;
}
} // namespace core::strip
