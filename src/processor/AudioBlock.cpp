// One audio block: the transport and the scale ahead, the world's part of
// the block, the heal of a non-finite block, the notes and wire events out,
// and the air.
//
// Everything here runs on the audio thread except the preparation. Nothing
// allocates (the host's MIDI buffer may grow), the state lock is only tried,
// and nothing is printed except the one line of a heal.
#include "processor/PluginProcessor.h"

#include "processor/LensTimeline.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// The note grids of the quantise choices 1/4 .. 1/32, in beats.
constexpr double kGridBeats[4] = { 1.0, 0.5, 0.25, 0.125 };
} // namespace

void HalcyraProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The preparation starts the requested world and its air afresh: a state
    // restored before it has nothing left to reset (its request would start
    // the world a second time at the first block). Taken before the world is
    // read, so that a state restored meanwhile still asks for its reset.
    airResetRequest.exchange (false);

    // The lens timeline measures its look-ahead with the clock's rate.
    clock.sampleRate = sampleRate;
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        auto& sm = scaleManager;
        if (! sm.seqEnabled)
        {
            sm.seqEnabled = true;
            sm.refreshIntervals();
        }
        halc::buildLensTimeline (sm, timeline, lensPositionBars.load (std::memory_order_relaxed),
                                 clock.samplesPerBar (clock.getEffectiveBpm()), clock.sampleRate);
    }

    world.playing.store (running.load());
    world.prepare (sampleRate, samplesPerBlock, params.controls(), &timeline);
    wireOut.prepare (sampleRate);
    router.prepare();
    air.prepare (sampleRate, samplesPerBlock, requestedWorldForAir(), params.read (halc::ParamId::space), airFrames,
                 airFrameCount);
}

void HalcyraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    if (! playWorldIntoBlock (buffer, midi))
        return;
    const int n = buffer.getNumSamples();
    dispatchBlockMidi (midi, n);
    applyAir (buffer, n);
}

void HalcyraProcessor::restartWorld() noexcept
{
    world.restart (params.controls(), &timeline);
}

core::Clock::BlockTransport HalcyraProcessor::readTransport (int numSamples) noexcept
{
    // The host when it reports a tempo, else the own clock.
    core::Clock::HostPosition host;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                host.hasTempo = true;
                host.bpm = *bpm;
            }
            if (const auto ppq = position->getPpqPosition())
            {
                host.hasPpq = true;
                host.ppq = *ppq;
            }
            host.isPlaying = position->getIsPlaying();
        }
    }
    const auto transport = clock.followTransport (host, running.load(), numSamples);
    lensPositionBars.store (transport.positionBars, std::memory_order_relaxed);
    playing.store (transport.playing, std::memory_order_relaxed);
    hostSynced.store (transport.hostSynced, std::memory_order_relaxed);
    return transport;
}

bool HalcyraProcessor::rebuildLensTimeline (const core::Clock::BlockTransport& transport) noexcept
{
    // Only when the lock is free; otherwise the world keeps the timeline of
    // the last block.
    if (! stateLock.tryEnter())
        return false;
    auto& sm = scaleManager;
    if (! sm.seqEnabled)
    {
        sm.seqEnabled = true;
        sm.refreshIntervals();
    }
    // The world counts the starts from the block's first heard sample: the
    // timeline is built at that sample's bar position, not at the block's end
    // that the own clock has already moved to.
    halc::buildLensTimeline (sm, timeline, transport.startBars, transport.samplesPerBar, clock.sampleRate);
    stateLock.exit();
    return true;
}

halc::Grid HalcyraProcessor::quantiseGrid (const core::Clock::BlockTransport& transport, int numSamples) const noexcept
{
    halc::Grid grid;
    const double rate = clock.sampleRate;
    const int choice = (int) std::clamp (params.read (halc::ParamId::quant), -1.0f, 64.0f);
    if (choice > 0 && transport.playing && rate > 0.0)
    {
        grid.gridBeats = choice <= 4 ? kGridBeats[choice - 1] : 0.0;
        grid.samplesPerBeat = rate * 60.0 / std::max (transport.effectiveBpm, 20.0);
        // The free-running clock has already moved past this block.
        grid.beatPos = transport.positionQuarters - (clock.freeRunning ? (double) numSamples / grid.samplesPerBeat : 0.0);
        grid.quantise = true;
    }
    return grid;
}

void HalcyraProcessor::fadeNoteGlow (int numSamples) noexcept
{
    // The note glow fades by 0.92 per thirtieth of a second.
    const double rate = clock.sampleRate;
    if (! (rate > 0.0))
        return;
    // The same block length at the same rate fades by the same factor.
    if (numSamples != glowFadeSamples || rate != glowFadeRate)
    {
        glowFade = (float) std::pow (0.92, (double) numSamples * 30.0 / rate);
        glowFadeSamples = numSamples;
        glowFadeRate = rate;
    }
    const float fade = glowFade;
    const int slots = std::clamp ((int) scaleManager.voiceCount, 0, 16);
    for (int i = 0; i < slots; ++i)
        voiceLevels[(size_t) i].store (voiceLevels[(size_t) i].load (std::memory_order_relaxed) * fade, std::memory_order_relaxed);
}

