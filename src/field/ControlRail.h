#pragma once

// The control rail: seven parameter boxes beside the field (WIND, RAIN,
// BUGS, WATER, FAR, AIR, TOUCH). Each box is an XY pad with one or two
// draggable dots, a level fader at its right edge and a live picture of its
// agent inside the pad. Dragging writes the processor's parameters in
// normalised form inside change gestures, one grab per mouse source.
//
// Message thread only. A timer of at most 30 ticks a second, never faster
// than the field canvas (running from construction to destruction, shown or
// not) copies the newest 140 trace rows under the world's trace lock, keeps
// the held clocks of the canvas's grips, advances the far-traffic
// demonstration passes and repaints. The rail reads the world's grip slots
// and day position with plain atomic loads and writes nothing of the world.
// Nothing allocates per tick except the pass list's first growth.

#include "field/RailGeometry.h"
#include "field/RailGestures.h"
#include "hud/PixelLayer.h"
#include "processor/Air.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class ControlRail : public juce::Component, public juce::Timer
{
public:
    // `clock` gives the high-resolution millisecond counter (tests give
    // their own).
    ControlRail (halc::World& world, juce::AudioProcessorValueTreeState& params, std::function<double()> clock = {});
    ~ControlRail() override;

    static constexpr int numRows = 140;    // trace rows the pictures draw
    static constexpr int numAirFrames = 160; // output peak frames the AIR picture draws

    // What the TOUCH box knows of the canvas's touch, for a lane area.
    struct TouchModel
    {
        juce::Rectangle<float> area;
        float scale = 1.0f;       // area height / the canvas's height (at least 120)
        float pxPerSecond = 0.0f; // area width / 24
        float radius = 0.0f;      // the grip radius, scaled to the area
        float verb = 0.5f, mass = 0.5f, reach = 0.5f, focus = 0.5f, energy = 0.5f;
        float laneY[5] = {};      // wind, rain, insects, water, horizon
    };

    // A far-traffic demonstration pass: a car-like pass, or a call (a long
    // pass whose horn sounds over `window` span units from `start`).
    struct GhostPass
    {
        float dir = 1.0f;    // +1 left to right, -1 right to left
        float pos = 0.35f;   // progress 0..1 (the default pass stands a third of the way)
        float span = 5.5f;   // crosses the box in span / 6 seconds
        float start = 0.0f;
        float window = 0.0f;
        bool isCall = false;
    };

    // The ghost finger: a simulated finger that plays a 14-second script in
    // the TOUCH pad while nobody touches the field, showing what the touch
    // parameters do. One simulated grip per agent, its states those of the
    // world's grip slots (0 free, 1 held, 2 springing back, 3 coasting).
    struct GhostSlot
    {
        int state = 0;
        float weight = 0.0f;
        double offset = 0.0; // seconds behind live time
        double vel = 1.0;    // playback rate, 1 = live
        double spring = 1.0; // 1 + the spring's rate deviation
        double anchor = 0.0; // script time minus offset at the press
    };

    struct GhostRipple
    {
        float x = 0.0f, y = 0.0f, maxRadius = 0.0f, strength = 0.0f, born = 0.0f;
        int agent = 0;
    };

    struct Ghost
    {
        static constexpr float scriptSeconds = 14.0f;
        float t = 0.0f;
        juce::Point<float> pos;
        float alpha = 0.0f;
        bool down = false;
        float drive = 0.5f;
        int agent = -1;
        float lastRippleT = -1.0f;
        bool flicking = false;
        juce::Point<float> flickPos, flickVel;
        float flickTau = 0.0f;
        GhostSlot slots[5];
        std::vector<GhostRipple> ripples;
    };

    // Advances the ghost by dt seconds over the pad `m` describes.
    static void stepGhost (Ghost& g, float dt, const TouchModel& m);
    // The ghost the frozen rail shows: a fresh one played to `phase`
    // seconds (1.6 when not above 0; never past the script's end).
    static Ghost ghostAtPhase (float phase, const TouchModel& m);

    // Callbacks the editor binds; each may stay empty.
    struct Hooks
    {
        // How many touches the field canvas serves (fingers, play touches
        // and coasts). Unbound: none.
        std::function<int()> canvasTouchCount;
        // The canvas's height in px. Unbound: 480.
        std::function<float()> canvasHeight;
        // The newest min(max, frames so far, 512) output peak frames into
        // the array, oldest first; returns how many. Unbound: none.
        std::function<int (halc::AirFrame*, int)> pullAirFrames;
    };
    Hooks hooks;

    //==========================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // What the mouse handlers do, by position and mouse-source index.
    void pointerDown (juce::Point<float> pos, int source);
    void pointerDrag (juce::Point<float> pos, int source);
    void pointerUp (int source);

    // For the canvas: the time of the last dot drag (0 until the first) and
    // the agent held by the first dot grab, -1 for none.
    double lastDragMs() const noexcept { return gestures.lastDragMs(); }
    int heldAgent() const noexcept { return gestures.heldAgent(); }

    // The centre of a box's dot (0 or 1) at the rail's present size.
    juce::Point<float> dotPos (int box, int dot) const;
    TouchModel touchModel (juce::Rectangle<float> r) const;
    // The same for a canvas `canvasHeight` px high and the touch parameters'
    // normalised values.
    static TouchModel touchModelFor (juce::Rectangle<float> r, float canvasHeight, float verb, float mass, float reach,
                                     float focus, float energy);
    static juce::Colour inkOf (int agent);

    // Painting's pieces (RailPictures.cpp, RailGhost.cpp).
    void paintBox (juce::Graphics&, int box);
    void drawTouchViz (juce::Graphics&, juce::Rectangle<float> area, float boost);
    void drawViz (juce::Graphics&, int agent, juce::Rectangle<float> area, juce::Colour ink, bool held);
    void drawFarViz (juce::Graphics&, juce::Rectangle<float> area, juce::Colour ink, float boost);
    void drawAirViz (juce::Graphics&, juce::Rectangle<float> area, juce::Colour ink, float boost);
    void drawWindViz (juce::Graphics&, juce::Rectangle<float> area, juce::Colour ink, float boost);
    void drawRainViz (juce::Graphics&, juce::Rectangle<float> area, juce::Colour ink, float boost);
    void drawBugsViz (juce::Graphics&, juce::Rectangle<float> area, juce::Colour ink, float boost);
    void drawWaterViz (juce::Graphics&, juce::Rectangle<float> area, juce::Colour ink, float boost);

    //==========================================================================
    // What of the rail changes only with its size, the scale it is shown at,
    // the theme, the typeface, the world's words and the dot in hand is drawn
    // once at the device's pixels and copied each frame (RailChrome.cpp): the
    // ground with every pad's chrome (ground, light, grid, outline) and the
    // faders' tracks, a held pad's chrome, the captions, the end words and
    // the letters of each fader's caption in both their colours. What moves
    // is drawn live over it: the pictures, the faders' fills, the dots.

    // A box's words as they are laid out at the present size and world, and
    // their layers.
    struct BoxLayers
    {
        uint64_t wordsKey = 0;                // what the words below were laid out for
        halc::rail::Captions captions;        // the caption lines
        float captionRight[2] = {};           // the right edge of each line's chip
        juce::Rectangle<float> captionArea;   // where the chips can lie
        bool endShown = false;                // tall enough for the end words
        juce::String ends[3];                 // origin, x end, y end
        juce::Rectangle<int> endRects[3];     // their chips
        juce::String faderWord;               // the fader's caption
        int letters = 0;                      // its letters, 0 when it does not fit
        halc::PixelLayer heldPad;             // the pad's chrome while a dot of it is held
        halc::PixelLayer padTop;              // the top edge of the pad's chrome
        halc::PixelLayer captionLayer;
        halc::PixelLayer endLayers[3];
        halc::PixelLayer letterLayers[2][8];  // each letter above the fill, and on it
        halc::PixelLayer dots[2][2];          // first and second dot, resting and in hand
        halc::PixelLayer climateDot;          // where the climate pushes the first dot
    };
    halc::PixelLayer chromeLayer; // the rail's ground and chrome, nothing held
    std::array<BoxLayers, halc::rail::numBoxes> boxLayers;

    //==========================================================================
    // State the timer keeps and painting reads.

    double heldSeconds[5] = {}; // how far each agent's canvas grip lags live time
    bool frozen = false;        // OL_UITEST_FREEZE: the FAR picture shows the default pass
    float ghostPhaseOverride = 0.0f; // OL_UITEST_GHOST_PHASE, 0 = not pinned
    std::vector<GhostPass> passes;
    Ghost ghost;
    uint32_t rng = 0x9E3779B9u;
    std::vector<halc::TraceRow> rows; // the newest rows, oldest first
    int rowCount = 0;

    double nowMs() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }
    void setClock (std::function<double()> c) { clock = std::move (c); }

