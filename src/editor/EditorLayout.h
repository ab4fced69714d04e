#pragma once

// Where everything of the window goes, as a pure function of the window's
// size: the scale of the content, the rail, the strip and the main area,
// the top bar from both ends, the preset drawer's area and the flyouts.
// Content units throughout, except the window size that goes in.
//
// No threads, no allocation.

#include <juce_graphics/juce_graphics.h>

namespace halc
{
struct EditorLayoutInput
{
    int width = 960;          // the editor in pixels
    int height = 600;
    int designWidth = 1200;   // the design size in content units
    int designHeight = 700;
    bool panelsShown = true;
    // The view selector's natural label widths (its three segments), used
    // while the content is 700 units wide or more.
    float selectorLabelWidths[3] = { 0.0f, 0.0f, 0.0f };
};

struct EditorLayout
{
    float scale = 1.0f;
    int contentWidth = 1, contentHeight = 1;

    // Rail and strip: applied only while the panels are shown.
    bool panelsShown = true;
    juce::Rectangle<int> rail, scaleStrip;
    juce::Rectangle<int> main; // canvas, guide and wires

    // The top bar.
    bool compact = false;
    bool selectorCompact = false;
    juce::Rectangle<int> hideButton, viewSelector, nowMark, transportButton;
    bool wordmarkVisible = false;
    juce::Rectangle<int> wordmark;
    bool slotCentred = false; // the slot sits on the whole width's centre
    juce::Rectangle<int> worldChip, presetSlot, quantChip;

    // What drops over the content.
    juce::Rectangle<int> drawerArea;
    juce::Rectangle<int> worldFlyout, quantFlyout, backdrop;
};

EditorLayout layoutEditor (const EditorLayoutInput& in);

// The design size OL_UITEST_BASE asks for ("WxH", each raised to its
// minimum of 320 by 240); unchanged for a value without "x".
void applyDesignBase (const juce::String& value, int& designWidth, int& designHeight);

constexpr int topBarHeight = 44;
} // namespace halc
