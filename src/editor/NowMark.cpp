// The now mark (message thread): the glyph in unit coordinates mapped onto
// a centred square; strokes and the dot keep a minimum size when small.
#include "editor/NowMark.h"

#include "hud/PaintLedger.h"
#include "hud/Theme.h"

#include <algorithm>
#include <cmath>

namespace halc
{
namespace
{
// Where the past wave ends, the future wave starts and the dot sits.
constexpr float nowU = 0.44f;
// The height both waves have at nowU: 0.5 - 0.117 * sin(0.9 pi) = 0.463845. Change the wave
// formulas in paint and this must be worked out again, or the dot leaves the curve.
constexpr float joinV = 0.463845f;
} // namespace

NowMark::NowMark()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Settings, theme, about");
}

NowMark::~NowMark() = default;

bool NowMark::pointerUp (juce::Point<int> pos, int /*source*/, double /*timeMs*/)
{
    // The whole component counts as the target, not just the glyph's square. With onClick unbound
    // the release is ignored and the result is false.
    if (! onClick || ! getLocalBounds().contains (pos))
        return false;
    onClick();
    return true;
}

juce::Rectangle<float> NowMark::glyphSquare (int width, int height)
{
    // The shorter side sets the square: 40 x 28 gives s = 28 at x = 6, y = 0.
    const float s = (float) std::min (width, height);
    return { ((float) width - s) * 0.5f, ((float) height - s) * 0.5f, s, s };
}

void NowMark::mouseEnter (const juce::MouseEvent&)
{
    // The editor keeps a cached picture of this widget, so a hover change shows only after a
    // repaint.
    hovered = true;
    repaint();
}

void NowMark::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NowMark::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, even when the pointer has since
    // left it, so pointerUp checks the position.
    pointerUp (e.getPosition(), e.source.getIndex(), e.eventTime.toMilliseconds());
}

void NowMark::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::topBar);
    const auto& theme = Col::currentRef();
    const auto sq = glyphSquare (getWidth(), getHeight());
    const float s = sq.getWidth();
    const auto at = [&sq, s] (float u, float v) { return juce::Point<float> (sq.getX() + u * s, sq.getY() + v * s); };

    if (hovered)
    {
        g.setColour (Col::fgGhost);
        g.fillRoundedRectangle (sq.expanded (2.0f), 5.0f);
    }

    // The 1.6 minimum takes over once s falls below about 21.3.
    const juce::PathStrokeType waveStroke (std::max (0.075f * s, 1.6f), juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded);
    // Samples the curve at 25 points, t = 0 to 1 inclusive, so both ends are exact.
    const auto wave = [&at] (auto point) {
        juce::Path p;
        for (int n = 0; n <= 24; ++n)
        {
            const auto q = point ((float) n / 24.0f);
            const auto xy = at (q.x, q.y);
            if (n == 0)
                p.startNewSubPath (xy);
            else
                p.lineTo (xy);
        }
        return p;
    };
    const float pi = juce::MathConstants<float>::pi;
    // At t = 0 this equals the past wave at t = 1, (0.44, 0.463845), and the phase runs on from
    // 0.9 pi, so the two meet without a step.
    const auto future = wave ([pi] (float t) {
        return juce::Point<float> (nowU + 0.492f * t, 0.5f - 0.117f * std::sin (0.9f * pi + 1.2f * pi * t));
    });
    const auto past = wave ([pi] (float t) {
        return juce::Point<float> (0.068f + 0.372f * t, 0.5f - 0.117f * std::sin (0.9f * pi * t));
    });
    // The future goes down first at about 38% opacity, so the solid past covers its rounded cap at
    // the join.
    g.setColour (theme.wind.withAlpha ((juce::uint8) 0x61));
    g.strokePath (future, waveStroke);
    g.setColour (theme.wind);
    g.strokePath (past, waveStroke);

    g.setColour (theme.fg.interpolatedWith (juce::Colours::white, 0.5f).withAlpha ((juce::uint8) 0xE6));
    const auto top = at (nowU, 0.1f), bottom = at (nowU, 0.9f);
    g.drawLine (top.x, top.y, bottom.x, bottom.y, std::max (0.05f * s, 1.2f));

    const auto dot = at (nowU, joinV);
    // The halo has twice this radius; both are drawn last, over the now line.
    const float r = std::max (0.085f * s, 1.8f);
    g.setColour (theme.insects.withAlpha ((juce::uint8) 0x4C));
    g.fillEllipse (dot.x - 2.0f * r, dot.y - 2.0f * r, 4.0f * r, 4.0f * r);
    g.setColour (theme.insects);
    g.fillEllipse (dot.x - r, dot.y - r, 2.0f * r, 2.0f * r);
}
} // namespace halc
