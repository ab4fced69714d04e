// The editor's overlays, pages and the field's OpenGL drawing (message
// thread): the world and quantise flyouts with their picks, the scale
// strip's popups over their backdrop, the page switch, and the pause and
// resume of the canvas's OpenGL context around all of them.
//
// A pick, a backdrop press and a popup's deletion reach the editor through
// the message queue behind a safe pointer, so nothing is deleted inside a
// callback of its own, and nothing happens once the editor is gone.
#include "editor/PluginEditor.h"

#include "editor/PopupPlacement.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
// Runs `job` on the editor later, from the message queue, if it still exists.
template <typename Job>
void postToEditor (HalcyraEditor* editor, Job job)
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<HalcyraEditor> (editor), job] {
        if (auto* e = safe.getComponent())
            job (*e);
    });
}
} // namespace

//==============================================================================
// The canvas's OpenGL drawing: paused while an overlay covers the field. A
// flag, not a count: each resume site checks the other reasons to stay
// paused itself (canvasFree).

bool HalcyraEditor::canvasFree() const
{
    return ! drawerOpen() && view == halc::ViewSelector::field && worldFlyout == nullptr && quantFlyout == nullptr
           && scaleBackdrop == nullptr;
}

//==============================================================================
// Flyouts

std::unique_ptr<HalcyraEditor::PopupBackdrop> HalcyraEditor::makeBackdrop (const char* name,
                                                                           void (HalcyraEditor::*dismiss)())
{
    auto backdrop = std::make_unique<PopupBackdrop>();
    backdrop->setName (name);
    backdrop->onDismiss = [this, dismiss] { postToEditor (this, [dismiss] (HalcyraEditor& e) { (e.*dismiss)(); }); };
    backdrop->setBounds (0, 0, content.getWidth(), content.getHeight());
    content.addAndMakeVisible (*backdrop);
    return backdrop;
}

void HalcyraEditor::toggleWorldFlyout()
{
    if (worldFlyout != nullptr)
    {
        hideWorldFlyout();
        return;
    }
    if (drawerOpen())
        closeDrawer();
    // The quantise flyout makes way without resuming: the context would be
    // attached only to be detached again at once.
    closeQuantFlyout (false);
    canvas.pauseGl();

    worldBackdrop = makeBackdrop ("worldBackdrop", &HalcyraEditor::hideWorldFlyout);
    worldFlyout = std::make_unique<halc::WorldFlyout>();
    worldFlyout->setName ("worldFlyout");
    worldFlyout->current = processor.world.requestedWorld.load();
    worldFlyout->onPick = [this] (int row) { postToEditor (this, [row] (HalcyraEditor& e) { e.pickWorld (row); }); };
    worldFlyout->setBounds (layout.worldFlyout);
    worldBackdrop->setBounds (layout.backdrop);
    content.addAndMakeVisible (*worldFlyout);
    worldFlyout->toFront (false);
    worldBackdrop->grabKeyboardFocus(); // for Escape (only while showing)
    worldChip.setOpen (true);
}

void HalcyraEditor::toggleQuantFlyout()
{
    if (quantFlyout != nullptr)
    {
        hideQuantFlyout();
        return;
    }
    if (drawerOpen())
        closeDrawer();
    closeWorldFlyout (false);
    canvas.pauseGl();

    quantBackdrop = makeBackdrop ("quantBackdrop", &HalcyraEditor::hideQuantFlyout);
    quantFlyout = std::make_unique<halc::QuantFlyout>();
    quantFlyout->setName ("quantFlyout");
    quantFlyout->current = (int) processor.rawQuant->load();
    quantFlyout->onPick = [this] (int row) { postToEditor (this, [row] (HalcyraEditor& e) { e.pickQuant (row); }); };
    quantFlyout->setBounds (layout.quantFlyout);
    quantBackdrop->setBounds (layout.backdrop);
    content.addAndMakeVisible (*quantFlyout);
    quantFlyout->toFront (false);
    quantBackdrop->grabKeyboardFocus();
    quantChip.setOpen (true);
}

void HalcyraEditor::hideWorldFlyout()
{
    closeWorldFlyout (true);
}

void HalcyraEditor::hideQuantFlyout()
{
    closeQuantFlyout (true);
}

