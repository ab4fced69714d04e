// The air: the last stage between the rendered world and the host.
//
// Each world has its own colour (a dark low-pass for deep, a cross-fed echo
// for the cave, a soft low-pass for the hearth, a thin high-pass for ice, a
// narrow wobbling band for the radio) that fades in and out when the world
// changes, then the room, the master gain, the drive and the fade-in after a
// preparation. Audio thread only, except the preparation; nothing here
// allocates per block.
#include "processor/Air.h"

#include "world/Dsp.h"
#include "world/VoiceLanes.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{

using SvfType = StereoSvf::Type;

// A weight moves towards its target by at most one step per sample and lands
// on it exactly, so that "weight 0" really means the stage is out.
inline void stepWeight (float& w, float target, float step) noexcept
{
    const float d = target - w;
    if (d > step)
        w += step;
    else if (d < -step)
        w -= step;
    else
        w = target;
}

inline float blend (float x, float y, float w) noexcept { return x + (y - x) * w; }

inline bool nonFinite (float x) noexcept { return ! std::isfinite (x); }

// The larger magnitude of two samples, four side by side.
inline Lanes largerMagnitude (Lanes a, Lanes b) noexcept
{
    a = (Lanes) ((LaneBits) a & 0x7fffffff);
    b = (Lanes) ((LaneBits) b & 0x7fffffff);
    return a < b ? b : a;
}

// `peak` raised to `v` where that is larger: "v > peak" passes over a NaN,
// so a meter never shows one. The values are magnitudes times a scale of 0
// or more, never -0, so the largest of them does not depend on the order in
// which they come.
inline void foldPeak (Lanes& peak, Lanes v) noexcept { peak = v > peak ? v : peak; }

inline void foldPeak (float& peak, float v) noexcept
{
    if (v > peak)
        peak = v;
}

// 1 in each lane that holds an infinity or a NaN, else 0 (see nonFiniteBits).
inline LaneBits nonFiniteLanes (Lanes x) noexcept
{
    return ((LaneBits) x & 0x7F800000) == 0x7F800000;
}

// What the last steps of a block need: the master gain, the drive's curve
// and make-up, the fade-in (`fadeFrom` samples of it left at the block's
// start, of `fadeLength`), and for the meters the scale of the dry and wet
// peaks and the block's dry peaks and wet signal.
struct FinishSteps
{
    float gain, driveK, drivePost, fadeLength, meterScale;
    int fadeFrom;
    const float* dry;
    const float* wetLeft;
    const float* wetRight;
};

