#pragma once

#include "music/Tuning.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace core
{
// A tuning the user brought in, with its names and the named scales ("modes")
// offered for it. Plain data: the library (UserTuningLibrary) keeps it on
// disk, and the state document carries a copy of the active one, so a state
// finds its tuning again on a machine that never imported it.
struct UserTuning
{
    static constexpr int kMaxModes = 16;

    struct Mode
    {
        juce::String name;      // for example "All" or "Dorian"
        juce::String shortName;
        std::array<bool, 64> degrees {}; // degree d of the tuning belongs to the mode
    };

    juce::String name;        // never empty after fromXml
    juce::String shortName;   // never empty after fromXml
    juce::String description; // free text, e.g. a Scala file's description line
    Tuning tuning;
    std::vector<Mode> modes; // at most kMaxModes

    // The element "UserTuning": the seven attributes name, shortName,
    // description, period, refKey, refHz, degrees (numbers with exactly four
    // decimals, whatever the process locale), then one "Mode" child per mode.
    std::unique_ptr<juce::XmlElement> toXml() const;

    // Reads an element written by toXml. True, replacing `out` completely,
    // when it is a usable tuning; false, leaving `out` alone, for a wrong tag,
    // a degree count outside 1..64, or anything that would make audio
    // non-finite (a period or reference frequency that is not a finite
    // positive number, a degree that is not finite, a reference key outside
    // 0..127). Every other oddity is absorbed: missing attributes take
    // defaults, unreadable numbers read as 0, surplus modes are dropped.
    static bool fromXml (const juce::XmlElement& element, UserTuning& out);

    // True when `value` is finite and still positive as the record writes
    // it (four decimals): a period or reference below that could be saved
    // but never read back.
    static bool positiveAsWritten (double value);

    // Recognises the same tuning again: degree count, cents (to four
    // decimals), period, reference key and frequency. Names, description and
    // modes do not count.
    uint64_t contentHash() const;

    // Four-decimal texts joined by ","; empty when count is 0 or less.
    static juce::String joinDoubles (const double* values, int count);

    // Letters and digits of a name, upper-cased, at most 7; "USER" when the
    // name has none.
    static juce::String makeShortName (const juce::String& name);

    // Printable ASCII only, runs of spaces folded, trimmed, at most 40
    // characters; possibly empty.
    static juce::String asciiName (const juce::String& text);

    // The modes a tuning gets when it has none: "All", and for tunings whose
    // period is within 50 cents of an octave the twelve-tone scales that its
    // degrees approximate.
    static std::vector<Mode> projectWesternModes (const Tuning& tuning);
};
} // namespace core
