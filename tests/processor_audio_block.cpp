#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"
#include "util/Numbers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kPreRoll = 240000;

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void report (std::optional<double> bpm, std::optional<double> ppq, bool isPlaying)
    {
        PositionInfo p;
        if (bpm)
            p.setBpm (*bpm);
        if (ppq)
            p.setPpqPosition (*ppq);
        p.setIsPlaying (isPlaying);
        info = p;
    }
};

std::unique_ptr<HalcyraProcessor> prepared (int block, uint64_t seed = 0x5EED, bool run = true)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (run);
    p->world.seedRequest.store (seed);
    p->setRateAndBufferSizeDetails (kRate, block);
    p->prepareToPlay (kRate, block);
    return p;
}

int64_t heardSample (const HalcyraProcessor& p)
{
    return (int64_t) p.world.renderedSamples.load() - (int64_t) p.world.playPosition.load();
}

struct Block
{
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    bool played = false;

    Block (int channels, int n) : audio (channels, n) {}
};

// Steps 1 to 16 of the block: the world read into the block, note events on
// the internal channels, before the wires and the air.
bool play (HalcyraProcessor& p, Block& b)
{
    b.played = probe (p).playWorldIntoBlock (b.audio, b.midi);
    return b.played;
}

void playBlocks (HalcyraProcessor& p, int count, int n)
{
    Block b (2, n);
    for (int i = 0; i < count; ++i)
        play (p, b);
}

float stemLevel (const halc::Controls& c, int k)
{
    const float levels[5] = { c.windLvl, c.rainLvl, c.insectLvl, c.waterLvl, c.horizonLvl };
    return levels[k];
}

// What the block must hold when every stem is read at whole samples from
// `start`: the stems' ring samples times their levels and a per-sample run gain.
void dryMix (const halc::World& w, int64_t start, const std::vector<float>& gains, std::vector<float>& left, std::vector<float>& right)
{
    const auto n = gains.size();
    left.assign (n, 0.0f);
    right.assign (n, 0.0f);
    for (int k = 0; k < halc::World::numStems; ++k)
    {
        const auto& ring = w.rings[k];
        const float level = w.stemGain (k) * stemLevel (w.controls, k);
        for (size_t i = 0; i < n; ++i)
        {
            const auto slot = (size_t) ((start + (int64_t) i) & ring.mask);
            const float g = level * gains[i];
            left[i] += ring.left[slot] * g;
            right[i] += ring.right[slot] * g;
        }
    }
}

// FNV-1a over the sample bits, one running hash per channel, so that the
// result does not depend on how the stream was cut into blocks.
void hashAudio (uint64_t (&h)[2], const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < std::min (b.getNumChannels(), 2); ++ch)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            uint32_t bits = 0;
            const float v = b.getSample (ch, i);
            std::memcpy (&bits, &v, sizeof bits);
            for (int k = 0; k < 4; ++k)
            {
                h[ch] ^= (bits >> (8 * k)) & 0xFFu;
                h[ch] *= 0x100000001B3ull;
            }
        }
    }
}

struct MidiNote
{
    int64_t time;
    int status, key, velocity;

    bool operator== (const MidiNote& o) const
    {
        return time == o.time && status == o.status && key == o.key && velocity == o.velocity;
    }
};

void collect (const juce::MidiBuffer& midi, int64_t blockStart, std::vector<MidiNote>& out, int channel = 0)
{
    for (const auto meta : midi)
    {
        const auto* d = meta.data;
        if (meta.numBytes < 3)
            continue;
        if (channel != 0 && (d[0] & 0x0F) != channel - 1)
            continue;
        out.push_back ({ blockStart + meta.samplePosition, d[0], d[1], d[2] });
    }
}

bool isNoteOn (const MidiNote& m)
{
    return (m.status & 0xF0) == 0x90 && m.velocity > 0;
}

// A processor's whole output as a host hears it: both channels hashed,
// every MIDI message at its sample in the stream, the loudest sample and
// the first one that is not silent.
struct Played
{
    uint64_t audio[2] = { 0xCBF29CE484222325ull, 0xCBF29CE484222325ull };
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> midi;
    float peak = 0.0f;
    int64_t firstSound = -1;
};

// Plays `total` samples through processBlock, in blocks of the pattern's
// sizes in turn (each at most the prepared block size).
Played playAsHost (HalcyraProcessor& p, int total, const std::vector<int>& pattern)
{
    const int largest = *std::max_element (pattern.begin(), pattern.end());
    juce::AudioBuffer<float> buffer (2, largest);
    juce::MidiBuffer midi;
    Played r;
    size_t k = 0;
    for (int done = 0; done < total;)
    {
        const int n = std::min (pattern[k++ % pattern.size()], total - done);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        p.processBlock (block, midi);
        hashAudio (r.audio, block);
        r.peak = std::max (r.peak, block.getMagnitude (0, n));
        for (int i = 0; r.firstSound < 0 && i < n; ++i)
            if (block.getSample (0, i) != 0.0f || block.getSample (1, i) != 0.0f)
                r.firstSound = done + i;
        for (const auto m : midi)
            r.midi.push_back ({ done + m.samplePosition, std::vector<uint8_t> (m.data, m.data + m.numBytes) });
        done += n;
    }
    std::sort (r.midi.begin(), r.midi.end());
    return r;
}

void expectSamePlay (const Played& got, const Played& expected, const std::string& what)
{
    EXPECT_EQ (got.firstSound, expected.firstSound) << what;
    EXPECT_EQ (got.audio[0], expected.audio[0]) << what;
    EXPECT_EQ (got.audio[1], expected.audio[1]) << what;
    EXPECT_EQ (got.midi.size(), expected.midi.size()) << what;
    const auto differ = std::mismatch (got.midi.begin(), got.midi.end(), expected.midi.begin(), expected.midi.end());
    if (differ.first != got.midi.end() || differ.second != expected.midi.end())
        ADD_FAILURE() << what << ": MIDI differs from sample "
                      << (differ.first != got.midi.end() ? differ.first->first : differ.second->first);
}

