/*
 * Shows the wires that are set, one row each, with what they send, a live meter and buttons to
 * solo or remove them. rebuild() throws the rows away and makes new ones from the wire map;
 * between rebuilds syncRows() has each row reread the processor and repaint itself if something
 * visible changed. paint() then works from the values sync() stored, apart from names and colours.
 * A click on a row travels through its onEdit to the list's onEdit, and so to the owner.
 */
#include "wires/WireList.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"
#include "wires/OscEdits.h"
#include "wires/WireGeometry.h"
#include "wires/WireStyle.h"
#include "wires/WireText.h"

#include <algorithm>
#include <cmath>

namespace halc::wires
{
//==============================================================================
MapRow::MapRow (HalcyraProcessor& p, juce::LookAndFeel& look, int s, int l, int k)
    : source (s), lane (l), kind (k), processor (p)
{
    // Lane 2 gets no solo button, since the solo number covers just lanes 0 and 1.
    if (lane == 0 || lane == 1)
    {
        soloButton = std::make_unique<juce::TextButton> ("S");
        soloButton->setLookAndFeel (&look);
        soloButton->setTooltip ("Solo this wire for mapping: only it leaves, on both wires (notes untouched)");
        soloButton->onClick = [this] {
            // Two numbers to a source: source 3, lane 1 is 7, and -1 means no solo. The kind is
            // not part of it, so the MIDI and OSC rows of one lane are soloed together. A second
            // click on the soloed row switches it off.
            const int s2 = 2 * source + lane;
            const int now = processor.oscSolo.load (std::memory_order_relaxed);
            processor.oscSolo.store (now == s2 ? -1 : s2, std::memory_order_relaxed);
        };
        addAndMakeVisible (*soloButton);
    }
    removeButton.setLookAndFeel (&look);
    removeButton.setTooltip ("Remove this wire");
    // This clears the wire; the row itself goes when rebuild() next makes the rows anew.
    removeButton.onClick = [this] { setWire (processor, source, lane, kind, false); };
    addAndMakeVisible (removeButton);
    // Gives the row its texts and level before its first paint.
    sync();
}

// The buttons let go of the caller's look and feel before they are destroyed.
MapRow::~MapRow()
{
    if (soloButton != nullptr)
        soloButton->setLookAndFeel (nullptr);
    removeButton.setLookAndFeel (nullptr);
}

// Gathers the row's facts, turns them into texts and compares them with what was shown last. A
// source without a row in the map keeps the default facts and a level of 0.
void MapRow::sync()
{
    RowFacts f;
    f.source = source;
    f.lane = lane;
    f.kind = kind;
    float newLevel = 0.0f;
    if (source >= 0 && source < wire::numSources)
    {
        const auto& row = processor.wireMap.rows[source];
        const auto relaxed = std::memory_order_relaxed;
        f.ch = row.ch.load (relaxed);
        f.note = row.note.load (relaxed);
        f.oct = row.oct.load (relaxed);
        f.ccX = row.ccX.load (relaxed);
        f.ccY = row.ccY.load (relaxed);
        f.leadMs = row.leadMs.load (relaxed);
        f.route = processor.oscConfig.routeFor (source, lane);

        auto& out = processor.wireOut;
        if (lane == 2)
        {
            // A new peak shows at once and then fades by a tenth at every call: 1, 0.9, 0.81. The
            // speed of the fade therefore depends on how often sync() runs.
            flash = std::max (flash * 0.9f, out.takeMeter (source));
            newLevel = flash;
        }
        else
        {
            newLevel = (lane == 0 ? out.x[source] : out.y[source]).load (relaxed);
        }
    }
    // A NaN would compare false in the change test below and pass through std::clamp in paint()
    // unaltered.
    if (! std::isfinite (newLevel))
        newLevel = 0.0f;

    const int solo = processor.oscSolo.load (std::memory_order_relaxed);
    const bool nowSoloed = (lane == 0 || lane == 1) && solo == 2 * source + lane;
    // Any solo dims all the other rows, those of lane 2 included.
    const bool nowDimmed = solo >= 0 && ! nowSoloed;
    if (soloButton != nullptr)
        soloButton->setToggleState (nowSoloed, juce::dontSendNotification);

    auto newText = rowText (f);
    auto newTail = rowTail (f);
    // On the 110 wide meter a step of 0.004 is 0.44 units, too little to be worth a repaint. The
    // old values must be compared before they are overwritten below.
    const bool changed = newText != text || newTail != tail || nowSoloed != soloed || nowDimmed != dimmed
                      || std::abs (newLevel - level) > 0.004f;
    text = std::move (newText);
    tail = std::move (newTail);
    soloed = nowSoloed;
    dimmed = nowDimmed;
    level = newLevel;
    if (changed)
        repaint();
}

void MapRow::clicked()
{
    if (onEdit)
        onEdit (source, lane, kind);
}

// Worked out afresh from the current size, so resized() and paint() agree on where the buttons and
// the texts go.
RowLayout MapRow::layout() const
{
    return layoutRow (getWidth(), getHeight(), rowSendsNotes (lane, kind));
}

void MapRow::resized()
{
    const auto r = layout();
    removeButton.setBounds (r.remove);
    if (soloButton != nullptr)
        soloButton->setBounds (r.solo);
}

// A dimmed row is drawn at 0.45 strength, either through the factor `a` or as the alpha 115, which
// is the same share of 255.
void MapRow::paint (juce::Graphics& g)
{
    const auto r = layout();
    const float a = dimmed ? 0.45f : 1.0f;
    const auto ink = sourceInk (source);
    const int world = worldIndex (processor);
    const auto left = juce::Justification::centredLeft;

    g.setColour (soloed ? ink.withAlpha ((juce::uint8) 0x1A) : Col::currentRef().bgLift);
    g.fillRect (getLocalBounds());
    g.setColour (soloed ? ink : juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
    g.drawRect (getLocalBounds(), 1);

    g.setFont (core::HudTheme::monoFont (10.5f, true));
    g.setColour (dimmed ? ink.withAlpha ((juce::uint8) 115) : ink);
    g.drawText (sourceLabel (world, source), r.sourceName, left, true);

    g.setFont (core::HudTheme::monoFont (11.0f));
    g.setColour (dimmed ? Col::fg.withAlpha ((juce::uint8) 115) : Col::fg);
    g.drawText (juce::String (wire::laneName (world, source, lane)).toLowerCase(), r.laneName, left, true);

    g.setFont (core::HudTheme::monoFont (10.0f));
    g.setColour (Col::fgFaint);
    g.drawText (rowSendsNotes (lane, kind) ? "as notes" : "to", r.connector, left, true);

    g.setFont (core::HudTheme::monoFont (10.5f));
    g.setColour (Col::fg.withAlpha (alphaOf (0.85f * a)));
    g.drawText (text, r.text, left, true);

    g.setFont (core::HudTheme::monoFont (10.0f));
    g.setColour (dimmed ? Col::fgDim.withAlpha ((juce::uint8) 115) : Col::fgDim);
    g.drawText (tail, r.tail, juce::Justification::centredRight, true);

    const auto m = r.meter;
    g.setColour (Col::fgGhost);
    g.fillRect (m);
    // The level is stored as it was read, so it is limited to 0..1 here, where it becomes a width
    // or an alpha.
    const float shown = std::clamp (level, 0.0f, 1.0f);
    if (lane == 2)
    {
        // Lane 2 has no position to show: the whole box lights up and fades with the level.
        g.setColour (ink.withAlpha (alphaOf (shown * 0.85f * a)));
        g.fillRect (m);
    }
    else
    {
        const float mw = (float) m.getWidth();
        g.setColour (ink.withAlpha (alphaOf (0.85f * a)));
        // At level 0.5 on a 110 wide meter the bar is 55 long, and the marker drawn next is 2
        // wide, centred on the bar's end, and stands out 2 units above and below.
        g.fillRect ((float) m.getX(), (float) m.getY(), std::max (shown * mw, 0.0f), (float) m.getHeight());
        g.setColour (Col::fg.withAlpha (alphaOf (0.9f * a)));
        g.fillRect ((float) m.getX() + shown * mw - 1.0f, (float) m.getY() - 2.0f, 2.0f, (float) m.getHeight() + 4.0f);
    }
}

//==============================================================================
WireList::WireList (HalcyraProcessor& p, juce::LookAndFeel& l) : processor (p), look (l) {}

// std::vector does not promise the order in which it destroys its elements; the loop makes it last
// to first.
WireList::~WireList()
{
    while (! rows.empty())
        rows.pop_back();
}

// Destroys every row, so it must not be called from inside a row's own callback, whose row would
// vanish while its code is running. The new rows are ordered by source, then lane, then kind.
void WireList::rebuild()
{
    while (! rows.empty())
        rows.pop_back(); // last first
    // Taken before the loop reads the wires: if it were taken afterwards, a wire set in the
    // meantime could be counted in it and yet have no row.
    signature = wireSignature (processor.wireMap);

    for (int s = 0; s < wire::numSources; ++s)
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 2; ++k)
            {
                if (! hasWire (processor, s, l, k))
                    continue;
                auto row = std::make_unique<MapRow> (processor, look, s, l, k);
                // The list's onEdit is looked up at the click, so the owner may set or replace it
                // after the rows are made.
                row->onEdit = [this] (int source, int lane, int kind) {
                    if (onEdit)
                        onEdit (source, lane, kind);
                };
                addAndMakeVisible (*row);
                rows.push_back (std::move (row));
            }
    layoutRows();
    repaint();
    // The number of rows decides in layoutPage() whether the scroll bar needs room, so the page is
    // laid out again. A list not yet inside a viewport skips this.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        if (auto* page = viewport->getParentComponent())
            page->resized();
}

// Refreshes the rows that are there; wires added or removed show up only after rebuild().
void WireList::syncRows()
{
    for (auto& row : rows)
        row->sync();
}

// Uses the present `rowWidth`, so it has to run again after that changes.
void WireList::layoutRows()
{
    setSize (rowWidth, listHeightFor ((int) rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (rowBounds ((int) i, rowWidth));
}

void WireList::paint (juce::Graphics& g)
{
    if (! rows.empty())
        return;
    g.setFont (core::HudTheme::monoFont (11.0f));
    g.setColour (Col::fgDim);
    g.drawText ("No wires. The world is silent on the outside.", juce::Rectangle<int> (0, 0, getWidth(), 30),
                juce::Justification::centred, true);
}
} // namespace halc::wires
