// The processor without its window, for the builds that leave the views out
// (the processor's tests, the tools and the fuzz programs): it offers no
// editor. The plug-in links the editor's own definitions instead.
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* HalcyraProcessor::createEditor()
{
    return nullptr;
}

bool HalcyraProcessor::hasEditor() const
{
    return false;
}