private:
    // Spawns and advances the demonstration passes by dt seconds.
    void stepPasses (float dt);
    // One draw of the rail's generator, in [0, 1).
    float draw() noexcept;
    // Applies OL_UITEST_TOUCH and OL_UITEST_PARAMS.
    void applyTestSwitches();
    float param (const char* id) const { return params.get (id); }

    halc::World& world;
    halc::rail::TreeParams params;
    halc::rail::Gestures gestures { params };
    std::function<double()> clock;
    double lastTickMs = 0.0;
    std::array<halc::AirFrame, numAirFrames> airFrames {};

    // The cached layers' side of painting (RailChrome.cpp).
    uint64_t railLayerKey() const;
    void layoutWords (int box, const halc::rail::BoxGeometry& b, uint64_t key, bool secondDot);
    void paintCachedChrome (juce::Graphics&, int box, const halc::rail::BoxGeometry& b, bool held);
    void paintFaderLetters (juce::Graphics&, int box, const halc::rail::BoxGeometry& b, float fillTop);
    void paintCachedWords (juce::Graphics&, int box, const halc::rail::BoxGeometry& b);
    // A point moved to the nearest device pixel of the paint in progress.
    juce::Point<float> snapToDevice (juce::Point<float> p) const noexcept;
    // How far a dot's picture reaches from its centre: to either side, up
    // and down (view units).
    struct DotReach
    {
        float side, up, down;
    };
    // Copies a dot's layer, drawn once for what it reaches around its
    // centre, with that centre at p (a device pixel, see snapToDevice).
    template <typename Draw>
    void stampDot (juce::Graphics&, halc::PixelLayer&, juce::Point<float> p, DotReach reach, uint64_t key, Draw&& draw);
    template <typename Draw>
    void place (juce::Graphics&, halc::PixelLayer&, juce::Rectangle<float> area, uint64_t key, juce::Image::PixelFormat,
                Draw&& draw);
    // The pictures' paths, kept from paint to paint with their storage.
    juce::Path windLine, windSwells, windSurges, waterLine, reachCircle, reachDashes, tetherPath, strokeBuffer;
    void strokeKept (juce::Graphics&, const juce::Path& path, float width);
    float layerScale = 1.0f;          // the physical scale of the paint in progress
    juce::Point<float> layerFraction; // where the rail's origin falls between device pixels
    uint64_t layerKey = 0;            // size, theme and typeface of the paint in progress

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlRail)
};
