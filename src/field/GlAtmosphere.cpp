// The atmosphere pass on the OpenGL thread: four small programs (sky,
// particles, blur, composite), one vertex array, one stream buffer and two
// half-resolution bloom targets, rebuilt with every context.
#include "field/GlAtmosphere.h"

#include <algorithm>
#include <cstddef>

using namespace juce::gl;

namespace halc
{
namespace
{
// GLSL wants the version directive ahead of any other code, so compile() puts this in front of
// every shader text, and the texts below must not carry their own.
constexpr const char* versionPrefix = "#version 330 core\n";

// One oversized triangle made from the vertex number alone, with no buffer read. Numbers 0, 1 and
// 2 give v = (0,0), (2,0), (0,2), hence clip positions (-1,-1), (3,-1), (-1,3). The part inside
// the surface is the whole of it, and there vUv runs 0..1 with y up.
constexpr const char* fullScreenVertex = R"(
out vec2 vUv;
void main()
{
    vec2 v = vec2 (float ((gl_VertexID << 1) & 2), float (gl_VertexID & 2));
    vUv = v;
    gl_Position = vec4 (2.0 * v - 1.0, 0.0, 1.0);
}
)";

constexpr const char* skyFragment = R"(
in vec2 vUv;
out vec4 fragColour;
uniform vec2 uRes;
uniform float uDay;
uniform float uGust;
uniform float uFogDensity;
uniform float uFogPhase;
uniform float uHorizonY;
uniform float uThunderLight;
uniform float uTime;
uniform vec4 uCel;
uniform vec3 uInk;
uniform vec3 uSkyNight;
uniform vec3 uSkyDay;
uniform vec3 uSkyGround;

float hash (vec2 p) { return fract (sin (dot (p, vec2 (127.1, 311.7))) * 43758.5453); }

float noise (vec2 p)
{
    vec2 i = floor (p);
    vec2 f = fract (p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash (i);
    float b = hash (i + vec2 (1.0, 0.0));
    float c = hash (i + vec2 (0.0, 1.0));
    float d = hash (i + vec2 (1.0, 1.0));
    return mix (mix (a, b, w.x), mix (c, d, w.x), w.y);
}

float fbm (vec2 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 4; ++i)
    {
        sum += amplitude * noise (p);
        p *= 2.03;
        amplitude *= 0.5;
    }
    return sum;
}

void main()
{
    float yTop = 1.0 - vUv.y;
    float aspect = uRes.x / max (uRes.y, 1.0);
    float x = vUv.x;
    vec3 c = mix (mix (uSkyNight, uSkyDay, uDay), uSkyGround, yTop);

    float night = 1.0 - uDay;
    if (night > 0.15 && yTop < 0.65)
    {
        vec2 cell = vec2 (x * 90.0 * aspect / 1.6, yTop * 42.0);
        vec2 id = floor (cell);
        float h = hash (id);
        if (h > 0.975)
        {
            float d = distance (cell, id + 0.5);
            float twinkle = 0.6 + 0.4 * sin (uTime * 1.3 + h * 41.0);
            c += vec3 (0.9, 0.95, 1.0) * smoothstep (0.32, 0.0, d) * (night - 0.15) * 0.7 * twinkle * (1.0 - yTop / 0.65);
        }
    }

    float cd = distance (vec2 (x * aspect, yTop), vec2 (uCel.x * aspect, uCel.y));
    vec3 body = mix (vec3 (0.81, 0.85, 0.92), vec3 (1.0, 0.94, 0.78), uCel.w);
    c += body * (0.55 * exp (-60.0 * cd) + 0.10 * exp (-7.0 * cd)) * uCel.z;

    c += uInk * exp (-6.0 * abs (yTop - uHorizonY)) * (0.10 + 0.12 * uGust);

    float back = fbm (vec2 (x * 3.0 * aspect + uFogPhase * 0.020, yTop * 4.0)) * uFogDensity;
    c += vec3 (0.42, 0.55, 0.62) * back * exp (-pow ((yTop - 0.40) * 2.2, 2.0)) * 0.20;
    float front = fbm (vec2 (x * 4.2 * aspect + uFogPhase * 0.034 + 13.7, yTop * 6.0)) * uFogDensity;
    c += vec3 (0.58, 0.72, 0.68) * front * exp (-pow ((yTop - 0.83) * 3.0, 2.0)) * 0.13;

    c += vec3 (0.86, 0.91, 1.0) * uThunderLight;
    fragColour = vec4 (c, 1.0);
}
)";

