#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

HalcyraEditor::HalcyraEditor (HalcyraProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    worldLabel.setJustificationType (juce::Justification::centred);
    worldLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    addAndMakeVisible (worldLabel);

    playButton.onClick = [this]
    {
        const bool was = processor.running.load();
        processor.running.exchange (! was);
        refresh();
    };
    addAndMakeVisible (playButton);

    setSize (360, 160);
    refresh();
    startTimer (33);
}

HalcyraEditor::~HalcyraEditor()
{
    stopTimer();
}

void HalcyraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101418));
}

void HalcyraEditor::resized()
{
    auto area = getLocalBounds().reduced (16);
    worldLabel.setBounds (area.removeFromTop (area.getHeight() / 2));
    playButton.setBounds (area.withSizeKeepingCentre (120, 36));
}

void HalcyraEditor::timerCallback()
{
    refresh();
}

void HalcyraEditor::refresh()
{
    const juce::String name = halc::worldName (processor.world.currentWorld.load());
    if (worldLabel.getText() != name)
        worldLabel.setText (name, juce::dontSendNotification);
    const juce::String label = processor.running.load() ? "STOP" : "PLAY";
    if (playButton.getButtonText() != label)
        playButton.setButtonText (label);
}
