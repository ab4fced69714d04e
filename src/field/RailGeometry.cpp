// The control rail's geometry and drag arithmetic (pure; any thread).
#include "field/RailGeometry.h"

#include "world/Dsp.h"

#include <cmath>

namespace halc::rail
{
// Turns the rail's size into box rectangles, and pointer positions into box indices and normalised
// values. Drawing and dragging both start from boxGeometry, and dotPosition uses the same inset
// and spans as padXValue and padYValue, so an unsnapped dot drawn at a value reads back as that
// value. Functions that take a pointer turn down non-finite coordinates and empty spans before
// dividing.
BoxGeometry boxGeometry (int box, float W, float H) noexcept
{
    BoxGeometry b;
    const float Wm = W - 1.0f;
    b.rowH = H / 4.0f;
    if (box >= touchBox)
    {
        b.bx = 0.0f;
        b.by = 3.0f * b.rowH;
        b.bw = Wm;
    }
    else
    {
        const int i = std::max (box, 0);
        // The low bit of the index is the column and the rest is the row: box 5 gives column 1,
        // row 2.
        b.bx = (float) (i & 1) * Wm / 2.0f;
        b.by = (float) (i >> 1) * b.rowH;
        b.bw = Wm / 2.0f;
    }
    b.inner = std::max (b.bw - 12.0f, 0.0f);
    b.ih = std::max (b.rowH - 8.0f, 0.0f);
    b.cx = b.bx + 6.0f;
    b.cy = b.by + 4.0f;
    // A narrow box gives all its content to the fader: with inner at 15 the zone is 15 and padsW
    // is 0, never negative.
    const float zone = std::min (b.inner, faderZone);
    b.faderX = b.cx + b.inner - zone;
    b.padsW = b.inner - zone;
    b.inset = juce::jlimit (9.0f, 16.0f, 0.135f * b.ih);
    return b;
}

int boxAt (float x, float y, float W, float H) noexcept
{
    const float rowH = H / 4.0f;
    // Written as a negated comparison so that a NaN height is turned down as well as a zero one.
    if (! (rowH > 0.0f) || ! std::isfinite (x) || ! std::isfinite (y))
        return -1;
    const float r = y / rowH;
    // Checked before the cast, which is undefined for values an int can't hold. A press less than
    // one row above the rail still truncates to row 0.
    if (r >= 4.0f || r <= -1.0f)
        return -1;
    const int row = (int) r; // toward zero
    if (row == 3)
        return touchBox;
    return 2 * row + (x >= W / 2.0f ? 1 : 0);
}

juce::Point<float> dotPosition (const BoxGeometry& b, float vx, float vy) noexcept
{
    return { b.cx + b.inset + vx * b.xSpan(), b.cy + b.inset + (1.0f - vy) * b.ySpan() };
}

std::optional<float> faderValue (const BoxGeometry& b, float y) noexcept
{
    const float span = b.ih;
    if (! (span > 0.0f) || ! std::isfinite (y))
        return std::nullopt;
    return clamp01 (1.0f - (y - b.cy) / span);
}

std::optional<float> padXValue (const BoxGeometry& b, float x, int steps) noexcept
{
    const float span = b.xSpan();
    if (! (span > 0.0f) || ! std::isfinite (x))
        return std::nullopt;
    float v = clamp01 ((x - (b.cx + b.inset)) / span);
    if (steps >= 2)
        v = (float) std::lround (v * (float) (steps - 1)) / (float) (steps - 1);
    return v;
}

std::optional<float> padYValue (const BoxGeometry& b, float y) noexcept
{
    const float span = b.ySpan();
    if (! (span > 0.0f) || ! std::isfinite (y))
        return std::nullopt;
    return clamp01 (1.0f - (y - (b.cy + b.inset)) / span);
}

Captions captionLines (const juce::String& name, const juce::String& label, float width,
                       const std::function<float (const juce::String&, float)>& measure)
{
    Captions out;
    const auto fits = [&] (const juce::String& text, float size) { return measure (text, size) <= width; };
    const auto add = [&] (const juce::String& text, float size, int row) {
        out.lines[(size_t) out.count++] = { text, size, row };
    };

    const auto joined = name + "  " + label;
    if (fits (joined, captionSize))
    {
        add (joined, captionSize, 0);
        return out;
    }

    const auto line = [&] (juce::String text, int row) {
        if (text.isEmpty())
            return;
        if (! fits (text, captionSize))
            if (const int pair = text.indexOf ("  "); pair > 0)
                text = text.substring (pair + 2).trimStart();
        // Half steps from the caption size down to the smallest.
        for (float size = captionSize; size >= captionMinSize; size -= 0.5f)
            if (fits (text, size))
            {
                add (text, size, row);
                return;
            }
    };
    line (name, 0);
    // The label keeps row 1 even when the name was left out, so count may be 1 while the only line
    // belongs on the second row.
    line (label, 1);
    return out;
}
} // namespace halc::rail
