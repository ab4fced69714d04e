// Renders every world at 48 kHz for a fixed seed and reports, per world, the
// real-time factor (seconds of audio per second of CPU) and the worst chunk.
// Run by hand: halcyra_bench [seconds]
//
// Built as halcyra_bench_processor it measures the processor's audio block
// instead: real-time factor and worst block at 64 and 512 samples, and the
// worst block, in percent of its duration, from one that heals a non-finite
// sample or takes an effects reset until the world plays again (the world's
// five-second pre-roll is spread over those blocks); then the air alone
// per world at 512 samples, held and with a change of world (and so a
// transition sound) every five seconds.
// Run by hand: halcyra_bench_processor [seconds]
//
// halcyra_bench_processor --case WORLD SCENE BLOCK SECONDS plays one case
// for bench/instructions, which counts the instructions of the audio block
// under callgrind: world 0..5, scene "default" or "storm" (thunder and rain
// at their highest), block size in samples.
#include "world/World.h"

#if HALCYRA_BENCH_PROCESSOR
 #include "processor/PluginProcessor.h"
 #include <juce_events/juce_events.h>
 #include <cmath>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace
{
double cpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

#if HALCYRA_BENCH_PROCESSOR
double microsSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
}

// One case for the instruction count: the processor prepared (outside the
// counted code), then SECONDS of audio in blocks of BLOCK samples.
int playCase (int world, const char* scene, int block, double seconds)
{
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    const double rate = 48000.0;
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (true);
    p->world.requestedWorld.store (world);
    p->world.seedRequest.store (0x5EEDull);
    if (std::string (scene) == "storm")
        for (const char* id : { "windStorm", "rainCell", "climate" })
            if (auto* param = p->apvts.getParameter (id))
                param->setValueNotifyingHost (1.0f);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double sum = 0.0;
    for (int64_t done = 0; done < (int64_t) (seconds * rate); done += block)
    {
        p->processBlock (buffer, midi);
        sum += std::abs (buffer.getSample (0, 0));
    }
    std::printf ("%g\n", sum); // keeps the work from being optimised away
    return 0;
}

int benchProcessor (double seconds)
{
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    const double rate = 48000.0;
    const uint64_t seed = 0x5EEDull;

    std::printf ("block   rt-factor   worst-block-us   budget-us   prepare-ms   worst-heal-block   worst-reset-block   (%.0f s at %.0f Hz, seed %llu)\n",
                 seconds, rate, (unsigned long long) seed);

    for (int n : { 64, 512 })
    {
        auto p = std::make_unique<HalcyraProcessor>();
        p->running.store (true);
        p->world.seedRequest.store (seed);
        p->setRateAndBufferSizeDetails (rate, n);

        const auto p0 = std::chrono::steady_clock::now();
        p->prepareToPlay (rate, n);
        const double prepareMs = microsSince (p0) / 1000.0;

        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        const auto blocks = (int64_t) (seconds * rate / n);
        double worst = 0.0;
        const double cpu0 = cpuSeconds();
        for (int64_t b = 0; b < blocks; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            p->processBlock (buffer, midi);
            worst = std::max (worst, microsSince (t0));
        }
        const double cpu = cpuSeconds() - cpu0;

        // A few heals, each poisoning one stem sample the next block reads,
        // and as many effects resets: the worst block from the one that heals
        // (or resets) until the world plays again.
        double worstHeal = 0.0, worstReset = 0.0;
        for (int h = 0; h < 3; ++h)
        {
            for (int b = 0; b < 50; ++b)
                p->processBlock (buffer, midi);
            auto& w = p->world;
            auto& ring = w.rings[h % halc::World::numStems];
            const auto heard = (int64_t) w.renderedSamples.load() - (int64_t) w.playPosition.load();
            ring.left[(size_t) ((heard + n / 2) & ring.mask)] = std::nanf ("");
            do
            {
                const auto t0 = std::chrono::steady_clock::now();
                p->processBlock (buffer, midi);
                worstHeal = std::max (worstHeal, microsSince (t0));
            } while (w.isSettling());

            for (int b = 0; b < 50; ++b)
                p->processBlock (buffer, midi);
            // A restored state in another world starts the world afresh.
            juce::MemoryBlock state;
            p->getStateInformation (state);
            w.requestedWorld.store ((w.requestedWorld.load() + 1) % halc::numWorlds);
            p->setStateInformation (state.getData(), (int) state.getSize());
            do
            {
                const auto t0 = std::chrono::steady_clock::now();
                p->processBlock (buffer, midi);
                worstReset = std::max (worstReset, microsSince (t0));
            } while (w.isSettling());
        }

        const double budget = n / rate * 1e6;
        std::printf ("%5d %11.1f %16.1f %11.1f %12.1f %14.0f%% %15.0f%%\n", n, cpu > 0.0 ? blocks * n / rate / cpu : 0.0, worst,
                     budget, prepareMs, 100.0 * worstHeal / budget, 100.0 * worstReset / budget);
    }

    // The air on its own, on noise: each world held, then changing every five seconds.
    std::printf ("\nair      rt-factor   worst-block-us   changing: rt-factor   worst-block-us   (512 samples)\n");
    const int n = 512;
    const auto blocks = (int64_t) (seconds * rate / n);
    juce::Random noise (seed);
    juce::AudioBuffer<float> buffer (2, n);
    for (int w = 0; w < halc::numWorlds; ++w)
    {
        double rt[2] = {}, worst[2] = {};
        for (int changing = 0; changing < 2; ++changing)
        {
            auto air = std::make_unique<halc::Air>();
            auto frames = std::make_unique<halc::AirFrameSlot[]> (halc::Air::frameRingSize);
            std::atomic<int> count { 0 };
            air->prepare (rate, n, w, 0.4f, frames.get(), count);
            const auto perChange = (int64_t) (5.0 * rate / n);
            int world = w;
            double spent = 0.0;
            for (int64_t b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, 0.1f * (2.0f * noise.nextFloat() - 1.0f));
                if (changing && b % perChange == perChange - 1)
                    world = world == w ? (w + 1) % halc::numWorlds : w;
                const double c0 = cpuSeconds();
                const auto t0 = std::chrono::steady_clock::now();
                air->process (buffer, n, world, 0.4f, 0.0f, 0.5f, frames.get(), count);
                worst[changing] = std::max (worst[changing], microsSince (t0));
                spent += cpuSeconds() - c0;
            }
            rt[changing] = spent > 0.0 ? blocks * n / rate / spent : 0.0;
        }
        std::printf ("%-8s %9.1f %16.1f %20.1f %16.1f\n", halc::worldId (w), rt[0], worst[0], rt[1], worst[1]);
    }
    return 0;
}
#endif
} // namespace

int main (int argc, char** argv)
{
#if HALCYRA_BENCH_PROCESSOR
    if (argc == 6 && std::string (argv[1]) == "--case")
        return playCase (std::atoi (argv[2]), argv[3], std::atoi (argv[4]), std::atof (argv[5]));
#endif
    const double seconds = argc > 1 ? std::atof (argv[1]) : 60.0;
#if HALCYRA_BENCH_PROCESSOR
    return benchProcessor (seconds);
#else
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
#endif
}