// Standard error into a file for as long as the capture lives.
struct StderrCapture
{
    juce::File file = juce::File::createTempFile ("stderr");
    int saved = -1;

    StderrCapture()
    {
        std::fflush (stderr);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        saved = ::dup (2);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    std::string text() const
    {
        std::fflush (stderr);
        return file.loadFileAsString().toStdString();
    }

    ~StderrCapture()
    {
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        file.deleteFile();
    }
};
} // namespace

TEST (AudioBlockTransport, HostTempoDrivesBarsAndTheSequence)
{
    auto p = prepared (512);
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        core::ScaleSequenceSegment a, b;
        a.rootNote = 9;
        a.scaleType = 2;
        a.lengthBars = 4;
        b.rootNote = 2;
        b.scaleType = 1;
        b.lengthBars = 4;
        p->scaleManager.sequencer.segments = { a, b };
    }
    FakePlayHead head;
    p->setPlayHead (&head);

    head.report (90.0, 20.0, true); // bar 5: the second segment
    playBlocks (*p, 1, 512);
    EXPECT_TRUE (p->hostSynced.load());
    EXPECT_TRUE (p->playing.load());
    EXPECT_DOUBLE_EQ (p->lensPositionBars.load(), 5.0);
    EXPECT_EQ (p->scaleManager.currentSegment.rootNote, 2);
    EXPECT_EQ (p->world.lens.root, 2);
    EXPECT_EQ (p->world.lens.root, 2);
    EXPECT_EQ (p->world.lens.mask, 0xAB5); // major, counted from its root

    head.report (90.0, 2.5, true); // a jump back into the first segment
    playBlocks (*p, 1, 512);
    EXPECT_DOUBLE_EQ (p->lensPositionBars.load(), 0.625);
    EXPECT_EQ (p->world.lens.root, 9);
    EXPECT_EQ (p->world.lens.mask, 0x5AD);

    head.report (90.0, 2.6, false); // the host stops
    playBlocks (*p, 1, 512);
    EXPECT_FALSE (p->playing.load());
    EXPECT_TRUE (p->hostSynced.load());
    EXPECT_FALSE (p->world.playing);
    EXPECT_EQ (probe (*p).clock.position, 0.0);

    for (auto bpm : { std::optional<double> {}, std::optional<double> { 0.0 } })
    {
        head.report (bpm, 40.0, true); // no usable tempo: the own clock runs
        playBlocks (*p, 1, 512);
        EXPECT_FALSE (p->hostSynced.load());
        EXPECT_EQ (probe (*p).clock.bpm, 120.0);
    }
    p->setPlayHead (nullptr);
}

TEST (AudioBlockTransport, OwnClockRunsOnlyWhileRunningAndRestartsAtBarZero)
{
    const int n = 480; // 0.01 s: 0.005 bars at 120 BPM
    auto p = prepared (n);
    FakePlayHead head;
    head.report ({}, 12.0, true); // a position without a tempo counts as none
    p->setPlayHead (&head);

    playBlocks (*p, 10, n);
    EXPECT_FALSE (p->hostSynced.load());
    EXPECT_TRUE (p->playing.load());
    EXPECT_NEAR (p->lensPositionBars.load(), 0.05, 1e-12);

    p->running.store (false);
    playBlocks (*p, 1, n);
    EXPECT_FALSE (p->playing.load());
    EXPECT_EQ (p->lensPositionBars.load(), 0.0);
    playBlocks (*p, 5, n);
    EXPECT_EQ (p->lensPositionBars.load(), 0.0);

    p->running.store (true);
    playBlocks (*p, 1, n);
    EXPECT_TRUE (p->playing.load());
    EXPECT_NEAR (p->lensPositionBars.load(), 0.005, 1e-12);
    p->setPlayHead (nullptr);
}

TEST (AudioBlockControls, QuantiseGridFollowsTheChoiceAndTheTransport)
{
    const int n = 480;
    auto p = prepared (n);
    playBlocks (*p, 3, n);

    struct Case
    {
        float quant;
        bool run;
        bool quantise;
        double grid;
    };
    const Case cases[] = {
        { 0.0f, true, false, 1.0 }, { 1.0f, true, true, 1.0 },   { 2.0f, true, true, 0.5 },   { 3.0f, true, true, 0.25 },
        { 4.0f, true, true, 0.125 }, { 2.0f, false, false, 1.0 }, { NAN, true, false, 1.0 }, { 3.9f, true, true, 0.25 },
    };
    for (const auto& c : cases)
    {
        p->running.store (c.run);
        playBlocks (*p, 2, n);
        p->rawQuant->store (c.quant);
        const auto heard = (double) heardSample (*p);
        playBlocks (*p, 1, n);
        const auto& ctl = p->world.controls;
        EXPECT_EQ (ctl.grid.quantise, c.quantise) << c.quant;
        EXPECT_EQ (ctl.grid.gridBeats, c.grid) << c.quant;
        EXPECT_EQ (probe (*p).blockGrid.quantise, c.quantise);
        EXPECT_EQ (ctl.grid.refSample, heard);
        if (c.quantise)
        {
            EXPECT_DOUBLE_EQ (ctl.grid.samplesPerBeat, 24000.0);
            // the beat at the block's start: the clock has already moved on by n
            EXPECT_NEAR (ctl.grid.beatPos, p->lensPositionBars.load() * 4.0 - n / 24000.0, 1e-9);
        }
        else
        {
            EXPECT_EQ (ctl.grid.beatPos, 0.0);
            EXPECT_EQ (ctl.grid.samplesPerBeat, 24000.0);
        }
    }

    // A host tempo sets the grid's beat length; the host's position is the beat.
    FakePlayHead head;
    p->setPlayHead (&head);
    p->running.store (true);
    p->rawQuant->store (3.0f);
    head.report (90.0, 8.0, true);
    playBlocks (*p, 1, n);
    EXPECT_TRUE (p->world.controls.grid.quantise);
    EXPECT_DOUBLE_EQ (p->world.controls.grid.samplesPerBeat, 32000.0);
    EXPECT_DOUBLE_EQ (p->world.controls.grid.beatPos, 8.0);
    p->setPlayHead (nullptr);
}

