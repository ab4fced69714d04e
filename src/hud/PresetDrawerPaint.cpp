// The preset drawer's painting (message thread): the panel, header with PIN,
// search frame, the rows with their icons, the edit and confirmation rows,
// the dragged preset's ghost and the two bottom buttons. Rows outside the
// list band are skipped.
#include "hud/PresetDrawer.h"

#include "hud/HudTheme.h"

#include <algorithm>
#include <cmath>

namespace core::ui
{
using Hud = core::HudTheme::Col;

namespace
{
// The leading F7 byte is the alpha: 247 of 255, about 97 percent, so a trace of whatever lies
// behind the panel still shows through.
const juce::Colour panelFill (0xF70B0D0Fu);

// Only a negative size is changed here, to zero, which a very narrow panel can otherwise produce.
// The half-pixel shift is up to the caller: a box at x 12, 100 wide, is passed as 12.5 and 99, so
// a one-pixel outline runs through pixel centres and stays sharp.
juce::Rectangle<float> halfPixelBox (float x, float y, float w, float h)
{
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}
} // namespace

// Has to accept the same rows as actionAt, which decides what a click on an icon does; if the two
// differ, icons appear that do nothing or invisible ones react. While an edit or a confirmation is
// open no row shows icons. The index test comes before the access to rows.
bool PresetDrawer::rowShowsIcons (int i) const
{
    if (editKind != none || confirmRow >= 0 || i < 0 || i >= (int) rows.size())
        return false;
    const auto& row = rows[(size_t) i];
    if (row.kind == Row::placeholder || row.kind == Row::notice)
        return false;
    // The open folder and the current preset keep their icons without the pointer over them.
    return i == hoverRow || (row.kind == Row::folder && row.open)
        || (row.kind == Row::preset && row.name == manager.getCurrentName());
}

void PresetDrawer::paintButton (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, bool hot)
{
    core::HudTheme::drawBezel (g,
                               halfPixelBox ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f,
                                             (float) r.getWidth() - 1.0f, (float) r.getHeight() - 1.0f),
                               hot ? Hud::accentSoft : juce::Colours::transparentBlack, hot ? Hud::accent : Hud::fgFaint,
                               5.0f);
    g.setFont (core::HudTheme::monoFont (11.0f, true));
    g.setColour (hot ? Hud::accent : Hud::fg);
    g.drawText (text, r, juce::Justification::centred, true);
}

// The strokes are placed from the right edge, each icon centred in its click zone from actionAt:
// the grip at r - 70 (zone r - 80 to r - 60), the pencil at r - 46 (r - 56 to r - 36) and the bin
// at r - 22 (r - 32 to r - 12), all around top + 17. Moving an icon means moving its zone as well.
void PresetDrawer::paintIcons (juce::Graphics& g, int i, int t, bool grip)
{
    const float r = (float) layout().wPrime;
    const float top = (float) t;
    // The actions carry actionAt's numbers: 1 drags, 2 renames, 3 deletes. Both row and action
    // must match, since hoverAction alone doesn't say which row it belongs to.
    const auto ink = [&] (int action) {
        return i == hoverRow && hoverAction == action ? Hud::accent : Hud::fg.withAlpha ((juce::uint8) 0xB2);
    };

    if (grip)
    {
        g.setColour (ink (1));
        for (const float y : { 13.88f, 17.0f, 20.12f })
            g.drawLine (r - 75.2f, top + y, r - 64.8f, top + y, 1.6f);
    }

    g.setColour (ink (2));
    g.drawLine (r - 52.0f, top + 23.0f, r - 40.0f, top + 11.0f, 1.8f);
    g.drawLine (r - 52.0f, top + 23.0f, r - 48.4f, top + 23.0f, 1.8f);
    g.drawLine (r - 52.0f, top + 23.0f, r - 52.0f, top + 19.4f, 1.8f);

    g.setColour (ink (3));
    g.drawLine (r - 23.792f, top + 12.296f, r - 20.208f, top + 12.296f, 1.5f);
    g.drawLine (r - 27.6f, top + 13.64f, r - 16.4f, top + 13.64f, 1.5f);
    g.drawRoundedRectangle (r - 26.032f, top + 15.89f, 8.064f, 6.72f, 1.5f, 1.5f);
    g.drawLine (r - 22.0f, top + 18.89f, r - 22.0f, top + 19.61f, 1.2f);
}

