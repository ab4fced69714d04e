// The scale strip panel on a processor: edits reach the processor's
// sequence only on release and travel in the saved state, the system and
// the lit notes come from the processor, the theme colours the segments, the
// host-follow badge and the clicks it takes away, the editor's tick and popup
// layer, one real click through the window, and edits while the audio thread
// plays.
#include "EditorTestSupport.h"
#include "HostSupport.h"
#include "HudTestSupport.h"
#include "hud/Theme.h"
#include "music/MusicalSystems.h"
#include "strip/ScaleStripView.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using edtest::makeProcessor;

std::vector<core::ScaleSequenceSegment> sequenceOf (HalcyraProcessor& p)
{
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    return p.scaleManager.sequencer.segments;
}

void setSequence (HalcyraProcessor& p, std::vector<core::ScaleSequenceSegment> segments)
{
    const juce::SpinLock::ScopedLockType lock (p.stateLock);
    p.scaleManager.sequencer.segments = std::move (segments);
}

int systemWithSteps (int steps)
{
    for (int i = 0; i < core::kNumBuiltInSystems; ++i)
        if (core::getMusicalSystem (i).tuning.degreeCount == steps)
            return i;
    return -1;
}

// The view is 840 x 92, as in a 1200 x 700 window: boxes over 832 px.
constexpr int W = 840, H = 92;
} // namespace

TEST (StripPanel, AnEditReachesTheProcessorAndTheSavedState)
{
    auto p = makeProcessor();
    setSequence (*p, { { 9, 2, 4, -1, false, 0 }, { 0, 1, 4, -1, false, 0 } });
    ScaleStripView view (*p);
    view.setSize (W, H);
    auto& strip = view.getStrip();
    strip.refresh();
    ASSERT_EQ (strip.config.segments.size(), 2u);

    // Drag the first box's right edge (x 420, 104 px a bar) two bars right.
    strip.pointerDown ({ 420, 50 }, 0, juce::Time::getMillisecondCounterHiRes());
    strip.pointerDrag ({ 628, 50 }, 0);
    EXPECT_EQ (sequenceOf (*p)[0].lengthBars, 4) << "not before the release";
    strip.pointerUp (0);
    EXPECT_EQ (sequenceOf (*p)[0].lengthBars, 6);

    strip.addSegment();
    ASSERT_EQ (sequenceOf (*p).size(), 3u);
    EXPECT_EQ (sequenceOf (*p)[2], (core::ScaleSequenceSegment { 0, 1, 4, -1, false, 0 }));

    // The saved state carries the edit to another processor.
    auto other = makeProcessor();
    hosttest::restoreState (*other, hosttest::saveState (*p));
    EXPECT_EQ (sequenceOf (*other), sequenceOf (*p));

    // The system goes through the processor too.
    const int maqam = systemWithSteps (24);
    ASSERT_GT (maqam, 0);
    strip.hooks.setSystemIndex (maqam);
    EXPECT_EQ (p->scaleManager.systemIndex.load(), maqam);
    EXPECT_EQ (strip.hooks.getSystemIndex(), maqam);
    EXPECT_EQ (p->scaleManager.tuning.degreeCount, 24);
}

