// The OSC sender's view of the processor: each tick of the sender drains the
// wire triggers and sends the lanes that moved, under the wires page's solo.
#include "processor/PluginProcessor.h"

void HalcyraProcessor::setupOscPump()
{
    osc.pump = [this] (core::osc::OscOutput& o)
    {
        o.pumpWires (wireOut, wireMap, oscSolo.load (std::memory_order_relaxed), oscLastXY);
    };
}
