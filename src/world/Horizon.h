#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"

#include <juce_dsp/juce_dsp.h>

namespace halc
{

// Cars, trains, horn calls and whale calls on the horizon, in stem 4.
// Shell: the synthesis lands with the horizon.
struct Horizon
{
    double sampleRate = 48000.0;
    Rng rng, knock;

    bool deep = false, cave = false, hearth = false, ice = false, radio = false;

    Lens lens;
    Grid grid;
    int64_t chunkStart = 0;
    juce::dsp::StateVariableTPTFilter<float> engine, band;
    float knockDecay = 0.0f;

    // per-chunk inputs
    float dayBusy = 1.0f;
    float trafficRate = 1.0f;
    float nearGain = 1.0f;
    float nearBright = 1.0f;

    EventQueue* queue = nullptr;
    int channel = 4;

    void reset (double rate, uint64_t worldSeed) noexcept;
    void render (float*, float*, int) noexcept {}
};

} // namespace halc
