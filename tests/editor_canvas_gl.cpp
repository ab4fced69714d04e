// The field's OpenGL atmosphere: the frame state the canvas builds, its
// hand-over between threads, the pass drawing on a real context, the whole
// canvas in a scaled window, and the canvas leaving a software renderer.
#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "field/WorldCanvas.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <thread>

namespace
{
using Frame = halc::GlAtmosphere::FrameState;

WorldCanvas::Particle particle (int kind, float life = 1.0f)
{
    WorldCanvas::Particle p;
    p.kind = kind;
    p.x = 300.0f;
    p.y = 200.0f;
    p.life = life;
    p.maxLife = 1.0f;
    p.size = 2.0f;
    p.colour = juce::Colours::red;
    return p;
}
} // namespace

TEST (AtmosphereFrame, FromTheRowsTheLiveThunderAndTheParticles)
{
    const auto theme = halc::Theme::halcyra();
    const auto build = [&theme] (const halc::TraceRow& row, float liveFlash, float liveDistance,
                                 const std::vector<WorldCanvas::Particle>& particles) {
        WorldCanvas::AtmosphereInputs in;
        in.newest = in.heard = &row;
        in.liveFlash = liveFlash;
        in.liveDistance = liveDistance;
        in.theme = &theme;
        in.particles = &particles;
        in.width = 600.0f;
        in.height = 400.0f;
        in.windPhase = 3.0f;
        in.clockSeconds = 7.0f;
        auto frame = std::make_unique<Frame>();
        WorldCanvas::buildAtmosphereFrame (in, *frame);
        return frame;
    };
    const std::vector<WorldCanvas::Particle> none;

    // Midday and midnight: the day, the sun or moon.
    halc::TraceRow noon, midnight;
    midnight.dayFrac = 0.5f;
    auto f = build (noon, -1.0f, 1.0f, none);
    EXPECT_FLOAT_EQ (f->day, 1.0f);
    EXPECT_FLOAT_EQ (f->cel[3], 1.0f);
    EXPECT_NEAR (f->cel[1], 0.06f, 1e-6f);
    EXPECT_FLOAT_EQ (f->time, 7.0f);
    EXPECT_FLOAT_EQ (f->fogPhase, 3.0f);
    EXPECT_NEAR (f->skyDay[0], theme.skyDay.getFloatRed(), 1e-6f);
    f = build (midnight, -1.0f, 1.0f, none);
    EXPECT_NEAR (f->day, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (f->cel[3], 0.0f);

    // Fog thickens at dawn and with rain, never past 1.
    halc::TraceRow dawn;
    dawn.dayFrac = 0.94f;
    dawn.rainfall = 1.0f;
    EXPECT_FLOAT_EQ (build (dawn, -1.0f, 1.0f, none)->fogDensity, 1.0f);
    dawn.rainfall = 0.0f;
    EXPECT_NEAR (build (dawn, -1.0f, 1.0f, none)->fogDensity, 0.45f * (1.0f + std::exp (-std::pow (9.0f * 0.88f, 2.0f))) + 0.25f, 1e-5f);

    // Thunder light from the row, or from the live thunder when it sounds,
    // capped at 0.12 and scaled by the rain's level factor (1 at full level).
    halc::TraceRow strike;
    strike.flash = 0.5f;
    strike.strikeDistance = 0.2f;
    const float rainFactor = 0.4f + 0.6f * std::sqrt (1.0f);
    EXPECT_NEAR (build (strike, -1.0f, 1.0f, none)->thunderLight, 0.25f * 1.0f * 0.07f * rainFactor, 1e-6f);
    EXPECT_NEAR (build (strike, 0.8f, 0.5f, none)->thunderLight, 0.64f * 0.7f * 0.07f * rainFactor, 1e-6f);
    strike.flash = 1.0f;
    strike.strikeDistance = 0.0f;
    EXPECT_NEAR (build (strike, 3.0f, 0.0f, none)->thunderLight, 0.12f * rainFactor, 1e-6f);

    // Rain drops and splashes stay with software painting; the others
    // become points, at most 1600.
    const std::vector<WorldCanvas::Particle> mixed = { particle (0), particle (4), particle (1), particle (2),
                                                       particle (3), particle (5, 0.5f), particle (6) };
    f = build (noon, -1.0f, 1.0f, mixed);
    ASSERT_EQ (f->particleCount, 5);
    EXPECT_FLOAT_EQ (f->vertices[0].size, 0.7f * 2.0f); // the streak
    EXPECT_FLOAT_EQ (f->vertices[0].x, 0.5f);
    EXPECT_FLOAT_EQ (f->vertices[0].y, 0.5f);
    EXPECT_FLOAT_EQ (f->vertices[3].r, 1.0f); // the spark in its own colour
    EXPECT_FLOAT_EQ (f->vertices[3].a, 0.4f * 0.5f);
    const std::vector<WorldCanvas::Particle> crowd (2000, particle (6));
    EXPECT_EQ (build (noon, -1.0f, 1.0f, crowd)->particleCount, 1600);
}

TEST (AtmosphereHandOver, ThreadsNeverWaitAndTheLastFrameIsDrawn)
{
    halc::GlAtmosphere atmosphere;
    EXPECT_FALSE (atmosphere.takeLatest()); // nothing handed over yet
    EXPECT_FLOAT_EQ (atmosphere.currentFrame().day, 0.5f);

    std::atomic<bool> done { false };
    std::atomic<int> taken { 0 };
    std::thread consumer ([&] {
        while (! done.load())
            taken += atmosphere.takeLatest() ? 1 : 0;
    });
    auto frame = std::make_unique<Frame>();
    int handed = 0;
    // Until the consumer has taken some (it may start late).
    for (int i = 1; i <= 2000 || taken.load() == 0; ++i)
    {
        frame->time = (float) i;
        handed += atmosphere.handOver (*frame) ? 1 : 0;
    }
    done.store (true);
    consumer.join();
    EXPECT_GT (handed, 0);
    EXPECT_GT (taken.load(), 0);

    // Whatever was dropped on the way, a last hand-over is what is drawn.
    frame->time = 5000.0f;
    ASSERT_TRUE (atmosphere.handOver (*frame));
    ASSERT_TRUE (atmosphere.takeLatest());
    EXPECT_FLOAT_EQ (atmosphere.currentFrame().time, 5000.0f);
}

namespace
{
// A component whose own context draws the atmosphere alone, and reads back
// the top and bottom of what it drew.
struct AtmosphereProbe : juce::Component, juce::OpenGLRenderer
{
    AtmosphereProbe()
    {
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setRenderer (this);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (true);
    }
    ~AtmosphereProbe() override { context.detach(); }

    void newOpenGLContextCreated() override { ready = atmosphere.contextCreated(); }
    void openGLContextClosing() override { atmosphere.contextClosing(); }
    void renderOpenGL() override
    {
        using namespace juce::gl;
        const int w = width.load(), h = height.load();
        atmosphere.render (context, w, h);
        GLubyte top[4] = {}, bottom[4] = {};
        glReadPixels (w / 2, h - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
        glReadPixels (w / 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
        topBrightness = top[0] + top[1] + top[2];
        bottomBrightness = bottom[0] + bottom[1] + bottom[2];
        ++frames;
    }

    juce::OpenGLContext context;
    halc::GlAtmosphere atmosphere;
    std::atomic<bool> ready { false };
    std::atomic<int> frames { 0 }, width { 14 }, height { 60 };
    std::atomic<int> topBrightness { 0 }, bottomBrightness { 0 };
};
} // namespace

TEST (AtmosphereGl, ProgramsLinkTheSkyDrawsAndBloomFollowsTheSize)
{
    HALCYRA_SKIP_WHERE_GL_LEAKS();
    AtmosphereProbe probe;
    probe.setSize (14, 60);
    probe.addToDesktop (0);
    probe.setVisible (true);

    auto frame = std::make_unique<Frame>();
    frame->day = 1.0f;
    const float day[3] = { 0.5f, 0.6f, 0.7f }, ground[3] = { 0.05f, 0.05f, 0.05f };
    std::copy (day, day + 3, frame->skyDay);
    std::copy (ground, ground + 3, frame->skyGround);
    frame->particleCount = 1;
    frame->vertices[0] = { 0.5f, 0.5f, 6.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    ASSERT_TRUE (probe.atmosphere.handOver (*frame));

    probe.context.attachTo (probe);
    ASSERT_TRUE (guitest::pumpUntil ([&probe] { return probe.frames.load() > 3; }, 10000));
    EXPECT_TRUE (probe.ready.load());
    EXPECT_TRUE (probe.atmosphere.isReady());
    // A day sky above a dark ground: not black, lighter at the top.
    EXPECT_GT (probe.topBrightness.load(), 300);
    EXPECT_GT (probe.topBrightness.load(), probe.bottomBrightness.load() + 100);
    // 14 pixels wide: the half would be 7, the targets are 8 wide.
    EXPECT_EQ (probe.atmosphere.bloomSize(), juce::Point<int> (8, 30));

    // A resize reallocates both targets on the next frame.
    probe.width = 100;
    probe.height = 80;
    probe.setSize (100, 80);
    const int seen = probe.frames.load();
    ASSERT_TRUE (guitest::pumpUntil ([&probe, seen] { return probe.frames.load() > seen + 3; }, 10000));
    EXPECT_EQ (probe.atmosphere.bloomSize(), juce::Point<int> (50, 40));

    probe.context.detach();
    EXPECT_FALSE (probe.atmosphere.isReady());
    probe.removeFromDesktop();
}

TEST (AtmosphereRenderer, MesasSoftwareRenderersAreKnownByName)
{
    const std::pair<const char*, bool> names[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "LLVMPIPE", true },
        { "softpipe", true },
        { "Gallium 0.4 on swrast", true },
        { "Software Rasterizer", true },
        { "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true }, // still drawn by the processor
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false }, // LLVM, not llvmpipe
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "virgl", false },
        { "", false }, // nothing said: keep OpenGL
    };
    for (const auto& [name, software] : names)
        EXPECT_EQ (halc::GlAtmosphere::isSoftwareRenderer (name), software) << name;
}

namespace
{
// The colour the display shows at a point of the screen.
juce::Colour screenPixel (juce::Point<int> at)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Colour c;
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap))
    {
        const auto p = XGetPixel (image, 0, 0);
        c = juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return c;
}
} // namespace

