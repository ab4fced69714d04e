// The scale strip's popups: the segment editor's taps as a table (the
// pushed segment, its length kept unless BARS is tapped, every scale of the
// twelve-tone table reachable), its painting, user modes saved and deleted
// under the processor's lock and renumbered everywhere, the tuning-system
// popup's layout, presses and its asked-for delete, the Scala import through
// the chooser's result handler, the chord popup, and the popups that close
// themselves from their own callbacks (run by the sanitizer build too), with
// a host that deletes at once and with the editor's own popup layer.
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "HostSupport.h"
#include "HudTestSupport.h"
#include "TempFolder.h"
#include "editor/PluginEditor.h"
#include "music/MusicalSystems.h"
#include "music/ScalaImport.h"
#include "music/ScaleDefinitions.h"
#include "music/UserSystems.h"
#include "music/UserTuningLibrary.h"
#include "processor/PluginProcessor.h"
#include "strip/ChordSettingsPopup.h"
#include "strip/ScaleStripView.h"
#include "strip/SegmentEditor.h"
#include "strip/TuningImportChooser.h"
#include "strip/TuningSystemPopup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using edtest::makeProcessor;
using edtest::Window;

using core::ScaleSequenceSegment;
using core::ScaleSequencerConfig;
using Editor = core::ScaleSequencerStrip::SegmentEditor;
using P = juce::Point<int>;
using R = juce::Rectangle<int>;

// Wraps a bare list of segments into a full sequencer config. The config's other members keep
// their defaults, so tests can compare segments alone.
ScaleSequencerConfig configOf (std::vector<ScaleSequenceSegment> segments)
{
    ScaleSequencerConfig c;
    c.segments = std::move (segments);
    return c;
}

// Looks a built-in system up by its number of degrees, so no test depends on the order of the
// system table. The first match wins, and -1 means there is none, so callers assert on the index
// before they use it.
int systemWithSteps (int steps)
{
    for (int i = 0; i < core::kNumBuiltInSystems; ++i)
        if (core::getMusicalSystem (i).tuning.degreeCount == steps)
            return i;
    return -1;
}

// A host for the strip's popups. It parents each popup it is handed and, on
// hidePopup, takes them off; a "deleting" host deletes them there and then,
// inside whatever callback asked for the close (the harshest host there is).
struct PopupHost
{
    // Takes the strip by reference because hidePopup has to report the close back to it, so the
    // strip must outlive this host.
    explicit PopupHost (core::ScaleSequencerStrip& s, bool deleting) : strip (s), deletesAtOnce (deleting)
    {
        window.setSize (1200, 700);
    }

    // Replaces just the two popup hooks and leaves the rest of the set as it was. Both lambdas
    // hold this host's address, so the host must stay where it is for as long as the hooks can be
    // called.
    void bind (core::ScaleSequencerStrip::Hooks& hooks)
    {
        hooks.showPopup = [this] (juce::Component* popup, juce::Rectangle<int>) {
            // The raw pointer is taken into a unique_ptr, so from here on the host owns the popup
            // and decides when it dies. The anchor rectangle that comes with it is ignored, as no
            // test here needs the popup placed.
            popups.emplace_back (popup);
            window.addAndMakeVisible (popup);
            ++shows;
        };
        hooks.hidePopup = [this] {
            ++hides;
            // A keeping host never empties this list, so a later close passes over popups that
            // were taken off before. That does no harm, because JUCE ignores a removal of
            // something that is not a child.
            for (auto& p : popups)
                window.removeChildComponent (p.get());
            // Clearing here destroys the popup while its own mouse, key or button callback may
            // still be on the stack. Code that asks for a close must therefore not touch the popup
            // afterwards.
            if (deletesAtOnce)
                popups.clear();
            // Told last, once the popup is off the window and perhaps destroyed. The strip gets a
            // time in milliseconds, on the same clock the tests use for pointer presses.
            strip.popupClosed (juce::Time::getMillisecondCounterHiRes());
        };
    }

    core::ScaleSequencerStrip& strip;
    bool deletesAtOnce;
    juce::Component window;
    // Declared after the window, so these are destroyed first and each popup still finds a living
    // parent to detach from.
    std::vector<std::unique_ptr<juce::Component>> popups;
    int shows = 0, hides = 0;
};

// A strip 840 x 92 with a sequence "in the processor" that its hooks read
// and write, a system its hooks report and set, and a popup host.
struct StripRig
{
    // A system index below kNumBuiltInSystems is a built-in one and the rest are user tunings. The
    // default 0 is the twelve-tone system, and by default the host keeps its popups after a close.
    explicit StripRig (ScaleSequencerConfig inProcessor, int system = 0, bool deletingHost = false)
        : processor (std::move (inProcessor)), system (system), host (strip, deletingHost)
    {
        strip.setSize (840, 92);
        auto& h = strip.hooks;
        h.getConfig = [this] { return processor; };
        // Counting the writes lets a test tell a tap that did nothing from one that wrote back an
        // equal sequence.
        h.setConfig = [this] (const ScaleSequencerConfig& c) {
            processor = c;
            ++pushes;
        };
        // The constructor's parameter has the same name and hides the member, so the member is
        // reached through this. The hooks then follow later changes made by setSystemIndex.
        h.getSystemIndex = [this] { return this->system; };
        h.setSystemIndex = [this] (int s) { this->system = s; };
        host.bind (h);
        // Comes after the hooks are in place, as the strip gets its sequence through them. Without
        // it the strip would still have the empty state it was built with.
        strip.refresh();
    }

    // Returns null when no popup was opened, for example when the showPopup hook is empty. The
    // pointer belongs to the popup host and may dangle after a tap that closes the popup.
    Editor* open (int segment)
    {
        strip.showSegmentEditor (segment);
        return strip.getSegmentEditor();
    }

    ScaleSequencerConfig processor;
    int system;
    int pushes = 0;
    core::ScaleSequencerStrip strip;
    // Must stay below the strip: it is built from a reference to the strip and, being destroyed
    // first, takes its popups down while the strip they call back into still exists.
    PopupHost host;
};

// Centres of the segment editor's cells on a 290-wide popup.
P scaleCell (int m, int columns)
{
    // The grid is the 290 of the popup less 8 on either side, 274, and the division rounds down:
    // 68 a column for four columns, 54 for five. Cell 16 of five columns is row 3, column 1, so
    // its centre is x 8 + 54 + 27 = 89 and y 36 + 72 = 108.
    const int cw = 274 / columns;
    return { 8 + (m % columns) * cw + cw / 2, 36 + (m / columns) * 24 };
}
P rootCell (int pitchClass)
{
    // Four columns of 68 and three rows of 24, the first row centred on y 154. Pitch class 2 lands
    // on x 42 + 136 = 178 in the first row.
    return { 42 + (pitchClass % 4) * 68, 154 + (pitchClass / 4) * 24 };
}
P barsCell (int k)
{
    // The same columns as the roots, but two rows, with the first centred on y 248. The argument
    // is the cell's index and not a number of bars: cell 5, at (110, 272), sets 8 bars.
    return { 42 + (k % 4) * 68, 248 + (k / 4) * 24 };
}
// The two mode buttons lie at y 348, below the bottom of a 340 high editor. They can be hit when
// the editor shows a user tuning and is 370 high.
constexpr P deletePill { 262, 14 }, saveModeButton { 60, 348 }, deleteModeButton { 200, 348 };

// The white key k of the editor's keyboard (lower half) and black key k.
P whiteKey (int k)
{
    // Seven white keys share 274 pixels, about 39.14 each. Key 5 is centred at 8 + 5.5 * 39.14 =
    // 223, which is A, pitch class 9. The y of 322 is low enough to miss the black keys.
    return { (int) (8.0f + ((float) k + 0.5f) * 274.0f / 7.0f), 322 };
}
P blackKey (int k)
{
    // The offsets are measured in white key widths, so they are scaled by the same width as the
    // white keys before the 8 pixel margin is added.
    const float kw = 274.0f / 7.0f;
    return { (int) (core::strip::Keyboard::blackOffsets[(size_t) k] * kw + 8.0f), 300 };
}

// The one alert on the screen, if there is one.
juce::AlertWindow* modalAlert()
{
    // Other components can be modal too, so each entry is tested by its type. The first alert
    // found is returned, and null means that no question is open.
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
            return alert;
    return nullptr;
}

// Answers the alert on the screen with its first (1) or second (0) button
// and waits until its answer has run.
::testing::AssertionResult answerAlert (int button)
{
    auto* alert = modalAlert();
    if (alert == nullptr)
        return ::testing::AssertionFailure() << "no alert is shown";
    // Ends the modal state as a click on the button would. The alert's callback does not run
    // inside this call but from the message loop, which is why the pumping below is needed.
    alert->exitModalState (button);
    if (! guitest::pumpUntil ([] { return modalAlert() == nullptr; }))
        return ::testing::AssertionFailure() << "the alert stays";
    // An alert leaves the list of modal components as soon as its modal state ends, which can be
    // before its callback has run. This further pumping gives the callback time to finish before
    // the caller checks what it did.
    guitest::pumpMessages (20);
    return ::testing::AssertionSuccess();
}

// Scala texts: a seven-note just scale (an octave period), and files.
juce::String sevenNotes (const juce::String& description, const char* third = "5/4")
{
    // The count line says 7 and seven pitches follow, the last being the 2/1 that closes the
    // octave. The starting 1/1 is implied by the format and not written. Passing another third
    // gives a test a scale with different pitches.
    return "! test\n" + description + "\n 7\n!\n 9/8\n " + third + "\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
}

