// OSC settings file and the UDP sender. The sender is checked against the
// framework's OSC receiver and, for the byte layout, a bare UDP socket, both
// on the loopback interface only.
#include "processor/osc/OscConfig.h"
#include "processor/osc/OscOutput.h"
#include "world/Wires.h"

#include "OscTestSupport.h"

using namespace osctest;

#include <gtest/gtest.h>

#include <juce_osc/juce_osc.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

using core::osc::OscOutput;
using core::osc::OscOutputConfig;
using core::osc::Route;

namespace
{
//==============================================================================
// Settings helpers

juce::File configFile()
{
    return OscOutputConfig::getConfigFile ("Halcyra");
}

// Clears the path first because it may hold a folder, which replaceWithText could not overwrite.
// The ASSERT here leaves just this helper, so a caller carries on after a failed write and the
// failure shows up in the test result.
void writeConfigText (const juce::String& text)
{
    const auto f = configFile();
    f.deleteRecursively();
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text));
}

// Reads into a freshly constructed config, so a field the text does not set shows its default in
// the result.
OscOutputConfig loadFromText (const juce::String& text)
{
    writeConfigText (text);
    OscOutputConfig c;
    c.loadFromAppData ("Halcyra");
    return c;
}

// Compares with EXPECT rather than ASSERT so that one run lists all differing fields. A field
// added to OscOutputConfig needs its own line here, or the round trip and broken file tests will
// not notice when it is lost. Routes are compared slot by slot so a failure names the slot.
void expectSameConfig (const OscOutputConfig& a, const OscOutputConfig& b)
{
    EXPECT_EQ (a.enabled, b.enabled);
    EXPECT_EQ (a.host, b.host);
    EXPECT_EQ (a.port, b.port);
    EXPECT_EQ (a.sendEvents, b.sendEvents);
    EXPECT_EQ (a.sendContinuous, b.sendContinuous);
    EXPECT_EQ (a.sendCombinedXy, b.sendCombinedXy);
    EXPECT_EQ (a.continuousHz, b.continuousHz);
    EXPECT_EQ (a.sourceEnabled, b.sourceEnabled);
    for (size_t i = 0; i < a.routes.size(); ++i)
        EXPECT_EQ (a.routes[i], b.routes[i]) << "route slot " << i;
    EXPECT_EQ (a.extra, b.extra);
}

// Keeps the names in file order, so comparing the result with a fixed list checks the order as
// well as the set.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

// Gives one line for failure output, such as "/hits/4 ,i 64.000000". Integer arguments are held in
// floats too, so the type string is what tells 64 as an integer from 64 as a float.
std::string describe (const Received& r)
{
    std::string s = r.address + " ," + r.types;
    for (auto v : r.floats)
        s += " " + std::to_string (v);
    return s;
}

// Checks messages by position, so a change in the order of sending fails even when the same
// messages arrive. An empty want list states that nothing was sent.
void expectMessages (const std::vector<Received>& got, const std::vector<Received>& want)
{
    // The counts must agree before the loop below may index both lists. The lambda that lists the
    // received messages runs just when the check fails.
    ASSERT_EQ (got.size(), want.size()) << [&] {
        std::string s = "got:";
        for (auto& g : got)
            s += "\n  " + describe (g);
        return s;
    }();
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (got[i].address, want[i].address) << "message " << i;
        EXPECT_EQ (got[i].types, want[i].types) << "message " << i << " " << describe (got[i]);
        // Has to stop here on a mismatch, since the inner loop uses one index for both argument
        // lists.
        ASSERT_EQ (got[i].floats.size(), want[i].floats.size()) << "message " << i;
        for (size_t k = 0; k < got[i].floats.size(); ++k)
            EXPECT_FLOAT_EQ (got[i].floats[k], want[i].floats[k]) << describe (got[i]);
    }
}

// The sender as the processor wires it: a pump over a wire output, a live
// map, a solo value and the last-sent lane values.
struct SenderRig
{
    halc::WireOut wires;
    halc::wire::LiveMap map;
    // -1 means no solo. Otherwise the value is 2 * source + lane, with lane 0 for x and 1 for y,
    // so the y lane of source 2 is 5.
    int solo = -1;
    float lastXY[halc::wire::numSources][2];
    OscOutput osc;
    OscOutputConfig config;
    juce::MidiBuffer midi;

