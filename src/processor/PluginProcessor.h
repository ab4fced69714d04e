#pragma once

#include "music/Clock.h"
#include "music/ScaleManager.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// The instrument's audio processor: owns the world, the scale state and the
// parameter tree, and runs them once per audio block.
class HalcyraProcessor : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public juce::AsyncUpdater
{
public:
    HalcyraProcessor();
    ~HalcyraProcessor() override;

    const juce::String getName() const override { return "HALCYRA"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { applyGlobalFollow(); }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

    // Applies the host's five global-follow values to the scale state under
    // the state lock (message thread).
    void applyGlobalFollow();

    // NEW WORLD: an odd 64-bit seed from two 32-bit draws, requested from the world.
    void requestNewWorld();

    // The world's controls from the raw parameter values. A value that is not
    // finite reads as the parameter's default, so it never reaches the world.
    halc::Controls controlsFromParameters() const noexcept;

    // Rebuilds the lens timeline for the position in bars now heard and the
    // length of a bar in samples: the lens in force and one entry per scale
    // change of the sequence within the next 7.5 seconds, at most eight.
    // Leaves the scale manager at the present segment. Hold stateLock.
    void buildLensTimeline (halc::LensTimeline& target, double positionBars, double barSamples);

    // The lens of the scale manager's active state, written over a lens the
    // caller has set to the fill's defaults (root 0, no mask). Hold stateLock.
    void fillLensFromActive (halc::Lens& lens) const;

    // The lens every fill starts from.
    static halc::Lens fillDefaultLens() noexcept;

    // The audio block up to the point where its notes and sound leave for the
    // wires and the air: transport, lens timeline, controls, reseed, excite,
    // the world rendered and read at the heard position, note events on the
    // internal channels, and the heal. Returns false when the block ends
    // there: healed (silent), or nothing to play (no samples, no channel, the
    // world not prepared yet).
    bool playWorldIntoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    // One sub-chunk of the block as the stem, grip and live-wind steps see it.
    struct SubChunk
    {
        int done = 0;              // first sample of the sub-chunk in the block
        int length = 0;            // its samples
        double windowStart = 0.0;  // world sample read at its first sample
        double windowEnd = 0.0;    // world sample just past the read stretch
        double rate = 1.0;         // world samples read per output sample
        int tickNow = 0;           // the tick heard now, 0..4095
        float* outL = nullptr;     // output at `done`; the same channel twice on a mono bus
        float* outR = nullptr;
    };

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> running { true };
    halc::World world;
    std::atomic<bool> airResetRequest { false };
    int healCooldown = 0; // samples before another non-finite line may be printed
    juce::Random rng;
    core::Clock clock;
    core::ScaleManager scaleManager;
    float voiceLevels[16] = {};
    int voiceNotes[16] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    int voiceSteps[16] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    juce::SpinLock stateLock;
    juce::AudioProcessorParameter* gblScaleFollow = nullptr;
    juce::AudioProcessorParameter* gblScaleRoot = nullptr;
    juce::AudioProcessorParameter* gblScaleType = nullptr;
    juce::AudioProcessorParameter* gblScaleSystem = nullptr;
    juce::AudioProcessorParameter* gblScaleMask = nullptr;
    std::atomic<double> lensPositionBars { 0.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> hostSynced { false };
    halc::Lens activeLens;

    std::atomic<float>* rawMaster = nullptr;
    std::atomic<float>* rawWindLvl = nullptr;
    std::atomic<float>* rawRainLvl = nullptr;
    std::atomic<float>* rawInsectLvl = nullptr;
    std::atomic<float>* rawWaterLvl = nullptr;
    std::atomic<float>* rawHorizonLvl = nullptr;
    std::atomic<float>* rawWindStorm = nullptr;
    std::atomic<float>* rawWindBright = nullptr;
    std::atomic<float>* rawWindVowel = nullptr;
    std::atomic<float>* rawWindHowl = nullptr;
    std::atomic<float>* rawRainCell = nullptr;
    std::atomic<float>* rawRainReg = nullptr;
    std::atomic<float>* rawRainPlop = nullptr;
    std::atomic<float>* rawRainPlopPitch = nullptr;
    std::atomic<float>* rawBugChorus = nullptr;
    std::atomic<float>* rawBugEager = nullptr;
    std::atomic<float>* rawWaterFlow = nullptr;
    std::atomic<float>* rawWaterWalk = nullptr;
    std::atomic<float>* rawWaterOct = nullptr;
    std::atomic<float>* rawWaterRing = nullptr;
    std::atomic<float>* rawBugTrill = nullptr;
    std::atomic<float>* rawBugPace = nullptr;
    std::atomic<float>* rawPassRate = nullptr;
    std::atomic<float>* rawPassNear = nullptr;
    std::atomic<float>* rawSpace = nullptr;
    std::atomic<float>* rawDrive = nullptr;
    std::atomic<float>* rawClimate = nullptr;
    std::atomic<float>* rawClimateSwing = nullptr;
    std::atomic<float>* rawTouchFocus = nullptr;
    std::atomic<float>* rawTouchEnergy = nullptr;
    std::atomic<float>* rawTouchVerb = nullptr;
    std::atomic<float>* rawTouchMass = nullptr;
    std::atomic<float>* rawTouchReach = nullptr;
    std::atomic<float>* rawQuant = nullptr;

    // The quantise grid of this block, as the controls received it.
    struct BlockGrid
    {
        bool quantise = false;
        double gridBeats = 1.0;
        double beatPos = 0.0;
        double samplesPerBeat = 24000.0;
    } blockGrid;

    halc::LensTimeline timeline;

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

private:
    void lookUpRawParameters();
    void addGlobalFollowParameters();

    // Steps of the audio block, called in this order where they apply.
    void drainExcite() noexcept;
    void gripAndMixStem (int stem, const SubChunk& sub, float level) noexcept;
    void renderLiveWind (const SubChunk& sub, float windLevel) noexcept;
    void writeNoteEvents (juce::MidiBuffer& midi, int64_t windowStart, int64_t windowEnd, int done, int length) noexcept;
    void dispatchBlockMidi (juce::MidiBuffer& midi, int numSamples) noexcept;
    void applyAir (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // After an effects reset: fade in again, per-world state for the requested world.
    void resetAirForWorld() noexcept;
    // After a heal: reverbs cleared, fade in again.
    void healAir() noexcept;
    // Preparation of the MIDI output and of the air.
    void prepareMidiOutput (double sampleRate);
    void prepareAir (double sampleRate, int samplesPerBlock);
    // The MIDI-wire switch: whether notes may leave the processor at all.
    bool midiOutputOn() const noexcept;

    void prepareWorldAgain (double sampleRate) noexcept;
    void releaseNotesBeforeReseed() noexcept;
    void healBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraProcessor)
};
