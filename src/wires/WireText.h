#pragma once

// What the MIDI/OSC page says, as pure functions: number and note labels,
// the status line's texts, a wire row's text and tail, which fields the
// builder shows for a wire, the wire signature, and the checks of what a
// person types (the OSC host, the port, a route address, a range end).
//
// No threads, no state. Nothing here throws.

#include "processor/osc/OscConfig.h"
#include "world/Wires.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace halc::wires
{
// x with three decimals, trailing zeros and a trailing point removed
// (1 -> "1", 0.5 -> "0.5", 10 -> "10").
juce::String num (float x);

// A key's name: pitch class and octave (0 -> "C-1", 60 -> "C4"); empty
// outside 0..127.
juce::String noteLabel (int note);

// The kinds of number chip and a value's label for each.
enum ChipKind
{
    channelChip = 0,
    controllerChip = 1,
    noteChip = 2,
    rateChip = 3,
    octaveChip = 4
};
juce::String chipLabel (int kind, int value);

// A signed octave shift: "+2", "0", "-1".
juce::String signedInt (int v);

// The status line.
juce::String oscStateText (bool enabled, bool connected);
juce::String endpointText (const juce::String& host, int port);
// A source's name in `world`, "?" outside 0..7 (wire::laneName and
// wire::laneHint already give "?" and "" there).
juce::String sourceLabel (int world, int source);
// "SOLO: " + source name + " " + lane name for a solo index 0..15 (names "?"
// beyond), empty for a negative index.
juce::String soloText (int world, int solo);

// How early a source fires: "+1.5 s" on tenths, empty when it fires at NOW
// (5 ms or less).
juce::String leadText (double seconds);

// A wire row: what it sends and where, and when it fires.
struct RowFacts
{
    int source = 0, lane = 0, kind = 0;
    int ch = 1, note = 60, oct = 0, ccX = 0, ccY = 0, leadMs = 0;
    core::osc::Route route;
};
juce::String rowText (const RowFacts& f);
juce::String rowTail (const RowFacts& f);
// The row says "as notes" rather than "to".
bool rowSendsNotes (int lane, int kind);
// The note sources send their own notes on the trigger lane (rain, bugs,
// water, far); the others send one trigger note.
bool isNoteSource (int source);

// Which parts of the builder a selection shows.
struct BuilderFields
{
    bool channel = false, controller = false, note = false, octave = false;
    bool route = false, lead = false, remove = false;
    bool streamNotesText = false; // "the stream's own notes, ..."
    const char* mainText = "ADD THIS WIRE";
};
BuilderFields builderFields (int source, int lane, int kind, bool exists);

// The six wire bits of every source, source 0 highest (48 bits).
int64_t wireSignature (const wire::LiveMap& map);

// The bit of a wire in its source's `wires`.
constexpr int wireBit (int lane, int kind)
{
    return 1 << (kind * 3 + lane);
}

// Typed input. Each check gives an empty text when the input is accepted,
// else the line the page shows.
//
// Hosts: what the sender uses (core::osc::targetAddress: a numeric IPv4
// address or "localhost", which never hold up the window); an empty host
// means 127.0.0.1.
juce::String hostProblem (const juce::String& trimmedHost);
// The port editor's text: digits alone (spaces around them trimmed) naming
// a port 1..65535. Anything else (empty, letters, 0, 65536) is refused, with
// the line the page shows, and the port stays as it was.
struct PortText
{
    int port = 0;
    juce::String problem;
};
PortText portFromText (const juce::String& text);
// A route address: empty (the lane's own address) or an OSC address
// pattern of at most maxRouteLength characters, printable ASCII without
// spaces or '#', starting with '/' and naming something.
constexpr int maxRouteLength = 128;
juce::String routeProblem (const juce::String& trimmedAddress);
// A range end as the min and max editors give it: the leading number of the
// trimmed text, `empty` when there is none; always finite and within float.
float rangeEndFromText (const juce::String& text, float empty);
} // namespace halc::wires