juce::File writeFile (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    const auto f = folder.getChildFile (name);
    f.replaceWithText (text);
    return f;
}

int importTuning (const juce::String& description, const char* third = "5/4")
{
    juce::String error;
    // The empty argument stands for no keyboard map. The scale carries its own description, which
    // the tests later find as the system's name.
    const int index = core::UserTuningLibrary::importScala (sevenNotes (description, third), {}, "base", error);
    // An EXPECT and not an ASSERT, because GoogleTest's fatal checks can only be used in functions
    // that return void. A failed import therefore still hands its index back to the test.
    EXPECT_GE (index, core::kNumBuiltInSystems) << error;
    return index;
}

juce::File tuningFileOf (int system)
{
    // Finds the file by the name stored inside it and not by its file name, so tests need not know
    // how the library names its files. The first match wins, so tunings in one test need different
    // names.
    for (const auto& f : core::UserTuningLibrary::directory().findChildFiles (juce::File::findFiles, false, "*.tuning.xml"))
        if (auto xml = juce::parseXML (f); xml != nullptr && xml->getStringAttribute ("name") == core::getMusicalSystem (system).name)
            return f;
    // An empty File answers false to existsAsFile, so callers can test the result directly when
    // the tuning is gone.
    return {};
}

std::vector<ScaleSequenceSegment> sequenceOf (HalcyraProcessor& p)
{
    // The copy is finished before the lock is released, so a running audio thread cannot change
    // the list halfway through. JUCE's SpinLock is not re-entrant: calling this while holding
    // stateLock would hang.
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    return p.scaleManager.sequencer.segments;
}

void setScaleState (HalcyraProcessor& p, int system, std::vector<ScaleSequenceSegment> segments, int scaleType = 1)
{
    // System, segments and scale type change under a single lock, so the audio thread cannot see
    // the new system together with the old segments.
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    p.scaleManager.setSystemIndex (system);
    p.scaleManager.sequencer.segments = std::move (segments);
    p.scaleManager.scaleType = scaleType;
}

// A processor's strip panel whose popups go to a host that deletes them at
// once.
struct PanelRig
{
    // The initialisers depend on each other in member order: the view needs the processor and the
    // host needs the view's strip. Destruction runs the other way, so the popups go first and the
    // processor last.
    PanelRig() : processor (makeProcessor()), view (*processor), host (view.getStrip(), true)
    {
        view.setSize (840, 92);
        auto hooks = view.getHooks();
        // Works on a local copy of the view's hooks. Only the two popup hooks are handed back
        // below, so reading and writing the sequence still goes through the view and the real
        // processor.
        host.bind (hooks);
        view.bindPopups (hooks.showPopup, hooks.hidePopup);
    }

    core::ScaleSequencerStrip& strip() { return view.getStrip(); }

    std::unique_ptr<HalcyraProcessor> processor;
    ScaleStripView view;
    PopupHost host;
};

using guitest::savePicture;
} // namespace

//==============================================================================
// The segment editor

TEST (SegmentEditor, EditsAsATable)
{
    // The fields in order are root, scale, length in bars, custom pitch mask with -1 for none,
    // whether a degree mask is set, and the degree mask itself.
    const ScaleSequenceSegment plain { 9, 2, 5, -1, false, 0 };      // A minor, 5 bars
    const ScaleSequenceSegment masked { 9, 2, 5, 0x0A5, true, 0x3 }; // with both custom masks
    // Bit n of this mask is pitch class n, counted from C and not from the root. A tap on a key is
    // expected to flip one bit of it.
    const int aMinor = core::ScaleDefinitions::buildScaleMask (9, 2);
    const struct
    {
        const char* what;
        ScaleSequenceSegment before;
        P tap;
        bool pushed;
        // Traced for the key rows: white key 5 is A, so bit 9 of the scale's own mask flips and
        // the result becomes a custom mask. With 0x0A5 already set, white key 0 flips bit 0 of
        // that mask instead and gives 0x0A4. The degree mask is left alone in both.
        ScaleSequenceSegment after;
    } cases[] = {
        { "a root keeps the length", plain, rootCell (2), true, { 2, 2, 5, -1, false, 0 } },
        { "a scale keeps the length", plain, scaleCell (3, 5), true, { 9, 3, 5, -1, false, 0 } },
        { "the last twelve-tone scale", plain, scaleCell (16, 5), true, { 9, 16, 5, -1, false, 0 } },
        { "an empty scale cell", plain, scaleCell (17, 5), false, plain },
        { "a root drops both masks", masked, rootCell (0), true, { 0, 2, 5, -1, false, 0 } },
        { "a scale drops both masks", masked, scaleCell (1, 5), true, { 9, 1, 5, -1, false, 0 } },
        { "BARS sets the length and keeps the masks", masked, barsCell (5), true, { 9, 2, 8, 0x0A5, true, 0x3 } },
        { "BARS 1", plain, barsCell (0), true, { 9, 2, 1, -1, false, 0 } },
        { "a key starts from the scale's mask", plain, whiteKey (5), true, { 9, 2, 5, aMinor ^ (1 << 9), false, 0 } },
        { "a black key", plain, blackKey (0), true, { 9, 2, 5, aMinor ^ (1 << 1), false, 0 } },
        { "a key on a custom mask", masked, whiteKey (0), true, { 9, 2, 5, 0x0A4, true, 0x3 } },
        { "the title", plain, { 40, 14 }, false, plain },
        { "between the grids", plain, { 40, 130 }, false, plain },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The second segment is a witness: it has to come through each tap unchanged, which shows
        // that an edit reaches the opened segment and no other.
        StripRig rig (configOf ({ c.before, { 0, 1, 4, -1, false, 0 } }));
        auto* editor = rig.open (0);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getBounds().getWidth(), 290);
        EXPECT_EQ (editor->getHeight(), 340);
        editor->tap (c.tap);
        // A tap that changes something must write the sequence exactly once, and a tap on nothing
        // must not write at all, not even the same values.
        EXPECT_EQ (rig.pushes, c.pushed ? 1 : 0);
        EXPECT_EQ (rig.processor.segments[0], c.after);
        EXPECT_EQ (rig.processor.segments[1], (ScaleSequenceSegment { 0, 1, 4, -1, false, 0 }));
        EXPECT_NE (rig.strip.getSegmentEditor(), nullptr) << "a change leaves the popup open";
    }
}

TEST (SegmentEditor, OpensOnTheSegmentWithItsNearestBarLength)
{
    const struct
    {
        // Eight cells cannot cover every length, so a length without a cell of its own lights a
        // nearby one. 4 and 5 bars both light cell 3, and 6 and 7 both light cell 4.
        int bars, index;
    } cases[] = { { 1, 0 }, { 4, 3 }, { 5, 3 }, { 6, 4 }, { 7, 4 }, { 10, 5 }, { 14, 6 }, { 16, 7 } };
    for (const auto& c : cases)
    {
        StripRig rig (configOf ({ { 4, 3, c.bars, 0x111, true, 9 } }));
        auto* editor = rig.open (0);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->barsIndex, c.index) << c.bars;
        // The lit cell is only a display. The editor still reports the segment's real length, 5
        // and not 4 for example, so that a change of root or scale does not quietly shorten the
        // segment.
        EXPECT_EQ (editor->reportedBars(), c.bars);
        EXPECT_EQ (editor->rootNote, 4);
        EXPECT_EQ (editor->scaleType, 3);
        EXPECT_EQ (editor->customMask, 0x111);
        EXPECT_TRUE (editor->hasCustomDegreeMask);
        EXPECT_EQ (editor->customDegreeMask, 9u);
        EXPECT_FALSE (editor->canDelete) << "the only segment";
    }

    // Without a host nothing opens.
    StripRig rig (configOf ({ { 0, 1, 4, -1, false, 0 } }));
    rig.strip.hooks.showPopup = nullptr;
    EXPECT_EQ (rig.open (0), nullptr);
}

