// The window's layout (message thread, pure). Integer arithmetic in content
// units; halves of integers truncate toward zero.
#include "editor/EditorLayout.h"

#include "processor/Switches.h"

#include <algorithm>
#include <cmath>

namespace halc
{
namespace
{
using R = juce::Rectangle<int>;

// Hands out the bar's width piece by piece, each taking at most what is left: the hide button and
// selector from the right, then the mark, transport button and wordmark from the left. In a narrow
// window the later pieces shrink to nothing first, and left + middle stays equal to right
// throughout.
void layoutTopBar (EditorLayout& o, int cw, int ch, int topH, const EditorLayoutInput& in)
{
    o.compact = cw < 980 || ch < 520;
    const bool compact = o.compact;
    const int btnH = std::max (0, topH - 14);

    // From the right: the Hide/Show button, then the view selector.
    const int hideW = std::min (cw, compact ? 56 : 64);
    int right = cw - hideW;
    o.hideButton = R (right + 5, 7, std::max (0, hideW - 10), btnH);

    o.selectorCompact = cw < 700;
    int selW;
    if (o.selectorCompact)
        selW = std::min (right, 148);
    else
    {
        const float natural = in.selectorLabelWidths[0] + in.selectorLabelWidths[1] + in.selectorLabelWidths[2];
        selW = std::min (right, (int) std::ceil (natural) + 10);
    }
    right -= selW;
    o.viewSelector = R (right + 4, 7, std::max (0, selW - 8), btnH);

    // From the left: the now mark, the transport button, the wordmark.
    const int markW = std::min (right, 40);
    o.nowMark = R (8, 9, std::max (0, markW - 16), std::max (0, topH - 18));
    int left = markW;
    int middle = right - markW;

    const int transW = std::min (middle, compact ? 66 : 80);
    o.transportButton = R (markW + 5, 7, std::max (0, transW - 10), btnH);
    left += transW;
    middle -= transW;

    o.wordmarkVisible = cw >= 820;
    if (o.wordmarkVisible)
    {
        const int wmW = std::min (middle, 150);
        o.wordmark = R (left + 9, 6, std::max (0, wmW - 18), std::max (0, topH - 12));
        left += wmW;
        middle -= wmW;
    }

    // The preset slot between the chips: on the centre of the whole width
    // when it fits there, else the group centred in what is left.
    const int wW = compact ? 92 : 136;
    const int qW = compact ? 68 : 120;
    const int slotMax = compact ? 190 : (cw >= 1500 ? 340 : 250);
    // Both chips and their two 6-unit gaps need 268 units, or 172 when compact; reserving 276 or
    // 180 leaves 8 to spare. Once middle falls below the reserve, the slot has zero width.
    const int slotW = std::min (std::max (0, middle - (compact ? 180 : 276)), slotMax);
    const int y = (topH - 30) / 2;
    const int cx = (cw - slotW) / 2;
    // Centred only if both chips also fit between left and left + middle. With cw 1000, left 270
    // and middle 466, the slot is 190 wide and cx is 405; the world chip would start at 263, so
    // the group is centred in the remainder instead, from x0 = 274 to 732.
    o.slotCentred = left <= cx && ch >= 29 && cx + slotW <= left + middle && topH >= y + 30
                 && cx - wW - 6 >= left && cx + slotW + 6 + qW <= left + middle;
    if (o.slotCentred)
    {
        o.presetSlot = R (cx, y, slotW, 30);
        o.worldChip = R (cx - wW - 6, y, wW, 30);
        o.quantChip = R (cx + slotW + 6, y, qW, 30);
    }
    else
    {
        const int x0 = left + (middle - qW - (slotW + wW + 12)) / 2;
        o.worldChip = R (x0, y, wW, 30);
        o.presetSlot = R (x0 + wW + 6, y, slotW, 30);
        o.quantChip = R (x0 + wW + 6 + slotW + 6, y, qW, 30);
    }
}

void layoutDropDowns (EditorLayout& o, int cw, int ch)
{
    const auto& slot = o.presetSlot;
    // Reads the slot placed by layoutTopBar, so that must run first. A slot squeezed to zero width
    // gives no usable edge, and the drawer then starts at the bar's height.
    const int top = (slot.getWidth() <= 0 || slot.getHeight() <= 0) ? topBarHeight : slot.getBottom() + 6;
    o.drawerArea = R (0, top, cw, std::max (0, ch - top));

    // Keeps the 300-wide flyout 4 units inside both edges: at cw 1000 its x is at most 696. Below
    // 308 the left margin wins.
    const int wx = o.worldChip.getX() < 4 ? 4 : std::min (o.worldChip.getX(), std::max (cw, 308) - 304);
    o.worldFlyout = R (wx, o.worldChip.getBottom() + 6, 300, 272);
    // Aligned to the chip's right edge, with the same margins: a chip ending at 732 puts the
    // 240-wide flyout at 492.
    const int qr = o.quantChip.getRight();
    const int qx = qr < 244 ? 4 : std::min (qr - 240, std::max (cw, 248) - 244);
    o.quantFlyout = R (qx, o.quantChip.getBottom() + 6, 240, 228);
    o.backdrop = R (0, 0, cw, ch);
}
} // namespace

EditorLayout layoutEditor (const EditorLayoutInput& in)
{
    EditorLayout o;
    const int W = std::max (0, in.width), H = std::max (0, in.height);
    const int dw = std::max (1, in.designWidth), dh = std::max (1, in.designHeight);

    // The content is scaled as a whole: up until one side meets the design,
    // never below 1.
    const float s = std::max (1.0f, std::min ((float) W / (float) dw, (float) H / (float) dh));
    o.scale = s;
    // Rounded up so the scaled content covers the window; the 0.001 stops float error from adding
    // a unit to an exact quotient.
    const int cw = std::max (1, (int) std::ceil ((float) W / s - 0.001f));
    const int ch = std::max (1, (int) std::ceil ((float) H / s - 0.001f));
    o.contentWidth = cw;
    o.contentHeight = ch;

    const int topH = std::min (ch, topBarHeight);
    const int bodyH = ch - topH;

    o.panelsShown = in.panelsShown;
    if (in.panelsShown)
    {
        const int n = (int) std::lround (0.3f * (float) cw);
        // 30% of the width, held to 260..480 but never beyond the content: 800 gives 260, 1200
        // gives 360, 2000 gives 480.
        const int railW = std::min (480, std::min (cw, std::max (260, n)));
        o.rail = R (0, topH, railW, bodyH);
        const int stripH = std::min (bodyH, 92);
        o.scaleStrip = R (railW, topH + bodyH - stripH, cw - railW, stripH);
        o.main = R (railW, topH, cw - railW, bodyH - stripH);
    }
    else
        o.main = R (0, topH, cw, bodyH);

    layoutTopBar (o, cw, ch, topH, in);
    layoutDropDowns (o, cw, ch);
    return o;
}

// Expects a lower-case x between the numbers; without one, both sizes keep their previous values.
// Each side has its own floor, 320 and 240.
void applyDesignBase (const juce::String& value, int& designWidth, int& designHeight)
{
    const int x = value.indexOfChar ('x');
    if (x < 0)
        return;
    designWidth = std::max (switchInt (value.substring (0, x)), 320);
    designHeight = std::max (switchInt (value.substring (x + 1)), 240);
}
} // namespace halc