// Positions come with y down, so y is flipped: (0,0) lands at clip (-1,1), the top left. The three
// locations must match the attribute numbers in drawParticles(). A point never gets smaller than
// one pixel.
constexpr const char* particleVertex = R"(
layout (location = 0) in vec2 aPos;
layout (location = 1) in float aSize;
layout (location = 2) in vec4 aColour;
uniform float uSizeScale;
out vec4 vColour;
void main()
{
    gl_PointSize = max (1.0, aSize * uSizeScale);
    gl_Position = vec4 (2.0 * aPos.x - 1.0, 1.0 - 2.0 * aPos.y, 0.0, 1.0);
    vColour = aColour;
}
)";

// The fade goes into alpha only and the colour stays unmultiplied, because the GL_SRC_ALPHA
// blending in render() does that multiplication.
constexpr const char* particleFragment = R"(
in vec4 vColour;
out vec4 fragColour;
void main()
{
    float d = distance (gl_PointCoord, vec2 (0.5));
    float k = smoothstep (0.5, 0.05, d);
    fragColour = vec4 (vColour.rgb, vColour.a * k);
}
)";

// One direction of a separable blur: uDir is a single texel step along x or y, and two passes of
// nine reads stand in for a square of 81. The centre weight plus twice the other four comes to
// about 1, so blurring keeps the overall brightness.
constexpr const char* blurFragment = R"(
in vec2 vUv;
out vec4 fragColour;
uniform sampler2D uTex;
uniform vec2 uDir;
void main()
{
    float w[5] = float[] (0.227027, 0.194594, 0.121621, 0.054054, 0.016216);
    vec4 sum = texture (uTex, vUv) * w[0];
    for (int i = 1; i < 5; ++i)
    {
        sum += texture (uTex, vUv + uDir * float (i)) * w[i];
        sum += texture (uTex, vUv - uDir * float (i)) * w[i];
    }
    fragColour = sum;
}
)";

constexpr const char* compositeFragment = R"(
in vec2 vUv;
out vec4 fragColour;
uniform sampler2D uTex;
uniform float uStrength;
void main()
{
    fragColour = texture (uTex, vUv) * uStrength;
}
)";

void bindBloomTexture (GLuint texture)
{
    // Unit 0 is what the uTex uniforms are set to. Filter and wrap modes belong to the texture
    // object, and render() may have remade it, so they are set at each bind. Clamping stops blur
    // reads beyond a border from fetching the opposite side.
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
} // namespace

GlAtmosphere::GlAtmosphere()
    : pendingFrame (std::make_unique<FrameState>()), drawFrame (std::make_unique<FrameState>())
{
}

// Deletes neither the vertex array nor the buffer: contextClosing() has to run first, while the
// context is still current.
GlAtmosphere::~GlAtmosphere() = default;

