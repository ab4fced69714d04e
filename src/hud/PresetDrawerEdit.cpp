// The preset drawer's inline editing (new preset, new folder, renames), the
// two-step deletion and replacing (the confirmation row names the preset or
// folder) and the dragging of presets between lists (message thread). Every
// typed name passes the library's name check, the shared safe-file-name
// rules: a refused name stays in the field with the reason beside it, and
// nothing is written. The library writes its own files.
#include "hud/PresetDrawer.h"

#include "hud/HudTheme.h"

#include <algorithm>
#include <cmath>

namespace core::ui
{
using Hud = core::HudTheme::Col;

namespace
{
// Why a typed preset or folder name cannot be used, or empty when it can.
// Folder names are checked as strictly as preset names: they carry no file
// of their own, but a path label joins them with " / ".
juce::String nameProblem (const juce::String& name)
{
    return core::PresetManager::describe (core::PresetManager::checkName (name));
}
} // namespace

//==============================================================================
// Icons

int PresetDrawer::actionAt (const L& l, juce::Point<int> p, int i) const
{
    if (editKind != none || i < 0 || confirmRow >= 0 || i >= (int) rows.size())
        return 0;
    const auto& row = rows[(size_t) i];
    if (row.kind == Row::placeholder || row.kind == Row::notice)
        return 0;
    if (i != hoverRow)
    {
        const bool openFolder = row.kind == Row::folder && row.open;
        const bool current = row.kind == Row::preset && row.name == manager.getCurrentName();
        if (! openFolder && ! current)
            return 0;
    }
    const int r = l.wPrime;
    const int t = l.rowTop (i, scroll);
    if (p.y < t + 7 || p.y >= t + 27)
        return 0;
    if (p.x >= r - 32 && p.x < r - 12)
        return 3;
    if (p.x >= r - 56 && p.x < r - 36)
        return 2;
    if (row.kind == Row::preset && searchText().isEmpty() && p.x >= r - 80 && p.x < r - 60)
        return 1;
    return 0;
}

//==============================================================================
// Edits

void PresetDrawer::styleField (juce::TextEditor& field)
{
    field.setMultiLine (false, false);
    field.setReturnKeyStartsNewLine (false);
    field.setFont (core::HudTheme::monoFont (13.0f));
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, Hud::fg);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::highlightColourId, Hud::accentSoft);
    field.setColour (juce::CaretComponent::caretColourId, Hud::accent);
}

void PresetDrawer::beginEdit (EditKind kind, int row, const juce::String& text)
{
    confirmRow = -1;
    editKind = kind;
    editRow = row;
    editError.clear();
    editField.setText (text, false);
    editField.setVisible (true);
    updateEditBounds();

    const auto l = layout();
    const int t = l.rowTop (row, scroll);
    if (t < l.listTop)
        scroll -= l.listTop - t;
    else if (t + rowHeight > l.listTop + l.listH)
        scroll += t + rowHeight - (l.listTop + l.listH);
    scroll = juce::jlimit (0, maxScroll, scroll);
    updateEditBounds();

    if (editField.isShowing())
        editField.grabKeyboardFocus();
    editField.selectAll();
    repaint();
}

void PresetDrawer::updateEditBounds()
{
    if (editKind == none || editRow < 0)
        return;
    const auto l = layout();
    const bool indented = editRow < (int) rows.size() && rows[(size_t) editRow].inFolder;
    const int x = editKind == renameFolder ? 28 : indented ? 30 : 12;
    // A message keeps room for itself at the right: 92 pixels, more for a
    // longer one.
    const int reserve = editError.isEmpty() ? 12
                                            : std::max (92, (int) std::ceil (core::HudTheme::monoFont (9.5f, true).getStringWidthFloat (editError)) + 24);
    const int w = std::max (0, l.wPrime - x) - reserve;
    editField.setBounds (x, l.rowTop (editRow, scroll) + 4, std::max (0, w), 26);
}

void PresetDrawer::startRename (int i)
{
    const auto row = rows[(size_t) i];
    if (row.kind == Row::preset)
    {
        editOriginalName = row.name;
        beginEdit (renamePreset, i, row.name);
    }
    else if (row.kind == Row::folder)
    {
        editPath = row.path;
        const int cut = row.label.lastIndexOf (" / ");
        beginEdit (renameFolder, i, cut < 0 ? row.label : row.label.substring (cut + 3));
    }
}