TEST (StripPanel, LitNotesAndTheTransportComeFromTheProcessor)
{
    auto p = makeProcessor();
    ScaleStripView view (*p);
    const auto& hooks = view.getHooks();

    juce::Colour colour;
    float level = -1.0f;
    p->voiceNotes[1].store (4);
    p->voiceLevels[1].store (0.05f);
    EXPECT_TRUE (hooks.isNoteLit (4, colour, level));
    EXPECT_FLOAT_EQ (level, 0.05f);
    EXPECT_EQ (colour, halc::Col::accent);
    p->voiceLevels[1].store (0.049f);
    EXPECT_FALSE (hooks.isNoteLit (4, colour, level));
    p->voiceLevels[1].store (1.3f);
    EXPECT_TRUE (hooks.isNoteLit (4, colour, level));
    EXPECT_FLOAT_EQ (level, 1.0f);
    // A slot past the voice count is never read.
    p->voiceNotes[6].store (9);
    p->voiceLevels[6].store (1.0f);
    EXPECT_FALSE (hooks.isNoteLit (9, colour, level));

    // Degrees count from the tuning's reference key.
    const int refKey = p->scaleManager.tuning.refKey;
    p->voiceSteps[2].store (refKey + 2);
    p->voiceLevels[2].store (0.7f);
    EXPECT_TRUE (hooks.isDegreeLit (2, 24, colour, level));
    EXPECT_FLOAT_EQ (level, 0.7f);
    p->voiceSteps[2].store (refKey - 1);
    EXPECT_TRUE (hooks.isDegreeLit (23, 24, colour, level));

    p->playing.store (true);
    p->lensPositionBars.store (2.0);
    view.setSize (W, H);
    view.refresh();
    EXPECT_NEAR (view.getStrip().playheadPhase, 0.5f, 1e-6); // the default four bars
    EXPECT_EQ (view.getStrip().currentSegment, 0);
}

TEST (StripPanel, SegmentColoursFollowTheTheme)
{
    auto p = makeProcessor();
    ScaleStripView view (*p);
    halc::Col::apply (halc::Theme::builtIns()[0]);
    view.themeChanged();
    EXPECT_FALSE ((bool) view.getHooks().segmentColour);
    EXPECT_FALSE ((bool) view.getStrip().hooks.segmentColour);
    EXPECT_EQ (view.getStrip().colourOf (3), core::ScaleSequencerStrip::derivedColour (juce::Colour (0xFFFF3366u), 3));

    halc::Col::apply (halc::Theme::builtIns()[2]);
    view.themeChanged();
    ASSERT_TRUE ((bool) view.getStrip().hooks.segmentColour);
    EXPECT_EQ (view.getStrip().colourOf (3), core::ScaleSequencerStrip::derivedColour (halc::Col::accent, 3));
    EXPECT_NE (halc::Col::accent, juce::Colour (0xFFFF3366u));
    halc::Col::apply (halc::Theme::builtIns()[0]);
}

TEST (StripPanel, FollowingTheHostShowsTheBadgeAndTakesNoClicks)
{
    HalcyraEditor::registerTypefacesOnce();
    auto p = makeProcessor();
    ScaleStripView view (*p);
    view.setSize (W, H);
    view.setVisible (true);
    int closes = 0;
    const auto close = [&] { ++closes; };

    const auto badge = ScaleStripView::badgeBounds (W).toNearestInt();
    ASSERT_EQ (badge, juce::Rectangle<int> (345, 4, 150, 18));
    const auto accentPixels = [&] { return hudtest::pixelsShowing (guitest::paintIntoImage (view), badge, halc::Col::accent, 40); };
    EXPECT_EQ (accentPixels(), 0);

    p->scaleManager.followActive.store (true);
    view.refresh (close);
    view.refresh (close);
    EXPECT_EQ (closes, 1) << "the popups close once, when following begins";
    EXPECT_TRUE (view.isFollowingHost());
    EXPECT_GT (accentPixels(), 20) << "the badge's outline and text";
    EXPECT_NE (view.getComponentAt (juce::Point<int> (100, 50)), &view.getStrip());
    EXPECT_NE (view.getComponentAt (view.getStrip().getAddButton().getBounds().getCentre()), &view.getStrip().getAddButton());

    p->scaleManager.followActive.store (false);
    view.refresh (close);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (accentPixels(), 0);
    EXPECT_EQ (view.getComponentAt (juce::Point<int> (100, 50)), &view.getStrip());
}

//==============================================================================
// In the window

using edtest::Window;

