#pragma once

// One row of the world's trace per 1024 samples for the views, and the wire
// tick made from it for the MIDI and OSC wires. Plain values: the audio
// thread writes them, the views copy rows under the world's trace lock.
// Nothing allocates.

#include <cstdint>

namespace halc
{

// One per-tick snapshot of the world for the views (one row per 1024 samples).
struct TraceRow
{
    float windLevel = 0.0f;
    float windCut = 0.0f;
    float windHowl = 0.0f;
    float windRumble = 0.0f;
    float rainfall = 0.0f;
    float rainPitch = 0.5f;
    float flash = 0.0f;
    float strikeDistance = 1.0f;
    int splashCount = 0;
    struct Splash { float pitchNorm = 0.0f; float ampNorm = 0.0f; } splashes[6];
    float insectPos[8] = {};
    float insectGlow[8] = {};
    uint8_t insectSpecies[8] = {};
    float waterFlow = 0.0f;
    float waterMode = 0.5f;
    int rippleCount = 0;
    struct Ripple { float position = 0.0f; float strength = 0.0f; } ripples[4];
    float dayFrac = 0.0f;
    float carProgress = 0.0f;
    float carLevel = 0.0f;
    float trainProgress = 0.0f;
    float trainLevel = 0.0f;
    float callLevel = 0.0f;
    bool worldMark = false;
    uint8_t worldMarkId = 0xFF;
};

static_assert (sizeof (TraceRow) == 228, "trace rows are 228 bytes");

// The lane values and triggers of the eight wire sources in one tick.
// Sources: 0 wind, 1 rain, 2 thunder, 3 bugs, 4 water, 5 far, 6 day, 7 hand.
struct WireTick
{
    float x[8] = {};
    float y[8] = {};
    float trig[8] = {};      // trigger strength; 0 = no trigger in this tick
    uint8_t variant[8] = {}; // 1 for a far call and for dusk
};

// The trigger edge state carried from tick to tick. The four flags arm the
// wind, thunder, bugs and far triggers again once their value has fallen
// back, so a slow swell fires once.
struct WireEdges
{
    bool windArmed = true;
    bool thunderArmed = true;
    bool bugsArmed = true;
    bool farArmed = true;
    float prevFarLevel = 0.0f;  // the previous tick's car level
    float prevDaylight = 0.5f;  // the previous tick's daylight
    bool dayArmed = false;      // a previous daylight exists
};

// The wire tick of a finished trace row. `windLean` is the first wind's
// lean (-1..1); `edges` is read and advanced. The hand source stays 0.
WireTick makeWireTick (const TraceRow& row, float windLean, WireEdges& edges) noexcept;

} // namespace halc
