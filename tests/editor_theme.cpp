// Themes: the six built-ins and their derived colours, the live palette, and
// the theme the window starts in (switch, file, default).
#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using juce::uint32;

// A toward b by p, worked out channel by channel for opaque colours: each
// channel moves by floor(difference * round(p * 255) / 256).
uint32 toward (uint32 a, uint32 b, float p)
{
    // The fraction becomes a whole number from 0 to 255 before any channel is touched, so nearby
    // fractions can coincide: 0.02 gives 5 and 0.025 gives 6.
    const long amount = std::lround (p * 255.0f);
    uint32 out = 0xFF000000u;
    for (int shift : { 16, 8, 0 })
    {
        const long ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // floor, not integer division, because a falling channel has a negative difference and
        // truncation would land one too high. Dusk's wind red going 0.78 toward bg: 255 to 12 with
        // amount 199 is -48357 / 256 = -188.9, floored to -189, giving 66. For p from 0 to 1 the
        // result stays between the two channels, so the shift below cannot spill into a neighbour.
        const long c = ca + (long) std::floor ((double) ((cb - ca) * amount) / 256.0);
        out |= (uint32) c << shift;
    }
    return out;
}

constexpr uint32 white = 0xFFFFFFFFu;

struct BuiltIn
{
    const char* name;
    // The table fills these by position and they all share one type, so a reordering here or in a
    // row still compiles and only shows up as failed comparisons.
    uint32 bg, fg, accent, wind, rain, insects, water, horizon, touch, paleInk, warmInk, skyNight, skyDay, skyGround;
};

// Rows are matched to builtIns() by index, so the order counts. Row 0 must stay the default theme:
// two tests treat it specially.
const BuiltIn kBuiltIns[] = {
    { "Halcyra", 0xFF060B0C, 0xFFE8E4DA, 0xFF6FE3D6, 0xFF5FD8CF, 0xFFBFE0FF, 0xFFFFC95E, 0xFF8FE8A0, 0xFFB9A8E0,
      0xFFE8D2B0, 0xFFD8CFE8, 0xFFE8B86F, 0xFF071018, 0xFF0A1512, 0xFF040809 },
    { "Dusk", 0xFF0C0812, 0xFFECE4EE, 0xFFFF9AD5, 0xFFFF8FB4, 0xFFC8B8FF, 0xFFFFCF6E, 0xFF7FD6D0, 0xFFFF9F6E,
      0xFFF0D2C0, 0xFFE0CFE8, 0xFFFFB86F, 0xFF0F0A1E, 0xFF241430, 0xFF080510 },
    { "Desert", 0xFF0E0A06, 0xFFEEE4D4, 0xFFFFB35C, 0xFFF2C48D, 0xFFA8C8E8, 0xFFFF8A4D, 0xFF6FD0B8, 0xFFD98AB0,
      0xFFF0DCC0, 0xFFE8D8C0, 0xFFFFC070, 0xFF120C08, 0xFF261808, 0xFF0A0704 },
    { "Frost", 0xFF05090E, 0xFFE6EEF4, 0xFF9FD8FF, 0xFFBFE8FF, 0xFFE8F4FF, 0xFFFFE08A, 0xFF7AD0E8, 0xFFB8C4FF,
      0xFFE8E0D8, 0xFFD8E0F0, 0xFFFFD8A0, 0xFF060C1A, 0xFF0E1A2A, 0xFF04070C },
    { "Moss", 0xFF060A05, 0xFFE6ECDC, 0xFFA8E86F, 0xFF8FD86F, 0xFFB8D8C8, 0xFFF2D65E, 0xFF5FC8A8, 0xFFC8A8D8,
      0xFFE0D8B0, 0xFFD0DCC0, 0xFFE8C870, 0xFF06100A, 0xFF0E1C0C, 0xFF040803 },
    { "Mono", 0xFF000000, 0xFFECECEC, 0xFFFFFFFF, 0xFFD0D0D0, 0xFFF0F0F0, 0xFFB0B0B0, 0xFF909090, 0xFFC0C0C0,
      0xFFE0E0E0, 0xFFA8A8A8, 0xFFC8C8C8, 0xFF080808, 0xFF101010, 0xFF030303 },
};

// Everything painted later reads a theme through the live palette: leave
// the default in force after every test that changes it.
struct DefaultThemeAfter
{
    // A destructor runs even when a failed ASSERT returns from the test early, so the palette is
    // restored on that path too.
    ~DefaultThemeAfter() { halc::Col::apply (halc::Theme::halcyra()); }
};
} // namespace

