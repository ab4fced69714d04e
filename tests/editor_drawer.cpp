// The preset drawer: its rows as a function of the folder tree and the
// search, its layout at three heights, placement and the slide, the
// gestures (tap or scroll, coasting, wheel, outside presses, Escape), the
// editing of a small library in a scratch home (each case with the tree,
// the presets, the current preset and the files it leaves), hostile names,
// its painting, and its place in the editor with real clicks.
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "HudTestSupport.h"
#include "TempFolder.h"
#include "hud/HudTheme.h"
#include "hud/PresetDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using core::ui::PresetDrawer;
using Row = PresetDrawer::Row;
using Hud = core::HudTheme::Col;

core::PresetFolder folder (const char* name, std::vector<juce::String> refs, std::vector<core::PresetFolder> children = {})
{
    core::PresetFolder f;
    f.name = name;
    f.refs = std::move (refs);
    f.children = std::move (children);
    return f;
}

// A, B, C at the top; Rain holds D, E and Rain / Deep (G), which holds
// Rain / Deep / Deeper (H); Ice holds I.
core::PresetFolder smallTree()
{
    core::PresetFolder root;
    root.refs = { "A", "B", "C" };
    root.children.push_back (folder ("Rain", { "D", "E" }, { folder ("Deep", { "G" }, { folder ("Deeper", { "H" }) }) }));
    root.children.push_back (folder ("Ice", { "I" }));
    return root;
}

// The tree in one line: a folder's presets, then each sub-folder in braces.
juce::String treeText (const core::PresetFolder& f)
{
    juce::StringArray refs;
    for (const auto& r : f.refs)
        refs.add (r);
    auto s = refs.joinIntoString (",");
    for (const auto& c : f.children)
    {
        const auto inner = treeText (c);
        s += (s.isEmpty() ? "" : " ") + juce::String ("{") + c.name + ":" + (inner.isEmpty() ? "" : " " + inner) + "}";
    }
    return s;
}

const char* const initialTree = "A,B,C {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I}";

std::vector<juce::String> presetNames (const core::PresetManager& lib)
{
    std::vector<juce::String> names;
    for (const auto& p : lib.presets)
        names.push_back (p.name);
    return names;
}

// Every file under a folder, by its path relative to it, sorted.
std::vector<juce::String> filesUnder (const juce::File& dir)
{
    std::vector<juce::String> files;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, true, "*"))
        files.push_back (f.getRelativePathFrom (dir));
    std::sort (files.begin(), files.end());
    return files;
}

// Where the application's files go (inside the scratch home).
juce::File appData()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

// The small tree's library in a scratch home, written to disk, with D
// current, and a drawer 300 x 560 on it, opened.
struct Rig
{
    explicit Rig (bool open = true)
    {
        for (const char* n : { "A", "B", "C", "D", "E", "G", "H", "I" })
        {
            auto xml = std::make_unique<juce::XmlElement> ("HalcyraState");
            xml->setAttribute ("from", n);
            lib.presets.push_back ({ n, std::move (xml) });
        }
        lib.root = smallTree();
        lib.currentIndex = 3;
        lib.getState = [this] {
            auto xml = std::make_unique<juce::XmlElement> ("HalcyraState");
            xml->setAttribute ("saved", ++saves);
            return xml;
        };
        lib.applyState = [this] (const juce::XmlElement& x) { applied.push_back (x.getStringAttribute ("from")); };
        lib.saveUserPresets();
        lib.saveLayout();

        drawer = std::make_unique<PresetDrawer> (
            lib, PresetDrawer::Hooks { [this] { ++loaded; }, [this] (bool s) { (s ? shownTrue : shownFalse)++; },
                                       [this] (const juce::String& a, const juce::String& b) { renames.push_back (a + ">" + b); } });
        drawer->setSize (300, 560);
        if (open)
            openFully();
    }

    PresetDrawer& d() { return *drawer; }

    void openFully()
    {
        drawer->setShown (true);
        for (int k = 0; k < 6; ++k)
            drawer->tick();
    }

    int rowOf (const juce::String& label) const
    {
        const auto& rows = drawer->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == label && rows[i].kind != Row::placeholder)
                return (int) i;
        ADD_FAILURE() << "no row " << label;
        return 0;
    }

    int top (int row) const { return drawer->layout().rowTop (row, drawer->getScroll()); }
    juce::Point<int> rowPoint (const juce::String& label, int x = 100) const { return { x, top (rowOf (label)) + 17 }; }
    // The icon's centre: 1 grip, 2 pencil, 3 bin.
    juce::Point<int> iconPoint (const juce::String& label, int action) const
    {
        const int r = drawer->layout().wPrime;
        return rowPoint (label, action == 1 ? r - 70 : action == 2 ? r - 46 : r - 22);
    }

    void down (juce::Point<int> p) { drawer->pointerDown (p, t += 20.0); }
    void up (juce::Point<int> p) { drawer->pointerUp (p); }
    void tap (juce::Point<int> p)
    {
        drawer->pointerMove (p);
        down (p);
        up (p);
    }
    void tapRow (const juce::String& label) { tap (rowPoint (label)); }
    void tapIcon (const juce::String& label, int action) { tap (iconPoint (label, action)); }
    void tapSave() { tap (drawer->layout().saveButton.getCentre()); }
    void tapNewFolder() { tap (drawer->layout().folderButton.getCentre()); }
    void type (const juce::String& text)
    {
        drawer->getEditField().setText (text, false);
        drawer->getEditField().onReturnKey();
    }
    void confirmDelete (const juce::String& label)
    {
        tapIcon (label, 3);
        yes();
    }
    // The confirmation row's boxes.
    void yes() { tap ({ drawer->layout().wPrime - 57, top (drawer->getConfirmRow()) + 17 }); }
    void no() { tap ({ drawer->layout().wPrime - 25, top (drawer->getConfirmRow()) + 17 }); }
    void dragTo (const juce::String& label, juce::Point<int> to)
    {
        const auto from = iconPoint (label, 1);
        drawer->pointerMove (from);
        down (from);
        drawer->pointerDrag (to, t += 20.0);
        up (to);
    }

    ScopedTempHome home { "halcyra-drawer" };
    core::PresetManager lib { "Halcyra", "HalcyraState" };
    int saves = 0, loaded = 0, shownTrue = 0, shownFalse = 0;
    std::vector<juce::String> applied, renames;
    std::unique_ptr<PresetDrawer> drawer;
    double t = 1000.0;
};

// A flat library of `count` presets "P0".. without documents, P0 current.
struct FlatRig
{
    explicit FlatRig (int count, int height = 560)
    {
        for (int i = 0; i < count; ++i)
        {
            lib.presets.push_back ({ "P" + juce::String (i), nullptr });
            lib.root.refs.push_back ("P" + juce::String (i));
        }
        lib.currentIndex = 0;
        drawer = std::make_unique<PresetDrawer> (lib, PresetDrawer::Hooks { [this] { ++loaded; },
                                                                          [this] (bool s) { (s ? shownTrue : shownFalse)++; },
                                                                          {} });
        drawer->setSize (300, height);
        drawer->setShown (true);
        for (int k = 0; k < 6; ++k)
            drawer->tick();
    }

    ScopedTempHome home { "halcyra-drawer-flat" };
    core::PresetManager lib { "Halcyra", "HalcyraState" };
    int loaded = 0, shownTrue = 0, shownFalse = 0;
    std::unique_ptr<PresetDrawer> drawer;
};
} // namespace

//==============================================================================
// The row model and the layout