// The last steps of a block on samples `from` to `to` of one channel, or of
// both of a pair (separate buffers) when `stereo`: the master gain, the
// drive, the fade-in when `fading`, and with `metering` the four peaks
// folded into `peaks` (dry, wet, pre-drive, out) as the frame gathers them.
// Four samples at a time, each as it would go alone. Returns non-zero when
// a sample came out as an infinity or a NaN.
template <bool stereo, bool metering, bool fading>
uint32_t finishStretch (const FinishSteps& f, float* __restrict left, float* __restrict right, int from, int to,
                        Lanes* peaks) noexcept
{
    // A tanh whose make-up keeps the level of the middle setting, then the
    // fixed trim that leaves the drive its headroom.
    const float k = f.driveK, post = f.drivePost;
    auto driven = [k, post] (auto x) { return (tanhOfHeld (tanhInputHeld (k * x)) * post) * Air::driveTrim; };
    LaneBits bad = {};
    int i = from;
    for (; i + 4 <= to; i += 4)
    {
        Lanes l = loadLanes (left + i) * f.gain;
        Lanes r = stereo ? loadLanes (right + i) * f.gain : l;
        if constexpr (metering)
            foldPeak (peaks[2], largerMagnitude (l, r) * Air::driveTrim);
        l = driven (l);
        if constexpr (stereo)
            r = driven (r);
        if constexpr (fading)
        {
            const LaneBits toGo = f.fadeFrom - (LaneBits { 0, 1, 2, 3 } + i);
            const Lanes x = 1.0f - __builtin_convertvector (toGo, Lanes) / f.fadeLength;
            l *= x * x;
            if constexpr (stereo)
                r *= x * x;
        }
        storeLanes (left + i, l);
        bad |= nonFiniteLanes (l);
        if constexpr (stereo)
        {
            storeLanes (right + i, r);
            bad |= nonFiniteLanes (r);
        }
        if constexpr (metering)
        {
            foldPeak (peaks[0], loadLanes (f.dry + i) * f.meterScale);
            foldPeak (peaks[1], largerMagnitude (loadLanes (f.wetLeft + i), loadLanes (f.wetRight + i)) * f.meterScale);
            foldPeak (peaks[3], largerMagnitude (l, stereo ? r : l));
        }
    }
    uint32_t badTail = anyLaneBits (bad);
    if (i == to)
        return badTail;

    // The rest one by one, its peaks into the first lanes.
    float tail[4] = {};
    if constexpr (metering)
        tail[0] = peaks[0][0], tail[1] = peaks[1][0], tail[2] = peaks[2][0], tail[3] = peaks[3][0];
    for (; i < to; ++i)
    {
        float l = left[i] * f.gain;
        float r = stereo ? right[i] * f.gain : l;
        if constexpr (metering)
            foldPeak (tail[2], std::max (std::abs (l), std::abs (r)) * Air::driveTrim);
        l = driven (l);
        if constexpr (stereo)
            r = driven (r);
        if constexpr (fading)
        {
            const float x = 1.0f - (float) (f.fadeFrom - i) / f.fadeLength;
            l *= x * x;
            if constexpr (stereo)
                r *= x * x;
        }
        left[i] = l;
        badTail |= nonFiniteBits (l);
        if constexpr (stereo)
        {
            right[i] = r;
            badTail |= nonFiniteBits (r);
        }
        if constexpr (metering)
        {
            foldPeak (tail[0], f.dry[i] * f.meterScale);
            foldPeak (tail[1], std::max (std::abs (f.wetLeft[i]), std::abs (f.wetRight[i])) * f.meterScale);
            foldPeak (tail[3], stereo ? std::max (std::abs (l), std::abs (r)) : std::abs (l));
        }
    }
    if constexpr (metering)
        for (int v = 0; v < 4; ++v)
            peaks[v][0] = tail[v];
    return badTail;
}

template <bool stereo, bool metering>
uint32_t finishStretch (bool fading, const FinishSteps& f, float* left, float* right, int from, int to, Lanes* peaks) noexcept
{
    return fading ? finishStretch<stereo, metering, true> (f, left, right, from, to, peaks)
                  : finishStretch<stereo, metering, false> (f, left, right, from, to, peaks);
}

struct Room
{
    float size, damping, wetBase;
};

// Room by world: meadow, deep, cave, hearth, ice, radio.
constexpr Room rooms[numWorlds] = { { 0.52f, 0.55f, 0.35f }, { 0.86f, 0.8f, 0.5f }, { 0.93f, 0.2f, 0.6f },
                                          { 0.25f, 0.75f, 0.5f },  { 0.7f, 0.05f, 0.6f }, { 0.2f, 0.6f, 0.3f } };
} // namespace

void AirFrameSlot::store (const AirFrame& f) noexcept
{
    dry.store (f.dry, std::memory_order_relaxed);
    wet.store (f.wet, std::memory_order_relaxed);
    preDrive.store (f.preDrive, std::memory_order_relaxed);
    out.store (f.out, std::memory_order_relaxed);
}

AirFrame AirFrameSlot::load() const noexcept
{
    return { dry.load (std::memory_order_relaxed), wet.load (std::memory_order_relaxed),
             preDrive.load (std::memory_order_relaxed), out.load (std::memory_order_relaxed) };
}

void Air::limitCutoff (Svf& filter, float hz) noexcept
{
    // A cutoff at or above half the rate makes the filter unstable.
    filter.setCutoffFrequency (std::min (hz, 0.45f * rate));
}

void Air::setWeightsFor (int world) noexcept
{
    deepWeight = world == deepWorld ? 1.0f : 0.0f;
    caveWeight = world == caveWorld ? 1.0f : 0.0f;
    hearthWeight = world == hearthWorld ? 1.0f : 0.0f;
    iceWeight = world == iceWorld ? 1.0f : 0.0f;
    radioWeight = world == radioWorld ? 1.0f : 0.0f;
}

