#pragma once

// Pixel probes for translucent paint: an image pixel and the expected colour
// are both laid over black before they are compared, so a faint tone is
// judged by what shows, not by the rounding of its stored alpha.

#include "GuiTestSupport.h"

namespace hudtest
{
inline ::testing::AssertionResult showsAs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 2)
{
    const auto got = juce::Colours::black.overlaidWith (image.getPixelAt (x, y));
    const auto want = juce::Colours::black.overlaidWith (expected);
    if (guitest::sameColour (got, want, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") shows "
                                         << got.toDisplayString (false) << ", expected "
                                         << want.toDisplayString (false) << " (" << expected.toDisplayString (true)
                                         << ")";
}

// Pixels of `image` inside `area` that show as `colour` over black.
inline int pixelsShowing (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    int n = 0;
    const auto want = juce::Colours::black.overlaidWith (colour);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += guitest::sameColour (juce::Colours::black.overlaidWith (image.getPixelAt (x, y)), want, tolerance) ? 1 : 0;
    return n;
}
} // namespace hudtest
