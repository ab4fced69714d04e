// The control rail's cached layers: what changes only with the rail's size,
// the scale it is shown at, the theme, the typeface, the world's words and
// the dot in hand, drawn once at the device's pixels and copied at whole
// pixels each frame (message thread). Each layer is drawn as far into its
// image as its origin falls between device pixels, so a copy lands on the
// very pixels the live drawing would cover.
#include "field/ControlRail.h"

#include "field/RailInk.h"
#include "field/RailTables.h"
#include "hud/HudTheme.h"
#include "hud/PaintLedger.h"
#include "hud/Theme.h"

#include <cmath>

namespace
{
using halc::rail::BoxGeometry;

juce::Colour chromeAlpha (juce::Colour c, int a)
{
    return c.withAlpha ((juce::uint8) a);
}

// Steps 1 to 3 of a box: the pad's ground, a faint light from below and the
// grid, and the outline; a held pad's ground lets the rail's show through.
void paintPadChrome (juce::Graphics& g, const BoxGeometry& b, juce::Colour ink, bool held)
{
    const auto& theme = halc::Col::currentRef();
    const auto white = juce::Colours::white;
    const float cx = b.cx, cy = b.cy, padsW = b.padsW, ih = b.ih;
    g.setColour (chromeAlpha (theme.bgLift, held ? 0x99 : 0xFF));
    g.fillRoundedRectangle (cx, cy, padsW, ih, 5.0f);
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (b.pad().toNearestInt());
        g.setGradientFill (juce::ColourGradient (chromeAlpha (white, 0x00), 0.0f, cy + 0.45f * ih, chromeAlpha (white, 0x0F),
                                                 0.0f, cy + ih, false));
        g.fillRect (b.pad());
        g.setColour (chromeAlpha (white, 0x0D));
        for (int k = 1; k <= 7; ++k)
            g.fillRect (juce::Rectangle<float> (cx + (float) k * padsW / 8.0f, cy, 1.0f, ih));
        for (int k = 1; k <= 3; ++k)
            g.fillRect (juce::Rectangle<float> (cx, cy + (float) k * ih / 4.0f, padsW, 1.0f));
    }
    g.setColour (chromeAlpha (ink, held ? 0x59 : 0x24));
    g.drawRoundedRectangle (b.pad(), 5.0f, 1.0f);
}

// The fader's left edge and width: right-aligned in its hit zone.
float trackX (const BoxGeometry& b) noexcept
{
    return b.cx + b.inner - std::min (b.inner, halc::rail::faderWidth);
}
} // namespace

uint64_t ControlRail::railLayerKey() const
{
    uint64_t key = halc::themeKey (halc::Col::currentRef());
    key = halc::mixKey (key, (uint64_t) getWidth());
    key = halc::mixKey (key, (uint64_t) getHeight());
    return halc::mixKey (key, (uint64_t) (uintptr_t) core::HudTheme::detail::boldRef().get());
}

template <typename Draw>
void ControlRail::place (juce::Graphics& g, halc::PixelLayer& layer, juce::Rectangle<float> area, uint64_t key,
                         juce::Image::PixelFormat format, Draw&& draw)
{
    if (area.isEmpty())
        return;
    const float s = layerScale;
    const auto fraction = [] (float v) { return std::isfinite (v) ? v - std::floor (v) : 0.0f; };
    const juce::Point<float> offset (fraction (layerFraction.x + area.getX() * s),
                                     fraction (layerFraction.y + area.getY() * s));
    if (! layer.isCurrent (s, key, offset))
        layer.redraw (area.getWidth(), area.getHeight(), s, key, [&] (juce::Graphics& lg) {
            lg.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()));
            draw (lg);
        }, format, offset);
    layer.blit (g, area.getX(), area.getY());
}

juce::Point<float> ControlRail::snapToDevice (juce::Point<float> p) const noexcept
{
    const float s = layerScale;
    const auto snap = [s] (float v, float fraction) {
        const float device = fraction + v * s;
        return std::isfinite (device) ? (std::round (device) - fraction) / s : v;
    };
    return { snap (p.x, layerFraction.x), snap (p.y, layerFraction.y) };
}

