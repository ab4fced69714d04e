#pragma once

// The touchable field: the last 29 seconds of the world as a landscape that
// scrolls from right to left, one lane per agent, under the sky of the day.
// The right edge is the newest rendered moment; the heard moment (NOW) sits
// left of it by the world's render lead.
//
// Message thread: construction, the timer, the mouse, destruction. Painting
// runs on the message thread, or on the OpenGL thread while the context is
// attached, always under the message-thread lock. The canvas never owns the
// world: it copies trace rows under the world's trace lock once per tick and
// reads a few atomics; it writes only grip slots, the touch lean, the day
// offset, the stem gains (atomic exchanges and stores) and the excite queue,
// of which it is the only producer. The timer allocates nothing per tick
// once its vectors have grown.

#include "field/FrameClock.h"
#include "field/GlAtmosphere.h"
#include "field/LaneColumns.h"
#include "hud/PaintLedger.h"
#include "hud/PixelLayer.h"
#include "hud/Theme.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class HalcyraProcessor;

// The environment switches the canvas starts with.
struct CanvasSwitches
{
    bool frozen = false;  // OL_UITEST_FREEZE: no animation, never OpenGL
    bool inHost = false;  // inside a plug-in host (or OL_GIGDECK_HOST standalone)
    bool forceGl = false; // OL_HALCYRA_FORCE_GL: OpenGL even in a host
    bool useGl = false;
    juce::String paintStatsPath; // OL_HALCYRA_PAINTSTATS

    // `standaloneOrUndefined`: the processor's wrapper is the standalone
    // application or not known. `env` returns a variable's value, empty
    // when it is not set.
    static CanvasSwitches read (bool standaloneOrUndefined, const std::function<juce::String (const char*)>& env);
};

class WorldCanvas : public juce::Component, public juce::Timer, public juce::OpenGLRenderer
{
public:
    explicit WorldCanvas (HalcyraProcessor&);
    // The canvas on a world alone (tests): `wrapper` is what the processor
    // would report.
    WorldCanvas (halc::World& world, juce::AudioProcessor::WrapperType wrapper,
                 std::function<double()> clock = {});
    ~WorldCanvas() override;

    //==========================================================================
    // Records

    struct PlayTouch
    {
        int agent = -1; // 0 wind, 1 rain, 2 insects, 3 water, 4 horizon
        juce::Point<float> pos;
        double lastSendMs = 0.0;
        int lastWaterStep = -1;
        float lastInsectValue = -1.0f;
        float strength = 0.5f;
        float impulse = 0.0f;
        double lastMoveMs = 0.0;
        float lastSentStrength = -1.0f;
        float poke = 1.0f;
        juce::Point<float> velocity; // pixels per second
    };

    // A released flick still moving; passed wherever a play touch goes.
    struct Coast
    {
        PlayTouch touch;
        float tau = 0.0f; // decay time constant, seconds
    };

    struct Finger
    {
        juce::Point<float> pos;
        float startY = 0.0f;
        juce::Point<float> velocity; // smoothed movement per event
        double heldSample = 0.0;
        double lastRippleMs = 0.0;
        double scrubRate = 0.0;      // world seconds per real second
        double lastDragMs = 0.0;
        float weights[5] = {};
        int rangeAgent = -1;
        int rangePartner = -1;
        bool free = false;
        double heldOffset = 0.0;
    };

    struct Ripple
    {
        float x = 0.0f, y = 0.0f, radius = 0.0f, strength = 0.0f;
        double startMs = 0.0;
        juce::Colour colour;
    };

    struct Particle
    {
        int kind = 0;
        float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f, life = 0.0f, maxLife = 0.0f, size = 0.0f, phase = 0.0f;
        juce::Colour colour; // kind 5 only
    };

    struct Ghost
    {
        juce::Point<float> pos;
        juce::Point<float> velocity;
        float alpha = 0.0f;
    };

    struct LensPt
    {
        juce::Point<float> pos;
        juce::Point<float> velocity;
        float weight = 0.0f;
    };

