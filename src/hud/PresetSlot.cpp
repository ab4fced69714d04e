/*
 * Shows the current preset's number and name between a frame and two step arrows, and turns
 * presses into steps through the library or into the click hook. The column edges are worked out
 * afresh from the component's size for both hit testing and painting, so the two agree. Pointer
 * handlers record the hovered and the held zone; tick reads the held one to repeat steps. The
 * preset itself is looked up in the library on each use, and tick compares it with what it last
 * saw, so changes made elsewhere get repainted too.
 */
#include "hud/PresetSlot.h"

#include "hud/HudTheme.h"
#include "hud/PaintLedger.h"

#include <algorithm>
#include <cstdio>

namespace core::ui
{
using Hud = core::HudTheme::Col;

//==============================================================================
// Zones

PresetSlotZones PresetSlotZones::of (int w, int h)
{
    // Columns from the left are number, name, previous and next. At 200 by 30 the arrow is min
    // (40, 36) = 36, so nextX is 164, previousX and nameEnd are 128, and the number gets min (32,
    // 40) = 32.
    PresetSlotZones z;
    z.width = std::max (0, w);
    z.height = std::max (0, h);
    z.arrow = std::max (0, std::min (z.width / 5, z.height + 6));
    z.nextX = z.width - std::min (z.width, z.arrow);
    z.previousX = std::max (0, z.nextX - z.arrow);
    z.nameEnd = z.previousX;
    // Below 140 pixels the number is dropped and the name takes its room.
    z.numberWidth = z.width >= 140 ? std::min (std::min (z.nameEnd / 4, 40), z.nameEnd) : 0;
    return z;
}

// Tested from the right, so each comparison needs only a left edge. At 200 wide, x 164 is next,
// 163 is previous and 127 is name. The number column counts as name.
int PresetSlotZones::zoneAt (juce::Point<int> p) const
{
    if (p.y < 0 || p.y >= height || p.x < 0 || p.x >= width)
        return none;
    if (p.x >= nextX)
        return next;
    if (p.x >= previousX)
        return previous;
    return name;
}

// Keeps 8 pixels free on both sides and up to 12 for the caret. With nameEnd 128 and numberWidth
// 32, t is 80 and the box runs from 40 to 108.
juce::Rectangle<int> PresetSlotZones::nameBox() const
{
    const int t = std::max (0, nameEnd - numberWidth - 16);
    const int c = std::min (12, t);
    return { numberWidth + 8, 0, t - c, height };
}

// Repeats nameBox's sums so that the caret sits directly after the text box: 40 + 68 + 6 = 114 in
// the same example. Change both together.
juce::Point<int> PresetSlotZones::caretCentre() const
{
    const int t = std::max (0, nameEnd - numberWidth - 16);
    const int c = std::min (12, t);
    return { numberWidth + 8 + (t - c) + c / 2, height / 2 };
}

//==============================================================================
// Painting helpers

juce::String PresetSlotCore::numberText (int layoutPosition)
{
    // A negative position means the preset has no place in the stepping order.
    if (layoutPosition < 0)
        return "---";
    char text[16];
    // Positions count from 0 and the display from 1: 0 gives "001", and 999 gives "1000", as the
    // padding sets a minimum, not a limit.
    std::snprintf (text, sizeof (text), "%03d", layoutPosition + 1);
    return text;
}

juce::String PresetSlotCore::nameText (const juce::String& presetName)
{
    return presetName.isEmpty() ? juce::String ("(NONE)") : core::PresetManager::printable (presetName).toUpperCase();
}

void PresetSlotCore::drawStepper (juce::Graphics& g, int x, int y, int w, int h, bool pointsRight, bool highlighted)
{
    juce::ignoreUnused (y); // the slot's arrows span its height: drawn from its top
    g.setColour (Hud::fgFaint);
    g.fillRect (x, 4, 1, h - 8);
    if (highlighted)
    {
        g.setColour (Hud::accentSoft);
        g.fillRect (x + 1, 1, std::max (0, w - 2), std::max (0, h - 2));
    }
    // The smaller side decides, so the arrow fits narrow and flat slots alike: 36 by 30 gives min
    // (7.2, 6.6) = 6.6. A negative d mirrors the triangle to point left.
    const float s = std::min (0.2f * (float) w, 0.22f * (float) h);
    const float d = pointsRight ? s : -s;
    const float cx = (float) (x + w / 2);
    const float cy = (float) (h / 2);
    juce::Path arrow;
    arrow.addTriangle (cx - 0.5f * d, cy - s, cx - 0.5f * d, cy + s, cx + 0.7f * d, cy);
    g.setColour (highlighted ? Hud::accent : Hud::fg.withAlpha ((juce::uint8) 0xD9));
    g.fillPath (arrow);
}

//==============================================================================
// The slot

PresetSlot::PresetSlot (core::PresetManager& library, Hooks h)
    : hooks (std::move (h)), manager (library)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (33);
}

