#pragma once

// The instrument's window. Every view lives in one child, `content`, laid
// out in design units (1200 x 700 unless OL_UITEST_BASE says otherwise) and
// scaled to the window as a whole. The areas of the layout are named
// children; the views that fill them come one by one.
//
// Message thread only. The editor reads the processor through its public
// surface; the transport button stores the run flag's negation with one
// atomic exchange, a world pick the world asked for with another, and a
// quantise pick sets `quant` inside one change gesture.
//
// Overlays (the flyouts under the chips, the scale strip's popups) open over
// a dimming backdrop inside `content`; while one is open the field's OpenGL
// context stays detached. Whatever an overlay's own callback would delete
// (itself, its backdrop) is deleted later, from the message queue, behind a
// safe pointer to the editor.

#include "editor/EditorLayout.h"
#include "editor/FieldGuideView.h"
#include "editor/Flyout.h"
#include "editor/NowMark.h"
#include "editor/TipWindow.h"
#include "editor/TopBarChip.h"
#include "editor/ViewSelector.h"
#include "field/ControlRail.h"
#include "field/WorldCanvas.h"
#include "hud/HalcLookAndFeel.h"
#include "hud/PaintLedger.h"
#include "hud/PresetDrawer.h"
#include "hud/PresetSlot.h"
#include "strip/ScaleStripView.h"
#include "wires/WiresView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HalcyraProcessor;
namespace halc
{
struct Theme;
}

