#pragma once

#include "music/Clock.h"
#include "music/ScaleManager.h"
#include "processor/Air.h"
#include "processor/osc/OscOutput.h"
#include "processor/presets/PresetManager.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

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

    // The state document, one format for the host state, user presets and
    // factory presets. Written with the seed for the host only; applied as
    // the host state or as a preset (which keeps the five touch parameters
    // and crosses into a new world with the transition sound instead of a
    // fresh start). Null only when the parameter tree has no valid state.
    std::unique_ptr<juce::XmlElement> buildStateXml (bool withSeed);
    void applyStateXml (const juce::XmlElement& xml, bool asPreset);

    // Replaces every OSC route in force by the given (slot, route) pairs and
    // re-applies the sender's settings, on the message thread: at once when
    // called there, else as a posted job that holds the alive flag.
    void applyWireRoutesAsync (std::vector<std::pair<int, core::osc::Route>> routes);

    // The test-segment override of the scale sequence (OL_TEST_SEGMENTS).
    // Takes no lock: the caller holds stateLock once other threads run.
    void applyTestSegments();

    // The world's controls from the raw parameter values. A value that is not
    // finite reads as the parameter's default, so it never reaches the world.
    halc::Controls controlsFromParameters() const noexcept;

    // The view's copy of the newest peak frames: min(request, frames so far,
    // 512) of them into `dest`, oldest first; returns how many. No lock.
    int copyAirFrames (halc::AirFrame* dest, int request) const noexcept;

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

    // Steps of the block, public so that each can be played on its own.
    // Drains the field view's excite queue into the agents (once per block).
    void drainExcite() noexcept;
    // Adds stem `stem`, read into the world's live scratch, into the output:
    // scrubbed, looped, coasting or springing back while gripped, mixed by
    // the grip's weight; `level` is the stem's gain times its level.
    void gripAndMixStem (int stem, const SubChunk& sub, float level) noexcept;
    // After the wind stem: the live wind and its live thunder, at the wind's level.
    void renderLiveWind (const SubChunk& sub, float windLevel) noexcept;

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> running { true };
    halc::World world;
    core::PresetManager presets { "Halcyra", "HalcyraState" };
    std::atomic<bool> airResetRequest { false };
    int healCooldown = 0; // samples before another non-finite line may be printed
    halc::Air air;
    // Peak frames for the AIR display: the audio thread writes a frame, then
    // the count; the view copies them without a lock (copyAirFrames).
    halc::AirFrameSlot airFrames[halc::Air::frameRingSize];
    std::atomic<int> airFrameCount { 0 };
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

    // Re-addressing of the internal notes to the wire rows (audio thread).
    // By internal channel 1..16 and key: 0 not routed, 0xFF its note-on was
    // dropped, else the twelve-tone note + 1 (0xFE for note 127).
    uint8_t routeOwner[17][128] = {};
    // By internal channel and note: 1 while a routed note-on of it is open,
    // and the output channel and note it went to.
    uint8_t routeOn[17][128] = {};
    uint8_t routeChannel[17][128] = {};
    uint8_t routeNote[17][128] = {};
    // By output channel and note: how many routed notes sound there.
    uint8_t routeCount[17][128] = {};
    // The re-addressed MIDI of the block; swapped with the block's buffer.
    juce::MidiBuffer blockEvents;

    // The wire rows the audio block reads (written field by field by the
    // wires page) and the wire output shared with the OSC sender and the view.
    halc::wire::LiveMap wireMap;
    halc::WireOut wireOut;
    // Lane solo of the wires page: -1 every lane, 2s source s's x lane alone,
    // 2s + 1 its y lane alone. Holds for the controllers and for OSC.
    std::atomic<int> oscSolo { -1 };
    // OSC settings in force (message thread), with their lane routes.
    core::osc::OscOutputConfig oscConfig;
    std::array<core::osc::Route, core::osc::OscOutputConfig::numRoutes>& oscRoutes { oscConfig.routes };
    // Hosts save state from threads of their own while the message thread
    // may be replacing the routes: both hold this lock (never the audio thread).
    juce::CriticalSection oscRoutesLock;
    // The last x and y sent per source; the first tick sends every wired lane.
    float oscLastXY[halc::wire::numSources][2] = { { -1.0e9f, -1.0e9f }, { -1.0e9f, -1.0e9f }, { -1.0e9f, -1.0e9f },
                                                   { -1.0e9f, -1.0e9f }, { -1.0e9f, -1.0e9f }, { -1.0e9f, -1.0e9f },
                                                   { -1.0e9f, -1.0e9f }, { -1.0e9f, -1.0e9f } };
    // The OSC sender. Declared after everything its pump reads, so it stops
    // before they go.
    core::osc::OscOutput osc;

    // Installs the OSC sender's pump: the wire triggers and lanes of this
    // processor, under the lane solo.
    void setupOscPump();

    // After the block has played: the note glow, the internal notes
    // re-addressed through the wire rows, and the wire ticks, triggers and
    // controller lanes. Leaves the block's outgoing MIDI in `midi`.
    void dispatchBlockMidi (juce::MidiBuffer& midi, int numSamples) noexcept;

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

