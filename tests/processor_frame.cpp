/*
 * Pins down what a host sees of HalcyraProcessor and how its state reacts: parameter layout, fixed
 * answers, start-up values, block rendering and the scale-follow switch. Each test builds its own
 * processor and reads it through public members or through probe(). Parameter changes go in two
 * ways: stored straight into the raw values, or sent through the host path by setPlain. In the
 * follow tests that second way needs apply() before the scale state is read, because the change is
 * taken over in a deferred update.
 */
#include "music/MusicalSystems.h"
#include "processor/Parameters.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<HalcyraProcessor> makeProcessor()
{
    return std::make_unique<HalcyraProcessor>();
}

// One expected float parameter. Start, end, step and default are in plain units, not in the host's
// 0 to 1 scale.
struct ParamRow
{
    const char* id;
    const char* name;
    float start, end, step, def;
};

// The host's view of the parameters: order is the host index.
const ParamRow kExpected[] = {
    { "master", "Master", -24.0f, 6.0f, 0.1f, 0.0f },
    { "windLvl", "Wind", 0, 1, 0.001f, 0.85f },
    { "rainLvl", "Rain", 0, 1, 0.001f, 0.75f },
    { "insectLvl", "Insects", 0, 1, 0.001f, 0.75f },
    { "waterLvl", "Water", 0, 1, 0.001f, 0.75f },
    { "horizonLvl", "Horizon", 0, 1, 0.001f, 0.70f },
    { "windStorm", "Wind Storm", 0, 1, 0.001f, 0.5f },
    { "windBright", "Wind Trees", 0, 1, 0.001f, 0.5f },
    { "windVowel", "Wind Vowel", 0, 1, 0.001f, 0.22f },
    { "windHowl", "Wind Howl", 0, 1, 0.001f, 0.333f },
    { "rainCell", "Rain Cell", 0, 1, 0.001f, 0.5f },
    { "rainReg", "Rain Register", 0, 1, 0.001f, 0.5f },
    { "rainPlop", "Rain Plop Share", 0, 1, 0.001f, 0.12f },
    { "rainPlopPitch", "Rain Plop Pitch", 0, 1, 0.001f, 0.5f },
    { "bugChorus", "Insect Chorus", 0, 1, 0.001f, 0.5f },
    { "bugEager", "Insect Eager", 0, 1, 0.001f, 0.5f },
    { "waterFlow", "Water Flow", 0, 1, 0.001f, 0.5f },
    { "waterWalk", "Water Walk", 0, 1, 0.001f, 0.5f },
    { "waterOct", "Water Octave", 0, 1, 0.001f, 0.333f },
    { "waterRing", "Water Ring", 0, 1, 0.001f, 0.5f },
    { "bugTrill", "Insect Trillers", 0, 1, 0.001f, 0.25f },
    { "bugPace", "Insect Pace", 0, 1, 0.001f, 0.5f },
    { "passRate", "Horizon Traffic", 0, 1, 0.001f, 0.5f },
    { "passNear", "Horizon Near", 0, 1, 0.001f, 0.5f },
    { "space", "Air Room", 0, 1, 0.001f, 0.4f },
    { "drive", "Air Drive", 0, 1, 0.001f, 0.5f },
    { "climate", "Climate Calm-Wild", 0, 1, 0.001f, 0.5f },
    { "climateSwing", "Climate Restless", 0, 1, 0.001f, 0.5f },
    { "touchVerb", "Touch Grip-Poke", 0, 1, 0.001f, 0.0f },
    { "touchMass", "Touch Weight", 0, 1, 0.001f, 0.5f },
    { "touchReach", "Touch Reach", 0, 1, 0.001f, 0.5f },
    { "touchFocus", "Touch Lean", 0, 1, 0.001f, 1.0f },
    { "touchEnergy", "Touch Punch", 0, 1, 0.001f, 1.0f },
};
} // namespace