void Air::setReverbFor (int world, float space) noexcept
{
    const auto& r = rooms[std::clamp (world, 0, numWorlds - 1)];
    lastSpace = space;
    Reverb::Parameters p;
    p.roomSize = r.size;
    p.damping = r.damping;
    p.wetLevel = r.wetBase * space;
    p.dryLevel = 0.9f;
    p.width = 0.95f;
    p.freezeMode = 0.0f;
    room.setParameters (p);
    reverbWorld = world;
}

void Air::prepare (double newRate, int samplesPerBlock, int world, float space, AirFrameSlot* frames,
                   std::atomic<int>& frameCount)
{
    if (! (std::isfinite (newRate) && newRate >= minimumRate && newRate * 40.0 < 1073741824.0))
        return;

    world = std::clamp (world, 0, numWorlds - 1);
    sampleRate = newRate;
    rate = (float) newRate;

    fadeLength = (int) (2.0 * newRate);
    fadeRemaining = fadeLength;
    lastSpace = space;

    setReverbFor (world, space);
    room.setSampleRate (newRate);

    auto prepareFilter = [&] (Svf& f, SvfType type, float hz, float resonance)
    {
        f.prepare (newRate);
        f.setType (type);
        f.setResonance (resonance);
        limitCutoff (f, hz);
    };
    prepareFilter (deepFilter, SvfType::lowpass, 2400.0f, 0.9f);
    deepCutoff = std::min (2400.0f, 0.45f * rate);
    prepareFilter (hearthFilter, SvfType::lowpass, 7000.0f, 0.7f);
    prepareFilter (iceFilter, SvfType::highpass, 90.0f, 0.7f);
    prepareFilter (radioHighPass, SvfType::highpass, 250.0f, 0.7f);
    prepareFilter (radioLowPass, SvfType::lowpass, 4500.0f, 0.7f);
    radioPhase = 0.0f;

    setWeightsFor (world);
    deepRiseStep = 1.0f / (0.05f * rate);
    riseStep = 1.0f / (0.3f * rate);
    fallStep = 1.0f / (2.5f * rate);

    const auto lineLength = (size_t) (0.5f * rate) + 2;
    caveLineL.assign (lineLength, 0.0f);
    caveLineR.assign (lineLength, 0.0f);
    caveWrite = 0;
    caveDelayL = (int) (0.29f * rate);
    caveDelayR = (int) (0.41f * rate);
    caveDamp[0] = caveDamp[1] = 0.0f;
    caveDampCoef = (float) (1.0 - std::exp (-twoPiD * 3200.0 / (double) rate));
    caveTail = 0;

    prepareTransition (world);

    const auto meterSize = (size_t) std::max (samplesPerBlock, 1);
    for (auto* v : { &dryPeaks, &wetLeft, &wetRight })
        v->assign (meterSize, 0.0f);

    for (int i = 0; i < frameRingSize; ++i)
        frames[i].store ({});
    std::fill (&frameLanes[0][0], &frameLanes[0][0] + 16, 0.0f);
    frameFill = 0;
    frameCount.store (0, std::memory_order_release);

    prepared = true;
}

void Air::resetForWorld (int world, float space) noexcept
{
    world = std::clamp (world, 0, numWorlds - 1);
    fadeRemaining = fadeLength;
    lastWorld = world;
    setWeightsFor (world);
    setReverbFor (world, space);
    room.jumpToParameters();
    for (auto* f : { &deepFilter, &hearthFilter, &iceFilter, &radioHighPass, &radioLowPass })
        f->reset();
}

void Air::heal() noexcept
{
    room.reset();
    fadeRemaining = fadeLength;
}

