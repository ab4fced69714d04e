#pragma once

// Themes and the live palette. A theme recolours the whole window: the
// ground, the text and accent tones and the ink of every layer of the world.
// There are six built-in themes; the chosen one is a per-machine setting in
// theme.xml, never part of a preset or the plug-in state.
//
// Message thread only (painting on the OpenGL thread reads the palette while
// that thread holds the message-thread lock). Col::apply is the only writer
// of the live palette and the current theme.

#include "hud/HudTheme.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

namespace halc
{
struct Theme
{
    const char* name = ""; // constant display name, never owned

    juce::Colour bg;            // the window's ground (always opaque)
    juce::Colour bgLift;        // raised ground: boxes, rows, flyouts
    juce::Colour bgLift2;       // between bg and bgLift
    juce::Colour bgLift3;       // a stronger lift
    juce::Colour bgDeep;        // the deepest ground (the field)
    juce::Colour fg;            // text
    juce::Colour accent;
    juce::Colour wind;
    juce::Colour windDeep;
    juce::Colour rain;
    juce::Colour insects;
    juce::Colour insectsBright;
    juce::Colour insectsDeep;
    juce::Colour water;
    juce::Colour horizon;
    juce::Colour touch;
    juce::Colour paleInk;       // a pale ink near the foreground
    juce::Colour warmInk;       // a warm amber ink
    juce::Colour skyNight;      // the sky at midnight
    juce::Colour skyDay;        // the sky at midday
    juce::Colour skyGround;     // the foot of the sky's gradient
    juce::Colour windBright;

    // A theme from its 14 given colours; the other 8 are derived from them.
    static Theme make (const char* name, juce::Colour bg, juce::Colour fg, juce::Colour accent, juce::Colour wind,
                       juce::Colour rain, juce::Colour insects, juce::Colour water, juce::Colour horizon,
                       juce::Colour touch, juce::Colour paleInk, juce::Colour warmInk, juce::Colour skyNight,
                       juce::Colour skyDay, juce::Colour skyGround);

    // The default theme, "Halcyra": every colour literal, its derived ones
    // included (they are not what make() would give).
    static Theme halcyra();

    // The six built-ins in their fixed order (1-based positions are the theme
    // chooser's item ids).
    static constexpr int numBuiltIns = 6;
    static const std::array<Theme, numBuiltIns>& builtIns();

    // The first built-in whose name equals `name` ignoring case, or null.
    static const Theme* byName (const juce::String& name);

    // Equal when the 15 colours that identify a theme are equal (bgLift2,
    // bgLift3, bgDeep and the derived inks, and the name, are not compared).
    bool operator== (const Theme& other) const;
    bool operator!= (const Theme& other) const { return ! (*this == other); }

    // The per-machine theme file: theme.xml in the "Halcyra" folder of the
    // user's application data.
    static juce::File themeFile();
    static constexpr const char* fileTag = "HalcyraTheme";

    // The theme the window starts in: the switch's value when it names a
    // built-in; else, unless `frozen`, the theme the file names; else the
    // default. A missing, unsafe or foreign file is passed over silently.
    static const Theme& startup (const juce::String& themeSwitch, bool frozen, const juce::File& file);
    // The same from the environment (OL_HALCYRA_THEME, OL_UITEST_FREEZE) and
    // themeFile().
    static const Theme& startup();

    // Stores `theme` as the machine's choice (its folder made if missing,
    // any earlier file replaced). Returns whether the write succeeded.
    static bool store (const Theme& theme, const juce::File& file = themeFile());
};

// The live palette every view paints with.
struct Col
{
    static juce::Colour fg, fgDim, fgFaint, fgGhost, accent, accentSoft, warn;

    // Makes `theme` current: copies it over the current theme and sets the
    // text and accent tones. The default foreground and accent keep the fixed
    // palette's tones; any other takes its own colour with the fixed alphas.
    // Repaints nothing.
    static void apply (const Theme& theme);

    // The current theme (the default until the first apply).
    static Theme& currentRef();
};
} // namespace halc