TEST (PresetDrawerModel, RowsOfTheTreeWithOneFolderOpen)
{
    const auto root = smallTree();
    const auto row = [] (int kind, const char* label, const char* name, std::vector<int> path, int index, bool inFolder,
                         bool open) { return Row { kind, label, name, std::move (path), index, inFolder, open }; };

    // Nothing open: the top-level presets, then every folder at every depth,
    // labelled with its full path.
    EXPECT_EQ (PresetDrawer::buildRows (root, {}, {}, 8),
               (std::vector<Row> { row (0, "A", "A", {}, 0, false, false), row (0, "B", "B", {}, 1, false, false),
                                   row (0, "C", "C", {}, 2, false, false), row (1, "Rain", "", { 0 }, -1, false, false),
                                   row (1, "Rain / Deep", "", { 0, 0 }, -1, false, false),
                                   row (1, "Rain / Deep / Deeper", "", { 0, 0, 0 }, -1, false, false),
                                   row (1, "Ice", "", { 1 }, -1, false, false) }));

    // The folder at depth two open: only it lists its presets, under its row,
    // with its path and their places in its list.
    const auto open = PresetDrawer::buildRows (root, { 0, 0 }, "   ", 8);
    ASSERT_EQ (open.size(), 8u);
    EXPECT_EQ (open[3], row (1, "Rain", "", { 0 }, -1, false, false));
    EXPECT_EQ (open[4], row (1, "Rain / Deep", "", { 0, 0 }, -1, false, true));
    EXPECT_EQ (open[5], row (0, "G", "G", { 0, 0 }, 0, true, false));
    EXPECT_EQ (open[6], row (1, "Rain / Deep / Deeper", "", { 0, 0, 0 }, -1, false, false));

    // A path that leads nowhere opens nothing.
    EXPECT_EQ (PresetDrawer::buildRows (root, { 5 }, {}, 8), PresetDrawer::buildRows (root, {}, {}, 8));
}

TEST (PresetDrawerModel, SearchListsMatchingPresetsOnlyInLayoutOrder)
{
    auto root = smallTree();
    root.refs = { "Soft Rain", "Dawn", "rainy day" };
    root.children[1].refs = { "Brainstorm" };
    const auto labels = [] (const std::vector<Row>& rows) {
        std::vector<juce::String> out;
        for (const auto& r : rows)
        {
            EXPECT_EQ (r.kind, Row::preset);
            EXPECT_TRUE (r.path.empty());
            EXPECT_EQ (r.index, -1);
            out.push_back (r.label);
        }
        return out;
    };
    const struct
    {
        const char* search;
        int presetCount;
        std::vector<juce::String> expected;
    } cases[] = {
        { "rain", 20, { "Soft Rain", "rainy day", "Brainstorm" } },   // case-insensitive, no folder rows
        { "  RAIN  ", 20, { "Soft Rain", "rainy day", "Brainstorm" } }, // trimmed
        { "D", 20, { "Dawn", "rainy day", "D" } },                    // depth first: Rain's D after the top level
        { "rain", 2, { "Soft Rain" } },                                 // only as many candidates as presets
        { "xyz", 20, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.search);
        EXPECT_EQ (labels (PresetDrawer::buildRows (root, { 0 }, c.search, c.presetCount)), c.expected);
    }
}

TEST (PresetDrawerModel, FindsTheFirstFolderHoldingAName)
{
    auto root = smallTree();
    root.children[1].children.push_back (folder ("Thin", { "H" }));
    std::vector<int> found { 9 };
    EXPECT_TRUE (PresetDrawer::findGroupOf (root, {}, "H", found));
    EXPECT_EQ (found, (std::vector<int> { 0, 0, 0 })); // depth first: Rain's before Ice's
    EXPECT_TRUE (PresetDrawer::findGroupOf (root, {}, "I", found));
    EXPECT_EQ (found, (std::vector<int> { 1 }));
    // The root's own list is not searched; a miss leaves the path alone.
    EXPECT_FALSE (PresetDrawer::findGroupOf (root, {}, "A", found));
    EXPECT_EQ (found, (std::vector<int> { 1 }));

    EXPECT_EQ (PresetDrawer::resolve (root, {}), &root);
    EXPECT_EQ (PresetDrawer::resolve (root, { 0, 0 }), &root.children[0].children[0]);
    EXPECT_EQ (PresetDrawer::resolve (root, { 0, 1 }), nullptr);
    EXPECT_EQ (PresetDrawer::resolve (root, { -1 }), nullptr);
}

TEST (PresetDrawerModel, LayoutAtThreeHeights)
{
    using R = juce::Rectangle<int>;
    const struct
    {
        int h;
        R header, title, pin, searchFrame, searchBox, list, bottom, save, folder;
    } cases[] = {
        // Full size: header 40, search band 44, bottom strip 46.
        { 600, R (0, 0, 299, 40), R (12, 0, 231, 40), R (243, 9, 44, 22), R (12, 45, 275, 34), R (20, 50, 259, 24),
          R (0, 84, 299, 470), R (0, 554, 299, 46), R (12, 562, 133, 30), R (153, 562, 134, 30) },
        // Below 130: no list, the bottom strip shrinks.
        { 100, R (0, 0, 299, 40), R (12, 0, 231, 40), R (243, 9, 44, 22), R (12, 45, 275, 34), R (20, 50, 259, 24),
          R (0, 84, 299, 0), R (0, 84, 299, 16), R (12, 92, 133, 0), R (153, 92, 134, 0) },
        // Lower still: only a shrunken header.
        { 30, R (0, 0, 299, 30), R (12, 0, 231, 30), R (243, 9, 44, 12), R (12, 35, 275, 0), R (20, 40, 259, 0),
          R (0, 30, 299, 0), R (0, 30, 299, 0), R (12, 38, 133, 0), R (153, 38, 134, 0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.h);
        const auto l = PresetDrawer::L::of (300, c.h);
        EXPECT_EQ (l.header, c.header);
        EXPECT_EQ (l.title, c.title);
        EXPECT_EQ (l.pinButton, c.pin);
        EXPECT_EQ (l.searchFrame, c.searchFrame);
        EXPECT_EQ (l.searchBox, c.searchBox);
        EXPECT_EQ (l.list, c.list);
        EXPECT_EQ (l.bottomStrip, c.bottom);
        EXPECT_EQ (l.saveButton, c.save);
        EXPECT_EQ (l.folderButton, c.folder);
    }

    // Rows are 34 high from the list's top, scrolled; half-open.
    const auto l = PresetDrawer::L::of (300, 600);
    EXPECT_EQ (l.rowAt ({ 0, 84 }, 20, 0), 0);
    EXPECT_EQ (l.rowAt ({ 298, 117 }, 20, 0), 0);
    EXPECT_EQ (l.rowAt ({ 10, 118 }, 20, 0), 1);
    EXPECT_EQ (l.rowAt ({ 10, 132 }, 20, 0), 1);
    EXPECT_EQ (l.rowAt ({ 10, 132 }, 20, 20), 2);
    EXPECT_EQ (l.rowAt ({ 299, 100 }, 20, 0), -1); // the right hairline
    EXPECT_EQ (l.rowAt ({ 10, 83 }, 20, 0), -1);
    EXPECT_EQ (l.rowAt ({ 10, 200 }, 3, 0), -1); // below the last row

    // Narrow drawers never go negative where it matters.
    for (const int w : { 0, 1, 20, 30 })
    {
        const auto n = PresetDrawer::L::of (w, 600);
        EXPECT_GE (n.saveButton.getWidth(), 0);
        EXPECT_GE (n.folderButton.getWidth(), 0);
        EXPECT_GE (n.searchBox.getWidth(), 0);
    }
}

//==============================================================================
// Placement, opening and closing

TEST (PresetDrawer, PlacementCentresUnderTheAreaAndSlides)
{
    FlatRig r (3);
    auto& d = *r.drawer;
    d.area = { 0, 80, 1200, 620 };
    d.applyPlacement();
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (450, 80, 300, 434));
    d.area = { 10, 80, 201, 11 };
    d.applyPlacement();
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (10, 80, 201, 8)); // 7.7 rounds to 8
    // An empty area leaves the bounds.
    d.area = { 0, 80, 0, 600 };
    d.applyPlacement();
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (10, 80, 201, 8));
}