TEST (AudioBlockControls, NonFiniteParametersNeverReachTheWorld)
{
    auto p = prepared (512);
    probe (*p).raw (halc::ParamId::touchVerb)->store (NAN);
    probe (*p).raw (halc::ParamId::windStorm)->store (INFINITY);
    probe (*p).raw (halc::ParamId::waterLvl)->store (NAN);
    p->rawQuant->store (-INFINITY);
    Block b (2, 512);
    ASSERT_TRUE (play (*p, b));
    EXPECT_EQ (p->world.touchVerb.load(), 0.0f);
    EXPECT_EQ (p->world.controls.windStorm, 0.5f);
    EXPECT_EQ (p->world.controls.waterLvl, 0.75f);
    EXPECT_FALSE (p->world.controls.grid.quantise);
    EXPECT_EQ (p->world.playPosition.load(), (double) kPreRoll);

    // the verb is clamped to 0..1 before it steers anything
    probe (*p).raw (halc::ParamId::touchVerb)->store (7.0f);
    play (*p, b);
    EXPECT_EQ (p->world.touchVerb.load(), 1.0f);
}

TEST (AudioBlockControls, AParameterMovedBetweenBlocksReachesTheNextBlock)
{
    // The controls are made again only when a parameter moved: every
    // parameter that feeds them, moved alone, shows in the very next block.
    auto p = prepared (32);
    Block b (2, 32);
    ASSERT_TRUE (play (*p, b));
    float value = 0.01f;
    for (int i = 0; i < halc::numParameters; ++i)
    {
        const auto id = (halc::ParamId) i;
        const auto field = halc::parameterSpec (id).control;
        if (field == nullptr)
            continue;
        SCOPED_TRACE (halc::parameterSpec (id).id);
        value += 0.03f;
        probe (*p).raw (id)->store (value);
        play (*p, b);
        EXPECT_EQ (p->world.controls.*field, value);
        play (*p, b); // unmoved: kept
        EXPECT_EQ (p->world.controls.*field, value);
        probe (*p).raw (id)->store (NAN);
        play (*p, b);
        EXPECT_EQ (p->world.controls.*field, halc::parameterSpec (id).defaultValue);
    }
}

TEST (AudioBlockRead, BlockIsTheStemsAtTheHeardSampleTimesTheirLevels)
{
    auto stereo = prepared (512);
    auto mono = prepared (512);
    for (auto* p : { stereo.get(), mono.get() })
    {
        probe (*p).raw (halc::ParamId::windLvl)->store (0.5f);
        probe (*p).raw (halc::ParamId::rainLvl)->store (0.25f);
        probe (*p).raw (halc::ParamId::horizonLvl)->store (1.0f);
    }
    Block s (2, 512), m (1, 512);
    for (int i = 0; i < 6; ++i)
    {
        const auto heard = heardSample (*stereo);
        ASSERT_EQ (heard, heardSample (*mono));
        ASSERT_TRUE (play (*stereo, s));
        ASSERT_TRUE (play (*mono, m));
        // at the pre-roll lag every block advances the heard sample by its length
        EXPECT_EQ (heardSample (*stereo), heard + 512);
        EXPECT_EQ (stereo->world.playPosition.load(), (double) kPreRoll);

        std::vector<float> l, r;
        dryMix (stereo->world, heard, std::vector<float> (512, 1.0f), l, r);
        float energy = 0.0f;
        for (int k = 0; k < 512; ++k)
        {
            ASSERT_EQ (s.audio.getSample (0, k), l[(size_t) k]) << k;
            ASSERT_EQ (s.audio.getSample (1, k), r[(size_t) k]) << k;
            // a mono bus takes the left and the right contribution of every stem
            float both = 0.0f;
            for (int stem = 0; stem < halc::World::numStems; ++stem)
            {
                const auto& ring = mono->world.rings[stem];
                const auto slot = (size_t) ((heard + k) & ring.mask);
                const float level = stemLevel (mono->world.controls, stem);
                both += ring.left[slot] * level;
                both += ring.right[slot] * level;
            }
            ASSERT_EQ (m.audio.getSample (0, k), both) << k;
            energy += std::abs (l[(size_t) k]);
        }
        EXPECT_GT (energy, 0.0f);
    }
}

// The field view's stem gains are followed sample by sample: a gain moved
// between two blocks sounds the same whatever the blocks after it.
TEST (AudioBlockRead, AMovedStemGainTakesTheSamePathInAnyBlocks)
{
    auto run = [] (const std::vector<int>& pattern)
    {
        auto p = prepared (*std::max_element (pattern.begin(), pattern.end()));
        playAsHost (*p, 4096, { 512 });
        p->world.stemGainUi[1].store (0.2f);
        p->world.stemGainUi[3].store (1.5f);
        const auto moving = playAsHost (*p, 24000, pattern);
        EXPECT_LT (p->world.stemGain (1), 0.5f);
        EXPECT_GT (p->world.stemGain (3), 1.4f);
        return moving;
    };
    const auto expected = run ({ 512 });
    for (const auto& pattern : { std::vector<int> { 64 }, std::vector<int> { 1, 17, 100, 4096, 333, 7, 64 } })
        expectSamePlay (run (pattern), expected, "blocks from " + std::to_string (pattern[0]));
}

