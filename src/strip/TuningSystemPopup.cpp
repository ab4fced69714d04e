// The tuning-system popup (message thread): layout, presses and painting.
#include "strip/TuningSystemPopup.h"

#include "hud/PopupKeys.h"
#include "music/MusicalSystems.h"
#include "music/UserTuningLibrary.h"
#include "strip/TuningImportChooser.h"

#include <algorithm>

namespace core
{
namespace
{
// Rows start 36 units apart and a cell fills 30 of them, so 6 stay free between rows, the same as
// between the two columns.
constexpr int cellHeight = 30, cellPitch = 36;

// The height of a two-column grid, with an odd count rounded up to a full row: 11 cells take 6
// rows, so 216 units, and 0 cells take none. layout() moves down by the same amount, which keeps
// it in step with preferredHeight().
int rows (int count)
{
    return cellPitch * ((count + 1) / 2);
}

int builtInCount()
{
    return (int) getMusicalSystems().size();
}
} // namespace

TuningSystemPopup::TuningSystemPopup()
{
    setName ("tuningPopup");
    setWantsKeyboardFocus (true);
}

TuningSystemPopup::~TuningSystemPopup() = default;

// Must add up to what layout() places: 10 of margin and 32 for the title, then the grids, 20 for
// the user header and 36 for the import row, with 12 left at the bottom. The header counts as soon
// as the import row shows, even without user tunings. With 11 built-in systems, 3 user tunings and
// the import row this gives 216 + 72 + 66 + 36 + 8 = 398.
int TuningSystemPopup::preferredHeight() const
{
    const int n = builtInCount();
    const int u = (int) UserTuningLibrary::get().visibleIndices().size();
    if (u == 0 && ! importShown())
        return rows (n) + 46 + 8;
    return rows (n) + rows (u) + 66 + (importShown() ? 36 : 0) + 8;
}

// Both press() and paint() work from the rectangles stored here, so this has to run again after
// the library's list changes.
void TuningSystemPopup::layout()
{
    cells.clear();
    // An empty rectangle means that the row is absent; press() and paint() test for that, so old
    // bounds must not survive.
    userHeaderBounds = importBounds = {};

    const int w = getWidth(), h = getHeight();
    if (embedded)
        panelBounds = getLocalBounds();
    else
    {
        // A narrow popup keeps 20 units free on each side; at a width of 460 both choices give
        // 420.
        const int pw = w < 460 ? w - 40 : 420;
        const int ph = preferredHeight();
        panelBounds = { w / 2 - pw / 2, h / 2 - ph / 2, pw, ph };
    }

    // The clamps keep the sizes from going negative when the panel is smaller than its own
    // margins.
    const juce::Rectangle<int> inner (panelBounds.getX() + 14, panelBounds.getY() + 10,
                                      std::max (panelBounds.getWidth() - 28, 0), std::max (panelBounds.getHeight() - 20, 0));
    int cursor = inner.getY() + std::min (inner.getHeight(), 32);
    // A 420 wide panel has 392 inside its margins, so each column gets 193.
    const int cw = (inner.getWidth() - 6) / 2;
    const auto place = [&] (const std::vector<int>& indices, bool deletable) {
        // Cells fill row by row, even positions on the left and odd ones on the right: k = 3 lands
        // in the right column, 36 below the cursor.
        for (size_t k = 0; k < indices.size(); ++k)
            cells.push_back ({ indices[k], deletable,
                               { inner.getX() + (k % 2 == 1 ? cw + 6 : 0), cursor + (int) (k / 2) * cellPitch, cw, cellHeight } });
        cursor += rows ((int) indices.size());
    };

    // A built-in system's index is simply its position in the catalogue.
    std::vector<int> builtIns ((size_t) builtInCount());
    for (size_t i = 0; i < builtIns.size(); ++i)
        builtIns[i] = (int) i;
    place (builtIns, false);

    const auto users = UserTuningLibrary::get().visibleIndices();
    if (! users.empty() || importShown())
    {
        userHeaderBounds = { inner.getX(), cursor, inner.getWidth(), 20 };
        cursor += 20;
        place (users, true);
        if (importShown())
            importBounds = { inner.getX(), cursor, inner.getWidth(), cellHeight };
    }
}

void TuningSystemPopup::resized()
{
    layout();
}

void TuningSystemPopup::visibilityChanged()
{
    // The user's tunings may have changed while the popup was hidden, so the cells are rebuilt on
    // each showing.
    if (isVisible())
    {
        layout();
        repaint();
    }
}

// Only the horizontal position is tested: the caller must already know that `pos` lies inside the
// cell. In a cell 193 wide the mark starts 169 from its left edge.
bool TuningSystemPopup::onDeleteMark (const Cell& cell, juce::Point<int> pos)
{
    return cell.deletable && pos.x >= cell.bounds.getRight() - std::min (cell.bounds.getWidth(), 24);
}

//==============================================================================
// Presses and keys

void TuningSystemPopup::mouseDown (const juce::MouseEvent& e)
{
    press (e.getPosition());
}

// Tries the outside of the panel, then the cells, then the import row; a press in a gap does
// nothing. Each callback is the last use of the popup on its path, because it may delete it.
void TuningSystemPopup::press (juce::Point<int> pos)
{
    if (! panelBounds.contains (pos))
    {
        if (onClose)
            onClose();
        return;
    }
    for (const auto& cell : cells)
    {
        if (! cell.bounds.contains (pos))
            continue;
        // The mark is tested first, so a tap on it asks about deletion and does not also pick the
        // tuning.
        if (onDeleteMark (cell, pos))
            confirmDelete (cell.systemIndex);
        else if (onPick)
            onPick (cell.systemIndex);
        // Leaving at once matters: onPick may have destroyed `cells`, which this loop walks.
        return;
    }
    if (! importBounds.isEmpty() && importBounds.contains (pos))
    {
        if (onImport)
        {
            onImport();
            return;
        }
        // Without a host's import the popup imports itself. It closes first,
        // so the chooser must not be one of its members: it lives on its own
        // until the dialog reports.
        const auto pick = onPick;
        // From here on only the local `pick` is used, since the popup may be gone.
        if (onClose)
            onClose();
        // A negative index means cancelled or refused, and the chooser has already shown its alert
        // for a refusal, so the current system just stays.
        TuningImportChooser::launchDetached ([pick] (int index) {
            if (index >= 0 && pick)
                pick (index);
        });
    }
}

juce::String TuningSystemPopup::confirmMessage (const juce::String& tuningName)
{
    return "Delete the tuning \"" + tuningName + "\"? Its files are removed from your tunings folder.";
}

void TuningSystemPopup::confirmDelete (int systemIndex)
{
    // Noted before asking, because the popup and its currentIndex may no longer exist when the
    // answer arrives.
    const bool wasCurrent = systemIndex == currentIndex;
    // The answer comes later: the popup may be gone by then, so the answer
    // keeps its own copy of the pick.
    auto answer = [self = juce::Component::SafePointer<TuningSystemPopup> (this), systemIndex, wasCurrent,
                   pick = onPick] (int button) {
        // The first button, Delete, reports 1; any other result leaves the tuning alone.
        if (button != 1)
            return;
        UserTuningLibrary::get().remove (systemIndex);
        if (wasCurrent)
        {
            // The system in force has just been removed, so the first built-in one takes over,
            // even if the popup has closed meanwhile. `self` is not touched here, as the pick may
            // delete it.
            if (pick)
                pick (0);
        }
        else if (self != nullptr)
        {
            // Without this the removed tuning would keep its cell, and a press there would pick an
            // index that is no longer listed.
            self->layout();
            self->repaint();
        }
    };
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (confirmTitle)
                                      .withMessage (confirmMessage (getMusicalSystem (systemIndex).name))
                                      .withButton ("Delete")
                                      .withButton ("Cancel"),
                                  std::function<void (int)> (std::move (answer)));
}

