#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace core
{
// The processor's transport clock. It follows the host's transport when the
// host reports a tempo and otherwise runs on its own at defaultBpm, started
// and stopped by the processor's run flag. Touched only by the audio thread
// once the processor is built.
struct Clock
{
    double sampleRate = 44100.0;
    double bpm = 120.0;            // host tempo when synced, else defaultBpm
    bool running = false;          // advances this block
    double position = 0.0;         // sixteenth notes; wraps by 1e9
    int32_t multiplierIndex = 1;   // into {0.5, 1.0, 2.0}
    bool restarted = false;        // reset or jumped this block; listeners were called
    bool hostWasPlaying = false;
    double lastHostPpq = -1.0;     // quarter notes; -1 = none
    bool lastRunFlag = false;
    double defaultBpm = 120.0;
    bool freeRunning = false;
    bool startPending = false;     // run flag went on; the next free-running block restarts
    std::vector<std::function<void()>> listeners; // called in order on every restart

    static constexpr double kWrap = 1.0e9;

    ~Clock();

    // bpm times the tempo multiplier at multiplierIndex (clamped to the three
    // multipliers).
    double getEffectiveBpm() const noexcept
    {
        constexpr double multipliers[3] { 0.5, 1.0, 2.0 };
        return bpm * multipliers[multiplierIndex < 0 ? 0 : (multiplierIndex > 2 ? 2 : multiplierIndex)];
    }

    // What the host's play head reported for a block. Leave hasTempo false
    // when there is no play head.
    struct HostPosition
    {
        bool hasTempo = false;
        double bpm = 0.0;
        bool hasPpq = false;
        double ppq = 0.0; // quarter notes
        bool isPlaying = false;
    };

    // The transport as the rest of the block sees it.
    struct BlockTransport
    {
        double positionQuarters = 0.0;
        double positionBars = 0.0;    // four quarter notes to the bar
        double startBars = 0.0;       // the bar position of the block's first sample (the own clock reports its end)
        bool playing = false;
        bool hostSynced = false;      // the host's tempo drives the clock
        double effectiveBpm = 120.0;
        double samplesPerBar = 0.0;   // sampleRate x 60 / max(effectiveBpm, 20) x 4
    };

    // Moves the clock by one block of numSamples: run-flag changes, host sync
    // or free running, restarts (calling the listeners) and the advance.
    BlockTransport followTransport (const HostPosition& host, bool runFlag, int numSamples);

    // Advances the position by numSamples at the effective tempo while
    // running, wrapping at 1e9 sixteenths.
    void advance (int numSamples);

    // Samples per four-quarter bar at a tempo (floored at 20 BPM).
    double samplesPerBar (double tempoBpm) const noexcept
    {
        return sampleRate * 60.0 / (tempoBpm < 20.0 ? 20.0 : tempoBpm) * 4.0;
    }

private:
    void notifyRestart();
};
} // namespace core
