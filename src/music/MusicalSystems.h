#pragma once

#include "music/Tuning.h"

#include <array>
#include <cstdint>
#include <vector>

namespace core
{
// One named scale of a musical system: the subset of the system's degrees it
// plays.
struct SystemScale
{
    const char* name = "";
    const char* shortName = "";
    std::array<bool, 64> degrees {}; // degree d belongs to the scale
};

// A named tuning with its named scales. System 0 has no scales of its own:
// it uses the twelve-tone scale table (ScaleDefinitions) instead.
struct MusicalSystem
{
    const char* name = "";
    const char* shortName = "";
    bool westernScales = false;
    Tuning tuning;
    std::vector<SystemScale> scales; // display order
};

// Number of built-in systems; user systems take the indices from here on.
constexpr int kNumBuiltInSystems = 11;

// The eleven built-in systems, built once on first use and never changed.
const std::vector<MusicalSystem>& getMusicalSystems();

// The system at an index: built-ins 0..10, user systems from 11 (hidden ones
// included). Anything else, negative included, gives system 0. Never
// allocates; safe on the audio thread.
const MusicalSystem& getMusicalSystem (int index);

// The number of built-in systems plus the number of registered user systems:
// the exclusive upper bound of valid system indices.
int getNumMusicalSystems();

// The degree (0..degreeCount-1, counted from the reference key) on which a
// scale whose root is given as a pitch class (0 = C) starts. A twelve-degree
// tuning lays its degrees on the keys from its reference key upward, so the
// root is the degree whose key has the root's pitch class (root 0 of a tuning
// whose reference is key 69, A, is degree 3): the root named is the root
// heard. Any other tuning spreads the root over its degrees (root x degrees
// / 12, truncated toward zero). A count below 1 counts as 1.
int rootDegree (int degreeCount, int refKey, int root) noexcept;

// What a segment's scale index means in a system. A segment keeps its index
// whatever system is selected (a switch to another system and back finds the
// scale it had), so the index may lie beyond the selected system's list. One
// rule, used by everything that sounds or shows a scale: an index the system
// has is that scale, chosen; any other sounds the system's last scale (a
// negative one the first), as it always has, so a saved state keeps its
// sound, and is shown marked as not chosen until a scale is picked. System 0
// indexes the twelve-tone table (17 types). `index` is -1 for a system
// without scales of its own, which sounds every degree.
struct ScaleChoice
{
    int index = -1;
    bool chosen = false;
};
ScaleChoice scaleChoice (const MusicalSystem& system, int scaleIndex) noexcept;

// 64-bit degree mask (bit d = degree d, counted from the reference key) of
// one of a system's scales placed on a root given in semitones, by
// rootDegree; the scale as scaleChoice picks it. A system without scales
// gives every degree.
uint64_t seedDegreeMask (int systemIndex, int root, int scaleIndex);
} // namespace core
