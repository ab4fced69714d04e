#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class HalcyraProcessor;

// The instrument's window. For now a small panel: the world's name and the
// play / stop switch of the free-running transport.
class HalcyraEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit HalcyraEditor (HalcyraProcessor&);
    ~HalcyraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void refresh();

    HalcyraProcessor& processor;
    juce::Label worldLabel;
    juce::TextButton playButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraEditor)
};
