// The MIDI/OSC page on a real processor: the status line's states, the
// setup line's commits and what they write to osc.xml, the wire list's rows,
// solo and remove, the builder adding, editing and removing wires (in the
// wire map and in the saved state), refused routes and hosts, the number
// chip's gesture, and real clicks through the window.
#include "GuiTestSupport.h"
#include "HudTestSupport.h"
#include "TempFolder.h"
#include "editor/PluginEditor.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"
#include "processor/StateDocument.h"
#include "wires/OscEdits.h"
#include "wires/StatusLine.h"
#include "wires/WireGeometry.h"
#include "wires/WireText.h"
#include "wires/WiresView.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using halc::wires::wireBit;

// A page on a fresh processor in a private home (osc.xml lands there).
struct Page
{
    ScopedTempHome home { "halcyra-wires" };
    std::unique_ptr<HalcyraProcessor> processor;
    std::unique_ptr<WiresView> view;

    // `oscXml`: the osc.xml this machine has before the processor starts.
    explicit Page (const juce::String& oscXml = {})
    {
        HalcyraEditor::registerTypefacesOnce();
        if (oscXml.isNotEmpty())
        {
            oscFile().getParentDirectory().createDirectory();
            EXPECT_TRUE (oscFile().replaceWithText (oscXml));
        }
        processor = std::make_unique<HalcyraProcessor>();
        for (auto& row : processor->wireMap.rows)
            row.wires.store (0);
        view = std::make_unique<WiresView> (*processor);
        view->setBounds (0, 0, 900, 600);
        view->syncAll();
    }

    ~Page()
    {
        view.reset();
        processor.reset();
    }

    HalcyraProcessor& p() { return *processor; }
    juce::File oscFile() const { return core::osc::OscOutputConfig::getConfigFile ("Halcyra"); }
    int bits (int source) const { return processor->wireMap.rows[source].wires.load(); }

    // The wire rows of the state the host would save.
    std::unique_ptr<juce::XmlElement> savedState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return halc::StateDocument::readBlock (block.getData(), (int) block.getSize());
    }
    int savedBits (int source)
    {
        const auto xml = savedState();
        if (xml == nullptr)
            return -1;
        if (const auto* wires = xml->getChildByName ("Wires"))
            for (const auto* e : wires->getChildWithTagNameIterator ("Source"))
                if (e->getIntAttribute ("i", -1) == source)
                    return e->getIntAttribute ("wires", -1);
        return -1;
    }

    void click (juce::Button& b) { b.triggerClick(), guitest::pumpMessages (5); }
};

void clickPicker (WiresView::PickButton& b)
{
    b.pointerDown ({ 3.0f, 3.0f }, 0, 0.0);
    EXPECT_TRUE (b.pointerUp ({ 3.0f, 3.0f }, 0, 10.0));
}
} // namespace

