#pragma once

// The names of the world's five agents and of the excite commands the field
// view sends them. The numbers are those the world has always used: stems,
// grip slots, trace rows, stored state and tests rely on them, so they
// never change.

namespace halc
{

// The sound agents, in stem order.
enum class Agent : int
{
    wind = 0,
    rain = 1,
    insects = 2,
    water = 3,
    horizon = 4,
};

constexpr int numAgents = 5;

// Where an agent sits in the arrays kept per agent (stems, grip slots,
// lanes, weights).
constexpr int agentIndex (Agent agent) noexcept
{
    return static_cast<int> (agent);
}

// What an excite command asks of its agent (the slot's code).
enum class ExciteCommand : int
{
    windPress = 0,         // the wind's pressure follows the value
    windRelease = 1,       // the wind's pressure falls to nothing
    rainDrops = 2,         // small drops around the value's register
    queuedStrike = 3,      // a thunder strike at the value's distance
    insectProvocation = 4, // the insects near the value's height wake
    waterStrike = 5,       // a resonator struck once (the field never sends it)
    waterPress = 6,        // a resonator held and rung
    waterRelease = 7,      // the held resonator let go
    car = 8,               // a car along the horizon
    train = 9,             // a train along the horizon
};

} // namespace halc
