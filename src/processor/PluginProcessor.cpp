#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "music/GlobalScaleFollow.h"
#include "music/MusicalSystems.h"
#include "processor/Parameters.h"
#include "processor/Switches.h"

#include <cmath>

HalcyraProcessor::HalcyraProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "HalcyraState", makeLayout())
{
    for (auto& e : timeline.entries)
        e.lens = activeLens;

    lookUpRawParameters();
    orderParameterRowsAsRegistered();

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

    addGlobalFollowParameters();

    presets.getState = [this] { return buildStateXml (false); };
    presets.applyState = [this] (const juce::XmlElement& xml) { applyStateXml (xml, true); };
    presets.seedFactoryPresets (core::shippedPresets(), core::kNumShippedPresets);

    runDumpSwitches();

    // This machine's OSC settings, the heartbeat address, the pump, and the
    // sender started with them (it stays off unless the settings switch it on).
    oscConfig.loadFromAppData ("Halcyra");
    osc.aliveAddress = juce::String ("/ol") + "/" + core::osc::OscOutput::product + "/alive";
    setupOscPump();
    osc.applyConfig (oscConfig);
}

HalcyraProcessor::~HalcyraProcessor()
{
    alive->store (false);
    cancelPendingUpdate();
    for (auto* p : { gblScaleFollow, gblScaleRoot, gblScaleType, gblScaleSystem, gblScaleMask })
        if (p != nullptr)
            p->removeListener (this);
}

void HalcyraProcessor::lookUpRawParameters()
{
    auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };
    rawMaster = raw ("master");
    rawWindLvl = raw ("windLvl");
    rawRainLvl = raw ("rainLvl");
    rawInsectLvl = raw ("insectLvl");
    rawWaterLvl = raw ("waterLvl");
    rawHorizonLvl = raw ("horizonLvl");
    rawWindStorm = raw ("windStorm");
    rawWindBright = raw ("windBright");
    rawWindVowel = raw ("windVowel");
    rawWindHowl = raw ("windHowl");
    rawRainCell = raw ("rainCell");
    rawRainReg = raw ("rainReg");
    rawRainPlop = raw ("rainPlop");
    rawRainPlopPitch = raw ("rainPlopPitch");
    rawBugChorus = raw ("bugChorus");
    rawBugEager = raw ("bugEager");
    rawWaterFlow = raw ("waterFlow");
    rawWaterWalk = raw ("waterWalk");
    rawWaterOct = raw ("waterOct");
    rawWaterRing = raw ("waterRing");
    rawBugTrill = raw ("bugTrill");
    rawBugPace = raw ("bugPace");
    rawPassRate = raw ("passRate");
    rawPassNear = raw ("passNear");
    rawSpace = raw ("space");
    rawDrive = raw ("drive");
    rawClimate = raw ("climate");
    rawClimateSwing = raw ("climateSwing");
    rawTouchFocus = raw ("touchFocus");
    rawTouchEnergy = raw ("touchEnergy");
    rawTouchVerb = raw ("touchVerb");
    rawTouchMass = raw ("touchMass");
    rawTouchReach = raw ("touchReach");
    rawQuant = raw ("quant");
}

void HalcyraProcessor::addGlobalFollowParameters()
{
    const auto attrs = core::GlobalScaleFollow::intAttrs();
    const auto boolAttrs = juce::AudioParameterBoolAttributes {}
                               .withLabel ({})
                               .withCategory (juce::AudioProcessorParameter::genericParameter)
                               .withMeta (true)
                               .withAutomatable (false)
                               .withInverted (false);
    const int lastSystem = core::kNumBuiltInSystems + 63;

    auto follow = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "gblScaleFollow", 1 }, "gblScaleFollow", false, boolAttrs);
    auto root = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleRoot", 1 }, "gblScaleRoot", 0, 11, 0, attrs);
    auto type = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleType", 1 }, "gblScaleType", 0, 16, 1, attrs);
    auto system = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleSystem", 1 }, "gblScaleSystem", 0, lastSystem, 0, attrs);
    auto mask = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleMask", 1 }, "gblScaleMask", 0, 4096, 0, attrs);

    gblScaleFollow = follow.get();
    gblScaleRoot = root.get();
    gblScaleType = type.get();
    gblScaleSystem = system.get();
    gblScaleMask = mask.get();

    addParameter (follow.release());
    addParameter (root.release());
    addParameter (type.release());
    addParameter (system.release());
    addParameter (mask.release());

    for (auto* p : { gblScaleFollow, gblScaleRoot, gblScaleType, gblScaleSystem, gblScaleMask })
        p->addListener (this);
}