TEST (WiresPage, StatusLineStates)
{
    Page page;
    auto& p = page.p();
    auto& status = page.view->getStatusLine();
    const struct
    {
        bool midi;
        bool enabled;
        const char* host;
        const char* state;
        juce::Colour stateInk;
    } table[] = {
        { true, false, "127.0.0.1", "off", halc::Col::fgDim },
        { false, false, "127.0.0.1", "off", halc::Col::fgDim },
        { true, true, "127.0.0.1", "alive", halc::Col::accent },
        { false, true, "127.0.0.1", "alive", halc::Col::accent },
        { true, true, "no host", "connect failed", halc::Col::warn }, // cannot be a target
        { false, true, "no host", "connect failed", halc::Col::warn },
        { false, true, "studio.lan", "connect failed", halc::Col::warn }, // a name: never looked up
        { false, false, "studio.lan", "off", halc::Col::fgDim },
        { false, true, "LocalHost", "alive", halc::Col::accent },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String ("midi ") + (row.midi ? "on" : "off") + ", " + row.state);
        p.wireMap.midiOut.store (row.midi ? 1 : 0);
        p.oscConfig.enabled = row.enabled;
        p.oscConfig.host = row.host;
        p.oscConfig.port = 9123;
        p.osc.applyConfig (p.oscConfig);
        page.view->syncAll();

        EXPECT_EQ (status.getOutButton().getToggleState(), row.midi);
        EXPECT_EQ (status.getOscState(), row.state);
        EXPECT_EQ (status.getEndpoint(), juce::String (row.host) + ":9123");

        // The lamps and the state's ink, as painted.
        const auto image = guitest::paintIntoImage (status);
        const auto slots = halc::wires::layoutStatusLine (status.getWidth(), status.getHeight());
        const int cy = (status.getHeight() - 8) / 2 + 4;
        const auto lamp = [&] (bool lit) { return lit ? halc::Col::accent : halc::Col::fgFaint; };
        EXPECT_TRUE (hudtest::showsAs (image, slots.midiLamp.getX() + 8, cy, lamp (row.midi)));
        EXPECT_TRUE (hudtest::showsAs (image, slots.oscLamp.getX() + 8, cy, lamp (std::string (row.state) == "alive")));
        EXPECT_GT (hudtest::pixelsShowing (image, slots.oscState, row.stateInk, 30), 5);

        // A host the sender does not use is said, whether OSC is on or not.
        const bool used = juce::String (row.host) != "no host" && juce::String (row.host) != "studio.lan";
        EXPECT_EQ (status.getNotice().isEmpty(), used);
        if (! used)
        {
            EXPECT_EQ (status.getNotice(), "Host not used (no name lookups): a numeric address or localhost");
            EXPECT_GT (hudtest::pixelsShowing (image, status.noticeArea(), halc::Col::warn, 30), 20);
        }
    }

    // The OUT button is the MIDI wire's switch.
    p.wireMap.midiOut.store (1);
    page.view->syncAll();
    page.click (status.getOutButton());
    EXPECT_EQ (p.wireMap.midiOut.load(), 0);
    page.click (status.getOutButton());
    EXPECT_EQ (p.wireMap.midiOut.load(), 1);
}

TEST (WiresPage, ANamedHostFromOscXmlIsKeptSaidAndNeverLookedUp)
{
    // The host is read by the page's rule: a name is not used (the sender
    // stays unconnected, no lookup holds up the start), the status line says
    // why, and the file keeps the name through later saves.
    Page page (R"(<OscOutput enabled="1" host="studio.lan" port="9000" continuousHz="30"/>)");
    auto& p = page.p();
    EXPECT_EQ (p.oscConfig.host, "studio.lan");
    EXPECT_EQ (p.oscConfig.port, 9000);
    EXPECT_FALSE (p.osc.connected);
    auto& status = page.view->getStatusLine();
    EXPECT_EQ (status.getOscState(), "connect failed");
    EXPECT_EQ (status.getEndpoint(), "studio.lan:9000");
    EXPECT_TRUE (status.getNotice().startsWith ("Host not used"));

    halc::wires::setOscRate (p, 45);
    core::osc::OscOutputConfig onDisk;
    onDisk.loadFromFile (page.oscFile());
    EXPECT_EQ (onDisk.continuousHz, 45);
    EXPECT_EQ (onDisk.host, "studio.lan");

    // Typing a numeric address puts it in use and the notice goes.
    auto& setup = page.view->getSetupLine();
    setup.getHostEditor().setText ("127.0.0.1", false);
    setup.commit();
    page.view->syncAll();
    EXPECT_TRUE (p.osc.connected);
    EXPECT_TRUE (status.getNotice().isEmpty());
}

