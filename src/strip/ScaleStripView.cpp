// The scale strip panel (message thread): the processor's hooks, the theme's
// segment colours and the host-follow badge.
#include "strip/ScaleStripView.h"

#include "hud/HudTheme.h"
#include "hud/PaintLedger.h"
#include "hud/Theme.h"
#include "music/MusicalSystems.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

ScaleStripView::ScaleStripView (HalcyraProcessor& p, std::function<double()> clock)
    : processor (p), strip (std::move (clock))
{
    setName ("scaleStrip");
    bindProcessor();
    // The strip receives a copy of the hooks, so binding has to come first, and a later change to
    // `hooks` does nothing until it is assigned to the strip again, as bindPopups and themeChanged
    // do.
    strip.hooks = hooks;
    addAndMakeVisible (strip);
}

ScaleStripView::~ScaleStripView() = default;

void ScaleStripView::bindProcessor()
{
    // Returns a copy made under the lock, so the strip can edit and paint it without holding
    // anything.
    hooks.getConfig = [this] {
        core::ScaleSequencerConfig copy;
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        copy.segments = processor.scaleManager.sequencer.segments;
        return copy;
    };
    hooks.setConfig = [this] (const core::ScaleSequencerConfig& config) {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        auto& mine = processor.scaleManager.sequencer;
        // Handed the processor's own sequence, there is nothing to copy.
        if (&config != &mine)
            mine.segments = config.segments;
    };
    hooks.getPositionBars = [this] { return processor.lensPositionBars.load (std::memory_order_relaxed); };
    hooks.isRunning = [this] { return processor.playing.load (std::memory_order_relaxed); };
    hooks.getSystemIndex = [this] { return (int) processor.scaleManager.systemIndex.load (std::memory_order_relaxed); };
    hooks.setSystemIndex = [this] (int index) {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        processor.scaleManager.setSystemIndex (index);
    };
    // A mode saved or deleted changes the registered system the audio thread
    // reads, and the scale indexes the processor holds follow: a deletion
    // renumbers them, a new mode keeps every segment on the mode it sounded.
    // Both happen under the lock, so a block sees the old modes with the old
    // numbers or the new with the new.
    hooks.editUserModes = [this] (int system, int removedMode, const std::function<bool()>& edit) {
        // juce::SpinLock is not re-entrant: `edit` must not call a hook that takes this lock, such
        // as getConfig or setSystemIndex, or the thread would wait for itself forever.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        // Read before `edit` runs, because an addition changes the count and modeAdded needs the
        // earlier one.
        const int countBefore = (int) core::getMusicalSystem (system).scales.size();
        // A failed edit leaves the held scale numbers as they were.
        if (! edit())
            return false;
        if (removedMode >= 0)
            processor.scaleManager.modeRemoved (system, removedMode);
        else
            processor.scaleManager.modeAdded (system, countBefore);
        return true;
    };
    hooks.isNoteLit = [this] (int p, juce::Colour& colour, float& level) {
        if (! halc::lit::noteLit (readVoices(), p, level))
            return false;
        colour = halc::Col::accent;
        return true;
    };
    hooks.isDegreeLit = [this] (int d, int steps, juce::Colour& colour, float& level) {
        // The reference key changes with the system, which a host may restore
        // on a thread of its own: it is read under the lock.
        int refKey = 0;
        {
            // The inner scope frees the lock before the voice slots are read, so it is held for
            // one integer only.
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            refKey = processor.scaleManager.tuning.refKey;
        }
        if (! halc::lit::degreeLit (readVoices(), d, steps, refKey, level))
            return false;
        colour = halc::Col::accent;
        return true;
    };
}

halc::lit::Voices ScaleStripView::readVoices() const
{
    halc::lit::Voices v;
    // Keeps the loop inside the 16 slots: a count of 20 reads 16, a negative one reads none. Slots
    // past the count stay zero, and a zero note is a valid pitch class, so readers have to stop at
    // the count.
    v.count = std::clamp ((int) processor.scaleManager.voiceCount, 0, halc::lit::Voices::maxSlots);
    for (int i = 0; i < v.count; ++i)
    {
        v.levels[(size_t) i] = processor.voiceLevels[(size_t) i].load (std::memory_order_relaxed);
        v.notes[(size_t) i] = processor.voiceNotes[(size_t) i].load (std::memory_order_relaxed);
        v.steps[(size_t) i] = processor.voiceSteps[(size_t) i].load (std::memory_order_relaxed);
    }
    return v;
}

void ScaleStripView::bindPopups (std::function<void (juce::Component*, juce::Rectangle<int>)> show,
                                 std::function<void()> hide)
{
    hooks.showPopup = std::move (show);
    hooks.hidePopup = std::move (hide);
    strip.hooks = hooks;
}

void ScaleStripView::themeChanged()
{
    // With the default theme the hook stays empty and the strip falls back to its own accent.
    // Otherwise the lambda reads the accent at each call, not when it is bound.
    if (halc::Col::currentRef() == halc::Theme::builtIns()[0])
        hooks.segmentColour = nullptr;
    else
        hooks.segmentColour = [] (int i) { return core::ScaleSequencerStrip::derivedColour (halc::Col::accent, i); };
    strip.hooks = hooks;
    repaint();
}

void ScaleStripView::setFollowingHost (bool following)
{
    followingHost = following;
    // The second argument covers the strip's children, so the "+" button stops taking clicks too.
    strip.setInterceptsMouseClicks (! following, ! following);
    repaint();
}

void ScaleStripView::refresh (const std::function<void()>& closePopups)
{
    const bool following = processor.scaleManager.followActive.load (std::memory_order_relaxed);
    if (following != followingHost)
    {
        // The popups are shown by the host, outside the strip, so turning off the strip's clicks
        // would not stop an open one from editing. They are closed before the mirror flips, and
        // only when following begins.
        if (following && closePopups)
            closePopups();
        setFollowingHost (following);
    }
    // Runs on every tick, also while following, so the sequence and playhead stay current under
    // the badge.
    strip.refresh();
}

void ScaleStripView::resized()
{
    strip.setBounds (getLocalBounds());
}

juce::Rectangle<float> ScaleStripView::badgeBounds (int w)
{
    // Centred by whole units: on a panel 801 wide, 400 - 75 puts the left edge at 325 and the
    // right at 475.
    return { (float) (w / 2 - 75), 4.0f, 150.0f, 18.0f };
}

// The strip is opaque and fills the panel, so a badge drawn in paint would be hidden beneath it.
void ScaleStripView::paintOverChildren (juce::Graphics& g)
{
    const halc::PaintLedger::Timing timing (*this, halc::PaintLedger::strip);
    if (! followingHost)
        return;
    const auto r = badgeBounds (getWidth());
    core::HudTheme::drawBezel (g, r, juce::Colours::black.withAlpha ((juce::uint8) 0xB8), halc::Col::accent, 5.0f);
    g.setColour (halc::Col::accent);
    g.setFont (core::HudTheme::monoFont (9.0f, true));
    g.drawText ("FOLLOWING HOST", r, juce::Justification::centred, false);
}
