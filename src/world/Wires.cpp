// The wire map's tables and the wire output's firing. The map is written on
// the message thread and read on the audio thread through atomics; fire runs
// on the audio thread only and allocates nothing beyond the host's MIDI
// buffer. Channels, notes, controller numbers, octaves and leads are clamped
// to their ranges as the map is taken over.
#include "world/Wires.h"

#include <algorithm>
#include <cmath>

namespace halc
{
namespace wire
{

namespace
{
constexpr int numWorldRows = 6;

// ch, wires, note, oct, ccX, ccY, lead. By default the four note sources
// play their notes an octave down on their internal channels and nothing
// else leaves.
constexpr Map::Row kDefaultRows[numSources] = {
    { 5, 0, 36, 0, 20, 21, 0.0f },  // wind
    { 2, 4, 60, -1, 22, 23, 0.0f }, // rain
    { 6, 0, 24, 0, 24, 25, 0.0f },  // thunder
    { 3, 4, 60, -1, 26, 27, 0.0f }, // bugs
    { 1, 4, 60, -1, 28, 29, 0.0f }, // water
    { 4, 4, 60, -1, 30, 31, 0.0f }, // far
    { 7, 0, 48, 0, 32, 33, 0.0f },  // day
    { 8, 0, 60, 0, 34, 35, 0.0f },  // hand
};

const char* const kSourceAddr[numSources] = { "wind", "rain", "thunder", "bugs", "water", "far", "day", "hand" };

const char* const kSourceNames[numWorldRows][numSources] = {
    { "WIND", "RAIN", "THUNDER", "BUGS", "WATER", "FAR", "DAY", "HAND" },
    { "CURRENT", "BUBBLES", "BOOM", "POD", "HULL", "SHIPS", "DAY", "HAND" },
    { "BREATH", "DRIPS", "ROCKFALL", "BATS", "RIVER", "DEPTHS", "DAY", "HAND" },
    { "FLAME", "EMBERS", "STORM", "CRICKETS", "KETTLE", "OUTSIDE", "DAY", "HAND" },
    { "GALE", "ICICLES", "THUNDERSNOW", "PACK", "LAKE", "ICE SHEET", "DAY", "HAND" },
    { "STATIC", "TWEEKS", "WHISTLERS", "CHORUS", "STATIONS", "SATELLITES", "DAY", "HAND" },
};

const char* const kLaneNameX[numSources] = { "GUST", "CELL", "ROLL", "CHORUS", "FLOW", "PASS", "LIGHT", "BEND" };
const char* const kLaneNameY[numSources] = { "STORM", "REG", "NEAR", "HEIGHT", "PITCH", "NEAR", "CLIMATE", "WEIGHT" };
const char* const kTriggerNames[numWorldRows][numSources] = {
    { "SQUALL", "DROPS", "STRIKE", "CHIRPS", "CHUFFS", "HORN", "DAWN/DUSK", "FLING" },
    { "SURGE", "BUBBLES", "BOOM", "CALLS", "KNOCKS", "WHALE", "DAWN/DUSK", "FLING" },
    { "DRAUGHT", "DRIPS", "FALL", "CALLS", "GURGLES", "DRONE", "DAWN/DUSK", "FLING" },
    { "FLARE", "CRACKLES", "STRIKE", "CHIRPS", "BLUBS", "HORN", "DAWN/DUSK", "FLING" },
    { "GUSTS", "TINKLES", "STRIKE", "HOWLS", "PINGS", "SONG", "DAWN/DUSK", "FLING" },
    { "BURSTS", "TWEEKS", "SFERIC", "RISERS", "BEEPS", "PIPS", "DAWN/DUSK", "FLING" },
};

const char* const kLaneHintX[numSources] = {
    "how hard it blows", "how much rain", "how loud it is", "how many sing",
    "how fast it runs", "how far across", "how bright the day", "your finger's pull"
};
const char* const kLaneHintY[numSources] = {
    "the storm's weight", "how high it sits", "how close", "where the swarm sits",
    "the note it rings", "how close it passes", "the weather a grip left", "how hard you hold"
};
const char* const kTriggerHints[numWorldRows][numSources] = {
    { "each front arriving", "each drop", "each strike", "the chorus waking",
      "each chuff", "a car, the horn", "dawn and dusk", "each fling" },
    { "each surge arriving", "each bubble", "each boom", "the pod waking",
      "each knock on the hull", "a ship, the whale", "dawn and dusk", "each fling" },
    { "each draught arriving", "each drip", "each fall", "the colony waking",
      "each gurgle", "a tumble, the drone", "dawn and dusk", "each fling" },
    { "each flare of the fire", "each crackle", "each strike outside", "the crickets waking",
      "each blub in the kettle", "a gust, the horn", "dawn and dusk", "each fling" },
    { "each gust arriving", "each tinkle", "each strike", "the pack waking",
      "each ping off the ice", "a crack run, the lake's song", "dawn and dusk", "each fling" },
    { "each burst of static", "each tweek", "each sferic", "the chorus waking",
      "each station beep", "a pass, the time pips", "dawn and dusk", "each fling" },
};

bool validSource (int source) noexcept { return source >= 0 && source < numSources; }

// Worlds outside 1..5 read the meadow row.
int worldRow (int world) noexcept { return (world >= 1 && world < numWorldRows) ? world : 0; }

// A lead in seconds as whole milliseconds, from the single-precision product.
// A lead that is not finite counts as none; an absurd one is kept in range.
int leadToMs (float lead) noexcept
{
    const float ms = lead * 1000.0f;
    if (! std::isfinite (ms))
        return 0;
    return roundHalfEven (std::clamp (ms, -1.0e9f, 1.0e9f));
}

// 127 * v as a MIDI velocity 1..127; a strength that is not finite counts as 0.
int velocityOf (float v) noexcept
{
    if (! std::isfinite (v))
        v = 0.0f;
    return std::clamp (roundHalfEven (127.0f * std::clamp (v, -2.0f, 2.0f)), 1, 127);
}
} // namespace

int roundHalfEven (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    x = std::clamp (x, -2147483648.0, 2147483647.0);
    const double down = std::floor (x);
    const double frac = x - down;
    double r = down;
    if (frac > 0.5)
        r = down + 1.0;
    else if (frac == 0.5 && std::fmod (down, 2.0) != 0.0)
        r = down + 1.0;
    return (int) std::clamp (r, -2147483648.0, 2147483647.0);
}

Map::Map() noexcept
{
    for (int s = 0; s < numSources; ++s)
        rows[s] = kDefaultRows[s];
}

LiveMap::LiveMap() noexcept
{
    set (Map {});
}

void LiveMap::set (const Map& m) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    for (int s = 0; s < numSources; ++s)
    {
        const auto& in = m.rows[s];
        auto& out = rows[s];
        out.ch.store (std::clamp (in.ch, 1, 16), relaxed);
        out.wires.store (in.wires, relaxed);
        out.note.store (std::clamp (in.note, 0, 127), relaxed);
        out.ccX.store (std::clamp (in.ccX, 0, 127), relaxed);
        out.ccY.store (std::clamp (in.ccY, 0, 127), relaxed);
        out.leadMs.store (leadToMs (in.lead), relaxed);
        out.oct.store (std::clamp (in.oct, -3, 3), relaxed);
    }
    midiOut.store (m.midiOut ? 1 : 0, relaxed);
    ccHz.store (m.ccHz, relaxed);
}

const char* sourceAddr (int source) noexcept
{
    return validSource (source) ? kSourceAddr[source] : "src";
}

const char* sourceName (int world, int source) noexcept
{
    return validSource (source) ? kSourceNames[worldRow (world)][source] : "src";
}

const char* laneName (int world, int source, int lane) noexcept
{
    if (! validSource (source))
        return "?";
    if (lane == xLane)
        return kLaneNameX[source];
    if (lane == yLane)
        return kLaneNameY[source];
    return kTriggerNames[worldRow (world)][source];
}

const char* laneHint (int world, int source, int lane) noexcept
{
    if (! validSource (source))
        return "";
    if (lane == xLane)
        return kLaneHintX[source];
    if (lane == yLane)
        return kLaneHintY[source];
    return kTriggerHints[worldRow (world)][source];
}

} // namespace wire