TEST (PresetDrawer, ClosingSlidesUpInFiveTicksAndReportsHiddenOnce)
{
    FlatRig r (3);
    auto& d = *r.drawer;
    EXPECT_EQ (r.shownTrue, 1);
    EXPECT_EQ (d.getOpenness(), 1.0f);
    EXPECT_TRUE (d.isVisible());
    EXPECT_FALSE (d.isTimerRunning());
    EXPECT_FLOAT_EQ (d.getAlpha(), 1.0f);

    d.setShown (false);
    EXPECT_EQ (d.showTarget, 0.0f);
    EXPECT_TRUE (d.isTimerRunning());
    std::vector<float> seen;
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_TRUE (d.isVisible());
        EXPECT_EQ (r.shownFalse, 0);
        d.tick();
        seen.push_back (d.getOpenness());
    }
    EXPECT_NEAR (seen[0], 19.0f / 24.0f, 1e-6f);
    EXPECT_EQ (seen[4], 0.0f);
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (r.shownFalse, 1);
    EXPECT_FALSE (d.isTimerRunning());
    EXPECT_FLOAT_EQ (d.getTransform().getTranslationY(), -18.0f);
    d.tick();
    d.setShown (false); // closed already: nothing
    EXPECT_FALSE (d.isTimerRunning());
    EXPECT_EQ (r.shownFalse, 1);

    // Opening halfway through a close reverses it from where it is.
    d.setShown (true);
    d.tick();
    d.tick();
    d.setShown (false);
    d.tick();
    EXPECT_NEAR (d.getOpenness(), 5.0f / 24.0f, 1e-6f);
    EXPECT_NEAR (d.getTransform().getTranslationY(), -18.0f * 19.0f / 24.0f, 1e-4f);
    d.setShown (true);
    EXPECT_EQ (r.shownTrue, 3);
    for (int k = 0; k < 4; ++k)
        d.tick();
    EXPECT_EQ (d.getOpenness(), 1.0f);
    EXPECT_EQ (r.shownFalse, 1);

    // Closed right after opening, before a single step: hidden at the next
    // tick all the same.
    d.setShown (false);
    for (int k = 0; k < 6; ++k)
        d.tick();
    d.setShown (true);
    d.setShown (false);
    EXPECT_EQ (r.shownTrue, 4);
    d.tick();
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (r.shownFalse, 3);
    EXPECT_FALSE (d.isTimerRunning());
}

TEST (PresetDrawer, OpeningExpandsTheCurrentPresetsFolderAndCentresIt)
{
    Rig r (false);
    r.lib.currentIndex = 6; // H, in Rain / Deep / Deeper
    r.d().setSize (300, 180); // a list of 50 px
    r.openFully();
    EXPECT_EQ (r.d().getOpenPath(), (std::vector<int> { 0, 0, 0 }));
    const int h = r.rowOf ("H");
    EXPECT_EQ (h, 6);
    EXPECT_EQ (r.d().getScroll(), juce::jlimit (0, r.d().getMaxScroll(), 34 * h - 25 + 17));

    // No current preset: the open folder and the scroll stay (clamped).
    r.d().setShown (false);
    for (int k = 0; k < 6; ++k)
        r.d().tick();
    r.lib.currentIndex = -1;
    r.openFully();
    EXPECT_EQ (r.d().getOpenPath(), (std::vector<int> { 0, 0, 0 }));
    EXPECT_EQ (r.d().getScroll(), juce::jlimit (0, r.d().getMaxScroll(), 34 * h - 25 + 17));
}

//==============================================================================
// Gestures

TEST (PresetDrawer, APressIsATapUpToSixPixelsAndAScrollFromSeven)
{
    const struct
    {
        int dx, dy;
        bool tap;
    } moves[] = { { 0, 6, true },   { 6, 0, true },   { 4, 4, true },   { 0, -6, true },
                  { 0, 7, false }, { 7, 0, false }, { 5, 5, false }, { 0, -7, false } };
    for (const auto& m : moves)
    {
        SCOPED_TRACE (testing::Message() << m.dx << ", " << m.dy);
        FlatRig r (40);
        auto& d = *r.drawer;
        d.wheel (-1.0f); // scrolled by 102, so either direction can show
        const auto from = juce::Point<int> (100, d.layout().rowTop (5, d.getScroll()) + 10);
        const auto to = from + juce::Point<int> (m.dx, m.dy);
        d.pointerDown (from, 1000.0);
        d.pointerDrag (to, 1020.0);
        d.pointerUp (to);
        if (m.tap)
        {
            EXPECT_EQ (d.getScroll(), 102);
            EXPECT_EQ (r.lib.currentIndex, d.layout().rowAt (to, 40, 102)); // the row under the release
            EXPECT_EQ (r.loaded, 1);
            EXPECT_EQ (d.showTarget, 0.0f); // loaded and not pinned: closing
        }
        else
        {
            EXPECT_EQ (d.getScroll(), 102 - m.dy);
            EXPECT_EQ (r.lib.currentIndex, 0);
            EXPECT_EQ (r.loaded, 0);
            EXPECT_EQ (d.showTarget, 1.0f);
        }
    }
}

TEST (PresetDrawer, AFlingCoastsAndAPressDuringTheCoastOnlyStopsIt)
{
    FlatRig r (40);
    auto& d = *r.drawer;
    const int max = d.getMaxScroll();
    ASSERT_EQ (max, 40 * 34 - d.layout().listH);

    // An upward drag of 60 px over 40 ms.
    d.pointerDown ({ 100, 400 }, 1000.0);
    d.pointerDrag ({ 100, 380 }, 1020.0);
    d.pointerDrag ({ 100, 340 }, 1040.0);
    EXPECT_EQ (d.getScroll(), 60);
    // v = 20/20 * 0.7 = 0.7, then 40/20 * 0.7 + 0.7 * 0.3 = 1.61
    EXPECT_NEAR (d.getVelocity(), 1.61f, 1e-5f);
    d.pointerUp ({ 100, 340 });
    EXPECT_TRUE (d.isFlinging());
    EXPECT_TRUE (d.isTimerRunning());

    d.tick();
    EXPECT_EQ (d.getScroll(), (int) std::lround (60.0 + 1.61 * 16.666666));
    EXPECT_NEAR (d.getVelocity(), 1.61f * 0.9f, 1e-5f);
    const int coasted = d.getScroll();
    d.tick();
    EXPECT_GT (d.getScroll(), coasted);

    // A press while coasting stops it; its release activates nothing.
    const int stoppedAt = d.getScroll();
    d.pointerDown ({ 100, 300 }, 2000.0);
    EXPECT_FALSE (d.isFlinging());
    d.pointerUp ({ 100, 300 });
    d.tick();
    EXPECT_EQ (d.getScroll(), stoppedAt);
    EXPECT_EQ (r.loaded, 0);
    EXPECT_EQ (r.lib.currentIndex, 0);
    EXPECT_FALSE (d.isTimerRunning());
    // The next tap activates again.
    d.pointerDown ({ 100, 300 }, 3000.0);
    d.pointerUp ({ 100, 300 });
    EXPECT_EQ (r.loaded, 1);

    // A coast ends at the end of the list.
    FlatRig s (40);
    auto& e = *s.drawer;
    e.pointerDown ({ 100, 500 }, 0.0);
    e.pointerDrag ({ 100, 200 }, 10.0);
    e.pointerUp ({ 100, 200 });
    for (int k = 0; k < 100 && e.isFlinging(); ++k)
        e.tick();
    EXPECT_FALSE (e.isFlinging());
    EXPECT_EQ (e.getScroll(), e.getMaxScroll());
    EXPECT_EQ (e.getVelocity(), 0.0f);

    // A slow drag does not coast.
    FlatRig q (40);
    q.drawer->pointerDown ({ 100, 400 }, 0.0);
    q.drawer->pointerDrag ({ 100, 390 }, 1000.0);
    q.drawer->pointerUp ({ 100, 390 });
    EXPECT_FALSE (q.drawer->isFlinging());
}

