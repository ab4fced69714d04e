#pragma once

// The world's random numbers: a seedable generator and the slow drifts the
// weather walks with. Plain values owned by one agent each, used on the
// thread that renders it; no global state, nothing allocated. The order of
// draws is part of the sound.

#include <cmath>
#include <cstdint>

namespace halc
{

// splitmix64's finaliser: spreads a 64-bit value over all bits.
inline uint64_t mix (uint64_t z) noexcept
{
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

// xorshift128+ : the generator every agent draws from. The order of draws is
// part of the sound, so every agent keeps its own generator(s) and draws in a
// fixed order.
struct Rng
{
    uint64_t s0 = 0x9E3779B97F4A7C15ull;
    uint64_t s1 = 0xD1B54A32D192ED03ull;

    // Seeds both words from one 64-bit value through splitmix64.
    void seed (uint64_t x) noexcept
    {
        s0 = mix (x + 0x9E3779B97F4A7C15ull);
        s1 = mix (x + 0x3C6EF372FE94F82Aull);
    }

    uint64_t next() noexcept
    {
        uint64_t x = s0;
        const uint64_t y = s1;
        s0 = y;
        x ^= x << 23;
        s1 = x ^ y ^ (x >> 17) ^ (y >> 26);
        return s1 + y;
    }

    // [0, 1) with 24 bits.
    // The top 24 bits of the next draw, which uniform() and white() scale.
    int32_t bits24() noexcept { return (int32_t) (next() >> 40); }
    float uniform() noexcept { return (float) bits24() * (1.0f / 16777216.0f); }

    // [-1, 1)
    float white() noexcept { return 2.0f * uniform() - 1.0f; }

    // Roughly normal with unit variance: four uniforms, drawn in order.
    float gauss() noexcept
    {
        const float a = uniform();
        const float b = uniform();
        const float c = uniform();
        const float d = uniform();
        return (a + b + c + d - 2.0f) * 1.732f;
    }
};

// An Ornstein-Uhlenbeck walk: slow weather for the wind and the rain.
struct Drift
{
    float value = 0.0f;
    float tau = 1.0f;   // seconds
    float sigma = 1.0f;

    void set (float v, float t, float s) noexcept
    {
        value = v;
        tau = t;
        sigma = s;
    }

    // One step of h seconds; q is sqrt (h), passed in because callers reuse it.
    void update (Rng& rng, float h, float q) noexcept
    {
        const float g = rng.gauss();
        value = value + sigma * q * g - (value / tau) * h;
    }
};

} // namespace halc
