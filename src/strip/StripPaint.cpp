// The strip's painting: ground and rule, the header (pill, title, count,
// chord zones), the segment boxes with their labels, the playhead and the
// flash around the segment that has just begun. The keys and degree cells
// inside the boxes are in StripKeys.cpp.
//
// Message thread. What stays the same from frame to frame is drawn into
// the still picture only when it changes (the short strings it draws are
// made then); a frame copies it and draws the lit notes, the playhead and
// the flash over it. Paint keeps the header's hit zones as the still
// picture left them.
#include "strip/ScaleSequencerStrip.h"

#include "hud/PaintLedger.h"
#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"
#include "strip/StripGeometry.h"
#include "strip/StripHeader.h"

#include <algorithm>
#include <cmath>

namespace core
{
namespace
{
using Col = HudTheme::Col;

// A small downward triangle (the pill's drop-down mark), centred in `r`.
void drawDownMark (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto c = r.getCentre();
    juce::Path p;
    // The mark is 7 wide with its flat edge 2 above the centre and its tip 2.5 below.
    p.addTriangle (c.x - 3.5f, c.y - 2.0f, c.x + 3.5f, c.y - 2.0f, c.x, c.y + 2.5f);
    g.fillPath (p);
}

// Whether a segment sw wide shows its mini keyboard in a body bh high
// (label lh, inner height ih).
bool keyboardFits (float sw, float bh, float lh, float ih)
{
    // With the callers' label height of min (0.4 * bh, 22), the middle test is the stricter one
    // for low bodies: at bh = 20 the label is 8, ih is 17 and the 9 left over fail, so a keyboard
    // appears from about bh = 21.7. The width test asks for sw of at least 17.
    return bh >= 20.0f && ih - lh >= 10.0f && std::max (sw - 3.0f, 0.0f) >= 14.0f;
}

const char* chordModeName (int mode)
{
    static const char* const names[] = { "OFF", "BAR", "SEG" };
    // The clamp keeps a mode outside the table readable: -1 gives "OFF", 7 gives "SEG".
    return names[std::clamp (mode, 0, 2)];
}
} // namespace

// Each index turns the accent's hue by a sixteenth, so the colours repeat after 16 segments.
// Subtracting the floor wraps the hue into 0..1: accent hue 0.95 with i = 2 gives 1.075, then
// 0.075. A grey accent has no saturation to scale, so its segments come out in the same grey.
juce::Colour ScaleSequencerStrip::derivedColour (juce::Colour accent, int i)
{
    float hue = accent.getHue() + (float) i / 16.0f;
    hue -= std::floor (hue);
    return juce::Colour::fromHSV (hue, 0.7f * accent.getSaturation(), 0.8f * accent.getBrightness(), 1.0f);
}

// The host's colour wins over the derived one. stillKey() mixes in this result, so a host that
// changes a colour gets a new still picture at the next paint.
juce::Colour ScaleSequencerStrip::colourOf (int i) const
{
    return hooks.segmentColour ? hooks.segmentColour (i) : derivedColour (theme.accent, i);
}

juce::String ScaleSequencerStrip::labelOf (const ScaleSequenceSegment& s, int systemIndex)
{
    juce::String text = juce::String (ScaleDefinitions::noteName (s.rootNote)) + " ";
    const auto& system = getMusicalSystem (systemIndex);
    const auto choice = scaleChoice (system, s.scaleType);
    // A negative index means there is no scale to name, so the root is followed by the system's
    // own short name.
    if (choice.index < 0)
        return text + system.shortName;

    // The index counts in a different list for each kind of system: the shared scale definitions
    // for a western one, the system's own modes otherwise.
    const juce::String name = system.westernScales ? ScaleDefinitions::getScale (choice.index).shortName
                                                   : system.scales[(size_t) choice.index].shortName;
    // A scale this system does not have sounds the one in brackets until one
    // is picked.
    text << (choice.chosen ? name : "(" + name + ")");
    // The star marks a hand-edited mask. Which field counts depends on the system, so a 12-bit
    // mask kept through a change to a non-western system puts no star there.
    if (system.westernScales ? s.customMask >= 0 : s.hasCustomDegreeMask)
        text << "*";
    return text;
}

juce::String ScaleSequencerStrip::barText (int lengthBars)
{
    return juce::String (lengthBars) + (lengthBars == 1 ? " BAR" : " BARS");
}

void ScaleSequencerStrip::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::strip);
    const int w = getWidth();
    const int h = getHeight();
    const float scale = halc::physicalScale (g);
    const auto fraction = halc::deviceFraction (*this, scale);
    const uint64_t key = stillKey (w, h, fraction);
    // Both pictures are redrawn under the same scale and key, so testing one of them covers the
    // other. They have to stay together in this block.
    if (! still.isCurrent (scale, key))
    {
        // Drawn that far into a device pixel, so the copy lands on whole
        // pixels where the strip lies.
        const float width = (float) w + fraction.x / scale, height = (float) h + fraction.y / scale;
        // Dividing by the scale turns device pixels into the strip's own units: a fraction of 0.5
        // at scale 2 is a shift of 0.25. The picture is enlarged by the same amount so that the
        // shift does not push its right and bottom edges out.
        const auto shift = juce::AffineTransform::translation (fraction.x / scale, fraction.y / scale);
        still.redraw (width, height, scale, key, [this, w, h, shift] (juce::Graphics& sg) {
            sg.addTransform (shift);
            sg.fillAll (Col::bg);
            if (w > 0)
            {
                sg.setColour (Col::fgFaint);
                sg.fillRect (0, 0, w, 1);
            }
            // Besides drawing, this sets the three hit zones, which are copied right after the
            // redraw.
            paintHeader (sg, w);
            paintSegments (sg, w, h);
        }, juce::Image::RGB);
        // paintHeader() does not run on frames that reuse the picture, so the zones are kept
        // beside it. The order of the slots must match the reading back below.
        stillZones[0] = tuningZone;
        stillZones[1] = chordModeZone;
        stillZones[2] = chordSummaryZone;

        // A second picture with just the black keys, laid out exactly like the first.
        // paintLitKeys() covers a white key with its lit colour and then pastes this over it,
        // clipped to that key, to bring back the black keys in front.
        blackKeys.redraw (width, height, scale, key, [this, w, h, shift] (juce::Graphics& sg) {
            sg.addTransform (shift);
            // Other systems show degree strips, which have no overlapping keys to restore, so the
            // picture stays empty.
            if (systemIndex() != 0)
                return;
            const auto body = strip::bodyOf (w, h);
            // These two heights are worked out in the same way in paintLive() and paintSegments().
            // If one place changes, the lit keys and the pasted black keys no longer lie on the
            // still ones. A body 60 high gives a label of 22 and an inner height of 57.
            const float lh = std::min (0.4f * body.height, 22.0f), ih = std::max (body.height - 3.0f, 0.0f);
            for (int i = 0; i < (int) config.segments.size(); ++i)
            {
                const auto r = strip::segmentBounds (config, w, h, i);
                if (! keyboardFits (r.getWidth(), body.height, lh, ih))
                    continue;
                const auto kb = strip::keyboardFor (r.getX(), body.top, r.getWidth(), lh, ih);
                paintBlackKeys (sg, i, kb, colourOf (i));
                // The marker of a black root lies on the key itself, so it has to come back with
                // the key. A white root's marker is drawn again by paintLitKeys() when that root
                // is lit.
                if (strip::Keyboard::isBlack (config.segments[(size_t) i].rootNote))
                    paintRootMarker (sg, i, kb);
            }
        });
    }
    tuningZone = stillZones[0];
    chordModeZone = stillZones[1];
    chordSummaryZone = stillZones[2];

    // The pictures hold their content shifted by the fraction, so copying them at minus the
    // fraction puts it back at the strip's origin. The black keys need the same offset, which is
    // why paintLive() is given it.
    const juce::Point<float> at (-fraction.x / scale, -fraction.y / scale);
    still.blit (g, at.x, at.y);
    paintLive (g, w, h, at);
}

