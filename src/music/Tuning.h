#pragma once

#include <array>
#include <cstdint>

namespace core
{
// A tuning: the pitches of one period's degrees in cents above degree 0, the
// period they repeat at, and the key that sounds degree 0 of period 0.
// A plain value type. Left at its defaults it is twelve-tone equal
// temperament with A4 (key 69) at 440 Hz.
struct Tuning
{
    // Cents of each degree above degree 0 within one period; entry 0 is 0 and
    // entries from degreeCount to 63 are 0.
    std::array<double, 64> cents { 0.0, 100.0, 200.0, 300.0, 400.0, 500.0,
                                   600.0, 700.0, 800.0, 900.0, 1000.0, 1100.0 };
    int32_t degreeCount = 12; // degrees per period, 1..64
    double periodCents = 1200.0;
    int32_t refKey = 69;
    double refHz = 440.0;

    // Frequency in Hz of any integer key: degree (key - refKey) mod degreeCount
    // in period floor((key - refKey) / degreeCount). A tuning without degrees
    // answers 440.
    double frequencyForKey (int key) const;
};
} // namespace core
