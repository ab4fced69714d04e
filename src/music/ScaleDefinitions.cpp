#include "music/ScaleDefinitions.h"

#include "music/IntMath.h"

#include <cstddef>
#include <cstdint>

namespace core
{
namespace
{
constexpr ScaleDefinitions::Scale row (const char* name, const char* shortName, int mask)
{
    ScaleDefinitions::Scale s { name, shortName, {} };
    for (int k = 0; k < 12; ++k)
        s.semitones[static_cast<size_t> (k)] = ((mask >> k) & 1) != 0;
    return s;
}

// Bit k of each mask is semitone k above the root.
constexpr std::array<ScaleDefinitions::Scale, ScaleDefinitions::kNumScaleTypes> kScales {
    row ("Chromatic", "Chr", 4095),
    row ("Major", "Maj", 2741),
    row ("Minor", "Min", 1453),
    row ("Dorian", "Dor", 1709),
    row ("Phrygian", "Phr", 1451),
    row ("Lydian", "Lyd", 2773),
    row ("Mixolydian", "Mix", 1717),
    row ("Locrian", "Loc", 1387),
    row ("Pentatonic", "Pen", 661),
    row ("Blues", "Blu", 1257),
    row ("Harmonic Minor", "HMn", 2477),
    row ("Melodic Minor", "MMn", 2733),
    row ("Whole Tone", "WTn", 1365),
    row ("Diminished H-W", "DH", 1755),
    row ("Diminished W-H", "DW", 2925),
    row ("Pentatonic Min", "PnM", 1193),
    row ("Arpeggio", "Arp", 145),
};

constexpr const char* kNoteNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

const std::array<ScaleDefinitions::Scale, ScaleDefinitions::kNumScaleTypes>& ScaleDefinitions::getScales()
{
    return kScales;
}

const ScaleDefinitions::Scale& ScaleDefinitions::getScale (int scaleType)
{
    return kScales[static_cast<size_t> (detail::clampInt (scaleType, 0, kNumScaleTypes - 1))];
}

const char* ScaleDefinitions::noteName (int pitchClass)
{
    return kNoteNames[detail::wrap (pitchClass, 12)];
}

int ScaleDefinitions::buildScaleMask (int root, int scaleType)
{
    const Scale& s = getScale (scaleType);
    // Every block asks for this mask: the root is reduced once, and pitch
    // class k reads the semitone k - root steps up, wrapped by one addition.
    const int r = detail::wrap (root, 12);
    int mask = 0;
    for (int k = 0; k < 12; ++k)
    {
        const int step = k >= r ? k - r : k - r + 12;
        if (s.semitones[static_cast<size_t> (step)])
            mask |= 1 << k;
    }
    return mask;
}
} // namespace core
