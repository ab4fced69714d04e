// The preset drawer's list model, layout, showing and hiding, scrolling and
// the dispatch of pointer and key input (message thread). Editing, drag and
// drop live in PresetDrawerEdit.cpp, painting in PresetDrawerPaint.cpp.
#include "hud/PresetDrawer.h"

#include "hud/HudTheme.h"

#include <algorithm>
#include <cmath>

namespace core::ui
{
namespace
{
// A full slide takes five ticks.
constexpr float slideStep = 5.0f / 24.0f;
// The timer interval asked for; the slide takes one fixed step per tick, so late ticks make it
// slower rather than jumpy.
constexpr int tickMs = 16;
// The coasting code moves by this fixed length each tick instead of measuring the real time
// between ticks.
constexpr float tickLengthMs = 16.666666f;
// A press that moves this far (Euclidean) scrolls instead of tapping.
constexpr int tapSlop = 7;

bool isTap (juce::Point<int> a, juce::Point<int> b)
{
    // The comparison is strict, so a distance of exactly 7 already scrolls. A move of (5, 5) is
    // about 7.07 and scrolls too, though neither axis reaches 7.
    return a.getDistanceFrom (b) < (float) tapSlop;
}
} // namespace

//==============================================================================
// Layout

PresetDrawer::L PresetDrawer::L::of (int w, int h)
{
    L l;
    w = std::max (0, w);
    h = std::max (0, h);
    // Taking away min (w, 1) instead of 1 keeps a zero width at zero.
    const int wp = w - std::min (w, 1);
    // The bands take their heights in turn from what is left, so none goes negative and the list
    // gets the remainder. At h = 420 they take 40, 44 and 46 and the list 290; at h = 100 the
    // bottom strip shrinks to 16 and the list is empty.
    const int hdr = std::min (h, 40);
    const int srch = std::min (h - hdr, 44);
    const int bot = std::min (h - hdr - srch, 46);
    const int e = std::max (0, wp - 24);
    const int pinW = std::min (e, 44);
    // At w = 300, e is 275 and bw is (275 - 8) / 2 = 133. The folder button takes the rest after
    // the gap, 134, so the odd pixel goes to it and the pair ends flush with the inner width.
    const int bw = std::min (e, (e - 8) / 2);
    const int gap = std::min (e - bw, 8);
    const int bh = std::max (0, bot - 16);
    l.wPrime = wp;
    l.e = e;
    l.hdr = hdr;
    l.srch = srch;
    l.bot = bot;
    l.listTop = hdr + srch;
    l.listH = h - hdr - srch - bot;
    l.botTop = h - bot;

    using R = juce::Rectangle<int>;
    l.header = R (0, 0, wp, hdr);
    l.title = R (12, 0, e - pinW, hdr);
    l.pinButton = R (12 + e - pinW, 9, pinW, std::max (0, hdr - 18));
    l.searchFrame = R (12, hdr + 5, e, std::max (0, srch - 10));
    l.searchBox = R (20, hdr + 10, std::max (0, wp - 40), std::max (0, srch - 20));
    l.list = R (0, l.listTop, wp, l.listH);
    l.bottomStrip = R (0, l.botTop, wp, bot);
    // At very narrow widths the split goes negative: those buttons are empty.
    l.saveButton = R (12, l.botTop + 8, std::max (0, bw), bh);
    l.folderButton = R (12 + bw + gap, l.botTop + 8, std::max (0, e - bw - gap), bh);
    return l;
}

int PresetDrawer::L::rowAt (juce::Point<int> p, int rowCount, int scrollPx) const
{
    // This test comes first because the row arithmetic below knows nothing of the bands: a point
    // on the bottom strip would otherwise hit a row hidden under it.
    if (! list.contains (p))
        return -1;
    // With listTop 84 and scroll 50, y = 100 gives (100 - 84 + 50) / 34 = 1. Points below the last
    // row fall out by the range check.
    const int i = (p.y - listTop + scrollPx) / rowHeight;
    return i >= 0 && i < rowCount ? i : -1;
}

//==============================================================================
// The list model

namespace
{
// Walks the tree in pre-order: a folder's row, its presets when it is the open one, then its
// subfolders. `prefix` carries the joined names of the ancestors, so a nested folder reads as "A /
// B" in one flat list.
void appendGroups (std::vector<PresetDrawer::Row>& rows, const core::PresetFolder& folder,
                   const std::vector<int>& path, const juce::String& prefix, const std::vector<int>& openPath)
{
    for (size_t i = 0; i < folder.children.size(); ++i)
    {
        const auto& c = folder.children[i];
        auto childPath = path;
        childPath.push_back ((int) i);
        const auto label = prefix.isEmpty() ? c.name : prefix + " / " + c.name;
        // Only an exact match opens a folder; the ancestors of the open folder stay closed. An
        // empty openPath opens none, as childPath holds at least one index.
        const bool isOpen = childPath == openPath;

        PresetDrawer::Row r;
        r.kind = PresetDrawer::Row::folder;
        r.label = label;
        r.path = childPath;
        r.open = isOpen;
        rows.push_back (r);

        if (isOpen)
            for (size_t j = 0; j < c.refs.size(); ++j)
            {
                PresetDrawer::Row p;
                p.label = p.name = c.refs[j];
                p.path = childPath;
                p.index = (int) j;
                p.inFolder = true;
                rows.push_back (p);
            }
        // The recursion runs for closed folders too, so a subfolder has its row whether or not its
        // parent is open.
        appendGroups (rows, c, childPath, label, openPath);
    }
}
} // namespace

std::vector<PresetDrawer::Row> PresetDrawer::buildRows (const core::PresetFolder& root,
                                                        const std::vector<int>& openPath,
                                                        const juce::String& search, int presetCount)
{
    std::vector<Row> rows;
    const auto q = search.trim().toUpperCase();
    // A search of blanks alone counts as no search, because the text is trimmed first.
    if (q.isEmpty())
    {
        // Only the top-level rows are made here, with an empty path; appendGroups adds what lies
        // in folders.
        for (size_t i = 0; i < root.refs.size(); ++i)
        {
            Row r;
            r.label = r.name = root.refs[i];
            r.index = (int) i;
            rows.push_back (r);
        }
        appendGroups (rows, root, {}, {}, openPath);
        return rows;
    }

    std::vector<juce::String> names;
    core::PresetManager::collectNames (root, names);
    // The cut comes before the filter, so it limits the names looked at, not the matches. With
    // five names and a presetCount of 3, a match in the fourth is not listed. A negative count is
    // taken as zero.
    if ((int) names.size() > std::max (0, presetCount))
        names.resize ((size_t) std::max (0, presetCount));
    for (const auto& n : names)
        if (n.toUpperCase().contains (q))
        {
            // A search result keeps the default empty path and index -1: it carries no place in
            // the layout, only its name.
            Row r;
            r.label = r.name = n;
            rows.push_back (r);
        }
    return rows;
}

bool PresetDrawer::findGroupOf (const core::PresetFolder& folder, std::vector<int> path, const juce::String& name,
                                std::vector<int>& found)
{
    for (size_t i = 0; i < folder.children.size(); ++i)
    {
        const auto& c = folder.children[i];
        auto childPath = path;
        childPath.push_back ((int) i);
        // A folder's own presets are checked before its subfolders. The presets of the folder
        // passed in are not checked, so a name listed only at the top level gives false.
        if (std::find (c.refs.begin(), c.refs.end(), name) != c.refs.end())
        {
            found = childPath;
            return true;
        }
        if (findGroupOf (c, childPath, name, found))
            return true;
    }
    return false;
}

// The result points into the tree itself, so changes made through it change the library. An empty
// path gives the root.
core::PresetFolder* PresetDrawer::resolve (core::PresetFolder& root, const std::vector<int>& path)
{
    auto* f = &root;
    for (const int k : path)
    {
        if (k < 0 || k >= (int) f->children.size())
            return nullptr;
        f = &f->children[(size_t) k];
    }
    return f;
}

juce::StringArray PresetDrawer::notices() const
{
    juce::StringArray texts;
    if (manager.getLayoutProblem().isNotEmpty())
        texts.add ("FOLDER LAYOUT COULD NOT BE READ (" + manager.getLayoutProblem().toUpperCase()
                   + "): FOLDERS NOT RESTORED, FILE KEPT");
    for (const auto& name : manager.getUnreadFiles())
        texts.add ("COULD NOT READ " + core::PresetManager::printable (name) + ".xml: FILE KEPT, NAME TAKEN");
    juce::StringArray shown;
    // A dismissal is matched by the whole text, so a problem with a different wording shows up
    // again. Dismissals last as long as this drawer object.
    for (const auto& t : texts)
        if (! dismissedNotices.contains (t))
            shown.add (t);
    return shown;
}

void PresetDrawer::rebuild()
{
    // Rows are addressed by index elsewhere (hover, edit, confirmation, drop target), and a
    // rebuild may renumber them. Callers therefore reset or recompute the indices they still need.
    rows = buildRows (manager.root, openPath, searchField.getText(), (int) manager.presets.size());
    // The same trimmed test as in buildRows, so notices appear with the folder view and are left
    // out of search results.
    if (searchText().isEmpty())
    {
        std::vector<Row> top;
        for (const auto& text : notices())
        {
            Row r;
            r.kind = Row::notice;
            r.label = text;
            top.push_back (r);
        }
        // Inserting the notices as one block keeps their order and moves the preset and folder
        // rows down by the number of notices.
        rows.insert (rows.begin(), top.begin(), top.end());
    }
    clampScroll();
}

void PresetDrawer::clampScroll()
{
    // Ten rows are 340 px; in a list 290 px high that leaves a maxScroll of 50. A list that fits
    // gives 0, which pins the scroll to the top.
    maxScroll = std::max (0, rowHeight * (int) rows.size() - layout().listH);
    scroll = juce::jlimit (0, maxScroll, scroll);
}

//==============================================================================
// Construction

PresetDrawer::PresetDrawer (core::PresetManager& library, Hooks h)
    : manager (library), hooks (std::move (h))
{
    styleField (searchField);
    searchField.setTextToShowWhenEmpty ("SEARCH...", core::HudTheme::Col::fg.withAlpha ((juce::uint8) 0x59));
    searchField.onTextChange = [this] {
        if (editKind != none)
        {
            // The edit and the confirmation below are tied to row indices, which the new search
            // text makes meaningless. Both are ended before the list is rebuilt.
            closeEdit();
            repaint();
        }
        confirmRow = -1;
        rebuild();
        repaint();
    };
    addAndMakeVisible (searchField);

    styleField (editField);
    editField.onReturnKey = [this] { commitEdit(); };
    editField.onEscapeKey = [this] { abandonEdit(); };
    editField.onFocusLost = [this] {
        // The framework reports a lost focus later, from the message queue:
        // by then the field may hold a new edit that has the focus again.
        if (! closingEdit && ! editField.hasKeyboardFocus (true))
            abandonEdit();
    };
    editField.onTextChange = [this] {
        if (editError.isNotEmpty())
        {
            // A refusal applies to the text as it was, so the first change clears it; the field's
            // bounds are then worked out again without the error.
            editError.clear();
            updateEditBounds();
            repaint();
        }
    };
    addChildComponent (editField);

    setVisible (false);
    setWantsKeyboardFocus (true);
}

PresetDrawer::~PresetDrawer()
{
    // The desktop keeps a pointer to tapListener, a member of this object, and the drawer may be
    // destroyed while still shown. The listener must be taken off before the member goes.
    juce::Desktop::getInstance().removeGlobalMouseListener (&tapListener);
    stopTimer();
}

//==============================================================================
// Placement, showing and hiding

void PresetDrawer::applyOpenness()
{
    // Halfway through the slide, at openness 0.5, the drawer is half transparent and 9 px above
    // its final place.
    setAlpha (juce::jlimit (0.0f, 1.0f, openness));
    setTransform (juce::AffineTransform::translation (0.0f, -18.0f * (1.0f - openness)));
}

void PresetDrawer::applyPlacement()
{
    // Without a usable area the previous bounds stay as they are.
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;
    const int w = std::min (area.getWidth(), maxWidth);
    // An area of 800 by 600 gives a drawer 300 wide and 420 high, placed at x = 400 - 150 = 250
    // from the area's left edge.
    const int h = std::min ((int) std::lround (0.7 * area.getHeight()), area.getHeight());
    setBounds (area.getX() + area.getWidth() / 2 - w / 2, area.getY(), w, h);
    // Called explicitly because setBounds reaches resized() only when the size changes.
    applyOpenness();
}

void PresetDrawer::setShown (bool show)
{
    // Both tests are needed: showTarget flips at once, but visibility ends only after the slide
    // up. During that slide a call to show still gets through and reverses it from the current
    // openness.
    if (show == isOpen() && show == isVisible())
        return;

    if (show)
    {
        showTarget = 1.0f;
        // Placed before it becomes visible, so the first paint already has the right bounds, alpha
        // and offset.
        applyPlacement();
        setVisible (true);
        juce::Desktop::getInstance().addGlobalMouseListener (&tapListener);
        if (hooks.onShownChanged)
            hooks.onShownChanged (true);
        rebuild();

        const auto current = manager.getPresetName (manager.currentIndex);
        if (current.isNotEmpty())
        {
            // findGroupOf leaves its result alone when it finds nothing, so the path is emptied
            // first. A current preset at the top level thus leaves all folders closed.
            openPath.clear();
            findGroupOf (manager.root, {}, current, openPath);
            // The second rebuild lists the presets of the folder just opened; without it the loop
            // below could not find the current one there.
            rebuild();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].kind == Row::preset && rows[i].name == current)
                {
                    // Centres the current preset: its top, minus half the list, plus half a row
                    // (17). For row 20 in a list of 290 px that is 680 - 145 + 17 = 552, limited
                    // to the scroll range.
                    scroll = juce::jlimit (0, maxScroll, rowHeight * (int) i - layout().listH / 2 + 17);
                    break;
                }
        }
        // Escape closes the drawer from the start.
        if (isShowing())
            grabKeyboardFocus();
    }
    else
    {
        if (editKind != none)
        {
            closeEdit();
            repaint();
        }
        confirmRow = -1;
        // Closing only sets the target here. tick() hides the drawer, removes the listener and
        // reports the change once the slide is over.
        showTarget = 0.0f;
    }
    startTimer (tickMs);
}

