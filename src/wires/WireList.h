#pragma once

// The list of every wire that exists, one row each: where the wire goes,
// how early it fires, how active it is now, a solo switch on x and y wires
// and a remove button. A click on a row opens the builder on its wire.
//
// Message thread only. Rows read the wire output's lane values and take
// its trigger meters with one relaxed exchange each; the wire bits, routes
// and solo are the processor's plain fields. Rows are made only by
// rebuild(), which the page calls when the wire bits change.

#include "wires/ClickTarget.h"
#include "wires/WireGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HalcyraProcessor;

namespace halc::wires
{
class MapRow : public ClickTarget
{
public:
    MapRow (HalcyraProcessor& p, juce::LookAndFeel& look, int source, int lane, int kind);
    ~MapRow() override;

    std::function<void (int source, int lane, int kind)> onEdit;
    const int source, lane, kind;

    // Texts, solo state and activity from the processor; repaints only when
    // something shown changed.
    void sync();

    const juce::String& getText() const { return text; }
    const juce::String& getTail() const { return tail; }
    bool isSoloed() const { return soloed; }
    bool isDimmed() const { return dimmed; }
    float getLevel() const { return level; }
    juce::TextButton* getSoloButton() { return soloButton.get(); }
    juce::TextButton& getRemoveButton() { return removeButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // A click on the row (a release where it was pressed) edits its wire. The
    // list may be rebuilt by what the click opens.
    void clicked() override;
    // Where the row's buttons, meter and texts go at its present size.
    RowLayout layout() const;

    HalcyraProcessor& processor;
    std::unique_ptr<juce::TextButton> soloButton;
    juce::TextButton removeButton { "x" };
    juce::String text, tail;
    bool soloed = false, dimmed = false;
    float level = 0.0f, flash = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (MapRow)
};

class WireList : public juce::Component
{
public:
    WireList (HalcyraProcessor& p, juce::LookAndFeel& look);
    ~WireList() override;

    std::function<void (int source, int lane, int kind)> onEdit;
    int64_t signature = -1;
    int rowWidth = 400;

    // All rows afresh from the wire bits: per source, per lane, MIDI then OSC.
    void rebuild();
    // Every row's sync.
    void syncRows();

    int getNumRows() const { return (int) rows.size(); }
    MapRow& getRow (int i) { return *rows[(size_t) i]; }
    // Lays the rows out at `rowWidth`, the list sized to hold them.
    void layoutRows();

    void paint (juce::Graphics&) override;

private:
    HalcyraProcessor& processor;
    juce::LookAndFeel& look;
    std::vector<std::unique_ptr<MapRow>> rows;

    JUCE_DECLARE_NON_COPYABLE (WireList)
};
} // namespace halc::wires
