// Parsing the control rail's test switches (pure).
#include "field/RailSwitches.h"

#include "util/Numbers.h"
#include "world/Dsp.h"

#include <cmath>
#include <optional>

namespace halc::rail
{
namespace
{
// The leading number of `text`, when there is one and it is finite.
std::optional<double> numberIn (const juce::String& text)
{
    double v = 0.0;
    const auto utf8 = text.toStdString();
    // Text that parses to infinity or NaN counts as no number here, so neither value reaches the
    // clamps or the ghost phase below.
    if (! core::util::parseLeadingDouble (utf8, v) || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

} // namespace

std::vector<ParamSetting> parseTouchSwitch (const juce::String& text)
{
    static const char* const ids[5] = { "touchVerb", "touchMass", "touchReach", "touchFocus", "touchEnergy" };
    std::vector<ParamSetting> out;
    if (text.isEmpty())
        return out;
    const auto tokens = juce::StringArray::fromTokens (text, ",", "");
    // The position picks the parameter, so a skipped token does not shift the later ones:
    // "0.5,x,2" sets touchVerb to 0.5 and touchReach to 1 and leaves touchMass out.
    for (int k = 0; k < std::min (tokens.size(), 5); ++k)
        if (const auto v = numberIn (tokens[k]))
            out.push_back ({ ids[k], clamp01 ((float) *v) });
    return out;
}

std::vector<ParamSetting> parseParamsSwitch (const juce::String& text)
{
    std::vector<ParamSetting> out;
    if (text.isEmpty())
        return out;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        const int eq = token.indexOfChar ('=');
        const auto id = (eq < 0 ? token : token.substring (0, eq)).trim();
        if (id.isEmpty())
            continue;
        // A bare id and an id with an unreadable value differ: "drive, space=1.5" gives drive 0
        // and space 1, while "drive=" adds no setting at all.
        if (eq < 0)
        {
            out.push_back ({ id, 0.0f });
            continue;
        }
        if (const auto v = numberIn (token.substring (eq + 1)))
            out.push_back ({ id, clamp01 ((float) *v) });
    }
    return out;
}

float parseGhostPhase (const juce::String& text)
{
    const auto v = numberIn (text);
    // The phase is seconds, not a normalised value, so it is not clamped and a negative number
    // passes through.
    return v ? (float) *v : 0.0f;
}
} // namespace halc::rail