TEST (StripPanel, TheEditorHostsTheStripItsTickAndItsPopups)
{
    Window w;
    auto& e = *w.editor;
    auto& view = e.getScaleStrip();
    EXPECT_EQ (guitest::childNamed (e.getContent(), "scaleStrip"), &view);
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.getStrip().getBounds(), view.getLocalBounds());

    // The tick brings the processor's sequence into the strip.
    setSequence (*w.processor, { { 2, 1, 3, -1, false, 0 }, { 5, 2, 5, -1, false, 0 } });
    ASSERT_TRUE (guitest::pumpUntil ([&] { return view.getStrip().config.segments.size() == 2; }));

    // "+" appends a segment in the processor.
    view.getStrip().getAddButton().triggerClick();
    ASSERT_TRUE (guitest::pumpUntil ([&] { return sequenceOf (*w.processor).size() == 3; }));
    EXPECT_EQ (sequenceOf (*w.processor)[2], (core::ScaleSequenceSegment { 5, 2, 5, -1, false, 0 }));

    // A popup of the strip goes over the editor's backdrop; a press on the
    // backdrop closes it and the strip ignores presses for a moment.
    auto& strip = view.getStrip();
    auto popup = std::make_unique<juce::Component> ("segmentEditor");
    popup->setSize (290, 340);
    juce::Component::SafePointer<juce::Component> alive (popup.get());
    ASSERT_TRUE (strip.openPopup (std::move (popup), core::ScaleSequencerStrip::PopupKind::segmentEditor,
                                  strip.getSegmentBounds (0).toNearestInt()));
    EXPECT_EQ (alive->getParentComponent(), &e.getContent());
    EXPECT_TRUE (e.getCanvas().glPaused);
    auto* backdrop = dynamic_cast<HalcyraEditor::PopupBackdrop*> (guitest::childNamed (e.getContent(), "scaleBackdrop"));
    ASSERT_NE (backdrop, nullptr);
    const double before = juce::Time::getMillisecondCounterHiRes();
    backdrop->pointerDown ({ 5.0f, 5.0f }, 0, 0.0);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return alive == nullptr; }));
    EXPECT_FALSE (strip.isPopupOpen (core::ScaleSequencerStrip::PopupKind::segmentEditor));
    EXPECT_GE (strip.gestures().lastPopupCloseMs, before);

    // Following the host takes an open popup off at the next tick.
    auto second = std::make_unique<juce::Component> ("segmentEditor");
    second->setSize (290, 340);
    juce::Component::SafePointer<juce::Component> secondAlive (second.get());
    ASSERT_TRUE (strip.openPopup (std::move (second), core::ScaleSequencerStrip::PopupKind::segmentEditor, {}));
    w.processor->scaleManager.followActive.store (true);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return secondAlive == nullptr; }));
    EXPECT_TRUE (view.isFollowingHost());
    w.processor->scaleManager.followActive.store (false);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! view.isFollowingHost(); }));
}

TEST (StripPanel, RealPointerEventsDragAnEdgeAndNothingWhileFollowing)
{
    Window w;
    auto& e = *w.editor;
    auto* peer = guitest::showInWindow (e);
    ASSERT_NE (peer, nullptr);
    auto& view = e.getScaleStrip();
    setSequence (*w.processor, { { 9, 2, 4, -1, false, 0 }, { 0, 1, 4, -1, false, 0 } });
    ASSERT_TRUE (guitest::pumpUntil ([&] { return view.getStrip().config.segments.size() == 2; }));

    guitest::PeerPointer pointer (*peer);
    // A press at `from`, a drag to `to` and the release there (view coordinates).
    const auto gesture = [&] (juce::Point<float> from, juce::Point<float> to) {
        const auto at = [&] (juce::Point<float> p) { return e.getLocalPoint (&view, p); };
        pointer.gesture (at (from), { at ((from + to) / 2.0f), at (to) }, 60);
    };

    // The first box's right edge, dragged one box width (4 bars) to the
    // right through a midpoint: 2 bars at the midpoint make 6 of 10, and
    // each move measures at the current total, so the 4 bars' width is 5
    // bars by then: 9.
    const auto box = view.getStrip().getSegmentBounds (0);
    const auto edge = box.getTopRight().translated (0.0f, 20.0f);
    gesture (edge, edge.translated (box.getWidth(), 0.0f));
    EXPECT_EQ (sequenceOf (*w.processor)[0].lengthBars, 9);

    // A tap in the second box selects it.
    const auto second = view.getStrip().getSegmentBounds (1).getCentre();
    gesture (second, second);
    EXPECT_EQ (view.getStrip().gestures().selectedSegment, 1);

    // Following the host: the same drag and a tap do nothing.
    w.processor->scaleManager.followActive.store (true);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return view.isFollowingHost(); }));
    const auto edgeNow = view.getStrip().getSegmentBounds (0).getTopRight().translated (0.0f, 20.0f);
    gesture (edgeNow, edgeNow.translated (-200.0f, 0.0f));
    const auto first = view.getStrip().getSegmentBounds (0).getCentre();
    gesture (first, first);
    EXPECT_EQ (sequenceOf (*w.processor)[0].lengthBars, 9);
    EXPECT_EQ (view.getStrip().gestures().selectedSegment, 1);
}

