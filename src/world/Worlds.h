#pragma once

// The six worlds that re-voice every agent, as one index. Each agent holds
// the index of its world and looks its voicing up in tables indexed by it.
// Plain constants: any thread, nothing allocated.

namespace halc
{

enum WorldIndex { meadow = 0, deepWorld = 1, caveWorld = 2, hearthWorld = 3, iceWorld = 4, radioWorld = 5 };
constexpr int numWorlds = 6;

// A world number from outside (a request, a state, a test) as a world; one
// outside 0..5 is the meadow.
constexpr WorldIndex worldAt (int w) noexcept { return (w >= 0 && w < numWorlds) ? (WorldIndex) w : meadow; }

} // namespace halc
