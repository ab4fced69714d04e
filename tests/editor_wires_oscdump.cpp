// The wires page against a real OSC peer: liblo's oscdump, a separate
// program, listening on a loopback port. What the page configures (target,
// switch, an OSC wire with its route) is what arrives there.
#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "wires/WireText.h"
#include "wires/WiresView.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A UDP port that was free a moment ago on the loopback interface.
int freeLoopbackPort()
{
    juce::DatagramSocket probe;
    if (! probe.bindToPort (0, "127.0.0.1"))
        return -1;
    return probe.getBoundPort();
}
} // namespace

TEST (WiresOscPeer, OscdumpReceivesWhatThePageConfigured)
{
    const auto oscdump = juce::File ("/usr/bin/oscdump");
    if (! oscdump.existsAsFile())
        GTEST_SKIP() << "oscdump (liblo-tools) is not installed: run scripts/setup";

    ScopedTempHome home ("halcyra-wires-oscdump");
    HalcyraEditor::registerTypefacesOnce();
    HalcyraProcessor p;
    for (auto& row : p.wireMap.rows)
        row.wires.store (0);
    WiresView view (p);
    view.setBounds (0, 0, 900, 600);

    const int port = freeLoopbackPort();
    ASSERT_GT (port, 0);
    juce::ChildProcess peer;
    juce::StringArray command;
    command.add (oscdump.getFullPathName());
    command.add ("-L");
    command.add (juce::String (port));
    ASSERT_TRUE (peer.start (command, juce::ChildProcess::wantStdOut));
    guitest::pumpMessages (300); // the peer binds its port

    // The setup line: target and switch, as a person would type them.
    view.toggleSetup();
    auto& setup = view.getSetupLine();
    setup.getHostEditor().setText ("127.0.0.1", false);
    setup.getPortEditor().setText (juce::String (port), false);
    setup.commit();
    setup.getOnButton().triggerClick();
    guitest::pumpMessages (20);
    ASSERT_TRUE (p.oscConfig.enabled);
    view.syncAll();
    EXPECT_EQ (view.getStatusLine().getOscState(), "alive");
    EXPECT_EQ (view.getStatusLine().getEndpoint(), "127.0.0.1:" + juce::String (port));

    // The builder: the wind's x lane on OSC, routed and scaled to 0..100 ints.
    view.openBuilderOn (0, 0, 1);
    auto& b = view.getBuilder();
    auto& cells = b.getRouteCells();
    cells.getAddressEditor().setText ("/peer/{i}/gust", false);
    cells.getMinEditor().setText ("0", false);
    cells.getMaxEditor().setText ("100", false);
    cells.commit();
    cells.getTypeButton().triggerClick();
    guitest::pumpMessages (20);
    b.getMainButton().triggerClick();
    guitest::pumpMessages (20);
    ASSERT_EQ (p.wireMap.rows[0].wires.load(), halc::wires::wireBit (0, 1));

    // The lane moves; the sender's timer (on this thread) sends each change.
    for (int i = 0; i < 40; ++i)
    {
        p.wireOut.x[0].store (i % 2 == 0 ? 0.25f : 0.75f);
        guitest::pumpMessages (40);
    }

    // oscdump flushes every line (-L); once it is stopped the pipe ends.
    peer.kill();
    const auto out = peer.readAllProcessOutput();
    EXPECT_TRUE (out.contains ("/peer/0/gust i 25")) << out;
    EXPECT_TRUE (out.contains ("/peer/0/gust i 75")) << out;
    // The sender's heartbeat reaches the same peer.
    EXPECT_TRUE (out.contains ("/ol/halcyra/alive i")) << out;
    // Nothing for the lanes that have no wire.
    EXPECT_FALSE (out.contains ("/ol/halcyra/rain/")) << out;
}