TEST (Themes, BuiltInsKeepTheirGivenColoursAndDeriveTheRest)
{
    const auto& themes = halc::Theme::builtIns();
    // Fatal on mismatch, since the loop below indexes both tables with the same i.
    ASSERT_EQ (std::size (kBuiltIns), themes.size());
    for (size_t i = 0; i < themes.size(); ++i)
    {
        const auto& e = kBuiltIns[i];
        const auto& t = themes[i];
        SCOPED_TRACE (e.name);
        EXPECT_STREQ (t.name, e.name);
        // Pairing each colour with its expected value lets one loop compare full ARGB, alpha
        // included.
        const std::pair<juce::Colour, uint32> given[] = {
            { t.bg, e.bg }, { t.fg, e.fg }, { t.accent, e.accent }, { t.wind, e.wind }, { t.rain, e.rain },
            { t.insects, e.insects }, { t.water, e.water }, { t.horizon, e.horizon }, { t.touch, e.touch },
            { t.paleInk, e.paleInk }, { t.warmInk, e.warmInk }, { t.skyNight, e.skyNight }, { t.skyDay, e.skyDay },
            { t.skyGround, e.skyGround },
        };
        for (const auto& [got, want] : given)
            EXPECT_EQ (got.getARGB(), want);

        if (i == 0)
        {
            // The default theme's derived colours are its own, not the factory's.
            const std::pair<juce::Colour, uint32> literal[] = {
                { t.bgLift, 0xFF0A1214 }, { t.bgLift2, 0xFF071012 }, { t.bgLift3, 0xFF0D181B },
                { t.bgDeep, 0xFF020608 }, { t.windDeep, 0xFF123A38 }, { t.insectsBright, 0xFFFFD97E },
                { t.insectsDeep, 0xFF7A5A20 }, { t.windBright, 0xFF9FF0E8 },
            };
            for (const auto& [got, want] : literal)
                EXPECT_EQ (got.getARGB(), want);
            // The formulas below do not apply to the default theme, whose derived colours were
            // just checked as literals.
            continue;
        }

        // Two steps, each rounded on its own, so their order and the intermediate value matter.
        // Dusk's red: 12 moves toward fg's 236 by 6/256 to 17, then toward wind's 255 by 5/256 to
        // 21.
        const uint32 bgLift = toward (toward (e.bg, e.fg, 0.025f), e.wind, 0.02f);
        EXPECT_EQ (t.bgLift.getARGB(), bgLift);
        // Starts again from bg and goes part of the way to the finished bgLift, so it depends on
        // both steps above. Dusk's red: 12 + floor(9 * 102 / 256) = 15.
        EXPECT_EQ (t.bgLift2.getARGB(), toward (e.bg, bgLift, 0.4f));
        EXPECT_EQ (t.bgLift3.getARGB(), toward (toward (e.bg, e.fg, 0.045f), e.wind, 0.02f));
        // The deep inks move toward the theme's own background, the bright ones toward white.
        EXPECT_EQ (t.windDeep.getARGB(), toward (e.wind, e.bg, 0.78f));
        EXPECT_EQ (t.insectsBright.getARGB(), toward (e.insects, white, 0.25f));
        EXPECT_EQ (t.insectsDeep.getARGB(), toward (e.insects, e.bg, 0.55f));
        EXPECT_EQ (t.windBright.getARGB(), toward (e.wind, white, 0.35f));

        // Hue and saturation kept, brightness times 0.4: every channel scales
        // by 0.4 (within the conversion's rounding).
        EXPECT_EQ (t.bgDeep.getAlpha(), 0xFF);
        const juce::Colour bg (e.bg);
        // The tolerance of 1 absorbs rounding either way: Dusk's green 8 scales to 3.2, so 3 and 4
        // both pass.
        EXPECT_NEAR (t.bgDeep.getRed(), 0.4 * bg.getRed(), 1.0);
        EXPECT_NEAR (t.bgDeep.getGreen(), 0.4 * bg.getGreen(), 1.0);
        EXPECT_NEAR (t.bgDeep.getBlue(), 0.4 * bg.getBlue(), 1.0);
    }
}

TEST (Themes, FactoryFormsAndComparison)
{
    using C = juce::Colour;
    const auto& e = kBuiltIns[0];
    // Only the background varies between calls. The warm ink is passed at alpha 0x80 so that a
    // factory forcing every colour opaque would be noticed.
    const auto fromGiven = [&e] (uint32 bg) {
        return halc::Theme::make ("Copy", C (bg), C (e.fg), C (e.accent), C (e.wind), C (e.rain), C (e.insects),
                                  C (e.water), C (e.horizon), C (e.touch), C (e.paleInk), C (0x80E8B86Fu),
                                  C (e.skyNight), C (e.skyDay), C (e.skyGround));
    };

    // A transparent ground is stored opaque; the other given colours keep their alpha.
    const auto clear = fromGiven (0x00060B0Cu);
    EXPECT_EQ (clear.bg.getARGB(), 0xFF060B0Cu);
    EXPECT_EQ (clear.warmInk.getARGB(), 0x80E8B86Fu);

    // The default's literal bgLift differs from what the factory makes of its colours.
    EXPECT_NE (halc::Theme::halcyra(), fromGiven (e.bg));

    // bgLift2 and the other derived inks do not identify a theme; bgLift does.
    auto other = halc::Theme::halcyra();
    other.bgLift2 = C (0xFF123456u);
    other.windDeep = C (0xFF123456u);
    // The name is left out of the comparison as well, which is why tests that care which theme
    // they hold check the name separately.
    other.name = "Other";
    EXPECT_EQ (other, halc::Theme::halcyra());
    // The earlier changes were just shown not to matter, so this one alone must account for the
    // inequality.
    other.bgLift = C (0xFF123456u);
    EXPECT_NE (other, halc::Theme::halcyra());
}

