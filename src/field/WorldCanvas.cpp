// The field canvas's life: construction from the environment switches, the
// frame clock, the trace snapshot under the world's trace lock, the ageing
// of its decorations, the adaptive frame rate, attaching OpenGL, and letting
// go of the world when hidden or destroyed (message thread).
#include "field/WorldCanvas.h"

#include "field/TouchTrace.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Set once a context of this process has named a software renderer: later
// canvases paint without trying OpenGL again.
std::atomic<bool> softwareRendererSeen { false };
} // namespace

CanvasSwitches CanvasSwitches::read (bool standaloneOrUndefined, const std::function<juce::String (const char*)>& env)
{
    const auto set = [&env] (const char* name) { return env && env (name).isNotEmpty(); };
    CanvasSwitches s;
    s.frozen = set ("OL_UITEST_FREEZE");
    s.inHost = standaloneOrUndefined ? set ("OL_GIGDECK_HOST") : true;
    s.forceGl = set ("OL_HALCYRA_FORCE_GL");
    s.useGl = ! s.frozen && ! set ("OL_HALCYRA_NOGL") && (s.forceGl || ! s.inHost);
    s.paintStatsPath = env ? env ("OL_HALCYRA_PAINTSTATS") : juce::String();
    return s;
}

int canvasSnapshotRows (double rowsPerSecond, int capacity) noexcept
{
    const double wanted = std::isfinite (rowsPerSecond) && rowsPerSecond > 0.0
                              ? std::ceil (rowsPerSecond * 31.0) + 8.0
                              : 8.0;
    return (int) std::min ({ (double) std::max (0, capacity), wanted, (double) halc::World::traceSize });
}

float canvasLevelFactor (float level) noexcept
{
    if (! (level >= 0.0f))
        return 0.4f;
    return 0.4f + 0.6f * std::sqrt (std::min (1.0f, level));
}

//==============================================================================

const char* const WorldCanvas::phaseNames[WorldCanvas::numPhases] = {
    "setup", "hor/thu", "rainblob", "wind", "water", "rainhits", "insects",
    "particles", "loop/fut/seam", "tether", "ripple/grip", "grain/vig", "edge/hud"
};

WorldCanvas::WorldCanvas (HalcyraProcessor& processor)
    : world (processor.world)
{
    const auto wrapper = processor.wrapperType;
    construct (wrapper == juce::AudioProcessor::wrapperType_Standalone
               || wrapper == juce::AudioProcessor::wrapperType_Undefined);
}

WorldCanvas::WorldCanvas (halc::World& w, juce::AudioProcessor::WrapperType wrapper, std::function<double()> clockMs)
    : world (w), clock (std::move (clockMs))
{
    construct (wrapper == juce::AudioProcessor::wrapperType_Standalone
               || wrapper == juce::AudioProcessor::wrapperType_Undefined);
}

void WorldCanvas::construct (bool standaloneOrUndefined)
{
    setName ("canvas");
    const auto switches = CanvasSwitches::read (standaloneOrUndefined, [] (const char* name) {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    });
    frozen = switches.frozen;
    inHost = switches.inHost;
    forceGl = switches.forceGl;
    useGl = switches.useGl && (forceGl || ! softwareRendererSeen.load());
    self = this;
    paintStatsPath = switches.paintStatsPath;
    paintStatsOn = paintStatsPath.isNotEmpty();

    setOpaque (! useGl);

    rows.resize ((size_t) halc::World::traceSize);
    freshRows.resize (rows.size());
    atmosphereFrame = std::make_unique<halc::GlAtmosphere::FrameState>();
    particles.reserve (useGl ? (inHost ? 600u : 1500u) : 420u);

    grain = makeCacheImage (128, 128);
    fillGrain (grain);
    buildSprites();

    if (useGl)
    {
        glContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        glContext.setRenderer (this);
        glContext.setContinuousRepainting (false);
        glContext.setComponentPaintingEnabled (true);
    }

    if (auto* trace = core::ui::TouchTrace::get())
        touchTraceLog = [trace] (const juce::String& line) { trace->log ("L2", line); };

    fps = inHost ? 30 : 60;
    startTimer (1000 / fps);
}

WorldCanvas::~WorldCanvas()
{
    stopTimer();
    detachGl();
    releaseWorld();
}

//==============================================================================

