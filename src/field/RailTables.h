#pragma once

// The control rail's words: the seven boxes with their parameters, the names
// and labels each world gives the five weather boxes, and the end words at
// the corners of each pad. Constant tables; no threads, no allocation.

#include "world/Agents.h"

namespace halc::rail
{
// What the AIR and TOUCH boxes hold as their `agent`: they play none.
constexpr int airAgent = -1;
constexpr int touchAgent = -2;

struct BoxDef
{
    const char* name;
    const char* pad1Label;
    const char* pad1XId;
    const char* pad1YId;
    const char* levelId; // the fader's parameter
    int agent;           // 0 wind .. 4 horizon, -1 air, -2 touch
    const char* pad2Label; // the second dot: null when the box has none
    const char* pad2XId;
    const char* pad2YId;
    int pad2XSteps;      // 0 = continuous
};

// The seven boxes: WIND, RAIN, BUGS, WATER, FAR, AIR, TOUCH.
const BoxDef (&boxes())[7];

// One of the 16 per-world words (five triples {name, pad1Label, pad2Label}
// for boxes 0..4, the FAR box's pad2Label and the sixteenth null) for worlds
// 1..5; null for any other world or word index.
const char* worldWords (int world, int word) noexcept;

// The words a box shows in a world: the world's own for boxes 0..4 in worlds
// 1..5, the box table's otherwise. pad2Label is null without a second dot.
struct BoxWords
{
    const char* name;
    const char* pad1Label;
    const char* pad2Label;
};
BoxWords boxWords (int world, int box) noexcept;

// The three end words of a pad (origin, x end, y end) for a world, a box and
// its first or second dot. A box without a second dot gives its first-dot
// words.
struct EndWords
{
    const char* origin;
    const char* xEnd;
    const char* yEnd;
};
EndWords endWords (int world, int box, bool secondDot) noexcept;

// The fader's vertical caption: MASTER (AIR), REACH (TOUCH), VOLUME.
const char* faderCaption (int box) noexcept;
} // namespace halc::rail
