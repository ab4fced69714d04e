/*
 * Takes the looks of text fields and sources from the palette in force when each function runs.
 * Neither function keeps anything, so after a palette change an editor has to be styled again and
 * an ink asked for again.
 */
#include "wires/WireStyle.h"

#include "hud/HudTheme.h"
#include "hud/Theme.h"

namespace halc::wires
{
void styleEditor (juce::TextEditor& editor, const juce::String& placeholder)
{
    editor.setFont (core::HudTheme::monoFont (10.0f));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, Col::fg);
    // 0x29 is 41 of 255, about 16 percent opaque, so the outline stays faint until focus.
    editor.setColour (juce::TextEditor::outlineColourId, Col::fg.withAlpha ((juce::uint8) 0x29));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, Col::accent);
    editor.setColour (juce::TextEditor::highlightColourId, Col::accentSoft);
    editor.setColour (juce::CaretComponent::caretColourId, Col::accent);
    editor.setTextToShowWhenEmpty (placeholder, Col::fg.withAlpha ((juce::uint8) 0x47));
    editor.setIndents (4, 2);
    editor.setSelectAllWhenFocused (true);
}

juce::Colour sourceInk (int source)
{
    const auto& t = Col::currentRef();
    switch (source)
    {
        case 0: return t.wind;
        case 1: return t.rain;
        case 2: return t.paleInk;
        case 3: return t.insects;
        case 4: return t.water;
        case 5: return t.horizon;
        case 6: return t.warmInk;
        case 7: return t.touch;
        // An index outside 0..7 gets the same ink as source 2.
        default: return t.paleInk;
    }
}
} // namespace halc::wires
