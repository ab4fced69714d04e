#pragma once

// The editor's one dialog: a "Settings" tab (the theme chooser), an "About"
// tab (name, version, quick-start tips, key features) and a Close button,
// all in the HUD look. The dialog window that shows it owns it; nothing of
// it outlives a closing.
//
// Message thread only.

#include "hud/HudLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace core
{
// What the About tab shows.
struct AppInfo
{
    juce::String name;
    juce::String version;
    juce::StringArray tips;
    juce::StringArray features;
};

class AboutTab : public juce::Component
{
public:
    explicit AboutTab (AppInfo info);
    ~AboutTab() override;

    const AppInfo& getInfo() const { return info; }

    // The list text size for a tab of this size: the largest of 16, 15.5,
    // ... 10 at which both lists fit above the lower rule, else 9.5.
    float listSize (int width, int height) const;

    // Lays the two lists out at size `f` in a column `area.getWidth()` wide
    // (its position is fixed), drawing them when given a context; returns
    // the height they take.
    int flowLists (juce::Graphics* g, juce::Rectangle<int> area, float f) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    AppInfo info;

    JUCE_DECLARE_NON_COPYABLE (AboutTab)
};

class SettingsAboutDialog : public juce::Component
{
public:
    static constexpr int width = 600, height = 700;

    // Takes the two pages (a missing one gets no tab) and builds the chrome.
    SettingsAboutDialog (std::unique_ptr<juce::Component> settings, std::unique_ptr<juce::Component> about);
    ~SettingsAboutDialog() override;

    // Makes the tab of this name current (nothing when there is none).
    void openOnTab (const juce::String& name);
    // Closes the dialog window holding the dialog, as its close button would.
    void close();

    juce::TabbedComponent& getTabs() { return tabs; }
    juce::TextButton& getCloseButton() { return closeButton; }
    juce::Component* getSettingsPage() const { return settingsContent.get(); }
    juce::Component* getAboutPage() const { return aboutContent.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void finishTabsAndChrome();

    HudTheme::LookAndFeel lookAndFeel;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    std::unique_ptr<juce::Component> settingsContent;
    std::unique_ptr<juce::Component> aboutContent;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (SettingsAboutDialog)
};
} // namespace core
