#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core::util
{
// Numbers in stored files are written and read the same way whatever the
// process locale is (a host may run with a decimal comma): a dot, always.

// Fixed-point text with exactly `decimals` digits after the point ("%.4f" in
// the C locale). Non-finite values are written as zero.
std::string formatFixed (double value, int decimals);

// Shortest text that reads back to the same double (non-finite as "0").
std::string formatShortest (double value);

// General notation with `significant` digits ("%.*g" in the C locale, as a
// standard stream writes a double by default: 44100, 0.5, 1e+06).
// Non-finite values are written as "0".
std::string formatGeneral (double value, int significant);

// Reads a leading decimal number (optional white space, sign, digits, point,
// exponent) and ignores what follows. Returns false and leaves `out` alone
// when no digit could be read.
bool parseLeadingDouble (std::string_view text, double& out);

// Reads a leading decimal integer the way the C library's integer conversion
// does (white space, sign, digits up to the first other character), clamped
// to the int range. Returns false and leaves `out` alone without a digit.
bool parseLeadingInt (std::string_view text, int& out);

// The same for 64-bit values (the C library's strtoll), clamped to the
// int64_t range.
bool parseLeadingInt64 (std::string_view text, int64_t& out);

// A decimal integer of any length (the terms of a ratio in a tuning file may
// run far beyond 64 bits): its sign, its leading significant digits and the
// number of digits after them, so |value| = digits x 10^moreDigits. Exact for
// magnitudes below 10^19; beyond, exact to 19 significant digits.
struct WideInteger
{
    int sign = 0;            // -1, 0 or 1
    uint64_t digits = 0;     // at most 19 significant digits
    int64_t moreDigits = 0;  // digits after them (0 when the value fits)

    // log2 of the magnitude; meaningful only when sign is not 0.
    long double log2Magnitude() const noexcept;
};

// Reads a leading decimal integer like parseLeadingInt64 (white space, sign,
// digits up to the first other character) but of any length. Returns false
// and leaves `out` alone when no digit could be read.
bool parseLeadingWideInteger (std::string_view text, WideInteger& out);

// The C library's atoi semantics, locale-free: 0 when there is no number.
int leadingIntOr (std::string_view text, int fallback);
double leadingDoubleOr (std::string_view text, double fallback);
} // namespace core::util
