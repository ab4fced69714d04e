// The window's pace: what every view paints is weighed by the field
// canvas's frame clock, and the views that repaint on timers of their own
// follow the canvas's rate.
#include "EditorTestSupport.h"
#include "field/FrameClock.h"
#include "hud/PaintLedger.h"

#include <gtest/gtest.h>

#include <cmath>

using halc::PaintLedger;

TEST (PaintLedger, SheetsAddUpByViewAndStartAfreshAtEachTake)
{
    PaintLedger ledger;
    ledger.add (PaintLedger::canvas, 4.0);
    ledger.add (PaintLedger::rail, 2.5);
    ledger.add (PaintLedger::rail, 1.5);
    ledger.add (PaintLedger::strip, -3.0);          // nothing
    ledger.add (PaintLedger::topBar, std::nan ("")); // nothing
    ledger.add (PaintLedger::topBar, 0.5);
    const auto sheet = ledger.take();
    EXPECT_DOUBLE_EQ (sheet.ms[PaintLedger::canvas], 4.0);
    EXPECT_DOUBLE_EQ (sheet.ms[PaintLedger::rail], 4.0);
    EXPECT_DOUBLE_EQ (sheet.ms[PaintLedger::strip], 0.0);
    EXPECT_DOUBLE_EQ (sheet.ms[PaintLedger::topBar], 0.5);
    EXPECT_DOUBLE_EQ (sheet.total(), 8.5);
    EXPECT_DOUBLE_EQ (ledger.take().total(), 0.0);

    // Followers run at the canvas's rate, never faster than 30 a second.
    const struct
    {
        int pace, period;
    } table[] = { { 60, 33 }, { 48, 33 }, { 40, 33 }, { 30, 33 }, { 24, 41 }, { 20, 50 }, { 0, 1000 } };
    for (const auto& row : table)
    {
        ledger.setPace (row.pace);
        EXPECT_EQ (ledger.followerPeriod(), row.period) << row.pace;
    }
}

TEST (PaintLedger, TheWholeWindowsCostSlowsTheClockWhereTheCanvasAloneWouldNot)
{
    // A canvas that paints in 4 ms a frame beside a rail and a strip that
    // paint 7 ms each on their own timers, which follow the canvas's rate
    // up to 30 a second: at 60 canvas frames a second they paint on every
    // other frame. Returns the rate reached and the mean share of the time
    // the last 40 frames took.
    struct Outcome
    {
        int rate;
        double share;
    };
    const auto run = [] (halc::FrameClock& clock, PaintLedger& ledger, int frames, double viewMs, bool whole) {
        int rate = 60;
        double sinceFollower = 1000.0, spent = 0.0, elapsed = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            ledger.add (PaintLedger::canvas, 4.0);
            sinceFollower += 1000.0 / rate;
            if (sinceFollower >= ledger.followerPeriod())
            {
                sinceFollower = std::fmod (sinceFollower, (double) ledger.followerPeriod());
                ledger.add (PaintLedger::rail, viewMs);
                ledger.add (PaintLedger::strip, viewMs);
            }
            const auto sheet = ledger.take();
            const double tickMs = 0.5;
            if (i >= frames - 40)
            {
                spent += sheet.total() + tickMs;
                elapsed += 1000.0 / rate;
            }
            rate = clock.addFrame ((whole ? sheet.total() : sheet.ms[PaintLedger::canvas]) + tickMs, 60);
            ledger.setPace (rate);
        }
        return Outcome { rate, spent / elapsed };
    };

    halc::FrameClock own, whole;
    PaintLedger a, b;
    // Judged by the canvas's 4.5 ms alone, 60 frames a second look fine,
    // yet the window keeps the thread busy most of the time.
    const auto blind = run (own, a, 200, 7.0, false);
    EXPECT_EQ (blind.rate, 60);
    EXPECT_GT (blind.share, 0.6);
    // Judged whole, the canvas and its followers slow down until the
    // window's paints take at most half of the time.
    const auto judged = run (whole, b, 200, 7.0, true);
    EXPECT_EQ (judged.rate, 24);
    EXPECT_LE (judged.share, 0.5);
    // Quick followers again: the rate comes back.
    EXPECT_EQ (run (whole, b, 200, 0.5, true).rate, 60);
}

TEST (EditorPace, RailAndRefreshTimersFollowTheCanvasDownAndBackUp)
{
    // Each view in turn paints slowly while the canvas paints nothing: the
    // canvas steps down for the window's sake, and the rail's timer and the
    // editor's (which repaints the strip) follow; quick paints bring all
    // three back.
    edtest::Window w;
    auto& e = *w.editor;
    e.setSize (1200, 700);
    e.addToDesktop (0);
    e.setVisible (true);
    auto& canvas = e.getCanvas();
    auto& rail = e.getRail();
    double now = 1000.0, step = 0.0;
    canvas.setClock ([&now] { return now; });
    auto* ledger = PaintLedger::of (rail);
    ASSERT_NE (ledger, nullptr);
    ledger->clock = [&] { return now += step; }; // a timed paint costs one step

    juce::Component* views[] = { &rail, &e.getScaleStrip(), w.child ("wordmark") };
    for (auto* view : views)
    {
        ASSERT_NE (view, nullptr);
        SCOPED_TRACE (view->getName().toStdString());
        const auto frames = [&] (int n) {
            for (int i = 0; i < n; ++i)
            {
                guitest::paintIntoImage (*view);
                now += 1000.0 / canvas.fps;
                canvas.timerCallback();
                rail.timerCallback();
                e.refreshTick();
            }
        };
        step = 0.0;
        frames (80);
        EXPECT_EQ (canvas.fps, 60);
        EXPECT_EQ (rail.getTimerInterval(), 33);
        EXPECT_EQ (e.refreshPeriod(), 33);

        step = 30.0;
        frames (80);
        EXPECT_EQ (canvas.fps, 20);
        EXPECT_EQ (rail.getTimerInterval(), 50);
        EXPECT_EQ (e.refreshPeriod(), 50);

        step = 0.01;
        frames (80);
        EXPECT_EQ (canvas.fps, 60);
        EXPECT_EQ (rail.getTimerInterval(), 33);
        EXPECT_EQ (e.refreshPeriod(), 33);
    }
    e.removeFromDesktop();
}
