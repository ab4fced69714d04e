#pragma once

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"

namespace halc
{

// The eight-insect chorus in stem 2.
// Shell: the synthesis lands with the insects.
struct Insects
{
    double sampleRate = 48000.0;
    Rng rng, noise;

    bool deep = false, cave = false, hearth = false, ice = false, radio = false;

    Lens lens;
    Grid grid;
    int64_t chunkStart = 0;

    // per-chunk inputs
    float levelTarget = 1.0f;
    float nightBoost = 1.0f;
    float chorusGain = 1.0f;
    float eagerRate = 1.0f;
    int trillers = 2;
    float pace = 1.0f;

    EventQueue* queue = nullptr;
    int channel = 3;

    void reset (double rate, uint64_t worldSeed) noexcept;
    void applyVoiceAll() noexcept {}
    void render (float*, float*, int) noexcept {}
    void provoke (float, float, bool) noexcept {}
};

} // namespace halc