void WorldCanvas::releaseWorld()
{
    for (int k = 0; k < halc::World::numStems; ++k)
    {
        world.grips[k].held.exchange (false);
        world.grips[k].loop.exchange (false);
        world.stemGainUi[k].store (1.0f, std::memory_order_relaxed);
    }
    for (const auto& [source, touch] : playTouches)
        sendEnd (touch.agent);
    for (const auto& coast : coasts)
        sendEnd (coast.touch.agent);
}

void WorldCanvas::spawnRipple (float x, float y, juce::Colour colour, float radius, float strength)
{
    Ripple r;
    r.x = x;
    r.y = y;
    r.radius = radius;
    r.strength = strength;
    r.startMs = nowMs();
    r.colour = colour;
    ripples.push_back (r);
}

void WorldCanvas::takeSnapshot()
{
    const double rate = world.sampleRate.load (std::memory_order_relaxed);
    rowsPerSecond = rate / (double) halc::World::tickSamples;
    const int wanted = canvasSnapshotRows (rowsPerSecond, (int) rows.size());

    // Only the rows written since the last tick are copied under the lock;
    // the rows still in the window move to the front. The cursor stands for
    // the rows only while they are as the last snapshot left them.
    if (traceCursor.end != rowsEnd || traceCursor.end - traceCursor.first != rowCount)
        traceCursor.valid = false;
    const int64_t heldFirst = traceCursor.first;
    const int fresh = world.readTraceFrom (freshRows.data(), std::min (wanted, (int) freshRows.size()), traceCursor);
    const int n = (int) (traceCursor.end - traceCursor.first);
    const int kept = n - fresh;
    if (kept > 0 && traceCursor.first != heldFirst)
    {
        const auto from = rows.begin() + (traceCursor.first - heldFirst);
        std::copy (from, from + kept, rows.begin()); // forward: the ranges may overlap
    }
    std::copy (freshRows.begin(), freshRows.begin() + fresh, rows.begin() + kept);
    rowCount = n;
    rowsEnd = traceCursor.end;
}

int WorldCanvas::heardRowIndex() const noexcept
{
    if (rowCount <= 0)
        return 0;
    const double heard = (double) world.renderedSamples.load (std::memory_order_relaxed)
                         - world.playPosition.load (std::memory_order_relaxed);
    const auto tick = std::isfinite (heard) ? (int64_t) (heard / (double) halc::World::tickSamples) : rowsEnd;
    return (int) juce::jlimit ((int64_t) 0, (int64_t) rowCount - 1, (int64_t) rowCount - rowsEnd + tick);
}

float WorldCanvas::blendedWind (const halc::TraceRow& row) const noexcept
{
    const float live = world.liveLevels[0].load (std::memory_order_relaxed);
    if (live < 0.0f)
        return row.windLevel;
    const float blend = world.liveLevels[1].load (std::memory_order_relaxed);
    return row.windLevel + (live - row.windLevel) * blend;
}