TEST (AudioBlockLag, FollowsTheGripPokeValueAndConverges)
{
    const int n = 1024;
    auto p = prepared (n);
    playBlocks (*p, 2, n);
    EXPECT_EQ (p->world.playPosition.load(), (double) kPreRoll);

    // Poke: the lag falls to 2048, read at most three times faster.
    probe (*p).raw (halc::ParamId::touchVerb)->store (1.0f);
    double lag = p->world.playPosition.load();
    int blocks = 0;
    while (lag > 2048.0 && blocks < 200)
    {
        const auto rendered = p->world.renderedSamples.load();
        playBlocks (*p, 1, n);
        const double next = p->world.playPosition.load();
        EXPECT_EQ (p->world.renderedSamples.load(), rendered + n); // no extra rendering
        EXPECT_LE (lag - next, 2.0 * n + 1e-9);
        EXPECT_GE (next, 2048.0);
        lag = next;
        ++blocks;
    }
    EXPECT_EQ (lag, 2048.0);
    EXPECT_LE (blocks, (kPreRoll - 2048) / (2 * n) + 2);
    playBlocks (*p, 3, n);
    EXPECT_EQ (p->world.playPosition.load(), 2048.0);

    // Grip: the lag grows by rendering at most one block's worth extra per block.
    probe (*p).raw (halc::ParamId::touchVerb)->store (0.0f);
    blocks = 0;
    while (lag < kPreRoll && blocks < 400)
    {
        const auto rendered = p->world.renderedSamples.load();
        const auto heard = heardSample (*p);
        playBlocks (*p, 1, n);
        const double next = p->world.playPosition.load();
        EXPECT_LE (next - lag, (double) n);
        EXPECT_EQ (p->world.renderedSamples.load() - rendered, (uint64_t) (n + (next - lag)));
        EXPECT_EQ (heardSample (*p), heard + n); // read at normal speed meanwhile
        lag = next;
        ++blocks;
    }
    EXPECT_EQ (lag, (double) kPreRoll);

    // Half way: the target lies between.
    probe (*p).raw (halc::ParamId::touchVerb)->store (0.5f);
    playBlocks (*p, 200, n);
    EXPECT_NEAR (p->world.playPosition.load(), kPreRoll + 0.5 * (2048.0 - kPreRoll), 1.5);
}

TEST (AudioBlockLag, PendingWorldChangeBringsTheNewWorldNearThenLetsGo)
{
    const int n = 1024;
    auto p = prepared (n);
    playBlocks (*p, 2, n);
    p->world.requestedWorld.store (halc::caveWorld);

    double least = p->world.playPosition.load();
    int blocks = 0;
    while (least > 2049.5 && blocks < 200)
    {
        playBlocks (*p, 1, n);
        least = std::min (least, p->world.playPosition.load());
        ++blocks;
    }
    EXPECT_EQ (p->world.currentWorld.load(), halc::caveWorld);
    EXPECT_NEAR (least, 2048.0, 1.5);

    // then the lag returns to the pre-roll of the grip
    playBlocks (*p, 20, n);
    EXPECT_FALSE (p->world.isSwitchingWorlds());
    EXPECT_NEAR (p->world.playPosition.load(), 2048.0 + 20.0 * n, 2.0 * n);
}

TEST (AudioBlockLag, EffectsResetStartsTheWorldAgainHeardAtOnce)
{
    auto p = prepared (512);
    playBlocks (*p, 3, 512);
    const auto before = p->world.renderedSamples.load();
    const auto raised = (before + 1023) / 1024 * 1024;
    probe (*p).airResetRequest.store (true);
    Block b (2, 512);
    play (*p, b);
    EXPECT_FALSE (probe (*p).airResetRequest.load());
    EXPECT_GT (b.audio.getMagnitude (0, 512), 0.0f) << "no silence while the pre-roll renders";
    EXPECT_EQ (heardSample (*p), (int64_t) raised + 512) << "the block was the fresh world's first";
    EXPECT_TRUE (p->world.isSettling());

    // The lag grows back to the pre-roll, a block extra per block, each
    // block the next of the fresh world.
    int blocks = 1;
    for (; p->world.isSettling() && blocks < 1000; ++blocks)
    {
        ASSERT_TRUE (play (*p, b));
        ASSERT_EQ (heardSample (*p), (int64_t) raised + 512 * (blocks + 1));
    }
    EXPECT_LE (blocks * 512, kPreRoll + 1024);
    EXPECT_EQ (p->world.playPosition.load(), (double) kPreRoll);
    EXPECT_EQ (p->world.renderedSamples.load(), raised + 512u * (uint64_t) blocks + (uint64_t) kPreRoll);
}