TEST (WiresPage, SoloTextNamesTheLaneInTheWorldShown)
{
    Page page;
    auto& p = page.p();
    auto& status = page.view->getStatusLine();
    EXPECT_EQ (status.getSoloText(), "");
    p.oscSolo.store (3); // source 1's y lane
    page.view->syncAll();
    EXPECT_EQ (status.getSoloText(), "SOLO: RAIN REG");
    const auto image = guitest::paintIntoImage (status);
    const auto slots = halc::wires::layoutStatusLine (status.getWidth(), status.getHeight());
    EXPECT_GT (hudtest::pixelsShowing (image, slots.solo, halc::Col::currentRef().rain, 30), 5);

    p.world.requestedWorld.store (1);
    page.view->syncAll();
    EXPECT_EQ (status.getSoloText(), "SOLO: BUBBLES REG");
    p.oscSolo.store (17);
    page.view->syncAll();
    EXPECT_EQ (status.getSoloText(), "SOLO: ? ?");
}

TEST (WiresPage, SetupLineCommitsTheTargetAndWritesOscXml)
{
    Page page;
    auto& p = page.p();
    auto& setup = page.view->getSetupLine();
    EXPECT_FALSE (setup.isVisible());
    page.click (page.view->getStatusLine().getSetupButton());
    EXPECT_TRUE (setup.isVisible());
    EXPECT_TRUE (page.view->getStatusLine().getSetupButton().getToggleState());
    EXPECT_EQ (setup.getBounds(), juce::Rectangle<int> (12, 38, 876, 32));

    const struct
    {
        const char* host;
        const char* port;
        const char* storedHost;
        int storedPort;
        bool written;
        bool refused;
    } table[] = {
        { "127.0.0.1", "7000", "127.0.0.1", 7000, false, false }, // unchanged: nothing written
        { "   ", "7000", "127.0.0.1", 7000, true, false },
        { "10.0.0.5", "65535", "10.0.0.5", 65535, true, false },
        { "10.0.0.5", "65536", "10.0.0.5", 65535, false, true }, // not a port: the old one stays
        { "10.0.0.5", "0", "10.0.0.5", 65535, false, true },
        { "10.0.0.5", "", "10.0.0.5", 65535, false, true },    // a letter typed over the selection
        { "10.0.0.5", "   ", "10.0.0.5", 65535, false, true },
        { "localhost", "abc", "10.0.0.5", 65535, false, true },
        { "localhost", "1", "localhost", 1, true, false },
        { "studio.lan", "9000", "localhost", 1, false, true },  // would need a name server
        { "1.2.3", "9000", "localhost", 1, false, true },
        { " 192.168.1.20 ", "9000", "192.168.1.20", 9000, true, false },
    };
    auto& status = page.view->getStatusLine();
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.host) + ":" + row.port);
        page.oscFile().deleteFile();
        setup.getHostEditor().setText (row.host, false);
        setup.getPortEditor().setText (row.port, false);
        setup.commit();
        EXPECT_EQ (p.oscConfig.host, row.storedHost);
        EXPECT_EQ (p.oscConfig.port, row.storedPort);
        EXPECT_EQ (page.oscFile().existsAsFile(), row.written);
        EXPECT_EQ (setup.getProblem().isNotEmpty(), row.refused);
        EXPECT_EQ (status.getNotice(), setup.getProblem()); // said in the status line
        if (row.written || row.refused)
        {
            // The fields show what is stored.
            EXPECT_EQ (setup.getHostEditor().getText(), row.storedHost);
            EXPECT_EQ (setup.getPortEditor().getText(), juce::String (row.storedPort));
        }
        if (row.written)
        {
            core::osc::OscOutputConfig onDisk;
            onDisk.loadFromFile (page.oscFile());
            EXPECT_EQ (onDisk.host, row.storedHost);
            EXPECT_EQ (onDisk.port, row.storedPort);
        }
    }

    // A refusal is shown in the status line, in the warning colour, until
    // the next accepted commit.
    setup.getHostEditor().setText ("my synth", false);
    setup.commit();
    ASSERT_TRUE (setup.getProblem().startsWith ("Host refused"));
    EXPECT_TRUE (status.getNotice().startsWith ("Host refused"));
    const auto image = guitest::paintIntoImage (status);
    EXPECT_GT (hudtest::pixelsShowing (image, status.noticeArea(), halc::Col::warn, 30), 20);
    setup.getPortEditor().setText ("8000", false);
    setup.commit();
    EXPECT_TRUE (status.getNotice().isEmpty());
    EXPECT_EQ (p.oscConfig.port, 8000);

    // The port field takes five digits and nothing else.
    auto& port = setup.getPortEditor();
    port.setText ("", false);
    port.grabKeyboardFocus();
    port.insertTextAtCaret ("12a34567");
    EXPECT_EQ (port.getText(), "12345");
}

