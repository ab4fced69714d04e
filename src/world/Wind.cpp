#include "world/Wind.h"

namespace halc
{

void Wind::prepare (double rate, uint64_t seed) noexcept
{
    sampleRate = (float) rate;
    rng.seed (seed ^ 0x5eed0a17c0ffeeull);
    thunder.sampleRate = sampleRate;
    thunder.rng.seed (seed * 0x2545f4914f6cdd1dull + 7);
    thunder.reset();
    lensDirty = true;
    applyWorldVoice();
}

void Wind::process (float* left, float* right, int numSamples, float gain) noexcept
{
    if (thunderOn)
        thunder.process (left, right, numSamples, gain);
}

} // namespace halc
