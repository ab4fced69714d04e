// Steps of the audio block whose full behaviour lives in its own file once
// that part of the processor exists. Until then each stands here in the form
// the block needs to play correctly without it; when a step gets its own
// file, its entry here goes.
#include "processor/PluginProcessor.h"

// Commands from the field view. Until they are drained the queue fills and
// the field view drops further pokes; the world plays on untouched.
void HalcyraProcessor::drainExcite() noexcept {}

// A stem nobody holds is mixed in as read (its grip mix is 0).
void HalcyraProcessor::gripAndMixStem (int, const SubChunk& sub, float) noexcept
{
    const float* sl = world.liveScratch[0];
    const float* sr = world.liveScratch[1];
    for (int i = 0; i < sub.length; ++i)
    {
        sub.outL[i] += sl[i];
        sub.outR[i] += sr[i];
    }
}

// The live wind sounds only while the wind stem is held.
void HalcyraProcessor::renderLiveWind (const SubChunk&, float) noexcept {}

// Without wire rows no note may leave: MIDI output is off.
bool HalcyraProcessor::midiOutputOn() const noexcept { return false; }

void HalcyraProcessor::dispatchBlockMidi (juce::MidiBuffer& midi, int) noexcept
{
    if (! midiOutputOn())
        midi.clear();
}

void HalcyraProcessor::prepareMidiOutput (double) {}

// The dry mix leaves as it is.
void HalcyraProcessor::applyAir (juce::AudioBuffer<float>&, int) noexcept {}
void HalcyraProcessor::resetAirForWorld() noexcept {}
void HalcyraProcessor::healAir() noexcept {}
void HalcyraProcessor::prepareAir (double, int) {}