    // World time (samples) to x for one agent's lane: plain, or bent so the
    // sample its held stem is read from sits under the finger while NOW
    // stays at NOW.
    struct WarpMap
    {
        bool warped = false;
        float amount = 0.0f;
        double heldTime = 0.0;
        float heldX = 0.0f;
        double heardTime = 0.0;
        float heardX = 0.0f;
        double newestTime = 0.0;
        float newestX = 0.0f;
        float pxPerSample = 0.0f;

        float xOf (double sample) const noexcept;
    };

    //==========================================================================
    // Component, timer and renderer

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Keep the OpenGL context detached (an overlay over the field, another
    // page) / let it attach again at once if the canvas shows. Flags, not
    // counts: both may be called any number of times, and whoever resumes
    // checks the other reasons to stay paused first.
    void pauseGl();
    void resumeGl();

    // Appends a ripple that starts now.
    void spawnRipple (float x, float y, juce::Colour colour, float radius, float strength);

    //==========================================================================
    // Touch. The mouse handlers forward to press, drag and release, which
    // take the source index, the position and the time, so several fingers
    // can be played without a touch screen.

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // `pixel` is the position in whole pixels (the NEW WORLD button's test).
    void press (int source, juce::Point<float> pos, juce::Point<int> pixel, double now);
    void press (int source, juce::Point<float> pos, double now) { press (source, pos, pos.toInt(), now); }
    void drag (int source, juce::Point<float> pos, double now);
    void release (int source, double now);

    // Weighs the five agents around (x, y): the weights (0 below 0.1) and the
    // agent another finger holds within reach of the press (-1 if none).
    // Returns whether any weight is above 0.
    bool gripWeightsAt (float x, float y, float weights[5], int& best) const;
    // Sends the touch's agent its command; `initial` for the press,
    // `resend` for the energy's re-sends.
    void sendExcite (PlayTouch& touch, bool initial, bool resend, double now);

    // The tick's touch steps: coasts and energy, focus and stem gains, grip
    // feedback.
    void stepCoastsAndEnergy (float dt, double now);
    void stepFocus (float dt, double now);
    void stepGripFeedback (float frames, double now);
    // Sparks thrown off a flung grip, in the agent's ink.
    void throwSparks (juce::Point<float> at, juce::Colour colour, int count, float k, float bias);

    // The trace snapshot, the clock and the frame rate rule: one tick's steps.
    // The rule runs as fast as the canvas wants (60 standalone; in a host 48
    // while something moves, else 30) unless the frame clock finds frames
    // too costly for that.
    void takeSnapshot();
    void applyFrameRateRule();
    int wantedRate() const;
    // The row heard now, as an index into the snapshot (0 without rows).
    int heardRowIndex() const noexcept;

    // Touches whose release the window will never see end as their release
    // would: every touch of a mouse source whose button is no longer down,
    // every touch once the window has lost keyboard focus (`endEveryTouch`
    // also when the canvas is hidden). `why` goes to the touch trace.
    void endLostTouches (double now);
    void endEveryTouch (double now, const char* why);

    // Lets go of everything the canvas holds in the world: grip slots (loop
    // ranges disarmed), stem gains back to 1, the release of every wind and
    // water play touch and coast sent. Used when the canvas stops showing and
    // at destruction.
    void releaseWorld();

    // Painting's pieces.
    void drawHud (juce::Graphics&, float width);
    void drawFog (juce::Graphics&, float width, float height, bool front);
    // The warp map of agent k (0..4) for a canvas of width `width`.
    WarpMap makeWarpMap (int agent, float width) const;
    // Moves p by every lens point in order.
    juce::Point<float> lensDisplace (juce::Point<float> p) const noexcept;
    static juce::Point<float> lensDisplace (juce::Point<float> p, const std::vector<LensPt>& lens) noexcept;

    // What the atmosphere pass draws, from the newest row and the row heard
    // now, the world's live thunder (flash -1 when idle), the layers' level
    // controls, the theme, the particles, the lens points, the canvas size
    // and its clock.
    struct AtmosphereInputs
    {
        const halc::TraceRow* newest = nullptr;
        const halc::TraceRow* heard = nullptr;
        float liveFlash = -1.0f, liveDistance = 1.0f;
        float levels[5] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }; // wind, rain, insects, water, horizon
        const halc::Theme* theme = nullptr;
        const std::vector<Particle>* particles = nullptr;
        const std::vector<LensPt>* lens = nullptr;
        float width = 0.0f, height = 0.0f;
        float windPhase = 0.0f, clockSeconds = 0.0f;
    };
    static void buildAtmosphereFrame (const AtmosphereInputs&, halc::GlAtmosphere::FrameState& out);