class HalcyraEditor : public juce::AudioProcessorEditor,
                      public halc::PaintLedger::Keeper,
                      private juce::Timer,
                      private juce::FocusChangeListener
{
public:
    explicit HalcyraEditor (HalcyraProcessor&);
    ~HalcyraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Full screen (standalone application only): Command+Control+F or F11.
    bool keyPressed (const juce::KeyPress&) override;
    // Installs the touch trace's listener once per process, and sets the
    // standalone window up once it is inside one: its title bar and border,
    // and full screen with the keyboard focus on the editor as soon as the
    // window shows (see refreshTick).
    void parentHierarchyChanged() override;

    // The editor's only child: the parent of every view, carrying the scale.
    class Content : public juce::Component
    {
    public:
        ~Content() override = default;
        void paint (juce::Graphics&) override;
    };

    // Covers the content behind an overlay, dims it, and closes the overlay
    // when pressed or when Escape is pressed without modifiers.
    class PopupBackdrop : public juce::Component
    {
    public:
        PopupBackdrop();
        ~PopupBackdrop() override;

        std::function<void()> onDismiss;

        // A press at `pos` by pointer `source` at `timeMs`.
        void pointerDown (juce::Point<float> pos, int source, double timeMs);

        void mouseDown (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void paint (juce::Graphics&) override;
    };

    // The product name over the seed of the world in force.
    class Wordmark : public juce::Component
    {
    public:
        Wordmark();
        ~Wordmark() override;

        std::function<int64_t()> getter;
        std::function<void()> onClick;
        int64_t seed = -1; // what paint shows

        // Reads the seed (only while `getter` is bound); repaints on a change.
        void refresh();
        // "SEED " and the seed as a signed decimal.
        static juce::String seedText (int64_t seed);
        // A release at `pos` (local, integer): calls onClick when inside.
        bool pointerUp (juce::Point<int> pos, int source, double timeMs);

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
    };

    //==========================================================================
    // Overlays and the field's OpenGL drawing

    // Open the flyout, or close it when it is open (the chips' clicks).
    void toggleWorldFlyout();
    void toggleQuantFlyout();
    // Close the flyout and its backdrop; nothing when it is not open.
    void hideWorldFlyout();
    void hideQuantFlyout();

    // Shows a popup of the scale strip over a backdrop, centred above
    // `anchor` (in the strip's coordinates). The editor takes ownership: a
    // popup already shown is replaced, and every popup it lets go of is
    // deleted later from the message queue, never inside a callback of its
    // own. A null popup is ignored.
    void showScalePopup (juce::Component* popup, juce::Rectangle<int> anchor);
    // Closes the strip's popup and its backdrop.
    void hideScalePopup();
    // The high-resolution time of the last closing of a strip popup (the
    // strip ignores its presses for a moment after it).
    double lastScalePopupCloseMs() const { return scalePopupClosedMs; }

    // Hides or shows the control rail and the scale strip; the main area
    // takes the freed space.
    void togglePanels();
    // One refresh tick: the processor mirrored into the top bar (and, while
    // the panels show, the host-follow state into the strip); and, once, the
    // standalone window's first full screen; then the timer takes the
    // window's pace (at most 30 ticks a second, never faster than the field
    // canvas). The timer calls it; tests call it by hand.
    void refreshTick();
    // The refresh timer's period in ms (0 while stopped).
    int refreshPeriod() const { return getTimerInterval(); }
    // Toggles the nearest document window's full screen; false when there
    // is none.
    bool toggleFullScreen();

    // Builds the settings and about dialog and launches it, modal and
    // asynchronous; the dialog window owns it and the editor keeps nothing
    // of it. Every call opens a new one.
    void openSettingsDialog();
    // A theme picked in that dialog: made current, stored as the machine's
    // choice (a failed write is ignored) and shown by every view at once.
    void applyThemePick (const halc::Theme& theme);

    // Shows a page in the main area: the field, the guide or the wires page.
    void setView (halc::ViewSelector::View v);
    halc::ViewSelector::View getView() const { return (halc::ViewSelector::View) view; }

    // What the window looks at (read by the tests).
    const Content& getContent() const { return content; }
    float getScale() const { return scale; }
    int getDesignWidth() const { return designWidth; }
    int getDesignHeight() const { return designHeight; }
    bool arePanelsShown() const { return panelsShown; }
    juce::TextButton& getTransportButton() { return transportButton; }
    juce::TextButton& getHideButton() { return hideButton; }
    halc::TipWindow& getTipWindow() { return *tooltips; }
    core::ui::PresetSlot& getPresetSlot() { return presetSlot; }
    core::ui::PresetDrawer& getPresetDrawer() { return *presetDrawer; }
    bool isFollowingHost() const { return scaleStrip.isFollowingHost(); }
    WorldCanvas& getCanvas() { return canvas; }
    ControlRail& getRail() { return rail; }
    ScaleStripView& getScaleStrip() { return scaleStrip; }
    WiresView& getWiresPage() { return wires; }

    // The embedded typefaces, registered by the first editor of the process.
    static void registerTypefacesOnce();

private:
    void timerCallback() override { refreshTick(); }
    void refreshTransportButton();
    // The views that cache the live palette take the theme just applied:
    // the top bar's buttons, the canvas's glow sprites, the strip's colours.
    void followTheme();
    bool runsStandalone() const;
    // The standalone window goes full screen only once it shows, so that it
    // knows the size to come back to (the size it showed at); the editor
    // takes the keyboard focus then, so the full-screen keys work before
    // anything has been clicked.
    void enterFullScreenOnceShown();
    // Focus that lands on the standalone window itself (the window manager
    // activating it, a click on its title bar) is handed to the editor: the
    // window would keep the keys from ever reaching it.
    void globalFocusChanged (juce::Component* focused) override;
    void addTopBarWidget (juce::Component& widget, const char* name);

    // A new backdrop on top of the content whose press posts `dismiss`.
    std::unique_ptr<PopupBackdrop> makeBackdrop (const char* name, void (HalcyraEditor::*dismiss)());
    // Closing without the resume: the flyout that another one replaces.
    void closeWorldFlyout (bool mayResume);
    void closeQuantFlyout (bool mayResume);
    // Whether the canvas would show OpenGL again were nothing over it.
    bool canvasFree() const;
    void pickWorld (int row);
    void pickQuant (int row);
    // Takes the strip's popup off the window and posts its deletion.
    void retireScalePopup();
    void deleteRetiredPopups();

    // The preset drawer: it is open (or opening) / close it / its area and
    // anchor under the slot, from the last layout.
    bool drawerOpen() const { return presetDrawer != nullptr && presetDrawer->showTarget > 0.5f; }
    void closeDrawer()
    {
        if (presetDrawer != nullptr)
            presetDrawer->setShown (false);
    }
    void placeDrawer();

    // The rail's hooks and the canvas's hooks that read the rail.
    void bindRail();

    // Declaration order is construction order; destruction runs backwards
    // (the pages first, the canvas and the content last).

    // What the views paint, and the pace the canvas sets for them.
    halc::PaintLedger ledger;
    halc::PaintLedger& paintLedger() noexcept override { return ledger; }

    Content content;
    float scale = 1.0f;
    int designWidth = 1200;
    int designHeight = 700;
    HalcyraProcessor& processor;

    // The field, in the main area.
    WorldCanvas canvas;
    // The parameter boxes beside it.
    ControlRail rail;
    // The scale strip panel at the foot of the main area, and the popup it
    // has open over its backdrop (popups let go of are deleted later).
    ScaleStripView scaleStrip;
    std::unique_ptr<PopupBackdrop> scaleBackdrop;
    std::unique_ptr<juce::Component> scalePopup;
    std::vector<std::unique_ptr<juce::Component>> retiredPopups;
    double scalePopupClosedMs = 0.0;

    // The current preset, stepped by its arrows.
    core::ui::PresetSlot presetSlot;
    // The preset browser that drops below the slot (hidden until opened).
    std::unique_ptr<core::ui::PresetDrawer> presetDrawer;

    halc::WorldChip worldChip;
    std::unique_ptr<PopupBackdrop> worldBackdrop;
    std::unique_ptr<halc::WorldFlyout> worldFlyout;
    halc::QuantChip quantChip;
    std::unique_ptr<PopupBackdrop> quantBackdrop;
    std::unique_ptr<halc::QuantFlyout> quantFlyout;

    // The top bar's buttons in the live palette (outlives them).
    halc::HalcLookAndFeel lookAndFeel;
    // Hides and shows the rail and the strip.
    juce::TextButton hideButton { "Hide" };
    // Starts and stops the world's sound.
    juce::TextButton transportButton { "PLAY" };

    bool panelsShown = true;
    // The standalone window was set up (once per editor).
    bool fullScreenDone = false;
    // ... and goes full screen at the first tick that finds it showing.
    bool fullScreenPending = false;
    // The full-screen keys at the standalone window itself: a key that
    // arrives while the window, not the editor, holds the focus (before the
    // focus has been handed on) still works.
    struct WindowKeys : public juce::KeyListener
    {
        explicit WindowKeys (HalcyraEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.keyPressed (key); }
        HalcyraEditor& editor;
    };
    WindowKeys windowKeys { *this };
    juce::Component::SafePointer<juce::DocumentWindow> keyWindow;

    halc::ViewSelector viewSelector;
    Wordmark wordmark;
    halc::NowMark nowMark;
    // The pages that take the main area's place while their view is chosen.
    FieldGuideView guide;
    WiresView wires;
    int view = halc::ViewSelector::field;

    // The last layout, for the overlays that open between two layouts.
    halc::EditorLayout layout;
    // Shows the widgets' tooltips; the first thing to go when the editor
    // closes, so its timer never looks under the mouse at half-destroyed
    // children.
    std::unique_ptr<halc::TipWindow> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraEditor)
};
