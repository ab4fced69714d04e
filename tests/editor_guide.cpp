// The field guide page: its reader on small guides, its layout numbers and
// the stacking of its blocks, the guide compiled into the program, its
// painting in the current theme, scrolling by dragging, and the editor
// taking it back to the top when the guide is shown.
#include "EditorTestSupport.h"
#include "editor/FieldGuideView.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using Block = FieldGuideView::Text::Block;

// A block as the reader should give it: heading or paragraph, and its text.
struct Expect
{
    bool heading;
    const char* text;
};

// A paragraph long enough to wrap in any column.
const char* const kLongParagraph =
    "Wind, rain, a chorus of bugs, running water and far traffic live in it, each with a voice of its own, "
    "and every note they play is tuned to the key you choose; nothing here is a loop.";

// The page is measured in the window's own typeface.
struct FieldGuide : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so this call is made before any test body
    // measures or lays out text. Widths, line breaks and block heights all come from the font.
    FieldGuide() { HalcyraEditor::registerTypefacesOnce(); }
};
} // namespace

// Each row pairs a raw guide with the blocks it must give, in order. Together they fix the reading
// rules: trailing white space goes first, then a line is a heading only if it starts with a mark
// and a space. That is why "#   " shrinks to "#" and ends up as a paragraph.
TEST_F (FieldGuide, ReadsHeadingsAndParagraphsAsATable)
{
    const struct
    {
        const char* what;
        const char* guide;
        // Joining puts one space between lines and keeps each line's own leading spaces. "  one",
        // "  two" and "three" therefore become "  one   two three", with three spaces before
        // "two": one from the join and two from the line.
        std::vector<Expect> blocks;
    } cases[] = {
        { "no lines at all", "", {} },
        { "blank lines only", "\n  \n\t\n", {} },
        { "a heading and its paragraph", "# Wind\nIt blows.", { { true, "Wind" }, { false, "It blows." } } },
        { "no space after the mark", "#x", { { false, "#x" } } },
        { "spaces before the mark", " # x", { { false, " # x" } } },
        { "a tab after the mark", "#\tx", { { false, "#\tx" } } },
        { "a mark and spaces, trimmed first", "#   ", { { false, "#" } } },
        { "spaces around a heading's words", "#    The   key   ", { { true, "The   key" } } },
        { "a heading right after a paragraph", "one\n# Two\nthree",
          { { false, "one" }, { true, "Two" }, { false, "three" } } },
        { "headings without paragraphs", "# A\n# B", { { true, "A" }, { true, "B" } } },
        { "a line of spaces ends a paragraph", "a\n   \nb", { { false, "a" }, { false, "b" } } },
        { "several blank lines add nothing", "a\n\n\n \n\nb", { { false, "a" }, { false, "b" } } },
        { "lines joined, leading spaces kept", "  one\n  two\nthree", { { false, "  one   two three" } } },
        { "trailing spaces dropped before joining", "a  \t\nb   ", { { false, "a b" } } },
        { "carriage returns with line feeds", "# H\r\nx\r\ny\r\n\r\nz\r\n",
          { { true, "H" }, { false, "x y" }, { false, "z" } } },
        { "no line feed at the end", "last words", { { false, "last words" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blocks = FieldGuideView::parse (c.guide);
        // A fatal check, because the loop below indexes the expected blocks with the same i. A
        // differing count would otherwise read past the end of the shorter list.
        ASSERT_EQ (blocks.size(), c.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ (blocks[i].heading, c.blocks[i].heading) << "block " << i;
            EXPECT_EQ (blocks[i].text, juce::String (c.blocks[i].text)) << "block " << i;
            // Read, not yet laid out.
            EXPECT_EQ (blocks[i].layout.getNumLines(), 0);
            EXPECT_EQ (blocks[i].y, 0.0f);
            EXPECT_EQ (blocks[i].height, 0.0f);
        }
    }
}

// Checks both sides of flush: what lands in the list and what is left in the block passed in. The
// same block can then gather the next paragraph without carrying anything over.
TEST_F (FieldGuide, FlushKeepsOnlyBlocksWithTextAndResetsThem)
{
    juce::AttributedString words;
    // These words only give the block a layout with at least one line, so that both the hand-over
    // and the reset can be seen. They differ on purpose from the block's own text, which flush
    // must not confuse with them.
    words.append ("laid out", FieldGuideView::bodyFont(), juce::Colours::white);
    const struct
    {
        const char* what;
        const char* text;
        bool kept;
    } cases[] = { { "a block with text", "held words", true }, { "an empty block", "", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FieldGuideView::Text t;
        Block b;
        b.heading = true;
        // Only the text differs between the two cases. The heading flag, layout, position and
        // height are filled in both times, so an empty text alone must be enough for the block to
        // be dropped.
        b.text = c.text;
        b.layout.createLayout (words, 300.0f);
        b.y = 40.0f;
        b.height = 18.0f;
        t.flush (b);

        // Fatal, so that blocks[0] below is read only when it exists.
        ASSERT_EQ (t.blocks.size(), c.kept ? 1u : 0u);
        if (c.kept)
        {
            EXPECT_TRUE (t.blocks[0].heading);
            EXPECT_EQ (t.blocks[0].text, "held words");
            EXPECT_EQ (t.blocks[0].y, 40.0f);
            EXPECT_EQ (t.blocks[0].height, 18.0f);
            // The layout travels with the block; a kept block whose layout had been lost would
            // count no lines here.
            EXPECT_GT (t.blocks[0].layout.getNumLines(), 0);
        }
        // Whatever happened, an empty paragraph is left behind.
        EXPECT_FALSE (b.heading);
        EXPECT_TRUE (b.text.isEmpty());
        EXPECT_EQ (b.layout.getNumLines(), 0);
        EXPECT_EQ (b.y, 0.0f);
        EXPECT_EQ (b.height, 0.0f);
    }
}

TEST_F (FieldGuide, MeasuresItsColumnAsATable)
{
    const struct
    {
        const char* what;
        int width, bar;
        float em;
        // The text width is the width less the bar, at least 120. The column is the smaller of
        // that less 44 and 70 M widths, cut to whole pixels. The margin is half of what remains.
        // For width 1000, bar 10 and M 7.75: 990 of text, 542.5 cut to 542, and (990 - 542) / 2 =
        // 224.
        int textWidth, column, margin;
    } cases[] = {
        { "no width at all", 0, 8, 8.0f, 120, 76, 22 },
        { "narrower than the minimum", 100, 8, 8.0f, 120, 76, 22 },
        { "narrow: the column leaves 22 a side", 400, 8, 8.0f, 392, 348, 22 },
        { "wide: 70 M widths, centred", 2000, 8, 8.0f, 1992, 560, 716 },
        { "an odd remainder halves down", 1001, 0, 8.0f, 1001, 560, 220 },
        { "a fractional column is cut", 1000, 10, 7.75f, 990, 542, 224 },
        { "an M narrower than 6 counts as 6", 2000, 0, 2.0f, 2000, 420, 790 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto m = FieldGuideView::measure (c.width, c.bar, c.em);
        EXPECT_EQ (m.textWidth, c.textWidth);
        EXPECT_EQ (m.column, c.column);
        EXPECT_EQ (m.margin, c.margin);
    }

    // From nothing to very wide: the text never narrower than 120, the
    // margin never under 22, the column inside the text and never beyond
    // 70 M widths; once it has stopped growing it sits in the middle.
    const float em = 7.8f;
    // The odd step makes the widths alternate between even and odd, so centring is tried both with
    // and without a pixel left over.
    for (int w = 0; w <= 3000; w += 7)
    {
        const auto m = FieldGuideView::measure (w, 10, em);
        SCOPED_TRACE (w);
        EXPECT_GE (m.textWidth, 120);
        EXPECT_GE (m.margin, 22);
        EXPECT_LE (m.column, 70.0f * em);
        // The left margin is checked above; this keeps at least 22 free on the right as well. At
        // the minimum it is exact: 22 + 76 + 22 = 120.
        EXPECT_LE (m.margin + m.column + 22, m.textWidth);
        // True only when the column has reached its full width. The added 1 allows for the
        // fraction lost in cutting to whole pixels: with a limit of 542.5, a column of 542 still
        // counts as full.
        if ((float) m.column + 1.0f > 70.0f * em)
        {
            // Halving in whole numbers can leave one pixel over: 1001 - 560 - 2 * 220 = 1.
            EXPECT_LE (std::abs (m.textWidth - m.column - 2 * m.margin), 1);
        }
    }
}

// Walks down the blocks and works out each expected position from the one before, then checks the
// page height against where the walk ends. It holds for guides with short texts and with a wrapped
// one.
TEST_F (FieldGuide, StacksBlocksDownTheColumn)
{
    const struct
    {
        const char* what;
        // The second guide puts a paragraph in front, so "# First" is no longer the first block
        // and must get the extra space that it goes without in the first guide. Both end with the
        // long paragraph, which the wrapping check below relies on.
        juce::String guide;
    } cases[] = {
        { "opening with a heading", juce::String ("# First\nOne.\n\n# Second\n") + kLongParagraph },
        { "opening with a paragraph", juce::String ("Before.\n# First\nOne.\n\n# Second\n") + kLongParagraph },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FieldGuideView view (c.guide);
        // Setting the size lays the page out at once, so the numbers below can be read without
        // running the message loop.
        view.setSize (520, 300);
        const auto& text = view.getText();
        const auto m = FieldGuideView::measure (520, view.getViewport().getScrollBarThickness(),
                                                FieldGuideView::emWidth());
        EXPECT_EQ (text.textWidth, m.textWidth);
        EXPECT_EQ (text.column, m.column);
        EXPECT_EQ (text.margin, m.margin);
        EXPECT_EQ (view.getViewport().getBounds(), view.getLocalBounds());

        const auto& blocks = text.blocks;
        ASSERT_FALSE (blocks.empty());
        EXPECT_FLOAT_EQ (blocks[0].y, 22.0f); // no extra space above the first block
        float y = 22.0f;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const auto& b = blocks[i];
            // Only a heading that is not the first block gets 14 more.
            const float expectedY = y + (b.heading && i > 0 ? 14.0f : 0.0f);
            EXPECT_FLOAT_EQ (b.y, expectedY) << "block " << i;
            // The 2 is spare height added to every block on top of its layout, apart from the gaps
            // between blocks.
            EXPECT_FLOAT_EQ (b.height, b.layout.getHeight() + 2.0f) << "block " << i;
            EXPECT_LE (b.layout.getWidth(), (float) text.column) << "block " << i;
            // Steps on from the block's real position, so one misplaced block does not make all
            // later ones fail too. The gap is 6 under a heading and 10 under a paragraph; a later
            // heading after a paragraph thus starts 10 + 14 = 24 below it.
            y = b.y + b.height + (b.heading ? 6.0f : 10.0f);
        }
        EXPECT_GT (blocks.back().layout.getNumLines(), 1); // the long paragraph wraps
        EXPECT_EQ (text.getWidth(), m.textWidth);
        // Here y already includes the 10 after the last paragraph, so the page ends 54 below that
        // block's bottom edge, rounded up to a whole pixel.
        EXPECT_EQ (text.getHeight(), (int) std::ceil (y + 44.0f));
    }
}

TEST_F (FieldGuide, DrawsHeadingsInCapitalsAndBothStyles)
{
    // The two guides differ only in the case of the heading, so equal glyphs prove that capitals
    // are made when laying out and not when reading.
    FieldGuideView lower ("# the key\nplain words");
    FieldGuideView upper ("# THE KEY\nplain words");
    lower.setSize (600, 200);
    upper.setSize (600, 200);
    // Gives a reference into the view's own layout. It stays good only while the view lives and is
    // not laid out again, so both views get their size first and keep it.
    const auto runOf = [] (FieldGuideView& v, size_t block) -> const juce::TextLayout::Run& {
        return *v.getText().blocks[block].layout.getLine (0).runs[0];
    };

    // The heading is drawn in capitals, whatever case the guide wrote.
    const auto& a = runOf (lower, 0);
    const auto& b = runOf (upper, 0);
    ASSERT_EQ (a.glyphs.size(), b.glyphs.size());
    for (int i = 0; i < a.glyphs.size(); ++i)
        EXPECT_EQ (a.glyphs.getReference (i).glyphCode, b.glyphs.getReference (i).glyphCode) << "glyph " << i;
    EXPECT_EQ (lower.getText().blocks[0].text, "the key"); // the block keeps what was read

    const struct
    {
        const char* what;
        size_t block;
        float height;
        bool bold;
        // An 8-bit alpha, not a fraction: 0xEB is 235 of 255, about 92 percent, and 0xC7 is 199,
        // about 78 percent. The type also picks the matching overload of withAlpha.
        juce::uint8 alpha;
    } styles[] = { { "heading", 0, 12.0f, true, 0xEB }, { "paragraph", 1, 13.0f, false, 0xC7 } };
    for (const auto& s : styles)
    {
        SCOPED_TRACE (s.what);
        const auto& run = runOf (lower, s.block);
        EXPECT_FLOAT_EQ (run.font.getHeight(), s.height);
        EXPECT_EQ (run.font.isBold(), s.bold);
        EXPECT_EQ (run.colour, juce::Colours::white.withAlpha (s.alpha));
    }
}

TEST_F (FieldGuide, EmptyGuideLeavesAnEmptyPage)
{
    FieldGuideView view ("");
    view.setSize (480, 320);
    EXPECT_TRUE (view.getText().blocks.empty());
    // With no blocks only the space above and below remains: 22 + 44 = 66. That fits in the 320
    // high view, so no scroll bar is needed.
    EXPECT_EQ (view.getText().getHeight(), 66);
    EXPECT_FALSE (view.getViewport().getVerticalScrollBar().isVisible());
}

TEST_F (FieldGuide, EmbeddedGuideHasItsTwelveSections)
{
    // No size is set, since only what was read is checked here: headings and texts, not positions.
    FieldGuideView view;
    // Each heading with the number of paragraphs under it, in page order. A section or paragraph
    // added to or taken from the built-in guide has to be matched here.
    const std::vector<std::pair<const char*, int>> sections = {
        { "FIELD GUIDE", 2 }, { "THE FIELD", 2 }, { "YOUR FINGER", 6 }, { "THE RAIL", 8 },
        { "THE KEY", 3 },     { "THE BEAT", 4 },  { "PRESETS", 2 },     { "WORLDS", 7 },
        { "PLAY", 1 },        { "HIDE", 1 },      { "MIDI/OSC", 4 },    { "THAT'S IT", 1 },
    };

    std::vector<std::pair<juce::String, int>> found;
    for (const auto& b : view.getText().blocks)
    {
        // A heading opens a new entry with a count of 0 and each paragraph adds to the latest
        // entry. A paragraph with no entry yet is reported, as back() on an empty list must not be
        // called.
        if (b.heading)
            found.emplace_back (b.text, 0);
        else if (! found.empty())
            ++found.back().second;
        else
            ADD_FAILURE() << "a paragraph before the first heading: " << b.text;

        // Plain ASCII words, no stray marks.
        for (auto p = b.text.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_TRUE (*p >= 0x20 && *p < 0x7F) << "character " << (int) *p << " in: " << b.text;
        // The reader keeps leading spaces, so an indented first line in the guide would show up
        // here.
        EXPECT_FALSE (b.text.startsWith (" ")) << b.text;
    }

    ASSERT_EQ (found.size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i)
    {
        EXPECT_EQ (found[i].first, juce::String (sections[i].first)) << "section " << i;
        EXPECT_EQ (found[i].second, sections[i].second) << found[i].first;
    }
}

TEST_F (FieldGuide, PaintsTextInTheColumnOnTheThemesGround)
{
    const auto& dusk = *halc::Theme::byName ("Dusk");
    // The colours are shared by the whole program, so the theme has to be set before painting and
    // put back at the end.
    halc::Col::apply (dusk);

    FieldGuideView view (juce::String ("# Heading\n") + kLongParagraph);
    view.setSize (900, 240);
    const auto& text = view.getText();
    const auto image = guitest::paintIntoImage (view);
    // The right value is the first pixel after the column, not the last one in it.
    const int left = text.margin, right = text.margin + text.column;
    // Block positions are page coordinates. They match the picture's own only because the view has
    // not been scrolled.
    const int bottom = (int) std::ceil (text.blocks.back().y + text.blocks.back().height);
    const auto bg = dusk.bg;

    // The ground: the corners, the margins beside the text, below the text.
    for (const auto& p : { juce::Point<int> (1, 1), juce::Point<int> (left - 3, 40), juce::Point<int> (right + 3, 40),
                           juce::Point<int> (view.getWidth() - 2, view.getHeight() - 2),
                           juce::Point<int> (left + 20, bottom + 20) })
        EXPECT_TRUE (guitest::pixelIs (image, p.x, p.y, bg));

    // Ink in the column, under each block; none in the margins.
    const auto differs = [&image, bg] (juce::Rectangle<int> area) {
        // Counts pixels clearly unlike the ground; a distance of 90 or less is ignored.
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += guitest::colourDistance (image.getPixelAt (x, y), bg) > 90 ? 1 : 0;
        return n;
    };
    for (const auto& b : text.blocks)
        EXPECT_GT (differs ({ left, (int) b.y, text.column, (int) b.height }), 20) << b.text;
    EXPECT_EQ (differs ({ 0, 0, left, view.getHeight() }), 0);
    // Starts one pixel beyond the column's edge, so a glyph that just touches that edge is not
    // counted as ink in the margin.
    EXPECT_EQ (differs ({ right + 1, 0, view.getWidth() - right - 1, view.getHeight() }), 0);

    // Puts the shared colours back for the tests that follow. Painting the same view again also
    // shows that its ground is looked up when painting, not kept from the first time.
    halc::Col::apply (halc::Theme::halcyra());
    EXPECT_TRUE (guitest::pixelIs (guitest::paintIntoImage (view), 1, 1, halc::Theme::halcyra().bg));
}

TEST_F (FieldGuide, DragScrollsTheLongGuide)
{
    FieldGuideView view;
    view.setSize (700, 400);
    auto& viewport = view.getViewport();
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    // The cast selects the overload that takes an 8-bit alpha; 0x2E is 46 of 255, about 18
    // percent.
    EXPECT_EQ (viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId),
               juce::Colours::white.withAlpha ((juce::uint8) 0x2E));

    auto* peer = guitest::showInWindow (view);
    ASSERT_NE (peer, nullptr);
    guitest::PeerPointer pointer (*peer);
    // The pointer moves up by 200 in steps, from 300 to 100, which pulls the page up and makes the
    // view position grow. Its x stays the same, so the view must not move sideways.
    pointer.press ({ 300.0f, 300.0f });
    pointer.drag ({ 300.0f, 260.0f });
    pointer.drag ({ 300.0f, 180.0f });
    pointer.drag ({ 300.0f, 100.0f });
    pointer.release();
    guitest::pumpMessages (60);
    // Asks for only half the distance dragged, since a viewport starts to scroll only after the
    // pointer has moved some way.
    EXPECT_GT (viewport.getViewPositionY(), 100);
    EXPECT_EQ (viewport.getViewPositionX(), 0);

    view.scrollToTop();
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 0));
    // The view is a local object, so it leaves the desktop before it is destroyed.
    view.removeFromDesktop();
}

TEST_F (FieldGuide, ShowingTheGuideScrollsItBackToTheTop)
{
    edtest::Window w;
    auto& e = *w.editor;
    auto* guide = dynamic_cast<FieldGuideView*> (w.child ("guide"));
    ASSERT_NE (guide, nullptr);
    // Unlike an empty area it takes clicks, so drags and wheels reach it.
    bool self = false, children = false;
    // Fills both flags by reference. They start as false, so a true can only come from the view;
    // the answer for its children is not checked.
    guide->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    e.setView (halc::ViewSelector::guide);
    ASSERT_TRUE (guide->isVisible());
    guitest::savePicture (e, "field-guide.png");
    auto& viewport = guide->getViewport();
    // The viewport limits the position to what the page allows. If the guide fitted in the view it
    // would stay at 0, and the last check would pass without proving anything.
    viewport.setViewPosition (0, 400);
    ASSERT_GT (viewport.getViewPositionY(), 0); // the guide is longer than the page

    // The guide is left and then shown again, because the return to the top is expected when the
    // page comes back into view. The viewport is the same object throughout, so an old position
    // would still be there.
    e.setView (halc::ViewSelector::field);
    EXPECT_FALSE (guide->isVisible());
    e.setView (halc::ViewSelector::guide);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 0));
}