    explicit SenderRig (int port)
    {
        // Starts far from any lane value used here, so the first tick sees each wired lane as
        // moved and sends it, even one that rests at 0.
        for (auto& row : lastXY)
            row[0] = row[1] = -1.0e9f;
        // Starts with nothing wired, so a test receives messages just from the sources it wires
        // itself.
        for (auto& row : map.rows)
            row.wires = 0;
        config.enabled = true;
        config.port = port;
        // The lambda holds a pointer to this rig, so the rig must stay where it was built while
        // osc can still call the pump. osc is declared after the wires, map, solo and lastXY and
        // is therefore destroyed before them.
        osc.pump = [this] (OscOutput& o) { o.pumpWires (wires, map, solo, lastXY); };
    }

    // Hands the edited config to the sender. The tests edit config first and then call this before
    // they expect a new host, port, rate, switch or route to count.
    void apply() { osc.applyConfig (config); }
    // Calls the timer callback directly, so a test decides the exact number of ticks and needs no
    // running message loop or waiting.
    void tick() { osc.timerCallback(); }

    // Sends straight through the socket of the sender, past the pump. It follows whatever the last
    // tick sent, so a test can read up to it and prove that nothing else went out without waiting
    // for a timeout. Without a connection the marker could not arrive, hence the check first.
    void marker (const char* address)
    {
        ASSERT_TRUE (osc.connected);
        osc.sender.send (juce::OSCMessage (address));
    }

    // Queues a trigger the way the processor does, through the live map, so the wires and note of
    // the source must be set before this call. midi is there because fire needs a buffer; no test
    // reads it.
    void trigger (int source, float strength, int lane)
    {
        wires.fire (source, strength, lane, 0, 0, map, false, midi);
    }

    // Equal read and write positions mean that the triggers queued so far have been consumed,
    // whether or not they were sent.
    bool ringEmpty() const { return wires.readIndex.load() == wires.writeIndex.load(); }
};

// Builds the default address of a source, with 0 as the instance: lane ("wind", "x") gives
// "/ol/halcyra/wind/0/x".
std::string lane (const char* source, const char* word)
{
    return std::string ("/ol/halcyra/") + source + "/0/" + word;
}
} // namespace

//==============================================================================
// Every test starts and ends without a settings file, so no other test (nor a
// processor built later in this run) reads one of these.
class OscSettings : public ::testing::Test
{
protected:
    // Deleting recursively matters because one test puts a folder at this path. Clearing before as
    // well as after covers a run that stopped halfway.
    void SetUp() override { configFile().deleteRecursively(); }
    void TearDown() override { configFile().deleteRecursively(); }
};

// A default config must write neither Source nor Route elements, so the child count at the end is
// as much a part of the check as the attributes.
TEST_F (OscSettings, DefaultsWriteOnlyTheSevenAttributes)
{
    const OscOutputConfig defaults;
    EXPECT_FALSE (defaults.enabled);
    EXPECT_EQ (defaults.host, "127.0.0.1");
    EXPECT_EQ (defaults.port, 7000);
    EXPECT_EQ (defaults.continuousHz, 30);

    defaults.saveToAppData ("Halcyra");

    const auto file = configFile();
    ASSERT_TRUE (file.existsAsFile());
    // Checks the place through HOME and the parent folder name instead of a full path, so the
    // folders in between may differ by platform.
    EXPECT_TRUE (file.isAChildOf (juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}))));
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Halcyra");

    // Looks at the raw text before parsing it, because the parsed element no longer shows the XML
    // header or the line endings.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OscOutput");
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "enabled", "host", "port", "sendEvents", "sendContinuous",
                                                            "sendCombinedXy", "continuousHz" }));
    EXPECT_EQ (xml->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("host"), "127.0.0.1");
    EXPECT_EQ (xml->getStringAttribute ("port"), "7000");
    EXPECT_EQ (xml->getStringAttribute ("sendEvents"), "1");
    EXPECT_EQ (xml->getStringAttribute ("sendContinuous"), "1");
    EXPECT_EQ (xml->getStringAttribute ("sendCombinedXy"), "0");
    EXPECT_EQ (xml->getStringAttribute ("continuousHz"), "30");
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

