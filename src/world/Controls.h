#pragma once

// The sound parameters and the tempo grid as the world reads them: plain
// values the processor rewrites on the audio thread before every block, and
// the note agents' per-chunk copy of the grid. Nothing allocates. The values
// are raw parameter values; the world clamps what it derives from them.

#include <cmath>
#include <cstdint>

namespace halc
{

// The quantise grid: the processor builds it from the transport for every
// block, the world hands it on in its controls, and the note agents take a
// copy at the start of every chunk to place their notes on it.
struct Grid
{
    bool quantise = false;
    double gridBeats = 1.0;
    double beatPos = 0.0;
    double samplesPerBeat = 24000.0;
    double refSample = 0.0;


    bool active() const noexcept { return quantise && gridBeats > 0.0 && samplesPerBeat > 0.0; }

    // Samples from world sample t to the next grid line (0 when t lies on a
    // line, when the grid is off, or when the grid maths is not finite).
    // Capped at ten million samples.
    int64_t waitAt (int64_t t) const noexcept
    {
        if (! active())
            return 0;
        const double b = ((double) t - refSample) / samplesPerBeat + beatPos - 1e-9;
        const double g = std::ceil (b / gridBeats);
        const double target = std::floor ((g * gridBeats - beatPos) * samplesPerBeat + refSample + 0.5);
        double wait = target - (double) t;
        if (! (wait > 0.0))
            return 0;
        wait = std::fmin (wait, 1.0e7);
        return (int64_t) wait;
    }
};

// A plain snapshot of the sound parameters (raw values) and the tempo grid,
// rewritten by the processor every block.
struct Controls
{
    float windLvl = 0.85f;
    float rainLvl = 0.75f;
    float insectLvl = 0.75f;
    float waterLvl = 0.75f;
    float horizonLvl = 0.7f;
    float windStorm = 0.5f;
    float windBright = 0.5f;
    float windVowel = 0.22f;
    float windHowl = 0.333f;
    float rainCell = 0.5f;
    float rainReg = 0.5f;
    float rainPlop = 0.12f;
    float rainPlopPitch = 0.5f;
    float bugChorus = 0.5f;
    float bugEager = 0.5f;
    float bugTrill = 0.25f;
    float bugPace = 0.5f;
    float waterFlow = 0.5f;
    float waterWalk = 0.5f;
    float waterOct = 0.333f;
    float waterRing = 0.5f;
    float passRate = 0.5f;
    float passNear = 0.5f;
    float climate = 0.5f;
    float climateSwing = 0.5f;
    // The quantise grid; its reference sample is the sample heard when the
    // processor wrote the controls.
    Grid grid;
};

} // namespace halc
