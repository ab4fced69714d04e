// The byte blends of PixelLayer.h. Each is the same sum on every byte, which
// the compiler does many bytes at a time; where the processor has 256-bit
// vectors the loader picks a version built for them (the same results).
#include "hud/PixelLayer.h"

// Not in the sanitizer builds: the loader runs the version picker while it
// relocates the program, before a sanitizer's runtime is ready for the
// instrumented picker (a crash at start-up).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define HALC_WIDE_VECTORS __attribute__ ((target_clones ("avx2", "default")))
#else
 #define HALC_WIDE_VECTORS
#endif

namespace halc
{
// Written d - ceil (d * alpha / 256) so that every step fits sixteen bits.
HALC_WIDE_VECTORS void blendBytes (uint8_t* __restrict d, const uint8_t* __restrict colour,
                                   const uint8_t* __restrict alpha, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const uint16_t v = d[i];
        const auto covered = (uint16_t) ((uint16_t) (v * alpha[i] + 255u) >> 8);
        d[i] = (uint8_t) (colour[i] + v - covered);
    }
}

HALC_WIDE_VECTORS void blendBytes (uint8_t* __restrict d, const uint8_t* __restrict colour,
                                   const uint8_t* __restrict alpha, int count, uint32_t k) noexcept
{
    const auto o = (uint16_t) k;
    for (int i = 0; i < count; ++i)
    {
        const uint16_t v = d[i];
        const auto c = (uint16_t) ((uint16_t) (colour[i] * o) >> 8);
        const auto a = (uint16_t) ((uint16_t) (alpha[i] * o) >> 8);
        d[i] = (uint8_t) (c + v - (uint16_t) ((uint16_t) (v * a + 255u) >> 8));
    }
}

HALC_WIDE_VECTORS void blendBytesTwice (uint8_t* __restrict d, const uint8_t* __restrict colour1,
                                        const uint8_t* __restrict alpha1, const uint8_t* __restrict colour2,
                                        const uint8_t* __restrict alpha2, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const uint16_t v = d[i];
        const auto w = (uint16_t) (uint8_t) (colour1[i] + v - (uint16_t) ((uint16_t) (v * alpha1[i] + 255u) >> 8));
        d[i] = (uint8_t) (colour2[i] + w - (uint16_t) ((uint16_t) (w * alpha2[i] + 255u) >> 8));
    }
}

// The colour's three bytes are laid out over 64 pixels so that the sum runs
// over plain byte rows.
HALC_WIDE_VECTORS void blendColourBytes (uint8_t* __restrict d, int count, juce::PixelARGB colour) noexcept
{
    constexpr int chunk = 3 * 64;
    uint8_t pattern[chunk];
    for (int i = 0; i < chunk; i += 3)
    {
        pattern[i] = colour.getBlue();
        pattern[i + 1] = colour.getGreen();
        pattern[i + 2] = colour.getRed();
    }
    const auto inv = (uint16_t) (256u - colour.getAlpha());
    int bytes = 3 * count;
    for (; bytes >= chunk; bytes -= chunk, d += chunk)
        for (int i = 0; i < chunk; ++i)
            d[i] = (uint8_t) (pattern[i] + (uint16_t) ((uint16_t) (d[i] * inv) >> 8));
    for (int i = 0; i < bytes; ++i)
        d[i] = (uint8_t) (pattern[i] + (uint16_t) ((uint16_t) (d[i] * inv) >> 8));
}
} // namespace halc
