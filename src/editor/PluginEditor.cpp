// The window's frame: the start-up theme, the embedded typefaces, the
// scaled content and its layout, and the transport button (message thread).
#include "editor/PluginEditor.h"

#include "HalcyraFontsData.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* kSelectorLabels[3] = { "FIELD", "GUIDE", "MIDI/OSC" };
} // namespace

void HalcyraEditor::registerTypefacesOnce()
{
    // Editors are built on the message thread; the registration keeps its
    // own once flag.
    core::HudTheme::detail::registerTypefaces (HalcyraFonts::IBMPlexMonoRegular_ttf,
                                               (size_t) HalcyraFonts::IBMPlexMonoRegular_ttfSize,
                                               HalcyraFonts::IBMPlexMonoBold_ttf,
                                               (size_t) HalcyraFonts::IBMPlexMonoBold_ttfSize);
}

HalcyraEditor::HalcyraEditor (HalcyraProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), canvas (p), rail (p.world, p.apvts)
{
    halc::Col::apply (halc::Theme::startup());
    registerTypefacesOnce();

    addAndMakeVisible (content);

    content.addAndMakeVisible (canvas);
    canvas.onNewWorld = [this] { processor.requestNewWorld(); };
    addArea (guide, false);
    addArea (wires, false);
    rail.setName ("rail");
    content.addAndMakeVisible (rail);
    bindRail();
    addArea (scaleStrip);
    addArea (nowMark);

    transportButton.setName ("transportButton");
    transportButton.onClick = [this] {
        processor.running.store (! processor.running.load());
        refreshTransportButton();
    };
    content.addAndMakeVisible (transportButton);
    refreshTransportButton();

    addArea (viewSelector);
    addArea (wordmark);
    addArea (worldChip);
    addArea (presetSlot);
    addArea (quantChip);
    addArea (hideButton);

    startTimer (33);

    halc::applyDesignBase (juce::SystemStats::getEnvironmentVariable ("OL_UITEST_BASE", {}), designWidth, designHeight);

    setResizable (true, true);
    setResizeLimits (640, 400, 4096, 2400);
    setSize (960, 600);
    resized();
}

HalcyraEditor::~HalcyraEditor()
{
    stopTimer();
    // The rail goes before the canvas: nothing may ask it afterwards.
    canvas.railHeldAgent = nullptr;
    canvas.railLastDragMs = nullptr;
}

void HalcyraEditor::bindRail()
{
    rail.hooks.canvasTouchCount = [this] {
        return (int) (canvas.fingers.size() + canvas.playTouches.size() + canvas.coasts.size());
    };
    rail.hooks.canvasHeight = [this] { return (float) canvas.getHeight(); };
    rail.hooks.pullAirFrames = [this] (halc::AirFrame* dest, int count) {
        return processor.copyAirFrames (dest, count);
    };
    // The ghost finger's hooks (stepGhost, paintGhost) stay empty until the
    // ghost exists: the TOUCH box shows the real grips meanwhile.
    canvas.railHeldAgent = [this] { return rail.heldAgent(); };
    canvas.railLastDragMs = [this] { return rail.lastDragMs(); };
}

void HalcyraEditor::addArea (juce::Component& area, bool visible)
{
    // An empty area must not swallow the clicks meant for what lies under it.
    area.setInterceptsMouseClicks (false, false);
    content.addChildComponent (area);
    area.setVisible (visible);
}

void HalcyraEditor::paint (juce::Graphics& g)
{
    g.fillAll (halc::Col::currentRef().bg);
}

void HalcyraEditor::Content::paint (juce::Graphics& g)
{
    g.fillAll (halc::Col::currentRef().bg);
    if (getWidth() > 0)
    {
        // The hairline along the foot of the top bar.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0F));
        g.fillRect (0, halc::topBarHeight - 1, getWidth(), 1);
    }
}

void HalcyraEditor::resized()
{
    halc::EditorLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.designWidth = designWidth;
    in.designHeight = designHeight;
    in.panelsShown = panelsShown;
    // The view selector's labels, as its own segments measure them.
    const auto labelFont = core::HudTheme::monoFont (11.0f, true);
    for (int k = 0; k < 3; ++k)
        in.selectorLabelWidths[k] = labelFont.getStringWidthFloat (kSelectorLabels[k]) + 22.0f;

    const auto l = halc::layoutEditor (in);
    scale = l.scale;
    content.setTransform (juce::AffineTransform::scale (l.scale));
    content.setBounds (0, 0, l.contentWidth, l.contentHeight);

    if (l.panelsShown)
    {
        rail.setBounds (l.rail);
        scaleStrip.setBounds (l.scaleStrip);
    }
    canvas.setBounds (l.main);
    guide.setBounds (l.main);
    wires.setBounds (l.main);

    hideButton.setBounds (l.hideButton);
    viewSelector.setBounds (l.viewSelector);
    nowMark.setBounds (l.nowMark);
    transportButton.setBounds (l.transportButton);
    wordmark.setVisible (l.wordmarkVisible);
    if (l.wordmarkVisible)
        wordmark.setBounds (l.wordmark);
    worldChip.setBounds (l.worldChip);
    presetSlot.setBounds (l.presetSlot);
    quantChip.setBounds (l.quantChip);
}

void HalcyraEditor::timerCallback()
{
    refreshTransportButton();
}

void HalcyraEditor::refreshTransportButton()
{
    const auto& theme = halc::Col::currentRef();
    const bool on = processor.running.load();
    const juce::String label = on ? "STOP" : "PLAY";
    if (transportButton.getButtonText() != label)
        transportButton.setButtonText (label);
    transportButton.setColour (juce::TextButton::buttonColourId, on ? halc::Col::accentSoft : theme.bgLift);
    transportButton.setColour (juce::TextButton::textColourOffId, on ? halc::Col::accent : halc::Col::fg);
    transportButton.setColour (juce::ComboBox::outlineColourId, halc::Col::fgFaint);
}
