// The top bar's preset slot: its zones at two widths, the arrows' repeat
// schedule driven tick by tick, the poll that repaints only on a change,
// the number and name texts, the press on the name, its painting and its
// place in the editor.
#include "EditorTestSupport.h"
#include "HudTestSupport.h"
#include "hud/HudTheme.h"
#include "hud/PresetSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using core::ui::PresetSlot;
using core::ui::PresetSlotZones;
using Hud = core::HudTheme::Col;

// A library in a scratch home holding `count` presets "P0".. listed at the
// top level in order, the first one current. Presets without documents:
// stepping applies nothing.
struct Library
{
    explicit Library (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            lib.presets.push_back ({ "P" + juce::String (i), nullptr });
            lib.root.refs.push_back ("P" + juce::String (i));
        }
        lib.currentIndex = count > 0 ? 0 : -1;
    }

    ScopedTempHome home { "halcyra-slot" };
    core::PresetManager lib { "Halcyra", "HalcyraState" };
};

struct Slot
{
    Slot (core::PresetManager& lib, int w = 250, int h = 30)
        : slot (lib, PresetSlot::Hooks { [this] { ++clicks; }, [this] { ++steps; } })
    {
        slot.setSize (w, h);
    }

    int clicks = 0, steps = 0;
    PresetSlot slot;
};
} // namespace

