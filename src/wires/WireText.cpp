/*
 * Turns wire settings into the words the page shows, and typed text into checked values. A row's
 * text and tail are both built from one RowFacts through the small label functions, and the
 * builder's fields follow the same split of sources and lanes. The host, port and route checks
 * answer with a refusal text, while a range end is bent into range instead of refused. Nothing is
 * kept between calls.
 */
#include "wires/WireText.h"

#include "music/ScaleDefinitions.h"
#include "util/Numbers.h"

#include <cmath>
#include <limits>

namespace halc::wires
{
juce::String num (float x)
{
    auto text = core::util::formatFixed ((double) x, 3);
    // Stripping stops at the point, so zeros before it survive: 10 goes "10.000", "10.", "10".
    while (! text.empty() && text.back() == '0')
        text.pop_back();
    if (! text.empty() && text.back() == '.')
        text.pop_back();
    // A small negative rounds to a signed zero: -0.0004 gives "-0.000", which the stripping leaves
    // as "-0".
    if (text == "-0")
        text = "0";
    return juce::String (text);
}

juce::String noteLabel (int note)
{
    if (note < 0 || note > 127)
        return {};
    // The range check above keeps the remainder from going negative. Note 61 gives pitch class 1
    // and octave 61 / 12 - 1 = 4.
    return juce::String (core::ScaleDefinitions::noteName (note % 12)) + juce::String (note / 12 - 1);
}

juce::String signedInt (int v)
{
    return v > 0 ? "+" + juce::String (v) : juce::String (v);
}

juce::String chipLabel (int kind, int value)
{
    switch (kind)
    {
        case noteChip: return noteLabel (value);
        case octaveChip: return signedInt (value);
        default: return juce::String (value);
    }
}

juce::String oscStateText (bool enabled, bool connected)
{
    if (! enabled)
        return "off";
    return connected ? "alive" : "connect failed";
}

juce::String endpointText (const juce::String& host, int port)
{
    return host + ":" + juce::String (port);
}

juce::String sourceLabel (int world, int source)
{
    return source >= 0 && source < wire::numSources ? juce::String (wire::sourceName (world, source)) : "?";
}

juce::String soloText (int world, int solo)
{
    if (solo < 0)
        return {};
    // A solo index is source * 2 + lane, so 5 means source 2, lane 1. Only lanes 0 and 1 fit this
    // packing; the trigger lane has no solo index.
    const int s = solo / 2;
    return "SOLO: " + sourceLabel (world, s) + " " + wire::laneName (world, s, solo % 2);
}

bool isNoteSource (int source)
{
    return source == 1 || source == 3 || source == 4 || source == 5;
}

bool rowSendsNotes (int lane, int kind)
{
    return kind == 0 && lane == 2;
}

juce::String rowText (const RowFacts& f)
{
    if (f.kind == 1)
    {
        // A typed address replaces the lane's own one, and only then are the range and the INT
        // mark shown.
        if (f.route.addr.isNotEmpty())
            return "OSC " + f.route.addr + "  " + num (f.route.min) + " .. " + num (f.route.max)
                 + (f.route.isInt ? " INT" : "");
        const juce::String word = wire::sourceAddr (f.source);
        const char* laneWord = f.lane == 0 ? "x" : f.lane == 1 ? "y" : "trig";
        return "OSC /ol/halcyra/" + word + "/0/" + laneWord;
    }
    const juce::String channel = "MIDI ch " + juce::String (f.ch);
    if (f.lane == 0 || f.lane == 1)
        return channel + "  CC " + juce::String (f.lane == 0 ? f.ccX : f.ccY);
    // From here the lane is the trigger. Note sources show their octave shift only when it is not
    // zero; the others name their single note.
    if (isNoteSource (f.source))
        return f.oct != 0 ? channel + "  oct " + signedInt (f.oct) : channel;
    return channel + "  note " + noteLabel (f.note);
}

juce::String leadText (double seconds)
{
    if (seconds > 0.005)
        return "+" + juce::String (core::util::formatFixed (seconds, 1)) + " s";
    return {};
}

juce::String rowTail (const RowFacts& f)
{
    // Tested first, so a MIDI trigger row says "now" whatever its source or leadMs.
    if (rowSendsNotes (f.lane, f.kind))
        return "now";
    if (f.source == 7)
        return "live";
    // Milliseconds to seconds: 1500 becomes 1.5 and reads "+1.5 s early".
    const auto lead = leadText ((double) f.leadMs / 1000.0);
    return lead.isEmpty() ? "now" : lead + " early";
}

BuilderFields builderFields (int source, int lane, int kind, bool exists)
{
    BuilderFields f;
    if (kind == 0)
    {
        f.channel = true;
        f.controller = lane == 0 || lane == 1;
        // These are the sources isNoteSource refuses, so a MIDI trigger shows either the note or
        // the octave, not both. A change to one list needs the same change in the other.
        f.note = lane == 2 && (source == 0 || source == 2 || source == 6 || source == 7);
        f.octave = lane == 2 && isNoteSource (source);
        f.streamNotesText = f.octave;
        // Lead is hidden where rowTail ignores it: on MIDI triggers and on source 7.
        f.lead = source != 7 && lane != 2;
    }
    else
    {
        f.route = true;
        f.lead = source != 7;
    }
    f.remove = exists;
    f.mainText = exists ? "DONE" : "ADD THIS WIRE";
    return f;
}

int64_t wireSignature (const wire::LiveMap& map)
{
    int64_t sig = 0;
    // The mask keeps a source's higher bits out of its neighbour's six. With 48 bits in use the
    // result is never negative, so it cannot equal the -1 a WireList starts with.
    for (int s = 0; s < wire::numSources; ++s)
        sig = (sig << 6) | (int64_t) (map.rows[s].wires.load (std::memory_order_relaxed) & 63);
    return sig;
}

juce::String hostProblem (const juce::String& host)
{
    if (host.isEmpty() || core::osc::targetAddress (host).isNotEmpty())
        return {};
    return "Host refused: a numeric address (192.168.1.20) or localhost";
}

PortText portFromText (const juce::String& text)
{
    // Only outer spaces go; one between digits fails the digit test. 65536 passes the digit test
    // and falls to the range check.
    const auto digits = text.trim();
    // Five digits at most is what the field takes; more could overflow.
    if (digits.isNotEmpty() && digits.length() <= 5 && digits.containsOnly ("0123456789"))
        if (const int port = core::util::leadingIntOr (digits.toStdString(), 0); port >= 1 && port <= 65535)
            return { port, {} };
    return { 0, "Port refused: a number from 1 to 65535" };
}

juce::String routeProblem (const juce::String& address)
{
    if (address.isEmpty())
        return {};
    if (! address.startsWithChar ('/'))
        return "Route refused: an OSC address starts with /";
    if (address.length() > maxRouteLength)
        return "Route refused: at most " + juce::String (maxRouteLength) + " characters";
    // Walks whole characters, not bytes. The range '!' to '~' shuts out spaces, control characters
    // and everything beyond ASCII in one test.
    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < '!' || c > '~' || c == '#')
            return "Route refused: no spaces, # or characters beyond plain ASCII";
    }
    if (address.containsOnly ("/"))
        return "Route refused: the address names nothing";
    return {};
}

float rangeEndFromText (const juce::String& text, float empty)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return empty;
    double v = core::util::leadingDoubleOr (trimmed.toStdString(), 0.0);
    // Infinity and NaN become 0 here, since NaN would pass through the clamp below.
    if (! std::isfinite (v))
        v = 0.0;
    // Clamped while still a double, because converting a value beyond float's range is undefined:
    // 1e60 becomes the largest float.
    constexpr double top = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-top, top, v);
}
} // namespace halc::wires