TEST (PresetDrawer, TheWheelScrolls102PerUnitWithinTheRange)
{
    FlatRig r (40);
    auto& d = *r.drawer;
    const int max = d.getMaxScroll();
    d.wheel (-1.0f);
    EXPECT_EQ (d.getScroll(), 102);
    d.wheel (0.5f);
    EXPECT_EQ (d.getScroll(), 51);
    d.wheel (1.0f);
    EXPECT_EQ (d.getScroll(), 0);
    d.wheel (-100.0f);
    EXPECT_EQ (d.getScroll(), max);
    // A wheel stops a coast.
    d.pointerDown ({ 100, 200 }, 0.0);
    d.pointerDrag ({ 100, 400 }, 10.0);
    d.pointerUp ({ 100, 400 });
    ASSERT_TRUE (d.isFlinging());
    d.wheel (1.0f);
    EXPECT_FALSE (d.isFlinging());

    // A short list does not scroll at all.
    FlatRig s (3);
    s.drawer->wheel (-1.0f);
    EXPECT_EQ (s.drawer->getScroll(), 0);
}

TEST (PresetDrawer, OutsidePressesPinAndEscape)
{
    FlatRig r (3);
    auto& d = *r.drawer;
    juce::Component parent, slot, elsewhere;
    parent.setBounds (0, 0, 1200, 700);
    slot.setBounds (450, 7, 250, 30);
    elsewhere.setBounds (0, 300, 200, 200);
    parent.addAndMakeVisible (slot);
    parent.addAndMakeVisible (elsewhere);
    parent.addAndMakeVisible (d);
    d.anchor = slot.getBounds();
    d.area = { 0, 43, 1200, 657 };
    d.applyPlacement();

    // Inside the drawer (its own search field too) or on the slot: kept.
    d.outsidePress (&d, d.localPointToGlobal (juce::Point<int> (5, 5)));
    d.outsidePress (&d.getSearchField(), d.getSearchField().localPointToGlobal (juce::Point<int> (5, 5)));
    d.outsidePress (&slot, parent.localPointToGlobal (juce::Point<int> (460, 20)));
    EXPECT_EQ (d.showTarget, 1.0f);

    // Pinned: a press elsewhere is ignored and a load keeps it open.
    d.pointerDown (d.layout().pinButton.getCentre(), 0.0);
    ASSERT_TRUE (d.isPinned());
    d.outsidePress (&elsewhere, elsewhere.localPointToGlobal (juce::Point<int> (5, 5)));
    EXPECT_EQ (d.showTarget, 1.0f);
    const auto row = juce::Point<int> (100, d.layout().rowTop (2, 0) + 17);
    d.pointerDown (row, 10.0);
    d.pointerUp (row);
    EXPECT_EQ (r.lib.currentIndex, 2);
    EXPECT_EQ (d.showTarget, 1.0f);

    // Escape closes it even pinned; with a modifier it is not the drawer's.
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (d.showTarget, 1.0f);
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (d.showTarget, 0.0f);
    EXPECT_FALSE (d.keyPressed (juce::KeyPress ('a')));
    for (int k = 0; k < 6; ++k)
        d.tick();
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); // nothing to close, still used
    EXPECT_EQ (r.shownFalse, 1);

    // The pin survives the close; unpinned, a press elsewhere closes it.
    d.setShown (true);
    EXPECT_TRUE (d.isPinned());
    d.pointerDown (d.layout().pinButton.getCentre(), 0.0);
    d.outsidePress (&elsewhere, elsewhere.localPointToGlobal (juce::Point<int> (5, 5)));
    EXPECT_EQ (d.showTarget, 0.0f);
    d.outsidePress (&elsewhere, elsewhere.localPointToGlobal (juce::Point<int> (5, 5))); // closing: ignored
    parent.removeChildComponent (&d);
}

TEST (PresetDrawer, ActivatingRowsLoadsAndTogglesFolders)
{
    Rig r (false);
    r.lib.currentIndex = 0; // A: no folder opens
    r.lib.presets[1].xml.reset(); // B has no document
    r.openFully();
    EXPECT_TRUE (r.d().getOpenPath().empty());

    r.tapRow ("Rain / Deep");
    EXPECT_EQ (r.d().getOpenPath(), (std::vector<int> { 0, 0 }));
    EXPECT_EQ (r.d().getRows()[(size_t) r.rowOf ("G")].path, (std::vector<int> { 0, 0 }));
    r.tapRow ("Rain / Deep"); // open: closes
    EXPECT_TRUE (r.d().getOpenPath().empty());
    r.tapRow ("Ice");
    EXPECT_EQ (r.d().getOpenPath(), (std::vector<int> { 1 }));
    EXPECT_EQ (r.loaded, 0);

    r.d().pointerDown (r.d().layout().pinButton.getCentre(), 0.0);
    r.tapRow ("I");
    EXPECT_EQ (r.lib.currentIndex, 7);
    EXPECT_EQ (r.applied, (std::vector<juce::String> { "I" }));
    // Without a document: current, nothing applied.
    r.tapRow ("B");
    EXPECT_EQ (r.lib.currentIndex, 1);
    EXPECT_EQ (r.applied.size(), 1u);
    // A name gone from the library changes nothing but still reports.
    r.lib.presets.erase (r.lib.presets.begin()); // A
    r.lib.currentIndex = 0;
    r.tapRow ("A");
    EXPECT_EQ (r.lib.currentIndex, 0);
    EXPECT_EQ (r.loaded, 3);
}

TEST (PresetDrawer, ADragNearTheListsEdgesAutoScrolls)
{
    FlatRig r (40);
    auto& d = *r.drawer;
    const auto l = d.layout();
    d.pointerMove ({ l.wPrime - 70, l.rowTop (0, 0) + 17 });
    d.pointerDown ({ l.wPrime - 70, l.rowTop (0, 0) + 17 }, 0.0); // P0 is current: its grip shows
    ASSERT_EQ (d.getDragState(), 1);
    // 30 px beyond the lower edge line: 10 px a tick.
    const int edge = l.listTop + l.listH - 34;
    d.pointerDrag ({ 100, edge + 30 }, 10.0);
    EXPECT_TRUE (d.isTimerRunning());
    d.tick();
    EXPECT_EQ (d.getScroll(), 10);
    // 90 px: at most 17 a tick; 2 px: 1 a tick.
    d.pointerDrag ({ 100, edge + 90 }, 20.0);
    d.tick();
    EXPECT_EQ (d.getScroll(), 27);
    d.pointerDrag ({ 100, edge + 2 }, 30.0);
    d.tick();
    EXPECT_EQ (d.getScroll(), 28);
    EXPECT_EQ (d.getDropTarget(), d.layout().rowAt ({ 100, edge + 2 }, 40, 28));
    // Near the top it scrolls back; between the lines it stops.
    d.pointerDrag ({ 100, l.listTop + 34 - 9 }, 40.0);
    d.tick();
    EXPECT_EQ (d.getScroll(), 25);
    d.pointerDrag ({ 100, 200 }, 50.0);
    d.tick();
    EXPECT_EQ (d.getScroll(), 25);
    EXPECT_FALSE (d.isTimerRunning());
    d.pointerUp ({ 100, 200 });
    EXPECT_EQ (d.getDragState(), 0);
}

//==============================================================================
// Editing

