#include "world/Water.h"

namespace halc
{

void Water::reset (double rate, uint64_t worldSeed) noexcept
{
    sampleRate = rate;
    rng.seed (worldSeed * 0x94D049BB133111EBull + 4);
    dirty = true;
}

} // namespace halc
