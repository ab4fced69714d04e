#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace core::osc
{
// How one lane is sent: to its own address and raw, or re-addressed and
// mapped from 0..1 onto min..max.
struct Route
{
    juce::String addr;  // empty: the lane's canonical address and the raw value
    float min = 0.0f;   // sent for a lane value of 0
    float max = 1.0f;   // sent for a lane value of 1
    bool isInt = false; // send the scaled value rounded, as an int32

    bool operator== (const Route& o) const noexcept
    {
        return addr == o.addr && min == o.min && max == o.max && isInt == o.isInt;
    }
    bool operator!= (const Route& o) const noexcept { return ! (*this == o); }
};

// The one rule for the OSC target host, used by the sender, the settings
// page and its status line: a numeric IPv4 address or "localhost" (any
// case), neither of which waits for a name server, so no lookup can hold up
// the message thread. The address sent to, in numbers; empty for any other
// host (a name, an empty host, junk), which is not used.
juce::String targetAddress (const juce::String& host);

// Why the sender does not use `host`; empty when it does.
juce::String hostNotUsedReason (const juce::String& host);

// The per-machine OSC settings ("osc.xml"): where and how OSC goes out, and
// the lane routes in force at start-up.
struct OscOutputConfig
{
    static constexpr int numSources = 16;
    static constexpr int numLanes = 3; // 0 x, 1 y, 2 trig
    static constexpr int numRoutes = numSources * numLanes;

    bool enabled = false;
    juce::String host { "127.0.0.1" };
    int port = 7000;
    bool sendEvents = true;
    bool sendContinuous = true;
    bool sendCombinedXy = false;
    int continuousHz = 30; // used clamped to 10..60
    std::array<bool, numSources> sourceEnabled;
    std::array<Route, numRoutes> routes; // source s, lane l at s * 3 + l
    Route extra;                         // kept and written back, sent by nothing

    OscOutputConfig();

    // The route of source src and lane; a shared empty route outside 0..15 / 0..2.
    const Route& routeFor (int src, int lane) const;

    // <application data>/appName/osc.xml
    static juce::File getConfigFile (const juce::String& appName);

    // The settings as an `OscOutput` element.
    std::unique_ptr<juce::XmlElement> toXml() const;

    // Creates the folder when missing and writes the file over; a failed
    // write keeps the previous file and is not reported.
    void saveToAppData (const juce::String& appName) const;

    // Reads `file` into this record. A missing, unreadable or foreign file
    // leaves the settings as they are; numbers are clamped; every source
    // switch is on afterwards. The host is kept as written, also a name that
    // targetAddress does not use (it is written back untouched).
    void loadFromFile (const juce::File& file);
    void loadFromAppData (const juce::String& appName) { loadFromFile (getConfigFile (appName)); }

    // The send rate actually used.
    int clampedHz() const noexcept { return juce::jlimit (10, 60, continuousHz); }
};
} // namespace core::osc
