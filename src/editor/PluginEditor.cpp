// The window's frame: the start-up theme, the embedded typefaces, the
// scaled content and its layout, and the top bar's widgets (message thread).
// What runs after construction lives in EditorRuntime.cpp.
#include "editor/PluginEditor.h"

#include "HalcyraFontsData.h"
#include "editor/EditorSwitches.h"
#include "editor/EditorTick.h"
#include "hud/HudTheme.h"
#include "hud/PixelCache.h"
#include "hud/Theme.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/Switches.h"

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
    : juce::AudioProcessorEditor (p), processor (p), canvas (p), rail (p.world, p.apvts), scaleStrip (p),
      // The name's press toggles the preset drawer (bound below).
      presetSlot (p.presets, core::ui::PresetSlot::Hooks {}), wires (p)
{
    // The start-up theme, and the views that cache its colours.
    halc::Col::apply (halc::Theme::startup());
    followTheme();
    registerTypefacesOnce();

    // The content's children in the order of their z-order, bottom first.
    addAndMakeVisible (content);
    rail.setName ("rail");
    content.addAndMakeVisible (rail);

    canvas.onNewWorld = [this] { processor.requestNewWorld(); };
    // The touch parameters, read raw as the canvas needs them.
    const auto raw = [this] (halc::ParamId id) -> std::function<float()> {
        if (auto* value = processor.apvts.getRawParameterValue (halc::parameterSpec (id).id))
            return [value] { return value->load (std::memory_order_relaxed); };
        return {};
    };
    canvas.touchFocus = raw (halc::ParamId::touchFocus);
    canvas.touchEnergy = raw (halc::ParamId::touchEnergy);
    canvas.touchVerb = raw (halc::ParamId::touchVerb);
    canvas.touchMass = raw (halc::ParamId::touchMass);
    canvas.touchReach = raw (halc::ParamId::touchReach);
    bindRail();

    content.addAndMakeVisible (canvas);
    content.addAndMakeVisible (scaleStrip);
    scaleStrip.bindPopups ([this] (juce::Component* popup, juce::Rectangle<int> anchor) { showScalePopup (popup, anchor); },
                           [this] { hideScalePopup(); });

    startTimer (33);

    presetSlot.hooks.onClick = [this] {
        placeDrawer();
        const bool open = ! drawerOpen();
        // The drawer hangs over the main area whichever page shows there.
        if (open)
            presetDrawer->toFront (false);
        presetDrawer->setShown (open);
    };
    presetSlot.hooks.onStepped = [] {};
    addTopBarWidget (presetSlot, "presetSlot");
    presetDrawer = std::make_unique<core::ui::PresetDrawer> (
        p.presets, core::ui::PresetDrawer::Hooks { [] {},
                                                   [this] (bool shown) {
                                                       // The drawer slides shut after a flyout that
                                                       // closed it has opened: resume only a free field.
                                                       if (shown)
                                                           canvas.pauseGl();
                                                       else if (canvasFree())
                                                           canvas.resumeGl();
                                                   },
                                                   {} });
    presetDrawer->setName ("presetDrawer");
    content.addChildComponent (*presetDrawer);

    worldChip.getter = [this] { return processor.world.requestedWorld.load(); };
    worldChip.onClick = [this] { toggleWorldFlyout(); };
    addTopBarWidget (worldChip, "worldChip");
    worldChip.refresh();

    quantChip.getter = [this] { return (int) processor.rawQuant->load(); };
    quantChip.onClick = [this] { toggleQuantFlyout(); };
    addTopBarWidget (quantChip, "quantChip");
    quantChip.refresh();

    hideButton.setName ("hideButton");
    hideButton.setLookAndFeel (&lookAndFeel);
    hideButton.setTooltip ("Hide the control rail and the scale strip (just the field)");
    hideButton.onClick = [this] { togglePanels(); };
    hideButton.setCachedComponentImage (new halc::PixelCache (hideButton));
    content.addAndMakeVisible (hideButton);

    transportButton.setName ("transportButton");
    transportButton.setLookAndFeel (&lookAndFeel);
    transportButton.setTooltip (halc::transportLook (false, false, false).tooltip);
    transportButton.onClick = [this] {
        // Only this button writes the flag from the window: one exchange.
        processor.running.exchange (! processor.running.load());
        refreshTransportButton();
    };
    transportButton.setCachedComponentImage (new halc::PixelCache (transportButton));
    content.addAndMakeVisible (transportButton);
    refreshTransportButton();

    viewSelector.onChange = [this] (halc::ViewSelector::View v) { setView (v); };
    addTopBarWidget (viewSelector, "viewSelector");
    // The pages of the main area take their own clicks and scrolls.
    guide.setName ("guide");
    content.addChildComponent (guide);
    wires.setName ("wires");
    content.addChildComponent (wires);

    wordmark.getter = [this] { return (int64_t) processor.world.seed.load(); };
    wordmark.onClick = [this] { openSettingsDialog(); };
    addTopBarWidget (wordmark, "wordmark");
    nowMark.onClick = [this] { openSettingsDialog(); };
    addTopBarWidget (nowMark, "nowMark");

    const auto switches = halc::EditorSwitches::read ([] (const char* name) { return halc::switchValue (name); });
    halc::applyDesignBase (switches.designBase, designWidth, designHeight);

    setResizable (true, true);
    setResizeLimits (640, 400, 4096, 2400);
    setSize (960, 600);
    resized();

    if (switches.hidePanels)
        togglePanels();
    if (switches.guide)
        setView (halc::ViewSelector::guide);
    if (switches.wires)
    {
        setView (halc::ViewSelector::wires);
        if (switches.builderSource >= 0)
            wires.openBuilderOn (switches.builderSource, switches.builderLane, 0);
    }
    if (switches.worlds)
        toggleWorldFlyout();
    if (switches.quant)
        toggleQuantFlyout();

    tooltips = std::make_unique<halc::TipWindow>();
}

