#pragma once

// What the strip's header shows at a given width: the tuning pill (where,
// how wide, with "TUNING" and the system's full name or shrunk to its short
// name), the title "SCALE SEQ" and the segment count. A pure decision on
// measured text widths, so it holds for any font.
//
// No state; any thread.

#include <juce_graphics/juce_graphics.h>

namespace core::strip
{
struct HeaderInput
{
    int width = 0;             // the strip's width
    bool pillWanted = false;   // the system can be changed (setSystemIndex bound)
    float titleWidth = 0;      // "SCALE SEQ" in the title font
    float countWidth = 0;      // "/ 3 SEGMENTS" in the count font
    float shortNameWidth = 0;  // the system's short name in the pill's bold font
};

struct HeaderLayout
{
    bool pill = false;
    juce::Rectangle<int> pillBounds; // the tuning zone; empty without a pill
    bool shrunk = false;             // the pill shows only the short name
    bool title = true;
    bool count = true;
};

HeaderLayout headerLayout (const HeaderInput& in);

// "1 SEGMENT", "3 SEGMENTS".
juce::String segmentCountText (int n);
} // namespace core::strip
