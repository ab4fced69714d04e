// The field's particles and what is drawn over its lanes: the NOW line, the
// future veil, seams, loop bands.
#include "GuiTestSupport.h"
#include "field/WorldCanvas.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct Rig
{
    explicit Rig (const std::function<void (halc::TraceRow&)>& shape = {}, int rowsToWrite = 1462)
        : canvas (std::make_unique<WorldCanvas> (trace.world(), juce::AudioProcessor::wrapperType_Standalone,
                                                 [this] { return now; }))
    {
        canvas->setSize (600, 400);
        halc::TraceRow row;
        if (shape)
            shape (row);
        trace.append (std::vector<halc::TraceRow> ((size_t) rowsToWrite, row));
        trace.world().playPosition.store (0.0);
        canvas->takeSnapshot();
    }

    int count (int kind) const
    {
        int n = 0;
        for (const auto& p : canvas->particles)
            n += p.kind == kind ? 1 : 0;
        return n;
    }

    double now = 1000.0;
    guitest::TraceFixture trace;
    std::unique_ptr<WorldCanvas> canvas;
};

} // namespace

TEST (CanvasParticles, RainCountsSplashesAndNightOnlyFireflies)
{
    Rig dry ([] (halc::TraceRow& r) { r.windLevel = 1.0f; });
    for (int i = 0; i < 600; ++i)
        dry.canvas->spawnParticles (1.0f / 60.0f, 1.0f);
    EXPECT_EQ (dry.count (0), 0);
    EXPECT_GT (dry.count (1), 0); // a strong wind streaks

    Rig wet ([] (halc::TraceRow& r) { r.rainfall = 1.0f; });
    wet.canvas->useGl = true; // 2.4 times as many
    for (int tick = 0; tick < 20; ++tick)
    {
        const int before = wet.count (0);
        wet.canvas->spawnParticles (1.0f / 60.0f, 0.0f);
        const int added = wet.count (0) - before;
        EXPECT_TRUE (added == 2 || added == 3) << added;
    }

    // A drop crossing the water line splashes on it, and is gone 0.28 s on.
    Rig pond;
    auto& c = *pond.canvas;
    const float line = canvaslanes::waterY (c.rows[(size_t) c.rowCount - 1], 400.0f);
    WorldCanvas::Particle drop;
    drop.kind = 0;
    drop.x = 300.0f;
    drop.y = line - 1.0f;
    drop.vy = 600.0f;
    drop.life = drop.maxLife = 2.0f;
    c.particles = { drop };
    c.moveParticles (0.01f, 0.6f);
    ASSERT_EQ (c.particles.size(), 1u);
    EXPECT_EQ (c.particles[0].kind, 4);
    EXPECT_FLOAT_EQ (c.particles[0].y, line);
    c.moveParticles (0.27f, 16.2f);
    EXPECT_EQ (c.particles.size(), 1u);
    c.moveParticles (0.02f, 1.2f);
    EXPECT_TRUE (c.particles.empty());

    // The gone ones (life spent, off the left, below the bottom) leave in
    // one tick among the others, which keep their order.
    std::vector<WorldCanvas::Particle> mix (6);
    for (size_t i = 0; i < mix.size(); ++i)
    {
        mix[i].kind = 6;
        mix[i].x = 100.0f + (float) i;
        mix[i].y = 50.0f;
        mix[i].life = mix[i].maxLife = 5.0f;
    }
    mix[0].life = 0.005f;
    mix[2].x = -40.0f;
    mix[5].y = 500.0f;
    c.particles = mix;
    c.moveParticles (0.01f, 0.6f);
    ASSERT_EQ (c.particles.size(), 3u);
    const size_t keptFrom[] = { 1, 3, 4 };
    for (size_t i = 0; i < 3; ++i)
    {
        // Drifted left by less than the spacing of one pixel.
        EXPECT_LT (c.particles[i].x, mix[keptFrom[i]].x);
        EXPECT_GT (c.particles[i].x, mix[keptFrom[i]].x - 1.0f);
        EXPECT_FLOAT_EQ (c.particles[i].life, 4.99f);
    }

    // Fireflies over a singing lane: by night, never by day.
    for (const float day : { 0.0f, 0.5f })
    {
        Rig meadow ([day] (halc::TraceRow& r) { r.dayFrac = day; r.insectGlow[2] = 1.0f; });
        for (int i = 0; i < 300; ++i)
            meadow.canvas->spawnParticles (1.0f / 60.0f, 0.0f);
        if (day == 0.0f)
            EXPECT_EQ (meadow.count (3), 0);
        else
            EXPECT_GT (meadow.count (3), 0);
    }
}

TEST (CanvasParticles, TheCapRefusesButDrawsTheSameRandomValues)
{
    const auto shape = [] (halc::TraceRow& r) { r.rainfall = 1.0f; r.waterFlow = 1.0f; };
    Rig full (shape), empty (shape);
    full.canvas->particles.assign (420, WorldCanvas::Particle {});
    for (int tick = 0; tick < 30; ++tick)
    {
        full.canvas->spawnParticles (1.0f / 60.0f, 0.8f);
        empty.canvas->spawnParticles (1.0f / 60.0f, 0.8f);
    }
    EXPECT_EQ (full.canvas->particles.size(), 420u);
    EXPECT_GT (empty.canvas->particles.size(), 20u);
    EXPECT_EQ (full.canvas->rng.nextInt(), empty.canvas->rng.nextInt());

    // Sparks too: refused at 420, their angle and speed drawn all the same
    // (two draws each, none for life and size).
    auto expected = full.canvas->rng;
    for (int i = 0; i < 2 * 5; ++i)
        expected.nextFloat();
    full.canvas->throwSparks ({ 10.0f, 10.0f }, juce::Colours::red, 5, 1.0f, 0.0f);
    EXPECT_EQ (full.canvas->particles.size(), 420u);
    EXPECT_EQ (full.canvas->rng.nextInt(), expected.nextInt());
}

