#pragma once

// The window's fixed visual vocabulary: the HUD palette, the typeface
// function every label asks for its font, the chamfered bezel, and the
// colour record the scale strip and its popups carry. None of it follows the
// user's theme (that is halc::Col, hud/Theme.h).
//
// Message thread only. The palette is constant for the life of the process;
// the two typeface slots are filled once, by the first editor, and emptied
// when JUCE shuts down.

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace core::HudTheme
{
// The palette's values as plain numbers. Both palettes (this one and the
// live one) are built from these, so neither depends on the other's static
// initialisation having run first.
namespace argb
{
constexpr juce::uint32 bg = 0xFF000000;
constexpr juce::uint32 fg = 0xFFE8E4DA;
// The translucent tones are one step below fg in green and blue on purpose:
// the live palette tells the default foreground from them.
constexpr juce::uint32 fgDim = 0x8CE8E3D9;
constexpr juce::uint32 fgFaint = 0x38E8E3D9;
constexpr juce::uint32 fgGhost = 0x14E8E3D9;
constexpr juce::uint32 accent = 0xFF6FE3D6;
constexpr juce::uint32 accentSoft = 0x2E6FE3D6;
constexpr juce::uint32 warn = 0xFFE8B86F;
} // namespace argb

// The fixed HUD palette.
struct Col
{
    static const juce::Colour bg;         // HUD surfaces: menus, dialog chrome
    static const juce::Colour fg;         // main text and glyphs
    static const juce::Colour fgDim;      // secondary text, hovered outlines
    static const juce::Colour fgFaint;    // idle outlines, hairlines
    static const juce::Colour fgGhost;    // the faintest tint
    static const juce::Colour accent;     // selected and "on" states, caret, links
    static const juce::Colour accentSoft; // fill of "on" and pressed states
    static const juce::Colour warn;       // warnings
};

// Every font the window draws text with. The embedded IBM Plex Mono once
// registered, else a monospace family the platform may have. Always with an
// extra kerning factor of 0.04.
juce::Font monoFont (float height, bool bold = false);

constexpr float monoKerning = 0.04f;

// The platform's plain sans-serif face, for the few texts that are not set
// in the mono face.
juce::Font plainFont (float height, bool bold = false);

// One bezel: a rectangle with its four corners cut off at 45 degrees by
// `cut`, filled with `fill` and outlined 1 px wide with mitred joints. The
// cut is kept to half the shorter side, so a narrow rectangle never paints
// outside itself. `unused` is accepted for callers that pass it and has no
// effect.
void drawBezel (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour outline,
                float cut, float unused = 0.0f);

// The eight corner points of a bezel, in drawing order from (x, y + cut).
juce::Path bezelPath (juce::Rectangle<float> r, float cut);

// The rectangle of a bezel around a whole component of this size: lines on
// the half pixel, never a negative size.
juce::Rectangle<float> bezelArea (int width, int height);

// The drop-down caret of a chip or a slot: a small triangle pointing down
// around `centre`, in `ink` at 70 %.
void drawCaret (juce::Graphics& g, juce::Point<float> centre, juce::Colour ink);

namespace detail
{
// The process-wide typeface slots (empty until registration).
juce::Typeface::Ptr& regularRef();
juce::Typeface::Ptr& boldRef();

// Fills both slots from font files in memory, once: later calls do nothing
// until JUCE shuts down, which releases the slots before the typefaces' own
// machinery goes. A file that yields no typeface leaves its slot empty
// (monoFont then falls back).
void registerTypefaces (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize);
} // namespace detail
} // namespace core::HudTheme

namespace core
{
// A channel's colour in the strip's record: a plain 4-byte value.
struct ChannelColour
{
    juce::uint32 argb = 0;
};

// The colour set of the scale strip and its popups. Each popup takes a copy
// of the strip's record when it is created; the record owns its two lists.
struct CoreTheme
{
    static CoreTheme dark();

    juce::Colour spare1, spare2;
    juce::Colour surface;   // popups: unselected items
    juce::Colour panel;     // popups: the body
    juce::Colour text;      // popups: item text
    juce::Colour textDim;   // popups: secondary text
    juce::Colour spare7;
    juce::Colour accent;    // strip and popups: outlines, selected items
    juce::Colour spare9, spare10, spare11, spare12, spare13;
    std::vector<ChannelColour> channelColours;
    juce::Colour palette[8];
    std::vector<std::string> labels;

private:
    CoreTheme() = default;
};
} // namespace core