bool TuningSystemPopup::keyPressed (const juce::KeyPress& key)
{
    return core::HudTheme::closeOnKey (key, onClose);
}

//==============================================================================
// Painting, in the platform's plain face

void TuningSystemPopup::paint (juce::Graphics& g)
{
    // Only the free-standing popup dims what lies around its panel; an embedded one fills its
    // whole area with the panel.
    if (! embedded)
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8C));

    const auto panel = panelBounds.toFloat();
    g.setColour (theme.panel);
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (theme.accent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (panel, 10.0f, 2.0f);

    g.setColour (theme.accent);
    g.setFont (HudTheme::plainFont (14.0f, true));
    g.drawText ("TUNING SYSTEM", panelBounds.getX() + 14, panelBounds.getY() + 10,
                std::max (panelBounds.getWidth() - 28, 0), std::min (std::max (panelBounds.getHeight() - 20, 0), 24),
                juce::Justification::centredLeft, true);

    for (const auto& cell : cells)
    {
        const bool selected = cell.systemIndex == currentIndex;
        const auto r = cell.bounds;
        g.setColour (selected ? theme.accent : theme.surface);
        g.fillRoundedRectangle (r.toFloat(), 6.0f);
        if (! selected)
        {
            g.setColour (theme.accent.withAlpha ((juce::uint8) 0x2E));
            g.drawRoundedRectangle (r.toFloat(), 6.0f, 1.0f);
        }
        // Text is inset by 6 on both sides and gives up 20 more beside a mark: in a cell 193 wide
        // the name gets 161 units and ends just before the mark's zone.
        const int room = std::max (r.getWidth() - 12, 0);
        const int mark = cell.deletable ? std::min (room, 20) : 0;
        g.setColour (selected ? juce::Colours::black : theme.text);
        g.setFont (HudTheme::plainFont (12.0f, selected));
        g.drawText (getMusicalSystem (cell.systemIndex).name, r.getX() + 6, r.getY(), room - mark, r.getHeight(),
                    juce::Justification::centredLeft, true);
        if (cell.deletable)
        {
            g.setColour ((selected ? juce::Colours::black : theme.textDim).withAlpha ((juce::uint8) 0xCC));
            g.setFont (HudTheme::plainFont (11.0f));
            // The same width as in onDeleteMark(), so the drawn mark and the pressed zone agree;
            // change both together.
            const int d = std::min (r.getWidth(), 24);
            g.drawText ("x", r.getRight() - d, r.getY(), d, r.getHeight(), juce::Justification::centred, false);
        }
    }

    if (! userHeaderBounds.isEmpty())
    {
        g.setColour (theme.textDim);
        g.setFont (HudTheme::plainFont (10.0f, true));
        g.drawText ("YOUR TUNINGS", userHeaderBounds, juce::Justification::centredLeft, true);
    }
    if (! importBounds.isEmpty())
    {
        g.setColour (theme.surface);
        g.fillRoundedRectangle (importBounds.toFloat(), 6.0f);
        g.setColour (theme.accent.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (importBounds.toFloat(), 6.0f, 1.0f);
        g.setColour (theme.accent);
        g.setFont (HudTheme::plainFont (12.0f, true));
        g.drawText ("+ IMPORT SCALA TUNING (.scl)", importBounds, juce::Justification::centred, true);
    }
}
} // namespace core
