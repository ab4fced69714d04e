// The horizon: audio thread (and the world's preparation); nothing
// allocates, locks or prints. Filter centres are capped below Nyquist.
#include "world/Horizon.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
using SvfType = Svf::Type;

// Phases stay below 2 pi: a phase left to grow loses its float precision
// within minutes and the tone would smear and finally stop.
inline void wrap (float& phase) noexcept
{
    if (phase >= twoPi)
    {
        phase -= twoPi;
        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);
    }
}

inline float fraction (float x) noexcept { return x - std::floor (x); }

// The train's fade in and out: a smoothstep, multiplied as (3 - 2x) * x * x
// (the shared one multiplies in another order and rounds differently).
inline float trainFade (float x) noexcept { return (3.0f - 2.0f * x) * x * x; }

// Every per-world value of the horizon. Calls: the meadow and the hearth
// blow a plain horn (callGain scales it on the hearth); the others sing a
// tone with overtones (h2, h3) and a second tone (wb), at level callGain.
constexpr Horizon::Voice kVoices[numWorlds] = {
    // band Hz, knock s, car filter, rumble, horn register, steps, duration;
    // knocks a second, depth, floor, gain; call rise, fall, gain, h2, h3, wb
    { 1700.0f, 0.04, 1.0f, 1.0f, 48, 2, 1.0f, // meadow: plain cars
      0.0f, 0.0f, 0.0f, 0.0f, 2e-4f, 6e-5f, 1.0f, 0.0f, 0.0f, 0.0f },
    { 1700.0f, 0.04, 0.12f, 0.6f, 36, 4, 3.0f, // deep: ships with throbbing engines, whales
      0.0f, 0.0f, 0.0f, 0.0f, 3e-5f, 1.6e-5f, 0.16f, 0.35f, 0.0f, 0.5f },
    { 520.0f, 0.04, 0.35f, 1.0f, 24, 4, 4.0f, // cave: falling stones, a drone
      9.0f, 1.6f, 0.2f, 1.8f, 1.2e-5f, 1e-5f, 0.12f, 0.15f, 0.0f, 0.8f },
    { 700.0f, 0.04, 0.4f, 0.6f, 48, 2, 1.0f, // hearth: a rattling window, a distant horn
      0.0f, 0.0f, 0.0f, 0.0f, 2e-4f, 6e-5f, 0.6f, 0.0f, 0.0f, 0.0f },
    { 2600.0f, 0.012, 1.6f, 1.4f, 48, 4, 1.5f, // ice: cracks, the lake's song
      14.0f, 2.0f, 0.15f, 1.2f, 3e-5f, 1.6e-5f, 0.13f, 0.05f, 0.0f, 0.7f },
    { 2000.0f, 0.04, 1.0f, 0.5f, 60, 2, 2.0f, // radio: satellites' beacons, time pips
      0.0f, 0.0f, 0.0f, 0.0f, 3e-5f, 1.6e-5f, 0.12f, 0.0f, 0.33f, 0.0f },
};
} // namespace

Horizon::Horizon()
{
    engine.setType (SvfType::bandpass);
    engine.setResonance (0.62f);
    band.setType (SvfType::bandpass);
    band.setResonance (0.75f);
    band.setCutoffFrequency (kVoices[0].bandHz);
    const double rate = sampleRate;
    rumbleCoef = onePoleAt (95.0, rate);
    gateCoef = onePole (0.004, rate);
    knockDecay = decayFactor (kVoices[0].knockSeconds, rate);
}

const Horizon::Voice& Horizon::voice() const noexcept
{
    return kVoices[world];
}

void Horizon::setWorld (WorldIndex w, double rate) noexcept
{
    world = w;
    band.setCutoffFrequency (capCutoff (voice().bandHz, rate));
    knockDecay = decayFactor (voice().knockSeconds, rate);
}

int Horizon::whaleCall (int call, int tone) noexcept
{
    static constexpr int kDeg[3][2] = { { 0, 4 }, { 2, 5 }, { 0, 4 } };
    return kDeg[std::clamp (call, 0, 2)][std::clamp (tone, 0, 1)];
}