void PresetDrawer::startConfirm (int i)
{
    const auto& row = rows[(size_t) i];
    confirmRow = i;
    confirmKind = row.kind;
    confirmName = row.name;
    confirmPath = row.path;
    confirmLabel = row.label;
    repaint();
}

juce::String PresetDrawer::confirmQuestion() const
{
    if (confirmRow < 0)
        return {};
    const auto what = core::PresetManager::printable (confirmKind == Row::folder ? confirmLabel : confirmName);
    return (confirmKind == 2 ? "REPLACE " : "DELETE ") + what.toUpperCase() + "?";
}

void PresetDrawer::confirmDeclined()
{
    const bool replacing = confirmKind == 2;
    const int row = confirmRow;
    confirmRow = -1;
    if (replacing && row >= 0 && row < (int) rows.size())
    {
        // Back to the name, to change it.
        const auto name = confirmName;
        editPath = confirmPath;
        beginEdit (newPreset, row, name);
        return;
    }
    repaint();
}

void PresetDrawer::startNew (EditKind kind)
{
    if (searchText().isNotEmpty())
    {
        searchField.setText ({}, false);
        rebuild();
    }

    Row placeholder;
    placeholder.kind = Row::placeholder;
    placeholder.inFolder = kind == newPreset && ! openPath.empty();

    // Where the new entry will appear: after the top-level presets, or after
    // the open folder's presets.
    const auto isFolder = [] (const Row& r) { return r.kind == Row::folder; };
    auto at = std::find_if (rows.begin(), rows.end(), isFolder);
    if (! openPath.empty())
    {
        at = std::find_if (rows.begin(), rows.end(), [] (const Row& r) { return r.kind == Row::folder && r.open; });
        if (at != rows.end())
            at = std::find_if (at + 1, rows.end(),
                               [] (const Row& r) { return ! (r.kind == Row::preset && r.inFolder); });
    }
    const int k = (int) (at - rows.begin());
    rows.insert (rows.begin() + k, placeholder);
    clampScroll();
    editPath = openPath;

    if (kind == newPreset)
    {
        const auto current = manager.getCurrentName();
        beginEdit (newPreset, k, current.isNotEmpty() ? current : juce::String ("My Preset"));
    }
    else
    {
        beginEdit (newFolder, k, "New Folder");
    }
}

void PresetDrawer::closeEdit()
{
    closingEdit = true;
    editField.setVisible (false);
    editKind = none;
    editRow = -1;
    editError.clear();
    closingEdit = false;
}

void PresetDrawer::abandonEdit()
{
    if (editKind == none)
        return;
    const auto closed = editKind;
    closeEdit();
    if (closed == newPreset || closed == newFolder)
        rebuild();
    repaint();
}

void PresetDrawer::commitEdit()
{
    const auto t = editField.getText().trim();
    const auto kind = editKind;
    if (kind == none)
        return;

    // A rename to the name the preset already has changes nothing.
    const bool unchangedName = kind == renamePreset && t == editOriginalName;
    juce::String problem = unchangedName ? juce::String() : nameProblem (t);

    bool renamed = false;
    if (problem.isEmpty())
    {
        if (kind == newPreset)
        {
            // Saving over a preset asks first (another instance's new
            // presets count too).
            manager.refresh();
            if (manager.hasPreset (t) && manager.getState)
            {
                const int row = editRow;
                closeEdit();
                confirmRow = row;
                confirmKind = 2;
                confirmName = t;
                confirmPath = editPath;
                confirmLabel.clear();
                repaint();
                return;
            }
            const auto result = manager.saveCurrentAs (t, resolve (manager.root, editPath));
            // Only the name can be refused here; without a state to capture
            // the save stores nothing and still counts as done.
            if (result != core::PresetManager::NameResult::noState)
                problem = core::PresetManager::describe (result);
        }
        else if (kind == renamePreset && ! unchangedName)
        {
            // A preset that is gone meanwhile is renamed nowhere.
            const auto result = manager.renamePreset (editOriginalName, t);
            renamed = result == core::PresetManager::NameResult::ok;
            if (result != core::PresetManager::NameResult::notFound)
                problem = core::PresetManager::describe (result);
        }
    }
    if (problem.isNotEmpty())
    {
        editError = problem;
        updateEditBounds();
        repaint();
        return;
    }

    const auto oldName = editOriginalName;
    closeEdit();
    switch (kind)
    {
        case newPreset:
            if (hooks.onPresetLoaded)
                hooks.onPresetLoaded();
            break;
        case renamePreset:
            if (renamed && hooks.onPresetRenamed)
                hooks.onPresetRenamed (oldName, t);
            break;
        case renameFolder:
            if (! editPath.empty())
                if (auto* folder = resolve (manager.root, editPath))
                {
                    folder->name = t;
                    manager.saveLayout();
                }
            break;
        case newFolder:
            if (auto* folder = resolve (manager.root, editPath))
            {
                core::PresetFolder f;
                f.name = t;
                f.expanded = true;
                folder->children.push_back (std::move (f));
                manager.saveLayout();
            }
            break;
        case none:
            break;
    }
    rebuild();
    repaint();
}