TEST (WiresPage, SwitchAndRatesReachTheSenderAndTheRightFile)
{
    Page page;
    auto& p = page.p();
    auto& setup = page.view->getSetupLine();

    page.oscFile().deleteFile();
    page.click (setup.getOnButton());
    EXPECT_TRUE (p.oscConfig.enabled);
    EXPECT_TRUE (p.osc.connected);
    EXPECT_TRUE (p.osc.isTimerRunning());
    EXPECT_TRUE (page.oscFile().existsAsFile());
    page.view->syncAll();
    EXPECT_EQ (page.view->getStatusLine().getOscState(), "alive");

    // The rate chip's menu offers the six rates; 45 is taken and saved.
    auto& oscRate = setup.getOscRateChip();
    const auto menu = oscRate.buildMenu();
    juce::Array<int> offered;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        offered.add (it.getItem().itemID + oscRate.minValue - 1);
    EXPECT_EQ (offered, juce::Array<int> ({ 10, 15, 20, 30, 45, 60 }));
    page.oscFile().deleteFile();
    int heard = 0;
    const auto bound = oscRate.onChange;
    oscRate.onChange = [&] (int v) {
        heard = v;
        bound (v);
    };
    oscRate.chooseMenuItem (45 - oscRate.minValue + 1);
    EXPECT_EQ (heard, 45);
    EXPECT_EQ (p.oscConfig.continuousHz, 45);
    EXPECT_EQ (p.osc.config.continuousHz, 45);
    EXPECT_TRUE (page.oscFile().existsAsFile());

    // The controller rate belongs to the preset: no file.
    page.oscFile().deleteFile();
    setup.getCcRateChip().chooseMenuItem (20 - 10 + 1);
    EXPECT_EQ (p.wireMap.ccHz.load(), 20);
    EXPECT_FALSE (page.oscFile().existsAsFile());

    // Switched off: no socket, "off".
    page.click (setup.getOnButton());
    EXPECT_FALSE (p.osc.connected);
    page.view->syncAll();
    EXPECT_EQ (page.view->getStatusLine().getOscState(), "off");
}

TEST (WiresPage, ChipGesture)
{
    Page page;
    auto& chip = page.view->getBuilder().getChannelChip();
    chip.setValueQuietly (5);
    int calls = 0;
    chip.onChange = [&] (int) { ++calls; };

    chip.pointerDown ({ 10.0f, 100.0f }, 0, 0.0);
    chip.pointerDrag ({ 10.0f, 96.0f }, 0, 10.0);
    EXPECT_EQ (chip.value, 5); // 4 units: not yet a drag
    chip.pointerDrag ({ 10.0f, 88.0f }, 0, 20.0);
    EXPECT_EQ (chip.value, 7);
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (chip.pointerUp ({ 10.0f, 88.0f }, 0, 30.0)); // a drag opens nothing

    chip.pointerDown ({ 10.0f, 10.0f }, 0, 40.0);
    EXPECT_TRUE (chip.pointerUp ({ 10.0f, 10.0f }, 0, 50.0)); // a click opens the menu

    // Wide ranges come in submenus named by their ends.
    auto& note = page.view->getBuilder().getNoteChip();
    juce::StringArray names;
    const auto noteMenu = note.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (noteMenu); it.next();)
        names.add (it.getItem().text);
    ASSERT_EQ (names.size(), 11);
    EXPECT_EQ (names[0], "C-1 .. B-1");
    EXPECT_EQ (names[10], "C9 .. G9");
}

