#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"

#include <juce_dsp/juce_dsp.h>

namespace halc
{

// Tuned water resonators, plucks and pews in stem 3.
// Shell: the synthesis lands with the water.
struct Water
{
    static constexpr int kVoicing[6] = { 0, 2, 4, 7, 9, 11 };

    struct Mode
    {
        int key = 60;
        juce::dsp::StateVariableTPTFilter<float> filter;
        juce::dsp::StateVariableTPTFilter<float> partial;
    };

    double sampleRate = 48000.0;
    Rng rng;

    bool deep = false, cave = false, hearth = false, ice = false, radio = false;

    Lens lens;
    bool dirty = true;
    Grid grid;
    int64_t chunkStart = 0;
    Mode modes[6];
    float ringQ = 0.985f;
    float bedCoef = 0.0f;

    // per-chunk inputs
    float dayInput = 0.0f;
    float flowOffset = 0.0f;
    float stayChance = 0.55f;
    int octave = 0;

    EventQueue* queue = nullptr;
    int channel = 1;

    void reset (double rate, uint64_t worldSeed) noexcept;
    void retuneModes() noexcept {}
    void setRingQ (float q) noexcept { ringQ = q; }
    void render (float*, float*, int) noexcept {}
    void startPew (int, float) noexcept {}
};

} // namespace halc
