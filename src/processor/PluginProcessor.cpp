// The processor's life: what it builds at start-up and in which order, the
// host's global follow, new worlds, and the host's state block.
#include "processor/PluginProcessor.h"

#include "processor/Switches.h"
#include "processor/presets/ShippedPresets.h"

#include <cstdio>

HalcyraProcessor::HalcyraProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "HalcyraState", halc::makeParameterLayout()),
      rawQuant (apvts.getRawParameterValue (halc::parameterSpec (halc::ParamId::quant).id)),
      params (apvts),
      state ({ *this, apvts, world, scaleManager, stateLock, wireMap, { oscConfig, oscRoutesLock, osc }, airResetRequest, alive })
{
    for (auto& n : voiceNotes)
        n.store (-1);
    for (auto& s : voiceSteps)
        s.store (-1);
    for (auto& source : oscLastXY)
        source[0] = source[1] = -1.0e9f;

    state.orderRowsAsRegistered();

    // No other thread runs yet: the tuning override needs no lock here.
    applyTuningSystemOverride();

    world.seedRequest.exchange (1);

    const bool standalone = wrapperType == wrapperType_Standalone;
    running.exchange (! standalone && ! halc::isSwitchOn ("OL_UITEST_STOPPED"));

    // The clock takes the run flag: a flag that is on where the clock saw it
    // off marks a pending start.
    const bool run = running.load();
    if (run && ! clock.lastRunFlag)
        clock.startPending = true;
    clock.lastRunFlag = run;
    clock.position = 0.0;

    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        core::ScaleSequenceSegment seg;
        seg.rootNote = 9;
        seg.scaleType = 2;
        seg.lengthBars = 4;
        seg.customMask = -1;
        scaleManager.sequencer.segments.assign (1, seg);
        scaleManager.seqEnabled = true;
        scaleManager.refreshIntervals();
    }

    applyTestSegments();

    globalFollow.addTo (*this, *this);

    presets.getState = [this] { return state.build (false); };
    presets.applyState = [this] (const juce::XmlElement& xml) { state.apply (xml, true); };
    presets.seedFactoryPresets (core::shippedPresets(), core::kNumShippedPresets);

    runDumpSwitches();

    // This machine's OSC settings, the heartbeat address, the pump (the wire
    // triggers and lanes of this processor, under the lane solo), and the
    // sender started with them (it stays off unless the settings switch it on).
    oscConfig.loadFromAppData ("Halcyra");
    osc.aliveAddress = juce::String ("/ol") + "/" + core::osc::OscOutput::product + "/alive";
    osc.pump = [this] (core::osc::OscOutput& o)
    {
        o.pumpWires (wireOut, wireMap, oscSolo.load (std::memory_order_relaxed), oscLastXY);
    };
    osc.applyConfig (oscConfig);
}

HalcyraProcessor::~HalcyraProcessor()
{
    alive->store (false);
    cancelPendingUpdate();
    globalFollow.removeListener (*this);
}

void HalcyraProcessor::applyGlobalFollow()
{
    globalFollow.apply (scaleManager, stateLock);
}

void HalcyraProcessor::requestNewWorld()
{
    const auto hi = (uint64_t) (uint32_t) rng.nextInt();
    const auto lo = (uint64_t) (uint32_t) rng.nextInt();
    world.seedRequest.exchange ((hi << 32) | lo | 1u);
}

bool HalcyraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void HalcyraProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (! state.writeBlock (destination))
        std::fputs ("halcyra: the state could not be written; the host keeps its previous copy\n", stderr);
}

void HalcyraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = halc::StateDocument::readBlock (data, sizeInBytes))
    {
        state.apply (*xml, false);
        // What plays now is the restored state, not a preset of the library.
        presets.clearCurrent();
    }

    // The test overrides win over whatever the block held, also when it held
    // nothing usable.
    if (halc::isSwitchOn ("OL_TUNING_SYSTEM"))
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        applyTuningSystemOverride();
    }
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        applyTestSegments();
    }
}
