// The six built-in themes, their derivation, the live palette and the theme
// file. Message thread only; the built-ins are made once on first use.
#include "hud/Theme.h"

#include "util/SafeXml.h"

namespace halc
{
namespace HT = core::HudTheme;

// Built from the same numbers as the fixed palette, so the order of static
// initialisation between the two files does not matter.
juce::Colour Col::fg { HT::argb::fg };
juce::Colour Col::fgDim { HT::argb::fgDim };
juce::Colour Col::fgFaint { HT::argb::fgFaint };
juce::Colour Col::fgGhost { HT::argb::fgGhost };
juce::Colour Col::accent { HT::argb::accent };
juce::Colour Col::accentSoft { HT::argb::accentSoft };
// Col::apply does not write warn, so switching themes leaves it at this value.
juce::Colour Col::warn { HT::argb::warn };

// The fourteen colour parameters share one type, so two swapped arguments still compile and simply
// give a wrong theme; builtIns() must pass them in exactly this order.
Theme Theme::make (const char* name, juce::Colour bg, juce::Colour fg, juce::Colour accent, juce::Colour wind,
                   juce::Colour rain, juce::Colour insects, juce::Colour water, juce::Colour horizon,
                   juce::Colour touch, juce::Colour paleInk, juce::Colour warmInk, juce::Colour skyNight,
                   juce::Colour skyDay, juce::Colour skyGround)
{
    Theme t;
    t.name = name;
    // The ground is forced opaque before anything is mixed from it, because the lifted, deep and
    // dark inks below all start from or blend towards t.bg.
    t.bg = bg.withAlpha ((juce::uint8) 0xFF);
    t.fg = fg;
    t.accent = accent;
    t.wind = wind;
    t.rain = rain;
    t.insects = insects;
    t.water = water;
    t.horizon = horizon;
    t.touch = touch;
    t.paleInk = paleInk;
    t.warmInk = warmInk;
    t.skyNight = skyNight;
    t.skyDay = skyDay;
    t.skyGround = skyGround;

    const auto white = juce::Colours::white;
    // Each lift moves the ground slightly towards the text colour and then 2% towards the wind
    // ink, so raised areas take on a little of the theme's tint. For Mono (ground 0, text 236,
    // wind 208) bgLift comes out near 10 of 255 and bgLift3 near 14. bgLift must be set before
    // bgLift2, which goes 40% of the way from the ground to it.
    t.bgLift = t.bg.interpolatedWith (t.fg, 0.025f).interpolatedWith (t.wind, 0.02f);
    t.bgLift2 = t.bg.interpolatedWith (t.bgLift, 0.4f);
    t.bgLift3 = t.bg.interpolatedWith (t.fg, 0.045f).interpolatedWith (t.wind, 0.02f);
    t.bgDeep = t.bg.withMultipliedBrightness (0.4f).withAlpha ((juce::uint8) 0xFF);
    // The second argument is the share of the other colour: 0.78 towards the ground leaves only
    // 22% of the wind ink, while 0.25 towards white keeps 75% of the insects ink.
    t.windDeep = t.wind.interpolatedWith (t.bg, 0.78f);
    t.insectsBright = t.insects.interpolatedWith (white, 0.25f);
    t.insectsDeep = t.insects.interpolatedWith (t.bg, 0.55f);
    t.windBright = t.wind.interpolatedWith (white, 0.35f);
    return t;
}

Theme Theme::halcyra()
{
    Theme t;
    t.name = "Halcyra";
    t.bg = juce::Colour (0xFF060B0Cu);
    t.bgLift = juce::Colour (0xFF0A1214u);
    t.bgLift2 = juce::Colour (0xFF071012u);
    t.bgLift3 = juce::Colour (0xFF0D181Bu);
    t.bgDeep = juce::Colour (0xFF020608u);
    // Text and accent are copied from the fixed palette instead of being written as literals, so
    // the equality tests in Col::apply recognise them and keep the palette's own dim and soft
    // tones.
    t.fg = HT::Col::fg;
    t.accent = HT::Col::accent;
    t.wind = juce::Colour (0xFF5FD8CFu);
    t.windDeep = juce::Colour (0xFF123A38u);
    t.rain = juce::Colour (0xFFBFE0FFu);
    t.insects = juce::Colour (0xFFFFC95Eu);
    t.insectsBright = juce::Colour (0xFFFFD97Eu);
    t.insectsDeep = juce::Colour (0xFF7A5A20u);
    t.water = juce::Colour (0xFF8FE8A0u);
    t.horizon = juce::Colour (0xFFB9A8E0u);
    t.touch = juce::Colour (0xFFE8D2B0u);
    t.paleInk = juce::Colour (0xFFD8CFE8u);
    t.warmInk = juce::Colour (0xFFE8B86Fu);
    t.skyNight = juce::Colour (0xFF071018u);
    t.skyDay = juce::Colour (0xFF0A1512u);
    t.skyGround = juce::Colour (0xFF040809u);
    t.windBright = juce::Colour (0xFF9FF0E8u);
    return t;
}

const std::array<Theme, Theme::numBuiltIns>& Theme::builtIns()
{
    using C = juce::Colour;
    // Given colours per theme: bg, fg, accent, wind, rain, insects, water,
    // horizon, touch, paleInk, warmInk, skyNight, skyDay, skyGround.
    static const std::array<Theme, numBuiltIns> kThemes {
        halcyra(),
        make ("Dusk", C (0xFF0C0812u), C (0xFFECE4EEu), C (0xFFFF9AD5u), C (0xFFFF8FB4u), C (0xFFC8B8FFu),
              C (0xFFFFCF6Eu), C (0xFF7FD6D0u), C (0xFFFF9F6Eu), C (0xFFF0D2C0u), C (0xFFE0CFE8u), C (0xFFFFB86Fu),
              C (0xFF0F0A1Eu), C (0xFF241430u), C (0xFF080510u)),
        make ("Desert", C (0xFF0E0A06u), C (0xFFEEE4D4u), C (0xFFFFB35Cu), C (0xFFF2C48Du), C (0xFFA8C8E8u),
              C (0xFFFF8A4Du), C (0xFF6FD0B8u), C (0xFFD98AB0u), C (0xFFF0DCC0u), C (0xFFE8D8C0u), C (0xFFFFC070u),
              C (0xFF120C08u), C (0xFF261808u), C (0xFF0A0704u)),
        make ("Frost", C (0xFF05090Eu), C (0xFFE6EEF4u), C (0xFF9FD8FFu), C (0xFFBFE8FFu), C (0xFFE8F4FFu),
              C (0xFFFFE08Au), C (0xFF7AD0E8u), C (0xFFB8C4FFu), C (0xFFE8E0D8u), C (0xFFD8E0F0u), C (0xFFFFD8A0u),
              C (0xFF060C1Au), C (0xFF0E1A2Au), C (0xFF04070Cu)),
        make ("Moss", C (0xFF060A05u), C (0xFFE6ECDCu), C (0xFFA8E86Fu), C (0xFF8FD86Fu), C (0xFFB8D8C8u),
              C (0xFFF2D65Eu), C (0xFF5FC8A8u), C (0xFFC8A8D8u), C (0xFFE0D8B0u), C (0xFFD0DCC0u), C (0xFFE8C870u),
              C (0xFF06100Au), C (0xFF0E1C0Cu), C (0xFF040803u)),
        make ("Mono", C (0xFF000000u), C (0xFFECECECu), C (0xFFFFFFFFu), C (0xFFD0D0D0u), C (0xFFF0F0F0u),
              C (0xFFB0B0B0u), C (0xFF909090u), C (0xFFC0C0C0u), C (0xFFE0E0E0u), C (0xFFA8A8A8u), C (0xFFC8C8C8u),
              C (0xFF080808u), C (0xFF101010u), C (0xFF030303u)),
    };
    // The array lives until the program ends, so references and pointers into it from byName() and
    // startup() stay valid. The default must stay first, since startup() falls back to element 0.
    // If numBuiltIns were larger than the list, the remaining entries would be themes with an
    // empty name.
    return kThemes;
}

// An empty name means no choice was made, as with an unset environment variable or a missing XML
// attribute, and gives null so that startup() moves on to its next source.
const Theme* Theme::byName (const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& t : builtIns())
        if (name.equalsIgnoreCase (t.name))
            return &t;
    return nullptr;
}

