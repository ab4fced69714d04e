#include "world/Rain.h"

namespace halc
{

void Rain::reset (double rate, uint64_t worldSeed) noexcept
{
    sampleRate = rate;
    const uint64_t z = worldSeed * 0xD1B54A32D192ED03ull + 2;
    rng.seed (z);
    rng2.seed (z ^ 0xE3BE2F1Aull);
    cloud.set (0.0f, 18.0f, 0.3f);
    wander.set (0.0f, 30.0f, 0.16f);
    intensity = 0.0f;
    register_ = 0.5f;
    strikeCount = 0;
    strikeTimer = 0.0f;
    lensDirty = true;
}

} // namespace halc