    // Agent layers: each draws one lane with the map of its agent, at most
    // one row per two pixels; every alpha is scaled by layerAlpha. The
    // horizon is drawn inside phase 1.
    void drawHorizon (juce::Graphics&, const WarpMap&, float height);
    void drawRainBlob (juce::Graphics&, const WarpMap&, float height);
    void drawWind (juce::Graphics&, const WarpMap&, float height);
    void drawWater (juce::Graphics&, const WarpMap&, float height);
    void drawRainHits (juce::Graphics&, const WarpMap&, float height);
    void drawInsects (juce::Graphics&, const WarpMap&, float height);
    // The ink of an agent (0 wind, 1 rain, 3 water, 4 horizon, else insects).
    static juce::Colour inkOf (int agent);

    // The rows a lane painter samples: from `first` to the newest row at
    // `stride`, so the newest row is always drawn.
    struct RowSampling
    {
        int first = 0;
        int stride = 1;
    };
    RowSampling sampleRows (const WarpMap&, float width) const noexcept;

    // The lanes' shapes, from the sampled rows, lens-displaced.
    struct HorizonPaths
    {
        juce::Path passA, passB;
        float maxA = 0.0f, maxB = 0.0f;
        juce::Point<float> callPoint;
        float callLevel = 0.0f; // 0: no call point
    };
    HorizonPaths horizonPaths (const WarpMap&, float width, float height) const;
    juce::Path rainBlobPath (const WarpMap&, float width, float height) const;
    // The ridge (open) and the body (ridge and base, closed).
    std::pair<juce::Path, juce::Path> windPaths (const WarpMap&, float width, float height) const;

    // The same shapes as points, sampled once for both ways of drawing: as
    // paths through a Graphics, or (into the frame) column by column.
    struct HorizonLanes
    {
        halc::LanePolyline passA, passB;
        float maxA = 0.0f, maxB = 0.0f;
        juce::Point<float> callPoint;
        float callLevel = 0.0f; // 0: no call point
    };
    void sampleHorizon (const WarpMap&, float width, float height, HorizonLanes& out) const;
    void sampleRainBand (const WarpMap&, float width, float height, halc::LaneBand& out) const;
    // The ridge as the band's top, its base as the bottom.
    void sampleWind (const WarpMap&, float width, float height, halc::LaneBand& out) const;
    void sampleWaterLine (const WarpMap&, float width, float height, halc::LanePolyline& out) const;
    void sampleInsect (const WarpMap&, int insect, float width, float height, halc::LanePolyline& trace,
                       halc::LanePolyline& song) const;
    // Whether the lanes go straight into the frame's bytes: painting into
    // the frame, unclipped.
    bool lanesIntoFrame (juce::Graphics&) const;
    // A stroke along `line` (moved by `by`), a band, and a glow (a stroke
    // 3.4 times as wide and faint, then the stroke), each in the frame's
    // bytes or as a path stroked with `type`. Alphas are final but the
    // glow's, which are scaled by layerAlpha.
    void strokeLane (juce::Graphics&, const halc::LanePolyline& line, juce::Colour colour,
                     const juce::PathStrokeType& type, juce::Point<float> by = {});
    void fillLane (juce::Graphics&, const halc::LaneBand& band, juce::Colour colour);
    void glowLane (juce::Graphics&, const halc::LanePolyline& line, juce::Colour c, float alpha, float width);
    // The lanes' points and the painter, kept from frame to frame.
    HorizonLanes horizonShape;
    halc::LaneBand bandShape;
    halc::LanePolyline lineShape, songShape;
    halc::LaneColumns laneColumns;
    juce::Path lanePath;