void ControlRail::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::rail);
    layerScale = halc::physicalScale (g);
    layerFraction = halc::deviceFraction (*this, layerScale);
    layerKey = railLayerKey();

    // The ground and every pad's chrome, as nothing were held.
    const float W = (float) getWidth(), H = (float) getHeight();
    place (g, chromeLayer, { 0.0f, 0.0f, W, H }, layerKey, juce::Image::RGB, [&] (juce::Graphics& lg) {
        const auto& theme = halc::Col::currentRef();
        lg.fillAll (theme.bg);
        for (int box = 0; box < halc::rail::numBoxes; ++box)
        {
            const auto b = halc::rail::boxGeometry (box, W, H);
            const auto ink = inkOf (halc::rail::boxes()[box].agent);
            paintPadChrome (lg, b, ink, false);
            lg.setColour (chromeAlpha (juce::Colours::white, 0x12));
            lg.fillRoundedRectangle (trackX (b), b.cy, std::min (b.inner, halc::rail::faderWidth), b.ih, 3.0f);
        }
    });

    for (int box = 0; box < halc::rail::numBoxes; ++box)
        paintBox (g, box);
}

void ControlRail::paintCachedChrome (juce::Graphics& g, int box, const halc::rail::BoxGeometry& b, bool held)
{
    if (held)
    {
        const auto key = halc::mixKey (layerKey, (uint64_t) box);
        place (g, boxLayers[(size_t) box].heldPad, b.pad().expanded (1.5f), key, juce::Image::RGB,
               [&] (juce::Graphics& lg) {
                   lg.fillAll (halc::Col::currentRef().bg);
                   paintPadChrome (lg, b, inkOf (halc::rail::boxes()[box].agent), true);
               });
        return;
    }
    // The row above may have cast a dot's shadow over this pad's top edge
    // (boxes paint in order): its chrome goes over that again.
    if (box >= 2)
        place (g, boxLayers[(size_t) box].padTop, { b.cx - 1.0f, b.cy - 1.0f, b.padsW + 2.0f, 4.0f }, layerKey,
               juce::Image::RGB, [&] (juce::Graphics& lg) {
                   lg.fillAll (halc::Col::currentRef().bg);
                   paintPadChrome (lg, b, inkOf (halc::rail::boxes()[box].agent), false);
               });
}

void ControlRail::layoutWords (int box, const halc::rail::BoxGeometry& b, uint64_t key, bool secondDot)
{
    using namespace halc::rail;
    auto& L = boxLayers[(size_t) box];
    if (L.wordsKey == key)
        return;
    L.wordsKey = key;

    // The captions, by the caption rule (RailGeometry.h).
    const auto words = boxWords (world.requestedWorld.load (relaxed), box);
    const juce::String name (words.name);
    const juce::String label (secondDot && words.pad2Label != nullptr ? words.pad2Label : words.pad1Label);
    const float avail = captionWidth (b);
    const float lineH = std::min (std::max (b.ih - 8.0f, 0.0f), 14.0f);
    L.captions = captionLines (name, label, avail, [] (const juce::String& text, float size) {
        return core::HudTheme::monoFont (size, true).getStringWidthFloat (text);
    });
    L.captionRight[0] = L.captionRight[1] = 0.0f;
    L.captionArea = {};
    int rows = 0;
    for (int k = 0; k < L.captions.count; ++k)
    {
        const auto& line = L.captions.lines[(size_t) k];
        const float x = b.cx + 8.0f, y = b.cy + 4.0f + (float) line.row * lineH;
        const float tw = core::HudTheme::monoFont (line.size, true).getStringWidthFloat (line.text);
        L.captionRight[line.row] = x + tw + 6.0f;
        rows = std::max (rows, line.row + 1);
        const juce::Rectangle<float> chip (x - 3.0f, y, tw + 6.0f, lineH);
        L.captionArea = L.captionArea.isEmpty() ? chip : L.captionArea.getUnion (chip);
    }
    if (! L.captionArea.isEmpty())
        L.captionArea = L.captionArea.expanded (1.0f);

    // The end words at the pad's corners, on tall enough pads; a top word
    // moves down below the caption lines it would run into.
    L.endShown = b.ih >= 72.0f;
    if (L.endShown)
    {
        const auto endFont = core::HudTheme::monoFont (8.0f, true);
        const auto R = b.pad().reduced (6.0f, 4.0f).toNearestInt();
        const auto ends = endWords (world.requestedWorld.load (relaxed), box, secondDot);
        const char* texts[3] = { ends.origin, ends.xEnd, ends.yEnd };
        for (int k = 0; k < 3; ++k)
        {
            const bool right = k > 0, top = k == 2;
            L.ends[k] = juce::String (texts[k]);
            const int width = (int) (endFont.getStringWidthFloat (L.ends[k]) + 5.0f);
            const int x = right ? R.getRight() - width : R.getX();
            int y = top ? R.getY() : R.getBottom() - 11;
            if (top)
                for (int line = 0; line < rows; ++line)
                    if (L.captionRight[line] > (float) x - 4.0f)
                        y = R.getY() + 14 * (line + 1);
            L.endRects[k] = { x, y, width, 11 };
        }
    }

    // The fader's vertical caption, when the content is tall enough for it.
    L.faderWord = juce::String (faderCaption (box));
    const int len = std::min (L.faderWord.length(), (int) std::size (L.letterLayers[0]));
    L.letters = b.ih >= 6.0f + 9.0f * (float) len ? len : 0;
}