void PresetDrawer::closeIfShown()
{
    // While the drawer is sliding up this passes as well; setShown then just sets the same target
    // again.
    if (isOpen() || isVisible())
        setShown (false);
}

// Slide, coasting and drag auto-scroll are independent and can share one tick. The timer stops
// once the slide has arrived and neither of the others asked for another tick.
void PresetDrawer::tick()
{
    bool keepRunning = false;

    // Exact float comparison works because min and max below land on the target itself. Opening
    // from 0 goes through about 0.21, 0.42, 0.63 and 0.83, and the fifth step is cut to 1.
    if (openness != showTarget)
    {
        openness = openness < showTarget ? std::min (showTarget, openness + slideStep)
                                         : std::max (showTarget, openness - slideStep);
        applyOpenness();
    }
    // Also when it closes before its first step (opened and closed at once):
    // a drawer left visible at zero alpha would swallow the presses under it.
    if (openness == 0.0f && showTarget == 0.0f && isVisible())
    {
        setVisible (false);
        juce::Desktop::getInstance().removeGlobalMouseListener (&tapListener);
        if (hooks.onShownChanged)
            hooks.onShownChanged (false);
    }

    if (flinging)
    {
        // The position is kept as a float, so the fractions of slow ticks add up instead of being
        // rounded away. At 1 px per ms the first tick moves about 16.7 px, the next about 15.
        flingPos += velocity * tickLengthMs;
        const int s = (int) std::lround (flingPos);
        scroll = juce::jlimit (0, maxScroll, s);
        velocity *= 0.9f;
        // The test uses the position before limiting, so running past either end stops the
        // coasting. The speed limit of 0.02 px per ms is about a third of a pixel per tick.
        if (s >= 0 && s <= maxScroll && std::abs (velocity) >= 0.02f)
        {
            updateEditBounds();
            repaint();
            keepRunning = true;
        }
        else
        {
            flinging = false;
            velocity = 0.0f;
        }
    }

    if (dragState == 1)
    {
        const auto l = layout();
        const int y = dragPos.y;
        // The auto-scroll zones are the first and last row height of the list, and they extend
        // beyond it, so a pointer dragged past an end keeps scrolling.
        const int top = l.listTop + rowHeight, bottom = l.listTop + l.listH - rowHeight;
        if (y < top || y > bottom)
        {
            const int edge = y < top ? top : bottom;
            const int d = std::abs (y - edge);
            // The step grows with the distance into the zone: 2 px gives 1, 30 px gives 10, and
            // from 51 px on it stays at 17, half a row per tick.
            const int step = d < 3 ? 1 : std::min (d / 3, 17);
            scroll = juce::jlimit (0, maxScroll, y < edge ? scroll - step : scroll + step);
            // The rows move under a pointer that may be still, so the target is looked up again
            // without waiting for a drag event.
            dropTarget = dropTargetAt (dragPos);
            repaint();
            keepRunning = true;
        }
    }

    if (! keepRunning && openness == showTarget)
        stopTimer();
}

