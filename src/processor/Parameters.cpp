// The parameter table and what is made from it. The layout is built once at
// construction; the raw values are read on any thread without a lock.
#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace halc
{

namespace
{
// The world's own defaults: a parameter that feeds the controls starts where
// the world starts.
constexpr Controls kWorldDefaults {};

// The default is read out of kWorldDefaults through the member pointer, so the table cannot drift
// from the world's own start value: change it in Controls and the parameter follows.
constexpr ParameterSpec level (const char* id, const char* name, float Controls::* field) noexcept
{
    return { id, name, 0.0f, 1.0f, 0.001f, kWorldDefaults.*field, 1, false, field };
}

// With a null field the row is skipped by follow(), so its default has to be given here and its
// value is reached through read() or raw().
constexpr ParameterSpec unit (const char* id, const char* name, float def) noexcept
{
    return { id, name, 0.0f, 1.0f, 0.001f, def, 1, false, nullptr };
}

// Row order must match ParamId, because parameterSpec() and ParameterValues index by the enum's
// number: master is row 0, windLvl row 1, quant row 33.
constexpr ParameterSpec kParameters[] = {
    { "master", "Master", -24.0f, 6.0f, 0.1f, 0.0f, 1, false, nullptr },
    level ("windLvl", "Wind", &Controls::windLvl),
    level ("rainLvl", "Rain", &Controls::rainLvl),
    level ("insectLvl", "Insects", &Controls::insectLvl),
    level ("waterLvl", "Water", &Controls::waterLvl),
    level ("horizonLvl", "Horizon", &Controls::horizonLvl),
    level ("windStorm", "Wind Storm", &Controls::windStorm),
    level ("windBright", "Wind Trees", &Controls::windBright),
    level ("windVowel", "Wind Vowel", &Controls::windVowel),
    level ("windHowl", "Wind Howl", &Controls::windHowl),
    level ("rainCell", "Rain Cell", &Controls::rainCell),
    level ("rainReg", "Rain Register", &Controls::rainReg),
    level ("rainPlop", "Rain Plop Share", &Controls::rainPlop),
    level ("rainPlopPitch", "Rain Plop Pitch", &Controls::rainPlopPitch),
    level ("bugChorus", "Insect Chorus", &Controls::bugChorus),
    level ("bugEager", "Insect Eager", &Controls::bugEager),
    level ("waterFlow", "Water Flow", &Controls::waterFlow),
    level ("waterWalk", "Water Walk", &Controls::waterWalk),
    level ("waterOct", "Water Octave", &Controls::waterOct),
    level ("waterRing", "Water Ring", &Controls::waterRing),
    level ("bugTrill", "Insect Trillers", &Controls::bugTrill),
    level ("bugPace", "Insect Pace", &Controls::bugPace),
    level ("passRate", "Horizon Traffic", &Controls::passRate),
    level ("passNear", "Horizon Near", &Controls::passNear),
    unit ("space", "Air Room", 0.4f),
    unit ("drive", "Air Drive", 0.5f),
    level ("climate", "Climate Calm-Wild", &Controls::climate),
    level ("climateSwing", "Climate Restless", &Controls::climateSwing),
    unit ("touchVerb", "Touch Grip-Poke", 0.0f),
    unit ("touchMass", "Touch Weight", 0.5f),
    unit ("touchReach", "Touch Reach", 0.5f),
    unit ("touchFocus", "Touch Lean", 1.0f),
    unit ("touchEnergy", "Touch Punch", 1.0f),
    { "quant", "Quantize", 0.0f, 4.0f, 1.0f, 0.0f, 1, true, nullptr },
};

// Only the count is checked here; two swapped rows would still compile and answer to each other's
// ids.
static_assert (std::size (kParameters) == (size_t) numParameters, "one row per parameter, in host order");

// Must count by the same test the ParameterValues constructor uses to fill `feeds`. Of the 34 rows
// 25 name a field, and being constexpr this gives follow() a fixed loop bound.
constexpr int countFeeds() noexcept
{
    int count = 0;
    for (const auto& p : kParameters)
        count += p.control != nullptr ? 1 : 0;
    return count;
}

} // namespace

const ParameterSpec& parameterSpec (ParamId id) noexcept
{
    // An id cast from a number out of range gets the nearest row: -1 gives master, 34 gives quant.
    return kParameters[std::clamp ((int) id, 0, numParameters - 1)];
}

const char* quantName (int index) noexcept
{
    static const char* const names[] = { "FREE", "1/4", "1/8", "1/16", "1/32" };
    return names[std::clamp (index, 0, 4)];
}

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& p : kParameters)
    {
        const juce::ParameterID id { p.id, p.versionHint };
        if (p.isChoice)
        {
            juce::StringArray choices;
            // Both ends are included, so quant's 0..4 makes five entries. A maximum above 4 would
            // repeat "1/32", since quantName() clamps.
            for (int i = (int) p.min; i <= (int) p.max; ++i)
                choices.add (quantName (i));
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, p.name, choices, (int) p.defaultValue));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (id, p.name, juce::NormalisableRange<float> (p.min, p.max, p.step, 1.0f),
                                                                     p.defaultValue));
        }
    }
    return layout;
}

ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& tree)
{
    size_t numFeeds = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        // `values` may point into this array inside the object itself; atomics cannot be copied,
        // so neither can the object, and the pointers stay good.
        absent[(size_t) i].store (kParameters[i].defaultValue, std::memory_order_relaxed);
        auto* value = tree.getRawParameterValue (kParameters[i].id);
        values[(size_t) i] = value != nullptr ? value : &absent[(size_t) i];
        // Feeds are packed without gaps: windLvl, row 1, is feed 0, and climate, row 26, is feed
        // 23 because master, space and drive are skipped. Entries past the last feed keep null
        // pointers.
        if (kParameters[i].control != nullptr)
            feeds[numFeeds++] = { values[(size_t) i], kParameters[i].control, kParameters[i].defaultValue };
    }
}