TEST (ProcessorParameters, LayoutMatchesTheHostTable)
{
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    // 33 floats, one choice, one bool and four ints. ASSERT rather than EXPECT, since the fixed
    // indices below would otherwise read past the end of a shorter list.
    ASSERT_EQ (params.size(), 39);

    for (int i = 0; i < 33; ++i)
    {
        const auto& row = kExpected[i];
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (f, nullptr) << row.id;
        EXPECT_EQ (f->paramID, row.id);
        EXPECT_EQ (f->getVersionHint(), 1);
        EXPECT_EQ (f->getName (100), row.name);
        EXPECT_FLOAT_EQ (f->range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (f->range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (f->range.interval, row.step) << row.id;
        // Skew 1 keeps the mapping to 0..1 linear. For master that makes 0 dB (0 + 24) / (6 + 24)
        // = 0.8, the figure checked further down.
        EXPECT_FLOAT_EQ (f->range.skew, 1.0f) << row.id;
        // get() answers in plain units, so master is compared with 0 here and not with its
        // normalised default.
        EXPECT_NEAR (f->get(), row.def, 1e-6f) << row.id;
        EXPECT_TRUE (f->isAutomatable());
        EXPECT_FALSE (f->isMetaParameter());
        EXPECT_EQ (f->getLabel(), "");
        EXPECT_EQ (f->getParameterIndex(), i);
    }

    auto* quant = dynamic_cast<juce::AudioParameterChoice*> (params[33]);
    ASSERT_NE (quant, nullptr);
    EXPECT_EQ (quant->paramID, "quant");
    EXPECT_EQ (quant->getName (100), "Quantize");
    EXPECT_EQ (quant->choices, juce::StringArray ({ "FREE", "1/4", "1/8", "1/16", "1/32" }));
    EXPECT_EQ (quant->getIndex(), 0);
    // The raw value of a choice parameter is its index held as a float, so FREE reads as 0.
    EXPECT_EQ (p->rawQuant->load(), 0.0f);

    // master's default 0 dB sits at 0.8 of its normalised range
    EXPECT_NEAR (params[0]->getDefaultValue(), 0.8f, 1e-6f);

    // Limits are inclusive. The id is also the expected display name of these parameters.
    struct Follow { const char* id; int lo, hi, def; };
    const Follow follow[] = { { "gblScaleRoot", 0, 11, 0 }, { "gblScaleType", 0, 16, 1 },
                              { "gblScaleSystem", 0, 74, 0 }, { "gblScaleMask", 0, 4096, 0 } };
    auto* sw = dynamic_cast<juce::AudioParameterBool*> (params[34]);
    ASSERT_NE (sw, nullptr);
    EXPECT_EQ (sw->paramID, "gblScaleFollow");
    EXPECT_FALSE (sw->get());
    // The switch and its four values form one group: hidden from automation and marked as meta
    // parameters, the opposite of the floats above.
    for (int i = 34; i < 39; ++i)
    {
        EXPECT_FALSE (params[i]->isAutomatable());
        EXPECT_TRUE (params[i]->isMetaParameter());
    }
    for (int i = 0; i < 4; ++i)
    {
        // Index 34 is the switch, so the four integers begin at 35.
        auto* ip = dynamic_cast<juce::AudioParameterInt*> (params[35 + i]);
        ASSERT_NE (ip, nullptr);
        EXPECT_EQ (ip->paramID, follow[i].id);
        EXPECT_EQ (ip->getName (100), follow[i].id);
        EXPECT_EQ (ip->getRange().getStart(), follow[i].lo);
        EXPECT_EQ (ip->getRange().getEnd(), follow[i].hi);
        EXPECT_EQ (ip->get(), follow[i].def);
    }
}

// An index outside the list takes the nearest end: -1 gives the first name, and 9 gives the last,
// which sits at index 4.
TEST (ProcessorParameters, QuantNamesClamp)
{
    EXPECT_STREQ (halc::quantName (-1), "FREE");
    EXPECT_STREQ (halc::quantName (0), "FREE");
    EXPECT_STREQ (halc::quantName (3), "1/16");
    EXPECT_STREQ (halc::quantName (9), "1/32");
}

// Storing into the raw values skips the range limits of the host path, so NaN and infinity really
// arrive at controls(). Both come out as 0.5, the default of these two parameters; infinity is not
// clamped to the range's end of 1. The finite 0.25 shows that ordinary values pass unchanged.
TEST (ProcessorParameters, NonFiniteValuesNeverReachTheWorld)
{
    auto p = makeProcessor();
    probe (*p).raw (halc::ParamId::windStorm)->store (std::nanf (""));
    probe (*p).raw (halc::ParamId::climate)->store (INFINITY);
    probe (*p).raw (halc::ParamId::rainReg)->store (0.25f);
    const auto c = probe (*p).params.controls();
    EXPECT_EQ (c.windStorm, 0.5f);
    EXPECT_EQ (c.climate, 0.5f);
    EXPECT_EQ (c.rainReg, 0.25f);
}

// follow() rebuilds the controls only when a raw value that feeds them has changed since the last
// call, and returns whether it did. The test checks both the answer and the contents against a
// full controls() call.
TEST (ProcessorParameters, FollowedControlsAreMadeAgainExactlyWhenAFeedMoves)
{
    auto p = makeProcessor();
    const auto& params = probe (*p).params;
    // Compares bits, not numbers: with == a NaN would differ from itself and -0.0 would equal 0.0.
    // Parameters whose spec has a null control pointer feed no field and are skipped.
    const auto same = [&] (const halc::Controls& c)
    {
        const auto made = params.controls();
        for (int i = 0; i < halc::numParameters; ++i)
            if (const auto field = halc::parameterSpec ((halc::ParamId) i).control)
                if (std::memcmp (&(c.*field), &(made.*field), sizeof (float)) != 0)
                    return false;
        return true;
    };

    halc::Controls c;
    // Carries the values met by the previous call, so it has to stay paired with the same controls
    // object from call to call.
    halc::ParameterValues::Seen seen;
    EXPECT_TRUE (params.follow (c, seen)) << "the first call makes them";
    EXPECT_TRUE (same (c));
    EXPECT_FALSE (params.follow (c, seen));

    // The moves field is the answer expected from follow().
    struct Case
    {
        halc::ParamId id;
        float value;
        bool moves;
    };
    // The order matters, as each row is judged against the state left by the rows before it. The
    // first 0.25 is a change and the second is not. A repeated NaN counts as unchanged although
    // NaN != NaN, because the bits are the same.
    const Case cases[] = {
        { halc::ParamId::rainReg, 0.25f, true },
        { halc::ParamId::rainReg, 0.25f, false },
        { halc::ParamId::waterOct, 0.0f, true },
        { halc::ParamId::waterOct, -0.0f, true }, // another value's bits
        { halc::ParamId::climate, std::nanf (""), true },
        { halc::ParamId::climate, std::nanf (""), false },
        { halc::ParamId::climate, 0.9f, true },
        { halc::ParamId::master, -6.0f, false },  // feeds no field
        { halc::ParamId::quant, 2.0f, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << halc::parameterSpec (k.id).id << " " << k.value);
        probe (*p).raw (k.id)->store (k.value);
        EXPECT_EQ (params.follow (c, seen), k.moves);
        // Checked after a false answer too: skipping the rebuild is only right if the old controls
        // still equal freshly made ones.
        EXPECT_TRUE (same (c));
    }
}

TEST (ProcessorFrame, FixedAnswersAndBuses)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "HALCYRA");
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_TRUE (p->producesMidi());
    EXPECT_FALSE (p->hasEditor()) << "the processor alone has no window";
    EXPECT_EQ (p->createEditor(), nullptr);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p->getNumPrograms(), 1);
    // Neither call may have an effect: the current program stays 0 and its name stays empty.
    p->setCurrentProgram (3);
    p->changeProgramName (0, "x");
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "");
    // An index beyond the single program gets the same empty name.
    EXPECT_EQ (p->getProgramName (7), "");

    juce::AudioProcessor::BusesLayout layout;
    for (auto set : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        // Replaces the whole list, so each round tests exactly one output bus and no inputs.
        layout.outputBuses = { set };
        EXPECT_TRUE (p->isBusesLayoutSupported (layout));
    }
    for (auto set : { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::create5point1() })
    {
        layout.outputBuses = { set };
        EXPECT_FALSE (p->isBusesLayoutSupported (layout));
    }
}