TEST (WiresPage, ListRowsSoloAndRemove)
{
    Page page;
    auto& p = page.p();
    auto& list = page.view->getList();
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (list.getHeight(), 38);

    p.wireMap.rows[0].wires.store (63);
    p.wireMap.rows[4].wires.store (wireBit (2, 0));
    page.view->syncAll();
    ASSERT_EQ (list.getNumRows(), 7);
    const int order[][3] = { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, 2, 0 }, { 0, 2, 1 }, { 4, 2, 0 } };
    for (int i = 0; i < 7; ++i)
    {
        auto& row = list.getRow (i);
        EXPECT_EQ (row.source, order[i][0]);
        EXPECT_EQ (row.lane, order[i][1]);
        EXPECT_EQ (row.kind, order[i][2]);
        EXPECT_EQ (row.getBounds(), halc::wires::rowBounds (i, list.rowWidth));
        EXPECT_EQ (row.getSoloButton() != nullptr, row.lane < 2); // trigger rows keep the space only
    }
    EXPECT_EQ (list.getHeight(), 34 * 7 + 4);
    EXPECT_EQ (list.getRow (6).getText(), "MIDI ch 1  oct -1");

    // Solo: the row takes the source's ink, every other row dims.
    list.getRow (2).getSoloButton()->triggerClick();
    guitest::pumpMessages (5);
    EXPECT_EQ (p.oscSolo.load(), 1);
    page.view->syncAll();
    EXPECT_TRUE (list.getRow (2).isSoloed());
    EXPECT_TRUE (list.getRow (2).getSoloButton()->getToggleState());
    EXPECT_TRUE (list.getRow (3).isSoloed()); // the same lane on OSC
    for (int i : { 0, 1, 4, 5, 6 })
        EXPECT_TRUE (list.getRow (i).isDimmed()) << i;
    const auto soloed = guitest::paintIntoImage (list.getRow (2));
    EXPECT_TRUE (hudtest::showsAs (soloed, 0, 15, halc::Col::currentRef().wind, 2));
    // Another row's S moves the solo there; pressing it again clears it.
    list.getRow (0).getSoloButton()->triggerClick();
    guitest::pumpMessages (5);
    EXPECT_EQ (p.oscSolo.load(), 0);
    list.getRow (0).getSoloButton()->triggerClick();
    guitest::pumpMessages (5);
    EXPECT_EQ (p.oscSolo.load(), -1);
    page.view->syncAll();
    EXPECT_FALSE (list.getRow (1).isDimmed());

    // Activity: a trigger is taken once and decays; lanes show their value.
    p.wireOut.meter[0].store (1.0f);
    p.wireOut.x[0].store (0.5f);
    page.view->syncAll();
    EXPECT_FLOAT_EQ (list.getRow (4).getLevel(), 1.0f);
    EXPECT_FLOAT_EQ (p.wireOut.meter[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (list.getRow (0).getLevel(), 0.5f);
    page.view->syncAll();
    EXPECT_FLOAT_EQ (list.getRow (4).getLevel(), 0.9f);

    // x removes only its wire, at the next tick, and nothing else.
    p.wireMap.rows[0].ch.store (9);
    list.getRow (1).getRemoveButton().triggerClick();
    guitest::pumpMessages (5);
    EXPECT_EQ (page.bits (0), 63 & ~wireBit (0, 1));
    EXPECT_EQ (p.wireMap.rows[0].ch.load(), 9);
    page.view->syncAll();
    EXPECT_EQ (list.getNumRows(), 6);
    EXPECT_EQ (list.getRow (1).kind, 0);
    EXPECT_EQ (list.getRow (1).lane, 1);
}

TEST (WiresPage, BuilderAddsEditsAndRemovesWires)
{
    Page page;
    auto& p = page.p();
    auto& view = *page.view;
    auto& b = view.getBuilder();

    // A fresh page opens on source 2, x, MIDI.
    page.click (view.getAddButton());
    ASSERT_TRUE (b.isVisible());
    EXPECT_FALSE (view.getAddButton().isVisible());
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (12, 590 - 112, 876, 112));
    EXPECT_EQ (b.source, 2);
    EXPECT_EQ (b.lane, 0);
    EXPECT_EQ (b.kind, 0);
    EXPECT_TRUE (b.getChannelChip().isVisible());
    EXPECT_TRUE (b.getControllerChip().isVisible());
    EXPECT_TRUE (b.getLeadSlider().isVisible());
    EXPECT_EQ (b.getMainButton().getButtonText(), "ADD THIS WIRE");
    EXPECT_FALSE (b.getRemoveButton().isVisible());

    // The form shows what the table says, for every wire.
    for (int s = 0; s < 8; ++s)
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 2; ++k)
            {
                clickPicker (b.getSourcePicker (s));
                clickPicker (b.getLanePicker (l));
                clickPicker (b.getKindPicker (k));
                const auto f = halc::wires::builderFields (s, l, k, false);
                SCOPED_TRACE (testing::Message() << s << " " << l << " " << k);
                EXPECT_EQ (b.getChannelChip().isVisible(), f.channel);
                EXPECT_EQ (b.getControllerChip().isVisible(), f.controller);
                EXPECT_EQ (b.getNoteChip().isVisible(), f.note);
                EXPECT_EQ (b.getOctaveChip().isVisible(), f.octave);
                EXPECT_EQ (b.getRouteCells().isVisible(), f.route);
                EXPECT_EQ (b.getLeadSlider().isVisible(), f.lead);
                EXPECT_TRUE (b.getSourcePicker (s).selected && b.getLanePicker (l).selected
                             && b.getKindPicker (k).selected);
                if (f.route)
                {
                    EXPECT_EQ (b.getRouteCells().route, &p.oscRoutes[(size_t) (s * 3 + l)]);
                }
                for (auto* c : b.getChildren())
                {
                    if (c->isVisible())
                    {
                        EXPECT_TRUE (b.getLocalBounds().contains (c->getBounds())) << c->getName();
                    }
                }
            }

    // Water's notes: octave -1, added.
    clickPicker (b.getSourcePicker (4));
    clickPicker (b.getLanePicker (2));
    clickPicker (b.getKindPicker (0));
    b.getOctaveChip().chooseMenuItem (-1 - (-3) + 1);
    EXPECT_EQ (p.wireMap.rows[4].oct.load(), -1);
    b.getChannelChip().chooseMenuItem (3); // every wire of the source at once, before it exists
    EXPECT_EQ (p.wireMap.rows[4].ch.load(), 3);
    EXPECT_EQ (page.bits (4), 0);
    page.click (b.getMainButton());
    EXPECT_FALSE (b.isVisible());
    EXPECT_TRUE (view.getAddButton().isVisible());
    EXPECT_EQ (page.bits (4), wireBit (2, 0));
    EXPECT_EQ (page.savedBits (4), wireBit (2, 0));
    view.syncAll();
    ASSERT_EQ (view.getList().getNumRows(), 1);
    EXPECT_EQ (view.getList().getRow (0).getText(), "MIDI ch 3  oct -1");

    // A click on the row edits that wire: DONE and REMOVE.
    auto& row = view.getList().getRow (0);
    row.pointerDown ({ 40.0f, 10.0f }, 0, 0.0);
    row.pointerUp ({ 40.0f, 10.0f }, 0, 5.0);
    ASSERT_TRUE (b.isVisible());
    EXPECT_TRUE (b.exists);
    EXPECT_EQ (b.getMainButton().getButtonText(), "DONE");
    EXPECT_TRUE (b.getRemoveButton().isVisible());

    // The lead of an OSC x wire of the wind: 30 % of the track is 1.5 s.
    clickPicker (b.getSourcePicker (0));
    clickPicker (b.getLanePicker (0));
    clickPicker (b.getKindPicker (1));
    EXPECT_FALSE (b.exists);
    auto& lead = b.getLeadSlider();
    lead.pointerAt ({ 40.0f + 0.3f * halc::wires::leadTrackLength (lead.getWidth()), 5.0f }, 0, 0.0);
    EXPECT_EQ (p.wireMap.rows[0].leadMs.load(), 1500);
    page.click (b.getMainButton());
    EXPECT_EQ (page.bits (0), wireBit (0, 1));
    const auto state = page.savedState();
    ASSERT_NE (state, nullptr);
    for (const auto* e : state->getChildByName ("Wires")->getChildWithTagNameIterator ("Source"))
    {
        if (e->getIntAttribute ("i") == 0)
        {
            EXPECT_DOUBLE_EQ (e->getDoubleAttribute ("lead"), 1.5);
        }
    }
    lead.pointerAt ({ 2.0f, 5.0f }, 0, 0.0);
    EXPECT_EQ (p.wireMap.rows[0].leadMs.load(), 0);
    EXPECT_EQ (halc::wires::LeadSlider::valueText (lead.value), "NOW");

    // Removing the water's wire leaves the wind's.
    view.openBuilderOn (4, 2, 0);
    page.click (b.getRemoveButton());
    EXPECT_EQ (page.bits (4), 0);
    EXPECT_EQ (page.savedBits (4), 0);
    EXPECT_EQ (page.bits (0), wireBit (0, 1));
    EXPECT_EQ (p.wireMap.rows[4].oct.load(), -1); // settings stay
    view.syncAll();
    EXPECT_EQ (view.getList().getNumRows(), 1);

    // CANCEL leaves the bit alone.
    view.openBuilderOn (6, 2, 0);
    page.click (b.getCancelButton());
    EXPECT_EQ (page.bits (6), 0);
    EXPECT_FALSE (b.isVisible());
}

