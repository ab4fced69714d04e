/*
 * Holds the twelve-tone scales as a compile-time table, with a matching table of 12-bit masks
 * derived from it, and answers lookups by scale type and pitch class. Scale types are clamped and
 * pitch classes wrapped, so any int is accepted. buildScaleMask combines two of the other methods:
 * it takes a scale's root-relative mask and rotates it to the wanted root.
 */
#include "music/ScaleDefinitions.h"

#include "music/IntMath.h"

#include <cstddef>
#include <cstdint>

namespace core
{
namespace
{
// Unpacks the mask into one flag per semitone: 2741 has bits 0, 2, 4, 5, 7, 9 and 11 set, the
// major scale.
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

// Each row's semitones as a 12-bit mask, bit k = semitone k above the root.
constexpr std::array<int, ScaleDefinitions::kNumScaleTypes> masksOf (const std::array<ScaleDefinitions::Scale, ScaleDefinitions::kNumScaleTypes>& scales)
{
    std::array<int, ScaleDefinitions::kNumScaleTypes> masks {};
    for (size_t t = 0; t < scales.size(); ++t)
        for (int k = 0; k < 12; ++k)
            if (scales[t].semitones[static_cast<size_t> (k)])
                masks[t] |= 1 << k;
    return masks;
}

// Computed from the flags, so the two tables cannot disagree, and both share the same scale type
// index.
constexpr auto kScaleMasks = masksOf (kScales);

constexpr const char* kNoteNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

const std::array<ScaleDefinitions::Scale, ScaleDefinitions::kNumScaleTypes>& ScaleDefinitions::getScales()
{
    return kScales;
}

// A type below 0 gives the first row and one past the end gives the last.
const ScaleDefinitions::Scale& ScaleDefinitions::getScale (int scaleType)
{
    return kScales[static_cast<size_t> (detail::clampInt (scaleType, 0, kNumScaleTypes - 1))];
}

const char* ScaleDefinitions::noteName (int pitchClass)
{
    // Wrapping accepts whole key numbers and negatives: 60 gives C and -1 gives B.
    return kNoteNames[detail::wrap (pitchClass, 12)];
}

int ScaleDefinitions::scaleMask (int scaleType)
{
    return kScaleMasks[static_cast<size_t> (detail::clampInt (scaleType, 0, kNumScaleTypes - 1))];
}

int ScaleDefinitions::rotatePitchClasses (int mask, int by)
{
    // Bits above 11 would be shifted down into the result, so they are cleared first.
    const auto bits = static_cast<unsigned> (mask) & 0xFFFu;
    const int r = detail::wrap (by, 12);
    // Bits pushed past 11 return at the bottom. Major (2741) turned by 2 is 2772 from the left
    // shift plus 2 from the right, 2774. With r = 0 the right shift by 12 leaves nothing, so the
    // mask is unchanged.
    return static_cast<int> (((bits << r) | (bits >> (12 - r))) & 0xFFFu);
}

// Roots an octave apart give the same mask: 2, 14 and -10 are equal.
int ScaleDefinitions::buildScaleMask (int root, int scaleType)
{
    // Pitch class k holds semitone k - root: the scale's own mask turned up
    // by the root.
    return rotatePitchClasses (scaleMask (scaleType), root);
}
} // namespace core
