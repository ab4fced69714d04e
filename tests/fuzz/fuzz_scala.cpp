// The Scala reader: a scale text and, after a zero byte, a keyboard-map
// text. Whatever they hold, the reader answers (an accepted scale that
// plays, or one of its messages) and a refused map leaves the tuning alone.
#include "FuzzSupport.h"

#include "music/ScalaImport.h"

#include <cmath>

namespace
{
void checkPlayable (const core::Tuning& t)
{
    FUZZ_CHECK (t.degreeCount >= 1 && t.degreeCount <= 64);
    FUZZ_CHECK (std::isfinite (t.periodCents) && t.periodCents > 0.0);
    FUZZ_CHECK (std::isfinite (t.refHz) && t.refHz > 0.0);
    FUZZ_CHECK (t.refKey >= 0 && t.refKey <= 127);
    FUZZ_CHECK (t.cents[0] == 0.0);
    for (double c : t.cents)
        FUZZ_CHECK (std::isfinite (c));
}

bool same (const core::Tuning& a, const core::Tuning& b)
{
    return a.cents == b.cents && a.degreeCount == b.degreeCount && a.periodCents == b.periodCents
        && a.refKey == b.refKey && a.refHz == b.refHz;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parts = fuzz::splitAtZero (data, size, 2);

    const auto scale = core::parseScalaScale (parts[0]);
    if (! scale.ok)
    {
        FUZZ_CHECK (! scale.error.empty());
        return 0;
    }
    checkPlayable (scale.tuning);

    core::Tuning tuning = scale.tuning;
    std::string error;
    if (core::applyKeyboardMap (parts[1], tuning, error))
    {
        // Only the reference moves.
        checkPlayable (tuning);
        FUZZ_CHECK (tuning.cents == scale.tuning.cents && tuning.degreeCount == scale.tuning.degreeCount
                    && tuning.periodCents == scale.tuning.periodCents);
    }
    else
    {
        FUZZ_CHECK (! error.empty());
        FUZZ_CHECK (same (tuning, scale.tuning));
    }
    return 0;
}
