// The field guide page: its reader, its layout and its painting.
#include "editor/FieldGuideView.h"

#include "HalcyraGuideData.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
using Block = FieldGuideView::Text::Block;

// Shared by parse and Text::flush. The block is reset even when it was empty and nothing was
// added, so the caller can go straight on collecting into it.
void flushInto (std::vector<Block>& blocks, Block& block)
{
    if (block.text.isNotEmpty())
        blocks.push_back (block);
    block = Block {};
}
} // namespace

//==============================================================================
FieldGuideView::Text::Text() = default;
FieldGuideView::Text::~Text() = default;

void FieldGuideView::Text::flush (Block& block)
{
    flushInto (blocks, block);
}

void FieldGuideView::Text::paint (juce::Graphics& g)
{
    // Only the blocks in the part being redrawn: a scroll step redraws a
    // strip of the page, not the whole guide.
    const auto clip = g.getClipBounds().toFloat();
    for (const auto& block : blocks)
    {
        const juce::Rectangle<float> area ((float) margin, block.y, (float) column, block.height);
        if (area.intersects (clip))
            block.layout.draw (g, area);
    }
}

//==============================================================================
FieldGuideView::Measure FieldGuideView::measure (int viewWidth, int scrollBarThickness, float em)
{
    Measure m {};
    m.textWidth = std::max (viewWidth - scrollBarThickness, 120);
    m.column = (int) std::min (70.0f * std::max (em, 6.0f), (float) (m.textWidth - 44));
    m.margin = std::max ((m.textWidth - m.column) / 2, 22);
    return m;
}

// Collects paragraph lines in current until a blank line, a heading or the end of the text closes
// the block. A heading is added at once, so the line after it starts a new paragraph.
std::vector<Block> FieldGuideView::parse (const juce::String& guide)
{
    std::vector<Block> blocks;
    Block current;
    const auto take = [&blocks, &current] (const juce::String& line) {
        // Trimming first makes a line of spaces count as blank. Leading spaces stay, so an
        // indented "# " is paragraph text.
        const auto t = line.trimEnd();
        if (t.startsWith ("# "))
        {
            flushInto (blocks, current);
            Block heading;
            heading.heading = true;
            heading.text = t.substring (2).trim();
            blocks.push_back (heading);
        }
        else if (t.isEmpty())
        {
            flushInto (blocks, current);
        }
        else
        {
            // Source line breaks inside a paragraph become single spaces; the layout does its own
            // wrapping.
            current.text = current.text.isEmpty() ? t : current.text + " " + t;
        }
    };

    // Lines end at a line feed; one before it a carriage return goes with
    // it (the trailing white space of every line goes anyway).
    for (int start = 0; start < guide.length();)
    {
        const int end = guide.indexOfChar (start, '\n');
        take (guide.substring (start, end < 0 ? guide.length() : end));
        start = end < 0 ? guide.length() : end + 1;
    }
    // Closes a last paragraph that has no blank line after it.
    flushInto (blocks, current);
    return blocks;
}

juce::Font FieldGuideView::bodyFont()
{
    return core::HudTheme::monoFont (13.0f);
}

juce::Font FieldGuideView::headingFont()
{
    return core::HudTheme::monoFont (12.0f, true);
}

float FieldGuideView::emWidth()
{
    return bodyFont().getStringWidthFloat ("M");
}

//==============================================================================
FieldGuideView::FieldGuideView()
    : FieldGuideView (juce::String::fromUTF8 (HalcyraGuide::FieldGuide_txt, HalcyraGuide::FieldGuide_txtSize))
{
}

FieldGuideView::FieldGuideView (const juce::String& guide)
{
    // An opaque component must cover its whole area itself, which paint does with its fill.
    setOpaque (true);
    text.blocks = parse (guide);

    // The text is a member of this view, so the viewport must not delete it.
    viewport.setViewedComponent (&text, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                               juce::Colours::white.withAlpha ((juce::uint8) 0x2E));
    addAndMakeVisible (viewport);
}

FieldGuideView::~FieldGuideView() = default;

void FieldGuideView::scrollToTop()
{
    viewport.setViewPosition (0, 0);
}

void FieldGuideView::paint (juce::Graphics& g)
{
    g.fillAll (halc::Col::currentRef().bg);
}

// Sizes the viewport, takes the measures for the new width and stacks the blocks from top to
// bottom. The blocks' y and height set here are what Text::paint goes by, so a change to the text
// or fonts needs another pass.
void FieldGuideView::resized()
{
    viewport.setBounds (getLocalBounds());

    const auto m = measure (getWidth(), viewport.getScrollBarThickness(), emWidth());
    text.textWidth = m.textWidth;
    text.column = m.column;
    text.margin = m.margin;

    // All the shaping happens here, so that painting only draws.
    const auto body = bodyFont();
    const auto heading = headingFont();
    // y runs down the page. A first heading whose layout is 15 high sits at 22 with height 17, so
    // the next block starts at 22 + 17 + 6 = 45. Later headings get 14 more above them, which sets
    // them closer to their own text than to the paragraph before.
    float y = 22.0f;
    for (size_t i = 0; i < text.blocks.size(); ++i)
    {
        auto& block = text.blocks[i];
        juce::AttributedString s;
        s.setJustification (juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        if (block.heading)
        {
            if (i > 0)
                y += 14.0f;
            s.setLineSpacing (2.0f);
            s.append (block.text.toUpperCase(), heading, juce::Colours::white.withAlpha ((juce::uint8) 0xEB));
        }
        else
        {
            s.setLineSpacing (4.0f);
            s.append (block.text, body, juce::Colours::white.withAlpha ((juce::uint8) 0xC7));
        }
        block.layout.createLayout (s, (float) m.column);
        block.y = y;
        block.height = block.layout.getHeight() + 2.0f;
        y += block.height + (block.heading ? 6.0f : 10.0f);
    }

    text.setSize (m.textWidth, (int) std::ceil (y + 44.0f));
    // setSize does not redraw when the size stays the same, yet the layouts were rebuilt.
    text.repaint();
}