//==============================================================================
// Pointer input

int PresetDrawer::dropTargetAt (juce::Point<int> p) const
{
    const int r = layout().rowAt (p, (int) rows.size(), scroll);
    if (r < 0)
        return -1;
    // A notice is no place to drop on, and neither is a row of the dragged preset itself. Folder
    // rows and other presets are accepted.
    if (rows[(size_t) r].kind == Row::notice || (rows[(size_t) r].kind == Row::preset && rows[(size_t) r].name == dragName))
        return -1;
    return r;
}

void PresetDrawer::pointerMove (juce::Point<int> p)
{
    const auto l = layout();
    const int button = l.pinButton.contains (p) ? 1 : l.saveButton.contains (p) ? 2 : l.folderButton.contains (p) ? 3 : 0;
    const int row = l.rowAt (p, (int) rows.size(), scroll);
    const int oldButton = hoverButton, oldRow = hoverRow, oldAction = hoverAction;
    hoverButton = button;
    hoverRow = row; // before actionAt: the icons of the row under the pointer are live
    hoverAction = row >= 0 ? actionAt (l, p, row) : 0;
    // Mouse moves come in quickly; painting only on a change keeps moves within one row or button
    // cheap.
    if (hoverButton != oldButton || hoverRow != oldRow || hoverAction != oldAction)
        repaint();
}