void WorldCanvas::timerCallback()
{
    // 1. Visibility: a hidden canvas does nothing, and lets go of what it held.
    if (! frozen)
    {
        const bool showing = isShowing();
        if (showing != wasShowing)
        {
            wasShowing = showing;
            if (showing)
                lastTickMs = 0.0;
        }
        if (! showing)
        {
            // The other views' paints meanwhile are no frame of the canvas.
            if (auto* ledger = halc::PaintLedger::of (*this))
                ledger->take();
            if (! releasedOnHide)
            {
                endEveryTouch (nowMs(), "hidden");
                releaseWorld();
                coasts.clear();
                releasedOnHide = true;
            }
            return;
        }
        releasedOnHide = false;
    }
    else if (! wasShowing)
    {
        wasShowing = true;
        lastTickMs = 0.0;
    }

    const double tickStartMs = nowMs();

    // 2. The newest rows of the world.
    takeSnapshot();

    // 3. The clock.
    float frames = 1.0f;
    const double now = nowMs();
    endLostTouches (now);
    if (! frozen)
    {
        const double dt = lastTickMs == 0.0 ? 0.016 : juce::jlimit (0.001, 0.1, (now - lastTickMs) / 1000.0);
        lastTickMs = now;
        frames = (float) (60.0 * dt);
        clockSeconds += (float) dt;

        // 4. The wind drives the fog's drift and the wind's animation.
        if (getWidth() >= 10 && getHeight() >= 10 && rowCount >= 2)
        {
            const float w = blendedWind (rows[(size_t) rowCount - 1]);
            windPhase += (18.0f * w + 6.0f) * (float) dt;
            spawnParticles ((float) dt, w);
            moveParticles ((float) dt, frames);
        }

        // 5. The touch weight every grip plays with.
        const float mass = massOr (0.5f);
        for (auto& slot : world.grips)
            slot.feel.exchange (mass);

        // 6 and 7. Coasts and touch energy; focus and the stems' gains.
        stepCoastsAndEnergy ((float) dt, now);
        stepFocus ((float) dt, now);
    }

    // 8. The atmosphere's frame state.
    if (glAttached && rowCount >= 2 && getWidth() >= 10 && getHeight() >= 10)
    {
        AtmosphereInputs in;
        in.newest = &rows[(size_t) rowCount - 1];
        in.heard = &rows[(size_t) heardRowIndex()];
        in.liveFlash = world.liveLevels[2].load (std::memory_order_relaxed);
        in.liveDistance = world.liveLevels[3].load (std::memory_order_relaxed);
        for (int k = 0; k < halc::World::numStems; ++k)
            in.levels[k] = world.levelControls[k].load (std::memory_order_relaxed);
        in.theme = &halc::Col::currentRef();
        in.particles = &particles;
        in.lens = &lensPts;
        in.width = (float) getWidth();
        in.height = (float) getHeight();
        in.windPhase = windPhase;
        in.clockSeconds = clockSeconds;
        buildAtmosphereFrame (in, *atmosphereFrame);
        atmosphere.handOver (*atmosphereFrame);
    }

    // 9. Grip feedback.
    stepGripFeedback (frames, now);

    // 10. Ghosts fade and slow.
    const float ghostFade = std::pow (0.88f, frames);
    const float ghostSlow = std::pow (0.92f, frames);
    for (auto& g : ghosts)
    {
        g.alpha *= ghostFade;
        g.velocity *= ghostSlow;
    }
    ghosts.erase (std::remove_if (ghosts.begin(), ghosts.end(), [] (const Ghost& g) { return g.alpha < 0.03f; }),
                  ghosts.end());

    // 11. Ripples live 1100 ms.
    ripples.erase (std::remove_if (ripples.begin(), ripples.end(),
                                   [now] (const Ripple& r) { return now - r.startMs > 1100.0; }),
                   ripples.end());

    // 12. The NEW WORLD press fades.
    newWorldFlash = std::max (0.0f, newWorldFlash - 0.05f * frames);

    // 13. What this frame cost the message thread: everything the window
    // painted since the last tick (the canvas's own paints, wherever they
    // ran, and the other views') and this tick.
    const double paintMs = windowPaintMs();
    frameClock.addFrame (paintMs + (nowMs() - tickStartMs), wantedRate());
    applyFrameRateRule();
    repaint();
}

double WorldCanvas::windowPaintMs()
{
    const double ownMs = (double) paintMicros.exchange (0, std::memory_order_relaxed) / 1000.0;
    auto* ledger = halc::PaintLedger::of (*this);
    if (ledger == nullptr)
        return ownMs;
    ledger->add (halc::PaintLedger::canvas, ownMs);
    const auto sheet = ledger->take();
    if (paintStatsOn)
        for (int v = 0; v < halc::PaintLedger::numViews; ++v)
            if (v != halc::PaintLedger::canvas)
                statViewMs[v] += sheet.ms[v];
    return sheet.total();
}

int WorldCanvas::wantedRate() const
{
    if (! inHost)
        return 60;
    const bool busy = ! fingers.empty() || ! playTouches.empty() || ! coasts.empty() || ! ghosts.empty()
                      || ! ripples.empty() || (railHeldAgent && railHeldAgent() >= 0);
    return busy ? 48 : 30;
}

void WorldCanvas::applyFrameRateRule()
{
    const int target = frameClock.rate (wantedRate());
    if (target != fps)
    {
        fps = target;
        startTimer (halc::FrameClock::periodOf (fps));
    }
    // The rail and the strip repaint on timers of their own: they follow.
    if (auto* ledger = halc::PaintLedger::of (*this))
        ledger->setPace (fps);
}

//==============================================================================
// Touches that lose their release

bool WorldCanvas::sourceStillDown (int source)
{
    const auto* s = juce::Desktop::getInstance().getMouseSource (source);
    if (s == nullptr)
        return true;
    // A mouse's buttons as the display has them now: the release may still
    // wait in the queue, or have gone to another window.
    if (s->isMouse())
        return juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    return s->isDragging();
}

