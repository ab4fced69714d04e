#pragma once

#include "world/Random.h"

namespace halc
{

// Thunder strikes with bolts, echoes and crackle; owned by a wind.
// Shell: the synthesis lands with the wind.
struct Thunder
{
    float sampleRate = 48000.0f;
    Rng rng;
    bool muffled = false;
    bool radio = false;
    float flash = 0.0f;
    float glow = 0.0f;
    float strikeDistance = 1.0f;

    void reset() noexcept {}
    void strike (float) noexcept {}
    void process (float*, float*, int, float) noexcept {}
};

} // namespace halc
