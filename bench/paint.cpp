// The cost of a frame of the window: the editor painted off-screen into a
// software image, as the window's peer paints it without OpenGL.
//
// For each scene (the default parameters, and a storm: thunder and rain at
// their highest) the processor renders 30 s of its world first, so the
// field shows a full trace; then, at each window size (1200x700, 1600x1000,
// 2560x1440), a few hundred frames are painted while the world plays on.
// Between two frames the program does what the running application does in
// one canvas period: it plays that much audio, ticks the canvas, and every
// other frame the rail and the editor's refresh, all in simulated time so
// that every run sees the same frames. It prints the median and the worst
// milliseconds per frame of the whole window; then, in a second pass of as
// many frames, of each view painted on its own (canvas, rail, strip, top
// bar), with the canvas's own phase clock.
//   halcyra_bench_paint [frames]
// The editor must be showing for its canvas to tick, so the program needs a
// display: bench/paint runs it under a private Xvfb.
//
// halcyra_bench_paint --case SCENE WIDTHxHEIGHT FRAMES paints one case for
// bench/paint --instructions, which counts the instructions of the measured
// frames (paintbench::measuredFrame) under callgrind.
// halcyra_bench_paint --snapshot SCENE WIDTHxHEIGHT FILE.png writes the
// window after the warm-up frames, to compare the pictures of two builds.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
bool prepareTestDisplay(); // tests/gui_display.cpp

