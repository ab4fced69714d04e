#pragma once

// The key that closes every overlay of the window (flyouts, the strip's
// popups, their backdrop): Escape pressed without modifiers.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace core::HudTheme
{
inline bool isCloseKey (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown();
}

// An overlay's keyPressed: the close key calls `close` (when bound) and is
// taken; any other key is left to the overlay's parents.
inline bool closeOnKey (const juce::KeyPress& key, const std::function<void()>& close)
{
    if (! isCloseKey (key))
        return false;
    if (close)
        close();
    return true;
}
} // namespace core::HudTheme
