#include "world/Insects.h"

namespace halc
{

void Insects::reset (double rate, uint64_t worldSeed) noexcept
{
    sampleRate = rate;
    const uint64_t i = worldSeed * 0xBF58476D1CE4E5B9ull + 3;
    rng.seed (i);
    noise.seed (i ^ 0x05EA5EA5EA5EA5EAull);
}

} // namespace halc