Controls ParameterValues::controls() const noexcept
{
    Controls c;
    // A new Seen has `made` false, so follow() cannot return early and fills every fed field.
    Seen fresh;
    follow (c, fresh);
    return c;
}

bool ParameterValues::follow (Controls& c, Seen& seen) const noexcept
{
    // Every block asks: the raw values are compared as bits, which is exact
    // and cheaper than making the fields.
    constexpr int count = countFeeds();
    // As floats, a lasting NaN would never equal itself and would force a remake every block; as
    // bits it compares equal.
    const auto bitsOf = [this] (int k) noexcept
    {
        const float v = feeds[(size_t) k].value->load (std::memory_order_relaxed);
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    };
    // The stored bits start at zero, which is also 0.0f, so without this flag a first call with
    // all feeds at zero would leave `c` untouched. The XORs are then gathered without a branch.
    uint32_t changed = seen.made ? 0u : 1u;
    // Written out for each feed: the loop would cost more than the comparisons.
#pragma GCC unroll 64
    for (int k = 0; k < count; ++k)
        changed |= bitsOf (k) ^ seen.bits[(size_t) k];
    if (changed == 0)
        return false;

    // Read again: a value that moves meanwhile is simply taken now.
    seen.made = true;
    // One load per feed serves both `seen` and the field, so they agree; a change arriving after
    // it shows up on the next call.
    for (int k = 0; k < count; ++k)
    {
        const auto& f = feeds[(size_t) k];
        const uint32_t bits = bitsOf (k);
        seen.bits[(size_t) k] = bits;
        float v;
        std::memcpy (&v, &bits, sizeof v);
        // The fallback replaces a NaN or infinity only in the field, while `seen` keeps the raw
        // bits.
        c.*(f.field) = std::isfinite (v) ? v : f.fallback;
    }
    return true;
}

} // namespace halc