void HalcyraEditor::closeWorldFlyout (bool mayResume)
{
    if (worldFlyout == nullptr)
        return;
    worldFlyout.reset(); // deleting a child takes it out of the content
    worldBackdrop.reset();
    worldChip.setOpen (false);
    if (mayResume && canvasFree())
        canvas.resumeGl();
}

void HalcyraEditor::closeQuantFlyout (bool mayResume)
{
    if (quantFlyout == nullptr)
        return;
    quantFlyout.reset();
    quantBackdrop.reset();
    quantChip.setOpen (false);
    if (mayResume && canvasFree())
        canvas.resumeGl();
}

void HalcyraEditor::pickWorld (int row)
{
    processor.world.requestedWorld.exchange (juce::jlimit (0, halc::numWorlds - 1, row));
    worldChip.refresh();
    rail.repaint(); // its boxes speak of the world
    hideWorldFlyout();
}

void HalcyraEditor::pickQuant (int row)
{
    auto* param = processor.apvts.getParameter (halc::parameterSpec (halc::ParamId::quant).id);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        const int n = row < 0 ? 0 : std::min (row, choice->choices.size() - 1);
        choice->beginChangeGesture();
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) n));
        choice->endChangeGesture();
    }
    quantChip.refresh();
    hideQuantFlyout();
}

//==============================================================================
// The scale strip's popups

void HalcyraEditor::showScalePopup (juce::Component* popup, juce::Rectangle<int> anchor)
{
    if (popup == nullptr)
        return;
    canvas.pauseGl();

    scaleBackdrop.reset();
    scaleBackdrop = makeBackdrop ("scaleBackdrop", &HalcyraEditor::hideScalePopup);

    if (popup != scalePopup.get())
    {
        retireScalePopup();
        scalePopup.reset (popup);
    }
    const auto a = content.getLocalArea (&scaleStrip, anchor);
    popup->setBounds (halc::popupOverAnchor (a, popup->getWidth(), popup->getHeight(), content.getWidth()));
    content.addAndMakeVisible (*popup);
    popup->toFront (false);
    // A popup with keys of its own takes the focus at once (Escape closes
    // it); for any other the backdrop holds it, for the same Escape.
    if (popup->getWantsKeyboardFocus())
        popup->grabKeyboardFocus();
    else
        scaleBackdrop->grabKeyboardFocus();
}

void HalcyraEditor::hideScalePopup()
{
    const bool hadBackdrop = scaleBackdrop != nullptr;
    scaleBackdrop.reset();
    retireScalePopup();
    scaleStrip.repaint();
    // Only when the canvas will show: a page switch closes the popup on its
    // way to pausing the context, and must not attach it in between.
    if (hadBackdrop && canvasFree())
        canvas.resumeGl();
}

void HalcyraEditor::retireScalePopup()
{
    if (scalePopup == nullptr)
        return;
    // This may run inside a callback of the popup itself: take it off the
    // window now, delete it later.
    content.removeChildComponent (scalePopup.get());
    scalePopup->setVisible (false);
    retiredPopups.push_back (std::move (scalePopup));
    scalePopupClosedMs = juce::Time::getMillisecondCounterHiRes();
    scaleStrip.getStrip().popupClosed (scalePopupClosedMs);
    postToEditor (this, [] (HalcyraEditor& e) { e.deleteRetiredPopups(); });
}

void HalcyraEditor::deleteRetiredPopups()
{
    retiredPopups.clear();
}

//==============================================================================
// Pages

void HalcyraEditor::setView (halc::ViewSelector::View v)
{
    if (v == view)
        return;
    view = v;
    if (v != halc::ViewSelector::field)
        hideScalePopup();

    guide.setVisible (v == halc::ViewSelector::guide);
    wires.setVisible (v == halc::ViewSelector::wires);
    if (v == halc::ViewSelector::guide)
        guide.scrollToTop();
    if (v == halc::ViewSelector::wires)
        wires.scrollToTop();
    if (v != halc::ViewSelector::field)
    {
        canvas.pauseGl();
        canvas.setVisible (false);
    }
    else
    {
        canvas.setVisible (true);
        if (! drawerOpen())
            canvas.resumeGl();
    }

    if (viewSelector.selected != v)
    {
        viewSelector.selected = v;
        viewSelector.repaint();
    }
    resized();
}
