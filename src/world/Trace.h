#pragma once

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
struct WireTick
{
    float x[8] = {};
    float y[8] = {};
    float trig[8] = {};
    uint8_t variant[8] = {};
};

} // namespace halc