    // Glow sprites: rain hits and water drops (index by strength, 0..5) and
    // the firefly, rebuilt from the current theme; and the grain tile.
    void buildSprites();
    juce::Image makeCacheImage (int width, int height) const;
    static void fillGrain (juce::Image& tile);
    // The sprite of a strength: nearest of six steps.
    static int spriteIndex (float strength) noexcept;

    // What painting draws once per size, scale and theme and then copies at
    // whole device pixels (CanvasCache.cpp). `paintScale` is the number of
    // device pixels per canvas unit in the frame being painted.
    float paintScale = 1.0f;
    halc::PixelLayer skyLayer, overlayLayer, grainLayer;
    // The grain tile (at its opacity) and the vignette as bytes laid out
    // like the frame's RGB rows, each with its premultiplied colour and its
    // alpha: blending them is then the same sum on every byte, which the
    // compiler does many bytes at a time.
    std::vector<uint8_t> grainColour, grainAlpha, overlayColour, overlayAlpha;
    halc::PixelLayer sunGlow, fogGlows[10], markerGlows[5], hitStamps[6], dropStamps[6];
    // The sky's gradient from `top` to the theme's ground over the canvas.
    void drawSky (juce::Graphics&, juce::Colour top, float width, float height);
    // The grain at this frame's offset (in grain pixels), the vignette and
    // the right edge's glow.
    void drawGrainAndVignette (juce::Graphics&, int grainX, int grainY, float width, float height);
    // A radial glow of `colour` centred on (x, y): `alpha` at the centre,
    // nothing at `radius`, filling an ellipse `squash` times as high as it is
    // wide. Drawn from `sprite`, which is redrawn when the colour, the
    // radius in device pixels or the scale change.
    void drawGlow (juce::Graphics&, halc::PixelLayer& sprite, juce::Colour colour, float radius, float squash, float x,
                   float y, float alpha);
    // The rain-hit and water-drop sprites at the frame's scale.
    void prepareStamps();
    // Draws `sprite` centred on p at whole device pixels at `opacity`: into
    // the frame's bytes, else through `g` (whose resampling quality the
    // caller has set to low).
    void stampSprite (juce::Graphics&, halc::PixelLayer& sprite, juce::Point<float> p, float opacity);
    // The thunder's light as one row of colour and alpha bytes, and the
    // runs of lit columns in it.
    std::vector<uint8_t> columnColour, columnAlpha;
    std::vector<std::pair<int, int>> litColumns;
    // `area` filled with `colour`, its edges covered in part: into the
    // frame's bytes, else through `g` (whose colour it sets).
    void fillArea (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);
    // The device pixels of the frame that painting may touch: all of it,
    // or the part a focus pass is clipped to.
    juce::Rectangle<int> frameClip;

    // Without the atmosphere, a frame is drawn into `frameImage` at device
    // pixels and copied to the window at once; meanwhile (`intoFrame`) the
    // large translucent layers (grain, vignette, glows, the sky's flash,
    // thunder columns, haze) are blended straight into its pixels.
    juce::Image frameImage;
    bool intoFrame = false;
    // Where the canvas's origin falls within a device pixel: the frame is
    // drawn that far in, so it lands on the window's pixel grid as the
    // canvas does.
    juce::Point<float> frameOffset;
    // The area the canvas-wide layers cover, in canvas units: the frame's
    // pixels while drawing into it, else one device pixel more on every
    // side (the canvas's edges need not fall on whole pixels, and its clip
    // cuts the rest); and a key of the frame's size and offset.
    juce::Rectangle<float> layerArea (float width, float height) const noexcept;
    uint64_t frameKey() const noexcept;
    // The thunder's light per device column, accumulated and then drawn.
    std::vector<float> columnLight;
    void addColumnLight (float x0, float x1, float alpha) noexcept;
    void drawColumnLight (juce::Graphics&, juce::Colour colour, float width, float height);
    // A colour over the whole canvas at `alpha`, and the haze: `colour` at
    // `alpha` at y = `from` fading to nothing at y = `to`, filling the rows
    // from `top` to `bottom`.
    void fillCanvas (juce::Graphics&, juce::Colour colour, float alpha, float width, float height);
    void drawHaze (juce::Graphics&, juce::Colour colour, float alpha, float from, float to, float top, float bottom,
                   float width);
    // The layers of one frame, in order (CanvasPaint.cpp). Returns the
    // frame's tether time in ms for the statistics, or -1 for a frame of
    // fewer than two rows, which they do not count.
    double paintLayers (juce::Graphics&);

