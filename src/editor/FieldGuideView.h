#pragma once

// The field guide: a scrolling page of help text in the main area. The text
// is plain ASCII compiled into the program (resources/guide/FieldGuide.txt):
// a line that starts with "# " is a heading, a blank line ends a paragraph,
// any other line is paragraph text. It is parsed once; every resize lays
// the blocks out again in one centred column whose width follows the
// typeface, so painting and scrolling only draw prepared layouts.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class FieldGuideView : public juce::Component
{
public:
    // The scrolled page: every block at its place in one column.
    class Text : public juce::Component
    {
    public:
        // One heading or paragraph.
        struct Block
        {
            bool heading = false;
            juce::String text;
            juce::TextLayout layout; // empty until laid out; top-left
            float y = 0.0f;          // top, in the text component
            float height = 0.0f;     // as drawn
        };

        Text();
        ~Text() override;

        std::vector<Block> blocks; // in reading order
        // The layout numbers, rewritten by every layout of the view.
        int textWidth = 400;
        int column = 360;
        int margin = 22;

        // Appends a copy of `block` when its text is not empty, then resets
        // it to an empty paragraph.
        void flush (Block& block);

        void paint (juce::Graphics&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE (Text)
    };

    // The layout numbers of a view `viewWidth` wide whose scroll bar is
    // `scrollBarThickness` wide, with `em` the width of an "M" in the body
    // font: the text spans the view less the bar (at least 120), the column
    // stops at 70 em and leaves 22 on each side at least.
    struct Measure
    {
        int textWidth, column, margin;
    };
    static Measure measure (int viewWidth, int scrollBarThickness, float em);

    // The blocks of a guide text, in reading order, not laid out.
    static std::vector<Text::Block> parse (const juce::String& guide);

    // The fonts of the page, and the width of an "M" in the body font
    // (measure keeps it at 6 or more).
    static juce::Font bodyFont();
    static juce::Font headingFont();
    static float emWidth();

    // The guide compiled into the program.
    FieldGuideView();
    // Any other guide text (the same format).
    explicit FieldGuideView (const juce::String& guide);
    ~FieldGuideView() override;

    // Back to the top of the page.
    void scrollToTop();

    juce::Viewport& getViewport() { return viewport; }
    Text& getText() { return text; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Viewport viewport;
    Text text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldGuideView)
};