private:
    void lookUpRawParameters();
    void addGlobalFollowParameters();

    // Parameter rows of the tree: in host order after start-up; each with
    // its value after a load.
    void orderParameterRowsAsRegistered();
    void giveEveryParameterRowItsValue();

    // Pieces of the state document. applyScaleXml needs stateLock held.
    std::unique_ptr<juce::XmlElement> buildScaleXml();
    std::unique_ptr<juce::XmlElement> buildWiresXml();
    void applyScaleXml (const juce::XmlElement* scale);
    static halc::wire::Map readWiresXml (const juce::XmlElement* wires,
                                         std::vector<std::pair<int, core::osc::Route>>& routes);
    void replaceWireRoutes (const std::vector<std::pair<int, core::osc::Route>>& routes);

    // The host's state block around the document. The writer leaves `block`
    // alone and returns false when no block can be written; the reader gives
    // null for anything that is not a whole, safe document of ours.
    bool writeStateBlock (juce::MemoryBlock& block);
    static std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

    // Start-up and after-load switches (OL_TUNING_SYSTEM; the two dumps).
    void applyTuningSystemOverride();
    void runDumpSwitches();

    // Steps of the audio block, called in this order where they apply.
    void writeNoteEvents (juce::MidiBuffer& midi, int64_t windowStart, int64_t windowEnd, int done, int length) noexcept;
    void applyAir (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // After an effects reset: fade in again, per-world state for the requested world.
    void resetAirForWorld() noexcept;
    // After a heal: reverbs cleared, fade in again.
    void healAir() noexcept;
    // Preparation of the MIDI output and of the air.
    void prepareMidiOutput (double sampleRate);
    void prepareAir (double sampleRate, int samplesPerBlock);
    int requestedWorldForAir() const noexcept;
    // The MIDI-wire switch: whether notes may leave the processor at all.
    bool midiOutputOn() const noexcept;

    // Keys of the internal notes. A key of a microtonal lens becomes its
    // nearest twelve-tone note here, while it is still whole; the note a key
    // got at its note-on is kept until its note-off, so a tuning changed in
    // between still ends the note that sounds. Audio thread.
    int noteOnKey (int channel, int key) noexcept;       // counts the key in
    int noteOffKey (int channel, int key) noexcept;      // counts it out
    int peekNoteKey (int channel, int key) const noexcept;
    int tuningKeyOf (int channel, int note) const noexcept;
    int twelveToneNote (int key) const noexcept;
    void forgetNoteKeys() noexcept;
    // A note-on written on an internal channel, for this block's note glow.
    void noteStarted (int channel, int note, int key) noexcept;
    // The MIDI of a healed block: its note-ons never leave (and are owed no
    // note-off), its note-offs end what they routed.
    void settleHealedMidi (juce::MidiBuffer& midi) noexcept;

    void applyNoteGlow() noexcept;
    void routeBlockMidi (juce::MidiBuffer& midi) noexcept;
    void routeNoteOn (int channel, int key, int velocity, int offset, bool midiOn) noexcept;
    void routeNoteOff (const juce::MidiMessageMetadata& event, int channel, int key, int velocity) noexcept;
    void dispatchWires (juce::MidiBuffer& midi, int numSamples) noexcept;
    void fireWire (juce::MidiBuffer& midi, int source, float strength, int lane, int sub, int offset, bool midiOn) noexcept;
    void controllerPass (juce::MidiBuffer& midi, int offset) noexcept;

    // The tuning key each internal note-on came with and the twelve-tone
    // note it became; count 0 = free.
    struct NoteKey
    {
        int key = 0;
        int channel = 0;
        int note = 0;
        int count = 0;
    };
    NoteKey noteKeys[128];

    // The last note started per voice slot in this block, for the glow.
    struct GlowNote
    {
        bool set = false;
        int step = -1;
    };
    GlowNote blockGlow[5];

    // What the wire dispatch carries from block to block.
    struct WireDispatch
    {
        struct Pending
        {
            bool pending = false;
            double beat = 0.0;
            float strength = 0.0f;
            int lane = 0;
            int sub = 0;
        };
        Pending pending[halc::wire::numSources];  // a quantised trigger waiting for its grid line
        int gripSeen[halc::World::numStems] = {}; // grip state seen in the last block
        bool wasPlaying = false;
        // this block's grid
        bool quantise = false;
        double gridBeats = 1.0;
        double beatPos = 0.0;
        double samplesPerBeat = 24000.0;
        int blockSize = 0;
        int ccCountdown = 0;                       // samples to the next controller pass
        int lastCc[halc::wire::numSources][2][3]; // per lane: value, number, channel sent (-1 none)
        int trigOnOffset[halc::wire::numSources];  // this block's trigger note-on per source (-1 none)

        WireDispatch() noexcept { forgetControllers(); }
        void forgetControllers() noexcept
        {
            for (auto& source : lastCc)
                for (auto& lane : source)
                    lane[0] = lane[1] = lane[2] = -1;
        }
    } wireState;

    void prepareWorldAgain (double sampleRate) noexcept;
    void releaseNotesBeforeReseed() noexcept;
    void healBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraProcessor)
};