void WorldCanvas::endLostTouches (double now)
{
    if (fingers.empty() && playTouches.empty())
        return;

    // Focus is looked at only while touches are down; a window that never
    // had it (no window manager, a host keeping it) never loses it.
    auto* peer = getPeer();
    const bool focused = peer != nullptr && peer->isFocused();
    const bool lostFocus = windowFocused && ! focused;
    windowFocused = focused;
    if (lostFocus)
        endEveryTouch (now, "focus lost");
    else
        endTouches (now, "button up", false);
}

void WorldCanvas::endEveryTouch (double now, const char* why)
{
    endTouches (now, why, true);
    windowFocused = false;
}

void WorldCanvas::endTouches (double now, const char* why, bool every)
{
    const auto ends = [this, every] (int source) { return every || ! sourceStillDown (source); };
    endingSources.clear();
    for (const auto& [source, finger] : fingers)
        if (ends (source))
            endingSources.push_back (source);
    for (const auto& [source, touch] : playTouches)
        if (fingers.count (source) == 0 && ends (source))
            endingSources.push_back (source);
    for (const int source : endingSources)
    {
        if (touchTraceLog)
            touchTraceLog ("canvas lost src=" + juce::String (source) + " (" + why + ")");
        release (source, now);
    }
}

//==============================================================================
// OpenGL

void WorldCanvas::parentHierarchyChanged()
{
    if (! useGl || glPaused || glAttached || glAttachPending || ! isShowing())
        return;

    glAttachPending = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<WorldCanvas> (this)] {
        auto* canvas = safe.getComponent();
        if (canvas == nullptr)
            return;
        canvas->glAttachPending = false;
        canvas->attachGl();
    });
}

void WorldCanvas::pauseGl()
{
    glPaused = true;
    detachGl();
}

void WorldCanvas::resumeGl()
{
    glPaused = false;
    attachGl();
}

void WorldCanvas::attachGl()
{
    if (useGl && ! glPaused && ! glAttached && isShowing())
    {
        glContext.attachTo (*this);
        glAttached = true;
    }
}

void WorldCanvas::detachGl()
{
    // The framework ignores a detach with nothing attached.
    glContext.detach();
    glAttached = false;
}

void WorldCanvas::newOpenGLContextCreated()
{
    const auto* name = juce::gl::glGetString (juce::gl::GL_RENDERER);
    const juce::String renderer (name != nullptr ? (const char*) name : "");
    juce::MessageManager::callAsync ([safe = self, renderer] {
        if (auto* canvas = safe.getComponent())
            canvas->rendererNamed (renderer);
    });
    // A context about to be let go builds nothing.
    if (! forceGl && halc::GlAtmosphere::isSoftwareRenderer (renderer))
        return;
    atmosphere.contextCreated();
}

void WorldCanvas::rendererNamed (const juce::String& renderer)
{
    glRenderer = renderer;
    if (forceGl || ! useGl || ! halc::GlAtmosphere::isSoftwareRenderer (renderer))
        return;

    softwareRendererSeen.store (true);
    static bool said = false;
    if (! said)
    {
        said = true;
        std::fprintf (stderr,
                      "halcyra: OpenGL renders in software here (%s); the field is painted without it "
                      "(OL_HALCYRA_FORCE_GL keeps OpenGL)\n",
                      renderer.toRawUTF8());
        std::fflush (stderr);
    }

    // From here on exactly as a canvas built without OpenGL: opaque, its
    // images in native memory, the particle budget of painting (dust motes
    // are drawn by OpenGL alone).
    useGl = false;
    detachGl();
    setOpaque (true);
    particles.erase (std::remove_if (particles.begin(), particles.end(), [] (const Particle& p) { return p.kind == 6; }),
                     particles.end());
    grain = makeCacheImage (128, 128);
    fillGrain (grain);
    buildSprites();
    repaint();
}

void WorldCanvas::renderOpenGL()
{
    // The component's size as the message thread last saw it: the GL thread
    // must not read the component's bounds.
    atmosphere.render (glContext, glWidth.load (std::memory_order_relaxed), glHeight.load (std::memory_order_relaxed));
}

void WorldCanvas::openGLContextClosing()
{
    atmosphere.contextClosing();
}

void WorldCanvas::resized()
{
    glWidth.store (getWidth(), std::memory_order_relaxed);
    glHeight.store (getHeight(), std::memory_order_relaxed);
}