TEST (PresetDrawerEdit, EditsTheLibraryAndItsFiles)
{
    struct Case
    {
        const char* what;
        std::function<void (Rig&)> act;
        const char* tree;
        std::vector<juce::String> presets;
        int current;
        const char* savedInto = ""; // the preset holding the captured state
        int loaded = 0;
        std::vector<juce::String> renames = {};
    };
    const std::vector<juce::String> all { "A", "B", "C", "D", "E", "G", "H", "I" };
    const auto without = [&] (const juce::String& n) {
        auto v = all;
        v.erase (std::find (v.begin(), v.end(), n));
        return v;
    };
    auto plus = all;
    plus.push_back ("New");

    const Case cases[] = {
        { "save new at the top level",
          [] (Rig& r) {
              r.tapRow ("Rain"); // closes the open folder
              r.tapSave();
              r.type ("New");
          },
          "A,B,C,New {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I}", plus, 8, "New", 1 },
        { "save new into the open folder", [] (Rig& r) { r.tapSave(); r.type ("  New "); },
          "A,B,C {Rain: D,E,New {Deep: G {Deeper: H}}} {Ice: I}", plus, 8, "New", 1 },
        { "save over the current preset: proposed, asked, kept in place",
          [] (Rig& r) {
              r.tapSave();
              EXPECT_EQ (r.d().getEditField().getText(), "D");
              r.type (r.d().getEditField().getText());
              EXPECT_EQ (r.d().confirmQuestion(), "REPLACE D?");
              EXPECT_EQ (r.saves, 0);
              r.yes();
          },
          initialTree, all, 3, "D", 1 },
        { "save over another preset by name",
          [] (Rig& r) {
              r.tapSave();
              r.type ("B");
              r.yes();
          },
          initialTree, all, 1, "B", 1 },
        { "rename", [] (Rig& r) { r.tapIcon ("D", 2); r.type ("Drizzle"); },
          "A,B,C {Rain: Drizzle,E {Deep: G {Deeper: H}}} {Ice: I}",
          { "A", "B", "C", "Drizzle", "E", "G", "H", "I" }, 3, "", 0, { "D>Drizzle" } },
        { "rename to the same name", [] (Rig& r) { r.tapIcon ("E", 2); r.type ("E"); }, initialTree, all, 3 },
        { "rename to the same name padded", [] (Rig& r) { r.tapIcon ("A", 2); r.type ("  A\t"); }, initialTree, all, 3 },
        { "delete a preset before the current one", [] (Rig& r) { r.confirmDelete ("A"); },
          "B,C {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I}", without ("A"), 2 },
        { "delete the current preset", [] (Rig& r) { r.confirmDelete ("D"); },
          "A,B,C {Rain: E {Deep: G {Deeper: H}}} {Ice: I}", without ("D"), -1 },
        { "delete a preset after the current one", [] (Rig& r) { r.confirmDelete ("E"); },
          "A,B,C {Rain: D {Deep: G {Deeper: H}}} {Ice: I}", without ("E"), 3 },
        { "the no box keeps the preset",
          [] (Rig& r) {
              r.tapIcon ("A", 3);
              r.tap ({ r.d().layout().wPrime - 25, r.top (r.d().getConfirmRow()) + 17 });
          },
          initialTree, all, 3 },
        { "delete a folder: its presets and folders move up", [] (Rig& r) { r.confirmDelete ("Rain"); },
          "A,B,C,D,E {Ice: I} {Deep: G {Deeper: H}}", all, 3 },
        { "delete a nested folder", [] (Rig& r) { r.confirmDelete ("Rain / Deep"); },
          "A,B,C {Rain: D,E,G {Deeper: H}} {Ice: I}", all, 3 },
        { "drag a top-level preset down onto another", [] (Rig& r) { r.dragTo ("A", r.rowPoint ("C")); },
          "B,C,A {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I}", all, 3 },
        { "drag a top-level preset up onto another", [] (Rig& r) { r.dragTo ("C", r.rowPoint ("A")); },
          "C,A,B {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I}", all, 3 },
        { "drag into a folder by its row", [] (Rig& r) { r.dragTo ("A", r.rowPoint ("Ice")); },
          "B,C {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I,A}", all, 3 },
        { "drag into the open folder's list", [] (Rig& r) { r.dragTo ("A", r.rowPoint ("E")); },
          "B,C {Rain: D,A,E {Deep: G {Deeper: H}}} {Ice: I}", all, 3 },
        { "drag out of the open folder onto a top-level preset", [] (Rig& r) { r.dragTo ("D", r.rowPoint ("B")); },
          "A,D,B,C {Rain: E {Deep: G {Deeper: H}}} {Ice: I}", all, 3 },
        { "drop on its own row", [] (Rig& r) { r.dragTo ("A", r.rowPoint ("A", 40)); }, initialTree, all, 3 },
        { "drop below the last row", [] (Rig& r) { r.dragTo ("D", { 100, r.top ((int) r.d().getRows().size()) + 5 }); },
          "A,B,C,D {Rain: E {Deep: G {Deeper: H}}} {Ice: I}", all, 3 },
        { "drop outside the list", [] (Rig& r) { r.dragTo ("E", { 100, 10 }); },
          "A,B,C,E {Rain: D {Deep: G {Deeper: H}}} {Ice: I}", all, 3 },
        { "new folder inside the open one", [] (Rig& r) { r.tapNewFolder(); r.type ("Snow"); },
          "A,B,C {Rain: D,E {Deep: G {Deeper: H}} {Snow:}} {Ice: I}", all, 3 },
        { "new folder at the top level",
          [] (Rig& r) {
              r.tapRow ("Rain");
              r.tapNewFolder();
              EXPECT_EQ (r.d().getEditField().getText(), "New Folder");
              r.type ("New Folder");
          },
          "A,B,C {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I} {New Folder:}", all, 3 },
        { "rename a folder: only its own name",
          [] (Rig& r) {
              r.tapIcon ("Rain / Deep", 2);
              EXPECT_EQ (r.d().getEditField().getText(), "Deep");
              r.type ("Abyss");
          },
          "A,B,C {Rain: D,E {Abyss: G {Deeper: H}}} {Ice: I}", all, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig r;
        c.act (r);
        EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
        EXPECT_EQ (r.d().getEditError(), "");
        EXPECT_EQ (treeText (r.lib.root), c.tree);
        EXPECT_EQ (presetNames (r.lib), c.presets);
        EXPECT_EQ (r.lib.currentIndex, c.current);
        EXPECT_EQ (r.loaded, c.loaded);
        EXPECT_EQ (r.renames, c.renames);
        for (const auto& p : r.lib.presets)
            EXPECT_EQ (p.xml->hasAttribute ("saved"), p.name == c.savedInto) << p.name;

        // On disk: one file per preset and the layout, nothing else anywhere
        // in the application-data folder; a library read afresh sees the same.
        std::vector<juce::String> expectedFiles { "_layout.xml" };
        for (const auto& n : c.presets)
            expectedFiles.push_back (n + ".xml");
        std::sort (expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ (filesUnder (r.lib.getPresetsDir()), expectedFiles);
        std::vector<juce::String> expectedInAppData;
        for (const auto& f : expectedFiles)
            expectedInAppData.push_back (r.lib.getPresetsDir().getChildFile (f).getRelativePathFrom (appData()));
        EXPECT_EQ (filesUnder (appData()), expectedInAppData);
        core::PresetManager fresh ("Halcyra", "HalcyraState");
        EXPECT_EQ (treeText (fresh.root), c.tree);
        auto freshNames = presetNames (fresh);
        auto sortedExpected = c.presets;
        std::sort (sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ (freshNames, sortedExpected);
        // The list shows the new state.
        EXPECT_EQ (r.d().getRows(), PresetDrawer::buildRows (r.lib.root, r.d().getOpenPath(), {}, (int) c.presets.size()));
    }
}

TEST (PresetDrawerEdit, HostileAndTakenNamesAreRefusedInPlace)
{
    const struct
    {
        const char* name;
        const char* message;
    } names[] = {
        { "../evil", "BAD NAME" }, { "a/b", "BAD NAME" },         { "a\\b", "BAD NAME" },
        { "..", "BAD NAME" },      { ".hidden", "BAD NAME" },     { "~", "BAD NAME" },
        { "_layout", "NAME RESERVED" }, { "_LAYOUT", "NAME RESERVED" }, { "   ", "NAME EMPTY" },
        { "Rain / Snow", "BAD NAME" }, // a folder label's separator
        { "bell\x07", "NO TABS OR BREAKS" },
        { "tab\there", "NO TABS OR BREAKS" },
        { "line\nfeed", "NO TABS OR BREAKS" },
        { "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww", "MAX 50 CHARS" },
    };
    const struct
    {
        const char* what;
        std::function<void (Rig&)> start;
        int kind;
    } edits[] = {
        { "new preset", [] (Rig& r) { r.tapSave(); }, PresetDrawer::newPreset },
        { "new folder", [] (Rig& r) { r.tapNewFolder(); }, PresetDrawer::newFolder },
        { "preset rename", [] (Rig& r) { r.tapIcon ("E", 2); }, PresetDrawer::renamePreset },
        { "folder rename", [] (Rig& r) { r.tapIcon ("Rain", 2); }, PresetDrawer::renameFolder },
    };
    for (const auto& e : edits)
        for (const auto& n : names)
        {
            SCOPED_TRACE (testing::Message() << e.what << ": '" << n.name << "'");
            Rig r;
            const auto before = filesUnder (appData());
            e.start (r);
            r.type (juce::String::fromUTF8 (n.name));
            EXPECT_EQ (r.d().getEditKind(), e.kind); // still open, the text kept
            EXPECT_EQ (r.d().getEditError(), n.message);
            EXPECT_EQ (r.d().getEditField().getText(), juce::String::fromUTF8 (n.name));
            EXPECT_EQ (treeText (r.lib.root), initialTree);
            EXPECT_EQ (r.lib.presets.size(), 8u);
            EXPECT_EQ (r.loaded, 0);
            EXPECT_EQ (filesUnder (appData()), before);
            EXPECT_EQ (r.saves, 0);
        }

    // A taken name: the message keeps 92 px free at the field's right and
    // goes at the next change of the text; a good name then commits.
    Rig r;
    r.tapIcon ("E", 2);
    const int wide = r.d().getEditField().getWidth();
    r.type ("A");
    EXPECT_EQ (r.d().getEditError(), "NAME TAKEN");
    EXPECT_EQ (r.d().getEditField().getWidth(), wide - 80);
    EXPECT_EQ (r.d().getEditField().getX(), 30); // in the open folder: indented
    r.d().getEditField().onTextChange();
    EXPECT_EQ (r.d().getEditError(), "");
    EXPECT_EQ (r.d().getEditField().getWidth(), wide);
    r.type ("Ebb");
    EXPECT_EQ (r.renames, (std::vector<juce::String> { "E>Ebb" }));
}

TEST (PresetDrawerEdit, SavingOverAPresetAsksFirstAndDeletingNamesWhat)
{
    // As after a restored state: no preset is current, so "+ SAVE" offers
    // no preset's name.
    Rig r (false);
    r.lib.clearCurrent();
    r.openFully();
    r.tapSave();
    EXPECT_EQ (r.d().getEditField().getText(), "My Preset");
    r.type ("My Preset");
    EXPECT_EQ (r.d().getConfirmRow(), -1); // a new name: saved at once
    EXPECT_EQ (r.lib.getCurrentName(), "My Preset");
    EXPECT_EQ (r.saves, 1);

    // An existing name asks; "no" goes back to the name to change it.
    r.lib.clearCurrent();
    r.tapSave();
    r.type ("My Preset");
    EXPECT_EQ (r.d().getConfirmKind(), 2);
    EXPECT_EQ (r.d().confirmQuestion(), "REPLACE MY PRESET?");
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
    EXPECT_EQ (r.saves, 1);
    r.no();
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::newPreset);
    EXPECT_EQ (r.d().getEditField().getText(), "My Preset");
    r.type ("A");
    EXPECT_EQ (r.d().confirmQuestion(), "REPLACE A?");
    // A press anywhere else cancels: nothing saved, the new entry's place gone.
    r.tapRow ("B");
    EXPECT_EQ (r.d().getConfirmRow(), -1);
    EXPECT_EQ (r.saves, 1);
    EXPECT_FALSE (r.lib.presets[0].xml->hasAttribute ("saved"));

    r.lib.clearCurrent();
    r.tapSave();
    r.type ("A");
    r.yes();
    EXPECT_EQ (r.saves, 2);
    EXPECT_EQ (r.lib.getCurrentName(), "A");
    EXPECT_EQ (r.lib.presets[0].xml->getIntAttribute ("saved"), 2);
    EXPECT_EQ (r.d().getRows(), PresetDrawer::buildRows (r.lib.root, r.d().getOpenPath(), {}, (int) r.lib.presets.size()));

    // The deletion says what goes.
    r.tapIcon ("C", 3);
    EXPECT_EQ (r.d().confirmQuestion(), "DELETE C?");
    r.no();
    r.tapIcon ("Rain / Deep", 3);
    EXPECT_EQ (r.d().confirmQuestion(), "DELETE RAIN / DEEP?");
    r.no();
    EXPECT_EQ (treeText (r.lib.root), "A,B,C,My Preset {Rain: D,E {Deep: G {Deeper: H}}} {Ice: I}");
}

TEST (PresetDrawer, SaysWhatCouldNotBeReadUntilTapped)
{
    ScopedTempHome home { "halcyra-drawer-unread" };
    const auto dir = appData().getChildFile ("Halcyra/Presets");
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (dir.getChildFile ("Good.xml").replaceWithText ("<HalcyraState/>"));
    ASSERT_TRUE (dir.getChildFile ("Broken.xml").replaceWithText ("<HalcyraState"));
    ASSERT_TRUE (dir.getChildFile ("_layout.xml").replaceWithText ("<PresetLayout><Folder"));
    core::PresetManager lib ("Halcyra", "HalcyraState");
    lib.getState = [] { return std::make_unique<juce::XmlElement> ("HalcyraState"); };
    PresetDrawer drawer (lib, {});
    drawer.setSize (300, 560);
    drawer.setShown (true);
    for (int k = 0; k < 6; ++k)
        drawer.tick();

    const auto& rows = drawer.getRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].kind, Row::notice);
    EXPECT_EQ (rows[0].label, "FOLDER LAYOUT COULD NOT BE READ (NOT-XML): FOLDERS NOT RESTORED, FILE KEPT");
    EXPECT_EQ (rows[1].kind, Row::notice);
    EXPECT_EQ (rows[1].label, "COULD NOT READ Broken.xml: FILE KEPT, NAME TAKEN");
    EXPECT_EQ (rows[2].name, "Good");

    // In the notice's colour, across the row.
    const auto l = drawer.layout();
    const auto image = guitest::paintIntoImage (drawer);
    EXPECT_GT (hudtest::pixelsShowing (image, { 12, l.listTop + 2, 200, 30 }, Hud::warn, 60), 20) << "the layout's notice";

    // A save under the unread file's name says why.
    drawer.pointerDown (l.saveButton.getCentre(), 0.0);
    drawer.pointerUp (l.saveButton.getCentre());
    drawer.getEditField().setText ("Broken", false);
    drawer.getEditField().onReturnKey();
    EXPECT_EQ (drawer.getEditError(), "FILE UNREADABLE");
    drawer.getEditField().onEscapeKey();

    // A tap puts a notice away; the drawer says it once.
    const juce::Point<int> first { 100, l.listTop + 17 };
    drawer.pointerDown (first, 100.0);
    drawer.pointerUp (first);
    ASSERT_EQ (drawer.getRows().size(), 2u);
    EXPECT_EQ (drawer.getRows()[0].label, "COULD NOT READ Broken.xml: FILE KEPT, NAME TAKEN");
    drawer.setShown (false);
    drawer.setShown (true);
    EXPECT_EQ (drawer.getRows().size(), 2u);
    EXPECT_EQ (dir.getChildFile ("Broken.xml").loadFileAsString(), "<HalcyraState");
}

