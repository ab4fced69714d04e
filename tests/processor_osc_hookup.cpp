// The processor's OSC sender: started from this machine's settings file, fed
// by the processor's own wire output, wire rows and lane solo. Checked against
// the framework's OSC receiver on the loopback interface only.
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include "OscTestSupport.h"

using namespace osctest;

#include <gtest/gtest.h>

#include <juce_osc/juce_osc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace
{
std::string lane (const char* source, const char* word)
{
    return std::string ("/ol/halcyra/") + source + "/0/" + word;
}

// The settings file exists only inside the test that writes it.
struct SettingsFile
{
    juce::File file = core::osc::OscOutputConfig::getConfigFile ("Halcyra");

    explicit SettingsFile (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
    }
    ~SettingsFile() { file.deleteFile(); }
};
} // namespace

TEST (OscHookup, ConstructionStartsTheSenderFromTheSettingsFile)
{
    {
        // No file: OSC stays off, with every default in force.
        HalcyraProcessor p;
        EXPECT_FALSE (p.oscConfig.enabled);
        EXPECT_FALSE (p.osc.connected);
        EXPECT_FALSE (p.osc.isTimerRunning());
        EXPECT_EQ (p.oscSolo.load(), -1);
        for (const auto& xy : probe (p).oscLastXY)
            EXPECT_TRUE (xy[0] == -1.0e9f && xy[1] == -1.0e9f);
        EXPECT_EQ (p.osc.aliveAddress, "/ol/halcyra/alive");
        EXPECT_TRUE ((bool) p.osc.pump);
    }

    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SettingsFile settings ("<OscOutput enabled=\"1\" host=\"127.0.0.1\" port=\"" + juce::String (peer.port())
                           + "\" continuousHz=\"20\"><Route src=\"4\" lane=\"0\" addr=\"/mix/{i}/flow\" min=\"0\" max=\"10\"/></OscOutput>");
    HalcyraProcessor p;
    EXPECT_TRUE (p.oscConfig.enabled);
    EXPECT_EQ (p.oscConfig.continuousHz, 20);
    EXPECT_EQ (p.oscRoutes[4 * 3 + 0].addr, "/mix/{i}/flow");
    EXPECT_EQ (&p.oscRoutes, &p.oscConfig.routes);
    EXPECT_EQ (p.osc.config.routes[12].addr, "/mix/{i}/flow");
    EXPECT_TRUE (p.osc.connected);
    EXPECT_EQ (p.osc.getTimerInterval(), 50);
}

TEST (OscHookup, ANamedHostInTheSettingsFileIsKeptButNotUsed)
{
    // Read by the same rule as the settings page: the name stays in the
    // record (and so in the file when it is written again), the sender is
    // not connected to it and nothing looks it up.
    SettingsFile settings (R"(<OscOutput enabled="1" host="studio.lan" port="9000"/>)");
    HalcyraProcessor p;
    EXPECT_EQ (p.oscConfig.host, "studio.lan");
    EXPECT_TRUE (p.oscConfig.enabled);
    EXPECT_FALSE (p.osc.connected);
    EXPECT_TRUE (p.osc.isTimerRunning()); // the pump still drains the triggers
    EXPECT_FALSE (core::osc::hostNotUsedReason (p.oscConfig.host).isEmpty());
    p.oscConfig.saveToAppData ("Halcyra");
    EXPECT_TRUE (settings.file.loadFileAsString().contains ("host=\"studio.lan\""));
}

TEST (OscHookup, ThePumpSendsThisProcessorsTriggersAndLanesUnderItsSolo)
{
    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SettingsFile settings ("<OscOutput enabled=\"1\" host=\"127.0.0.1\" port=\"" + juce::String (peer.port())
                           + "\"><Route src=\"4\" lane=\"0\" addr=\"/mix/{i}/flow\" min=\"0\" max=\"10\"/></OscOutput>");
    auto p = std::make_unique<HalcyraProcessor>();
    ASSERT_TRUE (p->osc.connected);

    using namespace halc::wire;
    auto& rows = p->wireMap.rows;
    for (auto& row : rows)
        row.wires = 0;
    rows[waterSource].wires = oscXWire;
    rows[daySource].wires = oscTrigWire;

    const int n = 512;
    p->setRateAndBufferSizeDetails (48000.0, n);
    p->prepareToPlay (48000.0, n);
    juce::AudioBuffer<float> audio (2, n);
    juce::MidiBuffer midi;
    p->processBlock (audio, midi);

    // A dusk trigger just ahead, in a tick already rendered.
    const auto heard = (int64_t) p->world.renderedSamples.load() - (int64_t) p->world.playPosition.load();
    const int64_t tick = heard / 1024 + 3;
    for (int64_t t = (int64_t) p->wireOut.tickCursor[daySource] + 1; t < tick + 40; ++t)
        p->world.wireTicks[t % halc::World::traceSize].trig[daySource] = 0.0f;
    p->world.wireTicks[tick % halc::World::traceSize].trig[daySource] = 1.0f;
    p->world.wireTicks[tick % halc::World::traceSize].variant[daySource] = 1;
    for (int i = 0; i < 12; ++i)
        p->processBlock (audio, midi);
    ASSERT_EQ (p->wireOut.writeIndex.load(), 1);

    p->osc.timerCallback();
    p->osc.sender.send (juce::OSCMessage ("/end1"));
    const float flow = p->wireOut.x[waterSource].load();
    const auto got = peer.takeUntil ("/end1");
    ASSERT_EQ (got.size(), 3u);
    EXPECT_EQ (got[0].address, lane ("day", "hit"));
    EXPECT_EQ (got[0].floats, (std::vector<float> { 49.0f, 1.0f, 1.0f, 0.0f }));
    EXPECT_EQ (got[1].address, lane ("day", "trig"));
    EXPECT_EQ (got[2].address, "/mix/4/flow");
    EXPECT_EQ (got[2].types, "f");
    EXPECT_FLOAT_EQ (got[2].floats[0], 10.0f * std::clamp (flow, 0.0f, 1.0f));
    EXPECT_EQ (probe (*p).oscLastXY[waterSource][0], flow);
    EXPECT_EQ (p->wireOut.readIndex.load(), 1);

    // The processor's solo reaches the sender: the water's x lane is not the
    // soloed one, so a moved lane stays silent.
    p->oscSolo = 2 * waterSource + 1;
    p->wireOut.x[waterSource].store (flow + 0.25f);
    p->osc.timerCallback();
    p->osc.sender.send (juce::OSCMessage ("/end2"));
    EXPECT_TRUE (peer.takeUntil ("/end2").empty());

    // Going with its timer still running is safe: the sender stops first.
    EXPECT_TRUE (p->osc.isTimerRunning());
    p.reset();
}