    // The overlays of phases 8 to 10: held loops, the future veil with the
    // NOW line and its markers, the seams of new worlds; the focus passes
    // (the leaned-on agent drawn again, `maps` in agent order); ripples,
    // coasts, fingers with their threads and play touches.
    void drawLoopBands (juce::Graphics&, float width, float height);
    void drawFuture (juce::Graphics&, float width, float height);
    void drawSeams (juce::Graphics&, float width, float height);
    void drawFocusPasses (juce::Graphics&, const WarpMap* maps, float width, float height);
    void drawTouches (juce::Graphics&, float width, float height);
    // x of the heard moment.
    float nowX (float width) const noexcept;

    // Particles: the tick's spawning from the newest row (`wind` is the
    // tick's wind speed) and their motion.
    void spawnParticles (float dt, float wind);
    void moveParticles (float dt, float frames);

    // The first snapshot row whose x on `map` is not left of `minX`.
    int firstVisibleRow (const WarpMap& map, float minX) const noexcept;
    // The world sample at the end of snapshot row i.
    double rowEndSample (int i) const noexcept
    {
        return (double) (rowsEnd - rowCount + i + 1) * (double) halc::World::tickSamples;
    }

    //==========================================================================
    // Callbacks the editor binds; each may stay empty.

    std::function<void()> onNewWorld;
    std::function<int()> railHeldAgent;
    std::function<double()> railLastDragMs;
    std::function<float()> touchVerb;
    std::function<float()> touchMass;
    std::function<float()> touchReach;
    std::function<float()> touchFocus;
    std::function<float()> touchEnergy;

    //==========================================================================
    // State (painting, touch, particles and the atmosphere read it)

    float layerAlpha = 1.0f;  // level factor of the layer being drawn
    float layerMinX = -1e9f;  // rows left of this are not drawn
    int fps = 60;
    juce::Image hitSprites[6], dropSprites[6], fireflySprite;
    std::vector<Coast> coasts;
    halc::World& world;
    std::vector<halc::TraceRow> rows;
    int rowCount = 0;
    int64_t rowsEnd = 0;
    double rowsPerSecond = 46.875;
    // What the rows hold of the world's trace, and the rows a snapshot
    // found new: a tick copies only those under the trace lock.
    halc::World::TraceCursor traceCursor;
    std::vector<halc::TraceRow> freshRows;
    std::map<int, Finger> fingers;
    std::vector<Ghost> ghosts;
    std::vector<LensPt> lensPts;
    std::vector<Ripple> ripples;
    juce::Rectangle<int> newWorldRect;
    std::map<int, PlayTouch> playTouches;
    float agentGlow[5] = {};
    double lastTapMsByAgent[5] = {};
    double lastTapMs = 0.0;
    juce::Point<float> lastTapPos { -1000.0f, -1000.0f };
    float newWorldFlash = 0.0f;
    bool frozen = false;
    bool inHost = false;
    bool forceGl = false;
    bool useGl = false;
    juce::Random rng { 334519 };
    std::vector<Particle> particles;
    double lastTickMs = 0.0;
    float windPhase = 0.0f;
    float clockSeconds = 0.0f;
    juce::Image grain;
    bool wasShowing = true;
    juce::String paintStatsPath;
    bool paintStatsOn = false;