TEST (SegmentEditor, DegreesOfATunedSystem)
{
    const int maqam = systemWithSteps (24);
    ASSERT_GE (maqam, 0);
    const ScaleSequenceSegment seg { 2, 1, 4, -1, false, 0 };
    // The degrees the segment sounds while it has no mask of its own, here for root 2 and scale 1.
    // The first toggle has to start from these and not from an empty mask.
    const uint64_t seeded = core::seedDegreeMask (maqam, 2, 1);
    const struct
    {
        const char* what;
        P tap;
        // The row spans 274 pixels from x 8 and is split evenly among 24 degrees. An x of 145 is
        // 137 pixels in, and 137 * 24 / 274 = 12. An x of 281 is 273 in, which comes to 23.9 and
        // rounds down to 23.
        int degree;
    } cases[] = {
        { "the left edge toggles degree 0", { 8, 300 }, 0 },
        { "the right edge toggles the highest", { 281, 329 }, 23 },
        { "the middle", { 8 + 137, 310 }, 12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StripRig rig (configOf ({ seg }), maqam);
        auto* editor = rig.open (0);
        ASSERT_NE (editor, nullptr);
        EXPECT_FALSE (editor->userTuning());
        EXPECT_EQ (editor->getHeight(), 340);
        // Only the system's own scales have cells.
        EXPECT_EQ (editor->scaleCells(), (int) core::getMusicalSystem (maqam).scales.size());
        editor->tap (c.tap);
        const auto& after = rig.processor.segments[0];
        EXPECT_TRUE (after.hasCustomDegreeMask);
        // One tap flips one bit, so the same tap repeated brings the seeded mask back.
        EXPECT_EQ (after.customDegreeMask, seeded ^ (uint64_t { 1 } << c.degree));
        EXPECT_EQ (after.lengthBars, 4);
        // A second toggle starts from the custom mask.
        editor->tap (c.tap);
        EXPECT_EQ (rig.processor.segments[0].customDegreeMask, seeded);
    }

    // A tap on a scale cell past the system's scales does nothing.
    StripRig rig (configOf ({ seg }), maqam);
    // Cell 15 is the last of the four by four grid, centred on (246, 108), and this system has
    // fewer scales than that.
    rig.open (0)->tap (scaleCell (15, 4));
    savePicture (*rig.strip.getSegmentEditor(), "halcyra-segment-editor-maqam.png");
    EXPECT_EQ (rig.pushes, 0);
}

TEST (SegmentEditor, HitTestAndCells)
{
    using Hit = Editor::Hit;
    // The hit test is a static function of point, width, columns and buttons, so no popup is
    // needed. The rows sit in pairs on both sides of an edge: with four columns x 75 is still
    // column 0 and x 76 is column 1, as (76 - 8) / 68 = 1.
    const struct
    {
        P at;
        int columns;
        // Whether the row with the two mode buttons exists. The same point (147, 336) is DELETE
        // MODE with it and nothing without it.
        bool buttons;
        Hit hit;
        int index;
    } cases[] = {
        { { 242, 8 }, 4, false, Hit::deletePill, -1 },   { { 281, 21 }, 4, false, Hit::deletePill, -1 },
        { { 282, 21 }, 4, false, Hit::none, -1 },        { { 9, 24 }, 4, false, Hit::scale, 0 },
        { { 8, 47 }, 4, false, Hit::scale, 0 },          { { 75, 48 }, 4, false, Hit::scale, 4 },
        { { 76, 48 }, 4, false, Hit::scale, 5 },         { { 279, 119 }, 4, false, Hit::scale, 15 },
        { { 280, 119 }, 4, false, Hit::none, -1 },       { { 277, 119 }, 5, false, Hit::scale, 19 },
        { { 61, 119 }, 5, false, Hit::scale, 15 },       { { 62, 119 }, 5, false, Hit::scale, 16 },
        { { 8, 142 }, 4, false, Hit::root, 0 },          { { 279, 213 }, 4, false, Hit::root, 11 },
        { { 8, 236 }, 4, false, Hit::bars, 0 },          { { 279, 283 }, 4, false, Hit::bars, 7 },
        { { 8, 290 }, 4, false, Hit::maskRow, -1 },      { { 281, 329 }, 4, false, Hit::maskRow, -1 },
        { { 282, 300 }, 4, false, Hit::none, -1 },       { { 8, 330 }, 4, false, Hit::none, -1 },
        { { 142, 340 }, 4, true, Hit::saveMode, -1 },    { { 143, 340 }, 4, true, Hit::none, -1 },
        { { 147, 336 }, 4, true, Hit::deleteMode, -1 },  { { 281, 359 }, 4, true, Hit::deleteMode, -1 },
        { { 147, 336 }, 4, false, Hit::none, -1 },       { { 40, 122 }, 4, false, Hit::none, -1 },
    };
    for (const auto& c : cases)
    {
        // Hit areas join up without gaps, at 68 by 24 from (8, 24) for four columns, while the
        // painted cells are one pixel smaller on every side. A press between two painted cells
        // therefore still picks one.
        const auto t = Editor::hitTest (c.at, 290, c.columns, c.buttons);
        EXPECT_EQ (t.hit, c.hit) << c.at.toString() << " / " << c.columns;
        EXPECT_EQ (t.index, c.index) << c.at.toString() << " / " << c.columns;
    }
    // Cells are 66 wide from x 9, 77, 145 and 213 (52 wide from 9, 63, ... with five columns).
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ (Editor::cellBounds (290, 4, 25, col), R (9 + 68 * col, 25, 66, 22));
    // Cell 16 is row 3, column 1: x is 8 + 54 + 1 = 63 and y is 25 + 3 * 24 = 97. The 54 pixel
    // column less a pixel on either side leaves 52.
    EXPECT_EQ (Editor::cellBounds (290, 5, 25, 16), R (63, 97, 52, 22));
    // Four columns by four rows hold 16 scales, so the seventeenth forces a fifth column and the
    // number of rows stays at four.
    EXPECT_EQ (Editor::scaleColumns (17), 5);
    EXPECT_EQ (Editor::scaleColumns (16), 4);
}

TEST (SegmentEditor, PaintedAsItReads)
{
    StripRig rig (configOf ({ { 0, 1, 4, -1, false, 0 }, { 2, 2, 2, -1, false, 0 } }));
    auto* editor = rig.open (0);
    ASSERT_NE (editor, nullptr);
    savePicture (*editor, "halcyra-segment-editor.png");
    const auto image = guitest::paintIntoImage (*editor);
    const auto accent = core::HudTheme::Col::accent;
    EXPECT_TRUE (guitest::pixelIs (image, 0, 0, accent));                        // the outline
    EXPECT_TRUE (guitest::pixelIs (image, 150, 124, juce::Colour (0xFF1E1E1Eu))); // the ground between grids
    EXPECT_TRUE (guitest::pixelIs (image, 245, 10, juce::Colour (0xFF882222u), 2)); // the DEL pill (deletable)
    // The cell samples lie near a lower left corner, inside the fill but away from the centred
    // label. Cell 1 starts at x 63 and ends at y 46, so (67, 44) shows its background.
    EXPECT_TRUE (guitest::pixelIs (image, 67, 44, accent, 2));                   // Major (scale 1) selected
    EXPECT_TRUE (guitest::pixelIs (image, 12, 44, juce::Colour (0xFF2A2A2Au), 2)); // Chromatic is not
    EXPECT_TRUE (guitest::pixelIs (image, 12, 162, accent, 2));                  // root C selected
    EXPECT_TRUE (guitest::pixelIs (image, 216, 256, accent, 2));                 // 4 bars selected
    EXPECT_GT (hudtest::pixelsShowing (image, R (63, 97, 52, 22), juce::Colours::white, 60), 0); // "Arp", the 17th
    // The keyboard: C major keys filled with the tint, the root dotted.
    const auto tint = accent.brighter (0.2f).withSaturation (0.8f);
    // Taken on D, which C major contains, so that the dot on the root C is not in the way. The
    // expected colour is worked out by laying the translucent tint over the dark key, as the
    // painting blends them.
    EXPECT_TRUE (guitest::pixelIs (image, whiteKey (1).x, 320, juce::Colour (0xFF0A0A18u).overlaidWith (tint.withAlpha ((juce::uint8) 0xD9)), 3));
    EXPECT_TRUE (guitest::pixelIs (image, blackKey (0).x + 4, 300, juce::Colour (0xFF1A1A2Au), 3)); // C# is out
    // No mode buttons for a built-in system.
    EXPECT_EQ (hudtest::pixelsShowing (image, { 8, 331, 274, 5 }, juce::Colour (0xFF1E1E1Eu), 0), 274 * 5);

    // The second segment's editor on a single-segment sequence: DEL dimmed.
    StripRig single (configOf ({ { 0, 1, 4, -1, false, 0 } }));
    const auto dimmed = guitest::paintIntoImage (*single.open (0));
    // The dimmed pill is translucent, so its visible colour is the blend with the ground and not
    // the pill's own value.
    EXPECT_TRUE (guitest::pixelIs (dimmed, 245, 10, juce::Colour (0xFF1E1E1Eu).overlaidWith (juce::Colour (0x66442222u)), 2));
}

TEST (SegmentEditor, DeleteClosesItselfFromItsOwnCallback)
{
    for (bool deleting : { false, true })
    {
        SCOPED_TRACE (deleting ? "host deletes at once" : "host keeps");
        // The middle one of three is deleted, so the check at index 1 shows both that the right
        // segment went and that the one after it moved up.
        StripRig rig (configOf ({ { 0, 1, 4, -1, false, 0 }, { 2, 2, 2, -1, false, 0 }, { 4, 3, 3, -1, false, 0 } }), 0,
                      deleting);
        auto* editor = rig.open (1);
        ASSERT_NE (editor, nullptr);
        // A SafePointer turns null when its component is destroyed. It is the one way to ask after
        // the tap, since the raw editor pointer may be dangling by then.
        juce::Component::SafePointer<juce::Component> alive (editor);
        editor->tap (deletePill);
        EXPECT_EQ (rig.processor.segments.size(), 2u);
        EXPECT_EQ (rig.processor.segments[1], (ScaleSequenceSegment { 4, 3, 3, -1, false, 0 }));
        EXPECT_EQ (rig.strip.getSegmentEditor(), nullptr);
        EXPECT_EQ (rig.host.hides, 1);
        // The deleting host must have destroyed the popup by now, while the keeping host must
        // still own it. Checking both ways proves that the two runs really differ.
        EXPECT_EQ (alive == nullptr, deleting);
    }

    // The last segment cannot go.
    StripRig rig (configOf ({ { 0, 1, 4, -1, false, 0 } }), 0, true);
    rig.open (0)->tap (deletePill);
    EXPECT_EQ (rig.processor.segments.size(), 1u);
    EXPECT_NE (rig.strip.getSegmentEditor(), nullptr);
}

TEST (SegmentEditor, DeleteThroughTheEditorsPopupLayer)
{
    Window w;
    {
        // The braces end the lock before the strip is refreshed. The same thread cannot take a
        // SpinLock twice, so holding it across calls into the strip could hang the test.
        const juce::SpinLock::ScopedLockType lock (w.processor->stateLock);
        w.processor->scaleManager.sequencer.segments = { { 0, 1, 4, -1, false, 0 }, { 2, 2, 2, -1, false, 0 } };
    }
    auto& strip = w.editor->getScaleStrip().getStrip();
    strip.refresh();
    strip.showSegmentEditor (0);
    auto* editor = strip.getSegmentEditor();
    ASSERT_NE (editor, nullptr);
    // The popup sits in the editor's content component, so here the editor's own popup layer
    // decides when it is destroyed and not the test's host.
    EXPECT_EQ (editor->getParentComponent(), &w.editor->getContent());
    juce::Component::SafePointer<juce::Component> alive (editor);
    editor->tap (deletePill);
    // This layer may delete the popup later from the message loop, so the test waits for it
    // instead of checking straight after the tap.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
    EXPECT_EQ (sequenceOf (*w.processor), (std::vector<ScaleSequenceSegment> { { 2, 2, 2, -1, false, 0 } }));
    // The backdrop has to go with the popup. If it stayed, it would still lie over the editor's
    // content.
    EXPECT_EQ (guitest::childNamed (w.editor->getContent(), "scaleBackdrop"), nullptr);
}

//==============================================================================
// User modes

TEST (UserModes, SaveAsModeNamesItAndSwitchesTheSegment)
{
    // Declared before the rig, so it is also the last to go: the temporary folder stays in place
    // until the processor and the view are gone.
    const ScopedTempHome home ("halcyra-modes");
    PanelRig rig;
    const int s = importTuning ("Save modes");
    const int before = (int) core::getMusicalSystem (s).scales.size();
    // The bounds below leave room for the five modes this test adds, four of seven notes and one
    // of three. With 11 to start with the tuning ends at 16, the count at which the threaded test
    // further down stops saving as well.
    ASSERT_GE (before, 1);
    ASSERT_LE (before, 11); // room for five more
    setScaleState (*rig.processor, s, { { 0, 0, 4, -1, false, 0 }, { 0, 0, 3, -1, false, 0 } });
    rig.strip().refresh();

    rig.strip().showSegmentEditor (0);
    auto* editor = rig.strip().getSegmentEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->userTuning());
    // A user tuning gets a row for the mode buttons, which makes the popup 30 higher than the 340
    // of a built-in system.
    EXPECT_EQ (editor->getHeight(), 370);

    // Without a custom mask SAVE AS MODE does nothing.
    editor->tap (saveModeButton);
    EXPECT_EQ ((int) core::getMusicalSystem (s).scales.size(), before);

    // Seven degrees of seven: "7a", "7b", "7c", then "7d".
    const char* letters[] = { "a", "b", "c", "d" };
    for (int k = 0; k < 4; ++k)
    {
        // The mask is set on the editor directly, which spares a series of taps. It has to be set
        // again in each round, because a successful save clears it.
        editor->hasCustomDegreeMask = true;
        editor->customDegreeMask = 0x7F;
        editor->tap (saveModeButton);
        const auto& system = core::getMusicalSystem (s);
        ASSERT_EQ ((int) system.scales.size(), before + k + 1);
        EXPECT_EQ (juce::String (system.scales.back().shortName), juce::String ("7") + letters[k]);
        EXPECT_EQ (juce::String (system.scales.back().name), juce::String ("7 notes (") + letters[k] + ")");
        // A new mode goes to the end of the list, so its index is the old count: the first save
        // gives index before, the next before + 1.
        EXPECT_EQ (editor->scaleType, before + k);
        EXPECT_FALSE (editor->hasCustomDegreeMask);
        // The segment now names the new mode and no longer carries a mask. Its root and its length
        // of 4 bars are kept.
        EXPECT_EQ (sequenceOf (*rig.processor)[0], (ScaleSequenceSegment { 0, before + k, 4, -1, false, 0 }));
    }

    // The tuning's file holds the new modes.
    const auto file = tuningFileOf (s);
    // Asserted before the file is parsed, because the parse result is dereferenced right below and
    // would be null for a file that does not exist.
    ASSERT_TRUE (file.existsAsFile());
    core::UserTuning stored;
    ASSERT_TRUE (core::UserTuning::fromXml (*juce::parseXML (file), stored));
    EXPECT_EQ ((int) stored.modes.size(), before + 4);
    EXPECT_EQ (stored.modes.back().shortName, "7d");

    // Three degrees from root D: the mask is rotated so the root becomes
    // degree 0 (as the scale manager places D on this tuning).
    const int start = core::rootDegree (7, core::getMusicalSystem (s).tuning.refKey, 2);
    editor->hasCustomDegreeMask = true;
    editor->rootNote = 2;
    // The mask holds the root and the degrees two and four steps above it, wrapped at seven. If
    // the root fell on degree 5, the bits would be 5, 0 and 2, and turning them back by 5 gives 0,
    // 2 and 4, which is what the saved mode must hold.
    editor->customDegreeMask = (uint64_t { 1 } << start) | (uint64_t { 1 } << ((start + 2) % 7)) | (uint64_t { 1 } << ((start + 4) % 7));
    editor->tap (saveModeButton);
    const auto& mode = core::getMusicalSystem (s).scales.back();
    EXPECT_EQ (juce::String (mode.shortName), "3a");
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ (mode.degrees[(size_t) d], d == 0 || d == 2 || d == 4) << d;
}

