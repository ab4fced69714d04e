#pragma once

#include "music/Clock.h"
#include "music/ScaleManager.h"
#include "processor/Air.h"
#include "processor/GlobalScaleFollow.h"
#include "processor/NoteRouter.h"
#include "processor/Parameters.h"
#include "processor/StateDocument.h"
#include "processor/WireDispatch.h"
#include "processor/osc/OscOutput.h"
#include "processor/presets/PresetManager.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

struct HalcyraProcessorProbe;

// The instrument's audio processor: glue between the host and the
// instrument. It owns the world, the scale state and the parameter tree,
// hands the world one audio block at a time, sends the world's notes and
// wire events out as MIDI and OSC, shapes the sound in the air, and keeps the
// state and the preset library.
//
// The public members below are what the window reads and commands; each says
// which thread writes it. Everything else is the processor's own.
class HalcyraProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorParameter::Listener,
                         private juce::AsyncUpdater
{
public:
    HalcyraProcessor();
    ~HalcyraProcessor() override;

    //==========================================================================
    // The host's side

    const juce::String getName() const override { return "HALCYRA"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    // Both live with the editor; a build without the window has none.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================
    // What the window reads and commands

    // The world (its own fields say who writes what).
    halc::World world;

    // The parameter tree; the views change parameters inside change gestures.
    juce::AudioProcessorValueTreeState apvts;
    // The raw value of `quant` (the choice index as a float); never null.
    std::atomic<float>* const rawQuant;

    // Transport: the run flag (the transport button stores its negation), and
    // what the audio thread found in the last block.
    std::atomic<bool> running { true };
    std::atomic<bool> playing { false };
    std::atomic<bool> hostSynced { false };
    std::atomic<double> lensPositionBars { 0.0 };

    // NEW WORLD: an odd 64-bit seed from two 32-bit draws of `rng`, requested
    // from the world (message thread).
    void requestNewWorld();
    juce::Random rng;

    // The scale manager and the lock that guards its sequence and tuning
    // system. The audio thread only tries the lock.
    juce::SpinLock stateLock;
    core::ScaleManager scaleManager;

    // The lit notes per voice slot (the first scaleManager.voiceCount used),
    // written by the audio thread: a level that is 1 when a note starts and
    // fades by 0.92 every thirtieth of a second, the note's pitch class and
    // its key (-1 until a note arrives).
    std::array<std::atomic<float>, 16> voiceLevels {};
    std::array<std::atomic<int>, 16> voiceNotes;
    std::array<std::atomic<int>, 16> voiceSteps;

    // Peak frames of the output, one per 512 samples, in a ring the audio
    // thread writes and the view copies without a lock (copyAirFrames).
    halc::AirFrameSlot airFrames[halc::Air::frameRingSize];
    std::atomic<int> airFrameCount { 0 };
    // The newest min(request, frames so far, 512) frames into `dest`, oldest
    // first; returns how many.
    int copyAirFrames (halc::AirFrame* dest, int request) const noexcept;

    // The wire map in force (the wires page writes its fields), the wire
    // output with its meters and lanes, and the lane solo: -1 every lane,
    // 2s source s's x lane alone, 2s + 1 its y lane alone.
    halc::wire::LiveMap wireMap;
    halc::WireOut wireOut;
    std::atomic<int> oscSolo { -1 };

    // This machine's OSC settings with their lane routes (message thread;
    // the wires page saves them with saveToAppData and hands them to the
    // sender with applyConfig), and the sender.
    core::osc::OscOutputConfig oscConfig;
    std::array<core::osc::Route, core::osc::OscOutputConfig::numRoutes>& oscRoutes { oscConfig.routes };
    // Hosts save state from threads of their own while the message thread
    // may be replacing the routes: both hold this lock (never the audio thread).
    juce::CriticalSection oscRoutesLock;

    // The preset library (message thread).
    core::PresetManager presets { "Halcyra", "HalcyraState" };

private:
    friend struct ::HalcyraProcessorProbe;

    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { applyGlobalFollow(); }

    // The host's five global-follow values applied to the scale state under
    // the state lock (message thread).
    void applyGlobalFollow();

    // Start-up and after-load switches (OL_TUNING_SYSTEM, OL_TEST_SEGMENTS;
    // the two dumps). The first two take no lock: the caller holds stateLock
    // once other threads run.
    void applyTuningSystemOverride();
    void applyTestSegments();
    void runDumpSwitches();

    // Steps of the audio block, in this order.
    // The world's part: transport, lens timeline, effects reset, controls,
    // then the world plays the block. Returns false when the block ends
    // there: healed (silent), or nothing to play (no samples, no channel, the
    // world not prepared yet).
    bool playWorldIntoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    core::Clock::BlockTransport readTransport (int numSamples) noexcept;
    bool rebuildLensTimeline (const core::Clock::BlockTransport& transport) noexcept;
    halc::Grid quantiseGrid (const core::Clock::BlockTransport& transport, int numSamples) const noexcept;
    void fadeNoteGlow (int numSamples) noexcept;
    void healBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) noexcept;
    // After the block has played: the note glow, the notes through the wire
    // rows, the wire ticks, triggers and controller lanes.
    void dispatchBlockMidi (juce::MidiBuffer& midi, int numSamples) noexcept;
    void applyNoteGlow() noexcept;
    // The air: per-world colour, room, master gain and drive.
    void applyAir (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The world started afresh (over the next blocks) with the controls of
    // the parameters and the timeline of the last rebuild (no grid: the
    // pre-roll is rendered before any transport position is known).
    void restartWorld() noexcept;
    int requestedWorldForAir() const noexcept;

    halc::ParameterValues params;
    core::GlobalScaleFollow globalFollow;
    core::Clock clock;
    halc::LensTimeline timeline;      // the last rebuild, counted from the heard sample
    halc::Grid blockGrid;             // the quantise grid of this block
    halc::World::Block worldBlock;    // what the world is handed, kept between blocks
    halc::ParameterValues::Seen controlsSeen; // the raw values worldBlock's controls were made from
    halc::NoteRouter router;
    halc::WireDispatch wires;
    halc::Air air;
    std::atomic<bool> airResetRequest { false }; // a restored state changed the world: start it afresh
    // The note glow's fade for the last block length and rate (none yet).
    float glowFade = 1.0f;
    int glowFadeSamples = -1;
    double glowFadeRate = 0.0;
    int healCooldown = 0;             // samples before another non-finite line may be printed

    // The OSC sender pump's last x and y per source; the first tick sends
    // every wired lane.
    float oscLastXY[halc::wire::numSources][2];

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    halc::StateDocument state;

public:
    // The OSC sender. Declared after everything its pump reads, so it stops
    // before they go.
    core::osc::OscOutput osc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraProcessor)
};
