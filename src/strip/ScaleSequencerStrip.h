#pragma once

// The scale-sequence strip: the band at the foot of the window that shows
// the scale sequence as a row of boxes whose widths follow their lengths,
// and edits it. A tap selects a segment (and opens its editor where the
// host shows popups), dragging a box's right edge changes its length, "+"
// appends a segment, and the header's pill opens the tuning-system popup.
//
// The strip knows nothing of the processor: everything outside itself goes
// through `hooks`, which its owner fills (an empty hook turns its feature off
// or takes a fixed default, never an error). It edits a local copy of the
// sequence and pushes it back whole through setConfig. The host refreshes
// that copy and the playhead on every tick (refresh); while an edge drag is
// in progress the refresh leaves the copy alone, so the drag's result is
// what reaches the processor on release.
//
// Message thread only. Popups handed to showPopup belong to the host from
// then on; the strip only watches them (safe pointers), and closing goes
// through hidePopup.

#include "hud/HudLookAndFeel.h"
#include "hud/HudTheme.h"
#include "hud/PixelLayer.h"
#include "music/ScaleSequence.h"
#include "strip/ChordSettings.h"
#include "strip/StripGeometry.h"
#include "strip/StripGestures.h"
#include "strip/TuningImportChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace core
{
class ChordSettingsPopup;
class TuningSystemPopup;

class ScaleSequencerStrip : public juce::Component
{
public:
    class SegmentEditor;

    // True when a degree of a system with the given number of steps sounds
    // now, with its colour and level 0..1.
    using DegreeLitFn = std::function<bool (int degree, int steps, juce::Colour&, float&)>;

    struct Hooks
    {
        std::function<ScaleSequencerConfig()> getConfig;
        std::function<void (const ScaleSequencerConfig&)> setConfig;
        std::function<double()> getPositionBars;
        std::function<bool()> isRunning;
        std::function<juce::Colour (int segment)> segmentColour;
        std::function<bool (int pitchClass, juce::Colour&, float&)> isNoteLit;
        std::function<int()> getSystemIndex;
        std::function<void (int)> setSystemIndex;
        std::function<void()> importTuning;
        DegreeLitFn isDegreeLit;
        // Shows a popup over the host near `anchor` (strip coordinates). The
        // host takes the popup over and deletes it when it closes.
        std::function<void (juce::Component* popup, juce::Rectangle<int> anchor)> showPopup;
        // Closes the popup layer (the host deletes the strip's popups and
        // tells the strip when, through popupClosed).
        std::function<void()> hidePopup;
        std::function<ChordSettings()> getChordSettings;
        std::function<void (const ChordSettings&)> setChordSettings;
        std::function<void()> chordZoneClicked;
        // Changes the modes of user system `system` where the owner's scale
        // state is safe from its audio thread: runs `edit` (which adds or
        // removes a scale of the registered system) and, when it succeeded
        // and removed mode `removedMode` (-1 for an addition), renumbers the
        // modes the owner holds for that system, all under one lock. Returns
        // what `edit` returned. Unbound: the edit runs alone.
        std::function<bool (int system, int removedMode, const std::function<bool()>& edit)> editUserModes;
    };

    // `clock` gives the high-resolution millisecond counter (tests give
    // their own).
    explicit ScaleSequencerStrip (std::function<double()> clock = {});
    ~ScaleSequencerStrip() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The pointer by position, input-source index and time (the mouse
    // overrides come here).
    void pointerMove (juce::Point<float> pos);
    void pointerDown (juce::Point<float> pos, int source, double nowMs);
    void pointerDrag (juce::Point<float> pos, int source);
    void pointerUp (int source);

    // The host's tick: the copy of the sequence from getConfig (not during
    // an edge drag), the playhead, the playing segment and its flash, which
    // fades by 0.85 a tick; then a repaint.
    void refresh();

    // The "+" button's action: a copy of the last segment (or a default)
    // appended, unless 16 exist, and pushed.
    void addSegment();

    // Box of segment i in strip coordinates (empty when there is none).
    juce::Rectangle<float> getSegmentBounds (int i) const;

    // Popups. openPopup hands a popup of the strip to showPopup with an
    // anchor and watches it as the segment editor, the tuning popup or the
    // chord popup (opening one closes the segment editor first); without
    // showPopup no popup opens and the popup is deleted. Returns whether it
    // opened.
    enum class PopupKind
    {
        segmentEditor,
        tuning,
        chord
    };
    bool openPopup (std::unique_ptr<juce::Component> popup, PopupKind kind, juce::Rectangle<int> anchor);
    bool isPopupOpen (PopupKind kind) const;
    // Closes the segment editor (and with it the popup layer); nothing when
    // it is not open.
    void hideSegmentEditor();
    // Open the segment editor on segment i, the tuning-system popup (over
    // the tuning pill) and the chord popup (only with the chord hooks).
    void showSegmentEditor (int i);
    void showTuningPopup();
    void showChordPopup();
    // A popup of the strip closed at `ms`: presses are ignored for 300 ms.
    void popupClosed (double ms);
    // Closes every popup of the strip: through hidePopup, or, without one,
    // the strip takes them off the host's window itself.
    void closePopups();

    // The open popups (null when closed).
    SegmentEditor* getSegmentEditor() const;
    TuningSystemPopup* getTuningPopup() const;
    ChordSettingsPopup* getChordPopup() const;

    // The tuning popup's actions: a system picked, the import row chosen,
    // and the import's result (a system index, negative when nothing was
    // imported).
    void pickSystem (int systemIndex);
    void importFromPopup();
    void importResult (int systemIndex);

    // The segment editor's actions on segment i and user system s: the
    // edited segment, its deletion, a custom degree mask saved as a mode of
    // s (its index, or -1), and mode a of s deleted.
    void segmentEdited (int i, const ScaleSequenceSegment& values);
    void deleteSegment (int i);
    int saveMode (int s, int root, uint64_t mask);
    void deleteMode (int s, int a);

    // The degree strip of a segment (and of the segment editor's mask row):
    // one cell per degree, as wide as its step in cents, the scale's degrees
    // filled in colour C (the root brighter, marked in M), the others dark
    // (the lit cells are drawn over it by drawLitDegrees).
    static void drawDegreeStrip (juce::Graphics& g, juce::Rectangle<float> r, int systemIndex, int root, int scale,
                                 juce::Colour c, bool hasCustomDegreeMask,
                                 uint64_t customDegreeMask, juce::Colour marker);

    // The colour of segment i: the hook's, else the strip accent turned i/16
    // of a turn, 30 % less saturated and 20 % darker.
    juce::Colour colourOf (int i) const;
    static juce::Colour derivedColour (juce::Colour accent, int i);

    // The label of a segment: root, short scale name and "*" for a custom
    // mask; the bar count text.
    static juce::String labelOf (const ScaleSequenceSegment& s, int systemIndex);
    static juce::String barText (int lengthBars);

    int systemIndex() const { return hooks.getSystemIndex ? hooks.getSystemIndex() : 0; }
    const strip::Gestures& gestures() const { return model; }

    Hooks hooks;
    CoreTheme theme = CoreTheme::dark();
    ScaleSequencerConfig config;
    float playheadPhase = -1.0f;
    int currentSegment = -1;
    float segmentFlash = 0.0f;

    // The header's zones as the last paint left them.
    juce::Rectangle<int> tuningZone, chordModeZone, chordSummaryZone;

    juce::TextButton& getAddButton() { return addButton; }

private:
    // A new tuning system for the instrument and the strip's copy.
    void adoptSystem (int systemIndex);
    double nowMs() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }
    const juce::Component::SafePointer<juce::Component>& slotOf (PopupKind kind) const;
    juce::Component::SafePointer<juce::Component>& slotOf (PopupKind kind);
    void carryOut (strip::Gestures::PressResult result);
    bool editModes (int s, int removedMode, const std::function<bool()>& edit);
    void paintHeader (juce::Graphics& g, int w);
    void paintSegments (juce::Graphics& g, int w, int h);
    void paintKeyboard (juce::Graphics& g, int i, float x, float y0, float sw, float lh, float ih, juce::Colour col);

    // What changes only with the size, the scale, the colours, the sequence,
    // the system and the selection (the ground, the header, the boxes with
    // their keys, cells and labels) is drawn once into `still` at device
    // pixels and copied; the black keys again into `blackKeys`, to lay back
    // over a white key lit in front of them. The lit notes, the playhead
    // and the flash are drawn over it live.
    halc::PixelLayer still, blackKeys;
    juce::Rectangle<int> stillZones[3]; // the header's zones the still picture left
    uint64_t stillKey (int w, int h, juce::Point<float> fraction) const;
    void paintLive (juce::Graphics& g, int w, int h, juce::Point<float> at);
    // The black keys of segment i's keyboard and its root's marker on a
    // black key; the marker alone; the notes lit now (the playing segment).
    void paintBlackKeys (juce::Graphics& g, int i, const strip::Keyboard& kb, juce::Colour col);
    void paintRootMarker (juce::Graphics& g, int i, const strip::Keyboard& kb);
    void paintLitKeys (juce::Graphics& g, int i, const strip::Keyboard& kb, juce::Point<float> at);
    // Lights the degree cells of `r` that `lit` says sound now, the root's
    // marker over them (drawn over drawDegreeStrip's cells).
    static void drawLitDegrees (juce::Graphics& g, juce::Rectangle<float> r, int systemIndex, int root,
                                const DegreeLitFn& lit, juce::Colour marker);

    std::function<double()> clock;
    strip::Gestures model;
    HudTheme::LookAndFeel hudLookAndFeel;
    juce::TextButton addButton { "+" };
    juce::Component::SafePointer<juce::Component> segmentEditor, tuningPopup, chordPopup;
    TuningImportChooser chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleSequencerStrip)
};
} // namespace core