namespace
{
// The degrees the processor's segment `index` plays now, as the lens asks
// for them (bit d = degree d from the reference key).
uint64_t soundOf (HalcyraProcessor& p, int index)
{
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    auto& sm = p.scaleManager;
    // Leaves the sequencer switched on in the processor, since without it the segments would not
    // decide the active scale.
    sm.seqEnabled = true;
    // The position is counted in bars, so a segment starts at the sum of the lengths before it.
    // With two segments of 4 bars, index 1 is asked for at bar 4.0.
    double start = 0.0;
    for (int i = 0; i < index; ++i)
        start += sm.sequencer.segments[(size_t) i].lengthBars;
    sm.updateFromSequencer (start);
    uint64_t bits = 0;
    // Limited to 64 because the result has one bit per degree and a wider shift would be
    // undefined. The 53-degree system fits, but only because the shifted one is 64 bits wide.
    for (int d = 0; d < std::min (64, std::max (1, (int) sm.tuning.degreeCount)); ++d)
        if (sm.isKeyInActiveScale (sm.tuning.refKey + d))
            bits |= uint64_t { 1 } << d;
    return bits;
}

// Whether the editor's scale cell m is filled (chosen) or only outlined
// (the scale a segment sounds without having chosen it).
enum class Cell
{
    plain,
    chosen,
    marked
};
Cell scaleCellLook (Editor& editor, int m)
{
    // Judges the cell from a fresh painting and not from the editor's fields, so it reports what a
    // user would see.
    const auto image = guitest::paintIntoImage (editor);
    // The column count comes from the same function the hit test's tests use, and 25 is the top of
    // the scale grid. A wrong count would sample a neighbouring cell.
    const auto cell = Editor::cellBounds (editor.getWidth(), Editor::scaleColumns ((int) core::getMusicalSystem (editor.systemIndex).scales.size()), 25, m);
    // The inside is looked at before the edge. A filled cell can show the accent at its edge as
    // well, so the other order could report a chosen cell as merely marked.
    if (hudtest::showsAs (image, cell.getX() + 3, cell.getCentreY(), core::HudTheme::Col::accent))
        return Cell::chosen;
    if (hudtest::showsAs (image, cell.getX(), cell.getCentreY(), core::HudTheme::Col::accent))
        return Cell::marked;
    return Cell::plain;
}
} // namespace

TEST (UserModes, ASegmentNobodyEditsKeepsItsScaleThroughASwitchAndAModeSave)
{
    const ScopedTempHome home ("halcyra-modes");
    PanelRig rig;
    auto& p = *rig.processor;
    // "Arp" and "Maj" in the twelve-tone system.
    setScaleState (p, 0, { { 0, 16, 4, -1, false, 0 }, { 0, 1, 4, -1, false, 0 } });
    rig.strip().refresh();
    using S = core::ScaleSequencerStrip;
    // The label without brackets means that the segment chose this scale itself. The checks below
    // rely on that difference.
    EXPECT_EQ (S::labelOf (sequenceOf (p)[0], 0), "C Arp");

    // A 53-degree system has three scales: the segment keeps its index,
    // sounds the last scale, and the strip, the editor and the lens say so.
    const int makam = systemWithSteps (53);
    ASSERT_GE (makam, 0);
    rig.strip().pickSystem (makam);
    rig.strip().refresh();
    // The stored index 16 does not exist in a system with three scales. It is kept all the same,
    // and the last scale, index 2, sounds in its place.
    EXPECT_EQ (sequenceOf (p)[0].scaleType, 16);
    EXPECT_EQ (S::labelOf (sequenceOf (p)[0], makam), "C (Hcz)");
    // Compares the sound with scale 2 chosen outright from the same root, so the label, the
    // painted cell and the playing keys are all held to one rule.
    EXPECT_EQ (soundOf (p, 0), core::seedDegreeMask (makam, 0, 2));
    rig.strip().showSegmentEditor (0);
    ASSERT_NE (rig.strip().getSegmentEditor(), nullptr);
    EXPECT_EQ (scaleCellLook (*rig.strip().getSegmentEditor(), 2), Cell::marked);
    EXPECT_EQ (scaleCellLook (*rig.strip().getSegmentEditor(), 0), Cell::plain);
    rig.strip().hideSegmentEditor();
    rig.strip().pickSystem (0);
    EXPECT_EQ (S::labelOf (sequenceOf (p)[0], 0), "C Arp"); // and back: nothing was rewritten

    // An imported tuning: the same rule; saving a mode on the other segment
    // changes neither what the first sounds nor what it shows.
    const int s = importTuning ("Kept scales");
    const int before = (int) core::getMusicalSystem (s).scales.size();
    // Index 16 must lie outside the imported tuning too, or the first segment would simply play a
    // scale of its own there.
    ASSERT_LT (before, 16);
    rig.strip().pickSystem (s);
    rig.strip().refresh();
    // Sound and label are recorded before the save, as both are compared with their state after
    // it.
    const auto sound = soundOf (p, 0);
    EXPECT_EQ (sound, core::seedDegreeMask (s, 0, before - 1));
    const auto label = S::labelOf (sequenceOf (p)[0], s);

    rig.strip().showSegmentEditor (1);
    auto* editor = rig.strip().getSegmentEditor();
    ASSERT_NE (editor, nullptr);
    editor->hasCustomDegreeMask = true;
    editor->customDegreeMask = 0x15;
    editor->tap (saveModeButton);
    ASSERT_EQ ((int) core::getMusicalSystem (s).scales.size(), before + 1);
    // The new mode is appended, so its index equals the old count.
    EXPECT_EQ (sequenceOf (p)[1].scaleType, before); // the saving segment moves to its new mode
    EXPECT_EQ (soundOf (p, 0), sound);
    // Here the stored index does change. Had it stayed 16, it would now fall on the newly added
    // last mode and the segment would sound different. With 7 modes it sounds mode 6; after the
    // save the last mode is 7, so the segment is pinned to 6.
    EXPECT_EQ (sequenceOf (p)[0].scaleType, before - 1);
    // The strip's own copy of the sequence has to agree without a refresh, or its next write would
    // bring the old index back.
    EXPECT_EQ (rig.strip().config.segments[0].scaleType, before - 1);
    // The brackets go because the segment now really names the scale it sounds. The name between
    // them must be the same as before.
    EXPECT_EQ (S::labelOf (sequenceOf (p)[0], s), label.replace ("(", "").replace (")", ""));
}

