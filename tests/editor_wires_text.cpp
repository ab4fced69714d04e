// The MIDI/OSC page's pure parts: what a row says, which fields the builder
// shows per wire, what typed input is refused, and where things go.
#include "processor/osc/OscOutput.h"
#include "wires/WireGeometry.h"
#include "wires/WireText.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

using namespace halc::wires;

// Pins the short texts shown for floats, MIDI notes and chip values. The inputs sit on rounding,
// sign and range limits, where a formatting change would show first.
TEST (WiresText, NumbersAndNoteNames)
{
    // At most three decimals survive and trailing zeros go, so 0.3333 reads 0.333 and 1.0 reads 1.
    // A value that rounds to zero must also lose its sign: -0.0001 gives 0, not -0.
    const struct
    {
        float x;
        const char* text;
    } nums[] = { { 1.0f, "1" }, { 0.5f, "0.5" }, { 0.125f, "0.125" }, { 10.0f, "10" }, { 0.0f, "0" },
                 { -0.0001f, "0" }, { -2.25f, "-2.25" }, { 127.0f, "127" }, { 0.3333f, "0.333" } };
    for (const auto& n : nums)
        EXPECT_EQ (num (n.x), n.text) << n.x;

    // The octave is note / 12 - 1, which puts note 60 at C4. Note 127 is ten octaves plus 7
    // semitones, hence G9. Numbers outside 0..127 give an empty text instead of a made-up name.
    EXPECT_EQ (noteLabel (0), "C-1");
    EXPECT_EQ (noteLabel (36), "C2");
    EXPECT_EQ (noteLabel (60), "C4");
    EXPECT_EQ (noteLabel (61), "C#4");
    EXPECT_EQ (noteLabel (127), "G9");
    EXPECT_EQ (noteLabel (128), "");
    EXPECT_EQ (noteLabel (-1), "");
    // Octave shifts carry an explicit plus sign when above zero, while zero stays bare. The rate
    // chip prints its plain number, so the sign depends on the chip and not on the value alone.
    EXPECT_EQ (chipLabel (octaveChip, 2), "+2");
    EXPECT_EQ (chipLabel (octaveChip, 0), "0");
    EXPECT_EQ (chipLabel (octaveChip, -1), "-1");
    EXPECT_EQ (chipLabel (rateChip, 45), "45");
}

