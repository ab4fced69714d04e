// Painting the field (message thread, or the OpenGL thread under the
// message-thread lock).
#include "field/WorldCanvas.h"

void WorldCanvas::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    drawHud (g, (float) getWidth());
}

void WorldCanvas::drawHud (juce::Graphics&, float width)
{
    newWorldRect = { (int) width - 106, 8, 94, 22 };
}

void WorldCanvas::drawFog (juce::Graphics&, float, float, bool) {}