HalcyraEditor::~HalcyraEditor()
{
    tooltips.reset();
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);
    hideButton.setLookAndFeel (nullptr);
    transportButton.setLookAndFeel (nullptr);
    // The rail goes before the canvas: nothing may ask it afterwards.
    canvas.railHeldAgent = nullptr;
    canvas.railLastDragMs = nullptr;
}

void HalcyraEditor::followTheme()
{
    lookAndFeel.takeLivePalette();
    canvas.buildSprites();
    canvas.repaint();
    scaleStrip.themeChanged();
}

void HalcyraEditor::addTopBarWidget (juce::Component& widget, const char* name)
{
    widget.setName (name);
    // The top bar changes only when a widget repaints itself: a frame of
    // the window copies its pictures.
    widget.setCachedComponentImage (new halc::PixelCache (widget));
    content.addAndMakeVisible (widget);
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
    canvas.railHeldAgent = [this] { return rail.heldAgent(); };
    canvas.railLastDragMs = [this] { return rail.lastDragMs(); };
}

void HalcyraEditor::placeDrawer()
{
    if (presetDrawer == nullptr)
        return;
    presetDrawer->area = layout.drawerArea;
    presetDrawer->anchor = presetSlot.getBounds();
    presetDrawer->applyPlacement();
}

void HalcyraEditor::paint (juce::Graphics& g)
{
    // The content covers the window and fills its own ground: only what
    // lies outside it is filled here.
    g.excludeClipRegion (content.getBoundsInParent());
    if (! g.isClipEmpty())
        g.fillAll (halc::Col::currentRef().bg);
}

void HalcyraEditor::Content::paint (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::topBar);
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
    for (int k = 0; k < 3; ++k)
        in.selectorLabelWidths[k] = halc::ViewSelector::naturalLabelWidth (k);

    layout = halc::layoutEditor (in);
    const auto& l = layout;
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
    if (viewSelector.compact != l.selectorCompact)
    {
        viewSelector.compact = l.selectorCompact;
        viewSelector.repaint();
    }
    viewSelector.setBounds (l.viewSelector);
    nowMark.setBounds (l.nowMark);
    transportButton.setBounds (l.transportButton);
    wordmark.setVisible (l.wordmarkVisible);
    if (l.wordmarkVisible)
        wordmark.setBounds (l.wordmark);
    worldChip.setBounds (l.worldChip);
    presetSlot.setBounds (l.presetSlot);
    quantChip.setBounds (l.quantChip);
    placeDrawer();

    // Open flyouts follow their chips; the strip's popup stays where it opened.
    if (worldFlyout != nullptr)
        worldFlyout->setBounds (l.worldFlyout);
    if (worldBackdrop != nullptr)
        worldBackdrop->setBounds (l.backdrop);
    if (quantFlyout != nullptr)
        quantFlyout->setBounds (l.quantFlyout);
    if (quantBackdrop != nullptr)
        quantBackdrop->setBounds (l.backdrop);
}
