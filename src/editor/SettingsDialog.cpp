// The settings and about dialog (message thread): its chrome, the About
// page's fitted lists, and the close that finds the dialog window.
#include "editor/SettingsDialog.h"

#include "hud/HudTheme.h"

#include <algorithm>
#include <cmath>

namespace core
{
namespace HT = HudTheme;

namespace
{
// Builds a two-tab dialog with a Close button, and an About page that paints its text straight
// from AppInfo. The page stores no layout: each paint has listSize try text sizes through
// flowLists without a context, then calls flowLists again to draw at the size found. The dialog
// owns both pages, and the tabs only point at them.
constexpr float left = 24.0f;
constexpr float listTop = 122.0f;

juce::TextLayout wrapped (const juce::String& text, float f, float width)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::left);
    s.setLineSpacing (0.25f * f);
    s.append (text, HT::monoFont (f), HT::Col::fg.withAlpha ((juce::uint8) 0xBF));
    juce::TextLayout layout;
    layout.createLayout (s, std::max (0.0f, width));
    return layout;
}
} // namespace

AboutTab::AboutTab (AppInfo i) : info (std::move (i)) {}

AboutTab::~AboutTab() = default;

// One running y serves measuring and drawing alike, so the measured height is the drawn one. Of
// the area only the width is read, and nothing is cut off at its height.
int AboutTab::flowLists (juce::Graphics* g, juce::Rectangle<int> area, float f) const
{
    const auto c = (float) area.getWidth();
    const float number = 1.9f * f;
    float y = listTop;

    const auto heading = [&] (const char* text) {
        if (g != nullptr)
        {
            g->setColour (HT::Col::fg);
            g->setFont (HT::monoFont (1.1f * f, true));
            g->drawText (text, juce::Rectangle<float> (left, y, c, 1.6f * f), juce::Justification::topLeft, true);
        }
        // Stays outside the null check, or a measured list would come out shorter than the drawn
        // one.
        y += 2.0f * f;
    };

    const auto item = [&] (const juce::String& text, const juce::String& label) {
        // Wraps beside a label column of 1.9 f: at f 10 and a width of 542, the text gets 523.
        const auto layout = wrapped (text, f, c - number);
        if (g != nullptr)
        {
            g->setColour (HT::Col::accent);
            if (label.isNotEmpty())
            {
                g->setFont (HT::monoFont (f, true));
                g->drawText (label, juce::Rectangle<float> (left, y, number, 1.3f * f), juce::Justification::topLeft,
                             true);
            }
            else
            {
                // At f 10 the dot is 3.5 wide; the floor of 3 matters only below about 8.6.
                const float d = std::max (0.35f * f, 3.0f);
                g->fillEllipse (left + 0.3f * f, y + 0.62f * f - 0.5f * d, d, d);
            }
            layout.draw (*g, { left + number, y, std::max (0.0f, c - number), layout.getHeight() });
        }
        y += layout.getHeight() + 0.45f * f;
    };

    if (! info.tips.isEmpty())
    {
        heading ("QUICK START");
        for (int i = 0; i < info.tips.size(); ++i)
            item (info.tips[i], juce::String (i + 1) + ".");
        y += 0.8f * f;
    }
    if (! info.features.isEmpty())
    {
        heading ("KEY FEATURES");
        for (const auto& feature : info.features)
            item (feature, {});
    }
    return (int) std::lround (y - listTop);
}

float AboutTab::listSize (int width, int height) const
{
    // Must take off the same 48 as paint does, or the text would wrap differently when drawn.
    const juce::Rectangle<int> column (0, 0, std::max (width - 48, 0), 0);
    for (int halfPoints = 32; halfPoints >= 20; --halfPoints)
    {
        const float f = 0.5f * (float) halfPoints;
        // 162 is the 122 above the lists plus 40 below, which ends them 10 above the lower rule. A
        // page 600 high leaves them 438.
        if (flowLists (nullptr, column, f) <= height - 162)
            return f;
    }
    return 9.5f;
}

void AboutTab::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int c = std::max (w - 48, 0);

    g.fillAll (HT::Col::bg);

    g.setColour (HT::Col::fg);
    g.setFont (HT::monoFont (26.0f, true));
    g.drawText (info.name.toUpperCase(), 24, 16, c, 36, juce::Justification::centred, true);

    g.setColour (HT::Col::fg.withAlpha ((juce::uint8) 0xA6));
    g.setFont (HT::monoFont (12.0f));
    g.drawText ("Version " + info.version, 24, 54, c, 20, juce::Justification::centred, true);

    g.setColour (HT::Col::fgFaint);
    g.drawLine (24.0f, 106.0f, 24.0f + (float) c, 106.0f, 1.0f);

    flowLists (&g, { 24, (int) listTop, c, std::max (0, h - 162) }, listSize (w, h));

    g.setColour (HT::Col::fgFaint);
    g.drawLine (24.0f, (float) (h - 30), 24.0f + (float) c, (float) (h - 30), 1.0f);
}

void AboutTab::resized() {}

//==============================================================================
SettingsAboutDialog::SettingsAboutDialog (std::unique_ptr<juce::Component> settings,
                                          std::unique_ptr<juce::Component> about)
    : settingsContent (std::move (settings)), aboutContent (std::move (about))
{
    finishTabsAndChrome();
}

SettingsAboutDialog::~SettingsAboutDialog()
{
    // The look is a member, so it has to be detached before the members are destroyed.
    setLookAndFeel (nullptr);
}

void SettingsAboutDialog::finishTabsAndChrome()
{
    // The false leaves ownership with the unique_ptr; with true the tabs would delete the page
    // too.
    if (settingsContent != nullptr)
        tabs.addTab ("Settings", HT::Col::bg, settingsContent.get(), false);
    if (aboutContent != nullptr)
        tabs.addTab ("About", HT::Col::bg, aboutContent.get(), false);
    tabs.setOutline (0);
    resized();
    addAndMakeVisible (tabs);

    closeButton.setButtonText ("Close");
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    setLookAndFeel (&lookAndFeel);
    // Comes last because it triggers resized with the real size; the call above ran while the
    // dialog was still 0 x 0.
    setSize (width, height);
}

void SettingsAboutDialog::openOnTab (const juce::String& name)
{
    const auto names = tabs.getTabNames();
    if (const int index = names.indexOf (name); index >= 0)
        tabs.setCurrentTabIndex (index);
}

void SettingsAboutDialog::close()
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* window = dynamic_cast<juce::DialogWindow*> (p))
        {
            // This may destroy the window and the dialog with it, so return at once and touch no
            // member afterwards.
            window->closeButtonPressed();
            return;
        }
    // Reached only when no parent is a DialogWindow; without any parent, nothing happens.
    if (auto* parent = getParentComponent())
        parent->exitModalState (0);
}

void SettingsAboutDialog::paint (juce::Graphics& g)
{
    g.fillAll (HT::Col::bg);
    g.setColour (HT::Col::fgFaint);
    g.drawRect (getLocalBounds(), 1);
}

void SettingsAboutDialog::resized()
{
    // At 600 x 700 the tabs get 590 x 645 and the button lands at (250, 658), centred across the
    // dialog. The clamps keep the tab sizes from going negative.
    const int iw = std::max (getWidth() - 10, 0);
    const int th = std::max (std::max (getHeight() - 10, 0) - 45, 0);
    tabs.setBounds (5, 5, iw, th);
    closeButton.setBounds (iw / 2 - 45, th + 13, 100, 30);
}
} // namespace core
