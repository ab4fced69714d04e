/*
 * Turns source lanes and trigger hits into OSC messages over UDP. applyConfig sets up the socket
 * and the timer, and each tick runs the pump, then counts towards the heartbeat. pumpWires reads
 * the shared wires and hands x and y to sendLane and hits to sendTrigger, which sends one raw
 * message and one routed lane. All sends end in sendBuilt, which checks the `connected` flag that
 * applyConfig keeps.
 */
#include "processor/osc/OscOutput.h"

#include "util/Numbers.h"

#include <cmath>
#include <limits>

namespace core::osc
{
namespace
{
// The largest UDP payload; an address longer than this can never be sent.
constexpr int maxDatagramBytes = 65507;
} // namespace

juce::String Contract::source (const juce::String& product, const juce::String& source, int index,
                               const juce::String& lane)
{
    return "/ol/" + product + "/" + source + "/" + juce::String (index) + "/" + lane;
}

juce::String expandRouteAddress (const juce::String& addr, int src)
{
    if (! addr.containsChar ('{'))
        return addr;

    juce::String out;
    int pos = 0;
    const int len = addr.length();
    while (pos < len)
    {
        const int open = addr.indexOfChar (pos, '{');
        if (open < 0)
        {
            out << addr.substring (pos);
            break;
        }
        out << addr.substring (pos, open);

        const int close = addr.indexOfChar (open + 1, '}');
        if (close < 0)
        {
            out << addr.substring (open); // unclosed: the rest as it stands
            break;
        }

        const auto token = addr.substring (open + 1, close).trim();
        if (token.isNotEmpty() && (token[0] == 'i' || token[0] == 'I'))
        {
            const int n = core::util::leadingIntOr (token.substring (1).trim().toStdString(), 0);
            // Added in 64 bits, so the sum cannot overflow before it is clamped: src 7 with N
            // 2147483647 gives 2147483647.
            const auto sum = juce::jlimit ((int64_t) std::numeric_limits<int32_t>::min(),
                                           (int64_t) std::numeric_limits<int32_t>::max(),
                                           (int64_t) src + (int64_t) n);
            out << juce::String ((juce::int64) sum);
        }
        else
        {
            // Written back from the trimmed token, so "{ x }" comes out as "{x}".
            out << "{" << token << "}";
        }
        pos = close + 1;
    }
    return out;
}

double scaleRouteValue (const Route& route, float v) noexcept
{
    const double t = juce::jlimit (0.0, 1.0, (double) v);
    // A max below min inverts the lane: min 1, max 0 and v 0.25 give 0.75. A NaN passes through
    // the clamp, so callers deal with it.
    return (double) route.min + ((double) route.max - (double) route.min) * t;
}

int32_t roundToInt32 (double v) noexcept
{
    // Must come first: NaN fails both range checks below and would reach the integer cast, which
    // is undefined for it.
    if (std::isnan (v))
        return 0;
    if (v >= (double) std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v <= (double) std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    // 62.5 gives 62 and 63.5 gives 64.
    return (int32_t) halc::wire::roundHalfEven (v);
}

OscOutput::~OscOutput()
{
    // The timer stops first, so no tick can run on a sender that is being taken down.
    stopTimer();
    sender.disconnect();
}

void OscOutput::applyConfig (const OscOutputConfig& c)
{
    // Compared before the new settings overwrite the old ones. Routes, rate and send switches are
    // left out, so changing those keeps the socket open.
    const bool same = c.enabled == config.enabled && c.host == config.host && c.port == config.port;
    config = c;

    if (! c.enabled)
    {
        stopTimer();
        sender.disconnect();
        connected = false;
        return;
    }

    if (! same || ! connected)
    {
        sender.disconnect();
        connected = false;
        // Only numbers reach the socket: a host the one rule does not take
        // is not used (and never looked up), the status line says why.
        const auto address = targetAddress (c.host);
        if (address.isNotEmpty() && c.port >= 1 && c.port <= 65535)
            connected = sender.connect (address, c.port);
    }

    // Runs even when the connect failed, so the pump goes on draining triggers. Whole
    // milliseconds: 30 Hz gives 33.
    startTimer (1000 / config.clampedHz());
}

void OscOutput::timerCallback()
{
    if (pump)
        pump (*this);

    // At 30 Hz the 30th tick passes. The count survives applyConfig, so after a drop to a lower
    // rate it may already be past the limit, which >= covers.
    if (++tickCount < config.clampedHz())
        return;
    tickCount = 0;
    if (aliveAddress.isEmpty())
        return;
    sendInt (aliveAddress, aliveCount);
    // Counts up even when the message was dropped, as sendBuilt reports nothing back.
    ++aliveCount;
}

void OscOutput::sendLane (int src, int lane, const juce::String& canonical, float value)
{
    const auto& route = config.routeFor (src, lane);
    if (route.addr.isEmpty())
    {
        sendFloat (canonical, value);
        return;
    }
    // Checked before expanding, to spare the work for a message that cannot go out.
    if (! connected || route.addr.length() > maxDatagramBytes)
        return;

    const auto address = expandRouteAddress (route.addr, src);
    const double scaled = scaleRouteValue (route, value);
    if (route.isInt)
    {
        sendInt (address, roundToInt32 (scaled));
    }
    else
    {
        constexpr double top = (double) std::numeric_limits<float>::max();
        // Limited while still a double, because casting a value beyond the float range is
        // undefined. NaN is passed on as it is.
        sendFloat (address, (float) (std::isnan (scaled) ? scaled : juce::jlimit (-top, top, scaled)));
    }
}

void OscOutput::pumpWires (halc::WireOut& out, const halc::wire::LiveMap& map, int solo,
                           float (&lastXY)[halc::wire::numSources][2])
{
    const bool soloed = solo >= 0;

    // Drained even when hits are muted, so old ones don't burst out once events are back on or the
    // solo ends.
    out.drainTriggers ([&] (halc::WireOut::Trig t) {
        if (config.sendEvents && ! soloed)
            sendTrigger (t, map);
    });

    if (! config.sendContinuous)
        return;

    for (int s = 0; s < halc::wire::numSources; ++s)
    {
        const float x = out.x[s].load (std::memory_order_relaxed);
        const float y = out.y[s].load (std::memory_order_relaxed);
        // The last values are stored only when a lane passes the threshold, so slow drift adds up:
        // two steps of 0.00006 send on the second. If either lane moved, both are sent.
        if (std::abs (x - lastXY[s][0]) < 0.0001f && std::abs (y - lastXY[s][1]) < 0.0001f)
            continue;
        lastXY[s][0] = x;
        lastXY[s][1] = y;

        const int wires = map.rows[s].wires.load (std::memory_order_relaxed);
        // With solo 5 only source 2's y passes, as 2 * 2 + 1 is 5. The lane's wire bit must be set
        // as well.
        const bool sendX = (wires & halc::wire::oscXWire) != 0 && (solo < 0 || solo == 2 * s);
        const bool sendY = (wires & halc::wire::oscYWire) != 0 && (solo < 0 || solo == 2 * s + 1);
        const juce::String word (halc::wire::sourceAddr (s));

        if (sendX)
            sendLane (s, 0, Contract::source (product, word, 0, "x"), x);
        if (sendY)
            sendLane (s, 1, Contract::source (product, word, 0, "y"), y);
        // The pair carries the raw values; routes don't apply to it.
        if (sendX && sendY && solo < 0 && config.sendCombinedXy)
            sendPair (Contract::source (product, word, 0, "xy"), x, y);
    }
}

void OscOutput::sendTrigger (halc::WireOut::Trig t, const halc::wire::LiveMap& map)
{
    const int source = halc::WireOut::trigSource (t);
    // Keeps the index inside the rows read below.
    if (source > 7)
        return;

    const int laneByte = halc::WireOut::trigLane (t);
    int note = map.rows[source].note.load (std::memory_order_relaxed);
    // For this source the lane picks the note: base 36 with lane 3 gives 39. The clamp then holds
    // the sum in the MIDI range, so 130 becomes 127.
    if (source == halc::wire::daySource)
        note += laneByte;
    note = juce::jlimit (0, 127, note);

    const float velocity = (float) halc::WireOut::trigVelocity (t) / 127.0f;
    const juce::String word (halc::wire::sourceAddr (source));

    sendHit (Contract::source (product, word, 0, "hit"), note, velocity, laneByte, halc::WireOut::trigSub (t));
    // The same velocity goes out again as lane 2, where a route can re-address and scale it.
    sendLane (source, 2, Contract::source (product, word, 0, "trig"), velocity);
}

// An invalid address makes the framework throw while the message is built;
// such a message, like one that fails to send, is dropped and the tick goes on.
template <typename Fill>
void OscOutput::sendBuilt (const juce::String& address, Fill&& fill)
{
    if (! connected)
        return;
    try
    {
        juce::OSCMessage message { juce::OSCAddressPattern (address) };
        fill (message);
        sender.send (message);
    }
    catch (...)
    {
    }
}

void OscOutput::sendInt (const juce::String& address, int32_t v)
{
    sendBuilt (address, [v] (juce::OSCMessage& m) { m.addInt32 (v); });
}

void OscOutput::sendFloat (const juce::String& address, float v)
{
    sendBuilt (address, [v] (juce::OSCMessage& m) { m.addFloat32 (v); });
}

void OscOutput::sendPair (const juce::String& address, float a, float b)
{
    sendBuilt (address, [a, b] (juce::OSCMessage& m) {
        m.addFloat32 (a);
        m.addFloat32 (b);
    });
}

void OscOutput::sendHit (const juce::String& address, int32_t note, float velocity, int32_t lane, int32_t sub)
{
    // Receivers read arguments by position, so this order is part of the message format.
    sendBuilt (address, [=] (juce::OSCMessage& m) {
        m.addInt32 (note);
        m.addFloat32 (velocity);
        m.addInt32 (lane);
        m.addInt32 (sub);
    });
}
} // namespace core::osc
