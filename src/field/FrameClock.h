#pragma once

// The field's frame rate under load. A frame costs the message thread its
// painting and its tick; while that cost takes more than half of the
// timer's period, input (presses, releases, drags) waits behind paints. So
// the clock steps down through a few rates, to 20 frames a second at the
// least, while frames cost more than half a period, and steps up again once
// frames are quick enough that half the faster period still covers them
// with room to spare. It judges the mean of the last few frames without the
// costliest, so one slow frame (a theme change, a resize) does not move it,
// while views that paint on every other frame (the window's other views
// repaint at most 30 times a second) weigh as much as they cost; after every
// step it waits until the frames it judges all ran at the new rate. It never
// runs faster than the canvas asks for (its ceiling).
//
// A plain model: it is fed the cost of each frame in milliseconds and never
// reads a clock itself.

#include <algorithm>

namespace halc
{
class FrameClock
{
public:
    // The rates the clock steps through, fastest first.
    static constexpr int rates[] = { 60, 48, 40, 30, 24, 20 };
    static constexpr int slowest = rates[sizeof (rates) / sizeof (rates[0]) - 1];

    // The timer period of a rate (whole milliseconds, as the timer takes it).
    static constexpr int periodOf (int fps) noexcept { return 1000 / fps; }

    // One frame's cost; returns the rate to run at under `ceiling`.
    int addFrame (double costMs, int ceiling) noexcept
    {
        recent[next] = costMs >= 0.0 && costMs < 1.0e6 ? costMs : 0.0; // a non-number or an endless cost counts as nothing
        next = (next + 1) % judged;
        if (seen < judged)
            ++seen;

        const int running = rate (ceiling);
        if (hold > 0)
            --hold;
        else if (seen == judged)
        {
            const double c = cost();
            if (c > busyShare * periodOf (running) && running > slowest)
                step (slower (running));
            else if (allowed < ceiling && c < quickShare * periodOf (faster (allowed)))
                step (faster (allowed));
        }
        return rate (ceiling);
    }

    // The rate to run at under `ceiling`, with no new frame to judge.
    int rate (int ceiling) const noexcept { return std::max (std::min (allowed, ceiling), std::min (ceiling, slowest)); }

    // The cost it judges: the mean of the last frames without the costliest
    // (ms).
    double cost() const noexcept
    {
        if (seen < 2)
            return seen > 0 ? recent[0] : 0.0;
        double sum = 0.0, most = 0.0;
        for (int i = 0; i < seen; ++i)
        {
            sum += recent[i];
            most = std::max (most, recent[i]);
        }
        return (sum - most) / (seen - 1);
    }

private:
    // The next rate of the table below / above `fps`.
    static int slower (int fps) noexcept
    {
        for (const int r : rates)
            if (r < fps)
                return r;
        return slowest;
    }
    static int faster (int fps) noexcept
    {
        int best = rates[0];
        for (const int r : rates)
            if (r > fps)
                best = r;
        return best;
    }
    void step (int fps) noexcept
    {
        allowed = fps;
        hold = judged;
    }

    static constexpr double busyShare = 0.5;   // of the period: above it, slower
    static constexpr double quickShare = 0.35; // of the faster period: below it, faster
    static constexpr int judged = 8;           // frames judged together

    int allowed = rates[0]; // the fastest rate the cost allows
    double recent[judged] = {};
    int next = 0, seen = 0;
    int hold = 0;
};
} // namespace halc
