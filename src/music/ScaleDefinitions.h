#pragma once

#include <array>

namespace core
{
// The twelve-tone ("Western") scale table used by system 0, and note names.
class ScaleDefinitions
{
public:
    static constexpr int kNumScaleTypes = 17;

    struct Scale
    {
        const char* name;
        const char* shortName;
        std::array<bool, 12> semitones; // semitone k above the root belongs to the scale
    };

    // The 17 scale types; every reader clamps a scale type to 0..16.
    static const std::array<Scale, kNumScaleTypes>& getScales();

    // Row of a scale type, clamped to 0..16.
    static const Scale& getScale (int scaleType);

    // "C" .. "B" for any integer, reduced modulo 12 first.
    static const char* noteName (int pitchClass);

    // 12-bit mask of a scale type's semitones above its root (bit k =
    // semitone k), clamped to 0..16.
    static int scaleMask (int scaleType);

    // 12-bit mask of absolute pitch classes (bit 0 = C) of a scale type placed
    // on a root; any root works, negative or outside 0..11.
    static int buildScaleMask (int root, int scaleType);

    // A 12-bit mask turned up by `by` semitones (any integer, reduced to
    // 0..11): bit k moves to bit k + by, the top bits coming round to the
    // bottom. Bits above the twelfth are dropped.
    static int rotatePitchClasses (int mask, int by);
};
} // namespace core