TEST (ProcessorFrame, StartsWithTheDefaultSequenceAndSeedOne)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->world.seedRequest.load(), 1u);
    // Held to the end of the test, because the sequence read below is shared state under this
    // lock.
    const juce::SpinLock::ScopedLockType lock (p->stateLock);
    ASSERT_EQ (p->scaleManager.sequencer.segments.size(), 1u);
    const auto& s = p->scaleManager.sequencer.segments[0];
    EXPECT_EQ (s.rootNote, 9);
    EXPECT_EQ (s.scaleType, 2);
    EXPECT_EQ (s.lengthBars, 4);
    // -1 means the segment has no custom mask; 0 would be a real mask with no bits set.
    EXPECT_EQ (s.customMask, -1);
    EXPECT_FALSE (s.hasCustomDegreeMask);
    EXPECT_TRUE (p->scaleManager.seqEnabled);
}

TEST (ProcessorFrame, RunFlagDependsOnTheWrapper)
{
    using AP = juce::AudioProcessor;
    // JUCE takes the wrapper type from this setting while the processor is being constructed, so
    // it must be set before makeProcessor(). It is put back afterwards so that later instances do
    // not inherit it.
    auto make = [] (AP::WrapperType type)
    {
        AP::setTypeOfNextNewPlugin (type);
        auto p = makeProcessor();
        AP::setTypeOfNextNewPlugin (AP::wrapperType_Undefined);
        return p;
    };

    // Clears a value the test run may have inherited from its environment, which would change the
    // answers below.
    unsetenv ("OL_UITEST_STOPPED");
    EXPECT_FALSE (make (AP::wrapperType_Standalone)->running.load());
    {
        // Under a plugin wrapper the processor starts out running, and its clock already has a
        // start waiting for the first block to deal with. The standalone wrapper begins stopped.
        auto p = make (AP::wrapperType_VST3);
        EXPECT_TRUE (p->running.load());
        EXPECT_TRUE (probe (*p).clock.startPending);
        EXPECT_TRUE (probe (*p).clock.lastRunFlag);
    }

    setenv ("OL_UITEST_STOPPED", "1", 1);
    EXPECT_FALSE (make (AP::wrapperType_VST3)->running.load());
    EXPECT_FALSE (make (AP::wrapperType_Standalone)->running.load());
    // An empty value counts as not set, so the plugin runs again.
    setenv ("OL_UITEST_STOPPED", "", 1);
    EXPECT_TRUE (make (AP::wrapperType_AudioUnit)->running.load());
    unsetenv ("OL_UITEST_STOPPED");
}

