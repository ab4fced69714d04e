#pragma once

// The preset browser that slides down below the top bar's preset slot: a
// search field, the library's presets in its folder layout (one folder open
// at a time), a PIN that keeps it open after a load, and the inline editing
// of the library: "+ SAVE" and "+ FOLDER", renaming by the pencil, two-step
// deleting by the bin ("DELETE <NAME>?"), and moving presets between lists
// by the grip. Saving over an existing preset asks first ("REPLACE
// <NAME>?"). Above the list, notices name what the library could not read
// (its layout, preset files) until each is tapped away.
//
// Message thread only: component callbacks, the 16 ms timer (running only
// while the drawer slides, coasts or auto-scrolls a drag) and the global
// press listener. The library's lists are read and changed without a lock;
// its owner changes them only on the message thread. Every name typed here
// goes through the library's name check (the shared safe-file-name rules):
// a refused name is shown in the edit row and nothing is written.
//
// The row list is rebuilt whole on every change: nothing keeps a reference
// into it across a rebuild, and a row's own action (a load, a delete, a
// folder toggle) works on a copy of the row.

#include "processor/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace core::ui
{
class PresetDrawer : public juce::Component, public juce::Timer
{
public:
    struct Hooks
    {
        // After a preset row's activation (found or not) and after a save.
        std::function<void()> onPresetLoaded;
        // True when the drawer starts opening; false when it has closed.
        std::function<void (bool shown)> onShownChanged;
        std::function<void (const juce::String& oldName, const juce::String& newName)> onPresetRenamed;
    };

    enum EditKind
    {
        none = 0,
        newPreset = 1,
        renamePreset = 2,
        renameFolder = 3,
        newFolder = 4
    };

    // One line of the list (a value: rebuilt, never referred to).
    struct Row
    {
        enum Kind
        {
            preset = 0,
            folder = 1,
            placeholder = 2,
            notice = 3 // what could not be read; a tap dismisses it
        };
        int kind = preset;
        juce::String label;     // a preset's name, or a folder's names joined by " / "
        juce::String name;      // the preset's name (presets only)
        std::vector<int> path;  // the folder it is listed under, or the folder's own path
        int index = -1;         // its place in its folder's refs; -1 for search results
        bool inFolder = false;  // listed under the open folder (drawn indented)
        bool open = false;      // the open folder's row

        bool operator== (const Row& o) const
        {
            return kind == o.kind && label == o.label && name == o.name && path == o.path && index == o.index
                && inFolder == o.inFolder && open == o.open;
        }
    };

    static constexpr int rowHeight = 34;
    static constexpr int maxWidth = 300;

    // Where everything sits in a drawer w wide and h high (half-open
    // rectangles, in the drawer's own pixels).
    struct L
    {
        juce::Rectangle<int> header, title, pinButton, searchFrame, searchBox, list, bottomStrip, saveButton,
            folderButton;
        int wPrime = 0;  // the width minus the right hairline
        int e = 0;       // the inner width of the framed bands
        int hdr = 0, srch = 0, bot = 0;
        int listTop = 0, listH = 0, botTop = 0;

        static L of (int w, int h);
        // The row under a point, or -1 (rows of `rowCount`, list scrolled by `scroll`).
        int rowAt (juce::Point<int> p, int rowCount, int scroll) const;
        // The top of row i on screen.
        int rowTop (int i, int scroll) const { return listTop + rowHeight * i - scroll; }
    };

    // The rows of a layout tree: with an empty (trimmed) search, the top-level
    // presets, then every folder depth first, only the folder at `openPath`
    // listing its presets under its row; while searching, the presets of the
    // whole layout whose upper-cased names hold the upper-cased search (at
    // most `presetCount` candidates), and no folders.
    static std::vector<Row> buildRows (const core::PresetFolder& root, const std::vector<int>& openPath,
                                       const juce::String& search, int presetCount);
    // The path of the first folder (depth first, below `folder`) that lists
    // `name`, into `found`; false, leaving `found` alone, when none does.
    static bool findGroupOf (const core::PresetFolder& folder, std::vector<int> path, const juce::String& name,
                             std::vector<int>& found);
    // The folder a path leads to, or null when an index is out of range.
    static core::PresetFolder* resolve (core::PresetFolder& root, const std::vector<int>& path);

    PresetDrawer (core::PresetManager& library, Hooks hooks);
    ~PresetDrawer() override;

    // Opens (slides down) or closes (slides up) the drawer.
    void setShown (bool show);
    // Bounds, alpha and slide offset from `area` and `openness`.
    void applyPlacement();

    // One timer tick: slide, coast, drag auto-scroll. The timer calls it;
    // tests drive it by hand.
    void tick();

    // Pointer input in the drawer's pixels, with the event's time in
    // milliseconds (mouse events come through these).
    void pointerMove (juce::Point<int> p);
    void pointerExit();
    void pointerDown (juce::Point<int> p, double timeMs);
    void pointerDrag (juce::Point<int> p, double timeMs);
    void pointerUp (juce::Point<int> p);
    void wheel (float deltaY);
    // A press anywhere on the desktop (the global listener's): closes the
    // drawer unless it is pinned, the press is inside it, or on the slot.
    void outsidePress (const juce::Component* eventComponent, juce::Point<int> screenPos);

    // The notices above the list: the layout that could not be read, then
    // each preset file that could not be read (each until it is tapped).
    juce::StringArray notices() const;

    // The row icon under a point: 0 none, 1 grip, 2 pencil, 3 bin.
    int actionAt (const L& l, juce::Point<int> p, int row) const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override { tick(); }

    // What the drawer shows (read by the editor and the tests).
    const std::vector<Row>& getRows() const { return rows; }
    const std::vector<int>& getOpenPath() const { return openPath; }
    int getScroll() const { return scroll; }
    int getMaxScroll() const { return maxScroll; }
    bool isPinned() const { return pinned; }
    bool isFlinging() const { return flinging; }
    float getVelocity() const { return velocity; }
    float getOpenness() const { return openness; }
    int getEditKind() const { return editKind; }
    int getEditRow() const { return editRow; }
    const juce::String& getEditError() const { return editError; }
    int getConfirmRow() const { return confirmRow; }
    int getConfirmKind() const { return confirmKind; }
    // What the confirmation row asks ("DELETE SOFT RAIN?").
    juce::String confirmQuestion() const;
    int getDragState() const { return dragState; }
    int getDropTarget() const { return dropTarget; }
    int getHoverRow() const { return hoverRow; }
    juce::TextEditor& getSearchField() { return searchField; }
    juce::TextEditor& getEditField() { return editField; }
    L layout() const { return L::of (getWidth(), getHeight()); }

    // Written by the host: the space it allows and the slot's bounds, both
    // in the parent's coordinates.
    juce::Rectangle<int> area, anchor;
    // 1 while asked to show, 0 while asked to hide: open while above 0.5.
    float showTarget = 0.0f;

private:
    class OutsideTapListener : public juce::MouseListener
    {
    public:
        explicit OutsideTapListener (PresetDrawer& d) : drawer (d) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        PresetDrawer& drawer;
    };

    void rebuild();
    void activateRow (Row row);
    void clampScroll();
    void applyOpenness();
    bool isOpen() const { return showTarget > 0.5f; }
    void closeIfShown();
    int dropTargetAt (juce::Point<int> p) const;
    juce::String searchText() const { return searchField.getText().trim(); }

    // Editing (PresetDrawerEdit.cpp).
    void beginEdit (EditKind kind, int row, const juce::String& text);
    void startRename (int row);
    void startConfirm (int row);
    void startNew (EditKind kind);
    void commitEdit();
    void closeEdit();
    // closeEdit, then the placeholder goes when the edit was a new entry.
    void abandonEdit();
    void updateEditBounds();
    void deleteConfirmed();
    // The answer "no" to a confirmation: a replace goes back to the name.
    void confirmDeclined();
    void startDrag (int row, juce::Point<int> p);
    void drop (juce::Point<int> p);
    static void styleField (juce::TextEditor&);

    // Painting (PresetDrawerPaint.cpp).
    void paintRow (juce::Graphics&, const L&, int i);
    void paintIcons (juce::Graphics&, int row, int t, bool grip);
    void paintButton (juce::Graphics&, juce::Rectangle<int> r, const juce::String& text, bool hot);
    bool rowShowsIcons (int i) const;

    core::PresetManager& manager;
    Hooks hooks;
    juce::TextEditor searchField;
    juce::TextEditor editField;
    OutsideTapListener tapListener { *this };
    std::vector<Row> rows;
    std::vector<int> openPath;
    int scroll = 0;
    int maxScroll = 0;
    int scrollAtPress = 0;
    juce::Point<int> pressPos;
    bool moved = false;
    bool flinging = false;
    bool pressStoppedFling = false;
    float velocity = 0.0f; // px per ms, positive as `scroll` grows
    float flingPos = 0.0f;
    int64_t lastDragTime = 0;
    bool pressing = false;
    int hoverButton = 0; // 1 PIN, 2 "+ SAVE", 3 "+ FOLDER"
    int hoverRow = -1;
    int hoverAction = 0;
    bool pinned = false;
    EditKind editKind = none;
    int editRow = -1;
    juce::String editOriginalName;
    std::vector<int> editPath;
    juce::String editError;
    bool closingEdit = false;
    int confirmRow = -1;
    int confirmKind = 0; // 0 delete a preset, 1 delete a folder, 2 replace a preset by a save
    juce::String confirmName;
    std::vector<int> confirmPath;
    juce::String confirmLabel;        // the folder's label, for the question
    juce::StringArray dismissedNotices;
    int dragState = 0;
    juce::String dragName;
    juce::Point<int> dragPos;
    int dropTarget = -1;
    float openness = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDrawer)
};
} // namespace core::ui
