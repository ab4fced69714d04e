#pragma once

// The instrument's 34 sound parameters, declared once: the table below gives
// each one's id, name, range, default, version hint and the field of the
// world's controls it feeds. The parameter layout, the raw-value lookup and
// the copy into the controls are all made from it.
#include "world/Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace halc
{

// The parameters in the order the host sees them.
enum class ParamId : int
{
    master,
    windLvl, rainLvl, insectLvl, waterLvl, horizonLvl,
    windStorm, windBright, windVowel, windHowl,
    rainCell, rainReg, rainPlop, rainPlopPitch,
    bugChorus, bugEager,
    waterFlow, waterWalk, waterOct, waterRing,
    bugTrill, bugPace,
    passRate, passNear,
    space, drive,
    climate, climateSwing,
    touchVerb, touchMass, touchReach, touchFocus, touchEnergy,
    quant
};

constexpr int numParameters = (int) ParamId::quant + 1;

struct ParameterSpec
{
    const char* id;
    const char* name;
    float min, max, step;
    float defaultValue;
    int versionHint;
    bool isChoice;             // the quantise choice; every other parameter is a float
    float Controls::* control; // the field of the world's controls it feeds; null for none
};

// The row of a parameter.
const ParameterSpec& parameterSpec (ParamId id) noexcept;

// "FREE", "1/4", "1/8", "1/16", "1/32"; the index is clamped into 0..4.
const char* quantName (int index) noexcept;

// The tree's layout, in host order.
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

// The raw values of a parameter tree, looked up once. Any thread may read.
class ParameterValues
{
public:
    explicit ParameterValues (juce::AudioProcessorValueTreeState& tree);

    // A parameter's raw value, or its default when the value is not a number:
    // a value the host garbled must not reach the world or silence the instrument.
    float read (ParamId id) const noexcept
    {
        // Inline: several of these are read every block.
        const float v = values[(size_t) id]->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : parameterSpec (id).defaultValue;
    }

    // The tree's own value (never null: a parameter the tree lacks reads as
    // its default).
    std::atomic<float>* raw (ParamId id) const noexcept { return values[(size_t) id]; }

    // Every field of the controls from the parameter that feeds it; the grid
    // is left at its defaults.
    Controls controls() const noexcept;

    // The raw values the controls were last made from, for follow().
    struct Seen
    {
        std::array<uint32_t, numParameters> bits {};
        bool made = false;
    };

    // Brings `c` up to what controls() would give, making its fields again
    // only when the raw value of a parameter that feeds them changed since the
    // last call with the same `seen` (compared bit for bit, so every change
    // shows, a NaN's included); the grid is left alone. Pass the same `c`
    // every time and write nothing else into its parameter fields. Returns
    // whether the fields were made again.
    bool follow (Controls& c, Seen& seen) const noexcept;

private:
    std::array<std::atomic<float>*, numParameters> values {};
    // Stands in for a parameter the tree lacks, holding its default.
    std::array<std::atomic<float>, numParameters> absent {};

    // The parameters that feed the controls, in host order.
    struct Feed
    {
        std::atomic<float>* value = nullptr;
        float Controls::* field = nullptr;
        float fallback = 0.0f;
    };
    std::array<Feed, numParameters> feeds {};
};

} // namespace halc