void Air::runDeep (float* left, float* right, int n, bool stereo, bool active) noexcept
{
    // The transition steers the cutoff: closing into deep it dives and comes
    // back to its resting 2400 Hz; leaving deep it opens up while it fades.
    double cutoff = 2400.0;
    const double t = transitionTime;
    if (transitionKind == 1 && t >= 0.0)
    {
        const double u = std::min (t / 2.5, 1.0);
        cutoff = 2400.0 * std::pow (14000.0 / 2400.0, u * u);
    }
    else if (transitionKind == 0 && t >= 0.0)
    {
        if (t < 0.35)
        {
            cutoff = 14000.0 * std::pow (650.0 / 14000.0, t / 0.35);
        }
        else
        {
            const double v = std::min ((t - 0.35) / 1.6, 1.0);
            cutoff = 650.0 * std::pow (2400.0 / 650.0, v * v * (3.0 - 2.0 * v));
        }
    }
    const auto hz = (float) std::min (cutoff, 0.45 * (double) rate);
    if (hz != deepCutoff)
    {
        deepCutoff = hz;
        deepFilter.setCutoffFrequency (hz);
    }

    runFilterStage (deepFilter, deepWeight, deepRiseStep, left, right, n, stereo, active);
}

void Air::runCave (float* left, float* right, int n, bool stereo, bool active) noexcept
{
    const int size = (int) caveLineL.size();
    if (size == 0 || (int) caveLineR.size() != size)
        return;

    const float target = active ? 1.0f : 0.0f;
    const float step = target > caveWeight ? riseStep : fallStep;
    const int delayL = std::clamp (caveDelayL, 0, size);
    const int delayR = std::clamp (caveDelayR, 0, size);
    float* const lineL = caveLineL.data();
    float* const lineR = caveLineR.data();
    // The state in locals: the compiler need not assume the block's samples alias it.
    int w = caveWrite;
    float weight = caveWeight;
    float dampL = caveDamp[0], dampR = caveDamp[1];
    const float coef = caveDampCoef;

    for (int i = 0; i < n; ++i)
    {
        stepWeight (weight, target, step);
        const float inL = left[i];
        const float inR = stereo ? right[i] : left[i];
        int readL = w - delayL;
        if (readL < 0)
            readL += size;
        int readR = w - delayR;
        if (readR < 0)
            readR += size;
        const float a = lineL[readL];
        const float b = lineR[readR];
        dampL += (a - dampL) * coef;
        dampR += (b - dampR) * coef;
        // Each side feeds the other: the echo wanders across the stereo field.
        lineL[w] = inL * weight + 0.38f * dampR;
        lineR[w] = inR * weight + 0.38f * dampL;
        if (stereo)
        {
            left[i] += 0.32f * dampL;
            right[i] += 0.32f * dampR;
        }
        else
        {
            left[i] += 0.32f * (dampL + dampR) * 0.5f;
        }
        if (++w == size)
            w = 0;
    }
    caveWrite = w;
    caveWeight = weight;
    caveDamp[0] = dampL;
    caveDamp[1] = dampR;

    // The echo rings on for four seconds after the cave has faded out.
    if (caveWeight > 0.0f)
    {
        caveTail = (int) (4.0f * rate);
    }
    else
    {
        caveTail -= n;
        if (caveTail <= 0)
        {
            caveTail = 0;
            std::fill (caveLineL.begin(), caveLineL.end(), 0.0f);
            std::fill (caveLineR.begin(), caveLineR.end(), 0.0f);
            caveDamp[0] = caveDamp[1] = 0.0f;
        }
    }
}

void Air::runRadio (float* left, float* right, int n, bool stereo, bool active) noexcept
{
    const float target = active ? 1.0f : 0.0f;
    const float step = target > radioWeight ? riseStep : fallStep;
    const float phaseStep = twoPi * 0.07f / rate;
    Svf highPass = radioHighPass, lowPass = radioLowPass;
    float phase = radioPhase, weight = radioWeight;

    for (int i = 0; i < n; ++i)
    {
        phase += phaseStep;
        if (phase > twoPi)
            phase -= twoPi;
        stepWeight (weight, target, step);
        // A slow swell in level, like a distant station drifting.
        const float g = 1.0f - 0.3f * weight * (0.5f + 0.5f * std::sin (phase));
        const float l = left[i];
        left[i] = blend (l, lowPass.processSample (0, highPass.processSample (0, l)), weight) * g;
        if (stereo)
        {
            const float r = right[i];
            right[i] = blend (r, lowPass.processSample (1, highPass.processSample (1, r)), weight) * g;
        }
    }
    radioHighPass = highPass;
    radioLowPass = lowPass;
    radioPhase = phase;
    radioWeight = weight;
    if (radioWeight == 0.0f)
    {
        radioHighPass.reset();
        radioLowPass.reset();
    }
}

