#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace halc
{

// One stem's grip, written by the field view and worked by the audio block.
// Every field crosses threads, so every field is atomic.
struct GripSlot
{
    // written by the field view
    std::atomic<bool> held { false };
    std::atomic<double> grabPos { 0.0 };
    std::atomic<float> weight { 1.0f };
    std::atomic<double> flingVel { 0.0 };
    std::atomic<float> tone { 0.0f };
    std::atomic<bool> loop { false };
    std::atomic<float> feel { 0.0f };
    std::atomic<double> loopStart { 0.0 };
    std::atomic<double> loopEnd { 0.0 };
    // written by the audio block (and the world's prepare and voicing)
    std::atomic<int> shownState { 0 };
    std::atomic<double> shownReadPos { 0.0 };
    std::atomic<double> shownVel { 0.0 };
    std::atomic<float> shownMix { 0.0f };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> state { 0 };
    std::atomic<double> readPos { 0.0 };
    std::atomic<double> vel { 0.0 };
    std::atomic<double> returnVel { 0.0 };
    std::atomic<bool> heavy { false };
    std::atomic<float> mix { 0.0f };
    std::atomic<float> mixTarget { 1.0f };
    std::atomic<float> filterL { 0.0f };
    std::atomic<float> filterR { 0.0f };
};

// One command of the excite queue from the field view.
struct ExciteSlot
{
    int kind = 0;        // the agent aimed at; informative only
    int code = 0;        // the command, 0..9
    float value = 0.0f;
    float amount = 0.0f;
};

// One stem's stereo history: world sample t lives in slot t & mask.
struct AudioRing
{
    std::vector<float> left, right;
    int size = 0;
    int mask = -1;
    std::atomic<int64_t> writePos { 0 };
};

} // namespace halc