namespace paintbench
{
constexpr double rate = 48000.0;
constexpr int warmFrames = 30;

struct Size
{
    int width, height;
};
const Size sizes[] = { { 1200, 700 }, { 1600, 1000 }, { 2560, 1440 } };
const char* const scenes[] = { "default", "storm" };

double msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

// A processor whose world has played 30 s of the scene, with its editor
// open on the display and stepped in simulated time.
struct Rig
{
    explicit Rig (const std::string& scene)
    {
        processor.reset (dynamic_cast<HalcyraProcessor*> (createPluginFilter()));
        auto& p = *processor;
        p.running.store (true);
        p.world.seedRequest.store (0x5EEDull);
        if (scene == "storm")
            for (const char* id : { "windStorm", "rainCell", "climate" })
                if (auto* param = p.apvts.getParameter (id))
                    param->setValueNotifyingHost (1.0f);
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
        for (int64_t done = 0; done < (int64_t) (30.0 * rate); done += blockSize)
            p.processBlock (buffer, midi);

        editor.reset (dynamic_cast<HalcyraEditor*> (p.createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The views' own timers stay off: the frames step them by hand.
        auto& canvas = editor->getCanvas();
        canvas.stopTimer();
        editor->getRail().stopTimer();
        // The canvas's phase clock reads real time while it paints; its
        // animation runs on the simulated clock.
        canvas.setClock ([this] { return painting ? juce::Time::getMillisecondCounterHiRes() : simulatedMs; });
        editor->getRail().setClock ([this] { return simulatedMs; });
        // So is the window's paint ledger: the frame clock keeps the rate
        // the canvas asks for, whatever painting costs on this machine.
        if (auto* ledger = halc::PaintLedger::of (canvas))
            ledger->clock = [this] { return simulatedMs; };
    }

    ~Rig()
    {
        editor->removeFromDesktop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    void setSize (Size s)
    {
        editor->setSize (s.width, s.height);
        image = juce::Image (juce::Image::RGB, s.width, s.height, true, juce::SoftwareImageType());
    }

    // What the application does in one canvas period.
    void step()
    {
        auto& canvas = editor->getCanvas();
        const int period = 1000 / std::max (1, canvas.fps);
        simulatedMs += period;
        for (int left = (int) (period * rate / 1000.0); left > 0; left -= blockSize)
        {
            buffer.setSize (2, std::min (left, blockSize), false, false, true);
            processor->processBlock (buffer, midi);
        }
        canvas.timerCallback();
        if (++frame % 2 == 0)
        {
            editor->getRail().timerCallback();
            editor->refreshTick();
        }
    }

    static constexpr int blockSize = 512;
    std::unique_ptr<HalcyraProcessor> processor;
    std::unique_ptr<HalcyraEditor> editor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Image image;
    double simulatedMs = 100000.0;
    bool painting = false;
    int frame = 0;
};

// The whole window, as the peer paints it.
__attribute__ ((noinline)) void measuredFrame (Rig& rig)
{
    juce::Graphics g (rig.image);
    rig.editor->paintEntireComponent (g, true);
}

void paintWindow (Rig& rig)
{
    juce::Graphics g (rig.image);
    rig.editor->paintEntireComponent (g, true);
}

// One child of the content painted on its own, as its parent would paint it.
void paintView (juce::Graphics& g, const juce::Component& content, juce::Component& child)
{
    if (! child.isVisible())
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (content.getTransform());
    g.setOrigin (content.getPosition());
    if (g.reduceClipRegion (child.getBounds()))
    {
        g.setOrigin (child.getPosition());
        child.paintEntireComponent (g, false);
    }
}

struct Stat
{
    std::vector<double> ms;
    void add (double v) { ms.push_back (v); }
    double median() const
    {
        if (ms.empty())
            return 0.0;
        auto sorted = ms;
        std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }
    double worst() const { return ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end()); }
    std::string text() const
    {
        char s[48];
        std::snprintf (s, sizeof (s), "%6.2f /%6.2f", median(), worst());
        return s;
    }
};

enum View
{
    canvasView,
    railView,
    stripView,
    topBarView,
    numViews
};
const char* const viewNames[numViews] = { "canvas", "rail", "strip", "top bar" };

struct Result
{
    Stat window;
    Stat views[numViews];
    Stat phases[WorldCanvas::numPhases];
    int rows = 0, particles = 0;
};

Result measure (Rig& rig, Size size, int frames)
{
    Result r;
    rig.setSize (size);
    auto& canvas = rig.editor->getCanvas();
    for (int i = 0; i < warmFrames; ++i)
    {
        rig.step();
        paintWindow (rig);
    }

    // The whole window.
    for (int i = 0; i < frames; ++i)
    {
        rig.step();
        const auto t0 = std::chrono::steady_clock::now();
        measuredFrame (rig);
        r.window.add (msSince (t0));
    }
    r.rows = canvas.rowCount;
    r.particles = (int) canvas.particles.size();

    // Each view on its own, with the canvas's phase clock on.
    const auto& content = rig.editor->getContent();
    std::vector<juce::Component*> topBar;
    for (auto* child : content.getChildren())
        if (child != &canvas && child != &rig.editor->getRail() && child != &rig.editor->getScaleStrip()
            && child->isVisible() && child->getY() < 44)
            topBar.push_back (child);
    canvas.paintStatsOn = true;
    canvas.paintStatsPath = {};
    for (int i = 0; i < frames; ++i)
    {
        rig.step();
        juce::Graphics g (rig.image);
        const auto timed = [&] (View v, auto&& paint) {
            const auto t0 = std::chrono::steady_clock::now();
            paint();
            r.views[v].add (msSince (t0));
        };
        canvas.statFrames = 0; // never a report: the phases are read here
        std::fill (std::begin (canvas.phaseMs), std::end (canvas.phaseMs), 0.0);
        rig.painting = true;
        timed (canvasView, [&] { paintView (g, content, canvas); });
        rig.painting = false;
        for (int ph = 0; ph < WorldCanvas::numPhases; ++ph)
            r.phases[ph].add (canvas.phaseMs[ph]);
        timed (railView, [&] { paintView (g, content, rig.editor->getRail()); });
        timed (stripView, [&] { paintView (g, content, rig.editor->getScaleStrip()); });
        timed (topBarView, [&] {
            for (auto* child : topBar)
                paintView (g, content, *child);
        });
    }
    canvas.paintStatsOn = false;
    return r;
}

int runAll (int frames)
{
    std::printf ("Milliseconds per frame, median / worst, of %d frames (software image, one thread)\n\n", frames);
    std::vector<std::pair<std::string, Result>> results;
    for (const char* scene : scenes)
    {
        Rig rig (scene);
        for (const auto size : sizes)
        {
            auto r = measure (rig, size, frames);
            char label[64];
            std::snprintf (label, sizeof (label), "%-8s %4dx%-4d", scene, size.width, size.height);
            std::printf ("%s window %s   rows %d particles %d\n", label, r.window.text().c_str(), r.rows, r.particles);
            std::fflush (stdout);
            results.emplace_back (label, std::move (r));
        }
    }

    std::printf ("\n%-18s %-15s", "scene    size", "window");
    for (const char* v : viewNames)
        std::printf (" %-15s", v);
    std::printf ("\n");
    for (const auto& [label, r] : results)
    {
        std::printf ("%-18s %-15s", label.c_str(), r.window.text().c_str());
        for (const auto& v : r.views)
            std::printf (" %-15s", v.text().c_str());
        std::printf ("\n");
    }

    std::printf ("\nCanvas phases (painted on its own), median / worst ms\n%-18s", "scene    size");
    for (const char* name : WorldCanvas::phaseNames)
        std::printf (" %-15s", name);
    std::printf ("\n");
    for (const auto& [label, r] : results)
    {
        std::printf ("%-18s", label.c_str());
        for (const auto& ph : r.phases)
            std::printf (" %-15s", ph.text().c_str());
        std::printf ("\n");
    }
    return 0;
}

// One case for the instruction count: warm-up frames, then `frames`
// measured ones.
int runCase (const std::string& scene, Size size, int frames)
{
    Rig rig (scene);
    rig.setSize (size);
    for (int i = 0; i < warmFrames; ++i)
    {
        rig.step();
        paintWindow (rig);
    }
    for (int i = 0; i < frames; ++i)
    {
        rig.step();
        measuredFrame (rig);
    }
    std::printf ("rows %d particles %d\n", rig.editor->getCanvas().rowCount, (int) rig.editor->getCanvas().particles.size());
    return 0;
}

// The window after the warm-up frames, as a PNG (to compare pictures
// between two builds: the frames are the same in every run).
int snapshot (const std::string& scene, Size size, const juce::File& file)
{
    Rig rig (scene);
    rig.setSize (size);
    for (int i = 0; i < warmFrames; ++i)
    {
        rig.step();
        paintWindow (rig);
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (rig.image, out) ? 0 : 1;
}
} // namespace paintbench

int main (int argc, char** argv)
{
    using namespace paintbench;
    char pattern[] = "/tmp/halcyra-bench-home-XXXXXX";
    if (const char* home = mkdtemp (pattern))
        setenv ("HOME", home, 1); // the processor seeds its presets into the user's folder
    setenv ("OL_HALCYRA_NOGL", "1", 1);
    if (! prepareTestDisplay())
    {
        std::fprintf (stderr, "halcyra_bench_paint: no display (bench/paint runs it under Xvfb)\n");
        return 1;
    }

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceSystem;
        if (argc == 5 && std::string (argv[1]) == "--snapshot")
        {
            Size size {};
            if (std::sscanf (argv[3], "%dx%d", &size.width, &size.height) != 2)
                return 2;
            result = snapshot (argv[2], size, juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
        }
        else if (argc == 5 && std::string (argv[1]) == "--case")
        {
            Size size {};
            if (std::sscanf (argv[3], "%dx%d", &size.width, &size.height) != 2)
                return 2;
            result = runCase (argv[2], size, std::max (1, std::atoi (argv[4])));
        }
        else
            result = runAll (argc > 1 ? std::max (1, std::atoi (argv[1])) : 300);
    }
    juce::File (pattern).deleteRecursively();
    return result;
}
