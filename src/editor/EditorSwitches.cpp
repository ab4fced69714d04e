/*
 * Fills an EditorSwitches from whatever lookup function it is given, with one call per variable;
 * it never touches the environment itself.
 */
#include "editor/EditorSwitches.h"

namespace halc
{
EditorSwitches EditorSwitches::read (const std::function<juce::String (const char*)>& env)
{
    EditorSwitches s;
    s.designBase = env ("OL_UITEST_BASE");
    s.hidePanels = env ("OL_UITEST_HIDE_PANELS").isNotEmpty();
    s.guide = env ("OL_UITEST_GUIDE").isNotEmpty();
    // Kept in a local because both its presence and its exact value count: "1" only turns the page
    // on.
    const auto wires = env ("OL_UITEST_WIRES");
    s.wires = wires.isNotEmpty();
    if (wires == "2")
    {
        s.builderSource = 2;
        s.builderLane = 1;
    }
    else if (wires == "3")
    {
        s.builderSource = 1;
        s.builderLane = 2;
    }
    s.worlds = env ("OL_UITEST_WORLDS").isNotEmpty();
    s.quant = env ("OL_UITEST_QUANT").isNotEmpty();
    return s;
}
} // namespace halc
