/*
 * Works out, from the flags or the key it is passed, what refreshTransportButton shows and whether
 * keyPressed switches full screen; nothing is kept between calls.
 */
#include "editor/EditorTick.h"

namespace halc
{
namespace
{
const char* const ownTooltip =
    "Let the world reach your ears, or take it away again (it keeps going; what you hold still sounds)";
const char* const hostTooltip = "The host's transport drives the world (stopped, what you hold still sounds)";
} // namespace

TransportLook transportLook (bool hostSynced, bool playing, bool running)
{
    TransportLook look;
    // Host sync decides first: running is then ignored. On the own clock playing is ignored, and
    // enabled and alpha keep the struct's defaults.
    if (hostSynced)
    {
        look.text = playing ? "PLAYING" : "STOPPED";
        look.enabled = false;
        look.alpha = 0.45f;
        look.tooltip = hostTooltip;
    }
    else
    {
        look.text = running ? "STOP" : "PLAY";
        look.tooltip = ownTooltip;
    }
    return look;
}

bool isFullScreenKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == 70 || key.getKeyCode() == 'f')
        if (mods.isCommandDown() && mods.isCtrlDown())
            return true;
    if (key.getKeyCode() == juce::KeyPress::F11Key)
        return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    return false;
}
} // namespace halc