TEST (CanvasGl, TheSkyFillsACanvasInAScaledParent)
{
    HALCYRA_SKIP_WHERE_GL_LEAKS();
    const ScopedEnv gl ("OL_HALCYRA_NOGL", "");
    const ScopedEnv forced ("OL_HALCYRA_FORCE_GL", "1"); // this display renders in software
    guitest::TraceFixture trace;

    // As in the editor: a content component scaled to the window, the
    // canvas in its main area.
    juce::Component window, content;
    window.setSize (800, 500);
    content.setBounds (0, 0, 600, 375);
    content.setTransform (juce::AffineTransform::scale (4.0f / 3.0f));
    window.addAndMakeVisible (content);
    auto canvas = std::make_unique<WorldCanvas> (trace.world(), juce::AudioProcessor::wrapperType_Standalone);
    canvas->setBounds (150, 30, 450, 300);
    content.addAndMakeVisible (*canvas);
    ASSERT_NE (guitest::showInWindow (window), nullptr);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return canvas->glDrawsSky(); }, 10000));

    // A sky of one colour (no trace rows: the canvas's tick hands nothing
    // over, and paints only its button over the sky).
    auto frame = std::make_unique<Frame>();
    frame->day = 1.0f;
    const float magenta[3] = { 0.9f, 0.3f, 0.6f };
    for (auto* c : { frame->skyDay, frame->skyNight, frame->skyGround })
        std::copy (magenta, magenta + 3, c);
    frame->cel[2] = 0.0f;
    std::fill (frame->ink, frame->ink + 3, 0.0f);
    ASSERT_TRUE (canvas->atmosphere.handOver (*frame));

    // The canvas covers 600 x 400 pixels of the window: the sky reaches all
    // four corners.
    const auto area = canvas->getScreenBounds();
    EXPECT_EQ (area.getWidth(), 600);
    EXPECT_EQ (area.getHeight(), 400);
    const juce::Point<int> corners[] = { area.getTopLeft() + juce::Point<int> (3, 3),
                                         area.getTopRight() + juce::Point<int> (-4, 3),
                                         area.getBottomLeft() + juce::Point<int> (3, -4),
                                         area.getBottomRight() + juce::Point<int> (-4, -4) };
    const auto sky = juce::Colour::fromFloatRGBA (0.9f, 0.3f, 0.6f, 1.0f);
    const auto allSky = [&] {
        canvas->repaint();
        for (const auto& p : corners)
            if (! guitest::sameColour (screenPixel (p), sky, 6))
                return false;
        return true;
    };
    const bool filled = guitest::pumpUntil (allSky, 10000);
    for (const auto& p : corners)
        EXPECT_TRUE (guitest::sameColour (screenPixel (p), sky, 6))
            << "at " << p.toString() << ": " << screenPixel (p).toDisplayString (false);
    EXPECT_TRUE (filled);
    // The bloom works at half the surface's own size.
    EXPECT_EQ (canvas->atmosphere.bloomSize(), juce::Point<int> (300, 200));

    content.removeChildComponent (canvas.get());
    canvas.reset();
    window.removeFromDesktop();
}