//==============================================================================
// Deleting

void PresetDrawer::deleteConfirmed()
{
    // Copies: the row list and these fields change below.
    const int kind = confirmKind;
    const auto name = confirmName;
    const auto path = confirmPath;

    if (kind == 2)
    {
        manager.saveCurrentAs (name, resolve (manager.root, path));
        if (hooks.onPresetLoaded)
            hooks.onPresetLoaded();
        return;
    }

    if (kind == Row::preset)
    {
        const auto at = std::find_if (manager.presets.begin(), manager.presets.end(),
                                      [&] (const core::Preset& p) { return p.name == name; });
        if (at == manager.presets.end())
            return;
        const int erased = (int) (at - manager.presets.begin());
        manager.presets.erase (at);
        // The current preset stays current: it moves up with the others, or
        // there is none when it was the one erased.
        if (erased < manager.currentIndex)
            --manager.currentIndex;
        else if (erased == manager.currentIndex)
            manager.currentIndex = -1;
        core::PresetManager::removeNameFromTree (manager.root, name);
        manager.saveUserPresets();
        manager.saveLayout();
        return;
    }

    if (kind == Row::folder)
    {
        openPath.clear();
        if (path.empty())
            return;
        auto* parent = resolve (manager.root, { path.begin(), path.end() - 1 });
        const int k = path.back();
        if (parent == nullptr || k < 0 || k >= (int) parent->children.size())
            return;
        // Out of the parent's list first: its contents then go into lists
        // that nothing refers into.
        auto gone = std::move (parent->children[(size_t) k]);
        parent->children.erase (parent->children.begin() + k);
        parent->refs.insert (parent->refs.end(), gone.refs.begin(), gone.refs.end());
        for (auto& child : gone.children)
            parent->children.push_back (std::move (child));
        manager.saveUserPresets();
        manager.saveLayout();
    }
}

//==============================================================================
// Dragging

void PresetDrawer::startDrag (int row, juce::Point<int> p)
{
    dragState = 1;
    dragName = rows[(size_t) row].name;
    dragPos = p;
    dropTarget = -1;
    repaint();
}

void PresetDrawer::drop (juce::Point<int> p)
{
    const auto name = dragName;
    bool move = name.isNotEmpty();
    std::vector<int> targetPath;
    int position = 0;
    bool atEnd = true;

    const auto l = layout();
    if (move)
        if (const int r = l.rowAt (p, (int) rows.size(), scroll); r >= 0)
        {
            const auto& row = rows[(size_t) r];
            if (row.kind == Row::placeholder || row.kind == Row::notice || (row.kind == Row::preset && row.name == name))
                move = false;
            else
            {
                targetPath = row.path;
                atEnd = row.kind == Row::folder;
                position = row.index;
            }
        }

    if (move)
    {
        // The place is taken before the removal: a preset dropped on a row
        // below its own lands after it, one dropped above lands before it.
        core::PresetManager::removeNameFromTree (manager.root, name);
        auto* folder = resolve (manager.root, targetPath);
        if (folder == nullptr)
            folder = &manager.root;
        const int size = (int) folder->refs.size();
        const int at = atEnd ? size : juce::jlimit (0, size, position);
        folder->refs.insert (folder->refs.begin() + at, name);
        manager.saveLayout();
        rebuild();
    }

    dragState = 0;
    dropTarget = -1;
    repaint();
}
} // namespace core::ui
