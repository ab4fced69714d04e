#pragma once

// The field's OpenGL atmosphere: the sky of the day with stars, the sun or
// moon, the glow behind the wind, two fog banks and the thunder's light,
// then the canvas's particles as soft points with a half-resolution bloom,
// drawn underneath the canvas's software layers while its OpenGL context is
// attached.
//
// Threads: the canvas timer (message thread) builds a frame state and hands
// it over with one compare-and-swap; the OpenGL thread takes it the same
// way. Neither side ever waits: a busy lock drops the producer's frame or
// redraws the consumer's last one. Everything else here belongs to the
// OpenGL thread. isReady is read by painting on either thread. Nothing is
// allocated per frame.

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>

namespace halc
{
class GlAtmosphere
{
public:
    // One particle as the vertex buffer holds it (28 bytes).
    struct ParticleVertex
    {
        float x = 0.0f, y = 0.0f; // 0..1 of the canvas, y down
        float size = 0.0f;        // logical pixels
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    };
    static_assert (sizeof (ParticleVertex) == 28, "the vertex layout is 28 bytes");

    static constexpr int maxVertices = 1600;

    struct FrameState
    {
        float day = 0.5f;          // 1 full day, 0 full night
        float gust = 0.0f;
        float fogDensity = 0.0f;
        float fogPhase = 0.0f;
        float horizonY = 0.45f;    // 0 top .. 1 bottom
        float thunderLight = 0.0f; // 0..0.12
        float cel[4] = { 0.5f, 0.2f, 0.1f, 1.0f }; // x, y (0 top), alpha, is-sun
        float ink[3] = { 0.37f, 0.85f, 0.81f };
        float skyNight[3] = { 0.027f, 0.063f, 0.094f };
        float skyDay[3] = { 0.039f, 0.082f, 0.071f };
        float skyGround[3] = { 0.016f, 0.031f, 0.035f };
        float time = 0.0f;
        int particleCount = 0;
        ParticleVertex vertices[maxVertices];
    };

    GlAtmosphere();
    ~GlAtmosphere();

    // Whether the renderer the context names (its GL_RENDERER text) draws in
    // software on the processor: Mesa's llvmpipe, softpipe or swrast.
    static bool isSoftwareRenderer (const juce::String& renderer);

    // Message thread: hands a frame over, or drops it when the OpenGL
    // thread holds the lock. Returns whether it was taken.
    bool handOver (const FrameState& frame);

    // OpenGL thread: takes the newest frame handed over, unless the message
    // thread holds the lock (the last one is drawn again). Returns whether
    // it took one.
    bool takeLatest();

    // OpenGL thread. Returns whether the pass is ready to draw.
    bool contextCreated();
    void contextClosing();
    // Draws the sky, the particles and their bloom for a canvas of
    // width x height logical pixels over the whole surface the context
    // renders to: the viewport the framework set for this frame, in the
    // surface's own pixels. Those are the canvas's bounds in the window's
    // physical pixels, whatever scales the canvas on the way (a parent's
    // transform, the display's scale).
    void render (juce::OpenGLContext&, int width, int height);

    bool isReady() const noexcept { return ready.load (std::memory_order_relaxed); }
    // The bloom targets' size in pixels (0 x 0 before the first frame).
    juce::Point<int> bloomSize() const noexcept;
    // The frame being drawn (OpenGL thread).
    const FrameState& currentFrame() const noexcept { return *drawFrame; }

private:
    std::unique_ptr<juce::OpenGLShaderProgram> compile (juce::OpenGLContext&, const char* vertex, const char* fragment);
    void drawParticles (float scale);

    std::atomic<int> handoverLock { 0 };
    std::unique_ptr<FrameState> pendingFrame, drawFrame; // large: on the heap
    bool hasFrame = false; // under handoverLock
    std::atomic<bool> ready { false };
    bool reportedFailure = false;

    juce::OpenGLFrameBuffer bloomA, bloomB;
    std::unique_ptr<juce::OpenGLShaderProgram> skyProgram, particleProgram, blurProgram, compositeProgram;
    unsigned int vao = 0, vbo = 0;
    std::atomic<int> bloomWidth { 0 }, bloomHeight { 0 };
};
} // namespace halc
