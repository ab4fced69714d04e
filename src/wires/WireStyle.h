#pragma once

// The MIDI/OSC page's shared looks: the text-field style of the setup line
// and the route cells, and the ink of each source.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halc::wires
{
// Mono font, transparent ground, hairline outline that takes the accent
// when focused, all text selected on focus, the placeholder faint. The
// colours are the live palette's at the moment of the call.
void styleEditor (juce::TextEditor& editor, const juce::String& placeholder);

// A source's colour on the page, from the current theme.
juce::Colour sourceInk (int source);
} // namespace halc::wires