// The special states come first and return early. A new entry's placeholder row has no look of its
// own: it is drawn as the edit row, or as the confirmation row once a replace is being asked
// about.
void PresetDrawer::paintRow (juce::Graphics& g, const L& l, int i)
{
    const int wp = l.wPrime;
    const int t = l.rowTop (i, scroll);
    const auto& row = rows[(size_t) i];

    // Only the frame and the message are painted here; the typed text belongs to editField, which
    // updateEditBounds places inside this frame.
    if (editKind != none && i == editRow)
    {
        core::HudTheme::drawBezel (g, halfPixelBox (2.0f, (float) t + 1.0f, (float) wp - 4.0f, 32.0f),
                                   Hud::accentSoft.withAlpha ((juce::uint8) 0x80), Hud::accent, 4.0f);
        if (editError.isNotEmpty())
        {
            // updateEditBounds measures the message in this same font to reserve its room, so the
            // two must change together. A message 100.3 pixels wide reserves 101 + 24 = 125; drawn
            // up to 12 from the right edge, it leaves about 12 pixels between itself and the
            // field.
            g.setFont (core::HudTheme::monoFont (9.5f, true));
            g.setColour (Hud::warn);
            g.drawText (editError, 0, t, std::max (0, wp - 12), rowHeight, juce::Justification::centredRight, true);
        }
        return;
    }

    if (i == confirmRow)
    {
        g.setColour (Hud::warn.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (0, t, wp, rowHeight);
        g.setFont (core::HudTheme::monoFont (11.0f, true));
        g.setColour (Hud::warn);
        // The question ends at wp - 78, 8 pixels short of the Y box. Y covers wp - 70 to wp - 44
        // and N covers wp - 38 to wp - 12.
        g.drawFittedText (confirmQuestion(), 12, t, std::max (0, wp - 90), rowHeight, juce::Justification::centredLeft, 1);
        core::HudTheme::drawBezel (g, { (float) wp - 70.0f, (float) t + 4.0f, 26.0f, 26.0f },
                                   Hud::warn.withAlpha ((juce::uint8) 0x2E), Hud::warn, 4.0f);
        g.drawText ("Y", wp - 70, t + 4, 26, 26, juce::Justification::centred, false);
        core::HudTheme::drawBezel (g, { (float) wp - 38.0f, (float) t + 4.0f, 26.0f, 26.0f },
                                   juce::Colours::transparentBlack, Hud::fgFaint, 4.0f);
        g.setColour (Hud::fg);
        g.drawText ("N", wp - 38, t + 4, 26, 26, juce::Justification::centred, false);
        return;
    }

    if (row.kind == Row::notice)
    {
        g.setColour (Hud::warn.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (0, t, wp, rowHeight);
        g.setFont (core::HudTheme::monoFont (9.5f, true));
        g.setColour (Hud::warn);
        // Up to two lines; the scale of 1.0 keeps the letters from being squeezed, so a longer
        // notice is cut short instead.
        g.drawFittedText (row.label, 12, t + 2, std::max (0, wp - 24), rowHeight - 4, juce::Justification::centredLeft, 2, 1.0f);
        return;
    }

    const bool icons = rowShowsIcons (i);
    const bool searching = searchText().isNotEmpty();
    // Room kept at the right of the label: 12 is the plain margin, 60 clears the pencil's zone,
    // which starts 56 from the edge, and 84 clears the grip's, which starts at 80. Folders and
    // search results have no grip.
    const int free = ! icons ? 12 : row.kind == Row::folder ? 60 : searching ? 60 : 84;

    if (row.kind == Row::preset)
    {
        const bool current = row.name == manager.getCurrentName();
        if (i == hoverRow)
        {
            g.setColour (Hud::fg.withAlpha ((juce::uint8) 0x0F));
            g.fillRect (0, t, wp, rowHeight);
        }
        if (current)
        {
            g.setColour (Hud::accent);
            g.fillRect (0, t, 3, rowHeight);
        }
        // The same left edges as updateEditBounds uses for the field, so a rename opens where the
        // name stood.
        const int x0 = row.inFolder ? 30 : 12;
        g.setFont (core::HudTheme::monoFont (12.5f, current));
        g.setColour (current ? Hud::accent : Hud::fg.withAlpha ((juce::uint8) 0xEB));
        // With wp 240, a hovered preset in a folder gets 240 - 30 - 84 = 126 pixels from x 30 and
        // ends at 156, just left of the grip.
        g.drawFittedText (core::PresetManager::printable (row.label), x0, t, std::max (0, std::max (0, wp - x0) - free), rowHeight,
                          juce::Justification::centredLeft, 1);
    }
    else if (row.kind == Row::folder)
    {
        g.setColour (Hud::fgFaint);
        g.fillRect (0, t, wp, 1);
        const float cy = (float) t + 17.0f;
        juce::Path caret;
        if (row.open)
        {
            caret.addTriangle (13.0f, cy - 2.0f, 21.0f, cy - 2.0f, 17.0f, cy + 3.0f);
            g.setColour (Hud::accent);
        }
        else
        {
            caret.addTriangle (15.0f, cy - 4.0f, 15.0f, cy + 4.0f, 20.0f, cy);
            g.setColour (Hud::fg.withAlpha ((juce::uint8) 0x59));
        }
        g.fillPath (caret);
        g.setFont (core::HudTheme::monoFont (12.0f, true));
        g.setColour (row.open ? Hud::fg : Hud::fg.withAlpha ((juce::uint8) 0xBF));
        g.drawFittedText (core::PresetManager::printable (row.label), 28, t, std::max (0, wp - 28 - free), rowHeight, juce::Justification::centredLeft,
                          1);
    }

    // Drawn after the row's fills so that they can't cover the frame. With no target dropTarget is
    // -1, which matches no row.
    if (i == dropTarget)
    {
        g.setColour (Hud::accent);
        g.drawRect (0, t, wp, rowHeight, 2);
    }
    if (icons)
        paintIcons (g, i, t, row.kind == Row::preset && ! searching);
}

// Later parts cover earlier ones: background, header, search frame, rows, the dragged preset, then
// the bottom bar. Rows and buttons take their places from one layout, fetched once per paint.
void PresetDrawer::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto l = layout();
    const int wp = l.wPrime;

    g.setColour (panelFill);
    g.fillRect (0, 0, w, h);
    g.setColour (Hud::fgFaint);
    g.drawRect (0, 0, w, h, 1);

    g.setFont (core::HudTheme::monoFont (12.0f, true));
    g.setColour (Hud::fg);
    g.drawText ("PRESETS", l.title, juce::Justification::centredLeft, true);

    const auto& pin = l.pinButton;
    // Being pinned outranks the hover: a pinned button keeps its accent fill and outline whether
    // or not the pointer is on it.
    if (hoverButton == 1 || pinned)
        core::HudTheme::drawBezel (g,
                                   halfPixelBox ((float) pin.getX() + 0.5f, 9.5f, (float) pin.getWidth() - 1.0f,
                                                 (float) pin.getHeight() - 1.0f),
                                   pinned ? Hud::accentSoft : juce::Colours::transparentBlack,
                                   pinned ? Hud::accent : Hud::fgFaint, 4.0f);
    g.setFont (core::HudTheme::monoFont (10.0f, true));
    g.setColour (pinned ? Hud::accent : hoverButton == 1 ? Hud::fg : Hud::fg.withAlpha ((juce::uint8) 0x80));
    g.drawText ("PIN", pin, juce::Justification::centred, true);

    g.setColour (Hud::fgFaint);
    g.fillRect (0, l.hdr - 1, wp, 1);

    // Leaves 5.5 pixels free above and below within the search band. The frame is painted by the
    // drawer, so its accent colour depends on a repaint of the drawer when the focus changes.
    core::HudTheme::drawBezel (g, halfPixelBox (12.5f, (float) l.hdr + 5.5f, (float) l.e - 1.0f, (float) l.srch - 11.0f),
                               juce::Colours::transparentBlack,
                               searchField.hasKeyboardFocus (true) ? Hud::accent : Hud::fgFaint, 4.0f);

    {
        // The inner block ends the clip: without it the dragged preset and the bottom buttons
        // would be cut to the list band as well.
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (l.list);
        for (int i = 0; i < (int) rows.size(); ++i)
        {
            const int t = l.rowTop (i, scroll);
            // Rows partly inside the band count too; the clip trims what sticks out.
            if (t + rowHeight >= l.listTop && t <= l.listTop + l.listH)
                paintRow (g, l, i);
        }
    }

    if (dragState == 1)
    {
        const auto font = core::HudTheme::monoFont (13.0f, true);
        // A short name still gets a box of usable size: 50 pixels of text give gw 76 and a box 100
        // wide. The text starts 10 pixels inside it and may take gw + 4, which leaves 10 at the
        // right.
        const int gw = std::max (76, (int) std::lround (font.getStringWidthFloat (dragName)));
        core::HudTheme::drawBezel (g,
                                   { (float) dragPos.x + 8.0f, (float) dragPos.y - 17.0f, (float) gw + 24.0f,
                                     (float) rowHeight },
                                   Hud::accentSoft.withAlpha ((juce::uint8) 0xE6), Hud::accent, 6.0f);
        g.setFont (font);
        g.setColour (Hud::fg);
        g.drawText (core::PresetManager::printable (dragName), dragPos.x + 18, dragPos.y - 17, gw + 4, rowHeight, juce::Justification::centredLeft,
                    true);
    }

    g.setColour (Hud::fgFaint);
    g.fillRect (0, l.botTop, wp, 1);
    paintButton (g, l.saveButton, "+ SAVE", hoverButton == 2);
    paintButton (g, l.folderButton, "+ FOLDER", hoverButton == 3);
}
} // namespace core::ui
