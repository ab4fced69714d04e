// The plug-in state block reader: whatever block a host hands back, the
// processor takes it or ignores it, plays finite audio afterwards, and the
// block it then writes reads back into the very same block.
#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
std::unique_ptr<HalcyraProcessor> processor;

void checkBlockShape (const juce::MemoryBlock& block)
{
    if (block.getSize() == 0)
        return;
    FUZZ_CHECK (block.getSize() > 9);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    FUZZ_CHECK (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356u);
    FUZZ_CHECK ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4) == block.getSize() - 9);
    FUZZ_CHECK (bytes[block.getSize() - 1] == 0);
}

// With HALCYRA_STATE_SEEDS naming a folder, writes the blocks of a fresh
// processor and of a changed one there as seeds and stops: the way to renew
// the seed corpus when the state document changes.
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    folder.getChildFile ("fresh.bin").replaceWithData (block.getData(), block.getSize());

    for (auto* param : processor->getParameters())
        param->setValueNotifyingHost (0.9f);
    processor->world.requestedWorld.store (3);
    processor->world.seedRequest.store (0x1234567890ABCDEFull);
    juce::AudioBuffer<float> audio (2, kBlock);
    juce::MidiBuffer midi;
    processor->processBlock (audio, midi);
    processor->getStateInformation (block);
    folder.getChildFile ("changed.bin").replaceWithData (block.getData(), block.getSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::usePrivateHome();
    gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    processor = std::make_unique<HalcyraProcessor>();
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    std::atexit ([] { processor.reset(); gui.reset(); });

    if (const char* seeds = std::getenv ("HALCYRA_STATE_SEEDS"))
    {
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (seeds));
        std::exit (0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = *processor;
    p.setStateInformation (data, (int) size);

    juce::AudioBuffer<float> audio (2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < 2; ++b)
    {
        p.processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                FUZZ_CHECK (std::isfinite (audio.getSample (ch, i)));
    }

    juce::MemoryBlock first;
    p.getStateInformation (first);
    checkBlockShape (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    p.getStateInformation (second);
    FUZZ_CHECK (second == first);
    return 0;
}
