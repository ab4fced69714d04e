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

// The 64-bit degree mask of one of a system's scales placed on a root given
// in semitones. A system without scales gives every degree. The root is spread
// over the system's degrees (root x degrees / 12, truncated) when the system
// does not have twelve.
uint64_t seedDegreeMask (int systemIndex, int root, int scaleIndex);
} // namespace core