TEST (PresetDrawerEdit, NewEntriesOpenWhereTheyWillAppear)
{
    Rig r; // Rain open: A B C Rain D E Deep Deeper Ice
    r.d().getSearchField().setText ("zz", false);
    r.d().getSearchField().onTextChange();
    EXPECT_TRUE (r.d().getRows().empty());

    // "+ SAVE" clears the search and opens after the open folder's presets.
    r.tapSave();
    EXPECT_EQ (r.d().getSearchField().getText(), "");
    ASSERT_EQ (r.d().getEditKind(), PresetDrawer::newPreset);
    EXPECT_EQ (r.d().getEditRow(), 6);
    EXPECT_EQ (r.d().getRows()[6].kind, Row::placeholder);
    EXPECT_TRUE (r.d().getRows()[6].inFolder);
    EXPECT_TRUE (r.d().getEditField().isVisible());
    EXPECT_EQ (r.d().getEditField().getBounds(),
               juce::Rectangle<int> (30, r.top (6) + 4, r.d().layout().wPrime - 30 - 12, 26));

    // "+ FOLDER" instead abandons the new preset and starts a folder there.
    r.tapNewFolder();
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::newFolder);
    EXPECT_EQ (r.d().getEditRow(), 6);
    EXPECT_FALSE (r.d().getRows()[6].inFolder);
    EXPECT_EQ (std::count_if (r.d().getRows().begin(), r.d().getRows().end(),
                              [] (const Row& x) { return x.kind == Row::placeholder; }),
               1);
    EXPECT_EQ (r.d().getEditField().getX(), 12);
    // A second press on the same button commits the typed name.
    r.d().getEditField().setText ("Snow", false);
    r.tapNewFolder();
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
    EXPECT_EQ (r.lib.root.children[0].children.back().name, "Snow");

    // With nothing open the field opens after the top-level presets; a press
    // elsewhere in the list abandons it and the placeholder goes.
    r.tapRow ("Rain");
    r.tapSave();
    EXPECT_EQ (r.d().getEditRow(), 3);
    EXPECT_FALSE (r.d().getRows()[3].inFolder);
    r.tap (r.d().layout().header.getCentre());
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
    EXPECT_FALSE (r.d().getEditField().isVisible());
    EXPECT_EQ (r.d().getRows(), PresetDrawer::buildRows (r.lib.root, {}, {}, 8));

    // Escape in the field abandons; so does closing the drawer.
    r.tapSave();
    r.d().getEditField().onEscapeKey();
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
    r.tapSave();
    r.d().setShown (false);
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
    EXPECT_EQ (r.saves, 0);
    EXPECT_EQ (r.loaded, 0);

    // No current preset proposes "My Preset"; without a state getter a save
    // stores nothing and still reports.
    r.lib.currentIndex = -1;
    r.lib.getState = nullptr;
    r.openFully();
    r.tapSave();
    EXPECT_EQ (r.d().getEditField().getText(), "My Preset");
    r.type ("My Preset");
    EXPECT_EQ (r.d().getEditKind(), PresetDrawer::none);
    EXPECT_EQ (r.loaded, 1);
    EXPECT_EQ (r.lib.presets.size(), 8u);
}

