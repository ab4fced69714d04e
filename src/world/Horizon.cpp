#include "world/Horizon.h"

namespace halc
{

void Horizon::reset (double rate, uint64_t worldSeed) noexcept
{
    sampleRate = rate;
    const uint64_t h = worldSeed * 0x2545F4914F6CDD1Dull + 5;
    rng.seed (h);
    knock.seed (h ^ 0xD0A7C0BEull);
}

} // namespace halc