bool Theme::operator== (const Theme& o) const
{
    // bgLift is compared although make() derives it, so a theme with the same given colours but a
    // different lift counts as different. ThemesPanel relies on this comparison to find the
    // current theme among the built-ins.
    return bg == o.bg && bgLift == o.bgLift && fg == o.fg && accent == o.accent && wind == o.wind
        && rain == o.rain && insects == o.insects && water == o.water && horizon == o.horizon
        && touch == o.touch && paleInk == o.paleInk && warmInk == o.warmInk && skyNight == o.skyNight
        && skyDay == o.skyDay && skyGround == o.skyGround;
}

juce::File Theme::themeFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halcyra")
        .getChildFile ("theme.xml");
}

const Theme& Theme::startup (const juce::String& themeSwitch, bool frozen, const juce::File& file)
{
    if (const auto* chosen = byName (themeSwitch))
        return *chosen;
    // Each failed test falls through to the default: no readable XML, another root tag, or a name
    // that matches no built-in. When frozen the file is not even read, so the result depends on
    // the switch alone.
    if (! frozen)
        if (const auto xml = core::util::readXmlFile (file))
            if (xml->getTagName().equalsIgnoreCase (fileTag))
                if (const auto* named = byName (xml->getStringAttribute ("name")))
                    return *named;
    return builtIns()[0];
}

