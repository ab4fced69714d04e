#pragma once

// What painting costs the message thread across one window. The window's
// views paint on their own timers (the field canvas at its frame clock's
// rate, the rail and the strip at most 30 times a second), so judging the
// canvas's own paints alone would let the window as a whole keep the thread
// busy. Each view enters the time of its paints here; the canvas takes the
// whole sheet at each of its ticks and feeds its frame clock with it, and
// sets the window's pace: the rate the views that repaint on timers of
// their own follow, so a slower clock frees the thread for input.
//
// Message thread only: views enter their paints and read the pace from
// paint() and their timers, all on the message thread, so plain fields do.
// (The canvas, which may paint on the OpenGL thread, keeps its own atomic
// tally and enters it here from its tick.)

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace halc
{
class PaintLedger
{
public:
    enum View
    {
        canvas,
        rail,
        strip,
        topBar, // the top bar's widgets and the window's ground
        numViews
    };

    // The milliseconds of painting entered since the last take, by view.
    struct Sheet
    {
        double ms[numViews] = {};
        double total() const noexcept
        {
            double sum = 0.0;
            for (const double v : ms)
                sum += v;
            return sum;
        }
    };

    // Enters `ms` of painting by `view` (a negative or non-finite time
    // counts as nothing).
    void add (View view, double ms) noexcept
    {
        if (std::isfinite (ms) && ms > 0.0)
            sheet.ms[view] += ms;
    }

    // What was entered since the last take; starts a new sheet.
    Sheet take() noexcept
    {
        const Sheet s = sheet;
        sheet = {};
        return s;
    }

    // The canvas's frame rate, which the other animated views follow.
    void setPace (int framesPerSecond) noexcept { pace = std::max (1, framesPerSecond); }
    int getPace() const noexcept { return pace; }

    // The fastest rate a view that repaints on its own timer runs at.
    static constexpr int followerCeiling = 30;
    // The period of such a timer at the window's pace: never faster than
    // the canvas, nor than followerCeiling frames a second.
    static constexpr int followerPeriod (int pace) noexcept
    {
        return 1000 / std::max (1, std::min (pace, followerCeiling));
    }
    int followerPeriod() const noexcept { return followerPeriod (pace); }

    // Milliseconds of the high-resolution counter (tests give their own).
    std::function<double()> clock;
    double now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }

    // The component (the editor) that keeps the ledger of the views inside it.
    struct Keeper
    {
        virtual ~Keeper() = default;
        virtual PaintLedger& paintLedger() noexcept = 0;
    };
    // The ledger of the nearest keeper above `c`; null outside any.
    static PaintLedger* of (const juce::Component& c)
    {
        auto* keeper = c.findParentComponentOfClass<Keeper>();
        return keeper != nullptr ? &keeper->paintLedger() : nullptr;
    }

    // Times one paint of `c` (the scope it lives in) into its window's
    // ledger; does nothing outside a window that keeps one.
    class Timing
    {
    public:
        Timing (const juce::Component& c, View v) : ledger (of (c)), view (v), startMs (ledger ? ledger->now() : 0.0) {}
        ~Timing()
        {
            if (ledger != nullptr)
                ledger->add (view, ledger->now() - startMs);
        }
        Timing (const Timing&) = delete;
        Timing& operator= (const Timing&) = delete;

    private:
        PaintLedger* const ledger;
        const View view;
        const double startMs;
    };

private:
    Sheet sheet;
    int pace = followerCeiling;
};

// Runs `timer` at the period its window's pace allows (33 ms outside a
// window that keeps a ledger); restarts it only when the period changes.
inline void followPace (juce::Timer& timer, const juce::Component& view)
{
    const auto* ledger = PaintLedger::of (view);
    const int period = PaintLedger::followerPeriod (ledger ? ledger->getPace() : PaintLedger::followerCeiling);
    if (timer.getTimerInterval() != period)
        timer.startTimer (period);
}
} // namespace halc
