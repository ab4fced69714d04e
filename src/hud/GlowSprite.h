#pragma once

// A round glow kept as a sprite: the colour at the centre fading to nothing
// at the radius (the framework's radial gradient), inside an ellipse as
// wide as the circle and `squash` as tall.
//
// Message thread, or the thread that paints under the message-thread lock.

#include "hud/PixelLayer.h"

namespace halc
{
// Draws `sprite` anew as the glow of `colour` (its alpha ignored) of
// `radius` device pixels at `scale` pixels per view unit, the ellipse's
// half height `squash` of it: a sprite of 2 radius + 2 by 2 ceil (squash
// radius) + 2 device pixels, the glow's centre at its middle. With
// `asBytes` it makes only the byte planes, computed directly (cheap
// enough to redraw each frame a radius drifts; what the framework's own
// drawing gives, to a level); without, it draws the image through the
// framework.
void drawGlowSprite (PixelLayer& sprite, juce::Colour colour, int radius, float squash, float scale, uint64_t key,
                     bool asBytes);

// The sprite's half height in device pixels.
inline int glowHalfHeight (int radius, float squash) noexcept
{
    return std::max (1, (int) std::ceil (squash * (float) radius));
}
} // namespace halc