void PresetDrawer::pointerExit()
{
    if (hoverButton != 0 || hoverRow != -1)
    {
        hoverButton = 0;
        hoverRow = -1;
        hoverAction = 0;
        repaint();
    }
}

// The order matters: an open edit is settled first, then a pending confirmation, then the buttons
// and row icons. Only a press on the list that none of these took can become a scroll or a tap.
void PresetDrawer::pointerDown (juce::Point<int> p, double timeMs)
{
    const auto l = layout();

    if (editKind != none)
    {
        // While a new entry is being named, the button that makes such an entry confirms it. A
        // press elsewhere abandons the edit and then goes on to do its own work below.
        if ((editKind == newFolder && l.folderButton.contains (p)) || (editKind == newPreset && l.saveButton.contains (p)))
        {
            commitEdit();
            return;
        }
        abandonEdit();
    }

    if (confirmRow >= 0)
    {
        const int rowY = l.rowTop (confirmRow, scroll);
        const bool inBand = p.y >= rowY + 4 && p.y < rowY + 30;
        // The two answers are 26 px squares, with half-open edges. At wPrime = 299 "yes" covers x
        // from 229 to 254 and "no" from 261 to 286.
        if (inBand && p.x >= l.wPrime - 70 && p.x < l.wPrime - 44)
        {
            deleteConfirmed();
            rebuild();
            confirmRow = -1;
            repaint();
            return;
        }
        if (inBand && p.x >= l.wPrime - 38 && p.x < l.wPrime - 12)
        {
            confirmDeclined();
            return;
        }
        // A press outside both answers cancels the question and is then handled like any other
        // press.
        const bool replacing = confirmKind == 2;
        confirmRow = -1;
        if (replacing)
            rebuild(); // the new entry's place goes
        repaint();
    }

    if (l.pinButton.contains (p))
    {
        pinned = ! pinned;
        repaint();
        return;
    }
    if (l.saveButton.contains (p))
    {
        startNew (newPreset);
        return;
    }
    if (l.folderButton.contains (p))
    {
        startNew (newFolder);
        return;
    }
    if (! l.list.contains (p))
        return;

    if (const int r = l.rowAt (p, (int) rows.size(), scroll); r >= 0)
    {
        // An icon acts on the press, not on the release. Returning here leaves `pressing` false,
        // so the gesture cannot also scroll or activate the row.
        switch (actionAt (l, p, r))
        {
            case 1: startDrag (r, p); return;
            case 2: startRename (r); return;
            case 3: startConfirm (r); return;
            default: break;
        }
    }

    // Remembered for pointerUp: a press that catches a coasting list should stop it, not load the
    // preset that happens to be under it.
    pressStoppedFling = flinging;
    flinging = false;
    pressPos = p;
    scrollAtPress = scroll;
    moved = false;
    lastDragTime = (int64_t) std::floor (timeMs);
    velocity = 0.0f;
    // Set only here, so drags and releases that began on a button or icon are ignored by the
    // scrolling code.
    pressing = true;
}

