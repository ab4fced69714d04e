// The plug-in's entry point and the processor's editor live with the views:
// a build without them (the processor's tests and tools) links the processor
// without a window.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalcyraProcessor();
}

juce::AudioProcessorEditor* HalcyraProcessor::createEditor()
{
    return new HalcyraEditor (*this);
}

bool HalcyraProcessor::hasEditor() const
{
    return true;
}
