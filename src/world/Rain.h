#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"

#include <juce_dsp/juce_dsp.h>

namespace halc
{

// Rain cells with drops and plops in stem 1; decides when lightning strikes.
// Shell: the synthesis lands with the rain.
struct Rain
{
    double sampleRate = 48000.0;
    Rng rng, rng2;
    Drift cloud, wander;

    bool deep = false, cave = false, hearth = false, ice = false, radio = false;

    Lens lens;
    bool lensDirty = true;
    juce::dsp::StateVariableTPTFilter<float> body;

    // per-chunk inputs
    float storm = 0.0f;
    float cellOffset = 0.0f;
    float registerBase = 0.5f;
    float swing = 1.0f;
    float plopShare = 0.12f;
    float plopPitch = 0.0f;
    Grid grid;
    int64_t chunkBase = 0;

    EventQueue* queue = nullptr;
    int channel = 2;

    float intensity = 0.0f;
    float register_ = 0.5f; // `register` is a C++ keyword
    float strikeQueue[4] = {};
    int strikeCount = 0;
    float strikeTimer = 0.0f;

    void reset (double rate, uint64_t worldSeed) noexcept;
    void retuneBody() noexcept {}
    void render (float*, float*, int) noexcept {}
    void pushStrike (float distance) noexcept
    {
        if (strikeCount < 4)
            strikeQueue[strikeCount++] = distance;
    }
};

} // namespace halc