void PresetDrawer::pointerDrag (juce::Point<int> p, double timeMs)
{
    if (dragState == 1)
    {
        const auto l = layout();
        dragPos = p;
        dropTarget = dropTargetAt (p);
        // The timer may have stopped since the drag began, so entering an edge zone inside the
        // list starts it for tick() to scroll.
        if (l.list.contains (p) && (p.y < l.listTop + rowHeight || p.y > l.listTop + l.listH - rowHeight))
            startTimer (tickMs);
        repaint();
        return;
    }
    if (! pressing)
        return;

    if (! moved)
    {
        if (isTap (p, pressPos))
            return;
        // Once past the slop the press stays a scroll, even if the pointer returns to where it
        // started.
        moved = true;
    }
    // Measured from the press, not from the last event, so limiting and rounding do not build up.
    // Dragging up by 20 px raises the scroll by 20.
    const int s = juce::jlimit (0, maxScroll, scrollAtPress + pressPos.y - p.y);
    const auto t = (int64_t) std::floor (timeMs);
    // Two events in the same millisecond would divide by zero, so the speed is then left alone.
    // Otherwise it is smoothed: steady moves of 10 px in 10 ms give 0.7, then 0.91. It needs the
    // old `scroll`, so it comes before the assignment below.
    if (t - lastDragTime > 0)
        velocity = (float) (s - scroll) / (float) (t - lastDragTime) * 0.7f + velocity * 0.3f;
    lastDragTime = t;
    scroll = s;
    updateEditBounds();
    repaint();
}