TEST (UserModes, DeleteModeRenumbersEverywhereAndClosesThePopup)
{
    const ScopedTempHome home ("halcyra-modes");
    PanelRig rig;
    const int s = importTuning ("Delete modes", "6/5");
    // At least five modes to delete from.
    while (core::getMusicalSystem (s).scales.size() < 5)
        ASSERT_TRUE (core::addUserSystemMode (s, "extra", "x", {}));
    // The modes above were added to the system directly, so the library is brought level with it
    // before the deletion. The stored file is compared with the system at the end.
    core::UserTuningLibrary::get().syncModes (s);
    const int n = (int) core::getMusicalSystem (s).scales.size();
    // A name from before the deletion must stay readable after it.
    const char* nameOfMode3 = core::getMusicalSystem (s).scales[3].name;
    // A separate copy of the text. After the deletion the old pointer is read again and compared
    // with it, which shows that the name's storage outlives the change.
    const std::string mode3 = nameOfMode3;

    // The segments stand on modes 0, 2, 3 and 4 and the scale manager on 3. Deleting mode 2 must
    // give 0, 0, 2 and 3 for the segments and 2 for the manager: a reference to the deleted mode
    // goes to the first one, and higher ones drop by one.
    setScaleState (*rig.processor, s,
                   { { 0, 0, 4, -1, false, 0 }, { 0, 2, 4, -1, false, 0 }, { 0, 3, 4, -1, false, 0 }, { 0, 4, 2, -1, false, 0 } },
                   3);
    rig.strip().refresh();
    rig.strip().showSegmentEditor (1); // on mode 2
    auto* editor = rig.strip().getSegmentEditor();
    ASSERT_NE (editor, nullptr);
    juce::Component::SafePointer<juce::Component> alive (editor);
    editor->tap (deleteModeButton);

    EXPECT_EQ (alive, nullptr) << "the host deleted the popup inside its own callback";
    EXPECT_EQ ((int) core::getMusicalSystem (s).scales.size(), n - 1);
    EXPECT_EQ (std::string (nameOfMode3), mode3);
    // The old mode 3 has moved into the gap at index 2, which matches the renumbering of the
    // segments checked below.
    EXPECT_EQ (std::string (core::getMusicalSystem (s).scales[2].name), mode3);
    const auto seq = sequenceOf (*rig.processor);
    ASSERT_EQ (seq.size(), 4u);
    EXPECT_EQ (seq[0].scaleType, 0);
    EXPECT_EQ (seq[1].scaleType, 0); // on the deleted mode: the first
    EXPECT_EQ (seq[2].scaleType, 2); // later modes move down
    EXPECT_EQ (seq[3].scaleType, 3);
    EXPECT_EQ (rig.processor->scaleManager.scaleType, 2);
    // The strip's copy is renumbered as part of the deletion itself, as nothing refreshes the
    // strip between the tap and this check.
    EXPECT_EQ (rig.strip().config.segments[2].scaleType, 2);
    core::UserTuning stored;
    ASSERT_TRUE (core::UserTuning::fromXml (*juce::parseXML (tuningFileOf (s)), stored));
    EXPECT_EQ ((int) stored.modes.size(), n - 1);

    // Down to one mode: the button is dimmed and the tap does nothing.
    while (core::getMusicalSystem (s).scales.size() > 1)
        ASSERT_TRUE (core::removeUserSystemMode (s, 0));
    rig.strip().showSegmentEditor (0);
    editor = rig.strip().getSegmentEditor();
    ASSERT_NE (editor, nullptr);
    savePicture (*editor, "halcyra-segment-editor-user.png");
    const auto image = guitest::paintIntoImage (*editor);
    // The dimmed button is a very faint white over the ground. The point (200, 338) is two pixels
    // below the button's top edge at y 336, clear of its label.
    EXPECT_TRUE (guitest::pixelIs (image, 200, 338, juce::Colour (0xFF1E1E1Eu).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0D)), 2));
    editor->tap (deleteModeButton);
    // A tuning must keep at least one mode, as its segments need one to refer to. The refused tap
    // also leaves the popup open.
    EXPECT_EQ (core::getMusicalSystem (s).scales.size(), 1u);
    EXPECT_NE (rig.strip().getSegmentEditor(), nullptr);
}

TEST (UserModes, EditsWhileTheAudioThreadPlays_Thread)
{
    const ScopedTempHome home ("halcyra-modes");
    hosttest::Host host;
    host.prepare (48000.0, 256);
    auto& p = host.p();
    p.playing.store (true);
    ScaleStripView view (p);
    view.setSize (840, 92);
    auto& strip = view.getStrip();
    const int s = importTuning ("Threaded modes", "7/6");
    // Both segments are one bar long, so playback keeps crossing from one to the other while modes
    // come and go.
    setScaleState (p, s, { { 0, 0, 1, -1, false, 0 }, { 3, 1, 1, -1, false, 0 } });

    std::atomic<bool> allFinite { true }, audioDone { false };
    std::atomic<int> played { 0 };
    int round = 0;
    hosttest::runWithMessageThread ({ hosttest::audioThread (host, 2000, allFinite, audioDone, played) }, [&] {
        // Once the audio thread is done there is nothing left to run against, so further calls
        // change nothing and the count of rounds stands for edits made during playback.
        if (audioDone.load())
            return;
        // The strip has to start each edit from the processor's current sequence, because that is
        // what the edit is written back to.
        strip.refresh();
        const int modes = (int) core::getMusicalSystem (s).scales.size();
        // Even rounds save and odd rounds delete. The counter goes up inside the condition, so
        // round 0 saves with root 1 and round 1 deletes mode 2 % modes. At 16 modes an even round
        // deletes instead, and a single remaining mode is left alone.
        if (round++ % 2 == 0 && modes < 16)
            strip.saveMode (s, round % 12, 0x55);
        else if (modes > 1)
            strip.deleteMode (s, round % modes);
        // Every segment keeps a mode that exists, and so do the scale
        // manager's own type and the segment it plays (renumbered by the
        // processor, not by the strip).
        const int count = (int) core::getMusicalSystem (s).scales.size();
        // The copy takes and releases the lock by itself, so this loop has to come before the lock
        // taken below. Inside it the call would hang.
        for (const auto& seg : sequenceOf (p))
            ASSERT_LT (seg.scaleType, count);
        const juce::SpinLock::ScopedLockType lock (p.stateLock);
        ASSERT_LT (p.scaleManager.scaleType, count);
        ASSERT_LT (p.scaleManager.currentSegment.scaleType, count);
    });
    EXPECT_TRUE (allFinite.load());
    // Makes sure that a useful number of edits took place while the audio ran. With none, the
    // other checks would pass without having tested anything.
    EXPECT_GT (round, 4);
}

//==============================================================================
// The tuning-system popup

