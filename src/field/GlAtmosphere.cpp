// The atmosphere pass (OpenGL thread). Until it has programs it only clears
// the frame, so a context that shows through never shows stale pixels.
#include "field/GlAtmosphere.h"

namespace halc
{
void GlAtmosphere::render (juce::OpenGLContext&, int width, int height)
{
    if (width < 8 || height < 8)
        return;
    juce::OpenGLHelpers::clear (juce::Colours::transparentBlack);
}
} // namespace halc