void PresetDrawer::pointerUp (juce::Point<int> p)
{
    if (dragState == 1)
    {
        drop (p);
        return;
    }
    if (! pressing)
        return;
    pressing = false;

    if (moved)
    {
        moved = false;
        pressStoppedFling = false;
        // The threshold matches the one at which tick() stops coasting, and a list that fits has
        // nowhere to coast.
        if (std::abs (velocity) > 0.02f && maxScroll > 0)
        {
            flinging = true;
            // Coasting continues from the released position; a value left from an earlier fling
            // would make the list jump.
            flingPos = (float) scroll;
            startTimer (tickMs);
        }
        else
        {
            velocity = 0.0f;
        }
    }
    else if (pressStoppedFling)
    {
        pressStoppedFling = false;
        velocity = 0.0f;
    }
    else
    {
        velocity = 0.0f;
        const auto l = layout();
        // The distance is tested again because the release can lie further away than the last drag
        // event reported.
        if (isTap (p, pressPos) && l.list.contains (p))
            if (const int r = l.rowAt (p, (int) rows.size(), scroll); r >= 0)
                activateRow (rows[(size_t) r]); // a copy: the activation rebuilds the list
    }
}

void PresetDrawer::wheel (float deltaY)
{
    flinging = false;
    // A positive delta means wheel up and so lowers the scroll. A delta of 1 moves three rows, 102
    // px; 0.1 moves 10 px.
    scroll = juce::jlimit (0, maxScroll, scroll - (int) std::lround (deltaY * rowHeight * 3));
    updateEditBounds();
    repaint();
}

