#pragma once

#include "music/Tuning.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core
{
// What reading a Scala scale text gave.
struct ScalaParseResult
{
    bool ok = false;
    std::string error;       // the message for the user when not ok
    std::string description; // the description line, white space trimmed
    // degreeCount = the number of pitches, cents[0] = 0 and cents[k] = pitch k,
    // periodCents = the last pitch, key 69 at 440 Hz until a keyboard map
    // moves them.
    Tuning tuning;
};

namespace scala_detail
{
// A Scala file is a few kilobytes; a text beyond this is refused with a
// message rather than scanned.
constexpr size_t kMaxTextBytes = 1024 * 1024;
// The messages for a scale and a keyboard map beyond that size (for a
// reader that stops at the limit rather than hand the whole text over).
inline constexpr const char* kScaleTooLarge = "Scala file is too large (the limit is 1 MB)";
inline constexpr const char* kMapTooLarge = "Keyboard map is too large (the limit is 1 MB)";

// The lines of a text split at every line feed, without the comment lines
// (first character other than white space is "!"); blank lines and carriage
// returns are kept. A text ending in a line feed yields a last, empty line.
// Stops after maxLines lines, so the caller's need, not the text, bounds
// what is kept.
std::vector<std::string_view> contentLines (std::string_view text, size_t maxLines = static_cast<size_t> (-1));

// The first run of characters that are not white space (empty for a blank
// line).
std::string_view firstToken (std::string_view line);

// A decimal integer as the C library's integer conversion reads it (white
// space, sign, digits up to the first other character), clamped to int. True
// with `out` set when a digit was read; false with `out` untouched otherwise.
bool parseInt (std::string_view text, int& out);
} // namespace scala_detail

// Reads a Scala scale (.scl) text: equal-tempered or just scales in cents or
// ratios, 1 to 64 pitches. Never throws; a pure function of the text, bounded
// in time and memory whatever it is given. A rejection carries one fixed
// message naming the first fault met.
ScalaParseResult parseScalaScale (std::string_view sclText);

// Reads a Scala keyboard map (.kbm) text for a scale read by parseScalaScale
// and moves the scale's reference: the map's middle key sounds degree 0 and
// its reference key sounds its reference frequency. Only linear maps are
// taken. False with the message in `error`, and `tuning` untouched, on a
// rejection.
bool applyKeyboardMap (std::string_view kbmText, Tuning& tuning, std::string& error);
} // namespace core