// Folds what the still picture depends on into one number. Anything new that paintHeader() or
// paintSegments() reads must be mixed in here too, or a change to it leaves the old picture on
// screen.
uint64_t ScaleSequencerStrip::stillKey (int w, int h, juce::Point<float> fraction) const
{
    using halc::mixKey;
    uint64_t key = mixKey (mixKey (1469598103934665603ull, (uint64_t) w), (uint64_t) h);
    // The fraction is kept in steps of 1/4096. For values from 0 to 1 the y part stays at or below
    // 4096, so multiplying x by 8192 keeps the two apart: (0.5, 0.25) becomes 2048 * 8192 + 1024.
    key = mixKey (key, (uint64_t) std::lround (fraction.x * 4096.0f) * 8192u + (uint64_t) std::lround (fraction.y * 4096.0f));
    key = mixKey (key, theme.accent.getARGB());
    // Adding one lets an index of -1 go in as 0. Hovering and selecting change the fill of a box,
    // so both cause a redraw.
    key = mixKey (key, (uint64_t) (model.selectedSegment + 1) * 65536u + (uint64_t) (model.hoverSegment + 1));
    for (int i = 0; i < (int) config.segments.size(); ++i)
    {
        const auto& seg = config.segments[(size_t) i];
        key = mixKey (key, colourOf (i).getARGB());
        key = mixKey (key, ((uint64_t) (uint32_t) seg.rootNote << 32) | (uint32_t) seg.scaleType);
        // The cast to 32 bits comes before the widening: a customMask of -1 would otherwise extend
        // its sign over the upper half and wipe out the bar count there.
        key = mixKey (key, ((uint64_t) (uint32_t) seg.lengthBars << 32) | (uint32_t) seg.customMask);
        key = mixKey (mixKey (key, seg.hasCustomDegreeMask ? 1u : 0u), seg.customDegreeMask);
    }
    key = mixKey (key, (uint64_t) config.segments.size());

    // The system as the header and the boxes show it: a user system may
    // change its modes under the same index.
    const int sys = systemIndex();
    const auto& system = getMusicalSystem (sys);
    // Whether the hook is set matters, not just the index, because the pill is drawn only when the
    // system can be changed.
    key = mixKey (mixKey (key, (uint64_t) (uint32_t) sys), hooks.setSystemIndex ? 1u : 0u);
    // The closing 0xFF marks where a string ends, so "AB" then "C" does not give the same run of
    // bytes as "A" then "BC". A null string adds just that mark.
    const auto text = [&key] (const char* t) {
        for (; t != nullptr && *t != 0; ++t)
            key = mixKey (key, (uint8_t) *t);
        key = mixKey (key, 0xFFu);
    };
    text (system.name);
    text (system.shortName);
    const auto& tuning = system.tuning;
    key = mixKey (mixKey (key, (uint64_t) (uint32_t) tuning.degreeCount), (uint64_t) (uint32_t) tuning.refKey);
    // Degrees past 64 are not drawn, so they are left out here as well. Cents count to the
    // thousandth: 701.955 goes in as 701955.
    for (int d = 0; d < std::min (tuning.degreeCount, 64); ++d)
        key = mixKey (key, (uint64_t) std::llround (tuning.cents[(size_t) d] * 1000.0));
    key = mixKey (key, (uint64_t) std::llround (tuning.periodCents * 1000.0));
    for (const auto& scale : system.scales)
    {
        text (scale.shortName);
        // Packs the mode's 64 flags into one word. The shifted 1 must be 64 bits wide since d
        // reaches 63.
        uint64_t bits = 0;
        for (int d = 0; d < 64; ++d)
            bits |= scale.degrees[(size_t) d] ? (1ull << d) : 0ull;
        key = mixKey (key, bits);
    }

    // The same test as in paintHeader(): without both hooks there are no chord zones, so the
    // settings cannot alter the picture.
    if (hooks.getChordSettings && hooks.setChordSettings)
    {
        const auto c = hooks.getChordSettings();
        // Mode 2, voicing 1 and every 4 give 131072 + 256 + 4 = 131332.
        key = mixKey (key, (uint64_t) c.mode * 65536u + (uint64_t) c.voicing * 256u + (uint64_t) (uint32_t) c.every);
    }
    return key;
}

