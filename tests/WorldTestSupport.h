#pragma once

// Helpers shared by the world's tests: hashing for golden checksums, draining
// the event queue as the processor would, an agent's world and microtonal lenses.

#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace worldtest
{
constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;

inline uint64_t fnv (uint64_t h, const void* data, size_t bytes)
{
    auto p = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

struct Event
{
    int64_t time;
    int note;
    int velocity;
    int channel;
    bool on;

    bool operator== (const Event& o) const
    {
        return time == o.time && note == o.note && velocity == o.velocity && channel == o.channel && on == o.on;
    }
};

// Takes every queued event out (only the given channels, or all when none are
// given), as the processor's drain would, and appends them in a fixed order:
// by time, a note-off before a note-on at the same time.
inline void drain (halc::EventQueue& q, std::vector<Event>& out, std::initializer_list<int> channels = {})
{
    std::vector<Event> batch;
    for (auto& s : q.slots)
    {
        if (! s.used)
            continue;
        s.used = false;
        if (channels.size() == 0 || std::find (channels.begin(), channels.end(), (int) s.channel) != channels.end())
            batch.push_back ({ s.time, s.note, s.velocity, s.channel, s.isNoteOn });
    }
    std::sort (batch.begin(), batch.end(), [] (const Event& a, const Event& b)
               { return std::make_tuple (a.time, a.on, a.note, a.velocity) < std::make_tuple (b.time, b.on, b.note, b.velocity); });
    out.insert (out.end(), batch.begin(), batch.end());
}

inline uint64_t hashEvents (uint64_t h, const std::vector<Event>& events)
{
    for (const auto& e : events)
    {
        const int64_t fields[5] = { e.time, e.note, e.velocity, e.channel, e.on ? 1 : 0 };
        h = fnv (h, fields, sizeof fields);
    }
    return h;
}

// Puts an agent that a test builds itself in a world, before its reset, as
// the world's voicing would (without the re-voicing a world change does).
template <typename Agent>
void setWorld (Agent& a, int world)
{
    a.world = halc::worldAt (world);
}

inline halc::Lens twelveToneLens (int root, uint16_t mask)
{
    halc::Lens l;
    l.root = root;
    l.mask = mask;
    return l;
}

// n equal degrees per period from refKey at refHz.
inline halc::Lens microLens (int n, int refKey, double refHz, double periodCents, uint64_t degreeMask = 0, int rootDegree = 0)
{
    halc::Lens l;
    l.micro = true;
    l.degreeCount = n;
    l.refKey = refKey;
    l.refHz = refHz;
    l.periodCents = periodCents;
    for (int j = 0; j < n; ++j)
        l.cents[j] = periodCents * j / n;
    l.degreeMask = degreeMask;
    l.rootDegree = rootDegree;
    return l;
}

// 24 equal steps per octave from key 69 at 440 Hz.
inline halc::Lens quarterToneLens (uint64_t degreeMask = 0) { return microLens (24, 69, 440.0, 1200.0, degreeMask); }

// A microtonal tuning with a huge period and one degree in the scale: the
// nearest scale key can lie far from any frequency asked for.
inline halc::Lens sparseWideLens() { return microLens (5, 60, 261.6, 4800.0, 0x8, 3); }

inline std::unique_ptr<halc::World> preparedWorld (double rate = 48000.0, uint64_t seed = 1, int world = 0,
                                                   const halc::Controls& c = halc::Controls {})
{
    auto w = std::make_unique<halc::World>();
    w->seedRequest.store (seed);
    w->requestedWorld.store (world);
    w->prepare (rate, 512, c, nullptr);
    return w;
}

// The last n samples the world wrote into one side of a stem ring (`side`
// counts the five left sides, then the five right ones): the chunk that
// generateChunk has just rendered.
inline std::vector<float> justWritten (const halc::World& w, int side, int n)
{
    const auto& ring = w.rings[side % halc::World::numStems];
    const auto& samples = side < halc::World::numStems ? ring.left : ring.right;
    const int64_t from = ring.writePos.load() - n;
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = samples[(size_t) ((from + i) & ring.mask)];
    return out;
}

inline bool allFinite (const std::vector<float>& v, float bound = std::numeric_limits<float>::infinity())
{
    return std::all_of (v.begin(), v.end(), [bound] (float x) { return std::isfinite (x) && std::abs (x) <= bound; });
}
} // namespace worldtest