void Horizon::reset (double rate, uint64_t worldSeed) noexcept
{
    const uint64_t h = worldSeed * 0x2545F4914F6CDD1Dull + 5;
    rng.seed (h);
    knock.seed (h ^ 0xD0A7C0BEull);

    const auto& v = voice();
    sampleRate = (float) rate;
    engine.prepare (rate);
    engine.setType (SvfType::bandpass);
    engine.setResonance (0.62f);
    band.prepare (rate);
    band.setType (SvfType::bandpass);
    band.setResonance (0.75f);
    band.setCutoffFrequency (capCutoff (v.bandHz, rate));
    knockLevel = 0.0f;
    gateCoef = onePole (0.004, rate);
    knockDecay = decayFactor (v.knockSeconds, rate);

    car.active = false;
    car.progress = car.level = 0.0f;
    car.leftGain = car.rightGain = 0.7f;
    train.active = false;
    train.progress = train.level = 0.0f;
    train.leftGain = train.rightGain = 0.7f;

    for (auto& r : rumble)
        r = 0.0f;
    rumbleCoef = onePoleAt (95.0, rate);
    clackWait = 0.0f;
    clackWait2 = -1.0f;
    parkedCall = ParkedCall {};
    clackLevel = clackStep = 0.0f;
    hornDone = false;
    callWait = callLevel = callGate = 0.0f;
    callPhase[0] = callPhase[1] = 0.0f;
    // The voices' own phases and gates start afresh too, so a reseeded
    // horizon sounds exactly like a new one with the same seed.
    beaconPhase = beaconGate = callBeacon = 0.0f;
    rattlePhase = throbPhase = 0.0f;
    dayBusy = 1.0f;
    tickCountdown = 0;
}

void Horizon::startCar (float direction, float seconds, float frequency) noexcept
{
    car.active = true;
    car.progress = 0.0f;
    car.level = 0.0f;
    car.direction = direction;
    car.duration = seconds;
    car.frequency = frequency;
    throbInc = twoPi * (0.12f * frequency / 18.0f) / sampleRate;
    rattleInc = twoPi * 22.0f * frequency / 875.0f / sampleRate;
    beaconInc = twoPi * std::min (0.4f * sampleRate, 2.0f * frequency) / sampleRate;
}

void Horizon::startTrain (float direction, float seconds, float hornAtProgress) noexcept
{
    train.active = true;
    train.progress = 0.0f;
    train.level = 0.0f;
    train.direction = direction;
    train.duration = seconds;
    hornAt = hornAtProgress;
    hornDone = false;
    callCount = 0;
    clackWait = 0.6f;
    clackWait2 = -1.0f;
}

int Horizon::baseKey (int key) const noexcept
{
    // A microtonal lens counts keys in degrees: start from its root key
    // nearest to the twelve-tone key's pitch.
    if (lens.micro)
        return lens.rootKeyNear (440.0 * std::pow (2.0, (key - 69) / 12.0));
    return key;
}

void Horizon::startCall (int keyA, int keyB, float duration, int velocityA, int velocityB, int offset) noexcept
{
    callDuration = callWait = duration;
    callGate = 1.0f;
    callProgress = 0.0f;
    callStep = 1.0f / (duration * sampleRate);

    const int keys[2] = { keyA, keyB };
    for (int k = 0; k < 2; ++k)
    {
        const float inc = (float) (twoPiD * lens.keyHz (keys[k]) / sampleRate);
        // A lens that is not a number must not make the horizon one.
        callInc[k] = std::isfinite (inc) ? inc : 0.0f;
    }

    if (queue != nullptr)
    {
        const int samples = (int) (duration * sampleRate);
        queue->pushNote (offset, keyA, velocityA, channel, samples);
        queue->pushNote (offset, keyB, velocityB, channel, samples);
    }
}

void Horizon::callOrPark (int keyA, int keyB, float duration, int velocityA, int velocityB, int offset) noexcept
{
    const int64_t now = chunkStart + offset;
    const int64_t wait = grid.waitAt (now);
    if (wait >= 1)
    {
        // One slot: a later call replaces one still waiting.
        parkedCall = { true, now + wait, keyA, keyB, duration, velocityA, velocityB };
        return;
    }
    startCall (keyA, keyB, duration, velocityA, velocityB, offset);
}

void Horizon::moveCar (float dt, const Voice& v) noexcept
{
    // The car crosses from one side to the other, its pitch falling.
    car.progress += dt / car.duration;
    if (car.progress >= 1.0f)
    {
        car.active = false;
        car.level = 0.0f;
    }
    else
    {
        const float p = car.progress;
        car.level = std::pow (std::sin (pi * p), 1.5f);
        const float pan = 0.5f + (p - 0.5f) * car.direction * 0.85f;
        car.leftGain = std::sqrt (1.0f - pan);
        car.rightGain = std::sqrt (pan);
        engine.setCutoffFrequency (capCutoff ((1.12f - 0.24f * p) * car.frequency * nearBright * v.carFilter, sampleRate));
    }
}

