// The strip's life, pointer handling and the host's refresh (message
// thread). Painting is in StripPaint.cpp and StripKeys.cpp, the popups in
// StripPopups.cpp.
#include "strip/ScaleSequencerStrip.h"

#include "hud/PixelCache.h"
#include "strip/ChordSettingsPopup.h"
#include "strip/StripGeometry.h"

#include <utility>

namespace core
{
ScaleSequencerStrip::ScaleSequencerStrip (std::function<double()> clockToUse) : clock (std::move (clockToUse))
{
    // The strip fills all of itself: what lies under it need not be painted.
    setOpaque (true);
    // The look and feel is a member of the strip and the button only refers to it, so the
    // destructor has to detach it again.
    addButton.setLookAndFeel (&hudLookAndFeel);
    addButton.onClick = [this] { addSegment(); };
    addButton.setCachedComponentImage (new halc::PixelCache (addButton));
    addAndMakeVisible (addButton);
}

ScaleSequencerStrip::~ScaleSequencerStrip()
{
    // Detached while both members still exist, so the button is never left pointing at a look and
    // feel that is gone.
    addButton.setLookAndFeel (nullptr);
}

void ScaleSequencerStrip::resized()
{
    // The gesture calls pass positions only, so the model has to be given each new size here to
    // measure against the same boxes that getSegmentBounds reports.
    model.setSize (getWidth(), getHeight());
    addButton.setBounds (strip::addButtonBounds (getWidth(), getHeight()));
}

juce::Rectangle<float> ScaleSequencerStrip::getSegmentBounds (int i) const
{
    return strip::segmentBounds (config, getWidth(), getHeight(), i);
}

//==============================================================================
// Pointer

void ScaleSequencerStrip::mouseMove (const juce::MouseEvent& e)
{
    pointerMove (e.position);
}

void ScaleSequencerStrip::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.position, e.source.getIndex(), nowMs());
}

void ScaleSequencerStrip::mouseDrag (const juce::MouseEvent& e)
{
    pointerDrag (e.position, e.source.getIndex());
}

void ScaleSequencerStrip::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.source.getIndex());
}

void ScaleSequencerStrip::pointerMove (juce::Point<float> pos)
{
    setMouseCursor (model.overEdge (config, pos) ? juce::MouseCursor::LeftRightResizeCursor
                                                 : juce::MouseCursor::NormalCursor);
    if (model.hover (config, pos))
        repaint();
}

void ScaleSequencerStrip::pointerDown (juce::Point<float> pos, int source, double ms)
{
    // The zones are those the last paint left, so a press is matched against the header as it is
    // on screen. Before the first paint they are empty.
    const strip::Zones zones { tuningZone, chordModeZone, chordSummaryZone };
    carryOut (model.press (config, pos, source, ms, zones, isPopupOpen (PopupKind::segmentEditor)));
}

// The model only decides what a press means; the hooks and popups are called from here.
void ScaleSequencerStrip::carryOut (strip::Gestures::PressResult r)
{
    using Press = strip::Gestures::Press;
    switch (r.kind)
    {
        case Press::ignored:
        case Press::edgeGrab:
            return;
        case Press::chordMode:
            if (hooks.getChordSettings && hooks.setChordSettings)
            {
                auto settings = hooks.getChordSettings();
                // Steps through modes 0, 1 and 2 and back to 0: from 2, (2 + 1) % 3 gives 0.
                settings.mode = (uint8_t) ((settings.mode + 1) % 3);
                hooks.setChordSettings (settings);
                // An open chord popup holds its own copy of the settings and would go on showing
                // the old mode without this.
                if (auto* popup = getChordPopup())
                {
                    popup->settings = settings;
                    popup->repaint();
                }
            }
            repaint();
            return;
        case Press::chordSummary:
            if (hooks.chordZoneClicked)
                hooks.chordZoneClicked();
            else
                showChordPopup();
            return;
        case Press::tuningPill:
            showTuningPopup();
            return;
        case Press::closeEditor:
            hideSegmentEditor();
            return;
        case Press::deselect:
            hideSegmentEditor();
            repaint();
            return;
        case Press::select:
        {
            // Hiding the editor runs host code through hidePopup, which could delete the strip, so
            // nothing of it is touched until the pointer has been checked.
            juce::Component::SafePointer<ScaleSequencerStrip> self (this);
            hideSegmentEditor();
            if (self == nullptr)
                return;
            // The index is checked against the sequence as it is after that host code ran. Without
            // showPopup a tap selects only.
            if (r.segment >= 0 && r.segment < (int) config.segments.size() && hooks.showPopup)
                showSegmentEditor (r.segment);
            repaint();
            return;
        }
    }
}

// A drag changes the local copy only; the host receives the result from pointerUp.
void ScaleSequencerStrip::pointerDrag (juce::Point<float> pos, int source)
{
    if (model.drag (config, pos, source))
        repaint();
}

void ScaleSequencerStrip::pointerUp (int source)
{
    // Pushed whole, also when the length came back to where it was.
    if (model.release (source) && hooks.setConfig)
        hooks.setConfig (config);
}

void ScaleSequencerStrip::addSegment()
{
    if ((int) config.segments.size() >= ScaleSequencerConfig::kMaxSegments)
        return;
    // The local copy grows first, so the new box shows at once. With getConfig bound, the next
    // refresh takes the host's version again, which is why the push has to follow.
    config.addSegment (strip::nextSegment (config));
    if (hooks.setConfig)
        hooks.setConfig (config);
    repaint();
}

//==============================================================================
// The host's tick

void ScaleSequencerStrip::refresh()
{
    // During an edge drag the local copy is the newer one: it reaches the
    // processor on release, and replacing it now would lose the drag.
    if (hooks.getConfig && ! model.dragging())
        config = hooks.getConfig();

    if (hooks.isRunning && hooks.isRunning() && hooks.getPositionBars && ! config.segments.empty())
    {
        const auto p = strip::playheadFor (config, hooks.getPositionBars());
        playheadPhase = p.phase;
        // A flash needs a known earlier segment: from -1 there is none. While stopped the current
        // segment is 0, so starting the transport inside segment 2 flashes as well.
        if (p.segment != currentSegment && currentSegment >= 0)
            segmentFlash = 1.0f;
        currentSegment = p.segment;
    }
    else
    {
        playheadPhase = -1.0f;
        currentSegment = config.segments.empty() ? -1 : 0;
    }

    // The fade runs in the tick that starts the flash too, so 0.85 is the brightest value painted.
    // The 29th tick falls below 0.01 and ends it at exactly 0.
    segmentFlash *= 0.85f;
    if (segmentFlash < 0.01f)
        segmentFlash = 0.0f;
    repaint();
}
} // namespace core