// Matches part of the name in any case, so "llvmpipe (LLVM, 256 bits)" counts; an empty name gives
// false.
bool GlAtmosphere::isSoftwareRenderer (const juce::String& renderer)
{
    // swrast names itself "Software Rasterizer" in its classic form.
    for (const char* name : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (renderer.containsIgnoreCase (name))
            return true;
    return false;
}

bool GlAtmosphere::handOver (const FrameState& frame)
{
    // 0 is free, 1 is held. A failed exchange overwrites `expected`, so each attempt needs a fresh
    // 0. The strong form does not fail spuriously, so a frame is dropped only when the lock really
    // is held.
    int expected = 0;
    if (! handoverLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return false;
    *pendingFrame = frame;
    // Stays true from the first handover on, since takeLatest() does not clear it.
    hasFrame = true;
    // The release pairs with the acquire in takeLatest(), which therefore sees the frame copied
    // whole.
    handoverLock.store (0, std::memory_order_release);
    return true;
}

bool GlAtmosphere::takeLatest()
{
    int expected = 0;
    if (! handoverLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return false;
    // Read under the lock, as handOver() may write it once the lock is free. True means drawFrame
    // was filled, not that the frame is new: with no handover in between, the same one is copied
    // again. Before the first handover drawFrame keeps its defaults.
    const bool took = hasFrame;
    if (hasFrame)
        *drawFrame = *pendingFrame;
    handoverLock.store (0, std::memory_order_release);
    return took;
}

juce::Point<int> GlAtmosphere::bloomSize() const noexcept
{
    // Two separate loads: during a resize another thread may pair the new width with the old
    // height.
    return { bloomWidth.load (std::memory_order_relaxed), bloomHeight.load (std::memory_order_relaxed) };
}

std::unique_ptr<juce::OpenGLShaderProgram> GlAtmosphere::compile (juce::OpenGLContext& context, const char* vertex,
                                                                  const char* fragment)
{
    auto program = std::make_unique<juce::OpenGLShaderProgram> (context);
    if (program->addVertexShader (juce::String (versionPrefix) + vertex)
        && program->addFragmentShader (juce::String (versionPrefix) + fragment) && program->link())
        return program;

    // contextClosing() does not reset this flag, so one object logs a single failure however many
    // programs or contexts fail.
    if (! reportedFailure)
    {
        reportedFailure = true;
        juce::Logger::writeToLog ("Field atmosphere: OpenGL program failed, the sky is painted in software: "
                                  + program->getLastError());
    }
    return {};
}

bool GlAtmosphere::contextCreated()
{
    auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
        return false;

    // A core profile draws nothing without a bound vertex array, even for the full-screen triangle
    // that reads no attributes.
    glGenVertexArrays (1, &vao);
    glBindVertexArray (vao);
    glGenBuffers (1, &vbo);

    skyProgram = compile (*context, fullScreenVertex, skyFragment);
    particleProgram = compile (*context, particleVertex, particleFragment);
    blurProgram = compile (*context, fullScreenVertex, blurFragment);
    compositeProgram = compile (*context, fullScreenVertex, compositeFragment);
    glBindVertexArray (0);

    // All or nothing: one failed program keeps render() from drawing even the sky. Whatever was
    // built stays until contextClosing().
    const bool allBuilt = skyProgram != nullptr && particleProgram != nullptr && blurProgram != nullptr
                          && compositeProgram != nullptr;
    ready.store (allBuilt, std::memory_order_relaxed);
    return allBuilt;
}

void GlAtmosphere::contextClosing()
{
    // Needs the context current, as these calls free objects that live in it.
    skyProgram.reset();
    particleProgram.reset();
    blurProgram.reset();
    compositeProgram.reset();
    bloomA.release();
    bloomB.release();
    // The released targets are no longer valid, so the first render() in a new context makes them
    // again and stores their size.
    bloomWidth.store (0, std::memory_order_relaxed);
    bloomHeight.store (0, std::memory_order_relaxed);
    if (vbo != 0)
        glDeleteBuffers (1, &vbo);
    if (vao != 0)
        glDeleteVertexArrays (1, &vao);
    // Zeroed names let a second call skip both deletes.
    vbo = vao = 0;
    ready.store (false, std::memory_order_relaxed);
}

// Expects render() to have bound the vertex array and set blending, target and viewport. `scale`
// is target pixels per logical pixel.
void GlAtmosphere::drawParticles (float scale)
{
    const auto& f = *drawFrame;
    // The count comes from the producer as a plain number; the clamp keeps the upload inside the
    // array, so 2000 becomes 1600 and -5 becomes 0.
    const int count = juce::jlimit (0, maxVertices, f.particleCount);
    if (count == 0)
        return;
    particleProgram->use();
    // Point size is a full width, so a particle's size acts as its radius: size 3 at scale 1.5
    // gives a point 9 pixels wide.
    particleProgram->setUniform ("uSizeScale", 2.0f * scale);
    glBindBuffer (GL_ARRAY_BUFFER, vbo);
    // Runs twice a frame when there is bloom. Giving the buffer new storage each time spares the
    // driver from waiting for the earlier draw to finish reading.
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) ((size_t) count * sizeof (ParticleVertex)), f.vertices, GL_STREAM_DRAW);
    constexpr auto stride = (GLsizei) sizeof (ParticleVertex);
    glEnableVertexAttribArray (0);
    // With a buffer bound the last argument is a byte offset into it: 0, 8 and 12 for the three
    // attributes. Each call records the buffer bound at that moment, so vbo must still be bound
    // here.
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, stride, (const void*) offsetof (ParticleVertex, x));
    glEnableVertexAttribArray (1);
    glVertexAttribPointer (1, 1, GL_FLOAT, GL_FALSE, stride, (const void*) offsetof (ParticleVertex, size));
    glEnableVertexAttribArray (2);
    glVertexAttribPointer (2, 4, GL_FLOAT, GL_FALSE, stride, (const void*) offsetof (ParticleVertex, r));
    glDrawArrays (GL_POINTS, 0, count);
    glDisableVertexAttribArray (0);
    glDisableVertexAttribArray (1);
    glDisableVertexAttribArray (2);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void GlAtmosphere::render (juce::OpenGLContext& context, int width, int height)
{
    // Leaves before any OpenGL state changes; it also keeps the division by width below from
    // meeting zero.
    if (width < 8 || height < 8 || ! isReady())
        return;

    // The result can be ignored: if the lock is busy, drawFrame still holds the last frame.
    takeLatest();
    const auto& f = *drawFrame;

    // The surface in its own pixels: the framework sets the viewport to it
    // before every frame. Particle sizes follow its scale over the canvas's
    // logical pixels.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    int W = viewport[2], H = viewport[3];
    if (W <= 0 || H <= 0)
    {
        const auto scale = context.getRenderingScale();
        W = (int) (width * scale);
        H = (int) (height * scale);
    }
    // For example, a canvas 800 logical pixels wide on a 1200 pixel viewport gives 1.5.
    const auto s = (float) W / (float) width;
    GLint savedFrameBuffer = 0;
    // The framework may be drawing into a framebuffer other than 0, so its binding is read before
    // the bloom passes replace it.
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &savedFrameBuffer);
    glBindVertexArray (vao);
    glDisable (GL_DEPTH_TEST);
    glViewport (0, 0, W, H);
    // The sky is opaque and covers every pixel, so it replaces the old contents and no clear is
    // needed.
    glDisable (GL_BLEND);

    // The sky.
    skyProgram->use();
    skyProgram->setUniform ("uRes", (GLfloat) W, (GLfloat) H);
    skyProgram->setUniform ("uDay", f.day);
    skyProgram->setUniform ("uGust", f.gust);
    skyProgram->setUniform ("uFogDensity", f.fogDensity);
    skyProgram->setUniform ("uFogPhase", f.fogPhase);
    skyProgram->setUniform ("uHorizonY", f.horizonY);
    skyProgram->setUniform ("uThunderLight", f.thunderLight);
    skyProgram->setUniform ("uTime", f.time);
    skyProgram->setUniform ("uCel", f.cel[0], f.cel[1], f.cel[2], f.cel[3]);
    skyProgram->setUniform ("uInk", f.ink[0], f.ink[1], f.ink[2]);
    skyProgram->setUniform ("uSkyNight", f.skyNight[0], f.skyNight[1], f.skyNight[2]);
    skyProgram->setUniform ("uSkyDay", f.skyDay[0], f.skyDay[1], f.skyDay[2]);
    skyProgram->setUniform ("uSkyGround", f.skyGround[0], f.skyGround[1], f.skyGround[2]);
    glDrawArrays (GL_TRIANGLES, 0, 3);

    // The particles, added.
    glEnable (GL_BLEND);
    // Adding makes the result independent of the particles' order, so they need no sorting.
    glBlendFunc (GL_SRC_ALPHA, GL_ONE);
    // Without this the gl_PointSize written by the particle shader is ignored.
    glEnable (GL_PROGRAM_POINT_SIZE);
    drawParticles (s);

    // Their bloom at half resolution. Targets that cannot be made leave the
    // sky and particles as they are.
    const int bw = std::max (8, W / 2), bh = std::max (8, H / 2);
    // The targets are remade only when the size changes or they are not valid, so a steady size
    // reuses them.
    if (! (bloomA.isValid() && bloomA.getWidth() == bw && bloomA.getHeight() == bh))
    {
        bloomA.initialise (context, bw, bh);
        bloomB.initialise (context, bw, bh);
        bloomWidth.store (bw, std::memory_order_relaxed);
        bloomHeight.store (bh, std::memory_order_relaxed);
    }
    if (bloomA.isValid() && bloomB.isValid())
    {
        // The particles are drawn a second time, alone and still with additive blending, so the
        // sky does not bloom.
        bloomA.makeCurrentRenderingTarget();
        glViewport (0, 0, bw, bh);
        glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        // Half the scale for half the pixels: each point covers the same share of the picture as
        // before.
        drawParticles (s / 2.0f);

        // A pass cannot read the texture it draws into, so the blur goes from A to B along x, then
        // from B back to A along y. Blending is off because each pass must replace its target.
        bloomB.makeCurrentRenderingTarget();
        glClear (GL_COLOR_BUFFER_BIT);
        glDisable (GL_BLEND);
        blurProgram->use();
        bindBloomTexture (bloomA.getTextureID());
        blurProgram->setUniform ("uTex", 0);
        blurProgram->setUniform ("uDir", 1.0f / (float) bw, 0.0f);
        glDrawArrays (GL_TRIANGLES, 0, 3);

        bloomA.makeCurrentRenderingTarget();
        glClear (GL_COLOR_BUFFER_BIT);
        bindBloomTexture (bloomB.getTextureID());
        blurProgram->setUniform ("uDir", 0.0f, 1.0f / (float) bh);
        glDrawArrays (GL_TRIANGLES, 0, 3);

        // Back to the framework's target at full size before compositing; linear filtering
        // stretches the half-size bloom over it.
        glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) savedFrameBuffer);
        glViewport (0, 0, W, H);

        glEnable (GL_BLEND);
        // The bloom was already multiplied by alpha when its points were drawn, so it is added as
        // it is, scaled by uStrength.
        glBlendFunc (GL_ONE, GL_ONE);
        compositeProgram->use();
        bindBloomTexture (bloomA.getTextureID());
        compositeProgram->setUniform ("uTex", 0);
        compositeProgram->setUniform ("uStrength", 0.85f);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        glBindTexture (GL_TEXTURE_2D, 0);
    }
    // Repeated outside the branch so that the framework gets its target and viewport back even
    // when the bloom was skipped.
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) savedFrameBuffer);
    glViewport (0, 0, W, H);

    glDisable (GL_BLEND);
    glBindVertexArray (0);
}
} // namespace halc
