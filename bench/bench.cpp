// Renders every world at 48 kHz for a fixed seed and reports, per world, the
// real-time factor (seconds of audio per second of CPU) and the worst chunk.
// Run by hand: halcyra_bench [seconds]
#include "world/World.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
double cpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 60.0;
    const double rate = 48000.0;
    const uint64_t seed = 0x5EEDull;

    std::printf ("world     rt-factor   worst-chunk-us   (%.0f s at %.0f Hz, seed %llu)\n",
                 seconds, rate, (unsigned long long) seed);

    for (int w = 0; w < halc::numWorlds; ++w)
    {
        auto world = std::make_unique<halc::World>();
        world->requestedWorld.store (w);
        world->seedRequest.store (seed);
        world->prepare (rate, 512, halc::Controls {}, nullptr);

        const auto total = (int64_t) (seconds * rate);
        double worst = 0.0;
        const double cpu0 = cpuSeconds();
        for (int64_t left = total; left > 0;)
        {
            const int n = world->chunkLimit (std::min<int64_t> (left, 256));
            const auto t0 = std::chrono::steady_clock::now();
            world->generateChunk (n);
            const auto t1 = std::chrono::steady_clock::now();
            worst = std::max (worst, std::chrono::duration<double, std::micro> (t1 - t0).count());
            left -= n;
        }
        const double cpu = cpuSeconds() - cpu0;
        std::printf ("%-8s %10.1f   %14.1f\n", halc::worldId (w), cpu > 0.0 ? seconds / cpu : 0.0, worst);
    }
    return 0;
}
