#pragma once

#include "world/Lens.h"
#include "world/Random.h"
#include "world/Thunder.h"

#include <cstdint>

namespace halc
{

// The wind voice; owns its thunder. The world holds two: the first renders
// ahead into stem 0, the live wind is rendered by the processor.
struct Wind
{
    float sampleRate = 48000.0f;
    Rng rng;
    Thunder thunder;

    bool deep = false, cave = false, hearth = false, ice = false, radio = false;

    Lens lens;
    bool lensDirty = true;
    bool thunderOn = true;

    // per-chunk inputs written by the world
    float rainfall = 0.0f;
    float cutOffset = 0.0f;
    float levelOffset = 0.0f;
    float bright = 0.5f;
    float storm = 0.0f;
    float vowel = 0.0f;
    float howlThreshold = 0.6f;
    float gustScale = 1.0f;

    // written by the processor
    float pressure = 0.0f;
    float pendingGustDelay = 0.0f;
    float pendingGustStrength = 0.3f;
    float lean = 0.0f;
    float heldLevel = -1.0f;
    float speed = 1.0f;

    // read by the trace
    float level = 0.42f;
    float cut = 0.0f;
    float howlAmount = 0.0f;
    float rumbleGain = 0.0f;

    void prepare (double rate, uint64_t seed) noexcept;
    void applyWorldVoice() noexcept {}
    void startSweep (float) noexcept {}
    void process (float* left, float* right, int numSamples, float gain) noexcept;
};

} // namespace halc
