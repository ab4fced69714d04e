#pragma once

// The editor's refresh tick as plain functions of what it reads, so that a
// tick can be checked without a window: the transport button's look from
// the processor's transport flags, the scale strip's playhead from the
// sequence and the position, and the full-screen keys.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

// The strip's playhead and its segment flash.
struct Playhead
{
    float phase = -1.0f;  // 0..1 along the whole sequence; -1 for none
    int segment = -1;     // the segment under the playhead; -1 for none
    float flash = 0.0f;   // set to 1 when the playhead enters another segment, then decays
};

// One tick: `running` when the transport runs and the strip's position
// hooks are bound; `lengths` the segments' lengths in bars; `position` in
// bars; `before` the previous tick's result.
Playhead stepPlayhead (bool running, const std::vector<int>& lengths, double position, Playhead before);

// Whether a key asks for full screen: Command+Control+F (other modifiers
// free; Command is Ctrl on Linux) or a bare F11.
bool isFullScreenKey (const juce::KeyPress& key);
} // namespace halc
