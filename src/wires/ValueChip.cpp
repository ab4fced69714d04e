/*
 * Holds an integer within a range and lets the user change it by a vertical drag or from a menu.
 * The mouse handlers feed pointerDown, pointerDrag and pointerUp, which must run in that order
 * because the press records what the other two compare against. A release without movement opens
 * the menu, and its result comes back later through chooseMenuItem. Drags and menu choices call
 * onChange; setValueQuietly does not, so an owner can refresh the chip without hearing an echo.
 */
#include "wires/ValueChip.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "wires/WireGeometry.h"
#include "wires/WireText.h"

#include <algorithm>

namespace halc::wires
{
// std::clamp needs a lower limit that is not above the upper one. Limits given as 60 and 10 become
// the single value 60.
ValueChip::ValueChip (int k, int lo, int hi, juce::LookAndFeel* l)
    : kind (k), look (l), minValue (lo), maxValue (std::max (lo, hi))
{
}

ValueChip::~ValueChip() = default;

juce::String ValueChip::label (int v) const
{
    return chipLabel (kind, v);
}

void ValueChip::setValueQuietly (int v)
{
    v = std::clamp (v, minValue, maxValue);
    if (v == value)
        return;
    value = v;
    repaint();
}

void ValueChip::pointerDown (juce::Point<float> pos, int, double)
{
    dragStartValue = value;
    dragStartY = (int) pos.y;
    pressPos = pos;
    moved = false;
    dragging = false;
}

void ValueChip::pointerDrag (juce::Point<float> pos, int, double)
{
    // Both flags stay set until the next press, so moving away and back to the starting point does
    // not turn into a click.
    if (pos != pressPos)
        moved = true;
    if (! dragging && chipDragBegins (dragStartY, (int) pos.y))
        dragging = true;
    if (! dragging)
        return;
    // The value is worked out from the press, not from the previous step, so rounding does not
    // build up along the drag.
    const int v = chipValueAfterDrag (dragStartValue, dragStartY, (int) pos.y, minValue, maxValue);
    if (v == value)
        return;
    value = v;
    repaint();
    if (onChange)
        onChange (value);
}

bool ValueChip::pointerUp (juce::Point<float> pos, int, double)
{
    if (pos != pressPos)
        moved = true;
    // A movement too small to begin a drag neither changes the value nor opens the menu.
    return ! dragging && ! moved;
}

juce::PopupMenu ValueChip::buildMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    // Ids start at 1 because JUCE reports 0 for a dismissed menu. With a minimum of 10, value 60
    // has id 51, and chooseMenuItem turns it back as 51 + 10 - 1.
    const auto idOf = [this] (int v) { return v - minValue + 1; };
    const auto item = [&] (juce::PopupMenu& into, int v, const juce::String& text) {
        into.addItem (idOf (v), text, true, v == value);
    };

    if (kind == rateChip)
    {
        // A rate between these, such as 25, leaves no item ticked.
        for (int v : { 10, 15, 20, 30, 45, 60 })
            item (menu, v, label (v));
        return menu;
    }
    if (maxValue - minValue + 1 > 20)
    {
        const bool notes = kind == noteChip;
        // Both groupings cover 0..127: 8 groups of 16 fit exactly, while the last of the 11 note
        // groups starts at 120 and is cut at 127.
        const int span = notes ? 12 : 16;
        const int groups = notes ? 11 : 8;
        for (int g = 0; g < groups; ++g)
        {
            const int first = g * span;
            const int last = std::min (first + span - 1, 127);
            juce::PopupMenu sub;
            for (int v = first; v <= last; ++v)
                item (sub, v, label (v));
            const auto name = notes ? noteLabel (first) + " .. " + noteLabel (last)
                                    : juce::String (first) + " .. " + juce::String (last);
            menu.addSubMenu (name, sub, true, nullptr, value >= first && value <= last);
        }
        return menu;
    }
    for (int v = minValue; v <= maxValue; ++v)
        item (menu, v, label (v));
    return menu;
}

void ValueChip::chooseMenuItem (int id)
{
    if (id <= 0)
        return;
    // Unlike a drag, choosing the value already set calls onChange again.
    value = std::min (maxValue, id + minValue - 1);
    repaint();
    if (onChange)
        onChange (value);
}

void ValueChip::showMenu()
{
    auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth());
    // The menu outlives this call and the chip may be deleted while it is open, so the callback
    // holds a weak reference and does nothing once the chip is gone.
    buildMenu().showMenuAsync (options, [safe = juce::WeakReference<ValueChip> (this)] (int id) {
        if (auto* chip = safe.get())
            chip->chooseMenuItem (id);
    });
}

void ValueChip::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void ValueChip::mouseDrag (const juce::MouseEvent& e)
{
    pointerDrag (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void ValueChip::mouseUp (const juce::MouseEvent& e)
{
    if (pointerUp (e.position, e.source.getIndex(), e.eventTime.toMilliseconds()))
        showMenu();
}

void ValueChip::paint (juce::Graphics& g)
{
    g.setColour (Col::fg.withAlpha ((juce::uint8) 0x4C));
    g.drawRect (getLocalBounds().toFloat().reduced (0.5f), 1.0f);
    g.setColour (Col::fg);
    g.setFont (core::HudTheme::monoFont (10.5f, true));
    g.drawText (label (value), getLocalBounds(), juce::Justification::centred, true);
}
} // namespace halc::wires