void Horizon::moveTrain (float dt) noexcept
{
    // The train and its rail joints.
    train.progress += dt / train.duration;
    if (train.progress >= 1.0f)
    {
        train.active = false;
        train.level = 0.0f;
    }
    else
    {
        const float p = train.progress;
        train.level = trainFade (clamp01 (std::min ((1.0f - p) / 0.22f, p / 0.18f)));
        const float pan = 0.5f + (p - 0.5f) * train.direction * 0.6f;
        train.leftGain = std::sqrt (1.0f - pan);
        train.rightGain = std::sqrt (pan);

        clackWait -= dt;
        if (clackWait <= 0.0f)
        {
            clackWait = (0.85f + 0.3f * rng.uniform()) / 2.3f;
            clackLevel = 1.0f;
            clackStep = 1.0f / (0.007f * sampleRate);
            clackWait2 = 0.115f - dt;
        }
        else if (clackWait2 >= 0.0f)
        {
            clackWait2 -= dt;
            if (clackWait2 < 0.0f)
            {
                clackLevel = 0.7f;
                clackStep = 0.7f / (0.007f * sampleRate);
            }
        }
    }
}

void Horizon::controlTick (int offset) noexcept
{
    const float dt = (float) controlInterval / sampleRate;
    const auto& v = voice();

    // A car may start.
    if (! car.active)
    {
        if (rng.uniform() < trafficRate * dt * dayBusy / 42.0f)
        {
            const float direction = rng.uniform() < 0.5f ? -1.0f : 1.0f;
            const float seconds = 4.0f + 3.5f * rng.uniform();
            const float frequency = 500.0f * std::pow (2.5f, rng.uniform());
            startCar (direction, seconds, frequency);
        }
    }

    // A train may start.
    if (! train.active)
    {
        if (rng.uniform() < trafficRate * dt / 200.0f)
        {
            const float direction = rng.uniform() < 0.5f ? -1.0f : 1.0f;
            const float seconds = 17.0f + 11.0f * rng.uniform();
            const float at = 0.3f + 0.25f * rng.uniform();
            startTrain (direction, seconds, at);
        }
    }

    if (car.active)
        moveCar (dt, v);
    if (train.active)
        moveTrain (dt);

    // The horn, once per train.
    if (train.active && ! hornDone && train.progress >= hornAt)
    {
        const float duration = (1.2f + rng.uniform()) * v.hornDuration;
        hornDone = true;
        callCount = 1;
        const int base = baseKey (v.hornRegister + lens.root);
        const int keyA = lens.toneAbove (base, 0);
        const int keyB = lens.toneAbove (base, v.hornSteps);
        callOrPark (keyA, keyB, duration, 72, 58, offset);
    }

    // In deep a whale follows the horn with two more calls.
    if (world == deepWorld && train.active && hornDone && (callCount == 1 || callCount == 2))
    {
        const float p = train.progress;
        if (p < 0.95f && p >= hornAt + 0.22f * (float) callCount)
        {
            const int c = callCount++;
            const int base = baseKey ((c == 2 ? 24 : 36) + lens.root);
            const int keyA = lens.toneAbove (base, whaleCall (c, 0));
            const int keyB = lens.toneAbove (base, whaleCall (c, 1));
            callOrPark (keyA, keyB, callDuration, 66, 52, offset);
        }
    }

    // The call's gate closes after its duration.
    if (callWait > 0.0f)
    {
        callWait -= dt;
        if (callWait <= 0.0f)
            callGate = 0.0f;
    }
}

void Horizon::addCar (const Voice& v, float& l, float& r) noexcept
{
    const float e = rng.white();
    float y = engine.processSample (e) * car.level * 0.1f;
    const float p = car.progress;
    switch (world)
    {
        case radioWorld:
        {
            // A satellite's beacon: a tone keyed on and off as it passes.
            const float target = fraction (p * car.duration) < 0.15f ? 1.0f : 0.0f;
            beaconGate += (target - beaconGate) * gateCoef;
            beaconPhase += beaconInc * (1.0f + (1.0f - 2.0f * p) * 0.02f);
            wrap (beaconPhase);
            y = std::sin (beaconPhase) * beaconGate * car.level * 0.045f;
            break;
        }
        case deepWorld:
        {
            // A ship's engine throbs.
            throbPhase += throbInc;
            wrap (throbPhase);
            const float m = 0.5f + 0.5f * std::sin (throbPhase);
            y *= (0.75f * m * m + 0.25f) * 3.2f;
            break;
        }
        case hearthWorld:
        {
            // The window rattles as the car goes by.
            rattlePhase += rattleInc;
            wrap (rattlePhase);
            y *= (1.0f + 0.6f * car.level * std::sin (rattlePhase)) * 1.6f;
            break;
        }
        case caveWorld:
        case iceWorld:
        {
            // Falling stones, cracking ice: random knocks on the noise.
            if (knock.uniform() < car.level * v.knockRate / sampleRate)
                knockLevel = (0.5f + 0.5f * knock.uniform()) * knockDecay;
            else
                knockLevel *= knockDecay;
            y *= (v.knockDepth * knockLevel + v.knockFloor) * v.knockGain;
            break;
        }
        case meadow:
            break;
    }
    l += y * car.leftGain;
    r += y * car.rightGain;
}

