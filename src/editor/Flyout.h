#pragma once

// The flyouts under the world and quantise chips: a list of rows, one per
// world or quantise grid, each a name and a line of description. The row in
// force when the flyout opened carries a dot; the row under the pointer is
// lit; a release on a row picks it through `onPick` (the owner posts the
// pick, since a pick closes the flyout). A flyout lives only while open and
// never follows changes made elsewhere while it is.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halc
{
class PickFlyout : public juce::Component
{
public:
    ~PickFlyout() override;

    std::function<void (int)> onPick;
    int current = -1; // the row marked as in force
    int hover = -1;   // the row under the pointer, -1 for none

    // Row k spans x 4 .. width - 4 and y 4 + 44k .. 48 + 44k (ends
    // excluded); -1 outside every row.
    static int rowAt (juce::Point<int> pos, int width, int rows);
    int rowAt (juce::Point<int> pos) const { return rowAt (pos, getWidth(), style.rows); }
    int rowCount() const { return style.rows; }

    // Pointer handling at a local position, by pointer `source` at `timeMs`.
    void pointerMove (juce::Point<int> pos, int source, double timeMs);
    void pointerExit();
    // Calls onPick with the row of the release, if any; returns that row or -1.
    int pointerUp (juce::Point<int> pos, int source, double timeMs);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // What tells the two flyouts apart.
    struct Style
    {
        int rows;
        int width, height;
        const char* (*name) (int);
        const char* (*blurb) (int);
    };

protected:
    explicit PickFlyout (const Style&);

private:
    const Style& style;

    JUCE_DECLARE_NON_COPYABLE (PickFlyout)
};

// The six worlds, by halc::worldName, 300 x 272.
class WorldFlyout : public PickFlyout
{
public:
    WorldFlyout();
    ~WorldFlyout() override;

    static constexpr int width = 300, height = 272, rows = 6;
    static const char* blurb (int row);
};

// The five quantise grids, the choices of `quant` in order, 240 x 228.
class QuantFlyout : public PickFlyout
{
public:
    QuantFlyout();
    ~QuantFlyout() override;

    static constexpr int width = 240, height = 228, rows = 5;
    static const char* blurb (int row);
};

// "I AM FREE", "I AM ON THE 1/4", ...; the row is clamped into 0..4.
const char* quantRowName (int row);
} // namespace halc