    // Paint statistics, touched only while paintStatsOn.
    static constexpr int numPhases = 13;
    int statFrames = 0;
    int statBlits = 0;
    double statLastReportMs = 0.0;
    double statPaintMs = 0.0;
    double statTetherMs = 0.0;
    float statGlowMax = 0.0f;
    double phaseMs[numPhases] = {};
    static const char* const phaseNames[numPhases];
    // The line of one statistics report (without its newline).
    juce::String statsLine (double fps) const;

    juce::OpenGLContext glContext;
    halc::GlAtmosphere atmosphere;
    // The frame state the tick builds before handing it over (large).
    std::unique_ptr<halc::GlAtmosphere::FrameState> atmosphereFrame;
    bool glAttached = false;
    bool glAttachPending = false;
    bool glPaused = false;

    // Whether the atmosphere pass draws the sky, the background and most
    // particles underneath; otherwise painting draws them itself.
    bool glDrawsSky() const noexcept { return glAttached && atmosphere.isReady(); }

    // What the OpenGL context said it renders with (posted from the OpenGL
    // thread). A software renderer draws the field several times slower
    // than painting does, so unless OpenGL is forced the canvas lets go of
    // the context and paints as it does without OpenGL, from then on and in
    // every later canvas of the process.
    void rendererNamed (const juce::String& renderer);
    juce::String glRenderer;

    // The frame rate under load, fed with what each frame cost the message
    // thread (the window's painting since the last tick, the canvas's
    // wherever it ran, and the tick).
    halc::FrameClock frameClock;
    // The window's painting since the last tick in ms: the canvas's own
    // paints entered into its window's ledger and the whole sheet taken
    // (the canvas's alone outside a window that keeps a ledger).
    double windowPaintMs();
    // The other views' paints since the last statistics report (ms, by
    // ledger view; touched only while paintStatsOn).
    double statViewMs[halc::PaintLedger::numViews] = {};
    // Measures one paint for the frame clock (either thread that paints).
    struct PaintTiming
    {
        explicit PaintTiming (WorldCanvas& c) : canvas (c), startMs (c.nowMs()) {}
        ~PaintTiming()
        {
            canvas.paintMicros.fetch_add ((int64_t) ((canvas.nowMs() - startMs) * 1000.0), std::memory_order_relaxed);
        }
        WorldCanvas& canvas;
        const double startMs;
    };

    // Milliseconds of the high-resolution counter (tests give their own).
    double nowMs() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }
    // Replaces the clock (the paint benchmark steps the editor's canvas in
    // simulated time).
    void setClock (std::function<double()> c) { clock = std::move (c); }

    // The touch trace's line writer, bound only while the trace is on.
    std::function<void (const juce::String&)> touchTraceLog;

private:
    void construct (bool standaloneOrUndefined);
    // Attaches the context when OpenGL is on, not paused, not yet attached
    // and the canvas shows; detaches it (if it is attached).
    void attachGl();
    void detachGl();
    // The bound touch parameters, clamped to 0..1, with their fallbacks.
    float energy() const;
    float massOr (float unbound) const;
    // Sends the release of a wind or water touch that ends.
    void sendEnd (int agent);
    // A ripple that swells with the touch's strength while touch energy is on.
    void swellRipple (juce::Point<float> at, float strength, juce::Colour colour, float radius, float alpha);
    // Grip slot `agent` takes hold of `sample` with `weight`.
    void holdSlot (int agent, float weight, double sample, float mass);
    // The agent's loop range between two held samples, in either order.
    void setLoopRange (int agent, double a, double b);
    // A play touch or coast moved to `pos`: its speed, strength and command.
    void moveTouch (PlayTouch& touch, juce::Point<float> pos, double now);
    void pushCommand (halc::Agent kind, halc::ExciteCommand code, float value, float amount);
    // The wind level of the newest row, blended toward the live wind.
    float blendedWind (const halc::TraceRow& row) const noexcept;
    void reportStats (double now);

    std::function<double()> clock;
    // The size the OpenGL thread renders at (written by resized).
    std::atomic<int> glWidth { 0 }, glHeight { 0 };
    // Whether the last hide already let go of the world.
    bool releasedOnHide = false;
    // Whether the window had keyboard focus at the last look (taken only
    // while touches are down).
    bool windowFocused = false;
    // Whether the mouse source of this index still has a button down (true
    // for a source the desktop does not know: its release comes its own way).
    static bool sourceStillDown (int source);
    // Ends every touch, or those whose source has no button down.
    void endTouches (double now, const char* why, bool every);
    // The sources a tick ends (kept, so the tick allocates nothing).
    std::vector<int> endingSources;
    // Painting's time since the last tick, in microseconds.
    std::atomic<int64_t> paintMicros { 0 };
    // The canvas as the OpenGL thread may name it in a posted job (made on
    // the message thread).
    juce::Component::SafePointer<WorldCanvas> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorldCanvas)
};