TEST (AudioBlockRun, StopFadesTheStemsOverThirtyMillisecondsWhileTheWorldRendersOn)
{
    const int n = 512;
    auto p = prepared (n);
    playBlocks (*p, 2, n);
    const float step = (float) (1.0 / (0.03 * kRate));

    auto expectBlock = [&] (Block& b, std::vector<float> gains)
    {
        const auto heard = heardSample (*p);
        const auto rendered = p->world.renderedSamples.load();
        ASSERT_TRUE (play (*p, b));
        EXPECT_EQ (p->world.renderedSamples.load(), rendered + n);
        std::vector<float> l, r;
        dryMix (p->world, heard, gains, l, r);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_FLOAT_EQ (b.audio.getSample (0, i), l[(size_t) i]) << i;
            ASSERT_FLOAT_EQ (b.audio.getSample (1, i), r[(size_t) i]) << i;
        }
    };

    Block b (2, n);
    float g = 1.0f;
    p->running.store (false);
    std::vector<MidiNote> notes;
    for (int block = 0; block < 6; ++block) // 1440 samples of fade, then silence
    {
        std::vector<float> gains ((size_t) n);
        for (auto& x : gains)
            x = g = std::max (0.0f, g - step);
        expectBlock (b, gains);
        collect (b.midi, 0, notes);
    }
    EXPECT_EQ (g, 0.0f);
    EXPECT_EQ (b.audio.getMagnitude (0, n), 0.0f);

    // the world goes on: the newest rendered stretch still sounds in the rings
    float rendered = 0.0f;
    const auto newest = (int64_t) p->world.renderedSamples.load();
    for (int k = 0; k < halc::World::numStems; ++k)
        for (int64_t t = newest - 4096; t < newest; ++t)
            rendered += std::abs (p->world.rings[k].left[(size_t) (t & p->world.rings[k].mask)]);
    EXPECT_GT (rendered, 0.0f);

    for (int block = 0; block < 40; ++block)
    {
        play (*p, b);
        collect (b.midi, 0, notes);
    }
    for (const auto& m : notes)
        EXPECT_FALSE (isNoteOn (m)) << "a note started while stopped";

    p->running.store (true);
    for (int block = 0; block < 4; ++block)
    {
        std::vector<float> gains ((size_t) n);
        for (auto& x : gains)
            x = g = std::min (1.0f, g + step);
        expectBlock (b, gains);
    }
    EXPECT_EQ (g, 1.0f);
}

TEST (AudioBlockNotes, OverlappingEventsOfOneKeyGiveOneNote)
{
    const int n = 512;
    auto p = prepared (n);
    playBlocks (*p, 2, n);
    auto& q = p->world.events;
    const auto h = heardSample (*p);
    // channel 9 is none of the agents', so only these events land there
    q.post (h + 10, 60, 100, 9, true);
    q.post (h + 20, 60, 90, 9, true);
    q.post (h + 100, 60, 0, 9, false);
    q.post (h + 200, 60, 0, 9, false);
    q.post (h + 300, 62, 80, 9, true);
    q.post (h + 300, 61, 0, 9, false); // a note-off without its note-on is dropped
    q.post (h + n + 5, 62, 0, 9, false);

    Block b (2, n);
    std::vector<MidiNote> notes;
    play (*p, b);
    collect (b.midi, 0, notes, 9);
    play (*p, b);
    collect (b.midi, n, notes, 9);
    const std::vector<MidiNote> expected = { { 10, 0x98, 60, 100 }, { 200, 0x88, 60, 0 }, { 300, 0x98, 62, 80 }, { n + 5, 0x88, 62, 0 } };
    EXPECT_EQ (notes, expected);
}

TEST (AudioBlockNotes, QuantiseMovesANoteToTheNextGridLineAndItsEndAlong)
{
    const int n = 512;
    auto p = prepared (n);
    playBlocks (*p, 3, n);

    // pushed while the grid is off, heard after it was turned on
    auto& q = p->world.events;
    ASSERT_FALSE (q.chunkQuantise);
    const auto h = heardSample (*p);
    const double beat0 = probe (*p).clock.position * 0.25; // the beat of the next block's start
    q.post (h + 100, 64, 100, 9, true);
    q.post (h + 400, 64, 0, 9, false);
    p->rawQuant->store (2.0f); // eighths: 12000 samples at 120 BPM

    const double beat = beat0 + 100.0 / 24000.0;
    const double line = 0.5 * std::ceil ((beat - 1e-9) / 0.5);
    const auto onAt = (int64_t) std::llround ((line - beat0) * 24000.0);

    Block b (2, n);
    std::vector<MidiNote> notes;
    for (int i = 0; i < 30; ++i)
    {
        play (*p, b);
        collect (b.midi, (int64_t) i * n, notes, 9);
    }
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_NEAR ((double) notes[0].time, (double) onAt, 1.0);
    EXPECT_GE (notes[0].time, 100); // never earlier than pushed
    EXPECT_EQ (notes[0].status, 0x98);
    EXPECT_NEAR ((double) (notes[1].time - notes[0].time), 300.0, 1.0);
    EXPECT_EQ (notes[1].status, 0x88);
}

TEST (AudioBlockNotes, StoppedNotesWaitAndSoundOnStart)
{
    const int n = 512;
    auto p = prepared (n, 0x5EED, false);
    playBlocks (*p, 2, n);
    auto& q = p->world.events;
    q.post (heardSample (*p) + 10, 67, 99, 9, true);

    Block b (2, n);
    std::vector<MidiNote> notes;
    play (*p, b);
    collect (b.midi, 0, notes, 9);
    EXPECT_TRUE (notes.empty());

    p->running.store (true);
    play (*p, b);
    collect (b.midi, 0, notes, 9);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].status, 0x98);
    EXPECT_EQ (notes[0].time, 0);
    EXPECT_EQ (notes[0].velocity, 99);

    notes.clear();
    p->running.store (false);
    play (*p, b);
    collect (b.midi, 0, notes, 9);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].status, 0x88);
}

