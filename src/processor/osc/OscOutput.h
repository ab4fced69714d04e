#pragma once

#include "processor/osc/OscConfig.h"
#include "world/Wires.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <cstdint>
#include <functional>

namespace core::osc
{
// The address words the instrument sends under.
struct Contract
{
    // "/ol/" + product + "/" + source + "/0/" + lane (the index is always 0).
    static juce::String source (const juce::String& product, const juce::String& source, int index,
                                const juce::String& lane);
};

// A route address for source `src`: "{i}" becomes the source index and
// "{i+N}" the index plus N (saturated to the int32 range); other braced text
// stays as it is.
juce::String expandRouteAddress (const juce::String& addr, int src);

// A lane value v mapped through a route: min + (max - min) * clamp(v, 0, 1).
double scaleRouteValue (const Route& route, float v) noexcept;

// Nearest int32, halves to even; out-of-range values saturate, NaN gives 0.
int32_t roundToInt32 (double v) noexcept;

// The UDP sender on the message thread. Every tick runs the pump (installed
// by the owner: it drains the wire triggers and sends the changed lanes) and
// about once a second a heartbeat. Nothing is sent while not connected; a
// message that cannot be built or sent is dropped on its own.
class OscOutput : public juce::Timer
{
public:
    OscOutput() = default;
    ~OscOutput() override;

    // Takes a copy of the settings; connects when switched on and the target
    // changed (or the last connect failed), disconnects when switched off.
    // Only a host that targetAddress takes is connected to: nothing here
    // ever waits for a name server.
    void applyConfig (const OscOutputConfig& c);

    void timerCallback() override;

    // One lane value, to its route (re-addressed and scaled) or raw to
    // `canonical`. src 0..7, lane 0 x, 1 y, 2 trig.
    void sendLane (int src, int lane, const juce::String& canonical, float value);

    // One tick of the wire pump: drains the trigger ring (every trigger is
    // consumed, also those that send nothing), then sends the x and y lanes
    // that moved by 0.0001 or more since `lastXY`. `solo` is -1 for every
    // lane, 2s for source s's x lane alone, 2s + 1 for its y lane alone.
    void pumpWires (halc::WireOut& out, const halc::wire::LiveMap& map, int solo,
                    float (&lastXY)[halc::wire::numSources][2]);

    std::function<void (OscOutput&)> pump;
    juce::OSCSender sender;
    OscOutputConfig config;
    juce::String aliveAddress; // empty: no heartbeat
    bool connected = false;
    int tickCount = 0;
    int aliveCount = 0;

    static constexpr const char* product = "halcyra";

private:
    void sendTrigger (halc::WireOut::Trig t, const halc::wire::LiveMap& map);

    void sendInt (const juce::String& address, int32_t v);
    void sendFloat (const juce::String& address, float v);
    void sendPair (const juce::String& address, float a, float b);
    void sendHit (const juce::String& address, int32_t note, float velocity, int32_t lane, int32_t sub);

    template <typename Fill>
    void sendBuilt (const juce::String& address, Fill&& fill);

    JUCE_DECLARE_NON_COPYABLE (OscOutput)
};
} // namespace core::osc
