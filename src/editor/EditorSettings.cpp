// The settings and about dialog as the editor opens it, and the theme pick
// it reports (message thread).
#include "editor/PluginEditor.h"

#include "editor/SettingsDialog.h"
#include "hud/DialogZoom.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "hud/ThemesPanel.h"

namespace
{
// Built afresh for each opening of the dialog. The name also makes up the window's title, "Halcyra
// Settings".
core::AppInfo halcyraInfo()
{
    core::AppInfo info;
    info.name = "Halcyra";
    info.version = "0.1.0";
    info.tips = {
        "Press PLAY - the world is already weathering, you just let it reach your ears",
        "Drag a dot in a rail box to steer that layer: wind, rain, insects, water, horizon",
        "Grab the field to hold the weather; drag to scrub it, fling it to throw it",
        "The NOW line is what you hear; right of it is the 5 s coming toward you",
        "Set the key and scale on the strip at the bottom",
        "Route any layer to MIDI or OSC on the MIDI/OSC page",
        "Save the world you like with Presets",
    };
    info.features = {
        "Five weather generators: wind + thunder, rain, insects, water, horizon",
        "A scrolling time-field you can grab, scrub, stretch and fling",
        "Scale sequencer with per-segment scales and tuning systems",
        "Per-layer MIDI notes and OSC output (MIDI/OSC page)",
        "Deterministic seeds: the same world every time you reroll back to it",
        "World themes (Settings tab)",
    };
    return info;
}
} // namespace

// Builds the dialog from the inside out: the themes panel and the about tab go into the dialog,
// which goes into a zoom wrapper if it needs one, and the window takes the result.
void HalcyraEditor::openSettingsDialog()
{
    const auto info = halcyraInfo();

    // The callback has to be set before the panel moves into the dialog, because this pointer is
    // null from then on.
    auto panel = std::make_unique<halc::ThemesPanel>();
    // The dialog can outlive the editor inside a host: a pick then does nothing.
    panel->onThemeChosen = [editor = juce::Component::SafePointer<HalcyraEditor> (this)] (const halc::Theme& theme) {
        if (editor != nullptr)
            editor->applyThemePick (theme);
    };

    auto dialog = std::make_unique<core::SettingsAboutDialog> (std::move (panel),
                                                               std::make_unique<core::AboutTab> (info));
    dialog->setSize (core::SettingsAboutDialog::width, core::SettingsAboutDialog::height);

    const float zoom = core::ui::dialogZoomFor (&content, dialog->getWidth(), dialog->getHeight());
    // The size and the zoom are read before this move, which leaves dialog empty. As a plain
    // Component pointer, shown can hold either the bare dialog or the wrapper around it.
    std::unique_ptr<juce::Component> shown = std::move (dialog);
    if (zoom > 1.0f)
        shown = std::make_unique<core::ui::ZoomedDialogContent> (std::move (shown), zoom);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = info.name + " Settings";
    options.dialogBackgroundColour = core::HudTheme::Col::bg;
    // setOwned takes a raw pointer and deletes it later, so release gives up ownership here.
    options.content.setOwned (shown.release());
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    // Returns at once; the window deletes itself and its content when it is closed.
    options.launchAsync();
}

void HalcyraEditor::applyThemePick (const halc::Theme& theme)
{
    // The palette changes first, so that the look-and-feel change and the repaint below already
    // find the new colours.
    halc::Col::apply (theme);
    // A failed write leaves the earlier file; the theme still applies here.
    (void) halc::Theme::store (theme);
    followTheme();
    sendLookAndFeelChange();
    repaint();
}
