#pragma once

// The lens timeline: the world renders up to five seconds ahead of what is
// heard, so it needs the scale not only for now but for every scale change of
// the sequence that falls into what it is about to render.
#include "music/ScaleManager.h"
#include "world/Lens.h"

namespace halc
{

// The lens every fill starts from: root 0, no mask, twelve-tone.
Lens fillDefaultLens() noexcept;

// The lens of the scale manager's active state, written over a lens the
// caller has set to the fill's defaults. Hold the lock that guards the manager.
void fillLensFromActive (const core::ScaleManager& manager, Lens& lens);

// Rebuilds `target` for the position in bars now heard, the length of a bar
// in samples and the sample rate: the lens in force and one entry per scale
// change of the sequence within the next 7.5 seconds, at most eight, their
// starts counted from the heard sample. Leaves the manager at the present
// segment. Hold the lock that guards the manager. With the lens trace on
// (OL_LENS_TRACE) each rebuild is printed.
void buildLensTimeline (core::ScaleManager& manager, LensTimeline& target, double positionBars, double barSamples,
                        double sampleRate);

} // namespace halc
