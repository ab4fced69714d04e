#pragma once

// The key that closes every overlay of the window (flyouts, the strip's
// popups, their backdrop): Escape pressed without modifiers.

#include <juce_gui_basics/juce_gui_basics.h>

namespace core::HudTheme
{
inline bool isCloseKey (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown();
}
} // namespace core::HudTheme
