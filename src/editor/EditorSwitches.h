#pragma once

// The switches the window's tests set in the environment to start the
// editor in a given state. Read once, when the editor is built; a value the
// editor cannot use is ignored.

#include <juce_core/juce_core.h>

#include <functional>

namespace halc
{
struct EditorSwitches
{
    juce::String designBase; // OL_UITEST_BASE ("WxH"), applied by applyDesignBase
    bool hidePanels = false; // OL_UITEST_HIDE_PANELS: start without rail and strip
    bool guide = false;      // OL_UITEST_GUIDE: start on the field guide
    bool wires = false;      // OL_UITEST_WIRES: start on the wires page...
    // ...with its builder open on a MIDI wire: source 2, lane 1 for "2";
    // source 1, lane 2 for "3"; closed (-1) for any other value.
    int builderSource = -1;
    int builderLane = -1;
    bool worlds = false; // OL_UITEST_WORLDS: the world flyout open
    bool quant = false;  // OL_UITEST_QUANT: the quantise flyout open (wins over worlds)

    // `env` returns a variable's value, empty when it is not set; a switch
    // counts as set when its value is not empty.
    static EditorSwitches read (const std::function<juce::String (const char*)>& env);
};
} // namespace halc