TEST (StripPanel, EditsWhileTheAudioThreadPlays_Thread)
{
    hosttest::Host host;
    host.prepare (48000.0, 256);
    auto& p = host.p();
    p.playing.store (true);
    ScaleStripView view (p);
    view.setSize (W, H);
    auto& strip = view.getStrip();
    const int maqam = systemWithSteps (24);

    std::atomic<bool> allFinite { true }, audioDone { false };
    std::atomic<int> played { 0 };
    int round = 0;
    hosttest::runWithMessageThread ({ hosttest::audioThread (host, 3000, allFinite, audioDone, played) }, [&] {
        if (audioDone.load())
            return;
        view.refresh();
        const int step = round++;
        switch (step % 4)
        {
            case 0:
                strip.addSegment();
                break;
            case 1:
                strip.pointerDown (strip.getSegmentBounds (0).getTopRight().translated (0, 10), 0, 1.0e9);
                strip.pointerDrag ({ 600, 50 }, 0);
                strip.pointerUp (0);
                break;
            case 2:
                strip.hooks.setSystemIndex (step % 8 == 2 ? maqam : 0);
                break;
            default:
                if (strip.config.segments.size() > 8)
                    strip.hooks.setConfig ({});
                break;
        }
        guitest::paintIntoImage (view); // reads the voice slots as the audio writes them
    });
    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (round, 3);
    EXPECT_EQ (played.load(), 3000);
}

TEST (StripPanel, LitDegreesReadTheReferenceKeyUnderTheLockWhileAHostRestores_Thread)
{
    auto p = makeProcessor();
    ScaleStripView view (*p);
    const auto& hooks = view.getHooks();
    const int maqam = systemWithSteps (24);
    ASSERT_GT (maqam, 0);

    // A state in each system; the host restores them on a thread of its own,
    // which changes the tuning and its reference key, while this thread
    // draws the lit degrees.
    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        hooks.setSystemIndex (i == 0 ? 0 : maqam);
        states[i] = hosttest::saveState (*p);
    }
    const int refKey = p->scaleManager.tuning.refKey;
    p->voiceSteps[0].store (refKey + 2);
    p->voiceLevels[0].store (1.0f);

    int reads = 0, lit = 0;
    hosttest::runWithMessageThread ({ [&p, &states] (const std::atomic<bool>& stop) {
                                        for (int i = 0; i < 300 && ! stop.load(); ++i)
                                            hosttest::restoreState (*p, states[i % 2]);
                                    } },
                                    [&] {
                                        juce::Colour colour;
                                        float level = 0.0f;
                                        for (int d = 0; d < 24; ++d)
                                            lit += hooks.isDegreeLit (d, 24, colour, level) ? 1 : 0;
                                        ++reads;
                                    });
    EXPECT_GT (reads, 0);
    EXPECT_EQ (lit, reads) << "one degree lit at each read";
    EXPECT_EQ (p->scaleManager.systemIndex.load(), maqam);
}