void Horizon::addTrain (const Voice& v, float& l, float& r) noexcept
{
    // A low rumble.
    const float nL = rng.white() * 0.05f;
    const float nR = rng.white() * 0.05f;
    rumble[0] = rumble[0] * 0.997f + nL;
    rumble[1] = rumble[1] * 0.997f + nR;
    rumble[2] += (rumble[0] - rumble[2]) * rumbleCoef;
    rumble[3] += (rumble[1] - rumble[3]) * rumbleCoef;
    l += rumble[2] * train.level * 0.11f * v.rumbleGain;
    r += rumble[3] * train.level * 0.11f * v.rumbleGain;

    // The clacks of the rail joints.
    if (clackLevel > 0.0f)
    {
        const float y = band.processSample (rng.white());
        // Under water the joints are not heard, but they keep time.
        if (world != deepWorld)
        {
            const float c = y * clackLevel * train.level * 0.55f;
            l += c * train.leftGain;
            r += c * train.rightGain;
        }
        clackLevel -= clackStep;
    }
}

float Horizon::callBend (float q) const noexcept
{
    if (world == iceWorld)
        return 24.0f * std::exp (-q * callDuration / 0.12f); // the lake's song falls two octaves
    if (world == deepWorld)
    {
        // The whale slides up into its call and sags at its end.
        if (q < 0.3f)
        {
            const float d = 1.0f - q / 0.3f;
            return -3.0f * d * d;
        }
        if (q > 0.7f)
            return -2.0f * (q - 0.7f) / 0.3f;
    }
    return 0.0f;
}

void Horizon::addCall (const Voice& v, float& l, float& r) noexcept
{
    const float rate = callGate > callLevel ? v.callRise : v.callFall;
    callLevel += (callGate - callLevel) * rate;

    float s;
    if (world == meadow || world == hearthWorld)
    {
        // The horn: two plain tones.
        callPhase[0] += callInc[0];
        callPhase[1] += callInc[1];
        wrap (callPhase[0]);
        wrap (callPhase[1]);
        s = (std::sin (callPhase[0]) + 0.8f * std::sin (callPhase[1])) * callLevel * 0.1f;
        s *= v.callGain;
    }
    else
    {
        // A call with overtones that may bend, on the radio keyed as pips.
        callProgress += callStep;
        const float q = std::min (callProgress, 1.0f);

        const float bend = callBend (q); // semitones
        const float ratio = bend != 0.0f ? std::exp2 (bend / 12.0f) : 1.0f;
        callPhase[0] += callInc[0] * ratio;
        callPhase[1] += callInc[1] * ratio;
        wrap (callPhase[0]);
        wrap (callPhase[1]);

        float beacon = 1.0f;
        if (world == radioWorld)
        {
            const float target = fraction (q * callDuration * 2.0f) < 0.2f ? 1.0f : 0.0f;
            callBeacon += (target - callBeacon) * gateCoef;
            beacon = callBeacon;
        }

        const float a = callPhase[0];
        s = (std::sin (a) + v.h2 * std::sin (2.0f * a) + v.h3 * std::sin (3.0f * a) + v.wb * std::sin (callPhase[1]))
            * callLevel * v.callGain * beacon;
    }
    // The call rides on the train's pan.
    l += s * train.leftGain;
    r += s * train.rightGain;
}

void Horizon::render (float* left, float* right, int n) noexcept
{
    const auto& v = voice();

    for (int i = 0; i < n; ++i)
    {
        if (tickCountdown-- <= 0)
        {
            tickCountdown = controlInterval - 1;
            controlTick (i);
        }

        // A parked call whose grid line has come.
        if (parkedCall.used && parkedCall.startSample <= chunkStart + i)
        {
            const auto c = parkedCall;
            parkedCall.used = false;
            startCall (c.keyA, c.keyB, c.duration, c.velocityA, c.velocityB, i);
        }

        float l = 0.0f, r = 0.0f;
        if (car.active)
            addCar (v, l, r);
        if (train.active)
            addTrain (v, l, r);
        if (callLevel > 1e-4f || callGate > 0.0f)
            addCall (v, l, r);

        left[i] += l * nearGain;
        right[i] += r * nearGain;
    }
}

} // namespace halc