// An odd seed also cannot be zero. Repeating the request 50 times keeps a generator that yields
// even seeds from passing by luck, as a single draw could.
TEST (ProcessorFrame, NewWorldSeedsAreOdd)
{
    auto p = makeProcessor();
    for (int i = 0; i < 50; ++i)
    {
        p->requestNewWorld();
        EXPECT_EQ (p->world.seedRequest.load() & 1u, 1u);
    }
}

TEST (ProcessorLifecycle, PrepareProcessAndDestroyAtManyRatesAndBlocks)
{
    // twice in one process, and once without ever preparing
    for (int round = 0; round < 2; ++round)
    {
        // One instance goes through all nine rate and block size pairs without releaseResources()
        // in between, so prepareToPlay() has to cope with being called again on a used processor.
        auto p = makeProcessor();
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (int block : { 32, 512, 2048 })
            {
                // Gives the base class the rate and block size first, as a host wrapper does
                // before preparing.
                p->setRateAndBufferSizeDetails (rate, block);
                p->prepareToPlay (rate, block);
                EXPECT_EQ (p->world.sampleRate.load(), rate);
                juce::AudioBuffer<float> buffer (2, block);
                // Shared by the four blocks, so events that one call leaves behind are still there
                // as input to the next.
                juce::MidiBuffer midi;
                for (int b = 0; b < 4; ++b)
                {
                    // incoming MIDI is discarded: only the instrument's own notes leave
                    const juce::MidiMessage incoming[] = { juce::MidiMessage::noteOn (16, 1, (juce::uint8) 77),
                                                           juce::MidiMessage::controllerEvent (16, 119, 5),
                                                           juce::MidiMessage::createSysExMessage ("\x7d\x01", 2) };
                    for (const auto& m : incoming)
                        midi.addEvent (m, 0);
                    // The buffer is not cleared beforehand; the finite check below therefore
                    // depends on processBlock() filling both channels.
                    p->processBlock (buffer, midi);
                    // Lengths are compared before the bytes, so memcmp does not read past the
                    // shorter message.
                    for (const auto event : midi)
                        for (const auto& m : incoming)
                            ASSERT_FALSE (event.numBytes == m.getRawDataSize()
                                          && std::memcmp (event.data, m.getRawData(), (size_t) event.numBytes) == 0);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                }
            }
        }
        p->releaseResources();
    }
    // Construction followed directly by destruction must work too, with no samples counted as
    // rendered.
    auto neverPrepared = makeProcessor();
    EXPECT_EQ (neverPrepared->world.renderedSamples.load(), 0u);
}