// Draws what may change on each frame, in order from back to front: lit notes, playhead, flash. It
// must not change anything the still picture was keyed on.
void ScaleSequencerStrip::paintLive (juce::Graphics& g, int w, int h, juce::Point<float> at)
{
    const auto body = strip::bodyOf (w, h);
    const float y0 = body.top, bh = body.height;
    if (config.segments.empty() || strip::totalBars (config) <= 0)
        return;

    // The notes that sound now, on the playing segment.
    const int i = currentSegment;
    const auto r = strip::segmentBounds (config, w, h, i);
    // The same limit as in paintSegments(): a narrower box shows just its root's name, so there
    // are no keys or cells to light.
    if (r.getWidth() >= 60.0f)
    {
        const auto& seg = config.segments[(size_t) i];
        const float lh = std::min (0.4f * bh, 22.0f), ih = std::max (bh - 3.0f, 0.0f);
        const int sys = systemIndex();
        if (sys != 0)
        {
            // The rectangle has to equal the one paintSegments() gives drawDegreeStrip(), so that
            // each lit cell covers its still one.
            if (hooks.isDegreeLit)
                drawLitDegrees (g, { r.getX() + 1.5f, y0 + 1.5f + lh, std::max (r.getWidth() - 3.0f, 0.0f), ih - lh },
                                sys, seg.rootNote, hooks.isDegreeLit, theme.accent);
        }
        else if (hooks.isNoteLit && keyboardFits (r.getWidth(), bh, lh, ih))
            paintLitKeys (g, i, strip::keyboardFor (r.getX(), y0, r.getWidth(), lh, ih), at);
    }

    // A phase outside 0..1 draws no playhead; both ends count as inside.
    if (playheadPhase >= 0.0f && playheadPhase <= 1.0f)
    {
        const float px = strip::playheadX (playheadPhase, w);
        g.setColour (juce::Colour (0x59FF8C42u));
        // The wide translucent band goes down first, 4 to each side of the position, and the solid
        // line is drawn over its middle.
        g.fillRect (juce::Rectangle<float> (px - 4.0f, y0, 8.0f, bh));
        // A 1.5 px line from (px, y0) down the body.
        g.setColour (juce::Colour (0xFFFF8C42u));
        g.fillRect (juce::Rectangle<float> (px - 0.75f, y0, 1.5f, bh));
    }

    // At 0.01 the alpha below would be 0.0035, less than one step of an 8-bit channel, so the end
    // of the fade is skipped.
    if (segmentFlash > 0.01f && currentSegment >= 0)
    {
        const auto b = getSegmentBounds (currentSegment);
        if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
        {
            g.setColour (Col::accent.withAlpha (0.35f * segmentFlash));
            // drawRect() draws its line inwards, so growing the bounds by the line's thickness
            // puts the frame around the segment instead of over its edge.
            g.drawRect (b.expanded (2.0f), 2.0f);
        }
    }
}

