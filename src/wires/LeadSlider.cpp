/*
 * Draws and edits a lead time from 0 to 5 seconds, with a second bar behind it for the available
 * time. Values set by the program go through the setters, which repaint without calling onChange;
 * mouse presses and drags go through pointerAt, which also reports the new value.
 */
#include "wires/LeadSlider.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "wires/WireGeometry.h"
#include "wires/WireText.h"

#include <algorithm>
#include <cmath>

namespace halc::wires
{
LeadSlider::LeadSlider() : colour (Col::accent) {}

LeadSlider::~LeadSlider() = default;

void LeadSlider::setValueQuietly (float seconds)
{
    seconds = std::clamp (seconds, 0.0f, 5.0f);
    if (std::abs (seconds - value) <= 0.001f)
        return;
    value = seconds;
    repaint();
}

void LeadSlider::setAvailable (float seconds)
{
    // std::clamp would let a NaN through, so non-finite input becomes 0 first.
    seconds = std::isfinite (seconds) ? std::clamp (seconds, 0.0f, 5.0f) : 0.0f;
    // Compared with the last stored value, so slow drift still shows once it adds up to more than
    // 0.02 s.
    if (std::abs (seconds - available) <= 0.02f)
        return;
    available = seconds;
    repaint();
}

void LeadSlider::setColour (juce::Colour c)
{
    if (c == colour)
        return;
    colour = c;
    repaint();
}

void LeadSlider::pointerAt (juce::Point<float> pos, int, double)
{
    const float v = leadSecondsAt (pos.x, getWidth());
    if (std::abs (v - value) <= 0.001f)
        return;
    value = v;
    repaint();
    // Called last, when value already holds what is reported.
    if (onChange)
        onChange (value);
}

juce::String LeadSlider::valueText (float seconds)
{
    const auto lead = leadText ((double) seconds);
    return lead.isEmpty() ? "NOW" : lead;
}

void LeadSlider::mouseDown (const juce::MouseEvent& e)
{
    pointerAt (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void LeadSlider::mouseDrag (const juce::MouseEvent& e)
{
    pointerAt (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void LeadSlider::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const float L = leadTrackLength (getWidth());
    const float cy = (float) h / 2.0f;

    g.setFont (core::HudTheme::monoFont (9.5f));
    g.setColour (Col::fgDim);
    g.drawText ("LEAD", juce::Rectangle<int> (0, 0, std::min (34, getWidth()), h), juce::Justification::centredLeft,
                true);

    g.setColour (Col::fgFaint);
    g.fillRect (40.0f, cy - 1.0f, L, 2.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x59));
    // At 2.5 s this fills half the track. The value's bar is drawn later and covers it where they
    // overlap.
    g.fillRect (40.0f, cy - 1.0f, available / 5.0f * L, 2.0f);
    g.setColour (colour);
    const float at = value / 5.0f * L;
    g.fillRect (40.0f, cy - 1.0f, at, 2.0f);
    g.fillEllipse (40.0f + at - 5.0f, cy - 5.0f, 10.0f, 10.0f);

    // At width 200 the text starts at 154; below width 92 it stays at 46.
    const int textX = std::max (getWidth() - 34, 58) - 12;
    // The same test as in valueText, so the text is dim exactly when it reads "NOW".
    const bool now = leadText ((double) value).isEmpty();
    g.setColour (now ? Col::fgDim : Col::fg);
    g.drawText (valueText (value), juce::Rectangle<int> (textX, 0, 46, h), juce::Justification::centredLeft, true);
}
} // namespace halc::wires