TEST (PresetDrawerEdit, IconsAndTheirZones)
{
    Rig r; // D current, Rain open
    auto& d = r.d();
    const auto l = d.layout();
    const int dRow = r.rowOf ("D"), aRow = r.rowOf ("A"), rain = r.rowOf ("Rain");
    d.pointerExit();
    // Without hover only the current preset and the open folder carry icons.
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("D", 3), dRow), 3);
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("D", 2), dRow), 2);
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("D", 1), dRow), 1);
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("Rain", 2), rain), 2);
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("Rain", 1), rain), 0); // folders have no grip
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("A", 3), aRow), 0);
    d.pointerMove (r.iconPoint ("A", 3));
    EXPECT_EQ (d.getHoverRow(), aRow);
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("A", 3), aRow), 3);
    // The band: t + 7 to t + 27, and the gaps between icons.
    const int t = r.top (dRow);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 22, t + 6 }, dRow), 0);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 22, t + 7 }, dRow), 3);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 22, t + 27 }, dRow), 0);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 34, t + 17 }, dRow), 0);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 12, t + 17 }, dRow), 0);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 80, t + 17 }, dRow), 1);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 81, t + 17 }, dRow), 0);
    // While searching there is no grip.
    d.getSearchField().setText ("d", false);
    d.getSearchField().onTextChange();
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 70, r.top (0) + 17 }, 0), 0);
    EXPECT_EQ (d.actionAt (l, { l.wPrime - 22, r.top (0) + 17 }, 0), 3);
    // A pending confirmation silences every icon.
    d.getSearchField().setText ({}, false);
    d.getSearchField().onTextChange();
    r.tapIcon ("D", 3);
    EXPECT_EQ (d.actionAt (l, r.iconPoint ("D", 2), dRow), 0);
    // A search change cancels it.
    d.getSearchField().onTextChange();
    EXPECT_EQ (d.getConfirmRow(), -1);
}

//==============================================================================
// Painting