TEST (AudioBlockNotes, ReseedReleasesHeldNotesFirst)
{
    auto p = prepared (512);
    playBlocks (*p, 1, 512);
    auto& w = p->world;
    w.water.pressed = true;
    w.water.ringNote = 64;
    w.water.ringTarget = 0.8f;
    w.insects.agents[2].singing = true;
    w.insects.agents[2].note = 70;
    w.seedRequest.store (77);

    playBlocks (*p, 1, 512);
    EXPECT_EQ (w.seed.load(), 77u);
    EXPECT_FALSE (w.water.pressed);
    EXPECT_EQ (w.water.ringNote, 0);
    EXPECT_EQ (w.water.ringTarget, 0.0f);

    bool water = false, insect = false;
    for (const auto& s : w.events.slots)
    {
        if (! s.used || s.isNoteOn)
            continue;
        water = water || (s.channel == 1 && s.note == 64);
        insect = insect || (s.channel == 3 && s.note == 70);
    }
    EXPECT_TRUE (water);
    EXPECT_TRUE (insect);
}

TEST (AudioBlockLens, TimelineIsCopiedFromTheHeardSampleAndABusyLockKeepsIt)
{
    auto p = prepared (512);
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        core::ScaleSequenceSegment a, b;
        a.rootNote = 9;
        a.scaleType = 2;
        a.lengthBars = 1;
        b.rootNote = 2;
        b.scaleType = 1;
        b.lengthBars = 1;
        p->scaleManager.sequencer.segments = { a, b };
        p->scaleManager.seqEnabled = false; // the block switches it on again
    }
    const auto heard = heardSample (*p);
    playBlocks (*p, 1, 512);
    EXPECT_TRUE (p->scaleManager.seqEnabled);
    ASSERT_GE (probe (*p).timeline.count, 2);
    ASSERT_EQ (p->world.timeline.count, probe (*p).timeline.count);
    for (int i = 0; i < probe (*p).timeline.count; ++i)
    {
        EXPECT_EQ (p->world.timeline.entries[i].start, probe (*p).timeline.entries[i].start + heard);
        EXPECT_EQ (p->world.timeline.entries[i].lens, probe (*p).timeline.entries[i].lens);
    }
    EXPECT_EQ (p->world.lens.root, 9);
    const halc::LensTimeline kept = p->world.timeline;

    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        core::ScaleSequenceSegment only;
        only.rootNote = 5;
        p->scaleManager.sequencer.segments = { only };
        playBlocks (*p, 1, 512);
    }
    EXPECT_EQ (p->world.timeline.count, kept.count);
    for (int i = 0; i < kept.count; ++i)
        EXPECT_EQ (p->world.timeline.entries[i].start, kept.entries[i].start);
    EXPECT_EQ (p->world.lens.root, 9);

    playBlocks (*p, 1, 512);
    EXPECT_EQ (p->world.timeline.count, 1);
    EXPECT_EQ (p->world.lens.root, 5);
    EXPECT_EQ (p->world.lens.root, 5);
}

TEST (AudioBlockGlow, FadesByPointNineTwoPerThirtiethOfASecond)
{
    auto p = prepared (1600);
    for (auto& v : p->voiceLevels)
        v = 1.0f;
    playBlocks (*p, 1, 1600); // exactly 1/30 s
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (p->voiceLevels[i], i < 5 ? 0.92f : 1.0f) << i;
}

TEST (AudioBlockHeal, NonFiniteStemIsSilencedHealedAndReportedOncePerFiveSeconds)
{
    const int n = 512;
    auto p = prepared (n);
    playBlocks (*p, 2, n);
    const std::string line = "halcyra: NON-FINITE audio from the world - healed by re-prepare (sr 48000, block 512)\n";

    StderrCapture err;
    auto poison = [&p] (int stem, int64_t at)
    {
        auto& ring = p->world.rings[stem];
        ring.left[(size_t) (at & ring.mask)] = std::nanf ("");
    };

    // A note sounding when the heal comes gets its note-off.
    ASSERT_EQ (p->wireMap.midiOut.load(), 1);
    {
        p->world.events.post (heardSample (*p) + 10, 60, 100, 9, true);
        Block first (2, n);
        ASSERT_TRUE (play (*p, first));
        std::vector<MidiNote> sent;
        collect (first.midi, 0, sent, 9);
        ASSERT_EQ (sent.size(), 1u);
        ASSERT_TRUE (isNoteOn (sent[0]) && sent[0].key == 60);
    }

    // A note-on written in the healed block never leaves, though MIDI output
    // is on, and no note-off is owed for it afterwards.
    const auto h = heardSample (*p);
    p->world.events.post (h + 20, 72, 100, 9, true);
    poison (2, h + 100);
    const auto before = p->world.renderedSamples.load();

    Block b (2, n);
    EXPECT_FALSE (play (*p, b));
    EXPECT_EQ (b.audio.getMagnitude (0, n), 0.0f);
    EXPECT_EQ (b.audio.getMagnitude (1, n), 0.0f);
    std::vector<MidiNote> after;
    collect (b.midi, 0, after, 9);
    EXPECT_EQ (err.text(), line);
    EXPECT_EQ (probe (*p).healCooldown, 240000);

    // the world starts afresh and plays again at the next block, from the
    // fresh world's first sample, while its lag grows back to the pre-roll
    const auto fresh = heardSample (*p);
    EXPECT_EQ (fresh % 1024, 0);
    EXPECT_GT (fresh, (int64_t) before);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (play (*p, b));
        collect (b.midi, 0, after, 9);
        EXPECT_GT (b.audio.getMagnitude (0, n), 0.0f);
        EXPECT_EQ (heardSample (*p), fresh + (i + 1) * n);
    }
    int settling = 0;
    for (; p->world.isSettling() && settling < 1000; ++settling)
    {
        ASSERT_TRUE (play (*p, b));
        collect (b.midi, 0, after, 9);
    }
    EXPECT_EQ (p->world.playPosition.load(), (double) kPreRoll);
    EXPECT_GE (p->world.renderedSamples.load(), before + (uint64_t) kPreRoll);
    ASSERT_EQ (after.size(), 1u) << "only the sounding note's end, in the healed block or after it";
    EXPECT_FALSE (isNoteOn (after[0]));
    EXPECT_EQ (after[0].key, 60);


    // a second heal within five seconds is silent
    poison (0, heardSample (*p) + 3);
    EXPECT_FALSE (play (*p, b));
    EXPECT_EQ (b.audio.getMagnitude (0, n), 0.0f);
    EXPECT_EQ (err.text(), line);
    for (int i = 0; p->world.isSettling() && i < 1000; ++i)
        play (*p, b);

    // the cooldown runs down with the blocks; once spent, the next heal speaks again
    probe (*p).healCooldown = 1000;
    playBlocks (*p, 2, n);
    EXPECT_LT (probe (*p).healCooldown, 1);
    poison (4, heardSample (*p) + 400);
    juce::MidiBuffer midi;
    p->processBlock (b.audio, midi);
    EXPECT_EQ (b.audio.getMagnitude (0, n), 0.0f);
    EXPECT_EQ (err.text(), line + line);

    // once settled, a grip that reaches back before the fresh start hears
    // silence there, not the poisoned world before
    for (int i = 0; p->world.isSettling() && i < 1000; ++i)
        play (*p, b);
    auto& grip = p->world.grips[2];
    grip.grabPos.store ((double) (h + 100));
    grip.held.store (true);
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (play (*p, b)) << "no heal: the old history is never heard";
    EXPECT_EQ (err.text(), line + line);
}

