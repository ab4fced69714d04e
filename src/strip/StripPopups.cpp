// The strip's popups (message thread): handing them to the host, closing
// them, and what their callbacks do to the strip's sequence, the musical
// system and the user tunings.
//
// A popup's callback may close the popup, and a host may delete it inside
// that call, destroying the callback's own closure. So every callback below
// only calls one member function of the strip (the strip pointer is read
// before the call) and reads nothing of its closure afterwards; and each of
// these functions touches only the strip, behind a safe pointer, once a
// popup may have closed.
#include "strip/ScaleSequencerStrip.h"

#include "music/MusicalSystems.h"
#include "music/UserSystems.h"
#include "music/UserTuningLibrary.h"
#include "strip/ChordSettingsPopup.h"
#include "strip/SegmentEditor.h"
#include "strip/StripGeometry.h"
#include "strip/TuningSystemPopup.h"

#include <cmath>
#include <utility>

namespace core
{
namespace
{
using Safe = juce::Component::SafePointer<ScaleSequencerStrip>;

// A new system keeps the segments' roots, scales and 12-bit masks; their
// degree masks belonged to the old system's degrees.
void dropDegreeMasks (ScaleSequencerConfig& config)
{
    for (auto& s : config.segments)
    {
        s.hasCustomDegreeMask = false;
        s.customDegreeMask = 0;
    }
}

juce::Rectangle<int> nearestInt (juce::Rectangle<float> r)
{
    return { (int) std::lround (r.getX()), (int) std::lround (r.getY()), (int) std::lround (r.getWidth()),
             (int) std::lround (r.getHeight()) };
}
} // namespace

const juce::Component::SafePointer<juce::Component>& ScaleSequencerStrip::slotOf (PopupKind kind) const
{
    switch (kind)
    {
        case PopupKind::tuning: return tuningPopup;
        case PopupKind::chord: return chordPopup;
        case PopupKind::segmentEditor: break;
    }
    return segmentEditor;
}

juce::Component::SafePointer<juce::Component>& ScaleSequencerStrip::slotOf (PopupKind kind)
{
    return const_cast<juce::Component::SafePointer<juce::Component>&> (std::as_const (*this).slotOf (kind));
}

bool ScaleSequencerStrip::isPopupOpen (PopupKind kind) const
{
    const auto* popup = slotOf (kind).getComponent();
    // The host takes a closed popup off the window at once and deletes it
    // later: off the window counts as closed.
    return popup != nullptr && popup->getParentComponent() != nullptr;
}

ScaleSequencerStrip::SegmentEditor* ScaleSequencerStrip::getSegmentEditor() const
{
    return isPopupOpen (PopupKind::segmentEditor) ? dynamic_cast<SegmentEditor*> (segmentEditor.getComponent()) : nullptr;
}

TuningSystemPopup* ScaleSequencerStrip::getTuningPopup() const
{
    return isPopupOpen (PopupKind::tuning) ? dynamic_cast<TuningSystemPopup*> (tuningPopup.getComponent()) : nullptr;
}

ChordSettingsPopup* ScaleSequencerStrip::getChordPopup() const
{
    return isPopupOpen (PopupKind::chord) ? dynamic_cast<ChordSettingsPopup*> (chordPopup.getComponent()) : nullptr;
}

bool ScaleSequencerStrip::openPopup (std::unique_ptr<juce::Component> popup, PopupKind kind,
                                     juce::Rectangle<int> anchor)
{
    if (popup == nullptr || ! hooks.showPopup)
        return false;
    if (kind != PopupKind::segmentEditor)
    {
        juce::Component::SafePointer<ScaleSequencerStrip> self (this);
        hideSegmentEditor();
        if (self == nullptr)
            return false;
    }
    slotOf (kind) = popup.get();
    hooks.showPopup (popup.release(), anchor); // the host's from here on
    return true;
}

void ScaleSequencerStrip::hideSegmentEditor()
{
    if (isPopupOpen (PopupKind::segmentEditor))
        closePopups();
}

void ScaleSequencerStrip::closePopups()
{
    if (hooks.hidePopup)
    {
        hooks.hidePopup();
        return;
    }
    // A host that shows popups but never hides them: take them off its
    // window (it still owns them).
    for (auto* slot : { &segmentEditor, &tuningPopup, &chordPopup })
    {
        if (auto* c = slot->getComponent())
        {
            if (auto* parent = c->getParentComponent())
                parent->removeChildComponent (c);
            c->setVisible (false);
            model.popupClosed (nowMs());
        }
        *slot = nullptr;
    }
    repaint();
}

void ScaleSequencerStrip::popupClosed (double ms)
{
    model.popupClosed (ms);
    repaint();
}

//==============================================================================
// The segment editor

void ScaleSequencerStrip::showSegmentEditor (int i)
{
    if (i < 0 || i >= (int) config.segments.size() || ! hooks.showPopup)
        return;
    const auto& seg = config.segments[(size_t) i];
    auto editor = std::make_unique<SegmentEditor>();
    editor->rootNote = seg.rootNote;
    editor->scaleType = seg.scaleType;
    editor->customMask = seg.customMask;
    editor->hasCustomDegreeMask = seg.hasCustomDegreeMask;
    editor->customDegreeMask = seg.customDegreeMask;
    editor->lengthBars = seg.lengthBars;
    editor->barsIndex = strip::barsIndexFor (seg.lengthBars);
    editor->segmentIndex = i;
    editor->canDelete = config.segments.size() >= 2;
    editor->systemIndex = systemIndex();
    editor->setSize (SegmentEditor::width,
                     editor->userTuning() ? SegmentEditor::userTuningHeight : SegmentEditor::height);

    const Safe safe (this);
    const int s = editor->systemIndex;
    editor->onChange = [safe, i] (int root, int scale, int bars, int mask, bool hasDegrees, uint64_t degrees) {
        if (auto* strip = safe.getComponent())
            strip->segmentEdited (i, { root, scale, bars, mask, hasDegrees, degrees });
    };
    editor->onDelete = [safe, i] {
        if (auto* strip = safe.getComponent())
            strip->deleteSegment (i);
    };
    editor->onSaveMode = [safe, s] (int root, uint64_t mask) {
        auto* strip = safe.getComponent();
        return strip != nullptr ? strip->saveMode (s, root, mask) : -1;
    };
    editor->onDeleteMode = [safe, s] (int mode) {
        if (auto* strip = safe.getComponent())
            strip->deleteMode (s, mode);
    };
    openPopup (std::move (editor), PopupKind::segmentEditor, nearestInt (getSegmentBounds (i)));
}

void ScaleSequencerStrip::segmentEdited (int i, const ScaleSequenceSegment& values)
{
    if (i < 0 || i >= (int) config.segments.size())
        return;
    config.segments[(size_t) i] = values;
    if (hooks.setConfig)
        hooks.setConfig (config);
    repaint();
}

void ScaleSequencerStrip::deleteSegment (int i)
{
    if (i < 0 || i >= (int) config.segments.size() || config.segments.size() < 2)
        return;
    config.segments.erase (config.segments.begin() + i);
    const Safe self (this);
    hideSegmentEditor(); // may delete the popup whose callback called this
    if (self == nullptr)
        return;
    if (hooks.setConfig)
        hooks.setConfig (config);
    repaint();
}

bool ScaleSequencerStrip::editModes (int s, int removedMode, const std::function<bool()>& edit)
{
    return hooks.editUserModes ? hooks.editUserModes (s, removedMode, edit) : edit();
}

int ScaleSequencerStrip::saveMode (int s, int root, uint64_t mask)
{
    auto& library = UserTuningLibrary::get();
    const auto record = library.tuningOf (s);
    if (! record.has_value())
        return -1;

    // The mask rotated so the root becomes degree 0, the root found as the
    // scale manager places it (so the mode sounds what the mask sounded).
    const auto& tuning = getMusicalSystem (s).tuning;
    const int n = tuning.degreeCount < 2 ? 1 : std::min ((int) tuning.degreeCount, 64);
    const int start = rootDegree (n, tuning.refKey, root);
    UserTuning::Mode mode;
    int count = 0;
    for (int k = 0; k < n; ++k)
    {
        const int bit = (start + k) % n;
        mode.degrees[(size_t) k] = k == 0 || ((mask >> bit) & 1) != 0;
        count += mode.degrees[(size_t) k] ? 1 : 0;
    }

    // "7a", "7b", ...: the first letter no mode of the tuning uses yet.
    const auto taken = [&record] (const juce::String& shortName) {
        for (const auto& m : record->modes)
            if (m.shortName == shortName)
                return true;
        return false;
    };
    juce::String letter;
    for (char c = 'a'; c <= 'z' && letter.isEmpty(); ++c)
        if (! taken (juce::String (count) + c))
            letter = juce::String::charToString ((juce::juce_wchar) c);
    if (letter.isEmpty())
        return -1;
    mode.shortName = juce::String (count) + letter;
    mode.name = juce::String (count) + " notes (" + letter + ")";

    const int countBefore = (int) getMusicalSystem (s).scales.size();
    if (! editModes (s, -1, [&] {
            return addUserSystemMode (s, mode.name.toStdString(), mode.shortName.toStdString(), mode.degrees);
        }))
        return -1;
    library.syncModes (s); // the record follows its system and is saved
    // A segment whose index lay beyond the modes sounded the last one and
    // keeps it; only the segment that saved moves to the new mode.
    keepModesBeforeAddition (config.segments, countBefore);
    return (int) getMusicalSystem (s).scales.size() - 1;
}

void ScaleSequencerStrip::deleteMode (int s, int a)
{
    auto& library = UserTuningLibrary::get();
    const auto* entry = getUserSystemEntry (s);
    if (a < 0 || entry == nullptr || ! library.tuningOf (s).has_value())
        return;
    // A user tuning always keeps one mode.
    const int n = (int) entry->published().scales.size();
    if (a >= n || n < 2)
        return;
    if (! editModes (s, a, [s, a] { return removeUserSystemMode (s, a); }))
        return;
    library.syncModes (s);

    renumberAfterModeRemoval (config.segments, a);
    if (hooks.setConfig)
        hooks.setConfig (config);
    const Safe self (this);
    hideSegmentEditor(); // may delete the popup whose callback called this
    if (self != nullptr)
        repaint();
}

//==============================================================================
// The tuning-system popup

void ScaleSequencerStrip::showTuningPopup()
{
    if (! hooks.showPopup)
        return;
    const Safe safe (this);
    UserTuningLibrary::ensureLoaded();

    auto popup = std::make_unique<TuningSystemPopup>();
    popup->embedded = true;
    popup->theme = theme;
    popup->onImport = [safe] {
        if (auto* strip = safe.getComponent())
            strip->importFromPopup();
    };
    popup->setSize (360, popup->preferredHeight());
    popup->currentIndex = systemIndex();
    popup->onPick = [safe] (int index) {
        if (auto* strip = safe.getComponent())
            strip->pickSystem (index);
    };
    popup->onClose = [safe] {
        if (auto* strip = safe.getComponent())
            strip->closePopups();
    };
    openPopup (std::move (popup), PopupKind::tuning, tuningZone);
}

// A new tuning system: degree masks counted in the old one's steps go.
void ScaleSequencerStrip::adoptSystem (int index)
{
    if (hooks.setSystemIndex)
        hooks.setSystemIndex (index);
    dropDegreeMasks (config);
    if (hooks.setConfig)
        hooks.setConfig (config);
}

void ScaleSequencerStrip::pickSystem (int index)
{
    adoptSystem (index);
    closePopups(); // may delete the popup whose callback called this
}

void ScaleSequencerStrip::importFromPopup()
{
    closePopups(); // may delete the popup whose callback called this
    if (hooks.importTuning)
    {
        hooks.importTuning();
        return;
    }
    chooser.launch ([safe = Safe (this)] (int index) {
        if (auto* strip = safe.getComponent())
            strip->importResult (index);
    });
}

void ScaleSequencerStrip::importResult (int index)
{
    if (index < 0)
        return; // cancelled or refused: nothing changes
    adoptSystem (index);
    repaint();
}

//==============================================================================
// The chord popup

void ScaleSequencerStrip::showChordPopup()
{
    if (! (hooks.showPopup && hooks.getChordSettings && hooks.setChordSettings))
        return;
    const Safe safe (this);

    auto popup = std::make_unique<ChordSettingsPopup>();
    popup->theme = theme;
    popup->settings = hooks.getChordSettings();
    popup->onChange = [safe] (const ChordSettings& settings) {
        if (auto* strip = safe.getComponent())
        {
            if (strip->hooks.setChordSettings)
                strip->hooks.setChordSettings (settings);
            strip->repaint();
        }
    };
    popup->onClose = [safe] {
        if (auto* strip = safe.getComponent())
            strip->closePopups();
    };
    const auto anchor = ! chordSummaryZone.isEmpty() ? chordSummaryZone : chordModeZone;
    openPopup (std::move (popup), PopupKind::chord, anchor);
}
} // namespace core
