// Development tool: renders N seconds of the instrument to a stereo WAV file,
// through the processor's whole output path (stem levels, the air and its
// room, master gain and drive) in blocks as a host would call it. With
// --stems it also writes the world's five raw stems beside it, each as the
// world renders it ahead, before any level or effect.
//   halcyra_render out.wav [--world N] [--seed S] [--rate R] [--seconds T] [--block B] [--stems]
//
// Like the application, the processor reads this machine's OSC settings and
// seeds the factory presets into the user's preset library.
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
void put16 (std::FILE* f, uint16_t v) { std::fputc (v & 0xFF, f); std::fputc (v >> 8, f); }
void put32 (std::FILE* f, uint32_t v) { put16 (f, (uint16_t) (v & 0xFFFF)); put16 (f, (uint16_t) (v >> 16)); }

// 32-bit float stereo WAV: a format chunk with its (empty) extension and the
// fact chunk that every format other than PCM carries.
bool writeWav (const std::string& path, const std::vector<float>& interleaved, int rate)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto frames = (uint32_t) (interleaved.size() / 2);
    const auto dataBytes = (uint32_t) (interleaved.size() * sizeof (float));
    std::fwrite ("RIFF", 1, 4, f);
    put32 (f, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    std::fwrite ("WAVEfmt ", 1, 8, f);
    put32 (f, 18);
    put16 (f, 3); // IEEE float
    put16 (f, 2);
    put32 (f, (uint32_t) rate);
    put32 (f, (uint32_t) rate * 2 * 4);
    put16 (f, 8);
    put16 (f, 32);
    put16 (f, 0); // no extension
    std::fwrite ("fact", 1, 4, f);
    put32 (f, 4);
    put32 (f, frames);
    std::fwrite ("data", 1, 4, f);
    put32 (f, dataBytes);
    const bool ok = std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), f) == interleaved.size();
    return std::fclose (f) == 0 && ok;
}

struct Options
{
    std::string out;
    int world = 0;
    unsigned long long seed = 1;
    double rate = 48000.0;
    double seconds = 10.0;
    int block = 512;
    bool stems = false;
};

std::vector<float> renderInstrument (const Options& o)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (true);
    p->world.requestedWorld.store (o.world);
    p->world.seedRequest.store (o.seed);
    p->setRateAndBufferSizeDetails (o.rate, o.block);
    p->prepareToPlay (o.rate, o.block);

    const auto total = (int64_t) (o.seconds * o.rate);
    std::vector<float> out;
    out.reserve ((size_t) total * 2);
    juce::AudioBuffer<float> buffer (2, o.block);
    juce::MidiBuffer midi;
    for (int64_t done = 0; done < total; done += o.block)
    {
        p->processBlock (buffer, midi);
        const auto n = (int) std::min<int64_t> (o.block, total - done);
        for (int i = 0; i < n; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}

bool writeStems (const Options& o, const std::string& base)
{
    auto world = std::make_unique<halc::World>();
    world->requestedWorld.store (o.world);
    world->seedRequest.store (o.seed);
    world->prepare (o.rate, o.block, halc::Controls {}, nullptr);

    const auto total = (int64_t) (o.seconds * o.rate);
    std::vector<float> stem[halc::World::numStems];
    for (int64_t left = total; left > 0;)
    {
        const int n = world->chunkLimit (left);
        world->generateChunk (n);
        // The chunk just rendered: the last n samples of each stem's ring.
        for (int k = 0; k < halc::World::numStems; ++k)
        {
            const auto& ring = world->rings[k];
            const int64_t from = ring.writePos.load() - n;
            for (int i = 0; i < n; ++i)
            {
                const auto slot = (size_t) ((from + i) & ring.mask);
                stem[k].push_back (ring.left[slot]);
                stem[k].push_back (ring.right[slot]);
            }
        }
        left -= n;
    }
    for (int k = 0; k < halc::World::numStems; ++k)
        if (! writeWav (base + ".stem" + std::to_string (k) + ".wav", stem[k], (int) o.rate))
            return false;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s out.wav [--world N] [--seed S] [--rate R] [--seconds T] [--block B] [--stems]\n", argv[0]);
        return 2;
    }

    Options o;
    o.out = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (! std::strcmp (argv[i], "--world") && hasValue) o.world = std::atoi (argv[++i]);
        else if (! std::strcmp (argv[i], "--seed") && hasValue) o.seed = std::strtoull (argv[++i], nullptr, 0);
        else if (! std::strcmp (argv[i], "--rate") && hasValue) o.rate = std::atof (argv[++i]);
        else if (! std::strcmp (argv[i], "--seconds") && hasValue) o.seconds = std::atof (argv[++i]);
        else if (! std::strcmp (argv[i], "--block") && hasValue) o.block = std::atoi (argv[++i]);
        else if (! std::strcmp (argv[i], "--stems")) o.stems = true;
        else
        {
            std::fprintf (stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }

    if (! (o.rate >= 8000.0 && o.rate <= 384000.0) || ! (o.seconds > 0.0 && o.seconds <= 3600.0) || o.block < 1
        || o.block > 8192 || o.world < 0 || o.world >= halc::numWorlds)
    {
        std::fprintf (stderr, "world must be 0..5, rate 8000..384000, seconds 0..3600 and block 1..8192\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceSystem;
    if (! writeWav (o.out, renderInstrument (o), (int) o.rate))
    {
        std::fprintf (stderr, "cannot write %s\n", o.out.c_str());
        return 1;
    }
    if (o.stems)
    {
        const std::string base = o.out.size() > 4 && o.out.substr (o.out.size() - 4) == ".wav" ? o.out.substr (0, o.out.size() - 4) : o.out;
        if (! writeStems (o, base))
        {
            std::fprintf (stderr, "cannot write the stems beside %s\n", o.out.c_str());
            return 1;
        }
    }
    return 0;
}