TEST (Themes, ByNameIgnoresCaseAndFindsNothingForEmptyOrUnknown)
{
    const struct
    {
        const char* asked;
        // Null means the lookup must return no theme. The row with a trailing space shows that the
        // name is not trimmed.
        const char* found;
    } cases[] = { { "Dusk", "Dusk" }, { "dusk", "Dusk" }, { "MONO", "Mono" }, { "", nullptr },
                  { "Neon", nullptr }, { "Dusk ", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        const auto* t = halc::Theme::byName (c.asked);
        if (c.found == nullptr)
            EXPECT_EQ (t, nullptr);
        else
        {
            // Must be fatal, because the next line reads through the pointer.
            ASSERT_NE (t, nullptr);
            EXPECT_STREQ (t->name, c.found);
        }
    }
}

TEST (LivePalette, DefaultForegroundKeepsFixedTonesOthersTakeAlphaTones)
{
    DefaultThemeAfter restore;
    namespace HT = core::HudTheme;
    EXPECT_EQ (HT::Col::fgDim.getARGB(), 0x8CE8E3D9u);
    // The dim tone is a separate literal, not the foreground with its alpha lowered: made opaque,
    // it still differs from fg.
    EXPECT_NE (HT::Col::fgDim.withAlpha ((juce::uint8) 0xFF), HT::Col::fg);

    // A theme with the default foreground but its own accent takes each rule apart.
    auto ownAccent = halc::Theme::halcyra();
    // The dim foreground tones must stay at their literals here while accentSoft is derived,
    // becoming 0x2E102030. Tying both to one "is default theme" check would fail.
    ownAccent.accent = juce::Colour (0xFF102030u);

    std::vector<halc::Theme> themes (halc::Theme::builtIns().begin(), halc::Theme::builtIns().end());
    themes.push_back (ownAccent);
    for (const auto& t : themes)
    {
        SCOPED_TRACE (t.name);
        halc::Col::apply (t);
        // Alpha is masked off so that each tone's own alpha can be ORed in: Dusk's ECE4EE with
        // 0x8C gives 0x8CECE4EE.
        const uint32 fg = t.fg.getARGB() & 0xFFFFFFu, accent = t.accent.getARGB() & 0xFFFFFFu;
        const bool defaultFg = t.fg.getARGB() == 0xFFE8E4DAu;
        const bool defaultAccent = t.accent.getARGB() == 0xFF6FE3D6u;
        EXPECT_EQ (halc::Col::fg, t.fg);
        EXPECT_EQ (halc::Col::fgDim.getARGB(), defaultFg ? 0x8CE8E3D9u : (0x8C000000u | fg));
        EXPECT_EQ (halc::Col::fgFaint.getARGB(), defaultFg ? 0x38E8E3D9u : (0x38000000u | fg));
        EXPECT_EQ (halc::Col::fgGhost.getARGB(), defaultFg ? 0x14E8E3D9u : (0x14000000u | fg));
        EXPECT_EQ (halc::Col::accent, t.accent);
        // Unlike the foreground tones, the default literal has the same RGB as the accent, so both
        // branches agree for the default accent.
        EXPECT_EQ (halc::Col::accentSoft.getARGB(), defaultAccent ? 0x2E6FE3D6u : (0x2E000000u | accent));
        EXPECT_EQ (halc::Col::warn.getARGB(), 0xFFE8B86Fu);
        // Equality ignores the name, so the check after this one could not catch a wrong name.
        EXPECT_STREQ (halc::Col::currentRef().name, t.name);
        EXPECT_EQ (halc::Col::currentRef(), t);
    }

    halc::Col::apply (*halc::Theme::byName ("Dusk"));
    EXPECT_EQ (halc::Col::fgDim.getARGB(), 0x8CECE4EEu);
    EXPECT_EQ (halc::Col::accentSoft.getARGB(), 0x2EFF9AD5u);
    // The fixed palette never follows.
    EXPECT_EQ (HT::Col::fgDim.getARGB(), 0x8CE8E3D9u);
    EXPECT_EQ (HT::Col::accentSoft.getARGB(), 0x2E6FE3D6u);
}

TEST (ThemeFile, StartUpOrderSwitchThenFileThenDefault)
{
    const ScopedTempHome home;
    const auto file = home.home.getChildFile ("theme.xml");
    // Well formed and naming a real theme, so falling back to the default can only come from the
    // nesting. The oversized text below is built on the same principle.
    const juce::String deep = [] {
        juce::String s = "<HalcyraTheme name=\"Frost\">";
        for (int i = 0; i < 200; ++i)
            s << "<a>";
        for (int i = 0; i < 200; ++i)
            s << "</a>";
        return s + "</HalcyraTheme>";
    }();
    const juce::String huge = "<HalcyraTheme name=\"Frost\"><!--" + juce::String::repeatedString ("x", 17 * 1024 * 1024)
                            + "--></HalcyraTheme>";
    const char* none = nullptr;

    const struct
    {
        const char* what;
        juce::String themeSwitch;
        bool frozen;
        // Only null or not null is looked at; what gets written comes from fileText.
        const char* file; // null: no file
        juce::String fileText;
        const char* expected;
    } cases[] = {
        { "switch names a theme", "dusk", false, "", "<HalcyraTheme name=\"Desert\"/>", "Dusk" },
        { "switch names none: the file", "Neon", false, "", "<HalcyraTheme name=\"Desert\"/>", "Desert" },
        { "no switch, no file", "", false, none, {}, "Halcyra" },
        { "garbage", "", false, "", "<<< not a theme", "Halcyra" },
        { "wrong root", "", false, "", "<Theme name=\"Frost\"/>", "Halcyra" },
        { "tag and name in lower case", "", false, "", "<halcyratheme name=\"frost\"/>", "Frost" },
        { "unknown name", "", false, "", "<HalcyraTheme name=\"Neon\"/>", "Halcyra" },
        { "no name", "", false, "", "<HalcyraTheme/>", "Halcyra" },
        { "deep nesting", "", false, "", deep, "Halcyra" },
        { "huge", "", false, "", huge, "Halcyra" },
        { "entity declaration", "", false, "",
          "<!DOCTYPE t [<!ENTITY n \"Frost\">]><HalcyraTheme name=\"&n;\"/>", "Halcyra" },
        { "frozen skips the file", "", true, "", "<HalcyraTheme name=\"Moss\"/>", "Halcyra" },
        { "frozen keeps the switch", "mono", true, "", "<HalcyraTheme name=\"Moss\"/>", "Mono" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row starts without a file, otherwise the "no file" row would read what the row
        // before it left behind.
        file.deleteFile();
        if (c.file != nullptr)
        {
            // Fatal, because many rows expect the default, which a missing file also yields: a
            // failed write would let them pass for the wrong reason.
            ASSERT_TRUE (file.replaceWithText (c.fileText));
        }
        EXPECT_STREQ (halc::Theme::startup (c.themeSwitch, c.frozen, file).name, c.expected);
    }
}

TEST (ThemeFile, StoredChoiceIsReadBackThroughTheEnvironment)
{
    const ScopedTempHome home;
    DefaultThemeAfter restore;
    // startup() without arguments takes the switch and the freeze flag from the environment, so
    // values inherited from the calling shell would change the results below.
    unsetenv ("OL_HALCYRA_THEME");
    unsetenv ("OL_UITEST_FREEZE");

    const auto file = halc::Theme::themeFile();
    EXPECT_TRUE (file.isAChildOf (home.home));
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Halcyra");
    ASSERT_TRUE (halc::Theme::store (*halc::Theme::byName ("Moss")));

    // The document is one element naming the theme.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "HalcyraTheme");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Moss");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    // With both variables unset, only the stored file can lead to Moss.
    EXPECT_STREQ (halc::Theme::startup().name, "Moss");

    setenv ("OL_UITEST_FREEZE", "1", 1);
    EXPECT_STREQ (halc::Theme::startup().name, "Halcyra");
    // The freeze flag is still set here, so this shows the switch winning while the stored Moss
    // stays ignored.
    setenv ("OL_HALCYRA_THEME", "Frost", 1);
    EXPECT_STREQ (halc::Theme::startup().name, "Frost");
    // The environment belongs to the whole process and would leak into later tests. Nothing
    // between setting and clearing returns early, so this runs even if an expectation fails.
    unsetenv ("OL_HALCYRA_THEME");
    unsetenv ("OL_UITEST_FREEZE");

    // A folder that cannot be made: the write fails, nothing else happens.
    const auto blocker = home.home.getChildFile ("blocker");
    // A plain file now sits where the parent folder of theme.xml would have to be, so that folder
    // cannot be created.
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (halc::Theme::store (*halc::Theme::byName ("Dusk"), blocker.getChildFile ("theme.xml")));
}
