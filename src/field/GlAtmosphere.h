#pragma once

// The field's OpenGL atmosphere: the sky, stars, the celestial body, haze,
// fog and the glowing particles drawn underneath the canvas's software
// layers while its OpenGL context is attached.
//
// The pass has no shader programs yet, so it is never ready and draws
// nothing: the canvas then paints the whole field in software, as it does
// without OpenGL.
//
// Threads: contextCreated, render and contextClosing run on the OpenGL
// thread; isReady is read by painting on either thread.

#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace halc
{
class GlAtmosphere
{
public:
    // Returns whether the pass is ready to draw.
    bool contextCreated() { ready.store (false, std::memory_order_relaxed); return false; }
    void contextClosing() { ready.store (false, std::memory_order_relaxed); }
    void render (juce::OpenGLContext&, int width, int height);

    bool isReady() const noexcept { return ready.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> ready { false };
};
} // namespace halc