TEST (TuningPopup, LayoutWithTheImportRowAndNoUserTunings)
{
    const ScopedTempHome home ("halcyra-tunings");
    core::TuningSystemPopup popup;
    // An embedded popup is its own panel and fills its component from (0, 0). Otherwise the panel
    // is centred within a larger component.
    popup.embedded = true;
    popup.onImport = [] {};
    EXPECT_EQ (popup.preferredHeight(), 326);
    popup.setSize (360, popup.preferredHeight());
    ASSERT_EQ (popup.cells.size(), 11u);
    EXPECT_EQ (popup.panelBounds, R (0, 0, 360, 326));
    EXPECT_EQ (popup.cells[0].bounds, R (14, 42, 163, 30));
    // Two columns share 360 less margins of 14 and a gap of 6: (360 - 28 - 6) / 2 = 163, so the
    // right one starts at 14 + 163 + 6 = 183.
    EXPECT_EQ (popup.cells[1].bounds, R (183, 42, 163, 30));
    // Rows follow each other every 36 pixels, a cell of 30 and a gap of 6. Cell 10 is in row 5, at
    // 42 + 5 * 36 = 222.
    EXPECT_EQ (popup.cells[10].bounds, R (14, 222, 163, 30)); // an odd count leaves the right column empty
    EXPECT_EQ (popup.userHeaderBounds, R (14, 258, 332, 20));
    EXPECT_EQ (popup.importBounds, R (14, 278, 332, 30));

    // Without an import row and without user tunings: no user section.
    core::TuningSystemPopup bare;
    bare.embedded = true;
    // This flag and not the onImport handler decides whether the import row exists. The loose
    // popup below has no handler and still gets the full height of 326.
    bare.offerImport = false;
    // 216 is six rows of 36 for the eleven systems. The full popup is 56 higher, for the heading,
    // the import row and the gap between the grid and the heading.
    EXPECT_EQ (bare.preferredHeight(), 216 + 46 + 8);
    bare.setSize (360, bare.preferredHeight());
    EXPECT_TRUE (bare.userHeaderBounds.isEmpty());
    EXPECT_TRUE (bare.importBounds.isEmpty());

    // Not embedded: a panel centred in the component.
    core::TuningSystemPopup loose;
    loose.setSize (1000, 600);
    // The panel is 420 wide and centred, (1000 - 420) / 2 = 290 from the left, with half its
    // height of 326 above the middle.
    EXPECT_EQ (loose.panelBounds, R (290, 300 - 163, 420, 326));
    loose.setSize (400, 600);
    // A component 400 wide cannot hold the 420 wide panel, so the panel gets narrower.
    EXPECT_EQ (loose.panelBounds.getWidth(), 360);
}

TEST (TuningPopup, PressesAndEscape)
{
    const ScopedTempHome home ("halcyra-tunings");
    core::TuningSystemPopup popup;
    std::vector<int> picks;
    int closes = 0, imports = 0;
    popup.onPick = [&] (int i) { picks.push_back (i); };
    popup.onClose = [&] { ++closes; };
    popup.onImport = [&] { ++imports; };
    popup.setSize (1000, 600); // not embedded: a press outside the panel closes
    // Turns a point given relative to the panel into one relative to the component. The panel
    // starts at (290, 137) here, so the table can be written in the panel's own coordinates.
    const auto at = [&] (int x, int y) { return popup.panelBounds.getPosition() + P (x, y); };

    const struct
    {
        const char* what;
        P at;
        // The index reported for the press, or -1 when nothing may be picked. Cell 9 is row 4,
        // right column: that row starts at y 42 + 4 * 36 = 186, so (300, 200) is inside it.
        int pick;
    } presses[] = {
        { "cell 0", { 20, 50 }, 0 },
        { "the empty right column of the last row", { 340, 230 }, -1 },
        { "the gap between the columns", { 210, 50 }, -1 }, // cells 193 wide in a 420-wide panel
        { "the title", { 20, 20 }, -1 },
        { "the heading", { 20, 265 }, -1 },
        { "cell 9", { 300, 200 }, 9 },
    };
    for (const auto& c : presses)
    {
        picks.clear();
        popup.press (at (c.at.x, c.at.y));
        EXPECT_EQ (picks, c.pick < 0 ? std::vector<int>() : std::vector<int> { c.pick }) << c.what;
    }
    // None of these presses closes the popup, not even a pick. Closing after a pick is left to the
    // owner, as the strip's test below shows.
    EXPECT_EQ (closes, 0);
    popup.press (at (100, 290)); // the import row
    EXPECT_EQ (imports, 1);
    popup.press ({ 5, 5 });      // outside the panel
    EXPECT_EQ (closes, 1);

    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 2);
    // A modified Escape is refused and not swallowed, so the key can travel on to whoever wants
    // it.
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 2);
    EXPECT_TRUE (popup.getWantsKeyboardFocus());
}

TEST (TuningPopup, DeletingAUserTuningAsksFirst)
{
    const ScopedTempHome home ("halcyra-tunings");
    const int current = importTuning ("Kept tuning");
    const int other = importTuning ("Gone tuning", "6/5");
    const auto otherFile = tuningFileOf (other);
    ASSERT_TRUE (otherFile.existsAsFile());
    // The library keeps the Scala text beside its own file. Both have to exist now, so that their
    // absence after the deletion means something.
    ASSERT_TRUE (core::UserTuningLibrary::scalaCopyOf (otherFile).existsAsFile());

    core::TuningSystemPopup popup;
    popup.embedded = true;
    std::vector<int> picks;
    popup.onPick = [&] (int i) { picks.push_back (i); };
    popup.onImport = [] {};
    popup.currentIndex = current;
    popup.setSize (360, popup.preferredHeight());
    const int height = popup.getHeight();
    // Eleven built-in systems and the two tunings just imported.
    ASSERT_EQ (popup.cells.size(), 13u);
    // Looks the cell up afresh on each call, because a deletion lays the cells out again and
    // earlier bounds would no longer apply. An unknown system gives an empty cell.
    const auto cellOf = [&] (int system) {
        for (const auto& c : popup.cells)
            if (c.systemIndex == system)
                return c;
        return core::TuningSystemPopup::Cell {};
    };
    // The delete mark is at the right end of a user tuning's cell, and 5 pixels in from the edge
    // at mid height lands on it. The rest of the cell is a pick.
    const auto mark = [&] (int system) { return P (cellOf (system).bounds.getRight() - 5, cellOf (system).bounds.getCentreY()); };

    // Left of the mark: a pick. On it: the question, and "Cancel" keeps it.
    popup.press (cellOf (other).bounds.getCentre());
    EXPECT_EQ (picks, (std::vector<int> { other }));
    popup.press (mark (other));
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), core::TuningSystemPopup::confirmTitle);
    EXPECT_TRUE (answerAlert (0));
    EXPECT_TRUE (otherFile.existsAsFile());
    EXPECT_EQ (popup.cells.size(), 13u);

    // "Delete": the files go, the grids close up in the same popup, no pick.
    popup.press (mark (other));
    EXPECT_TRUE (answerAlert (1));
    EXPECT_FALSE (otherFile.existsAsFile());
    EXPECT_FALSE (core::UserTuningLibrary::scalaCopyOf (otherFile).existsAsFile());
    EXPECT_EQ (popup.cells.size(), 12u);
    EXPECT_EQ (popup.getHeight(), height);
    // Still just the pick from the first press. Deleting a tuning that is not in use must leave
    // the current system alone.
    EXPECT_EQ (picks.size(), 1u);

    // The tuning in force: deleted, the first built-in system is picked.
    popup.press (mark (current));
    EXPECT_TRUE (answerAlert (1));
    // The popup reports the fallback through the same onPick as a user's choice, so its owner
    // needs no separate path for a deleted tuning.
    EXPECT_EQ (picks.back(), 0);
    EXPECT_FALSE (tuningFileOf (current).existsAsFile());
}

TEST (TuningPopup, PaintedAsItReads)
{
    const ScopedTempHome home ("halcyra-tunings");
    const int user = importTuning ("Painted tuning");
    core::TuningSystemPopup popup;
    popup.embedded = true;
    popup.onImport = [] {};
    popup.currentIndex = 2;
    popup.setSize (360, popup.preferredHeight());
    savePicture (popup, "halcyra-tuning-popup.png");
    const auto image = guitest::paintIntoImage (popup);
    const auto theme = core::CoreTheme::dark();
    // System 2 is the left cell of row 1, which covers y 78 to 107. Sampling at y 80, close to the
    // top edge, keeps clear of the text.
    EXPECT_TRUE (guitest::pixelIs (image, 20, 80, theme.accent, 2));   // system 2 selected (row 1, left)
    EXPECT_TRUE (guitest::pixelIs (image, 190, 80, theme.surface, 2)); // system 3 not
    EXPECT_TRUE (guitest::pixelIs (image, 180, 30, theme.panel, 2));   // the panel
    EXPECT_GT (guitest::inkPixels (image, popup.userHeaderBounds), 0);
    EXPECT_GT (hudtest::pixelsShowing (image, popup.importBounds.reduced (40, 6), theme.accent, 60), 0);
    // A user tuning's cell carries its mark.
    for (auto c : popup.cells)
    {
        if (c.systemIndex != user)
            continue;
        // removeFromRight cuts the piece off the rectangle it is called on, which is why the loop
        // works on copies of the cells and not on references.
        EXPECT_GT (hudtest::pixelsShowing (image, c.bounds.removeFromRight (24).reduced (4), theme.textDim, 90), 0);
    }
}

