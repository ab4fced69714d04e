#include "world/Random.h"

#include <gtest/gtest.h>

using halc::Rng;

// Known answers computed independently of this code: they pin the generator,
// its seeding and the draws, so a change to any of them shows.
TEST (WorldRandom, FirstOutputsForKnownSeeds)
{
    struct Case { uint64_t seed; uint64_t out[3]; };
    const Case cases[] = {
        { 0x0ull, { 0xff5e664aa2264ab1ull, 0x5cb3706844353952ull, 0x76f611e25a5011e3ull } },
        { 0x1ull, { 0x9890a08cc61d98a5ull, 0x91a182125b3dfdc4ull, 0xd3e5dbe3cb93dd47ull } },
        { 0xdeadbeefull, { 0xf18c3b7addb0456full, 0xe8fed9ce790fcba5ull, 0x38018e1ddb26debdull } },
        // the rain's first generator for world seed 1
        { 0xd1b54a32d192ed05ull, { 0x89be99cf3ed3e2a6ull, 0x2308ece0a4a66d45ull, 0x72ecbd6388351dceull } },
    };

    for (const auto& c : cases)
    {
        Rng r;
        r.seed (c.seed);
        for (auto expected : c.out)
            EXPECT_EQ (r.next(), expected) << "seed " << c.seed;
    }
}

TEST (WorldRandom, MixIsTheSplitmixFinaliser)
{
    EXPECT_EQ (halc::mix (0), 0u);
    EXPECT_EQ (halc::mix (1), 0x5692161d100b05e5ull);
}

TEST (WorldRandom, DrawsAreBuiltFromTheTop24Bits)
{
    Rng r;
    r.seed (1);
    EXPECT_FLOAT_EQ (r.uniform(), 0.5959568023681641f);
    EXPECT_FLOAT_EQ (r.white(), 2.0f * 0.5688706636428833f - 1.0f);

    // gauss takes exactly four draws
    Rng a, b;
    a.seed (42);
    b.seed (42);
    const float u[4] = { b.uniform(), b.uniform(), b.uniform(), b.uniform() };
    EXPECT_FLOAT_EQ (a.gauss(), (u[0] + u[1] + u[2] + u[3] - 2.0f) * 1.732f);
    EXPECT_EQ (a.next(), b.next());

    for (int i = 0; i < 10000; ++i)
    {
        const float x = a.uniform();
        ASSERT_GE (x, 0.0f);
        ASSERT_LT (x, 1.0f);
    }
}

TEST (WorldRandom, DriftIsAnOrnsteinUhlenbeckStep)
{
    Rng a, b;
    a.seed (7);
    b.seed (7);
    halc::Drift d;
    d.set (0.5f, 2.0f, 0.3f);
    d.update (a, 0.1f, 0.31622776f);
    const float g = b.gauss();
    EXPECT_FLOAT_EQ (d.value, 0.5f + 0.3f * 0.31622776f * g - (0.5f / 2.0f) * 0.1f);

    // without noise it decays toward zero
    halc::Drift quiet;
    quiet.set (1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 100; ++i)
        quiet.update (a, 0.1f, 0.31622776f);
    EXPECT_NEAR (quiet.value, 0.0f, 1e-4f);
}