// Checks the written layout first and the values read back second, so a writer and a reader that
// share the same mistake do not pass together.
TEST_F (OscSettings, RoundTripKeepsEverySetting)
{
    OscOutputConfig c;
    c.enabled = true;
    c.host = "synth.example";
    c.port = 9001;
    c.sendEvents = false;
    c.sendContinuous = false;
    c.sendCombinedXy = true;
    c.continuousHz = 45;
    c.sourceEnabled[3] = false;
    c.sourceEnabled[12] = false;
    c.routes[0] = { "/x/{i}", -1.0f, 1.0f, true };
    // A route slot is 3 * source + lane, with lanes x, y and trig as 0, 1 and 2. Slot 11 is
    // therefore source 3, lane 2, and slot 47 is source 15, lane 2, the last one.
    c.routes[11] = { "/bugs/trig", 0.25f, 0.75f, false };
    c.routes[47] = { "/s15/trig", 0.1f, 1.0e7f, false };
    c.extra = { "/extra", 2.0f, 3.0f, false };
    c.saveToAppData ("Halcyra");

    const auto xml = juce::parseXML (configFile());
    ASSERT_NE (xml, nullptr);
    juce::StringArray rows;
    for (auto* e : xml->getChildIterator())
        rows.add (e->getTagName() + " " + attributeNames (*e).joinIntoString (","));
    // Sources that are off come first, then the routes in slot order, then the extra route.
    // Sources that are on and slots without a route leave no row, and the int attribute appears
    // just for the route that sets it.
    EXPECT_EQ (rows, juce::StringArray ({ "Source i,enabled", "Source i,enabled", "Route src,lane,addr,min,max,int",
                                          "Route src,lane,addr,min,max", "Route src,lane,addr,min,max",
                                          "Route src,lane,addr,min,max" }));
    // Children 0 and 1 are the two Source rows and child 2 is slot 0, so child 3 is slot 11. Child
    // 5, checked below, is the extra route, which is stored with src -1 and lane 0.
    auto* bugs = xml->getChildElement (3);
    EXPECT_EQ (bugs->getStringAttribute ("src"), "3");
    EXPECT_EQ (bugs->getStringAttribute ("lane"), "2");
    EXPECT_EQ (bugs->getStringAttribute ("min"), "0.25");
    EXPECT_EQ (bugs->getStringAttribute ("max"), "0.75");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("int"), "1");
    EXPECT_EQ (xml->getChildElement (5)->getStringAttribute ("src"), "-1");
    EXPECT_EQ (xml->getChildElement (5)->getStringAttribute ("lane"), "0");

    // Reading replaces every route, also those the file does not name.
    OscOutputConfig back;
    back.routes[20] = { "/stale", 0.0f, 1.0f, false };
    back.extra = { "/stale/extra", 0.0f, 1.0f, false };
    back.loadFromAppData ("Halcyra");
    // The source switches are always on after reading; everything else returns.
    OscOutputConfig expected = c;
    expected.sourceEnabled.fill (true);
    expectSameConfig (back, expected);
}

TEST_F (OscSettings, ReadingClampsAndDefaultsTheAttributes)
{
    struct Row
    {
        const char* attributes;
        int port, hz;
        const char* host;
        bool enabled;
    };
    // Ports are held to 1..65535 and rates to 10..60. An attribute that is absent takes its
    // default, 7000 or 30, but one that is present and not a number reads as 0 and is then
    // clamped, so port="abc" gives 1. Leading digits count and the rest is dropped: " 8000xyz" is
    // 8000 and "+25.9" is 25. A port too long for an int ends at 65535 instead of wrapping.
    const Row rows[] = {
        { R"(port="0" continuousHz="5")", 1, 10, "127.0.0.1", false },
        { R"(port="70000" continuousHz="120")", 65535, 60, "127.0.0.1", false },
        { R"(port="abc" continuousHz="")", 1, 10, "127.0.0.1", false },
        { R"(port=" 8000xyz" continuousHz="+25.9")", 8000, 25, "127.0.0.1", false },
        { R"(port="99999999999999")", 65535, 30, "127.0.0.1", false },
        { R"(host="" enabled="1")", 7000, 30, "", true },
        { R"(host="studio.lan" enabled="yes")", 7000, 30, "studio.lan", true },
        { R"(enabled="no" port="-5")", 1, 30, "127.0.0.1", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.attributes);
        const auto c = loadFromText (juce::String ("<?xml version=\"1.0\"?>\n<OscOutput ") + row.attributes + "/>");
        EXPECT_EQ (c.port, row.port);
        EXPECT_EQ (c.continuousHz, row.hz);
        EXPECT_EQ (c.host, row.host);
        EXPECT_EQ (c.enabled, row.enabled);
        // No row names these three switches, so they must keep their defaults whatever the other
        // attributes hold.
        EXPECT_TRUE (c.sendEvents);
        EXPECT_TRUE (c.sendContinuous);
        EXPECT_FALSE (c.sendCombinedXy);
    }
}

