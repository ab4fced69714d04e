// Development tool: renders N seconds of a world to a stereo WAV file, and
// optionally each of the five stems beside it.
//   halcyra_render out.wav [--world N] [--seed S] [--rate R] [--seconds T] [--stems]
#include "world/World.h"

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

// 32-bit float stereo WAV.
bool writeWav (const std::string& path, const std::vector<float>& interleaved, int rate)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto dataBytes = (uint32_t) (interleaved.size() * sizeof (float));
    std::fwrite ("RIFF", 1, 4, f);
    put32 (f, 36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    put32 (f, 16);
    put16 (f, 3); // IEEE float
    put16 (f, 2);
    put32 (f, (uint32_t) rate);
    put32 (f, (uint32_t) rate * 2 * 4);
    put16 (f, 8);
    put16 (f, 32);
    std::fwrite ("data", 1, 4, f);
    put32 (f, dataBytes);
    const bool ok = std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), f) == interleaved.size();
    return std::fclose (f) == 0 && ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s out.wav [--world N] [--seed S] [--rate R] [--seconds T] [--stems]\n", argv[0]);
        return 2;
    }

    std::string out = argv[1];
    int worldIndex = 0;
    unsigned long long seed = 1;
    double rate = 48000.0;
    double seconds = 10.0;
    bool stems = false;

    for (int i = 2; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (! std::strcmp (argv[i], "--world") && hasValue) worldIndex = std::atoi (argv[++i]);
        else if (! std::strcmp (argv[i], "--seed") && hasValue) seed = std::strtoull (argv[++i], nullptr, 0);
        else if (! std::strcmp (argv[i], "--rate") && hasValue) rate = std::atof (argv[++i]);
        else if (! std::strcmp (argv[i], "--seconds") && hasValue) seconds = std::atof (argv[++i]);
        else if (! std::strcmp (argv[i], "--stems")) stems = true;
        else
        {
            std::fprintf (stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }

    if (! (rate >= 8000.0 && rate <= 384000.0) || ! (seconds > 0.0 && seconds <= 3600.0))
    {
        std::fprintf (stderr, "rate must be 8000..384000 and seconds 0..3600\n");
        return 2;
    }

    auto world = std::make_unique<halc::World>();
    world->requestedWorld.store (worldIndex);
    world->seedRequest.store (seed);
    world->prepare (rate, 512, halc::Controls {}, nullptr);

    const auto total = (int64_t) (seconds * rate);
    std::vector<float> mix;
    std::vector<float> stem[halc::World::numStems];
    mix.reserve ((size_t) total * 2);

    for (int64_t left = total; left > 0;)
    {
        const int n = world->chunkLimit (left);
        world->generateChunk (n);
        for (int i = 0; i < n; ++i)
        {
            float l = 0.0f, r = 0.0f;
            for (int k = 0; k < halc::World::numStems; ++k)
            {
                const float sl = world->stems[k][i];
                const float sr = world->stems[k + halc::World::numStems][i];
                l += sl;
                r += sr;
                if (stems)
                {
                    stem[k].push_back (sl);
                    stem[k].push_back (sr);
                }
            }
            mix.push_back (l);
            mix.push_back (r);
        }
        left -= n;
    }

    if (! writeWav (out, mix, (int) rate))
    {
        std::fprintf (stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    if (stems)
    {
        const std::string base = out.size() > 4 && out.substr (out.size() - 4) == ".wav" ? out.substr (0, out.size() - 4) : out;
        for (int k = 0; k < halc::World::numStems; ++k)
            if (! writeWav (base + ".stem" + std::to_string (k) + ".wav", stem[k], (int) rate))
            {
                std::fprintf (stderr, "cannot write stem %d\n", k);
                return 1;
            }
    }
    return 0;
}