TEST (CanvasParticles, DriftIsASpeedWhateverTheFrameRate)
{
    for (const int fps : { 30, 60 })
    {
        Rig rig;
        auto& c = *rig.canvas;
        WorldCanvas::Particle streak;
        streak.kind = 1;
        streak.x = 300.0f;
        streak.life = streak.maxLife = 100.0f;
        c.particles = { streak };
        for (int i = 0; i < fps; ++i)
            c.moveParticles (1.0f / (float) fps, 60.0f / (float) fps);
        ASSERT_EQ (c.particles.size(), 1u);
        EXPECT_NEAR (300.0f - c.particles[0].x, 0.2f * 600.0f / 29.0f, 1e-3f) << fps;
    }

    // A streak that leaves on the left goes, whatever life it has left.
    Rig rig;
    WorldCanvas::Particle gone;
    gone.kind = 1;
    gone.x = -29.0f;
    gone.vx = -200.0f;
    gone.life = gone.maxLife = 2.0f;
    rig.canvas->particles = { gone };
    rig.canvas->moveParticles (0.016f, 0.96f);
    EXPECT_TRUE (rig.canvas->particles.empty());
}

TEST (CanvasOverlays, NowLineVeilSeamAndLoopBand)
{
    // NOW a tenth of the width left of the edge; a seam into world 3 at
    // 300 rows before the newest; the wind held between two fingers.
    Rig rig ([] (halc::TraceRow& r) { r.dayFrac = 0.5f; });
    auto& c = *rig.canvas;
    auto& w = rig.trace.world();
    w.playPosition.store (2.9 * 48000.0);
    halc::TraceRow seam;
    seam.dayFrac = 0.5f;
    seam.worldMark = true;
    seam.worldMarkId = 3;
    std::vector<halc::TraceRow> more (300, guitest::TraceFixture::row (0.5f));
    more[0] = seam;
    rig.trace.append (more);
    c.takeSnapshot();

    const auto plain = guitest::paintIntoImage (c);
    const float nowX = c.nowX (600.0f);
    EXPECT_NEAR (nowX, 540.0f, 1e-3f);
    // Right of NOW is veiled darker than left of it.
    const int y = 200;
    EXPECT_LT (plain.getPixelAt (560, y).getBrightness(), plain.getPixelAt (520, y).getBrightness());
    // The solid line at NOW is lighter than either side.
    EXPECT_GT (plain.getPixelAt (540, 150).getBrightness(), plain.getPixelAt (537, 150).getBrightness());

    // The seam: a bright line at its row's end on the plain axis.
    const float seamX = 600.0f - 300.0f * 1024.0f * 600.0f / 29.0f / 48000.0f;
    const auto theme = halc::Col::currentRef();
    const auto atSeam = plain.getPixelAt ((int) std::lround (seamX), 60);
    const auto beside = plain.getPixelAt ((int) std::lround (seamX) - 6, 60);
    EXPECT_LT (guitest::colourDistance (atSeam, theme.windBright), guitest::colourDistance (beside, theme.windBright));

    // A loop band between the two fingers that hold the wind.
    w.grips[0].loop.store (true);
    WorldCanvas::Finger a, b;
    a.pos = { 100.0f, 380.0f };
    a.weights[0] = 1.0f;
    b.pos = { 260.0f, 380.0f };
    b.rangeAgent = 0;
    c.fingers[0] = a;
    c.fingers[1] = b;
    const auto looped = guitest::paintIntoImage (c);
    // (The band's fill lifts a pixel by about 25; the grain, which wanders
    // from frame to frame, by a grey level at most: 1 on each channel.)
    EXPECT_GT (guitest::colourDistance (looped.getPixelAt (180, 30), plain.getPixelAt (180, 30)), 12);
    EXPECT_LE (guitest::colourDistance (looped.getPixelAt (300, 30), plain.getPixelAt (300, 30)), 3);
}

TEST (CanvasOverlays, StoppedDashesTheLineAndDimsTheMarkers)
{
    Rig rig ([] (halc::TraceRow& r) { r.dayFrac = 0.5f; r.waterFlow = 1.0f; });
    auto& c = *rig.canvas;
    rig.trace.world().playPosition.store (14.5 * 48000.0); // NOW in the middle
    const auto playing = guitest::paintIntoImage (c);
    rig.trace.world().playingApplied.store (false);
    const auto stopped = guitest::paintIntoImage (c);

    // Along the line: solid while playing, gaps when stopped.
    int litPlaying = 0, litStopped = 0;
    for (int y = 0; y < 300; ++y)
    {
        litPlaying += playing.getPixelAt (300, y).getBrightness() > playing.getPixelAt (296, y).getBrightness() ? 1 : 0;
        litStopped += stopped.getPixelAt (300, y).getBrightness() > stopped.getPixelAt (296, y).getBrightness() ? 1 : 0;
    }
    EXPECT_GT (litPlaying, 230);
    EXPECT_GT (litStopped, 60);
    EXPECT_LT (litStopped, 180) << litPlaying;

    // The water marker at NOW is fainter when stopped.
    const int waterY = (int) canvaslanes::waterY (c.rows[(size_t) c.rowCount - 1], 400.0f);
    EXPECT_GT (playing.getPixelAt (300, waterY).getBrightness(), stopped.getPixelAt (300, waterY).getBrightness());
}