// Covers repeated rows, where the later one wins, a tag in lower case, which is accepted, and rows
// out of range, which must leave no trace. Source 2 with lane 3 would compute to slot 9, a real
// slot of source 3, so the lane has to be checked by itself and not just the resulting index.
TEST_F (OscSettings, RouteRowsAreFiledBySourceAndLane)
{
    const auto c = loadFromText (R"(<OscOutput enabled="1">
  <Source i="2" enabled="0"/>
  <Route lane="1" addr="/no/src"/>
  <Route src="-1" addr="/extra" min="2" max="4"/>
  <Route src="3" lane="2" addr="/first" min="0.5"/>
  <Route src="3" lane="2" addr="/bugs/trig" min="0.25" max="0.75"/>
  <route src="1" lane="1" addr="/lower/case" int="1"/>
  <Route src="16" lane="0" addr="/too/far"/>
  <Route src="2" lane="3" addr="/no/lane"/>
  <Route src="15" lane="2" addr="/last" min="abc" max="1e300"/>
  <Route src="0" lane="0" addr="/x" min="-1e300" max="nan"/>
  <Route src="0" lane="1" addr="/y" min="inf" max="-inf"/>
  <Other src="0" lane="1" addr="/ignored"/>
</OscOutput>)");

    EXPECT_TRUE (c.enabled);
    // The file turns source 2 off, yet reading leaves all sources on.
    for (bool on : c.sourceEnabled)
        EXPECT_TRUE (on);
    EXPECT_EQ (c.extra, (Route { "/extra", 2.0f, 4.0f, false }));

    // Slots not set below expect an empty Route, which is how a misfiled row would show. Slot 0 is
    // skipped by the loop and checked by itself afterwards.
    Route expected[OscOutputConfig::numRoutes];
    expected[11] = { "/bugs/trig", 0.25f, 0.75f, false };
    expected[4] = { "/lower/case", 0.0f, 1.0f, true };
    expected[47] = { "/last", 0.0f, FLT_MAX, false };
    expected[1] = { "/y", 0.0f, 1.0f, false }; // a bound that is not a finite number takes its default
    for (int i = 1; i < OscOutputConfig::numRoutes; ++i)
        EXPECT_EQ (c.routes[(size_t) i], expected[i]) << "slot " << i;

    // Numbers beyond the float range stay at its ends; one that is not a
    // number takes the default.
    EXPECT_EQ (c.routes[0], (Route { "/x", -FLT_MAX, 1.0f, false }));

    // Compares addresses, not values: routeFor must refer to the stored slot itself, here 3 * 3 +
    // 2 = 11.
    EXPECT_EQ (&c.routeFor (3, 2), &c.routes[11]);
    // Pairs out of range yield an empty route instead of a neighbouring slot; source 0 with lane 3
    // would otherwise land on slot 3. Source -1 marks the extra route in the file, but routeFor
    // does not return it.
    for (auto [src, ln] : std::initializer_list<std::pair<int, int>> { { -1, 0 }, { 16, 0 }, { 0, 3 }, { 0, -1 } })
    {
        const auto& none = c.routeFor (src, ln);
        EXPECT_EQ (none, Route {});
    }
}

// Several texts carry enabled="1" or a port, so a partly applied file would differ from the
// defaults. The text with a DOCTYPE has the right root tag and still has to leave them alone.
TEST_F (OscSettings, ForeignOrBrokenFilesLeaveTheDefaults)
{
    const char* texts[] = {
        R"(<osc enabled="1" port="9000"/>)",
        R"(<OscOutput enabled="1" port="9000")",
        "",
        "not xml at all",
        R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "x">]><OscOutput enabled="1"/>)",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        expectSameConfig (loadFromText (text), OscOutputConfig {});
    }

    configFile().deleteRecursively();
    {
        OscOutputConfig c;
        c.loadFromAppData ("Halcyra");
        expectSameConfig (c, OscOutputConfig {});
    }

    // A folder where the file should be.
    ASSERT_TRUE (configFile().createDirectory());
    {
        // Starts from values other than the defaults, because this case must show that a failed
        // read leaves the object as it was. A reset to defaults would go unnoticed with a fresh
        // config.
        OscOutputConfig c;
        c.port = 1234;
        c.routes[5].addr = "/kept";
        c.loadFromAppData ("Halcyra");
        EXPECT_EQ (c.port, 1234);
        EXPECT_EQ (c.routes[5].addr, "/kept");
    }
    configFile().deleteRecursively();
}

