// The header's decision: pill, title and count by the room there is.
#include "strip/StripHeader.h"

#include <algorithm>
#include <cmath>

namespace core::strip
{
HeaderLayout headerLayout (const HeaderInput& in)
{
    HeaderLayout out;
    if (! in.pillWanted)
        return out; // title and count always

    const int w = in.width;
    const int tW = (int) std::lround (in.titleWidth);
    const int cW = (int) std::lround (in.countWidth);
    const int M = tW + 44;
    const int right = w - 40;

    int width = std::min (w / 2, 170);
    const auto roomLeft = [&] { return right - width - 8; };

    out.count = roomLeft() >= tW + cW + 56;
    if (roomLeft() < M)
    {
        out.shrunk = true;
        width = std::min (width, (int) std::lround (in.shortNameWidth) + 24);
        out.title = roomLeft() >= M;
        if (! out.title)
            width = std::min (w - 50, width);
    }

    if (width < 40)
    {
        // No room for a pill: the header is the title and the count.
        out = HeaderLayout {};
        return out;
    }
    out.pill = true;
    out.pillBounds = { right - width, 3, width, 19 };
    out.count = out.count && out.title;
    return out;
}

juce::String segmentCountText (int n)
{
    return juce::String (n) + (n == 1 ? " SEGMENT" : " SEGMENTS");
}
} // namespace core::strip