TEST (PresetDrawerPaint, RowsIconsConfirmationGhostAndButtons)
{
    Rig r; // D current, Rain open
    auto& d = r.d();
    const auto l = d.layout();
    const int wp = l.wPrime;
    auto image = guitest::paintIntoImage (d);
    // Tones over the translucent panel are composited: a few levels of slack.
    const auto shows = [] (const juce::Image& im, int x, int y, juce::Colour c, int tolerance = 4) {
        return hudtest::showsAs (im, x, y, c, tolerance);
    };

    // The panel, its outline, the header line and the bottom line.
    EXPECT_TRUE (shows (image, 150, l.hdr + 2, juce::Colour (0xF70B0D0Fu)));
    EXPECT_TRUE (shows (image, 0, 300, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::fgFaint)));
    EXPECT_TRUE (shows (image, 150, l.hdr - 1, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::fgFaint)));
    EXPECT_TRUE (shows (image, 150, l.botTop, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::fgFaint)));
    // The title and the idle PIN; the search frame's idle outline.
    EXPECT_GT (hudtest::pixelsShowing (image, l.title, Hud::fg, 60), 0);
    EXPECT_GT (guitest::inkPixels (image, l.pinButton), 0);
    EXPECT_TRUE (shows (image, 150, l.hdr + 5, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::fgFaint)));

    // The current preset: the accent bar and the accent label; its icons.
    const int tD = r.top (r.rowOf ("D"));
    EXPECT_TRUE (shows (image, 1, tD + 17, Hud::accent));
    EXPECT_GT (hudtest::pixelsShowing (image, { 30, tD, 60, 34 }, Hud::accent, 60), 0);
    EXPECT_GT (hudtest::pixelsShowing (image, { wp - 28, tD + 10, 13, 14 }, Hud::fg.withAlpha ((juce::uint8) 0xB2), 40), 0);
    EXPECT_GT (guitest::inkPixels (image, { wp - 76, tD + 12, 12, 10 }), 0); // the grip
    // Another preset: no bar, no icons.
    const int tA = r.top (r.rowOf ("A"));
    EXPECT_TRUE (shows (image, 1, tA + 17, juce::Colour (0xF70B0D0Fu)));
    EXPECT_EQ (hudtest::pixelsShowing (image, { wp - 80, tA + 2, 70, 30 }, Hud::fg.withAlpha ((juce::uint8) 0xB2), 40), 0);
    // The open folder: its line, its caret pointing down in the accent.
    const int tRain = r.top (r.rowOf ("Rain"));
    EXPECT_TRUE (shows (image, 150, tRain, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::fgFaint)));
    EXPECT_TRUE (shows (image, 17, tRain + 16, Hud::accent, 30));
    const int tIce = r.top (r.rowOf ("Ice"));
    EXPECT_FALSE (shows (image, 17, tIce + 16, Hud::accent, 30));

    // Hovering the bin of A: the row tinted, the bin in the accent.
    d.pointerMove (r.iconPoint ("A", 3));
    image = guitest::paintIntoImage (d);
    EXPECT_TRUE (shows (image, 150, tA + 3, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::fg.withAlpha ((juce::uint8) 0x0F))));
    EXPECT_GT (hudtest::pixelsShowing (image, { wp - 28, tA + 10, 13, 14 }, Hud::accent, 60), 0);

    // Asking to delete A: the warn band with its Y and N boxes.
    r.down (r.iconPoint ("A", 3));
    image = guitest::paintIntoImage (d);
    EXPECT_TRUE (shows (image, 150, tA + 2, juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::warn.withAlpha ((juce::uint8) 0x1A))));
    EXPECT_GT (hudtest::pixelsShowing (image, { 12, tA, 60, 34 }, Hud::warn, 60), 0);
    const auto band = juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::warn.withAlpha ((juce::uint8) 0x1A));
    EXPECT_TRUE (shows (image, wp - 66, tA + 17, band.overlaidWith (Hud::warn.withAlpha ((juce::uint8) 0x2E))));
    EXPECT_TRUE (shows (image, wp - 34, tA + 17, band)); // the no box is not filled
    EXPECT_GT (hudtest::pixelsShowing (image, { wp - 38, tA + 8, 26, 18 }, Hud::fg, 60), 0);
    r.tap ({ wp - 25, tA + 17 }); // no

    // An edit row with a refused name: the bezel, the message in warn.
    r.tapIcon ("A", 2);
    r.type ("B");
    image = guitest::paintIntoImage (d);
    EXPECT_TRUE (shows (image, 150, tA + 17,
                                   juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::accentSoft.withAlpha ((juce::uint8) 0x80))));
    EXPECT_GT (hudtest::pixelsShowing (image, { wp - 92, tA, 80, 34 }, Hud::warn, 60), 0);
    d.getEditField().onEscapeKey();

    // A drag: the target row outlined, the ghost at the pointer, 100 px wide
    // for a short name.
    const auto from = r.iconPoint ("D", 1);
    d.pointerMove (from);
    r.down (from);
    const auto over = juce::Point<int> (60, tA + 17);
    d.pointerDrag (over, r.t += 20.0);
    ASSERT_EQ (d.getDropTarget(), r.rowOf ("A"));
    image = guitest::paintIntoImage (d);
    EXPECT_TRUE (shows (image, 1, tA + 8, Hud::accent, 10));
    EXPECT_TRUE (shows (image, 200, tA, Hud::accent, 10));
    const auto ghost = juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::accentSoft.withAlpha ((juce::uint8) 0xE6));
    EXPECT_TRUE (shows (image, over.x + 8 + 50, over.y, ghost));
    EXPECT_TRUE (shows (image, over.x + 8 + 97, over.y, ghost)); // 100 px wide
    EXPECT_TRUE (shows (image, over.x + 8 + 103, over.y, juce::Colour (0xF70B0D0Fu)));
    d.pointerUp (from); // back on its own row: nothing moves

    // PIN pinned and a hot button.
    d.pointerDown (l.pinButton.getCentre(), 0.0);
    d.pointerMove (l.saveButton.getCentre());
    image = guitest::paintIntoImage (d);
    EXPECT_GT (hudtest::pixelsShowing (image, l.pinButton, Hud::accent, 40), 0);
    EXPECT_TRUE (shows (image, l.saveButton.getX() + 20, l.saveButton.getY() + 3,
                                   juce::Colour (0xF70B0D0Fu).overlaidWith (Hud::accentSoft)));
    EXPECT_GT (hudtest::pixelsShowing (image, l.saveButton, Hud::accent, 60), 0);
    EXPECT_EQ (hudtest::pixelsShowing (image, l.folderButton, Hud::accent, 60), 0);
    EXPECT_EQ (treeText (r.lib.root), initialTree);
}

//==============================================================================
// In the editor

TEST (PresetDrawerWindow, TheSlotTogglesItUnderItselfAndItPausesTheCanvas)
{
    edtest::Window w;
    auto& e = *w.editor;
    auto& drawer = e.getPresetDrawer();
    auto& slot = e.getPresetSlot();
    EXPECT_EQ (drawer.getName(), "presetDrawer");
    EXPECT_EQ (drawer.getParentComponent(), &e.getContent());
    EXPECT_FALSE (drawer.isVisible());
    // Right above the slot in the content's order.
    EXPECT_EQ (e.getContent().getIndexOfChildComponent (&drawer), e.getContent().getIndexOfChildComponent (&slot) + 1);
    EXPECT_EQ (drawer.anchor, slot.getBounds());
    EXPECT_EQ (drawer.area.getY(), slot.getBottom() + 6);

    slot.hooks.onClick();
    EXPECT_EQ (drawer.showTarget, 1.0f);
    EXPECT_TRUE (e.getCanvas().glPaused);
    EXPECT_EQ (drawer.getY(), slot.getBottom() + 6);
    EXPECT_EQ (drawer.getWidth(), 300);
    // The world flyout closes it; the drawer slides shut under the open
    // flyout without resuming the canvas, which the flyout's close does.
    e.toggleWorldFlyout();
    EXPECT_EQ (drawer.showTarget, 0.0f);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return ! drawer.isVisible(); }));
    EXPECT_TRUE (e.getCanvas().glPaused);
    e.hideWorldFlyout();
    EXPECT_FALSE (e.getCanvas().glPaused);

    slot.hooks.onClick();
    slot.hooks.onClick(); // open: the slot closes it
    EXPECT_EQ (drawer.showTarget, 0.0f);
}

TEST (PresetDrawerWindow, RealClicksOpenLoadAndCloseIt)
{
    edtest::Window w;
    auto& e = *w.editor;
    auto& drawer = e.getPresetDrawer();
    auto& slot = e.getPresetSlot();
    auto* peer = guitest::showInWindow (e);
    ASSERT_NE (peer, nullptr);
    guitest::PeerPointer pointer (*peer);
    const auto inWindow = [&] (juce::Component& c, juce::Point<int> p) {
        return e.getLocalPoint (&c, p).toFloat();
    };

    pointer.click (inWindow (slot, { 60, 15 }));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return drawer.getOpenness() == 1.0f; }));
    EXPECT_TRUE (drawer.isShowing());

    // A press on a preset row loads it and the drawer closes.
    const auto& rows = drawer.getRows();
    int target = -1;
    for (int i = 0; i < (int) rows.size() && target < 0; ++i)
    {
        const int t = drawer.layout().rowTop (i, drawer.getScroll());
        if (rows[(size_t) i].kind == Row::preset && rows[(size_t) i].name != w.processor->presets.getCurrentName()
            && t >= drawer.layout().listTop && t + 34 <= drawer.layout().listTop + drawer.layout().listH)
            target = i;
    }
    ASSERT_GE (target, 0);
    const auto name = rows[(size_t) target].name;
    pointer.click (inWindow (drawer, { 100, drawer.layout().rowTop (target, drawer.getScroll()) + 17 }));
    EXPECT_EQ (w.processor->presets.getCurrentName(), name);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return ! drawer.isVisible(); }));
    EXPECT_TRUE (guitest::pumpUntil ([&] { return slot.getShownName() == name; }));

    // Opened again, a press on the field outside closes it.
    pointer.click (inWindow (slot, { 60, 15 }));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return drawer.getOpenness() == 1.0f; }));
    pointer.click (inWindow (e.getCanvas(), { 20, e.getCanvas().getHeight() - 20 }));
    EXPECT_EQ (drawer.showTarget, 0.0f);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return ! drawer.isVisible(); }));
}