//==============================================================================
TEST (OscRoutes, AddressExpansion)
{
    struct Row
    {
        const char* addr;
        int src;
        const char* expected;
    };
    // Letter case and spaces inside the braces do not matter, and each placeholder is replaced
    // separately: "{i}{i+10}" with source 2 gives "2" and "12", so "212". Both the offset and the
    // sum stop at the ends of the 32-bit range instead of overflowing. Braces that hold something
    // else, or are not closed, are copied unchanged.
    const Row rows[] = {
        { "/synth/{i}/level", 3, "/synth/3/level" },
        { "/synth/{i+1}/level", 3, "/synth/4/level" },
        { "/mix/{I+1}/gain", 0, "/mix/1/gain" },
        { "/a/{ i+2 }", 5, "/a/7" },
        { "/a/{i-1}", 0, "/a/-1" },
        { "/a/{i}{i+10}", 2, "/a/212" },
        { "/a/{i+2147483647}", 7, "/a/2147483647" },
        { "/a/{i+99999999999999}", 3, "/a/2147483647" },
        { "/a/{i-2147483648}", 0, "/a/-2147483648" },
        { "/a/{i-2147483647}", -5, "/a/-2147483648" },
        { "/a/{x}/b", 1, "/a/{x}/b" },
        { "/a/{}/b", 1, "/a/{}/b" },
        { "/a/{i/b", 1, "/a/{i/b" },
        { "/a/{i}/{i", 1, "/a/1/{i" },
        { "/plain/path", 4, "/plain/path" },
        { "", 4, "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (core::osc::expandRouteAddress (row.addr, row.src), row.expected) << row.addr;
}

TEST (OscRoutes, ValueMapping)
{
    struct Row
    {
        float min, max, v;
        double scaled;
    };
    // The value is clamped to 0..1 and then mapped as min + (max - min) * v. A range may run
    // backwards: from 10 to 0, the value 0.25 gives 10 - 2.5 = 7.5.
    const Row rows[] = {
        { -1.0f, 1.0f, 0.25f, -0.5 },
        { -1.0f, 1.0f, 1.7f, 1.0 },
        { -1.0f, 1.0f, -3.0f, -1.0 },
        { 10.0f, 0.0f, 0.25f, 7.5 },
        { 0.0f, 127.0f, 0.5f, 63.5 },
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (core::osc::scaleRouteValue ({ "/r", row.min, row.max, false }, row.v), row.scaled);

    struct IntRow
    {
        double v;
        int32_t expected;
    };
    // Halves go to the even neighbour, so 62.5 becomes 62 and 63.5 becomes 64. Values outside the
    // range end at its limits and NaN becomes 0; casting such a double to int32_t directly would
    // be undefined behaviour.
    const IntRow ints[] = {
        { 63.5, 64 }, { 62.5, 62 }, { 2.5, 2 }, { 3.5, 4 }, { -2.5, -2 }, { 0.49, 0 },
        { 3.0e9, INT32_MAX }, { -3.0e9, INT32_MIN }, { 1.0e300, INT32_MAX },
        { std::numeric_limits<double>::infinity(), INT32_MAX },
        { -std::numeric_limits<double>::infinity(), INT32_MIN },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& row : ints)
        EXPECT_EQ (core::osc::roundToInt32 (row.v), row.expected) << row.v;

    EXPECT_EQ (core::osc::Contract::source ("halcyra", "thunder", 0, "xy"), "/ol/halcyra/thunder/0/xy");
}

//==============================================================================
TEST (OscSender, SwitchingAndTargetChecks)
{
    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SenderRig rig (peer.port());

    // Off: no timer, no socket.
    rig.config.enabled = false;
    rig.apply();
    EXPECT_FALSE (rig.osc.connected);
    EXPECT_FALSE (rig.osc.isTimerRunning());

    struct Rate
    {
        int hz, intervalMs;
    };
    // The interval is 1000 divided by the clamped rate, rounded down: 30 Hz gives 33 ms, 7 Hz
    // counts as 10 and gives 100 ms, and 500 Hz counts as 60 and gives 16 ms.
    for (auto [hz, ms] : { Rate { 30, 33 }, Rate { 7, 100 }, Rate { 10, 100 }, Rate { 60, 16 }, Rate { 500, 16 } })
    {
        rig.config.enabled = true;
        rig.config.continuousHz = hz;
        rig.apply();
        EXPECT_TRUE (rig.osc.connected) << hz;
        EXPECT_TRUE (rig.osc.isTimerRunning());
        EXPECT_EQ (rig.osc.getTimerInterval(), ms) << hz;
    }

    // Only a numeric address or localhost is used: a name (which would wait
    // for a name server on this thread) is never looked up, nor is junk.
    const juce::String badHosts[] = { "", " 127.0.0.1", "127.0.0.1\n", "a b", juce::String::repeatedString ("a", 300),
                                      juce::CharPointer_UTF8 ("h\xc3\xb6st"), "studio.lan", "localhost.localdomain",
                                      "127.1" };
    // Includes near misses such as a valid address with a space or line break attached, and the
    // short form "127.1", so the host must match in full. The timer keeps running for a refused
    // host, which the drain check below relies on.
    for (const auto& host : badHosts)
    {
        rig.config.host = host;
        rig.apply();
        EXPECT_FALSE (rig.osc.connected) << host;
        EXPECT_TRUE (rig.osc.isTimerRunning());
    }

    // Not connected: the tick still drains the ring and follows the lanes.
    rig.map.rows[0].wires = halc::wire::oscXWire | halc::wire::oscTrigWire;
    rig.trigger (0, 0.5f, 0);
    rig.wires.x[0] = 0.3f;
    rig.tick();
    EXPECT_TRUE (rig.ringEmpty());
    EXPECT_FLOAT_EQ (rig.lastXY[0][0], 0.3f);

    // localhost is taken as 127.0.0.1 (no lookup) and connects again.
    rig.config.host = "localhost";
    rig.apply();
    EXPECT_TRUE (rig.osc.connected);
    rig.marker ("/first");
    // The empty list shows that connecting again sends nothing by itself ahead of the marker.
    expectMessages (peer.takeUntil ("/first"), {});

    // A new port is a new target.
    LoopbackPeer second;
    ASSERT_TRUE (second.bound);
    rig.config.port = second.port();
    rig.apply();
    rig.marker ("/second");
    // The marker reaching the second peer proves that the sender now targets the new port.
    expectMessages (second.takeUntil ("/second"), {});

    rig.config.enabled = false;
    rig.apply();
    EXPECT_FALSE (rig.osc.connected);
    EXPECT_FALSE (rig.osc.isTimerRunning());
}

// One rig runs through four ticks, and each step depends on the last-sent values left by the step
// before, so the steps cannot be reordered freely.
TEST (OscSender, FirstTickSendsTriggersLanesAndPairs)
{
    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SenderRig rig (peer.port());
    rig.config.sendCombinedXy = true;
    rig.apply();
    ASSERT_TRUE (rig.osc.connected);

    using namespace halc::wire;
    rig.map.rows[windSource].wires = oscXWire | oscYWire | oscTrigWire;
    rig.map.rows[windSource].note = 36;
    rig.map.rows[rainSource].wires = oscXWire;
    rig.map.rows[daySource].wires = oscTrigWire;
    rig.map.rows[daySource].note = 60;
    rig.map.rows[handSource].wires = notesWire | ccXWire; // no OSC wire

    rig.wires.x[windSource] = 0.25f;
    rig.wires.y[windSource] = 0.75f;
    rig.wires.x[rainSource] = 0.5f;
    // This lane has a value but no wire, so neither a y message nor an xy pair may appear for the
    // rain.
    rig.wires.y[rainSource] = 0.1f;
    rig.wires.x[handSource] = 0.9f;
    // The strength passes through a 7-bit velocity, so the value on the wire is 93 / 127, about
    // 0.732, and not 0.736.
    rig.trigger (windSource, 0.736f, 0); // velocity 93
    rig.trigger (daySource, 1.0f, 1);    // dusk: one note above the trigger note
    rig.trigger (handSource, 1.0f, 0);   // no OSC trigger wire: not queued

    // Queued triggers go out first in the order they were fired, each as a hit followed by a trig.
    // The lanes follow in source order as x, y and, where both are wired, xy.
    rig.tick();
    rig.marker ("/end1");
    const float v93 = 93.0f / 127.0f;
    expectMessages (peer.takeUntil ("/end1"),
                    {
                        { lane ("wind", "hit"), "ifii", { 36, v93, 0, 0 } },
                        { lane ("wind", "trig"), "f", { v93 } },
                        { lane ("day", "hit"), "ifii", { 61, 1.0f, 1, 0 } },
                        { lane ("day", "trig"), "f", { 1.0f } },
                        { lane ("wind", "x"), "f", { 0.25f } },
                        { lane ("wind", "y"), "f", { 0.75f } },
                        { lane ("wind", "xy"), "ff", { 0.25f, 0.75f } },
                        { lane ("rain", "x"), "f", { 0.5f } },
                    });
    EXPECT_TRUE (rig.ringEmpty());

    // Moves below the threshold stay silent; a larger move of one lane sends
    // both lanes of the source again.
    rig.wires.x[windSource] = 0.25005f;
    // x is now 0.00005 away from the value last sent, which is too small a change to send.
    rig.tick();
    rig.marker ("/end2");
    expectMessages (peer.takeUntil ("/end2"), {});

    // y moves by 0.05 and passes the threshold. The x that goes along is the current 0.25005, not
    // the 0.25 sent earlier.
    rig.wires.y[windSource] = 0.7f;
    rig.tick();
    rig.marker ("/end3");
    expectMessages (peer.takeUntil ("/end3"), {
                                                  { lane ("wind", "x"), "f", { 0.25005f } },
                                                  { lane ("wind", "y"), "f", { 0.7f } },
                                                  { lane ("wind", "xy"), "ff", { 0.25005f, 0.7f } },
                                              });

    // Events and continuous values each have their switch.
    rig.config.sendEvents = false;
    rig.config.sendContinuous = false;
    rig.apply();
    rig.trigger (windSource, 0.5f, 0);
    rig.wires.x[windSource] = 0.9f;
    rig.tick();
    rig.marker ("/end4");
    expectMessages (peer.takeUntil ("/end4"), {});
    // Triggers are consumed even with events switched off, so they do not pile up in the ring.
    EXPECT_TRUE (rig.ringEmpty());
}

// A route replaces the default address of its own lane or trigger. The hit message and the xy pair
// keep their default addresses and carry unscaled values.
TEST (OscSender, RoutesRewriteAndScaleAndABadAddressIsDroppedAlone)
{
    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SenderRig rig (peer.port());
    rig.config.sendCombinedXy = true;

    using namespace halc::wire;
    rig.config.routes[windSource * 3 + 0] = { "/mix/{i+1}/gain", -1.0f, 1.0f, false };
    rig.config.routes[rainSource * 3 + 0] = { "/note/{i}", 0.0f, 127.0f, true };
    // This address lacks the leading slash and the one for farSource below contains a space.
    // Neither may appear in the result, while the other routes of the same tick still go out.
    rig.config.routes[bugsSource * 3 + 0] = { "mix/level", 0.0f, 1.0f, false };
    rig.config.routes[waterSource * 3 + 2] = { "/hits/{i}", 0.0f, 127.0f, true };
    rig.config.routes[farSource * 3 + 0] = { "/bad address", 0.0f, 1.0f, false };
    rig.config.routes[thunderSource * 3 + 1] = { "/t/{i}/y", 0.0f, 10.0f, false };
    rig.apply();
    ASSERT_TRUE (rig.osc.connected);

    for (int s : { windSource, rainSource, bugsSource, farSource })
        rig.map.rows[s].wires = oscXWire;
    rig.map.rows[windSource].wires = oscXWire | oscYWire;
    rig.map.rows[waterSource].wires = oscTrigWire;
    rig.map.rows[thunderSource].wires = oscYWire;

    rig.wires.x[windSource] = 0.8f;
    rig.wires.y[windSource] = 0.4f;
    rig.wires.x[rainSource] = 0.5f;
    rig.wires.x[bugsSource] = 0.3f;
    rig.wires.x[farSource] = 0.6f;
    rig.wires.y[thunderSource] = 1.5f; // clamped to 1 before scaling
    rig.trigger (waterSource, 0.5f, 0); // velocity 64

    rig.tick();
    rig.marker ("/end");
    // The wind x is scaled to -1 + 2 * 0.8 = 0.6 on its route but stays 0.8 in the pair. The
    // trigger of velocity 64 maps back to 64 / 127 * 127 = 64 and is sent as an integer.
    expectMessages (peer.takeUntil ("/end"),
                    {
                        { lane ("water", "hit"), "ifii", { 60, 64.0f / 127.0f, 0, 0 } },
                        { "/hits/4", "i", { 64 } },
                        { "/mix/1/gain", "f", { -1.0f + 2.0f * 0.8f } },
                        { lane ("wind", "y"), "f", { 0.4f } },
                        { lane ("wind", "xy"), "ff", { 0.8f, 0.4f } },
                        { "/note/1", "i", { 64 } }, // 63.5 goes to the even 64
                        { "/t/2/y", "f", { 10.0f } },
                    });
}

TEST (OscSender, LaneSoloSendsOneLaneAndStillConsumesTriggers)
{
    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SenderRig rig (peer.port());
    rig.config.sendCombinedXy = true;
    rig.apply();
    ASSERT_TRUE (rig.osc.connected);

    using namespace halc::wire;
    for (int s : { windSource, thunderSource })
        rig.map.rows[s].wires = oscXWire | oscYWire | oscTrigWire;
    // Gives all sources a value, so just the wires and the solo decide what is sent.
    for (int s = 0; s < numSources; ++s)
    {
        rig.wires.x[s] = 0.2f;
        rig.wires.y[s] = 0.6f;
    }
    rig.trigger (thunderSource, 1.0f, 0);
    rig.trigger (windSource, 1.0f, 0);

    // Selects the y lane of the thunder. Its x, its pair and both queued triggers must stay
    // silent, although they are wired and would go out without a solo.
    rig.solo = 2 * thunderSource + 1;
    rig.tick();
    rig.marker ("/end1");
    expectMessages (peer.takeUntil ("/end1"), { { lane ("thunder", "y"), "f", { 0.6f } } });
    EXPECT_TRUE (rig.ringEmpty());

    // The x solo of the wind, with a route on it.
    rig.config.routes[windSource * 3 + 0] = { "/solo/{i}", 0.0f, 100.0f, true };
    rig.apply();
    rig.solo = 2 * windSource;
    // Both lanes move from 0.2 to 0.5, so the thunder is silent because of the solo and not for
    // want of a change. The route still applies under solo: 0.5 on 0..100 is sent as 50.
    rig.wires.x[windSource] = 0.5f;
    rig.wires.x[thunderSource] = 0.5f;
    rig.tick();
    rig.marker ("/end2");
    expectMessages (peer.takeUntil ("/end2"), { { "/solo/0", "i", { 50 } } });
}

TEST (OscSender, HeartbeatEveryClampedRateTicks)
{
    LoopbackPeer peer;
    ASSERT_TRUE (peer.bound);
    SenderRig rig (peer.port());
    // Without a pump the tick has just the heartbeat left to send, and it must also cope with the
    // empty function.
    rig.osc.pump = nullptr;
    rig.osc.aliveAddress = juce::String ("/ol") + "/" + "halcyra" + "/alive";
    rig.config.host = "localhost";
    rig.config.continuousHz = 7; // used as 10
    rig.apply();
    ASSERT_TRUE (rig.osc.connected);

    // At 10 ticks per second the heartbeat falls on each tenth tick. Nine ticks come before the
    // first marker and must be silent; the tenth sends 0 and the twentieth sends 1.
    for (int i = 0; i < 9; ++i)
        rig.tick();
    rig.marker ("/m1");
    rig.tick();
    for (int i = 0; i < 10; ++i)
        rig.tick();
    rig.marker ("/m2");

    expectMessages (peer.takeUntil ("/m1"), {});
    expectMessages (peer.takeUntil ("/m2"), {
                                                { "/ol/halcyra/alive", "i", { 0 } },
                                                { "/ol/halcyra/alive", "i", { 1 } },
                                            });

    // The count advances also while nothing can be sent.
    rig.config.host = "";
    rig.apply();
    for (int i = 0; i < 10; ++i)
        rig.tick();
    // Counts 0 and 1 were sent and 2 fell while disconnected, so the counter stands at 3. Applying
    // a new config must not reset it, and a receiver can see the gap.
    EXPECT_EQ (rig.osc.aliveCount, 3);
}

// The bytes on the wire, checked against the OSC 1.0 encoding by hand: a
// padded address, a padded type tag string and big-endian arguments.
TEST (OscSender, HitMessageBytesOnTheWire)
{
    // A bare socket keeps the OSC decoder out of this check. Port 0 lets the system pick a free
    // one, which is then handed to the sender.
    juce::DatagramSocket socket { false };
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    SenderRig rig (socket.getBoundPort());
    rig.apply();
    ASSERT_TRUE (rig.osc.connected);

    rig.map.rows[halc::wire::daySource].wires = halc::wire::oscTrigWire;
    rig.map.rows[halc::wire::daySource].note = 60;
    rig.config.sendContinuous = false;
    rig.apply();
    // Fires lane 1 with note 60, so the expected note is 61. The hit goes out before the trig, so
    // the first datagram read below is the hit; the trig stays unread.
    rig.trigger (halc::wire::daySource, 1.0f, 1);
    rig.tick();

    std::vector<uint8_t> want;
    // Writes at least one zero, which ends the string, and then fills up to a multiple of 4. The
    // address has 21 characters and takes 24 bytes, and ",ifii" takes 8. Testing the total size
    // works because each part starts on a multiple of 4.
    auto addPadded = [&] (const char* s) {
        const auto n = std::strlen (s);
        want.insert (want.end(), s, s + n);
        do
            want.push_back (0);
        while (want.size() % 4 != 0);
    };
    // Puts the highest byte first, so 61 becomes 00 00 00 3d. The float is passed as its bit
    // pattern for the same reason.
    auto addBig = [&] (uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            want.push_back ((uint8_t) (v >> shift));
    };
    addPadded ("/ol/halcyra/day/0/hit");
    addPadded (",ifii");
    addBig (61);
    addBig (0x3f800000u); // 1.0f
    addBig (1);
    addBig (0);

    // Waits up to ten seconds for the datagram, so the read below, which does not block, finds it
    // there.
    ASSERT_EQ (socket.waitUntilReady (true, 10000), 1);
    uint8_t buffer[2048];
    // The buffer is much larger than the 48 bytes expected, so a message that is too long shows up
    // in the length instead of being cut to fit.
    const int n = socket.read (buffer, (int) sizeof buffer, false);
    ASSERT_EQ (n, (int) want.size());
    EXPECT_EQ (std::vector<uint8_t> (buffer, buffer + n), want);
}