TEST (TuningPopup, TheStripPicksClosesAndFallsBack)
{
    const ScopedTempHome home ("halcyra-tunings");
    const int user = importTuning ("Strip tuning");
    for (bool deleting : { false, true })
    {
        SCOPED_TRACE (deleting ? "host deletes at once" : "host keeps");
        StripRig rig (configOf ({ { 0, 1, 4, 0x0F0, true, 0x5 } }), 0, deleting);
        // Painting the header normally sets this zone. The strip is not painted here, so the zone
        // is given by hand.
        rig.strip.tuningZone = { 500, 3, 170, 19 };
        rig.strip.showTuningPopup();
        auto* popup = rig.strip.getTuningPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getWidth(), 360);
        EXPECT_EQ (popup->getHeight(), popup->preferredHeight());
        EXPECT_TRUE (popup->embedded);
        EXPECT_TRUE ((bool) popup->onImport);
        juce::Component::SafePointer<juce::Component> alive (popup);
        for (const auto& c : popup->cells)
            if (c.systemIndex == user)
                popup->press (c.bounds.getCentre());
        EXPECT_EQ (rig.system, user);
        // The degree mask is dropped because its bits number the degrees of the old system and
        // mean nothing in the new one. The twelve-note custom mask stays, as do root, scale and
        // length.
        EXPECT_EQ (rig.processor.segments[0], (ScaleSequenceSegment { 0, 1, 4, 0x0F0, false, 0 }));
        EXPECT_EQ (rig.strip.getTuningPopup(), nullptr);
        EXPECT_EQ (alive == nullptr, deleting);

        // Escape closes; nothing is picked.
        rig.strip.showTuningPopup();
        rig.strip.getTuningPopup()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (rig.strip.getTuningPopup(), nullptr);
        EXPECT_EQ (rig.system, user);
    }

    // Without setSystemIndex the strip has no pill: showTuningPopup through a
    // tap never happens; without showPopup nothing opens.
    StripRig bare (configOf ({ { 0, 1, 4, -1, false, 0 } }));
    bare.strip.hooks.showPopup = nullptr;
    bare.strip.showTuningPopup();
    EXPECT_EQ (bare.strip.getTuningPopup(), nullptr);
}

TEST (TuningPopup, ImportClosesThePopupFromItsOwnCallback)
{
    for (bool deleting : { false, true })
    {
        SCOPED_TRACE (deleting ? "host deletes at once" : "host keeps");
        StripRig rig (configOf ({ { 0, 1, 4, -1, false, 0 } }), 0, deleting);
        int imports = 0;
        rig.strip.hooks.importTuning = [&] {
            // Runs inside the popup's own press, so in the second round the popup has already been
            // destroyed when the import starts.
            EXPECT_EQ (rig.strip.getTuningPopup(), nullptr) << "closed before the import";
            ++imports;
        };
        rig.strip.showTuningPopup();
        auto* popup = rig.strip.getTuningPopup();
        ASSERT_NE (popup, nullptr);
        popup->press (popup->importBounds.getCentre());
        EXPECT_EQ (imports, 1);
        EXPECT_EQ (rig.host.hides, 1);
    }
}

TEST (TuningPopup, DeletingTheSystemInForceFallsBackToTheFirst)
{
    const ScopedTempHome home ("halcyra-tunings");
    const int user = importTuning ("Falls back");
    // Fetched while the tuning still exists, because the search goes by the name stored in the
    // file and would find nothing afterwards.
    const auto file = tuningFileOf (user);
    PanelRig rig;
    // The segment gets a degree mask so that the fallback can be seen to go through a full change
    // of system, which drops it.
    setScaleState (*rig.processor, user, { { 0, 0, 4, -1, true, 0x15 } });
    rig.strip().refresh();
    rig.strip().tuningZone = { 500, 3, 170, 19 };
    rig.strip().showTuningPopup();
    auto* popup = rig.strip().getTuningPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->currentIndex, user);
    for (const auto& c : popup->cells)
        if (c.systemIndex == user)
            popup->press ({ c.bounds.getRight() - 4, c.bounds.getCentreY() });
    // The popup stays open behind the question. It is the answer that deletes the tuning, switches
    // the processor to system 0 and closes the popup.
    EXPECT_TRUE (answerAlert (1));
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (rig.processor->scaleManager.systemIndex.load(), 0);
    EXPECT_FALSE (sequenceOf (*rig.processor)[0].hasCustomDegreeMask);
    EXPECT_EQ (rig.strip().getTuningPopup(), nullptr);
    // The list of systems on offer must no longer hold the deleted tuning's index.
    const auto visible = core::UserTuningLibrary::get().visibleIndices();
    EXPECT_EQ (std::count (visible.begin(), visible.end(), user), 0);
}

TEST (TuningPopup, RealWindowFocusAndEscape)
{
    Window w;
    auto& e = *w.editor;
    // A native window is needed for real keyboard focus. A component without one cannot hold it.
    auto* peer = guitest::showInWindow (e);
    ASSERT_NE (peer, nullptr);
    auto& strip = w.editor->getScaleStrip().getStrip();
    ASSERT_FALSE (strip.tuningZone.isEmpty()) << "the header was painted";
    // The editor's tick hands the strip its sequence (a loaded machine may
    // not have run one yet).
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! strip.config.segments.empty(); }));

    strip.showTuningPopup();
    auto* popup = strip.getTuningPopup();
    ASSERT_NE (popup, nullptr);
    juce::Component::SafePointer<juce::Component> alive (popup);
    EXPECT_TRUE (popup->hasKeyboardFocus (false));
    // The key goes in through the window's peer and not straight to the popup, so it arrives
    // wherever the focus is. That makes this a test of the focus as well as of the key.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
    EXPECT_EQ (guitest::childNamed (e.getContent(), "scaleBackdrop"), nullptr);

    // The segment editor has no keys: the backdrop holds the focus for Escape.
    strip.showSegmentEditor (0);
    // Held as a SafePointer from the start, because the editor's layer may delete the component
    // from the message loop while the test is waiting.
    juce::Component::SafePointer<juce::Component> editor (strip.getSegmentEditor());
    ASSERT_NE (editor, nullptr);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return editor == nullptr; }));
}

//==============================================================================
// The Scala import chooser

TEST (ScalaChooser, AGoodFileImportsAndIsSelected)
{
    const ScopedTempHome home ("halcyra-scala");
    const auto folder = home.home.getChildFile ("scales");
    folder.createDirectory();
    // No description: the tuning is named after the file as the user sees it.
    const auto scl = writeFile (folder, "my scale.scl", "! my scale.scl\n\n 5\n!\n 240.\n 480.\n 720.\n 960.\n 2/1\n");

    PanelRig rig;
    setScaleState (*rig.processor, 0, { { 0, 1, 4, 0x3, true, 0x7 } });
    rig.strip().refresh();
    // Neither an index nor the -1 of a cancelled chooser, so the checks below can tell when the
    // callback has not run.
    int reported = -99;
    // Calls the result handler directly, so no native file dialog opens. The callback has run by
    // the time the call returns, as the checks below read its result at once.
    core::TuningImportChooser::handleResult (juce::URL (scl), [&] (int i) {
        reported = i;
        rig.strip().importResult (i);
    });
    EXPECT_EQ (modalAlert(), nullptr);
    ASSERT_GE (reported, core::kNumBuiltInSystems);
    EXPECT_EQ (juce::String (core::getMusicalSystem (reported).name), "my scale");
    EXPECT_EQ (core::getMusicalSystem (reported).tuning.degreeCount, 5);
    EXPECT_EQ (core::getMusicalSystem (reported).tuning.refKey, 69) << "no keyboard map";
    EXPECT_EQ (rig.processor->scaleManager.systemIndex.load(), reported);
    // Selecting the import follows the same rule as a pick in the popup: the degree mask goes and
    // the custom mask stays.
    EXPECT_EQ (sequenceOf (*rig.processor)[0], (ScaleSequenceSegment { 0, 1, 4, 0x3, false, 0 }));

    // The base name of a location that is not a file, unescaped.
    EXPECT_EQ (core::TuningImportChooser::baseNameOf (juce::URL ("http://example.com/dir/my%20scale.scl")), "my scale");
    EXPECT_EQ (core::TuningImportChooser::baseNameOf (juce::URL (scl)), "my scale");
}

TEST (ScalaChooser, AKeyboardMapBesideItIsPaired)
{
    const ScopedTempHome home ("halcyra-scala");
    const auto folder = home.home.getChildFile ("scales");
    folder.createDirectory();
    const auto scl = writeFile (folder, "mapped.scl", sevenNotes ("Mapped scale", "11/9"));
    // The seven header values are map size, first key, last key, middle key, reference key, its
    // frequency and the octave degree. The tuning's reference key comes from the middle key, 62,
    // and not from the 69 that belongs to the 440 Hz.
    writeFile (folder, "mapped.kbm", "0\n0\n127\n62\n69\n440.0\n0\n");
    const auto outcome = core::TuningImportChooser::importFrom (juce::URL (scl));
    ASSERT_GE (outcome.systemIndex, core::kNumBuiltInSystems) << outcome.error;
    EXPECT_EQ (core::getMusicalSystem (outcome.systemIndex).tuning.refKey, 62);

    // A folder of that name is no map; a map the importer refuses is shown.
    const auto plainScl = writeFile (folder, "plain.scl", sevenNotes ("Plain scale", "13/11"));
    folder.getChildFile ("plain.kbm").createDirectory();
    const auto plain = core::TuningImportChooser::importFrom (juce::URL (plainScl));
    EXPECT_GE (plain.systemIndex, core::kNumBuiltInSystems);
    EXPECT_EQ (core::getMusicalSystem (plain.systemIndex).tuning.refKey, 69);

    const auto badScl = writeFile (folder, "badmap.scl", sevenNotes ("Bad map scale", "14/11"));
    // Just three of the seven header values. The scale beside it is a valid one, so the failure
    // can only come from the map, and the import is refused as a whole instead of going on without
    // it.
    writeFile (folder, "badmap.kbm", "0\n0\n127\n");
    const auto bad = core::TuningImportChooser::importFrom (juce::URL (badScl));
    EXPECT_LT (bad.systemIndex, 0);
    EXPECT_EQ (bad.error, "Not a .kbm file: fewer than 7 header values");
}