TEST (ProcessorLifecycle, AliveFlagOutlivesTheProcessor)
{
    std::shared_ptr<std::atomic<bool>> flag;
    {
        auto p = makeProcessor();
        // Copies the shared pointer, which keeps the flag itself in memory after the processor is
        // gone. Whoever holds such a copy can tell that the processor no longer exists without
        // touching it.
        flag = probe (*p).alive;
        EXPECT_TRUE (flag->load());
    }
    EXPECT_FALSE (flag->load());
}

namespace
{
// Takes a value in plain units and sends it the way a host change arrives, listeners included.
// setValueNotifyingHost() expects 0 to 1, hence the conversion: root 2 in a range of 0 to 11 is
// sent as 2/11. A failed ASSERT_NE leaves only this helper, not the calling test.
void setPlain (juce::AudioProcessorParameter* p, float plain)
{
    auto* r = dynamic_cast<juce::RangedAudioParameter*> (p);
    ASSERT_NE (r, nullptr);
    r->setValueNotifyingHost (r->convertTo0to1 (plain));
}

// GoogleTest builds a new fixture for each test, so no follow state carries over between them.
struct FollowFixture : testing::Test
{
    std::unique_ptr<HalcyraProcessor> p = makeProcessor();

    // Runs a pending deferred update at once on this thread, since no message loop is running to
    // deliver it. Several setPlain() calls before one apply() are taken over together.
    void apply()
    {
        probe (*p).handleUpdateNowIfNeeded();
    }
};
} // namespace

