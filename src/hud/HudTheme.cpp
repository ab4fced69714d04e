// The fixed palette, the typeface slots and the bezel (message thread only).
// Nothing here allocates after registration except the fonts and paths the
// callers ask for.
#include "hud/HudTheme.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace core::HudTheme
{
const juce::Colour Col::bg { argb::bg };
const juce::Colour Col::fg { argb::fg };
const juce::Colour Col::fgDim { argb::fgDim };
const juce::Colour Col::fgFaint { argb::fgFaint };
const juce::Colour Col::fgGhost { argb::fgGhost };
const juce::Colour Col::accent { argb::accent };
const juce::Colour Col::accentSoft { argb::accentSoft };
const juce::Colour Col::warn { argb::warn };

namespace detail
{
juce::Typeface::Ptr& regularRef()
{
    static juce::Typeface::Ptr slot;
    return slot;
}

juce::Typeface::Ptr& boldRef()
{
    static juce::Typeface::Ptr slot;
    return slot;
}

namespace
{
// Set by the first registration, cleared when the slots are released.
bool fontInitFlag = false;

// Empties the slots when JUCE shuts down: a typeface still held at static
// destruction would outlive the font machinery it belongs to and count as
// a leak. A host that starts JUCE again in the same process (a plug-in
// closed and opened again) gets its faces registered again.
struct SlotRelease : juce::DeletedAtShutdown
{
    ~SlotRelease() override
    {
        regularRef() = nullptr;
        boldRef() = nullptr;
        fontInitFlag = false;
    }
};

juce::Typeface::Ptr fromMemory (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    auto face = juce::Typeface::createSystemTypefaceFor (data, size);
    // On Linux a typeface always comes back; one that read nothing has no name.
    if (face == nullptr || face->getName().isEmpty())
        return {};
    return face;
}
} // namespace

void registerTypefaces (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize)
{
    if (fontInitFlag)
        return;
    fontInitFlag = true;
    regularRef() = fromMemory (regularData, regularSize);
    boldRef() = fromMemory (boldData, boldSize);
    new SlotRelease(); // owned by JUCE's shutdown list
}
} // namespace detail

juce::Font monoFont (float height, bool bold)
{
    const auto& slot = bold ? detail::boldRef() : detail::regularRef();
    if (slot != nullptr)
        return juce::Font (slot).withHeight (height).withExtraKerningFactor (monoKerning);

    const int style = bold ? juce::Font::bold : juce::Font::plain;
    juce::Font preferred ("Cascadia Mono", height, style);
    if (auto face = preferred.getTypefacePtr(); face != nullptr && face->getName().isNotEmpty())
        return preferred.withExtraKerningFactor (monoKerning);
    return juce::Font ("Consolas", height, style).withExtraKerningFactor (monoKerning);
}

juce::Font plainFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Path bezelPath (juce::Rectangle<float> r, float cut)
{
    cut = juce::jlimit (0.0f, 0.5f * std::min (r.getWidth(), r.getHeight()), cut);
    const float x = r.getX(), y = r.getY(), R = r.getRight(), B = r.getBottom();
    juce::Path p;
    p.startNewSubPath (x, y + cut);
    p.lineTo (x + cut, y);
    p.lineTo (R - cut, y);
    p.lineTo (R, y + cut);
    p.lineTo (R, B - cut);
    p.lineTo (R - cut, B);
    p.lineTo (x + cut, B);
    p.lineTo (x, B - cut);
    p.closeSubPath();
    return p;
}

juce::Rectangle<float> bezelArea (int width, int height)
{
    return { 0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1) };
}

void drawCaret (juce::Graphics& g, juce::Point<float> centre, juce::Colour ink)
{
    const float cx = centre.x, cy = centre.y;
    juce::Path caret;
    caret.addTriangle (cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (ink.withAlpha ((juce::uint8) 0xB2));
    g.fillPath (caret);
}

void drawBezel (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour outline, float cut,
                float /*unused*/)
{
    const auto path = bezelPath (r, cut);
    g.setColour (fill);
    g.fillPath (path);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered));
}
} // namespace core::HudTheme

namespace core
{
CoreTheme CoreTheme::dark()
{
    CoreTheme t;
    t.spare1 = juce::Colour (0xFF12141Au);
    t.spare2 = juce::Colour (0xFF1A1D26u);
    t.surface = juce::Colour (0xFF252830u);
    t.panel = juce::Colour (0xFF1E2028u);
    t.text = juce::Colour (0xFFE8EAF0u);
    t.textDim = juce::Colour (0xFFB0B4C0u);
    t.spare7 = juce::Colour (0xFF6A6E7Au);
    t.accent = juce::Colour (0xFFFF3366u);
    t.spare9 = juce::Colour (0xFF8B2040u);
    t.spare10 = juce::Colour (0xFFE8EAF0u);
    t.spare11 = juce::Colour (0xFF1A1C22u);
    t.spare12 = juce::Colour (0xFFE8EAF0u);
    t.spare13 = juce::Colour (0xFF6A6E7Au);
    const juce::uint32 palette[8] = { 0xFF5A4A5E, 0xFF4A5A6E, 0xFF6E6A4A, 0xFF4E5E5A,
                                      0xFF6A4E5A, 0xFF5E6A5E, 0xFF5A5A6E, 0xFF6E5A4E };
    for (int i = 0; i < 8; ++i)
        t.palette[i] = juce::Colour (palette[i]);
    return t;
}
} // namespace core
