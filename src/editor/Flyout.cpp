// The world and quantise flyouts (message thread), painted from the live
// palette over the current theme's lifted ground.
#include "editor/Flyout.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "world/World.h"

#include <algorithm>

namespace halc
{
namespace
{
// Row k takes the pointer from y = 44k + 4 up to, but not including, 44k + 48.
constexpr int rowPitch = 44;
constexpr int rowInset = 4;

// Indexed by world number, since pickWorld stores the picked row as the requested world. A row
// added without its text here would leave a null pointer.
constexpr const char* kWorldBlurbs[WorldFlyout::rows] = {
    "wind / rain / insects / brook / roads",
    "current / bubbles / pod / hull / ships",
    "breath / drips / bats / river / depths",
    "flame / embers / crickets / kettle / outside",
    "gale / icicles / pack / lake / ice sheet",
    "static / tweeks / chorus / stations / satellites",
};

// In the order of the quantise parameter's choices: pickQuant uses the row as the choice's index.
constexpr const char* kQuantRows[QuantFlyout::rows] = {
    "I AM FREE", "I AM ON THE 1/4", "I AM ON THE 1/8", "I AM ON THE 1/16", "I AM ON THE 1/32",
};

constexpr const char* kQuantBlurbs[QuantFlyout::rows] = {
    "my drops fall where they fall",
    "I hold every hit for the beat",
    "eighths: I keep a loose pulse",
    "sixteenths: my weather on a grid",
    "thirty-seconds: tight, nearly free",
};

// Built on first use and kept until the program ends, so a flyout can refer to it for its whole
// life.
const PickFlyout::Style& worldStyle()
{
    static const PickFlyout::Style s { WorldFlyout::rows, WorldFlyout::width, WorldFlyout::height, &worldName,
                                       &WorldFlyout::blurb };
    return s;
}

const PickFlyout::Style& quantStyle()
{
    static const PickFlyout::Style s { QuantFlyout::rows, QuantFlyout::width, QuantFlyout::height, &quantRowName,
                                       &QuantFlyout::blurb };
    return s;
}
} // namespace

// A row out of range gets the nearest end: -1 gives the first name, a row past the end the last.
const char* quantRowName (int row)
{
    return kQuantRows[juce::jlimit (0, QuantFlyout::rows - 1, row)];
}

const char* WorldFlyout::blurb (int row)
{
    return kWorldBlurbs[juce::jlimit (0, rows - 1, row)];
}

const char* QuantFlyout::blurb (int row)
{
    return kQuantBlurbs[juce::jlimit (0, rows - 1, row)];
}

PickFlyout::PickFlyout (const Style& s) : style (s)
{
    setSize (s.width, s.height);
}

PickFlyout::~PickFlyout() = default;

// Gives the row under a point, or -1 on the border or below the last row. For example, y = 47
// gives 43 / 44 = 0 and y = 48 gives 44 / 44 = 1.
int PickFlyout::rowAt (juce::Point<int> pos, int width, int rows)
{
    // The top border needs its own test: integer division rounds towards zero, so y = 0 would
    // otherwise give -4 / 44 = 0, the first row.
    if (pos.x < rowInset || pos.x >= width - rowInset || pos.y < rowInset)
        return -1;
    const int k = (pos.y - rowInset) / rowPitch;
    return k < rows ? k : -1;
}

void PickFlyout::pointerMove (juce::Point<int> pos, int /*source*/, double /*timeMs*/)
{
    const int row = rowAt (pos);
    // Repaints only when the pointer changes rows, not at every move.
    if (row != hover)
    {
        hover = row;
        repaint();
    }
}

void PickFlyout::pointerExit()
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

// The release alone decides: a press on one row let go over another picks the second. Returns the
// row picked, or -1 when there is none or nobody listens.
int PickFlyout::pointerUp (juce::Point<int> pos, int /*source*/, double /*timeMs*/)
{
    const int row = rowAt (pos);
    if (row < 0 || ! onPick)
        return -1;
    // The editor's handler only posts the pick to the message queue, so the flyout still exists
    // when this returns.
    onPick (row);
    return row;
}

void PickFlyout::mouseMove (const juce::MouseEvent& e)
{
    pointerMove (e.getPosition(), e.source.getIndex(), e.eventTime.toMilliseconds());
}

void PickFlyout::mouseExit (const juce::MouseEvent&)
{
    pointerExit();
}

void PickFlyout::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.getPosition(), e.source.getIndex(), e.eventTime.toMilliseconds());
}

void PickFlyout::paint (juce::Graphics& g)
{
    namespace HT = core::HudTheme;
    const int w = getWidth(), h = getHeight();

    g.setColour (Col::currentRef().bgLift.brighter (0.06f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);
    g.setColour (Col::fgFaint);
    // The half-pixel offset and the size less 1 put the one-pixel outline on whole pixels inside
    // the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0), 6.0f, 1.0f);

    // The text keeps 16 free on each side plus a gutter of 14 for the dot. At a width of 300 it
    // starts at 30 and is 254 wide; in a very narrow flyout both shrink to 0 rather than go
    // negative.
    const int indent = std::min (std::max (w - 32, 0), 14);
    const int textW = std::max (w - 32, 0) - indent;
    const auto nameFont = HT::monoFont (12.0f, true);
    const auto blurbFont = HT::monoFont (9.0f, false);
    for (int k = 0; k < style.rows; ++k)
    {
        // Leaves out rowInset, which the offsets below include: the highlight from top + 6 to top
        // + 46 sits centred in the row's pointer area.
        const int top = rowPitch * k;
        if (k == hover)
        {
            g.setColour (Col::accentSoft);
            g.fillRoundedRectangle (6.0f, (float) (top + 6), (float) std::max (w - 12, 0), 40.0f, 4.0f);
        }
        if (k == current)
        {
            g.setColour (Col::accent);
            // Centres the dot of 6 in the gutter: with an indent of 14 it spans x from 20 to 26.
            g.fillEllipse ((float) (16 + (indent - 6) / 2), (float) (top + 23), 6.0f, 6.0f);
        }
        g.setColour (k == hover || k == current ? Col::accent : Col::fg);
        g.setFont (nameFont);
        g.drawText (style.name (k), indent + 16, top + 9, textW, 18, juce::Justification::bottomLeft, false);
        g.setColour (Col::fgDim);
        g.setFont (blurbFont);
        g.drawText (style.blurb (k), indent + 16, top + 27, textW, 16, juce::Justification::topLeft, true);
    }
}

WorldFlyout::WorldFlyout() : PickFlyout (worldStyle()) {}
WorldFlyout::~WorldFlyout() = default;

QuantFlyout::QuantFlyout() : PickFlyout (quantStyle()) {}
QuantFlyout::~QuantFlyout() = default;
} // namespace halc
