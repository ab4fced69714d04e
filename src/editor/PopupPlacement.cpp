// Placement of the strip's popups (pure; integer halves truncate).
#include "editor/PopupPlacement.h"

#include <algorithm>

namespace halc
{
juce::Rectangle<int> popupOverAnchor (juce::Rectangle<int> a, int pw, int ph, int cw)
{
    int x = a.getX() + a.getWidth() / 2 - pw / 2;
    x = x < 4 ? 4 : std::min (x, std::max (cw - pw, 8) - 4);
    const int y = a.getY() - ph >= 13 ? a.getY() - ph - 8 : 4;
    return { x, y, pw, ph };
}
} // namespace halc
