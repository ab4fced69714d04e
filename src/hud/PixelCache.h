#pragma once

// A widget that changes only when it says so (a repaint of its own: a new
// value, a hover, a press) is drawn once into a picture at the device pixels
// it is shown at and copied at whole pixels until then: the window's
// frames copy it instead of filling and stroking its paths and laying out
// its texts again. The picture is drawn again on the widget's own repaint,
// and when its size, the scale, where it falls within a device pixel or the
// theme change. Set on a widget with setCachedComponentImage (which takes it
// over).
//
// Message thread, or the thread that paints under the message-thread lock.

#include "hud/PixelLayer.h"
#include "hud/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace halc
{
class PixelCache : public juce::CachedComponentImage
{
public:
    explicit PixelCache (juce::Component& widget) : owner (widget) {}

    void paint (juce::Graphics& g) override
    {
        const float scale = physicalScale (g);
        const auto fraction = deviceFraction (owner, scale);
        uint64_t key = mixKey (themeKey (Col::currentRef()), (uint64_t) owner.getWidth());
        key = mixKey (mixKey (key, (uint64_t) owner.getHeight()),
                      (uint64_t) std::lround (fraction.x * 4096.0f) * 8192u + (uint64_t) std::lround (fraction.y * 4096.0f));
        if (stale || ! layer.isCurrent (scale, key))
        {
            const auto shift = juce::AffineTransform::translation (fraction.x / scale, fraction.y / scale);
            layer.redraw ((float) owner.getWidth() + fraction.x / scale, (float) owner.getHeight() + fraction.y / scale,
                          scale, key, [this, shift] (juce::Graphics& ig) {
                              ig.addTransform (shift);
                              owner.paintEntireComponent (ig, true); // its alpha goes to the copy
                          });
            stale = false;
        }
        layer.blit (g, -fraction.x / scale, -fraction.y / scale, owner.getAlpha());
    }

    bool invalidateAll() override
    {
        stale = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override { return invalidateAll(); }
    void releaseResources() override { layer.image = juce::Image(); }

    // Whether the next paint draws the widget anew.
    bool isStale() const noexcept { return stale; }

private:
    juce::Component& owner;
    PixelLayer layer;
    bool stale = true;
};
} // namespace halc