const Theme& Theme::startup()
{
    const auto themeSwitch = juce::SystemStats::getEnvironmentVariable ("OL_HALCYRA_THEME", {});
    const bool frozen = juce::SystemStats::getEnvironmentVariable ("OL_UITEST_FREEZE", {}).isNotEmpty();
    return startup (themeSwitch, frozen, themeFile());
}

bool Theme::store (const Theme& theme, const juce::File& file)
{
    juce::XmlElement xml (fileTag);
    // Only the name is written, not the colours. startup() looks it up among the built-ins, so a
    // stored theme with any other name would come back as the default.
    xml.setAttribute ("name", juce::String (theme.name));
    // createDirectory also succeeds when the folder already exists, so only a real failure to make
    // it ends here, before any write is tried.
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;
    return xml.writeTo (file);
}

Theme& Col::currentRef()
{
    // Made on the first call, not during static initialisation, because halcyra() reads colours
    // from the fixed palette that another source file defines.
    static Theme current = Theme::halcyra();
    return current;
}

void Col::apply (const Theme& theme)
{
    currentRef() = theme;

    fg = theme.fg;
    // The test looks at the colour, not the theme's name, so any theme sharing the default text
    // colour gets the fixed tones. Dusk does not: its dim, faint and ghost tones are 0xECE4EE at
    // alpha 140, 56 and 20 of 255, about 55%, 22% and 8%.
    if (fg == HT::Col::fg)
    {
        fgDim = HT::Col::fgDim;
        fgFaint = HT::Col::fgFaint;
        fgGhost = HT::Col::fgGhost;
    }
    else
    {
        fgDim = fg.withAlpha ((juce::uint8) 0x8C);
        fgFaint = fg.withAlpha ((juce::uint8) 0x38);
        fgGhost = fg.withAlpha ((juce::uint8) 0x14);
    }

    accent = theme.accent;
    // The accent is tested separately from the text, so a theme may keep one default and change
    // the other. A different accent gets alpha 46 of 255, about 18%.
    accentSoft = accent == HT::Col::accent ? HT::Col::accentSoft : accent.withAlpha ((juce::uint8) 0x2E);
}
} // namespace halc