bool HalcyraProcessor::playWorldIntoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    // processBlock has turned denormals off already.

    // Every block starts silent; incoming MIDI is not ours to pass on.
    buffer.clear();
    midi.clear();

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() <= 0 || ! world.isPrepared())
        return false;

    const auto transport = readTransport (n);
    world.playing.store (transport.playing, std::memory_order_relaxed);
    const bool timelineRebuilt = rebuildLensTimeline (transport);
    fadeNoteGlow (n);

    // A restored state with another world asks for a fresh start.
    if (airResetRequest.exchange (false))
    {
        restartWorld();
        air.resetForWorld (requestedWorldForAir(), params.read (halc::ParamId::space));
    }

    blockGrid = quantiseGrid (transport, n);
    // The block is kept between blocks: its controls are made again only
    // when a parameter that feeds them moved.
    auto& block = worldBlock;
    block.left = buffer.getWritePointer (0);
    block.right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : block.left;
    block.numSamples = n;
    params.follow (block.controls, controlsSeen);
    block.controls.grid = blockGrid;
    block.touchVerb = std::clamp (params.read (halc::ParamId::touchVerb), 0.0f, 1.0f);
    block.timeline = timelineRebuilt ? &timeline : nullptr;
    world.playBlock (block, midi);

    // Non-finite output heals the world. The whole block is looked at (a
    // loop without an exit runs four samples at a time): it is rare.
    uint32_t nonFinite = 0;
    for (int i = 0; i < n; ++i)
        nonFinite |= halc::nonFiniteBits (block.left[i]) | halc::nonFiniteBits (block.right[i]);
    if (nonFinite != 0)
    {
        healBlock (buffer, midi, n);
        return false;
    }

    // A block that played counts the heal line's quiet time down.
    if (healCooldown >= 1)
        healCooldown -= n;
    return true;
}

void HalcyraProcessor::healBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) noexcept
{
    buffer.clear();

    // The healed block starts no note; the notes it ends leave through the
    // wires they were routed to.
    router.settleHealed (midi, world);

    const double processorRate = getSampleRate();
    // A processor that was never told its rate heals at the rate the world runs at.
    const double rate = processorRate > 0.0 ? processorRate : world.sampleRate.load (std::memory_order_relaxed);

    if (healCooldown < 1)
    {
        const auto rateText = core::util::formatGeneral (processorRate, 6);
        std::fprintf (stderr, "halcyra: NON-FINITE audio from the world - healed by re-prepare (sr %s, block %d)\n",
                      rateText.c_str(), numSamples);
        std::fflush (stderr);
        healCooldown = (int) std::trunc (rate * 5.0);
    }

    restartWorld();
    air.heal();
}

void HalcyraProcessor::applyNoteGlow() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& glow = world.noteGlow();
    const int slots = std::clamp ((int) scaleManager.voiceCount, 0, halc::NoteGlow::numSlots);
    for (int slot = 0; slot < slots; ++slot)
    {
        const auto& g = glow.slots[slot];
        if (! g.set)
            continue;
        voiceNotes[(size_t) slot].store (halc::floorMod (g.step, 12), relaxed);
        voiceSteps[(size_t) slot].store (g.step, relaxed);
        voiceLevels[(size_t) slot].store (1.0f, relaxed);
    }
    world.clearNoteGlow();
}

void HalcyraProcessor::dispatchBlockMidi (juce::MidiBuffer& midi, int numSamples) noexcept
{
    applyNoteGlow();
    router.route (midi, wireMap);
    const halc::WireDispatch::Inputs in { world, wireMap, blockGrid, playing.load (std::memory_order_relaxed),
                                          oscSolo.load (std::memory_order_relaxed) };
    wires.dispatch (midi, numSamples, in, wireOut);
}

int HalcyraProcessor::requestedWorldForAir() const noexcept
{
    return std::clamp (world.requestedWorld.load (std::memory_order_relaxed), 0, halc::numWorlds - 1);
}

void HalcyraProcessor::applyAir (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // A restored state that changed the world has already asked for the
    // effects reset; the next block takes it, and that change must not sound.
    const bool resetPending = airResetRequest.load();
    air.process (buffer, numSamples, requestedWorldForAir(), params.read (halc::ParamId::space),
                 params.read (halc::ParamId::master), params.read (halc::ParamId::drive), airFrames, airFrameCount,
                 ! resetPending);
}

int HalcyraProcessor::copyAirFrames (halc::AirFrame* dest, int request) const noexcept
{
    if (dest == nullptr || request <= 0)
        return 0;
    const int count = airFrameCount.load (std::memory_order_acquire);
    const int n = std::min ({ request, count, halc::Air::frameRingSize });
    for (int k = 0; k < n; ++k)
        dest[k] = airFrames[(unsigned) (count - n + k) % (unsigned) halc::Air::frameRingSize].load();
    return n;
}