void Air::runFilterStage (Svf& filter, float& weight, float rise, float* left, float* right, int n, bool stereo, bool active) noexcept
{
    const float target = active ? 1.0f : 0.0f;
    const float step = target > weight ? rise : fallStep;
    Svf f = filter;
    float w = weight;
    for (int i = 0; i < n; ++i)
    {
        stepWeight (w, target, step);
        const float l = left[i];
        left[i] = blend (l, f.processSample (0, l), w);
        if (stereo)
        {
            const float r = right[i];
            right[i] = blend (r, f.processSample (1, r), w);
        }
    }
    filter = f;
    weight = w;
    if (weight == 0.0f)
        filter.reset();
}

void Air::clearAfterNonFinite (int world) noexcept
{
    for (auto* f : { &deepFilter, &hearthFilter, &iceFilter, &radioHighPass, &radioLowPass, &sweepFilter, &crackleFilter })
        f->reset();
    std::fill (caveLineL.begin(), caveLineL.end(), 0.0f);
    std::fill (caveLineR.begin(), caveLineR.end(), 0.0f);
    caveDamp[0] = caveDamp[1] = 0.0f;
    room.reset();
    reverbWorld = -1; // the room's levels are set afresh by the next block

    for (float w : { deepWeight, caveWeight, hearthWeight, iceWeight, radioWeight })
    {
        if (nonFinite (w))
        {
            setWeightsFor (world);
            break;
        }
    }
    if (nonFinite (radioPhase))
        radioPhase = 0.0f;

    transitionTime = -1.0f;
    toneLevel = 0.0f;
    for (auto& g : grains)
    {
        g.active = false;
        g.level = 0.0f;
    }
    if (std::any_of (&frameLanes[0][0], &frameLanes[0][0] + 16, nonFinite))
        std::fill (&frameLanes[0][0], &frameLanes[0][0] + 16, 0.0f);

    fadeRemaining = fadeLength;
}

// Called once per block, from process alone: inlined there, a block in which
// no stage runs costs only the checks.
[[gnu::always_inline]] inline void Air::colourForWorld (float* left, float* right, int n, bool stereo, int world) noexcept
{
    // A stage runs while its world plays or its weight has not yet faded
    // out (the cave also while its echo rings on); the others cost no call.
    // The transition plays after the deep stage, whose cutoff follows it.
    if (world == deepWorld || deepWeight != 0.0f)
        runDeep (left, right, n, stereo, world == deepWorld);
    if (transitionTime >= 0.0f)
        renderTransition (left, right, n, stereo);
    if (world == caveWorld || caveWeight != 0.0f || caveTail > 0)
        runCave (left, right, n, stereo, world == caveWorld);
    if (world == radioWorld || radioWeight != 0.0f)
        runRadio (left, right, n, stereo, world == radioWorld);
    if (world == iceWorld || iceWeight != 0.0f)
        runFilterStage (iceFilter, iceWeight, riseStep, left, right, n, stereo, world == iceWorld);
    if (world == hearthWorld || hearthWeight != 0.0f)
        runFilterStage (hearthFilter, hearthWeight, riseStep, left, right, n, stereo, world == hearthWorld);
}

// Called once per block, from process alone.
[[gnu::always_inline]] inline void Air::runRoom (float* left, float* right, int n, bool stereo, int world, float space,
                                                 bool metering) noexcept
{
    // The room follows the world and Air Room.
    if (std::abs (space - lastSpace) > 0.0001f || world != reverbWorld)
        setReverbFor (world, space);

    // The room takes the dry peaks as it reads its input.
    float* const wl = metering ? wetLeft.data() : nullptr;
    float* const dry = metering ? dryPeaks.data() : nullptr;
    if (stereo)
        room.processStereo (left, right, n, wl, metering ? wetRight.data() : nullptr, dry);
    else
        room.processMono (left, n, wl, dry);
}