TEST (WiresPage, RoutesAreCheckedSavedAndApplied)
{
    Page page;
    auto& p = page.p();
    auto& view = *page.view;
    auto& b = view.getBuilder();
    view.openBuilderOn (3, 1, 1);
    auto& cells = b.getRouteCells();
    ASSERT_TRUE (cells.isVisible());
    auto& route = p.oscRoutes[3 * 3 + 1];

    page.oscFile().deleteFile();
    cells.getAddressEditor().setText (" /mix/{i}/height ", false);
    cells.getMinEditor().setText ("10", false);
    cells.getMaxEditor().setText ("0", false);
    cells.commit();
    EXPECT_EQ (route.addr, "/mix/{i}/height");
    EXPECT_EQ (route.min, 10.0f); // inverted, as typed
    EXPECT_EQ (route.max, 0.0f);
    EXPECT_EQ (p.osc.config.routeFor (3, 1).addr, "/mix/{i}/height");
    ASSERT_TRUE (page.oscFile().existsAsFile());
    EXPECT_TRUE (page.oscFile().loadFileAsString().contains ("/mix/{i}/height"));
    EXPECT_TRUE (cells.getProblem().isEmpty());

    // Blank range ends are 0 and 1; the type button flips to INT and saves.
    cells.getMinEditor().setText ("", false);
    cells.getMaxEditor().setText ("", false);
    cells.commit();
    EXPECT_EQ (route.min, 0.0f);
    EXPECT_EQ (route.max, 1.0f);
    EXPECT_EQ (cells.getMinEditor().getText(), "0");
    page.oscFile().deleteFile();
    EXPECT_EQ (cells.getTypeButton().getButtonText(), "FLT");
    page.click (cells.getTypeButton());
    EXPECT_TRUE (route.isInt);
    EXPECT_EQ (cells.getTypeButton().getButtonText(), "INT");
    EXPECT_TRUE (page.oscFile().existsAsFile());

    // A bad address is refused with its line in the form; nothing changes,
    // and what was typed stays beside the refusal (also through the page's
    // ticks and a flip of the type) so that it can be corrected.
    for (const char* bad : { "mix/height", "/mix height", "/#", "/" })
    {
        SCOPED_TRACE (bad);
        page.oscFile().deleteFile();
        cells.getAddressEditor().setText (bad, false);
        cells.getMaxEditor().setText ("5", false);
        cells.commit();
        EXPECT_EQ (route.addr, "/mix/{i}/height");
        EXPECT_EQ (route.max, 1.0f);
        EXPECT_TRUE (cells.getProblem().startsWith ("Route refused"));
        b.tick();
        EXPECT_EQ (cells.getAddressEditor().getText(), bad);
        EXPECT_EQ (cells.getMaxEditor().getText(), "5");
        EXPECT_FALSE (page.oscFile().existsAsFile());
    }
    page.click (cells.getTypeButton());
    EXPECT_FALSE (route.isInt);
    EXPECT_EQ (cells.getAddressEditor().getText(), "/");
    EXPECT_TRUE (cells.getProblem().startsWith ("Route refused"));
    cells.getAddressEditor().setText ("/fixed", false);
    cells.commit();
    EXPECT_EQ (route.addr, "/fixed");
    EXPECT_EQ (route.max, 5.0f);
    EXPECT_TRUE (cells.getProblem().isEmpty());
    cells.getAddressEditor().setText ("mix", false);
    cells.commit();
    const auto image = guitest::paintIntoImage (b);
    EXPECT_GT (hudtest::pixelsShowing (image, { b.getWidth() / 2, 40, b.getWidth() / 2 - 10, 32 }, halc::Col::warn, 30),
               20);

    // A good one clears the line.
    cells.getAddressEditor().setText ("", false);
    cells.commit();
    EXPECT_TRUE (route.addr.isEmpty());
    EXPECT_TRUE (cells.getProblem().isEmpty());

    // The tick brings a route changed elsewhere (a loaded state) into the
    // fields that are not being typed in.
    route.addr = "/from/elsewhere";
    b.tick();
    EXPECT_EQ (cells.getAddressEditor().getText(), "/from/elsewhere");

    // The address has room for a usual route on an existing wire, and one
    // too long for its field shows its start while it is not typed in.
    halc::wires::setWire (p, 3, 1, 1, true);
    view.openBuilderOn (3, 1, 1);
    auto& field = cells.getAddressEditor();
    const auto usual = core::HudTheme::monoFont (10.0f).getStringWidthFloat ("/synth/{i}/cutoff");
    EXPECT_GT ((float) field.getWidth(), usual + 8.0f);
    route.addr = "/synth/{i}/cutoff/" + juce::String::repeatedString ("tail/", 20);
    b.tick();
    EXPECT_EQ (field.getText(), route.addr);
    EXPECT_EQ (field.getCaretPosition(), 0);
    EXPECT_EQ (field.getTextIndexAt (6, field.getHeight() / 2), 0);
}

