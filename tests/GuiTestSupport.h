#pragma once

// Helpers of the window's tests: a component painted into an image with the
// software renderer and probed pixel by pixel, named children found, and a
// world whose trace ring holds hand-built rows instead of rendered audio.

#include "world/World.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

// Builds whose leak checker runs at exit. An OpenGL context leaks in the
// framework (JUCE 7.0.5 never frees its window's X visual) and in the
// driver, which is unloaded before the check can name its allocations: the
// OpenGL tests skip themselves there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALCYRA_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HALCYRA_LEAK_CHECKED 1
#endif

// The first line of a test on a real OpenGL context: such tests skip
// themselves where leaks are checked.
#if HALCYRA_LEAK_CHECKED
#define HALCYRA_SKIP_WHERE_GL_LEAKS() GTEST_SKIP() << "an OpenGL context leaks in the framework and the driver"
#else
#define HALCYRA_SKIP_WHERE_GL_LEAKS() (void) 0
#endif

namespace juce
{
// The Linux message loop's single step (JUCE's own test runners use it).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace guitest
{
// Runs the message loop for about `ms` milliseconds: posted jobs, timers,
// and the display's events (mapping, exposing, painting a window).
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    }
}

// Runs the message loop until `done` holds or `maxMs` milliseconds have
// passed; returns whether it held.
template <typename Condition>
inline bool pumpUntil (Condition done, int maxMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// `c` painted whole (children included) into a fresh image of its size.
inline juce::Image paintIntoImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// `c` shown in a resizable window of its own on the test display, once
// the display has mapped and painted it; its peer (null when it has none).
inline juce::ComponentPeer* showInWindow (juce::Component& c)
{
    c.addToDesktop (juce::ComponentPeer::windowIsResizable);
    c.setVisible (true);
    pumpMessages (150);
    return c.getPeer();
}

// With HALCYRA_TEST_PICTURES naming a folder, `c` painted as a PNG there,
// to be looked at.
inline void savePicture (juce::Component& c, const char* name)
{
    const char* folder = std::getenv ("HALCYRA_TEST_PICTURES");
    if (folder == nullptr)
        return;
    const auto f = juce::File (folder).getChildFile (name);
    f.deleteFile();
    juce::FileOutputStream out (f);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (paintIntoImage (c), out);
}

// Whether two colours agree in every channel within `tolerance`.
inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 0)
{
    const auto near = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
        && near (a.getBlue(), b.getBlue());
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 0)
{
    const auto got = image.getPixelAt (x, y);
    if (sameColour (got, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// How far apart two colours are: their channel differences summed.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
         + std::abs (a.getBlue() - b.getBlue());
}

// Pixels of `image` inside `area` whose alpha is above `alphaAbove`, as a
// measure of ink (the default counts more than a trace).
inline int inkPixels (const juce::Image& image, juce::Rectangle<int> area, int alphaAbove = 100)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > alphaAbove ? 1 : 0;
    return n;
}

// The left button pressed at `from`, moved through `via` and released at
// the last point, sent through the window's peer as the display sends them
// (points in the peer's component's coordinates; 50 ms between events).
// With no `via` points it is a click.
class PeerPointer
{
public:
    explicit PeerPointer (juce::ComponentPeer& p) : peer (p) {}

    void gesture (juce::Point<float> from, std::initializer_list<juce::Point<float>> via = {}, int settleMs = 30)
    {
        press (from);
        for (const auto& p : via)
            drag (p);
        release();
        pumpMessages (settleMs);
    }

    void click (juce::Point<float> at) { gesture (at); }

    // The steps of a gesture one by one: the pointer arrives and presses,
    // moves with the button down, lets go where it last was.
    void press (juce::Point<float> at)
    {
        send (at, {}, 0.0f);
        send (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f);
    }
    void drag (juce::Point<float> to) { send (to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f); }
    void release() { send (last, {}, 0.0f); }

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods, float pressure)
    {
        last = at;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, pressure, 0.0f, next());
    }

    juce::int64 next() { return (juce::int64) (t += 50.0); }

    juce::ComponentPeer& peer;
    double t = juce::Time::getMillisecondCounterHiRes();
    juce::Point<float> last;
};

// The dialog window on the desktop, if any (the settings dialog is the
// window's only kind).
inline juce::DialogWindow* openDialogWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            return window;
    return nullptr;
}

// The direct child of `parent` with this name, or null.
inline juce::Component* childNamed (const juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

// A world whose trace ring holds rows built by the test, published as the
// audio thread publishes them: one row per tick, ending at the newest
// rendered sample.
class TraceFixture
{
public:
    TraceFixture() : w (std::make_unique<halc::World>()) {}

    halc::World& world() { return *w; }

    // Appends `rows` as the ticks after the last one (the first call starts
    // at tick `firstTick`). More rows than the ring holds keep the newest.
    void append (const std::vector<halc::TraceRow>& rows, int64_t firstTick = 0)
    {
        const juce::SpinLock::ScopedLockType lock (w->traceLock);
        if (! w->traceStarted)
        {
            w->traceBegin = w->traceEnd = firstTick;
            w->traceStarted = true;
        }
        for (const auto& row : rows)
        {
            w->trace[(size_t) (w->traceEnd % halc::World::traceSize)] = row;
            ++w->traceEnd;
        }
        w->renderedSamples.store ((uint64_t) w->traceEnd * (uint64_t) halc::World::tickSamples);
    }

    // A quiet row with the day at `dayFrac` and the given wind and rain.
    static halc::TraceRow row (float dayFrac, float windLevel = 0.0f, float rainfall = 0.0f)
    {
        halc::TraceRow r;
        r.dayFrac = dayFrac;
        r.windLevel = windLevel;
        r.rainfall = rainfall;
        return r;
    }

private:
    std::unique_ptr<halc::World> w;
};
} // namespace guitest