WireOut::WireOut() noexcept
{
    for (int s = 0; s < wire::numSources; ++s)
    {
        x[s].store (0.0f, std::memory_order_relaxed);
        y[s].store (0.0f, std::memory_order_relaxed);
        meter[s].store (0.0f, std::memory_order_relaxed);
    }
}

void WireOut::prepare (double rate) noexcept
{
    sampleRate = rate;
    for (auto& t : tickCursor)
        t = 0;
    for (auto& h : heldTrig)
        if (h.active)
            h.releaseNow = true;
}

void WireOut::fire (int s, float value, int lane, int sub, int offset,
                    const wire::LiveMap& map, bool midiEnabled, juce::MidiBuffer& midi) noexcept
{
    if (! wire::validSource (s))
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& row = map.rows[s];
    const int wires = row.wires.load (relaxed);

    // The meter.
    meter[s].store (1.0f, relaxed);

    // The OSC trigger. The consumer's release of a slot must be seen
    // before the slot is written again, hence the acquiring read.
    if ((wires & wire::oscTrigWire) != 0)
    {
        const int w = writeIndex.load (relaxed);
        int free = readIndex.load (std::memory_order_acquire) - w;
        if (free <= 0)
            free += capacity;
        if (free >= 2 && w >= 0 && w < capacity)
        {
            trig[w] = (Trig) s | (Trig) wire::velocityOf (value) << 8 | (Trig) (lane & 0xFF) << 16
                      | (Trig) (sub & 0xFF) << 24;
            writeIndex.exchange (w + 1 == capacity ? 0 : w + 1, std::memory_order_acq_rel);
        }
    }

    // The rain, the bugs, the water and the far send their own notes
    // through the event queue.
    if (s == wire::rainSource || s == wire::bugsSource || s == wire::waterSource || s == wire::farSource)
        return;

    // The trigger note.
    if (! midiEnabled || (wires & wire::notesWire) == 0)
        return;

    const int channel = std::clamp (row.ch.load (relaxed), 1, 16);
    const int note = std::clamp (row.note.load (relaxed) + (s == wire::daySource ? lane : 0), 0, 127);

    auto& held = heldTrig[s];
    if (held.active)
    {
        const int offChannel = std::clamp (held.channel, 1, 16);
        const juce::uint8 off[3] = { (juce::uint8) (0x80 | (offChannel - 1)), (juce::uint8) (held.note & 0x7F), 0 };
        midi.addEvent (off, 3, offset);
    }

    const juce::uint8 on[3] = { (juce::uint8) (0x90 | (channel - 1)), (juce::uint8) note, (juce::uint8) wire::velocityOf (value) };
    midi.addEvent (on, 3, offset);

    held.active = true;
    held.releaseNow = false;
    held.channel = channel;
    held.note = note;
    held.countdown = std::max (1, (int) (0.12 * sampleRate));
}

float WireOut::takeMeter (int source) noexcept
{
    return wire::validSource (source) ? meter[source].exchange (0.0f, std::memory_order_relaxed) : 0.0f;
}

} // namespace halc