TEST (WiresText, RowTextsAndTails)
{
    // Builds the facts of an OSC row (kind 1). Channel, note and controller numbers keep their
    // defaults, since the expected OSC texts show none of them.
    const auto osc = [] (int source, int lane, const char* addr, float lo, float hi, bool isInt) {
        RowFacts f;
        f.source = source;
        f.lane = lane;
        f.kind = 1;
        f.route.addr = addr;
        f.route.min = lo;
        f.route.max = hi;
        f.route.isInt = isInt;
        return f;
    };
    // Leaves kind unset, so the MIDI rows below rely on RowFacts starting out as MIDI. The two
    // controller numbers differ so that a mix-up of the x and y lanes shows: lane 0 must print CC
    // 20 and lane 1 CC 21.
    const auto midi = [] (int source, int lane, int ch, int note, int oct) {
        RowFacts f;
        f.source = source;
        f.lane = lane;
        f.ch = ch;
        f.note = note;
        f.oct = oct;
        f.ccX = 20;
        f.ccY = 21;
        return f;
    };
    // An empty route falls back to the lane's own address, built from source name, index 0 and x,
    // y or trig; source 9 has no name of its own and becomes src. MIDI trigger rows show either an
    // octave or a note by source: source 4 ignores the note 60 it is given and hides a zero
    // octave, while source 6 prints C#4 and ignores its octave of 1.
    const struct
    {
        RowFacts facts;
        const char* text;
    } rows[] = {
        { osc (0, 0, "/x/{i}", 0.0f, 127.0f, true), "OSC /x/{i}  0 .. 127 INT" },
        { osc (0, 0, "/x/{i}", 0.25f, 1.0f, false), "OSC /x/{i}  0.25 .. 1" },
        { osc (4, 1, "", 0.0f, 1.0f, false), "OSC /ol/halcyra/water/0/y" },
        { osc (2, 2, "", 0.0f, 1.0f, false), "OSC /ol/halcyra/thunder/0/trig" },
        { osc (9, 0, "", 0.0f, 1.0f, false), "OSC /ol/halcyra/src/0/x" },
        { midi (4, 2, 1, 60, -1), "MIDI ch 1  oct -1" },
        { midi (4, 2, 1, 60, 0), "MIDI ch 1" },
        { midi (4, 2, 1, 60, 2), "MIDI ch 1  oct +2" },
        { midi (0, 2, 1, 36, 0), "MIDI ch 1  note C2" },
        { midi (6, 2, 3, 61, 1), "MIDI ch 3  note C#4" },
        { midi (1, 0, 5, 60, 0), "MIDI ch 5  CC 20" },
        { midi (1, 1, 5, 60, 0), "MIDI ch 5  CC 21" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (rowText (r.facts), r.text);

    // Sets only the four facts that these tails are checked against: source, lane, kind and lead.
    // A lead as short as 5 ms already reads as now.
    const auto tail = [] (int source, int lane, int kind, int leadMs) {
        RowFacts f;
        f.source = source;
        f.lane = lane;
        f.kind = kind;
        f.leadMs = leadMs;
        return rowTail (f);
    };
    EXPECT_EQ (tail (0, 0, 0, 1500), "+1.5 s early");
    EXPECT_EQ (tail (0, 2, 1, 2000), "+2.0 s early");
    EXPECT_EQ (tail (0, 0, 1, 5), "now");
    EXPECT_EQ (tail (4, 2, 0, 3000), "now"); // MIDI trigger rows fire at NOW
    // Source 7 reads live whatever its lead, so 3000 ms changes nothing. Its MIDI trigger is the
    // exception and reads now, which means the MIDI trigger case has to win over the live case.
    EXPECT_EQ (tail (7, 0, 0, 3000), "live");
    EXPECT_EQ (tail (7, 2, 1, 0), "live");
    EXPECT_EQ (tail (7, 2, 0, 0), "now");
}

// Walks combinations of source, lane and kind (0 is MIDI, 1 is OSC) and checks which builder
// fields each one shows. In this table a MIDI wire gets exactly one of controller, note or octave
// beside its channel, and an OSC wire gets the route in place of them all.
TEST (WiresText, BuilderFieldsPerWire)
{
    // channel, controller, note, octave, route, lead
    const struct
    {
        int source, lane, kind;
        bool channel, controller, note, octave, route, lead;
    } table[] = {
        { 2, 0, 0, true, true, false, false, false, true },   // a fresh page's selection
        { 0, 1, 0, true, true, false, false, false, true },
        { 4, 2, 0, true, false, false, true, false, false },  // stream notes: octave
        { 1, 2, 0, true, false, false, true, false, false },
        { 3, 2, 0, true, false, false, true, false, false },
        { 5, 2, 0, true, false, false, true, false, false },
        { 0, 2, 0, true, false, true, false, false, false },  // trigger note
        { 2, 2, 0, true, false, true, false, false, false },
        { 6, 2, 0, true, false, true, false, false, false },
        { 7, 2, 0, true, false, true, false, false, false },
        { 7, 0, 0, true, true, false, false, false, false },  // the hand has no lead
        { 0, 0, 1, false, false, false, false, true, true },
        { 4, 2, 1, false, false, false, false, true, true },
        { 7, 1, 1, false, false, false, false, true, false },
    };
    for (const auto& t : table)
    {
        // The checks are shared by every table row, so a failure needs the row's source, lane and
        // kind in its message to be traceable.
        SCOPED_TRACE (testing::Message() << "source " << t.source << " lane " << t.lane << " kind " << t.kind);
        const auto f = builderFields (t.source, t.lane, t.kind, false);
        EXPECT_EQ (f.channel, t.channel);
        EXPECT_EQ (f.controller, t.controller);
        EXPECT_EQ (f.note, t.note);
        EXPECT_EQ (f.octave, t.octave);
        // The stream notes text has no column of its own because it must appear exactly when the
        // octave field does.
        EXPECT_EQ (f.streamNotesText, t.octave);
        EXPECT_EQ (f.route, t.route);
        EXPECT_EQ (f.lead, t.lead);
        EXPECT_FALSE (f.remove);
        EXPECT_STREQ (f.mainText, "ADD THIS WIRE");
        // The last argument says that the wire already exists. That brings in the remove button
        // and turns the main button from adding into closing.
        const auto existing = builderFields (t.source, t.lane, t.kind, true);
        EXPECT_TRUE (existing.remove);
        EXPECT_STREQ (existing.mainText, "DONE");
    }
}

TEST (WiresText, TypedHostsAndPorts)
{
    // An empty host passes this check although it names no target: targetAddress gives an empty
    // string for it further down. Letter case in localhost does not matter.
    for (const char* ok : { "", "127.0.0.1", "192.168.1.20", "10.0.0.255", "localhost", "LocalHost" })
        EXPECT_TRUE (hostProblem (ok).isEmpty()) << ok;
    // Names would need a name server (which may keep the window waiting);
    // half addresses and junk are no target at all.
    for (const char* bad : { "studio.lan", "example.com", "256.1.1.1", "1.2.3", "1.2.3.4.5", "127.0.0.1 ", "::1",
                             "local host", "0x7f.0.0.1" })
        EXPECT_TRUE (hostProblem (bad).startsWith ("Host refused")) << bad;

    // A port is digits naming 1..65535; anything else is refused (0 for the
    // port) with the line the page shows, never turned into another port.
    const struct
    {
        // Spaces around the digits and leading zeros are accepted, so " 9000 " is 9000 and "00080"
        // is 80. This is looser than the host check, which refuses a trailing space. A space
        // between digits is still refused.
        const char* text;
        int port;
    } ports[] = { { "7000", 7000 }, { "65535", 65535 }, { "1", 1 },      { " 9000 ", 9000 }, { "00080", 80 },
                  { "65536", 0 },   { "70000", 0 },     { "0", 0 },      { "", 0 },          { "   ", 0 },
                  { "90 00", 0 },   { "abc", 0 },       { "7000x", 0 },  { "-7000", 0 },     { "123456", 0 } };
    for (const auto& p : ports)
    {
        const auto read = portFromText (p.text);
        EXPECT_EQ (read.port, p.port) << "'" << p.text << "'";
        // Port and problem must agree: a problem text is present exactly when the port is 0. A
        // caller can therefore test either one.
        EXPECT_EQ (read.problem.isEmpty(), p.port != 0) << "'" << p.text << "'";
        if (p.port == 0)
            EXPECT_EQ (read.problem, "Port refused: a number from 1 to 65535");
    }
    // The name localhost turns into the literal loopback address here, so no lookup is needed; a
    // numeric address passes through unchanged. An empty result means there is no target.
    EXPECT_EQ (core::osc::targetAddress ("LOCALHOST"), "127.0.0.1");
    EXPECT_EQ (core::osc::targetAddress ("10.0.0.5"), "10.0.0.5");
    EXPECT_TRUE (core::osc::targetAddress ("studio.lan").isEmpty());
    EXPECT_TRUE (core::osc::targetAddress ("").isEmpty());
}

TEST (WiresText, RouteAddressesAreCheckedBeforeTheyAreStored)
{
    // Whatever passes the check builds an OSC message once the sender has put
    // the source index in: the sender never meets an address it cannot build.
    for (const char* ok : { "/x", "/mix/{i}/flow", "/a/b/c/", "/synth/*/cut", "/x/{i+1}", "/[a-z]/?" })
    {
        EXPECT_TRUE (routeProblem (ok).isEmpty()) << ok;
        // The OSCAddressPattern constructor throws on a malformed address, so building one proves
        // that the check and the expansion fit together. The 3 stands in for a source index.
        EXPECT_NO_THROW (juce::OSCAddressPattern (core::osc::expandRouteAddress (ok, 3))) << ok;
    }
    EXPECT_TRUE (routeProblem ("").isEmpty()); // the lane's own address
    // The slash counts towards the limit: one slash and maxRouteLength - 1 letters just fit. The
    // refused table holds the same address with one letter more.
    EXPECT_TRUE (routeProblem (juce::String ("/") + juce::String::repeatedString ("a", maxRouteLength - 1)).isEmpty());

    const struct
    {
        // A juce::String, since some entries are built by repetition or decoded from UTF-8. Only a
        // fragment of each message is compared, so the rest of the wording can change without
        // breaking the test.
        juce::String addr;
        const char* says;
    } bad[] = {
        { "x/y", "starts with /" },
        { "/with space", "no spaces" },
        { "/hash#tag", "no spaces, #" },
        { "/", "names nothing" },
        { "//", "names nothing" },
        { juce::String ("/") + juce::String::repeatedString ("a", maxRouteLength), "at most 128" },
        { juce::String::fromUTF8 ("/caf\xc3\xa9"), "plain ASCII" },
        { "/tab\there", "no spaces" },
    };
    for (const auto& b : bad)
    {
        const auto says = routeProblem (b.addr);
        EXPECT_TRUE (says.startsWith ("Route refused")) << b.addr;
        EXPECT_TRUE (says.contains (b.says)) << b.addr << ": " << says;
    }

    // The second argument is used only when the field is blank. Text that is present but holds no
    // number gives 0 instead, and large values are not clamped.
    EXPECT_EQ (rangeEndFromText ("", 1.0f), 1.0f);
    EXPECT_EQ (rangeEndFromText ("  ", 0.0f), 0.0f);
    EXPECT_EQ (rangeEndFromText ("10", 0.0f), 10.0f);
    EXPECT_EQ (rangeEndFromText ("-.5", 0.0f), -0.5f);
    EXPECT_EQ (rangeEndFromText ("-", 1.0f), 0.0f); // no number: 0, as typed
    EXPECT_EQ (rangeEndFromText ("99999999", 0.0f), 99999999.0f);
}

TEST (WiresGeometry, PageBandsAndTheList)
{
    PageLayoutIn in;
    in.width = 900;
    in.height = 600;
    in.scrollBarThickness = 8;
    // With neither setup line nor builder, the list lies between the status line and the add
    // button with 6 pixels of air on each side: 38 + 6 = 44 at the top, 564 - 6 = 558 at the
    // bottom, so 514 high.
    auto l = layoutPage (in);
    EXPECT_EQ (l.status, Rect (12, 8, 876, 30));
    EXPECT_TRUE (l.setup.isEmpty());
    EXPECT_EQ (l.addButton, Rect (12 + (876 - 180) / 2, 564, 180, 26));
    EXPECT_EQ (l.viewport, Rect (12, 44, 876, 514));
    EXPECT_EQ (l.listHeight, 38);
    EXPECT_EQ (l.listWidth, 876);

    in.setupVisible = true;
    in.builderVisible = true;
    l = layoutPage (in);
    // The setup line joins the status line without a gap and pushes the viewport top to 70 + 6 =
    // 76. The builder starts at 590 - 112 = 478, so the viewport ends at 472.
    EXPECT_EQ (l.setup, Rect (12, 38, 876, 32));
    EXPECT_EQ (l.builder, Rect (12, 590 - 112, 876, 112));
    EXPECT_EQ (l.viewport, Rect (12, 76, 876, 478 - 6 - 76));

    // Taller than the viewport: narrower by the scroll bar, never below 300.
    in.rowCount = 40;
    // Forty rows need far more than the 396 pixels left, so the 8 pixel scroll bar comes off the
    // 876. At a page width of 200 the floor of 300 takes over and the list is wider than its
    // viewport.
    EXPECT_EQ (layoutPage (in).listWidth, 868);
    in.width = 200;
    EXPECT_EQ (layoutPage (in).listWidth, 300);

    // Too small for anything: every band stays inside the page.
    in.width = 10;
    in.height = 20;
    l = layoutPage (in);
    for (const auto& r : { l.status, l.setup, l.viewport, l.builder })
    {
        EXPECT_GE (r.getHeight(), 0);
        EXPECT_LE (r.getBottom(), 20);
    }

    // Rows are 30 high on a pitch of 34 and start at y 2, so three rows take 3 * 34 + 4 = 106 and
    // row 2 sits at 2 + 2 * 34 = 70. An empty list keeps the height of one row.
    EXPECT_EQ (listHeightFor (0), 38);
    EXPECT_EQ (listHeightFor (3), 106);
    EXPECT_EQ (rowBounds (2, 500), Rect (0, 70, 500, 30));
}

TEST (WiresGeometry, StatusRowAndBuilderSlots)
{
    const auto s = layoutStatusLine (876, 30);
    EXPECT_EQ (s.outButton, Rect (62, 5, 44, 20));
    EXPECT_EQ (s.setupButton, Rect (406, 5, 60, 20));
    EXPECT_EQ (s.solo, Rect (466, 0, 876 - 466, 30));
    // The solo text takes whatever is left right of x 466. On a line only 100 wide that would be
    // negative, so the width must stop at 0.
    EXPECT_EQ (layoutStatusLine (100, 30).solo.getWidth(), 0);

    const auto r = layoutRow (600, 30, false);
    // These slots are anchored to the right edge and keep their distance from it as the row grows.
    // The text begins where the connector ends, at 162 + 30 = 192.
    EXPECT_EQ (r.remove, Rect (572, 5, 20, 20));
    EXPECT_EQ (r.solo, Rect (546, 5, 20, 20));
    EXPECT_EQ (r.meter, Rect (428, 11, 110, 8));
    EXPECT_EQ (r.connector, Rect (162, 0, 30, 30));
    EXPECT_EQ (r.tail, Rect (600 - 282, 0, 100, 30)); // w - 282 .. w - 182
    EXPECT_EQ (r.text.getX(), 192);
    EXPECT_EQ (layoutRow (600, 30, true).connector.getWidth(), 66);

    BuilderLayoutIn in;
    in.width = 876;
    in.height = 112;
    for (auto& w : in.sourceWidths)
        w = 50;
    for (auto& w : in.laneWidths)
        w = 80;
    in.leadVisible = true;
    in.midiChips = true;
    auto b = layoutBuilder (in);
    EXPECT_EQ (b.sourcePickers[0], Rect (70, 8, 50, 26));
    EXPECT_EQ (b.sourcePickers[1].getX(), 125);
    EXPECT_EQ (b.lanePickers[0], Rect (70, 40, 80, 32));
    EXPECT_EQ (b.midiPicker, Rect (70, 78, 52, 26));
    EXPECT_EQ (b.oscPicker, Rect (127, 78, 52, 26));
    EXPECT_EQ (b.mainButton, Rect (866 - 120, 80, 120, 22));
    EXPECT_EQ (b.cancelButton, Rect (866 - 190, 80, 64, 22));
    EXPECT_TRUE (b.removeButton.isEmpty());
    // The chips start 15 after the OSC picker's right edge (127 + 52 = 179). Of the 476 left
    // before the buttons, the lead takes half, capped at 240: here 238, placed at x 432 so that it
    // ends at 670, 6 short of the cancel button.
    const int chipStart = 194, leftOver = 866 - 196 - chipStart;
    EXPECT_EQ (b.lead, Rect (chipStart + leftOver - std::min (leftOver / 2, 240), 78, std::min (leftOver / 2, 240), 26));
    EXPECT_EQ (b.channelChip, Rect (chipStart + 28, 81, 30, 20));
    EXPECT_EQ (b.controllerChip, Rect (chipStart + 94, 81, 34, 20));
    // Controller and note share one slot, which works because builderFields shows at most one of
    // them for the wires in its table.
    EXPECT_EQ (b.noteChip.getX(), b.controllerChip.getX());

    in.exists = true;
    in.midiChips = false;
    b = layoutBuilder (in);
    EXPECT_EQ (b.mainButton.getWidth(), 64);
    // An existing wire needs three buttons, so the main one shrinks from 120 to 64 and the others
    // pack leftwards from 866 with gaps of 6. That puts the remove button at 656.
    EXPECT_EQ (b.removeButton, Rect (866 - 64 - 6 - 64 - 6 - 70, 80, 70, 22));
    // Without MIDI chips the route cells take over their place, starting at the same x.
    EXPECT_EQ (b.routeCells.getHeight(), 20);
    EXPECT_EQ (b.routeCells.getX(), chipStart);
}

TEST (WiresGeometry, DragsOfTheLeadSliderAndTheChips)
{
    // A slider 292 wide has a 200-unit track from x 40.
    EXPECT_FLOAT_EQ (leadSecondsAt (40.0f + 0.3f * 200.0f, 292), 1.5f);
    // Positions beyond either end of the track are pinned to 0 and 5 seconds, so a drag may leave
    // the slider without producing an invalid lead.
    EXPECT_FLOAT_EQ (leadSecondsAt (10.0f, 292), 0.0f);
    EXPECT_FLOAT_EQ (leadSecondsAt (1000.0f, 292), 5.0f);
    EXPECT_FLOAT_EQ (leadSecondsAt (40.0f + 0.01f * 200.0f, 292), 0.1f); // 0.05 s: halves away from zero
    EXPECT_FLOAT_EQ (leadSecondsAt (50.0f, 0), 5.0f);                    // no track: right of it is the end

    // Four pixels of movement still count as a click; the fifth starts a drag.
    EXPECT_FALSE (chipDragBegins (100, 96));
    EXPECT_TRUE (chipDragBegins (100, 95));
    // The arguments are the value at the press, the press y, the current y and the allowed range.
    // Moving up lowers y but raises the value, and a long drag stops at 1 or 16.
    EXPECT_EQ (chipValueAfterDrag (5, 100, 88, 1, 16), 7); // up by 12: two steps
    EXPECT_EQ (chipValueAfterDrag (5, 100, 109, 1, 16), 4);
    EXPECT_EQ (chipValueAfterDrag (5, 100, 0, 1, 16), 16);
    EXPECT_EQ (chipValueAfterDrag (5, 100, 500, 1, 16), 1);
    // The product is 0.3825, and times 255 that is 97.5, so the result is rounded and not cut to
    // 97. Opacity above 1 is held at 255.
    EXPECT_EQ (alphaOf (0.45f * 0.85f), 98);
    EXPECT_EQ (alphaOf (2.0f), 255);
}