// The level factor of a layer: 0.4 when its level is below 0, else
// 0.4 + 0.6 sqrt(min(1, level)).
float canvasLevelFactor (float level) noexcept;

// `c` at alpha a, a clamped to 0..1 (a non-number gives 0).
inline juce::Colour canvasAlpha (juce::Colour c, float a)
{
    return c.withAlpha (std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 0.0f);
}

// How much of the day it is at day phase p: 1 at midday, 0 at midnight.
inline float canvasDaylight (float p) noexcept
{
    return 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * p);
}

// How thick the fog is in a row: thicker around dawn and dusk and with rain.
inline float canvasFog (const halc::TraceRow& row) noexcept
{
    const auto bump = [] (float d) { return std::exp (-(9.0f * d) * (9.0f * d)); };
    return juce::jlimit (0.0f, 1.0f,
                         0.45f * (bump (row.dayFrac - 0.06f) + bump (row.dayFrac - 0.94f)) + 0.25f + 0.5f * row.rainfall);
}

// The thunder's light heard now: the row's flash and distance, or the live
// thunder's while it sounds (its flash is -1 while idle).
struct CanvasThunder
{
    float flash, distance;
};
inline CanvasThunder canvasThunder (const halc::TraceRow& heard, float liveFlash, float liveDistance) noexcept
{
    if (liveFlash < 0.0f)
        return { heard.flash, heard.strikeDistance };
    return { std::max (liveFlash, heard.flash), liveDistance };
}

// The grip radius of a touch in pixels at Touch Reach `reach` (0..1): 35 to
// 140, 70 in the middle.
inline float canvasGripRadius (float reach) noexcept
{
    return 70.0f * std::pow (2.0f, (reach - 0.5f) * 2.0f);
}

// Lane geometry shared by touch, particles and painting (H the canvas height).
namespace canvaslanes
{
inline float lerp (float a, float b, float t) noexcept { return a + (b - a) * t; }
// The wind's lane centre and its lane y (the centre raised by the gust).
inline float windCentre (const halc::TraceRow& r, float H) noexcept { return lerp (0.62f * H, 0.16f * H, r.windCut); }
inline float windY (const halc::TraceRow& r, float H) noexcept { return windCentre (r, H) - 0.1f * H * r.windLevel; }
inline float rainY (const halc::TraceRow& r, float H) noexcept { return lerp (0.88f * H, 0.10f * H, r.rainPitch); }
inline float rainHalfThickness (const halc::TraceRow& r, float H) noexcept { return (0.3f * r.rainfall + 0.05f) * H; }
inline float insectY (const halc::TraceRow& r, int j, float H) noexcept { return lerp (0.94f * H, 0.08f * H, r.insectPos[j]); }
inline float waterY (const halc::TraceRow& r, float H) noexcept { return lerp (0.95f * H, 0.72f * H, r.waterMode); }
inline float passY (float progress, float H) noexcept { return (0.03f + 0.075f * progress) * H; }
constexpr float horizonLine = 0.105f; // times H
} // namespace canvaslanes

// How many rows a snapshot asks for at this many rows per second: a little
// over 31 seconds, never more than the ring or `capacity`.
int canvasSnapshotRows (double rowsPerSecond, int capacity) noexcept;