void PresetDrawer::activateRow (Row row)
{
    if (row.kind == Row::placeholder)
        return;
    if (row.kind == Row::notice)
    {
        dismissedNotices.addIfNotAlreadyThere (row.label);
        rebuild();
        repaint();
        return;
    }
    if (row.kind == Row::folder)
    {
        // A tap on the open folder closes it. A tap on another replaces the path, which closes the
        // one open before.
        if (row.open || row.path.empty())
            openPath.clear();
        else
            openPath = row.path;
        rebuild();
        repaint();
        return;
    }

    for (size_t i = 0; i < manager.presets.size(); ++i)
        if (manager.presets[i].name == row.name)
        {
            // The state is applied only when the preset has data and the host has set applyState;
            // the preset becomes the current one either way.
            if (manager.presets[i].xml != nullptr && manager.applyState)
                manager.applyState (*manager.presets[i].xml);
            manager.currentIndex = (int) i;
            break;
        }
    if (hooks.onPresetLoaded)
        hooks.onPresetLoaded();
    repaint();
    if (! pinned)
        closeIfShown();
}

void PresetDrawer::outsidePress (const juce::Component* eventComponent, juce::Point<int> screenPos)
{
    if (! isOpen() || pinned)
        return;
    // The listener hears presses across the desktop, including those on this drawer and its text
    // fields, which must not close it.
    if (eventComponent == this || isParentOf (eventComponent))
        return;
    // The anchor is in the parent's coordinates and the press in screen coordinates, hence the
    // conversion. An empty anchor shields nothing.
    if (auto* parent = getParentComponent(); parent != nullptr && anchor.getWidth() > 0 && anchor.getHeight() > 0)
        if (parent->localAreaToGlobal (anchor).contains (screenPos))
            return; // the slot's own press toggles the drawer
    setShown (false);
}

void PresetDrawer::OutsideTapListener::mouseDown (const juce::MouseEvent& e)
{
    drawer.outsidePress (e.eventComponent, e.getScreenPosition());
}

//==============================================================================
// Component callbacks

void PresetDrawer::resized()
{
    searchField.setBounds (layout().searchBox);
    updateEditBounds();
    // Alpha and offset follow `openness`, so a resize in the middle of a slide keeps its progress.
    applyOpenness();
}

void PresetDrawer::mouseMove (const juce::MouseEvent& e)
{
    pointerMove (e.getPosition());
}

void PresetDrawer::mouseExit (const juce::MouseEvent&)
{
    pointerExit();
}

void PresetDrawer::mouseDown (const juce::MouseEvent& e)
{
    // The event's own time is passed on, so the drag speed does not depend on how late the message
    // is handled.
    pointerDown (e.getPosition(), (double) e.eventTime.toMilliseconds());
}

void PresetDrawer::mouseDrag (const juce::MouseEvent& e)
{
    pointerDrag (e.getPosition(), (double) e.eventTime.toMilliseconds());
}

void PresetDrawer::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.getPosition());
}

void PresetDrawer::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheelDetails)
{
    // Only vertical movement counts; a sideways wheel changes nothing, though wheel() still ends
    // any coasting.
    wheel (wheelDetails.deltaY);
}

bool PresetDrawer::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        closeIfShown();
        return true;
    }
    // Returning false lets JUCE offer the key to the parent components.
    return false;
}
} // namespace core::ui