void ControlRail::paintFaderLetters (juce::Graphics& g, int box, const halc::rail::BoxGeometry& b, float fillTop)
{
    auto& L = boxLayers[(size_t) box];
    const float fw = std::min (b.inner, halc::rail::faderWidth), fx = trackX (b);
    for (int k = 0; k < L.letters; ++k)
    {
        // A letter whose cell centre lies on the fill takes the ground's
        // colour, the others a pale white.
        const float yk = b.cy + b.ih / 2.0f - 9.0f * (float) L.letters / 2.0f + 9.0f * (float) k;
        const bool onFill = yk + 4.5f >= fillTop;
        const juce::Rectangle<float> cell (fx, yk, fw, 9.0f);
        place (g, L.letterLayers[onFill ? 1 : 0][k], cell.expanded (1.0f), L.wordsKey, juce::Image::ARGB,
               [&] (juce::Graphics& lg) {
                   lg.setFont (core::HudTheme::monoFont (8.0f, true));
                   lg.setColour (onFill ? halc::Col::currentRef().bgLift2 : chromeAlpha (juce::Colours::white, 0x8C));
                   lg.drawText (L.faderWord.substring (k, k + 1), cell, juce::Justification::centred, false);
               });
    }
}

void ControlRail::paintCachedWords (juce::Graphics& g, int box, const halc::rail::BoxGeometry& b)
{
    auto& L = boxLayers[(size_t) box];
    const auto& theme = halc::Col::currentRef();
    const auto white = juce::Colours::white;

    // The caption chips and their words.
    const float avail = halc::rail::captionWidth (b);
    const float lineH = std::min (std::max (b.ih - 8.0f, 0.0f), 14.0f);
    place (g, L.captionLayer, L.captionArea, L.wordsKey, juce::Image::ARGB, [&] (juce::Graphics& lg) {
        for (int k = 0; k < L.captions.count; ++k)
        {
            const auto& line = L.captions.lines[(size_t) k];
            const auto font = core::HudTheme::monoFont (line.size, true);
            const float x = b.cx + 8.0f, y = b.cy + 4.0f + (float) line.row * lineH;
            lg.setColour (chromeAlpha (theme.bgLift, 0xB2));
            lg.fillRoundedRectangle (x - 3.0f, y, L.captionRight[line.row] - x, lineH, 3.0f);
            lg.setColour (chromeAlpha (white, 0x66));
            lg.setFont (font);
            lg.drawText (line.text, juce::Rectangle<float> (x, y, avail, lineH).toNearestInt(),
                         juce::Justification::centredLeft, false);
        }
    });

    // The end words.
    if (! L.endShown)
        return;
    for (int k = 0; k < 3; ++k)
    {
        const auto r = L.endRects[k];
        place (g, L.endLayers[k], r.toFloat().expanded (1.0f), L.wordsKey, juce::Image::ARGB, [&] (juce::Graphics& lg) {
            lg.setFont (core::HudTheme::monoFont (8.0f, true));
            lg.setColour (chromeAlpha (theme.bgLift, 0x99));
            lg.fillRoundedRectangle (r.toFloat(), 2.0f);
            lg.setColour (chromeAlpha (white, 0x57));
            lg.drawText (L.ends[k], r, juce::Justification::centred, false);
        });
    }
}
