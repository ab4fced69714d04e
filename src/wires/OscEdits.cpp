/*
 * Carries out the page's edits on two stores with different rules. Changes to oscConfig end in
 * saveAndApplyOsc, so the file and the sender both get the new settings, while wireMap holds
 * atomics that are written in place with no save or apply call. Rates are clamped, wire indices
 * are checked before they index a row, and a typed target passes its checks before a field is
 * assigned.
 */
#include "wires/OscEdits.h"

#include "processor/PluginProcessor.h"
#include "wires/WireText.h"

namespace halc::wires
{
namespace
{
bool isWire (int source, int lane, int kind)
{
    return source >= 0 && source < wire::numSources && lane >= 0 && lane <= 2 && kind >= 0 && kind <= 1;
}
} // namespace

void saveAndApplyOsc (HalcyraProcessor& p)
{
    p.oscConfig.saveToAppData (oscAppName);
    p.osc.applyConfig (p.oscConfig);
}

void setOscEnabled (HalcyraProcessor& p, bool on)
{
    p.oscConfig.enabled = on;
    saveAndApplyOsc (p);
}

void setOscRate (HalcyraProcessor& p, int hz)
{
    p.oscConfig.continuousHz = juce::jlimit (10, 60, hz);
    saveAndApplyOsc (p);
}

void setCcRate (HalcyraProcessor& p, int hz)
{
    p.wireMap.ccHz.store (juce::jlimit (10, 60, hz), std::memory_order_relaxed);
}

bool hasWire (const HalcyraProcessor& p, int source, int lane, int kind)
{
    return isWire (source, lane, kind)
        && (p.wireMap.rows[source].wires.load (std::memory_order_relaxed) & wireBit (lane, kind)) != 0;
}

void setWire (HalcyraProcessor& p, int source, int lane, int kind, bool on)
{
    if (! isWire (source, lane, kind))
        return;
    auto& bits = p.wireMap.rows[source].wires;
    // Each bit changes in one atomic step, so a simultaneous change to another wire of the same
    // source is not lost, as it could be with a separate load and store.
    if (on)
        bits.fetch_or (wireBit (lane, kind), std::memory_order_relaxed);
    else
        bits.fetch_and (~wireBit (lane, kind), std::memory_order_relaxed);
}

TargetResult commitTarget (HalcyraProcessor& p, const juce::String& hostText, const juce::String& portText)
{
    TargetResult result;
    const auto host = hostText.trim();
    const auto typedPort = portFromText (portText);
    result.problem = typedPort.problem;
    if (result.problem.isNotEmpty())
        return result;
    const int port = typedPort.port;
    if (host == p.oscConfig.host && port == p.oscConfig.port)
        return result;

    const juce::String effective = host.isEmpty() ? juce::String ("127.0.0.1") : host;
    result.problem = hostProblem (effective);
    if (result.problem.isNotEmpty())
        return result;

    p.oscConfig.host = effective;
    p.oscConfig.port = port;
    saveAndApplyOsc (p);
    result.changed = true;
    return result;
}

int worldIndex (const HalcyraProcessor& p)
{
    return p.world.requestedWorld.load (std::memory_order_relaxed);
}
} // namespace halc::wires