TEST_F (FollowFixture, OnAppliesTheHostValuesAndOffRestoresTheUsersExactly)
{
    {
        // The block ends the lock before apply() is called. juce::SpinLock is not re-entrant, so
        // holding it across an update that takes it would hang.
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        auto& sm = p->scaleManager;
        sm.rootNote = 5;
        sm.scaleType = 7;
        sm.seqEnabled = false;
        sm.setSystemIndex (3);
        core::ScaleSequenceSegment a, b;
        a.rootNote = 1;
        a.lengthBars = 2;
        b.rootNote = 4;
        b.scaleType = 3;
        b.customMask = 0x91;
        sm.sequencer.segments = { a, b };
    }
    // A copy, not a reference: following replaces the live segments, and the originals are needed
    // for the comparison at the end.
    const auto userSegments = p->scaleManager.sequencer.segments;

    setPlain (findParameter (*p, "gblScaleRoot"), 2);
    setPlain (findParameter (*p, "gblScaleType"), 1);
    setPlain (findParameter (*p, "gblScaleFollow"), 1);
    apply();
    {
        // The user's two segments give way to a single four-bar one built from the host values.
        // The sequencer is switched on although the user had it off, and the system goes from 3 to
        // the host parameter's 0.
        const auto& sm = p->scaleManager;
        EXPECT_TRUE (sm.followActive.load());
        ASSERT_EQ (sm.sequencer.segments.size(), 1u);
        EXPECT_EQ (sm.sequencer.segments[0].rootNote, 2);
        EXPECT_EQ (sm.sequencer.segments[0].scaleType, 1);
        EXPECT_EQ (sm.sequencer.segments[0].lengthBars, 4);
        EXPECT_EQ (sm.sequencer.segments[0].customMask, -1);
        EXPECT_TRUE (sm.seqEnabled);
        EXPECT_EQ (sm.systemIndex.load(), 0);
    }

    // changing the root while following keeps what was saved at the start
    setPlain (findParameter (*p, "gblScaleRoot"), 7);
    apply();
    EXPECT_EQ (p->scaleManager.sequencer.segments[0].rootNote, 7);

    setPlain (findParameter (*p, "gblScaleFollow"), 0);
    apply();
    // A reference, so the checks after the next apply() read the live state and not a snapshot.
    const auto& sm = p->scaleManager;
    EXPECT_FALSE (sm.followActive.load());
    // These are the values from before following began, not root 7 or the other host values.
    EXPECT_EQ (sm.rootNote, 5);
    EXPECT_EQ (sm.scaleType, 7);
    EXPECT_FALSE (sm.seqEnabled);
    EXPECT_EQ (sm.systemIndex.load(), 3);
    EXPECT_EQ (sm.sequencer.segments, userSegments);

    // off while not following changes nothing
    setPlain (findParameter (*p, "gblScaleRoot"), 11);
    setPlain (findParameter (*p, "gblScaleSystem"), 5);
    apply();
    EXPECT_EQ (sm.systemIndex.load(), 3);
    EXPECT_EQ (sm.sequencer.segments, userSegments);
}

// The host mask is the segment mask plus one, which frees 0 to mean no mask: 1 becomes 0, 4096
// becomes 4095 and 0 becomes -1. With a system other than 0 the mask is ignored, so 2049 with
// system 3 also gives -1. System 74, the top of the parameter's range, has to land on the last
// system index.
TEST_F (FollowFixture, MaskAndSystemValues)
{
    struct Case { int system; int mask; int expectedMask; int expectedSystem; };
    const Case cases[] = { { 0, 1, 0, 0 }, { 0, 4096, 4095, 0 }, { 3, 2049, -1, 3 }, { 0, 0, -1, 0 },
                           { 74, 0, -1, core::getNumMusicalSystems() - 1 } };
    for (const auto& c : cases)
    {
        setPlain (findParameter (*p, "gblScaleSystem"), (float) c.system);
        setPlain (findParameter (*p, "gblScaleMask"), (float) c.mask);
        // Turns following on in the first round only; the later cases arrive as changes while it
        // is already active.
        setPlain (findParameter (*p, "gblScaleFollow"), 1);
        apply();
        EXPECT_EQ (p->scaleManager.sequencer.segments[0].customMask, c.expectedMask) << c.system << " " << c.mask;
        EXPECT_EQ (p->scaleManager.systemIndex.load(), c.expectedSystem);
    }
}

// Saved state must belong to the latest start. The root changes to 8 between two follow periods,
// so restoring what the first start saved would bring back the older root.
TEST_F (FollowFixture, SecondStartSavesAfresh)
{
    setPlain (findParameter (*p, "gblScaleFollow"), 1);
    apply();
    setPlain (findParameter (*p, "gblScaleFollow"), 0);
    apply();
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        p->scaleManager.rootNote = 8;
    }
    setPlain (findParameter (*p, "gblScaleFollow"), 1);
    apply();
    setPlain (findParameter (*p, "gblScaleFollow"), 0);
    apply();
    EXPECT_EQ (p->scaleManager.rootNote, 8);
}