TEST (CanvasGl, ASoftwareRendererLeadsToThePaintingPath)
{
    HALCYRA_SKIP_WHERE_GL_LEAKS();
    const ScopedEnv gl ("OL_HALCYRA_NOGL", "");
    const ScopedEnv unforced ("OL_HALCYRA_FORCE_GL", "");
    guitest::TraceFixture trace;
    trace.append (std::vector<halc::TraceRow> (200, guitest::TraceFixture::row (0.5f)));
    trace.world().playPosition.store (0.0);

    // Forced, a software renderer keeps OpenGL.
    {
        const ScopedEnv forced ("OL_HALCYRA_FORCE_GL", "1");
        WorldCanvas canvas (trace.world(), juce::AudioProcessor::wrapperType_Standalone);
        ASSERT_TRUE (canvas.useGl);
        canvas.rendererNamed ("llvmpipe (LLVM 15.0.6, 256 bits)");
        EXPECT_TRUE (canvas.useGl);
        EXPECT_FALSE (canvas.isOpaque());
    }

    // This display's renderer, named by a real context.
    auto canvas = std::make_unique<WorldCanvas> (trace.world(), juce::AudioProcessor::wrapperType_Standalone);
    canvas->setSize (600, 400);
    ASSERT_TRUE (canvas->useGl);
    ASSERT_NE (guitest::showInWindow (*canvas), nullptr);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return canvas->glRenderer.isNotEmpty(); }, 10000));
    ASSERT_TRUE (halc::GlAtmosphere::isSoftwareRenderer (canvas->glRenderer)) << canvas->glRenderer;

    // The canvas paints as it does without OpenGL: no context, opaque, its
    // own sky, and the particles of painting (no dust motes).
    EXPECT_FALSE (canvas->useGl);
    EXPECT_FALSE (canvas->glAttached);
    EXPECT_FALSE (canvas->glContext.isAttached());
    EXPECT_TRUE (canvas->isOpaque());
    EXPECT_FALSE (canvas->glDrawsSky());
    for (int i = 0; i < 120; ++i)
        canvas->timerCallback();
    EXPECT_TRUE (std::none_of (canvas->particles.begin(), canvas->particles.end(),
                               [] (const WorldCanvas::Particle& p) { return p.kind == 6; }));
    const auto image = guitest::paintIntoImage (*canvas);
    EXPECT_EQ (image.getPixelAt (300, 2).getAlpha(), 255); // the sky is painted
    // Paused and resumed (an overlay came and went): still no context.
    canvas->pauseGl();
    canvas->resumeGl();
    EXPECT_FALSE (canvas->glAttached);

    // A later canvas of the process does not try OpenGL again.
    WorldCanvas later (trace.world(), juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_FALSE (later.useGl);
    EXPECT_TRUE (later.isOpaque());
    canvas->removeFromDesktop();
}