TEST (PresetSlot, ZonesAtTwoWidths)
{
    const struct
    {
        int w, h;
        int arrow, nextX, previousX, numberWidth;
        juce::Rectangle<int> name;
        int caretX;
    } cases[] = {
        // Wide: a number field, the name from x 48, 110 px wide.
        { 250, 30, 36, 214, 178, 40, { 48, 0, 110, 30 }, 164 },
        // Narrower than 140 px: no number field, the name from x 8.
        { 120, 30, 24, 96, 72, 0, { 8, 0, 44, 30 }, 58 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        const auto z = PresetSlotZones::of (c.w, c.h);
        EXPECT_EQ (z.arrow, c.arrow);
        EXPECT_EQ (z.nextX, c.nextX);
        EXPECT_EQ (z.previousX, c.previousX);
        EXPECT_EQ (z.nameEnd, c.previousX);
        EXPECT_EQ (z.numberWidth, c.numberWidth);
        EXPECT_EQ (z.nameBox(), c.name);
        EXPECT_EQ (z.caretCentre(), juce::Point<int> (c.caretX, 15));

        const struct
        {
            int x, y, zone;
        } probes[] = {
            { 0, 0, PresetSlotZones::name },
            { c.numberWidth / 2, 15, PresetSlotZones::name }, // the number field is the name's
            { c.previousX - 1, 29, PresetSlotZones::name },
            { c.previousX, 29, PresetSlotZones::previous },
            { c.nextX - 1, 0, PresetSlotZones::previous },
            { c.nextX, 0, PresetSlotZones::next },
            { c.w - 1, 29, PresetSlotZones::next },
            { 10, 30, PresetSlotZones::none },
            { 10, -1, PresetSlotZones::none },
        };
        for (const auto& p : probes)
            EXPECT_EQ (z.zoneAt ({ p.x, p.y }), p.zone) << "at " << p.x << ", " << p.y;
    }

    // Degenerate sizes stay inside the slot.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (3, 30), juce::Point<int> (40, 2) })
    {
        const auto z = PresetSlotZones::of (size.x, size.y);
        EXPECT_GE (z.previousX, 0);
        EXPECT_LE (z.nextX, size.x);
        EXPECT_LE (z.numberWidth, z.nameEnd);
        EXPECT_GE (z.nameBox().getWidth(), 0);
    }
}

TEST (PresetSlot, HoldingAnArrowStepsAtThePressThenEveryFourthTickFromSixteen)
{
    Library l (40);
    Slot s (l.lib);
    const auto z = PresetSlotZones::of (250, 30);

    // Press and release at once: exactly one step.
    s.slot.pointerDown ({ z.nextX + 5, 10 }, 0, 0.0);
    s.slot.pointerUp (0, 0.0);
    for (int k = 0; k < 40; ++k)
        s.slot.tick();
    EXPECT_EQ (s.steps, 1);
    EXPECT_EQ (l.lib.currentIndex, 1);

    // Held for one second (30 ticks): the press and ticks 16, 20, 24 and 28.
    std::vector<int> stepTicks;
    s.steps = 0;
    s.slot.pointerDown ({ z.nextX + 5, 10 }, 0, 0.0);
    EXPECT_EQ (s.slot.getHeldZone(), PresetSlotZones::next);
    for (int k = 1; k <= 30; ++k)
    {
        const int before = s.steps;
        s.slot.tick();
        if (s.steps != before)
            stepTicks.push_back (k);
    }
    s.slot.pointerUp (0, 0.0);
    EXPECT_EQ (stepTicks, (std::vector<int> { 16, 20, 24, 28 }));
    EXPECT_EQ (s.steps, 5);
    EXPECT_EQ (l.lib.currentIndex, 6);
    for (int k = 0; k < 20; ++k)
        s.slot.tick();
    EXPECT_EQ (s.steps, 5); // released: no more

    // The previous arrow steps back and wraps from the first to the last.
    l.lib.currentIndex = 0;
    s.slot.pointerDown ({ z.previousX + 5, 10 }, 0, 0.0);
    s.slot.pointerUp (0, 0.0);
    EXPECT_EQ (l.lib.currentIndex, 39);

    // A press that starts a new hold restarts the count.
    s.steps = 0;
    s.slot.pointerDown ({ z.nextX + 5, 10 }, 0, 0.0);
    for (int k = 0; k < 15; ++k)
        s.slot.tick();
    s.slot.pointerUp (0, 0.0);
    s.slot.pointerDown ({ z.nextX + 5, 10 }, 0, 0.0);
    for (int k = 0; k < 15; ++k)
        s.slot.tick();
    s.slot.pointerUp (0, 0.0);
    EXPECT_EQ (s.steps, 2);
}

TEST (PresetSlot, RefreshesOnlyOnAChange)
{
    Library l (5);
    Slot s (l.lib);

    EXPECT_TRUE (s.slot.tick()); // the first tick always shows
    EXPECT_EQ (s.slot.getShownIndex(), 0);
    EXPECT_EQ (s.slot.getShownName(), "P0");
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE (s.slot.tick());

    // Loaded by another path (the drawer, a host): shown at the next tick.
    l.lib.currentIndex = 3;
    EXPECT_TRUE (s.slot.tick());
    EXPECT_EQ (s.slot.getShownIndex(), 3);
    EXPECT_EQ (s.slot.getShownName(), "P3");
    EXPECT_FALSE (s.slot.tick());

    // The same preset moved in the layout: the number changes, the name not.
    std::swap (l.lib.root.refs[0], l.lib.root.refs[3]);
    EXPECT_TRUE (s.slot.tick());
    EXPECT_EQ (s.slot.getShownIndex(), 0);

    // Renamed in place, same position.
    l.lib.presets[3].name = "Renamed";
    l.lib.root.refs[0] = "Renamed";
    EXPECT_TRUE (s.slot.tick());
    EXPECT_EQ (s.slot.getShownName(), "Renamed");
    EXPECT_FALSE (s.slot.tick());
}

TEST (PresetSlot, NumberAndNameTexts)
{
    EXPECT_EQ (core::ui::PresetSlotCore::numberText (0), "001");
    EXPECT_EQ (core::ui::PresetSlotCore::numberText (41), "042");
    EXPECT_EQ (core::ui::PresetSlotCore::numberText (1233), "1234");
    EXPECT_EQ (core::ui::PresetSlotCore::numberText (-1), "---");
    EXPECT_EQ (core::ui::PresetSlotCore::nameText ("Soft rain"), "SOFT RAIN");
    EXPECT_EQ (core::ui::PresetSlotCore::nameText (""), "(NONE)");

    // What the slot takes them from.
    {
        Library l (3);
        l.lib.root.refs.pop_back(); // P2 is in no folder
        l.lib.currentIndex = 2;
        Slot s (l.lib);
        s.slot.tick();
        EXPECT_EQ (s.slot.getShownIndex(), -1);
        EXPECT_EQ (s.slot.getShownName(), "P2");
    }
    for (const int current : { -1, 7 })
    {
        // No preset, or an index out of range: none shown, and stepping an
        // empty library does nothing.
        Library l (0);
        l.lib.currentIndex = current;
        Slot s (l.lib);
        s.slot.tick();
        EXPECT_EQ (s.slot.getShownIndex(), -1);
        EXPECT_EQ (s.slot.getShownName(), "");
        s.slot.pointerDown ({ 240, 10 }, 0, 0.0);
        s.slot.pointerUp (0, 0.0);
        EXPECT_EQ (l.lib.currentIndex, current);
        EXPECT_EQ (s.steps, 1); // the step was asked for
    }
}

TEST (PresetSlot, PressOnTheNameOrNumberOpensTheDrawerAndHoverFollows)
{
    Library l (3);
    Slot s (l.lib);

    s.slot.pointerDown ({ 20, 15 }, 0, 0.0); // the number field
    s.slot.pointerUp (0, 0.0);
    s.slot.pointerDown ({ 100, 15 }, 0, 0.0); // the name
    s.slot.pointerUp (0, 0.0);
    EXPECT_EQ (s.clicks, 2);
    EXPECT_EQ (s.steps, 0);
    EXPECT_EQ (l.lib.currentIndex, 0);
    s.slot.pointerDown ({ 100, 40 }, 0, 0.0); // below the slot
    EXPECT_EQ (s.clicks, 2);

    // Unbound hooks are fine.
    s.slot.hooks = {};
    s.slot.pointerDown ({ 100, 15 }, 0, 0.0);
    s.slot.pointerDown ({ 240, 15 }, 0, 0.0);
    s.slot.pointerUp (0, 0.0);
    EXPECT_EQ (l.lib.currentIndex, 1);

    s.slot.pointerMove ({ 100, 15 }, 0, 0.0);
    EXPECT_EQ (s.slot.getHoverZone(), PresetSlotZones::name);
    s.slot.pointerMove ({ 190, 15 }, 0, 0.0);
    EXPECT_EQ (s.slot.getHoverZone(), PresetSlotZones::previous);
    s.slot.pointerExit (0, 0.0);
    EXPECT_EQ (s.slot.getHoverZone(), PresetSlotZones::none);
}

TEST (PresetSlot, PaintsNumberHoverAndArrows)
{
    Library l (3);
    Slot s (l.lib);
    s.slot.tick();

    auto plain = guitest::paintIntoImage (s.slot);
    // The number in the accent, the name in the plain ink.
    EXPECT_GT (hudtest::pixelsShowing (plain, { 0, 0, 40, 30 }, Hud::accent, 40), 0);
    EXPECT_GT (hudtest::pixelsShowing (plain, { 48, 0, 110, 30 }, Hud::fg, 40), 0);
    EXPECT_EQ (hudtest::pixelsShowing (plain, { 48, 0, 110, 30 }, Hud::accent, 40), 0);
    // The dividers at the number field and each arrow.
    EXPECT_TRUE (hudtest::showsAs (plain, 40, 15, Hud::fgFaint));
    EXPECT_TRUE (hudtest::showsAs (plain, 178, 15, Hud::fgFaint));
    EXPECT_TRUE (hudtest::showsAs (plain, 214, 15, Hud::fgFaint));
    // The arrows' centres in the dimmed ink: the previous one points left.
    EXPECT_TRUE (hudtest::showsAs (plain, 196, 15, Hud::fg.withAlpha ((juce::uint8) 0xD9), 8));
    EXPECT_TRUE (hudtest::showsAs (plain, 232, 15, Hud::fg.withAlpha ((juce::uint8) 0xD9), 8));
    EXPECT_TRUE (hudtest::showsAs (plain, 42, 2, juce::Colours::transparentBlack));
    // The drawer caret after the name, in the name's ink, translucent.
    EXPECT_TRUE (hudtest::showsAs (plain, 164, 14, Hud::fg.withAlpha ((juce::uint8) 0xB2), 8));

    // Hovering the name: its area in the soft accent, the name in the accent.
    s.slot.pointerMove ({ 100, 15 }, 0, 0.0);
    auto hovered = guitest::paintIntoImage (s.slot);
    EXPECT_TRUE (hudtest::showsAs (hovered, 42, 2, Hud::accentSoft));
    EXPECT_GT (hudtest::pixelsShowing (hovered, { 48, 0, 110, 30 }, Hud::accent.overlaidWith (Hud::accentSoft), 60)
                   + hudtest::pixelsShowing (hovered, { 48, 0, 110, 30 }, Hud::accent, 40),
               0);
    // Hovering the next arrow: highlighted in the accent.
    s.slot.pointerMove ({ 232, 15 }, 0, 0.0);
    auto arrow = guitest::paintIntoImage (s.slot);
    EXPECT_TRUE (hudtest::showsAs (arrow, 232, 15, Hud::accent, 8));
    EXPECT_TRUE (hudtest::showsAs (arrow, 240, 3, Hud::accentSoft));
}

TEST (PresetSlot, LivesInTheTopBarAndStepsTheProcessorsLibrary)
{
    edtest::Window w;
    auto& p = w.processor;
    auto& e = w.editor;
    ASSERT_NE (p, nullptr);
    ASSERT_NE (e, nullptr);
    auto& slot = e->getPresetSlot();
    EXPECT_EQ (slot.getName(), "presetSlot");
    EXPECT_EQ (slot.getParentComponent(), &e->getContent());
    EXPECT_TRUE (slot.isVisible());
    EXPECT_FALSE (slot.getBounds().isEmpty());

    // The factory presets are in the library: a step moves along the layout.
    ASSERT_FALSE (p->presets.presets.empty());
    const int before = p->presets.stepIndexOfName (p->presets.getCurrentName());
    slot.pointerDown ({ slot.getWidth() - 2, slot.getHeight() / 2 }, 0, 0.0);
    slot.pointerUp (0, 0.0);
    std::vector<juce::String> names;
    core::PresetManager::collectNames (p->presets.root, names);
    EXPECT_EQ (p->presets.stepIndexOfName (p->presets.getCurrentName()), (before + 1) % (int) names.size());
    EXPECT_TRUE (guitest::pumpUntil ([&] { return slot.getShownName() == p->presets.getCurrentName(); }));

    // Real clicks through the window: the next arrow steps, the hide
    // button hides the panels.
    auto* peer = guitest::showInWindow (*e);
    ASSERT_NE (peer, nullptr);
    guitest::PeerPointer pointer (*peer);
    const auto click = [&] (juce::Point<int> inContent) {
        pointer.click (e->getLocalPoint (&e->getContent(), inContent).toFloat());
    };
    const int at = p->presets.stepIndexOfName (p->presets.getCurrentName());
    click (slot.getBounds().getTopRight() + juce::Point<int> (-4, slot.getHeight() / 2));
    EXPECT_EQ (p->presets.stepIndexOfName (p->presets.getCurrentName()), (at + 1) % (int) names.size());
    EXPECT_EQ (slot.getHeldZone(), core::ui::PresetSlotZones::none);
    click (e->getHideButton().getBounds().getCentre());
    EXPECT_FALSE (e->arePanelsShown());
}
