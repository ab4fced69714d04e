#pragma once

// Where a popup of the scale strip goes over the content: centred over its
// anchor, 8 units above it, at least 4 units from the content's left and
// right edges, and at the top (y 4) when there is no room above. Content
// units; pure.

#include <juce_graphics/juce_graphics.h>

namespace halc
{
juce::Rectangle<int> popupOverAnchor (juce::Rectangle<int> anchorInContent, int popupWidth, int popupHeight,
                                      int contentWidth);
} // namespace halc