PresetSlot::~PresetSlot()
{
    stopTimer();
}

juce::String PresetSlot::currentName() const
{
    return manager.getPresetName (manager.currentIndex);
}

// The hook runs after the library has moved, so it sees the new preset. Unlike onClick, it must
// leave the slot alive: repaint, and tick after a repeated step, still use it.
void PresetSlot::step (int delta)
{
    manager.stepBy (delta);
    if (hooks.onStepped)
        hooks.onStepped();
    repaint();
}

// Returns true when it stepped or when the shown preset changed.
bool PresetSlot::tick()
{
    bool changed = false;
    if (heldZone == PresetSlotZones::previous || heldZone == PresetSlotZones::next)
    {
        ++repeatTicks;
        // The press stepped once; the repeat waits about half a second, then
        // steps every fourth tick.
        if (repeatTicks >= 16 && repeatTicks % 4 == 0)
        {
            step (heldZone == PresetSlotZones::next ? 1 : -1);
            changed = true;
        }
    }

    const auto name = currentName();
    const int position = manager.stepIndexOfName (name);
    // The position is compared as well as the name, because moving a preset in the lists changes
    // its number but not its name.
    if (position == shownIndex && name == shownName)
        return changed;
    shownIndex = position;
    shownName = name;
    repaint();
    return true;
}

void PresetSlot::pointerMove (juce::Point<int> pos, int, double)
{
    const int zone = PresetSlotZones::of (getWidth(), getHeight()).zoneAt (pos);
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void PresetSlot::pointerExit (int, double)
{
    if (hoverZone != PresetSlotZones::none)
    {
        hoverZone = PresetSlotZones::none;
        repaint();
    }
}

void PresetSlot::pointerDown (juce::Point<int> pos, int, double)
{
    const int zone = PresetSlotZones::of (getWidth(), getHeight()).zoneAt (pos);
    if (zone == PresetSlotZones::previous || zone == PresetSlotZones::next)
    {
        heldZone = zone;
        // Cleared for each press; a count left from an earlier hold would make the repeat start
        // too soon.
        repeatTicks = 0;
        step (zone == PresetSlotZones::next ? 1 : -1);
    }
    else if (zone == PresetSlotZones::name)
    {
        // May open the drawer over this slot: nothing of the slot is used
        // after the call.
        if (hooks.onClick)
            hooks.onClick();
    }
}

void PresetSlot::pointerUp (int, double)
{
    // Leaving the slot resets only the hover, so a held arrow goes on stepping until this release.
    heldZone = PresetSlotZones::none;
}

void PresetSlot::mouseMove (const juce::MouseEvent& e)
{
    pointerMove (e.getPosition(), e.source.getIndex(), juce::Time::getMillisecondCounterHiRes());
}

void PresetSlot::mouseExit (const juce::MouseEvent& e)
{
    pointerExit (e.source.getIndex(), juce::Time::getMillisecondCounterHiRes());
}

void PresetSlot::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.getPosition(), e.source.getIndex(), juce::Time::getMillisecondCounterHiRes());
}

void PresetSlot::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.source.getIndex(), juce::Time::getMillisecondCounterHiRes());
}

void PresetSlot::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::topBar);
    const int w = getWidth(), h = getHeight();
    const auto z = PresetSlotZones::of (w, h);
    const auto font = core::HudTheme::monoFont (0.34f * (float) h, true);
    const auto name = currentName();

    core::HudTheme::drawBezel (g, core::HudTheme::bezelArea (w, h), juce::Colours::transparentBlack, Hud::fgFaint, 5.0f);

    const int l = z.numberWidth;
    if (l > 0 && h > 0)
    {
        g.setFont (font);
        g.setColour (Hud::accent);
        g.drawText (PresetSlotCore::numberText (manager.stepIndexOfName (name)), 0, 0, l, h,
                    juce::Justification::centred, true);
        g.setColour (Hud::fgFaint);
        g.fillRect (l, 4, 1, h - 8);
    }

    if (hoverZone == PresetSlotZones::name)
    {
        g.setColour (Hud::accentSoft);
        // Starts after the number column, although pointing at the number also counts as the name
        // zone.
        g.fillRect (l, 0, z.nameEnd - l, h);
    }

    const auto ink = hoverZone == PresetSlotZones::name ? Hud::accent : Hud::fg;
    const auto box = z.nameBox();
    g.setFont (font);
    g.setColour (ink);
    g.drawFittedText (PresetSlotCore::nameText (name), box, juce::Justification::centredLeft, 1);

    core::HudTheme::drawCaret (g, z.caretCentre().toFloat(), ink);

    PresetSlotCore::drawStepper (g, z.previousX, 0, z.nextX - z.previousX, h, false,
                                 hoverZone == PresetSlotZones::previous);
    // Takes all that remains up to the right edge.
    PresetSlotCore::drawStepper (g, z.nextX, 0, w - z.nextX, h, true, hoverZone == PresetSlotZones::next);
}
} // namespace core::ui