TEST (AudioBlockHeal, RateIsWrittenAsAStreamWritesIt)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    const Case cases[] = { { 44100.0, "44100" }, { 48000.0, "48000" }, { 22050.5, "22050.5" },
                           { 0.0, "0" },         { 1234567.0, "1.23457e+06" }, { 96000.25, "96000.2" } };
    for (const auto& c : cases)
        EXPECT_EQ (core::util::formatGeneral (c.rate, 6), c.text) << c.rate;
}

TEST (AudioBlockGolden, FixedSeedGivesTheSameAudioAndMidiForAnyBlockPattern)
{
    // About six seconds, played as a host plays it.
    constexpr int total = 512 * 563;
    auto run = [] (uint64_t seed, const std::vector<int>& pattern)
    {
        auto p = prepared (*std::max_element (pattern.begin(), pattern.end()), seed);
        return playAsHost (*p, total, pattern);
    };

    const auto first = run (0x5EED, { 512 });
    EXPECT_GT (first.peak, 0.0f);
    EXPECT_FALSE (first.midi.empty());
    EXPECT_NE (run (0x5EEF, { 512 }).audio[0], first.audio[0]) << "another seed is another world";

    const std::vector<int> patterns[] = { { 512 }, { 64 }, { 1, 17, 100, 512, 333, 4096, 7, 64 } };
    for (const auto& pattern : patterns)
        expectSamePlay (run (0x5EED, pattern), first, std::to_string (pattern.size()) + " sizes from " + std::to_string (pattern[0]));
}

// A host's saved state in another world than the meadow: restored before
// the preparation (as a project loads) or after it, and played in blocks of
// any size, it is one piece, and it sounds from the start as a fresh start
// in that world does.
TEST (AudioBlockGolden, AStateInAnotherWorldPlaysTheSameRestoredBeforeOrAfterPreparationInAnyBlocks)
{
    // The deep, a seed and a few sounds away from their defaults.
    auto setUp = []
    {
        auto p = std::make_unique<HalcyraProcessor>();
        p->running.store (true);
        p->world.seedRequest.store (0xD1CEull);
        p->world.requestedWorld.store (halc::deepWorld);
        for (const auto& [id, value] : { std::pair { "bugTrill", 0.125f }, { "waterOct", 0.8f }, { "space", 0.7f } })
            p->apvts.getParameter (id)->setValueNotifyingHost (value);
        return p;
    };
    juce::MemoryBlock saved;
    setUp()->getStateInformation (saved);

    // Past the second and a quarter the restored world once stayed silent for.
    constexpr int total = 48000 * 2;
    auto run = [&saved] (bool restoreFirst, const std::vector<int>& pattern)
    {
        const int largest = *std::max_element (pattern.begin(), pattern.end());
        auto p = std::make_unique<HalcyraProcessor>();
        p->running.store (true);
        p->setRateAndBufferSizeDetails (kRate, largest);
        if (restoreFirst)
            p->setStateInformation (saved.getData(), (int) saved.getSize());
        p->prepareToPlay (kRate, largest);
        if (! restoreFirst)
            p->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (p->world.requestedWorld.load(), halc::deepWorld);
        return playAsHost (*p, total, pattern);
    };

    // The fresh start in that world, set up directly.
    const auto fresh = [&setUp]
    {
        auto p = setUp();
        p->setRateAndBufferSizeDetails (kRate, 512);
        p->prepareToPlay (kRate, 512);
        return playAsHost (*p, total, { 512 });
    }();
    ASSERT_GT (fresh.peak, 0.0f);
    ASSERT_LT (fresh.firstSound, 4800) << "the fresh start sounds within its first tenth of a second";

    std::vector<int> randomSizes;
    juce::Random sizes (51);
    for (int i = 0; i < 40; ++i)
        randomSizes.push_back (1 + sizes.nextInt (4096));
    const std::pair<bool, std::vector<int>> runs[] = { { true, { 1 } },      { true, { 64 } },     { true, { 512 } },
                                                       { true, { 4096 } },   { true, randomSizes }, { false, { 512 } },
                                                       { false, { 4096 } },  { false, randomSizes } };
    for (const auto& [restoreFirst, pattern] : runs)
        expectSamePlay (run (restoreFirst, pattern), fresh,
                        std::string (restoreFirst ? "restored before" : "restored after") + " the preparation, blocks from "
                            + std::to_string (pattern[0]));
}

