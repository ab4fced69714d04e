#include "editor/EditorTick.h"

#include <cmath>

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

Playhead stepPlayhead (bool running, const std::vector<int>& lengths, double position, Playhead before)
{
    Playhead now = before;
    if (running && ! lengths.empty())
    {
        long long total = 0;
        for (const int bars : lengths)
            total += bars;

        double t = 0.0;
        if (total >= 1)
        {
            t = std::fmod (position, (double) total);
            if (t < 0.0)
                t += (double) total;
            now.phase = (float) (t / (double) total);
        }
        else
        {
            now.phase = 0.0f;
        }

        int segment = 0;
        if (total > 0)
        {
            segment = (int) lengths.size() - 1;
            long long sum = 0;
            for (size_t j = 0; j < lengths.size(); ++j)
            {
                sum += lengths[j];
                if ((double) sum > t)
                {
                    segment = (int) j;
                    break;
                }
            }
        }
        if (segment != before.segment && before.segment >= 0)
            now.flash = 1.0f;
        now.segment = segment;
    }
    else
    {
        now.phase = -1.0f;
        now.segment = lengths.empty() ? -1 : 0;
    }

    now.flash *= 0.85f;
    if (now.flash < 0.01f)
        now.flash = 0.0f;
    return now;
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