TEST (WiresPage, RealClicksThroughTheWindow)
{
    ScopedTempHome home ("halcyra-wires-window");
    HalcyraProcessor processor;
    for (auto& row : processor.wireMap.rows)
        row.wires.store (0);
    std::unique_ptr<HalcyraEditor> editor (dynamic_cast<HalcyraEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    auto* peer = guitest::showInWindow (e);
    ASSERT_NE (peer, nullptr);

    e.setView (halc::ViewSelector::wires);
    auto& page = e.getWiresPage();
    EXPECT_TRUE (page.isShowing());
    EXPECT_EQ (page.getName(), "wires");

    guitest::PeerPointer pointer (*peer);
    const auto click = [&] (juce::Component& c) {
        pointer.click (e.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    };

    click (page.getAddButton());
    auto& b = page.getBuilder();
    ASSERT_TRUE (b.isVisible());
    click (b.getSourcePicker (1));
    EXPECT_EQ (b.source, 1);
    click (b.getMainButton());
    EXPECT_EQ (processor.wireMap.rows[1].wires.load(), wireBit (0, 0));
    // The page's own timer brings the new row within a few ticks.
    EXPECT_TRUE (guitest::pumpUntil ([&] { return page.getList().getNumRows() == 1; }, 2000));
    click (page.getList().getRow (0));
    EXPECT_TRUE (b.isVisible());
    EXPECT_TRUE (b.exists);

    e.setView (halc::ViewSelector::field);
    EXPECT_FALSE (page.isVisible());
    e.removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