// A host prepares again (before an offline bounce, say): what follows is
// the piece a single preparation plays, whatever the parameters.
TEST (AudioBlockGolden, PreparedAgainAfterPlayingPlaysAsPreparedOnce)
{
    // Long enough for a second generation of songs: the insects' species
    // move insect by insect as each falls silent.
    constexpr int total = 512 * 1100;
    for (const float trill : { 1.0f, 0.125f })
    {
        auto setUp = [trill]
        {
            auto p = std::make_unique<HalcyraProcessor>();
            p->running.store (true);
            p->world.seedRequest.store (0xB0B5ull);
            p->world.requestedWorld.store (halc::deepWorld);
            const std::pair<const char*, float> values[] = { { "bugTrill", trill },  { "waterOct", 1.0f },  { "waterRing", 0.85f },
                                                             { "bugPace", 0.8f },    { "rainPlop", 0.6f },  { "windHowl", 0.9f },
                                                             { "climate", 0.7f },    { "passNear", 0.2f } };
            for (const auto& [id, value] : values)
                p->apvts.getParameter (id)->setValueNotifyingHost (value);
            p->setRateAndBufferSizeDetails (kRate, 512);
            p->prepareToPlay (kRate, 512);
            return p;
        };

        auto once = setUp();
        const auto expected = playAsHost (*once, total, { 512 });

        auto twice = setUp();
        playAsHost (*twice, 512 * 200, { 512 });
        twice->prepareToPlay (kRate, 512);
        expectSamePlay (playAsHost (*twice, total, { 512 }), expected, "Insect Trillers " + std::to_string (trill));
    }
}

// Three one-bar segments on the own clock: every lens change lands on the
// same sample whatever the blocks, and so does the first note of each
// segment (a note snapped to the scale in force).
TEST (AudioBlockGolden, OneBarSegmentsOnTheOwnClockChangeAtTheSameSampleInAnyBlocks)
{
    // The third bar line, past the pre-roll's reach (six seconds at 120 BPM).
    constexpr int total = 48000 * 6 + 12000;
    auto run = [] (int n)
    {
        auto p = std::make_unique<HalcyraProcessor>();
        p->running.store (true);
        p->world.seedRequest.store (0x7A1Eull);
        {
            const juce::SpinLock::ScopedLockType lock (p->stateLock);
            p->scaleManager.sequencer.segments = { { 0, 1, 1, -1, false, 0 }, { 6, 2, 1, -1, false, 0 }, { 3, 4, 1, -1, false, 0 } };
        }
        p->setRateAndBufferSizeDetails (kRate, n);
        p->prepareToPlay (kRate, n);
        EXPECT_FALSE (probe (*p).clock.freeRunning) << "not yet: the first block finds no host tempo";
        return playAsHost (*p, total, { n });
    };

    const auto single = run (1);
    ASSERT_FALSE (single.midi.empty());
    // The first note-on at or after each bar line: one in each segment.
    auto firstNotes = [] (const Played& r)
    {
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> firsts;
        for (int bar = 1; bar <= 3; ++bar)
            for (const auto& m : r.midi)
                if (m.first >= bar * 96000 && m.second.size() == 3 && (m.second[0] & 0xF0) == 0x90 && m.second[2] > 0)
                {
                    firsts.push_back (m);
                    break;
                }
        return firsts;
    };
    const auto firsts = firstNotes (single);
    ASSERT_EQ (firsts.size(), 3u);
    for (const int n : { 64, 4096 })
    {
        const auto again = run (n);
        EXPECT_EQ (firstNotes (again), firsts) << "blocks of " << n;
        expectSamePlay (again, single, "blocks of " + std::to_string (n));
    }
}

// The instrument's whole output for a fixed seed in each world, and in a
// storm: a changed hash is a changed sound. Recompute only for an intended
// change of behaviour.
TEST (AudioBlockGolden, WholeOutputPerWorldAndInAStorm)
{
    struct Case
    {
        int world;
        bool storm;
        uint64_t golden;
    };
    const Case cases[] = {
        { 0, false, 0x375671ab543525eeull }, { 1, false, 0x6866969bce004f9bull }, { 2, false, 0x98251530396b6199ull },
        { 3, false, 0x848e8187f4873150ull }, { 4, false, 0xc56721321b20eeebull }, { 5, false, 0xe644c1973b7bc4afull },
        { 0, true, 0xfd3f718ac6266b74ull },  { 5, true, 0x1f1cee681aff74d9ull },
    };
    for (const auto& c : cases)
    {
        auto p = std::make_unique<HalcyraProcessor>();
        p->running.store (true);
        p->world.seedRequest.store (0x601DEull);
        p->world.requestedWorld.store (c.world);
        if (c.storm)
            for (const char* id : { "windStorm", "rainCell", "climate" })
                p->apvts.getParameter (id)->setValueNotifyingHost (1.0f);
        p->setRateAndBufferSizeDetails (kRate, 512);
        p->prepareToPlay (kRate, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        uint64_t h[2] = { 0xCBF29CE484222325ull, 0xCBF29CE484222325ull };
        uint64_t m = 0xCBF29CE484222325ull;
        for (int b = 0; b < 375; ++b) // four seconds
        {
            p->processBlock (buffer, midi);
            hashAudio (h, buffer);
            for (const auto e : midi)
                for (int i = 0; i < e.numBytes; ++i)
                    m = (m ^ e.data[i]) * 0x100000001B3ull;
        }
        const uint64_t all = (h[0] * 31 + h[1]) * 31 + m;
        EXPECT_EQ (all, c.golden) << halc::worldId (c.world) << (c.storm ? " storm" : "") << " 0x" << std::hex << all;
    }
}