void HalcyraProcessor::applyGlobalFollow()
{
    if (gblScaleFollow == nullptr)
        return;

    auto plainInt = [] (juce::AudioProcessorParameter* p, int fallback)
    {
        if (auto* ip = dynamic_cast<juce::AudioParameterInt*> (p))
            return ip->get();
        return fallback;
    };

    const bool follow = gblScaleFollow->getValue() >= 0.5f;
    const int root = plainInt (gblScaleRoot, 0);
    const int type = plainInt (gblScaleType, 1);
    const int system = plainInt (gblScaleSystem, 0);
    const int mask = plainInt (gblScaleMask, 0);

    const juce::SpinLock::ScopedLockType lock (stateLock);
    auto& sm = scaleManager;

    if (follow)
    {
        core::ScaleSequenceSegment seg;
        seg.rootNote = root;
        seg.scaleType = type;
        seg.lengthBars = 4;
        seg.customMask = (system == 0 && mask >= 1) ? mask - 1 : -1;
        seg.hasCustomDegreeMask = false;
        seg.customDegreeMask = 0;

        if (! sm.followActive.load (std::memory_order_relaxed))
        {
            sm.savedRootNote = sm.rootNote;
            sm.savedScaleType = sm.scaleType;
            sm.savedSeqEnabled = sm.seqEnabled;
            sm.savedSystemIndex = sm.systemIndex.load (std::memory_order_relaxed);
            sm.savedSequence = sm.sequencer.segments;
            sm.followActive.store (true, std::memory_order_relaxed);
        }

        sm.sequencer.segments.assign (1, seg);
        sm.seqEnabled = true;
        sm.setSystemIndex (system);
        sm.currentSegment.hasCustomDegreeMask = false;
        sm.currentSegment.customDegreeMask = 0;
        sm.refreshIntervals();
    }
    else if (sm.followActive.load (std::memory_order_relaxed))
    {
        sm.rootNote = sm.savedRootNote;
        sm.scaleType = sm.savedScaleType;
        sm.seqEnabled = sm.savedSeqEnabled;
        sm.sequencer.segments = sm.savedSequence;
        sm.followActive.store (false, std::memory_order_relaxed);
        sm.setSystemIndex (sm.savedSystemIndex);
        sm.currentSegment.hasCustomDegreeMask = false;
        sm.currentSegment.customDegreeMask = 0;
        sm.refreshIntervals();
    }
}

void HalcyraProcessor::requestNewWorld()
{
    const auto hi = (uint64_t) (uint32_t) rng.nextInt();
    const auto lo = (uint64_t) (uint32_t) rng.nextInt();
    world.seedRequest.exchange ((hi << 32) | lo | 1u);
}


halc::Controls HalcyraProcessor::controlsFromParameters() const noexcept
{
    const halc::Controls d;
    halc::Controls c;
    c.windLvl = halc::readRaw (rawWindLvl, d.windLvl);
    c.rainLvl = halc::readRaw (rawRainLvl, d.rainLvl);
    c.insectLvl = halc::readRaw (rawInsectLvl, d.insectLvl);
    c.waterLvl = halc::readRaw (rawWaterLvl, d.waterLvl);
    c.horizonLvl = halc::readRaw (rawHorizonLvl, d.horizonLvl);
    c.windStorm = halc::readRaw (rawWindStorm, d.windStorm);
    c.windBright = halc::readRaw (rawWindBright, d.windBright);
    c.windVowel = halc::readRaw (rawWindVowel, d.windVowel);
    c.windHowl = halc::readRaw (rawWindHowl, d.windHowl);
    c.rainCell = halc::readRaw (rawRainCell, d.rainCell);
    c.rainReg = halc::readRaw (rawRainReg, d.rainReg);
    c.rainPlop = halc::readRaw (rawRainPlop, d.rainPlop);
    c.rainPlopPitch = halc::readRaw (rawRainPlopPitch, d.rainPlopPitch);
    c.bugChorus = halc::readRaw (rawBugChorus, d.bugChorus);
    c.bugEager = halc::readRaw (rawBugEager, d.bugEager);
    c.bugTrill = halc::readRaw (rawBugTrill, d.bugTrill);
    c.bugPace = halc::readRaw (rawBugPace, d.bugPace);
    c.waterFlow = halc::readRaw (rawWaterFlow, d.waterFlow);
    c.waterWalk = halc::readRaw (rawWaterWalk, d.waterWalk);
    c.waterOct = halc::readRaw (rawWaterOct, d.waterOct);
    c.waterRing = halc::readRaw (rawWaterRing, d.waterRing);
    c.passRate = halc::readRaw (rawPassRate, d.passRate);
    c.passNear = halc::readRaw (rawPassNear, d.passNear);
    c.climate = halc::readRaw (rawClimate, d.climate);
    c.climateSwing = halc::readRaw (rawClimateSwing, d.climateSwing);
    return c;
}

juce::AudioProcessorEditor* HalcyraProcessor::createEditor()
{
    return new HalcyraEditor (*this);
}

bool HalcyraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalcyraProcessor();
}