// Measures the texts, lets headerLayout() decide what fits, then draws that and sets the hit zones
// to match. The offsets used here and the constants in headerLayout() describe the same layout and
// must change together.
void ScaleSequencerStrip::paintHeader (juce::Graphics& g, int w)
{
    const int n = (int) config.segments.size();
    const auto titleFont = HudTheme::monoFont (10.5f, true);
    const auto countFont = HudTheme::monoFont (9.5f);
    const auto pillFont = HudTheme::monoFont (9.5f, true);
    const juce::String title = "SCALE SEQ";
    const juce::String count = "/ " + strip::segmentCountText (n).toUpperCase();

    const bool pillWanted = (bool) hooks.setSystemIndex;
    const int sys = systemIndex();
    const auto& system = getMusicalSystem (sys);

    strip::HeaderInput in;
    in.width = w;
    in.pillWanted = pillWanted;
    in.titleWidth = titleFont.getStringWidthFloat (title);
    in.countWidth = countFont.getStringWidthFloat (count);
    // Without a wanted pill headerLayout() returns before it reads this width, so it need not be
    // measured.
    in.shortNameWidth = pillWanted ? pillFont.getStringWidthFloat (system.shortName) : 0.0f;
    const auto layout = strip::headerLayout (in);

    // Assigned in both cases, so a pill that no longer fits does not leave its old zone open to
    // taps.
    tuningZone = layout.pill ? layout.pillBounds : juce::Rectangle<int>();
    if (layout.pill)
    {
        const auto pill = layout.pillBounds.toFloat();
        g.setColour (Col::accent.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (pill, 3.0f);
        g.setColour (Col::accent.withAlpha ((juce::uint8) 0x8C));
        g.drawRoundedRectangle (pill, 3.0f, 1.0f);

        int tx = layout.pillBounds.getX() + 6;
        // A full pill 170 wide leaves 158 between its margins. "TUNING" takes 42, the mark the
        // last 12, and the name gets the 104 between. A shrunk pill is at most the short name plus
        // 24, which is the two margins of 6 and the mark.
        int room = std::max (layout.pillBounds.getWidth() - 12, 0);
        if (! layout.shrunk)
        {
            const int word = std::min (room, 42);
            g.setFont (HudTheme::monoFont (8.0f, true));
            g.setColour (Col::fg.withAlpha ((juce::uint8) 0x99));
            g.drawText ("TUNING", tx, 3, word, 19, juce::Justification::centredLeft, false);
            tx += word;
            room -= word;
        }
        g.setFont (pillFont);
        g.setColour (Col::fg);
        // The last argument allows an ellipsis, so a long system name is cut short before it
        // reaches the mark.
        g.drawText (layout.shrunk ? system.shortName : system.name, tx, 3, std::max (room - 12, 0), 19,
                    juce::Justification::centredLeft, true);
        g.setColour (Col::accent.withAlpha ((juce::uint8) 0xCC));
        drawDownMark (g, juce::Rectangle<float> ((float) (tx + room - 12), 3.0f, 12.0f, 19.0f));
    }

    float titleEnd = 10.0f; // where the chord zones may begin (less 12)
    if (layout.title)
    {
        const float th = titleFont.getHeight();
        g.setColour (Col::fg);
        g.fillEllipse (10.0f, 10.0f, 4.0f, 4.0f);
        g.setColour (Col::fgDim);
        g.fillRect (18.0f, 11.5f, 18.0f, 1.0f);
        g.setColour (Col::fg);
        g.setFont (titleFont);
        g.drawText (title, juce::Rectangle<float> (40.0f, 12.0f - th / 2.0f, in.titleWidth + 4.0f, th),
                    juce::Justification::centredLeft, false);
        // This is the title width plus 44, the same sum headerLayout() compares with the room left
        // of the pill.
        titleEnd = 40.0f + in.titleWidth + 4.0f;
        if (layout.count)
        {
            g.setColour (Col::fg.withAlpha ((juce::uint8) 0x80));
            g.setFont (countFont);
            g.drawText (count,
                        juce::Rectangle<float> (in.titleWidth + 48.0f, 12.0f - th / 2.0f, in.countWidth + 8.0f,
                                                countFont.getHeight()),
                        juce::Justification::centredLeft, false);
            // The title and count widths plus 56, as headerLayout() tests it: widths of 60 and 70
            // end at 186.
            titleEnd = in.titleWidth + 48.0f + in.countWidth + 8.0f;
        }
    }

    // The chord zones, for a host that voices the sequence as chords: the
    // mode (tap to cycle) and, where there is room, a summary (tap to edit).
    chordModeZone = chordSummaryZone = {};
    if (hooks.getChordSettings && hooks.setChordSettings)
    {
        // Rounded up so that the zone cannot start inside the last pixel of the text.
        const int start = (int) std::ceil (titleEnd) + 12;
        const int end = layout.pill ? layout.pillBounds.getX() - 8 : w - 40;
        // The mode zone has a fixed width of 78 and is left out when that does not fit. With no
        // pill, a strip 400 wide and text ending at 186, start is 198 and end is 360, so there is
        // room.
        if (end - start >= 78)
        {
            const auto settings = hooks.getChordSettings();
            chordModeZone = { start, 3, 78, 19 };
            g.setColour (Col::accent.withAlpha ((juce::uint8) (settings.mode != 0 ? 0x40 : 0x14)));
            g.fillRoundedRectangle (chordModeZone.toFloat(), 3.0f);
            g.setColour (Col::accent.withAlpha ((juce::uint8) 0x8C));
            g.drawRoundedRectangle (chordModeZone.toFloat(), 3.0f, 1.0f);
            g.setFont (HudTheme::monoFont (8.5f, true));
            g.setColour (Col::fg);
            g.drawText (juce::String ("CHORD ") + chordModeName (settings.mode), chordModeZone,
                        juce::Justification::centred, true);

            // The summary begins 6 after the mode zone. In the same example it gets 360 - 282 =
            // 78; below 40 it is dropped and its zone stays empty, and showChordPopup() then
            // anchors to the mode zone.
            const int summaryWidth = std::min (end - (start + 84), 140);
            if (summaryWidth >= 40)
            {
                static const char* const voicings[] = { "TRIAD", "7TH", "4THS", "5TH" };
                chordSummaryZone = { start + 84, 3, summaryWidth, 19 };
                g.setColour (Col::fg.withAlpha ((juce::uint8) 0x99));
                g.setFont (HudTheme::monoFont (8.5f));
                // A voicing above 3 takes the last name instead of reading past the table.
                g.drawText (juce::String (voicings[std::min ((int) settings.voicing, 3)]) + " / "
                                + juce::String (settings.every),
                            chordSummaryZone, juce::Justification::centredLeft, true);
            }
        }
    }
}

// Lays the boxes from left to right with widths in proportion to their bars. Inside a box the keys
// or cells go first and the label is written above them.
void ScaleSequencerStrip::paintSegments (juce::Graphics& g, int w, int h)
{
    const auto body = strip::bodyOf (w, h);
    const float y0 = body.top, uw = body.width, bh = body.height;
    const int n = (int) config.segments.size();

    if (n == 0)
    {
        g.setColour (Col::fg.withAlpha ((juce::uint8) 0xBF));
        g.setFont (HudTheme::monoFont (10.0f));
        g.drawText ("NO SEGMENTS  /  TAP + TO ADD", juce::Rectangle<float> (4.0f, y0, uw, bh),
                    juce::Justification::centred, true);
        return;
    }
    // Segments whose lengths add up to nothing have no width to share out, and the division below
    // would be by zero.
    const int64_t total = strip::totalBars (config);
    if (total <= 0)
        return;

    const int sys = systemIndex();
    const bool degreeStrips = sys != 0;
    // A body 400 wide with 8 bars gives 50 per bar, so a segment of 2 bars is 100 wide.
    const float ppb = uw / (float) total;
    // The boxes are placed by this running x, while the live layer and the black keys ask
    // strip::segmentBounds(). Both must give the same place, or lit notes drift off their boxes.
    float x = 4.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto& seg = config.segments[(size_t) i];
        const float sw = (float) seg.lengthBars * ppb;
        const auto col = colourOf (i);
        const bool selected = i == model.selectedSegment;

        // Set in by 1 on each side, which leaves a gap of 2 between neighbours. The max keeps a
        // very narrow segment from getting a negative size.
        const juce::Rectangle<float> box (x + 1.0f, y0 + 1.0f, std::max (sw - 2.0f, 0.0f), std::max (bh - 2.0f, 0.0f));
        // Selection takes precedence over hover, so a selected box looks the same under the
        // pointer.
        g.setColour (col.withAlpha ((juce::uint8) (selected ? 0x73 : (i == model.hoverSegment ? 0x4C : 0x33))));
        g.fillRect (box);
        g.setColour (selected ? Col::fg : col.withAlpha ((juce::uint8) 0x66));
        g.drawRect (box, 1.0f);

        if (sw >= 60.0f)
        {
            const float lh = std::min (0.4f * bh, 22.0f);
            const float ih = std::max (bh - 3.0f, 0.0f);
            if (degreeStrips)
            {
                drawDegreeStrip (g, { x + 1.5f, y0 + 1.5f + lh, std::max (sw - 3.0f, 0.0f), ih - lh }, sys,
                                 seg.rootNote, seg.scaleType, col, seg.hasCustomDegreeMask,
                                 seg.customDegreeMask, theme.accent);
            }
            else if (keyboardFits (sw, bh, lh, ih))
            {
                paintKeyboard (g, i, x, y0, sw, lh, ih, col);
            }

            // As high as the label part above the keys, so the text stays clear of them.
            auto area = juce::Rectangle<float> (x + 8.0f, y0 + 1.0f, std::max (sw - 16.0f, 0.0f),
                                                std::min (lh, std::max (bh - 2.0f, 0.0f)))
                            .toNearestInt();
            if (sw >= 110.0f)
            {
                // Takes the bar count's share off the right first, and the label gets what remains
                // of the area: at sw = 110 that is 94, split into 46 and 48.
                const auto barArea = area.removeFromRight (std::min (area.getWidth(), 46));
                g.setFont (HudTheme::monoFont (8.0f));
                g.setColour (Col::fg.withAlpha ((juce::uint8) 0x80));
                g.drawText (barText (seg.lengthBars), barArea, juce::Justification::centredRight, true);
            }
            g.setFont (HudTheme::monoFont (10.5f, true));
            g.setColour (Col::fg);
            g.drawText (labelOf (seg, sys).toUpperCase(), area, juce::Justification::centredLeft, true);
        }
        else
        {
            // Too narrow for keys or a scale name: the root's name alone is centred in the whole
            // box.
            g.setFont (HudTheme::monoFont (9.0f, true));
            g.setColour (Col::fg);
            g.drawText (juce::String (ScaleDefinitions::noteName (seg.rootNote)).toUpperCase(),
                        juce::Rectangle<float> (x + 4.0f, y0 + 4.0f, std::max (sw - 8.0f, 0.0f),
                                                std::max (bh - 8.0f, 0.0f))
                            .toNearestInt(),
                        juce::Justification::centred, true);
        }
        // Advances by the unrounded width, so rounding does not add up across many segments and
        // the last one ends at the body's right edge.
        x += sw;
    }
}
} // namespace core