TEST (ScalaChooser, ARefusedFileShowsTheImportersMessage)
{
    const ScopedTempHome home ("halcyra-scala");
    const auto folder = home.home.getChildFile ("scales");
    folder.createDirectory();
    juce::String huge;
    huge.preallocateBytes (core::scala_detail::kMaxTextBytes + 8);
    // Starts with a complete, valid scale and is then filled up with comment lines until it passes
    // the limit. Its size is therefore the one thing wrong with it, and the size message is the
    // one to expect.
    huge << "big\n 1\n 2/1\n";
    while ((size_t) huge.getNumBytesAsUTF8() <= core::scala_detail::kMaxTextBytes)
        huge << "! padding padding padding padding padding padding padding padding\n";
    const struct
    {
        const char* file;
        juce::String text;
        juce::String message;
    } cases[] = {
        { "comments.scl", "! only comments\n! here\n", "Not a Scala file: missing description / count" },
        { "empty.scl", "", "Not a Scala file: missing description / count" },
        { "huge.scl", huge, core::scala_detail::kScaleTooLarge },
        { "nopitch.scl", "desc\n 0\n", "Scale has no pitches" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto f = writeFile (folder, c.file, c.text);
        const auto outcome = core::TuningImportChooser::importFrom (juce::URL (f));
        EXPECT_LT (outcome.systemIndex, 0);
        EXPECT_EQ (outcome.error, c.message);

        // The handler shows the message and still reports the failure.
        int reported = 0;
        core::TuningImportChooser::handleResult (juce::URL (f), [&] (int i) { reported = i; });
        // The failure is reported while the alert is still open, so the caller does not have to
        // wait for the user to dismiss it.
        EXPECT_LT (reported, 0);
        auto* alert = modalAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), core::TuningImportChooser::failureTitle);
        EXPECT_EQ (alert->getNumButtons(), 1);
        // Dismissed before the next case, since an alert left open would be taken for that case's
        // own.
        EXPECT_TRUE (answerAlert (0));
    }

    // Cancelled: -1, no alert, nothing changes.
    int reported = 0;
    core::TuningImportChooser::handleResult (juce::URL(), [&] (int i) { reported = i; });
    EXPECT_EQ (reported, -1);
    EXPECT_EQ (modalAlert(), nullptr);
    // A cancelled import must leave the segment's degree mask in place, so nothing is written and
    // the system stays.
    StripRig rig (configOf ({ { 0, 1, 4, -1, true, 3 } }));
    rig.strip.importResult (-1);
    EXPECT_EQ (rig.pushes, 0);
    EXPECT_EQ (rig.system, 0);
}

//==============================================================================
// The chord popup

TEST (ChordPopup, OptionsAndSlidersAsATable)
{
    // Options start at x 70 and end at 426, leaving 356. Three with gaps of 4 are (356 - 8) / 3 =
    // 116 wide, and eight are (356 - 28) / 8 = 41, so the last of eight starts at 70 + 7 * 45 =
    // 385.
    EXPECT_EQ (core::ChordSettingsPopup::optionBounds (440, 0, 0), R (70, 46, 116, 30));
    EXPECT_EQ (core::ChordSettingsPopup::optionBounds (440, 0, 2).getRight(), 426);
    EXPECT_EQ (core::ChordSettingsPopup::optionBounds (440, 1, 7), R (385, 82, 41, 30));

    const auto optionCentre = [] (int r, int k) {
        return core::ChordSettingsPopup::optionBounds (440, r, k).getCentre().toFloat();
    };
    const struct
    {
        const char* what;
        juce::Point<float> at;
        // Tests just the fields the press should set. Options count from 0 while the values may be
        // shifted: EVERY option 4 is 5, and octave option 0 is -1.
        std::function<bool (const core::ChordSettings&)> holds;
    } cases[] = {
        { "mode SEG", optionCentre (0, 2), [] (const core::ChordSettings& s) { return s.mode == 2; } },
        { "EVERY 5 also switches to BAR", optionCentre (1, 4), [] (const core::ChordSettings& s) { return s.every == 5 && s.mode == 1; } },
        { "voicing 4THS", optionCentre (2, 2), [] (const core::ChordSettings& s) { return s.voicing == 2; } },
        { "strum 1/8T resets its state", optionCentre (3, 7), [] (const core::ChordSettings& s) { return s.strum == 7 && s.strumState == -1; } },
        { "direction RND", optionCentre (4, 3), [] (const core::ChordSettings& s) { return s.direction == 3; } },
        { "octave +2", optionCentre (5, 3), [] (const core::ChordSettings& s) { return s.octave == 2; } },
        { "octave -1", optionCentre (5, 0), [] (const core::ChordSettings& s) { return s.octave == -1; } },
        { "level at its start", { 70.0f, 270.0f }, [] (const core::ChordSettings& s) { return s.level == 0.0f; } },
        { "level half way", { 70.0f + 178.0f, 270.0f }, [] (const core::ChordSettings& s) { return s.level == 0.5f; } },
        { "sustain past its end", { 425.0f, 306.0f }, [] (const core::ChordSettings& s) { return s.sustain == 1.0f; } },
    };
    for (const auto& c : cases)
    {
        core::ChordSettingsPopup popup;
        // Set to something other than -1, so that the reset caused by a new strum value can be
        // seen.
        popup.settings.strumState = 3;
        int changes = 0;
        popup.onChange = [&] (const core::ChordSettings& s) {
            ++changes;
            EXPECT_TRUE (c.holds (s)) << c.what;
        };
        popup.press (c.at);
        // A press that changes two fields, such as EVERY with its switch to BAR, must still report
        // once, with both changes in the same settings.
        EXPECT_EQ (changes, 1) << c.what;
        EXPECT_TRUE (c.holds (popup.settings)) << c.what;
    }

    // Presses in the gaps, the margins and between the rows change nothing.
    core::ChordSettingsPopup popup;
    int changes = 0;
    popup.onChange = [&] (const core::ChordSettings&) { ++changes; };
    // Options cover x 70 to 426 and the first row y 46 to 76. The points are left of the labels,
    // just past the right end, in the gap between 186 and 190, between two rows, and in the title.
    for (const auto at : { juce::Point<float> (13.0f, 60.0f), { 427.0f, 60.0f }, { 188.0f, 60.0f }, { 100.0f, 78.0f }, { 100.0f, 20.0f } })
        popup.press (at);
    EXPECT_EQ (changes, 0);

    // A drag from LEVEL over the SUSTAIN row keeps moving LEVEL.
    popup.press ({ 70.0f, 270.0f });
    // The press decides which slider moves, and the drag then uses just the x: 89 of 356 pixels is
    // 0.25. The y of 310 lies in the other row and must not matter.
    popup.dragTo ({ 70.0f + 89.0f, 310.0f });
    EXPECT_EQ (popup.settings.level, 0.25f);
    // The value the popup starts with, unchanged by a drag that crossed its row.
    EXPECT_EQ (popup.settings.sustain, 0.82f);
    EXPECT_EQ (core::ChordSettingsPopup::valueText (0.0f, false), "0%");
    EXPECT_EQ (core::ChordSettingsPopup::valueText (0.999f, true), "HOLD");
    EXPECT_EQ (core::ChordSettingsPopup::valueText (0.999f, false), "100%");
    EXPECT_EQ (core::ChordSettingsPopup::optionText (5, 3), "+2");
    EXPECT_EQ (core::ChordSettingsPopup::optionText (5, 1), "0");
    EXPECT_TRUE (popup.getWantsKeyboardFocus());
}

TEST (ChordPopup, OnlyWithTheChordHooksAndFollowingTheModeZone)
{
    StripRig rig (configOf ({ { 0, 1, 4, -1, false, 0 } }));
    rig.strip.chordSummaryZone = { 200, 3, 100, 19 };
    rig.strip.showChordPopup();
    // The zone was set by hand above, so the lack of the two chord hooks is what keeps the popup
    // from opening.
    EXPECT_EQ (rig.strip.getChordPopup(), nullptr) << "no chord hooks";

    core::ChordSettings inHost;
    inHost.voicing = 3;
    rig.strip.hooks.getChordSettings = [&] { return inHost; };
    rig.strip.hooks.setChordSettings = [&] (const core::ChordSettings& s) { inHost = s; };
    rig.strip.showChordPopup();
    auto* popup = rig.strip.getChordPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getBounds().getWidth(), 440);
    EXPECT_EQ (popup->getHeight(), 342);
    // The popup works on a copy of the settings, filled from the hook when it opens.
    EXPECT_EQ (popup->settings.voicing, 3);
    popup->press (core::ChordSettingsPopup::optionBounds (440, 4, 1).getCentre().toFloat());
    EXPECT_EQ (inHost.direction, 1);

    // The header's mode zone cycles the mode into the open popup.
    guitest::paintIntoImage (rig.strip); // lays the zones out
    ASSERT_FALSE (rig.strip.chordModeZone.isEmpty());
    rig.strip.pointerDown (rig.strip.chordModeZone.getCentre().toFloat(), 0, juce::Time::getMillisecondCounterHiRes() + 1000.0);
    EXPECT_EQ (inHost.mode, 1);
    // The strip has to update the open popup's copy as well as the host. Otherwise the next press
    // in the popup would write the old mode back.
    EXPECT_EQ (popup->settings.mode, 1);

    savePicture (*popup, "halcyra-chord-popup.png");
    const auto picture = guitest::paintIntoImage (*popup);
    const auto theme = core::CoreTheme::dark();
    // MODE BAR is current now; the EVERY row is no longer dimmed.
    EXPECT_TRUE (guitest::pixelIs (picture, core::ChordSettingsPopup::optionBounds (440, 0, 1).getX() + 8, 50, theme.accent, 2));
    popup->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (rig.strip.getChordPopup(), nullptr);
}
