// The user-tuning reader: any text, read as a document and then as a tuning,
// either is refused or gives a tuning that plays (finite, positive, in
// range) and that reads back as itself once written.
#include "FuzzSupport.h"

#include "music/UserTuning.h"
#include "util/SafeXml.h"

#include <cmath>

namespace
{
void checkPlayable (const core::UserTuning& t)
{
    FUZZ_CHECK (t.name.isNotEmpty());
    FUZZ_CHECK (t.shortName.isNotEmpty());
    const auto& k = t.tuning;
    FUZZ_CHECK (k.degreeCount >= 1 && k.degreeCount <= 64);
    FUZZ_CHECK (std::isfinite (k.periodCents) && k.periodCents > 0.0);
    FUZZ_CHECK (std::isfinite (k.refHz) && k.refHz > 0.0);
    FUZZ_CHECK (k.refKey >= 0 && k.refKey <= 127);
    for (double c : k.cents)
        FUZZ_CHECK (std::isfinite (c));
    FUZZ_CHECK ((int) t.modes.size() <= core::UserTuning::kMaxModes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto doc = core::util::parseXml (fuzz::toJuce ({ reinterpret_cast<const char*> (data), size }));
    if (doc == nullptr)
        return 0;

    core::UserTuning first;
    if (! core::UserTuning::fromXml (*doc, first))
        return 0;
    checkPlayable (first);

    // Written and read again it is the same tuning, and from then on the
    // written text no longer changes.
    const auto written = first.toXml();
    FUZZ_CHECK (written != nullptr);
    core::UserTuning second;
    FUZZ_CHECK (core::UserTuning::fromXml (*written, second));
    checkPlayable (second);
    FUZZ_CHECK (second.contentHash() == first.contentHash());
    FUZZ_CHECK (second.name == first.name);
    FUZZ_CHECK (second.modes.size() == first.modes.size());
    FUZZ_CHECK (second.toXml()->isEquivalentTo (written.get(), false));
    return 0;
}