bool Air::finishBlock (juce::AudioBuffer<float>& buffer, int n, bool stereo, bool metering, float drive,
                       AirFrameSlot* frames, std::atomic<int>& frameCount) noexcept
{
    if (! (drive == driveFor))
    {
        driveK = (float) (1.08 * std::pow (6.0, 2.0 * ((double) drive - 0.5)));
        drivePost = (float) (0.93 * std::tanh (0.378) / std::tanh (0.35 * (double) driveK));
        driveFor = drive;
    }
    const FinishSteps f { masterGain, driveK, drivePost, (float) std::max (fadeLength, 1), masterGain * driveTrim,
                          fadeRemaining, dryPeaks.data(), wetLeft.data(), stereo ? wetRight.data() : wetLeft.data() };
    float* const left = buffer.getWritePointer (0);
    float* const right = stereo ? buffer.getWritePointer (1) : nullptr;
    const int channels = buffer.getNumChannels();

    Lanes peaks[4];
    for (int v = 0; v < 4; ++v)
        peaks[v] = loadLanes (frameLanes[v]);
    uint32_t bad = 0;
    // Stretches that end where a frame is complete or the fade-in ends.
    for (int i = 0; i < n;)
    {
        int end = metering ? std::min (n, i + frameSamples - frameFill) : n;
        const bool fading = fadeRemaining > 0;
        if (fading)
            end = std::min (end, i + fadeRemaining);
        if (stereo)
            bad |= metering ? finishStretch<true, true> (fading, f, left, right, i, end, peaks)
                            : finishStretch<true, false> (fading, f, left, right, i, end, peaks);
        else
            bad |= metering ? finishStretch<false, true> (fading, f, left, nullptr, i, end, peaks)
                            : finishStretch<false, false> (fading, f, left, nullptr, i, end, peaks);
        // Channels past the pair take the gain, the drive and the fade alone.
        for (int ch = 2; ch < channels; ++ch)
            bad |= finishStretch<false, false> (fading, f, buffer.getWritePointer (ch), nullptr, i, end, nullptr);
        if (fading)
            fadeRemaining -= end - i;
        if (metering)
        {
            frameFill += end - i;
            if (frameFill >= frameSamples)
            {
                float values[4] = {};
                for (int v = 0; v < 4; ++v)
                {
                    for (int k = 0; k < 4; ++k)
                        foldPeak (values[v], peaks[v][k]);
                    peaks[v] = Lanes {};
                }
                const int count = frameCount.load (std::memory_order_relaxed);
                frames[(unsigned) count % (unsigned) frameRingSize].store ({ values[0], values[1], values[2], values[3] });
                frameCount.store (count + 1, std::memory_order_release);
                frameFill = 0;
            }
        }
        i = end;
    }
    for (int v = 0; v < 4; ++v)
        storeLanes (frameLanes[v], peaks[v]);
    return bad == 0;
}

void Air::process (juce::AudioBuffer<float>& buffer, int numSamples, int world, float space, float master, float drive,
                   AirFrameSlot* frames, std::atomic<int>& frameCount, bool mayStartTransition) noexcept
{
    const int channels = buffer.getNumChannels();
    const int n = std::min (numSamples, buffer.getNumSamples());
    if (! prepared || n <= 0 || channels <= 0)
        return;

    world = std::clamp (world, 0, numWorlds - 1);
    const bool stereo = channels >= 2;
    float* const left = buffer.getWritePointer (0);
    float* const right = stereo ? buffer.getWritePointer (1) : left;

    // A change of world sounds.
    if (world != lastWorld && mayStartTransition)
        startTransition (world);

    colourForWorld (left, right, n, stereo, world);

    // The meters take a block only when it fits their scratch.
    const bool metering = frames != nullptr && n <= (int) dryPeaks.size();
    runRoom (left, right, n, stereo, world, space, metering);

    // Master gain; -100 dB and below is silence.
    if (! (master == gainFor))
    {
        gainFor = master;
        masterGain = master > -100.0f ? std::pow (10.0f, master / 20.0f) : 0.0f;
    }
    const bool finite = finishBlock (buffer, n, stereo, metering, drive, frames, frameCount);

    // One channel took both sides of everything (halved, a sample stays
    // finite or not as it was).
    if (! stereo)
        juce::FloatVectorOperations::multiply (left, 0.5f, n);

    // Whatever went wrong inside the air, the host only ever gets numbers:
    // the block is silenced and the air starts clean, fading back in.
    if (! finite)
    {
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), n);
        clearAfterNonFinite (world);
    }
}

} // namespace halc
