#pragma once

// The editor's refresh tick as plain functions of what it reads, so that a
// tick can be checked without a window: the transport button's look from
// the processor's transport flags, and the full-screen keys. (The strip
// keeps its own playhead.)

#include <juce_gui_basics/juce_gui_basics.h>

namespace halc
{
// What the transport button shows.
struct TransportLook
{
    const char* text = "PLAY";
    bool enabled = true;
    float alpha = 1.0f;
    const char* tooltip = "";
};

// Own clock: PLAY / STOP from the run flag, clickable. Host-synced: the
// host's play state, not clickable and dimmed.
TransportLook transportLook (bool hostSynced, bool playing, bool running);

// Whether a key asks for full screen: Command+Control+F (other modifiers
// free; Command is Ctrl on Linux) or a bare F11.
bool isFullScreenKey (const juce::KeyPress& key);
} // namespace halc
