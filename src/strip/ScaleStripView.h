#pragma once

// The scale strip panel: puts the strip into this instrument. It binds the
// strip's sequence, transport, system and lit-note hooks to the processor,
// gives the segments colours that follow the theme, and lays a "FOLLOWING
// HOST" badge over the strip while the host's own scale parameters drive the
// sequence (the strip takes no clicks meanwhile).
//
// Message thread only. Every change of the sequence, of the system and of a
// user tuning's modes enters the processor's state lock (the audio thread only tries it); the transport
// and voice fields the audio thread writes are read one relaxed load at a
// time, so two reads in one paint may come from different blocks.

#include "strip/LitNotes.h"
#include "strip/ScaleSequencerStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalcyraProcessor;

class ScaleStripView : public juce::Component
{
public:
    explicit ScaleStripView (HalcyraProcessor& processor, std::function<double()> clock = {});
    ~ScaleStripView() override;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Segment colours for the current theme (the strip's own palette for the
    // default theme, else the theme's accent), then a repaint.
    void themeChanged();

    // Binds the strip's popup hooks (the editor's popup layer).
    void bindPopups (std::function<void (juce::Component*, juce::Rectangle<int>)> show, std::function<void()> hide);

    bool isFollowingHost() const { return followingHost; }

    // The editor's tick: the host-follow mirror (when following begins,
    // `closePopups` runs first: the editor takes the strip's popups off),
    // then the strip's refresh.
    void refresh (const std::function<void()>& closePopups = {});

    // One reading of the processor's voice slots.
    halc::lit::Voices readVoices() const;

    // The badge's rectangle on a panel w wide.
    static juce::Rectangle<float> badgeBounds (int w);

    core::ScaleSequencerStrip& getStrip() { return strip; }
    const core::ScaleSequencerStrip::Hooks& getHooks() const { return hooks; }

private:
    void bindProcessor();
    // Mirrors the processor's host-follow flag: clicks off and the badge on
    // while it is set.
    void setFollowingHost (bool following);

    HalcyraProcessor& processor;
    core::ScaleSequencerStrip strip;
    core::ScaleSequencerStrip::Hooks hooks;
    bool followingHost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleStripView)
};
