// The field's agent layers and overlays. Each draws one lane or one overlay
// over the frame painting has laid out; they come to life one by one, and
// until then draw nothing.
#include "field/WorldCanvas.h"

void WorldCanvas::drawHorizonLayer (juce::Graphics&, const WarpMap&, float) {}
void WorldCanvas::drawRainCloudLayer (juce::Graphics&, const WarpMap&, float) {}
void WorldCanvas::drawWindLayer (juce::Graphics&, const WarpMap&, float) {}
void WorldCanvas::drawWaterLayer (juce::Graphics&, const WarpMap&, float) {}
void WorldCanvas::drawRainHitsLayer (juce::Graphics&, const WarpMap&, float) {}
void WorldCanvas::drawInsectsLayer (juce::Graphics&, const WarpMap&, float) {}
void WorldCanvas::drawLoopsFutureSeams (juce::Graphics&, float, float) {}
void WorldCanvas::drawFocusPasses (juce::Graphics&, float, float) {}
void WorldCanvas::drawRipplesAndTouches (juce::Graphics&, float, float) {}
