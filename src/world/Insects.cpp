// The insects: audio thread (and the world's preparation); nothing allocates,
// locks or prints. The Morse text is built once, by the first reset.
#include "world/Insects.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
// Carrier and vibrato phases stay in [0, 2 pi]; the modulo only runs for an
// increment of more than a turn per sample (a far-off microtonal key).
inline float wrapTurn (float p) noexcept
{
    if (p > twoPi)
    {
        p -= twoPi;
        if (p > twoPi)
            p = std::fmod (p, twoPi);
    }
    return p;
}

// Pulse phases in cycles, [0, 1). Returns true when a cycle completed.
inline bool advanceCycle (float& p, float inc) noexcept
{
    p += inc;
    if (p < 1.0f)
        return false;
    p -= 1.0f;
    if (p >= 1.0f)
        p = std::fmod (p, 1.0f);
    return true;
}

// A carrier under its vibrato, run over a span from locals: the vibrato
// reads the library sine, so the carrier's pitch is exact; only the
// waveforms read at its phase are cheap.
struct VibratoCarrier
{
    float inc, vibInc, vibDepth, phase, vib;

    explicit VibratoCarrier (const Insects::Agent& a) noexcept
        : inc (a.carrierInc), vibInc (a.vibInc), vibDepth (a.vibDepth), phase (a.carrierPhase), vib (a.vibPhase)
    {
    }

    // One step of both, the carrier's increment scaled by ratio; the new phase.
    float next (float ratio) noexcept
    {
        vib = wrapTurn (vib + vibInc);
        phase = wrapTurn (phase + inc * ratio * (1.0f + vibDepth * std::sin (vib)));
        return phase;
    }

    void store (Insects::Agent& a) const noexcept
    {
        a.carrierPhase = phase;
        a.vibPhase = vib;
    }
};

// A voice under the smoothed fade, over a span: the fade moves by step each
// sample, and a sample without any fade is silent and moves nothing else.
// wave (carrier, fade) gives the waveform.
template <typename Wave>
void fadedSpan (Insects::Agent& a, float* out, int m, float step, Wave&& wave) noexcept
{
    VibratoCarrier carrier (a);
    float fade = a.fade;
    for (int j = 0; j < m; ++j)
    {
        fade = clamp01 (fade + step);
        if (fade <= 0.0f)
        {
            out[j] = 0.0f;
            continue;
        }
        out[j] = wave (carrier, fade) * (3.0f - 2.0f * fade) * (fade * fade);
    }
    a.fade = fade;
    carrier.store (a);
}

// A value one of an insect's random traits u (0..1) picks:
// scale * (base + span * u).
struct Spread
{
    float base = 0.0f, span = 0.0f, scale = 1.0f;
    float at (float u) const noexcept { return scale * (base + span * u); }
};

// The glide model's carrier sweep over a chirp, as factors of the carrier.
struct Glide
{
    float from = 1.0f, to = 1.0f;
};

// The click model: random clicks through a resonator.
struct Click
{
    Spread perSecond; // by y
    Spread centreHz;  // by x
    float damping = 0.0f;
};

// One species' voice in one world. The carrier is the call's nominal pitch
// (a click keeps its species' carrier as its pitch).
struct Voice
{
    Insects::Model model;
    Spread carrierHz; // by x
    Spread rate;      // pulses a second, by y
    float duty;
    float gain;
    Spread vibratoHz; // by the trait
    float vibDepth;
    Glide glide = {}; // the glide model only
    Click click = {}; // the click model only
};

using M = Insects::Model;

// [world][species]; species 2 is the triller. The meadow row is every
// species' own voice; the other worlds keep what they do not change. Each
// voice: model, carrier Hz { base, span }, pulse rate { base, span[, times] },
// duty, gain, vibrato Hz { base, span[, times] }, vibrato depth, then the
// glide's sweep or the click's { per second, centre Hz, damping }.
constexpr Voice kVoices[numWorlds][3] = {
    { // meadow
      { M::meadowVoice, { 2000.0f, 900.0f }, { 34.0f, 14.0f }, 0.68f, 1.25f, { 3.5f, 3.0f }, 0.004f },
      { M::meadowVoice, { 3900.0f, 1700.0f }, { 16.0f, 11.0f }, 0.55f, 1.0f, { 3.5f, 3.0f }, 0.004f },
      { M::meadowVoice, { 3000.0f, 600.0f }, { 42.0f, 16.0f }, 0.88f, 0.8f, { 0.8f, 1.0f }, 0.01f } },
    { // deep
      { M::click, { 2000.0f, 900.0f }, { 34.0f, 14.0f }, 0.68f, 6.25f, { 3.5f, 3.0f }, 0.004f, {},
        { { 40.0f, 100.0f }, { 2500.0f, 2500.0f }, 0.6f } },
      { M::pulse, { 3900.0f, 1700.0f }, { 16.0f, 11.0f, 2.2f }, 0.1f, 3.8f, { 3.5f, 3.0f }, 0.004f },
      { M::whistle, { 2400.0f, 1800.0f }, { 42.0f, 16.0f }, 0.88f, 1.5f, { 0.5f, 0.9f }, 0.055f } },
    { // cave
      { M::glide, { 4500.0f, 2500.0f }, { 10.0f, 6.0f }, 0.25f, 2.2f, { 3.5f, 3.0f }, 0.004f, { 1.5f, 0.7f } },
      { M::click, { 3900.0f, 1700.0f }, { 16.0f, 11.0f }, 0.55f, 1.8f, { 3.5f, 3.0f }, 0.004f, {},
        { { 8.0f, 17.0f }, { 1500.0f, 1500.0f }, 1.0f } },
      { M::glide, { 3500.0f, 1500.0f }, { 18.0f, 8.0f }, 0.5f, 1.0f, { 0.8f, 1.0f }, 0.01f, { 0.8f, 1.3f } } },
    { // hearth
      { M::groupedPulse, { 3700.0f, 1000.0f }, { 26.0f, 8.0f }, 0.55f, 1.3f, { 3.5f, 3.0f }, 0.004f },
      { M::groupedPulse, { 3700.0f, 1000.0f }, { 26.0f, 8.0f }, 0.55f, 1.3f, { 3.5f, 3.0f }, 0.004f },
      { M::pulse, { 2700.0f, 500.0f }, { 40.0f, 10.0f }, 0.85f, 0.8f, { 0.8f, 1.0f }, 0.01f } },
    { // ice
      { M::glide, { 700.0f, 300.0f }, { 3.0f, 2.0f }, 0.35f, 1.1f, { 3.5f, 3.0f }, 0.004f, { 1.25f, 0.85f } },
      { M::glide, { 900.0f, 700.0f }, { 9.0f, 4.0f }, 0.8f, 0.85f, { 3.5f, 3.0f }, 0.004f, { 1.05f, 0.9f } },
      { M::fallingDrone, { 330.0f, 190.0f }, { 42.0f, 16.0f }, 0.88f, 0.85f, { 0.8f, 0.4f, 4.5f }, 0.012f } },
    { // radio
      { M::glide, { 1500.0f, 1500.0f }, { 5.0f, 4.0f }, 0.6f, 1.4f, { 3.5f, 3.0f }, 0.004f, { 0.7f, 1.4f } },
      { M::glide, { 1200.0f, 1300.0f }, { 3.0f, 3.0f }, 0.7f, 1.2f, { 3.5f, 3.0f }, 0.004f, { 1.3f, 0.8f } },
      { M::morseKey, { 600.0f, 200.0f }, { 9.0f, 4.0f }, 0.88f, 0.9f, { 0.8f, 1.0f }, 0.01f } },
};

// How long each species sings and rests, in seconds; the same in every world.
struct Song
{
    float singMin, singMax, restMin, restMax;
};

constexpr Song kSongs[3] = {
    { 0.3f, 1.1f, 0.4f, 2.2f },
    { 0.5f, 2.2f, 0.8f, 4.5f },
    { 2.5f, 6.0f, 6.0f, 14.0f },
};

Insects::MorseUnits buildMorse() noexcept
{
    Insects::MorseUnits m;
    auto put = [&m] (uint8_t v) {
        if (m.count < Insects::MorseUnits::capacity)
            m.units[m.count++] = v;
    };
    auto code = [] (char c) -> const char* {
        switch (c)
        {
            case 'A': return ".-";
            case 'C': return "-.-.";
            case 'H': return "....";
            case 'L': return ".-..";
            case 'Q': return "--.-";
            default: return "";
        }
    };

    // A calling station, then the namespace word.
    for (const char* c = "CQ HALC "; *c != '\0'; ++c)
    {
        if (*c == ' ')
        {
            // four more silent units: seven after a letter
            for (int i = 0; i < 4; ++i)
                put (0);
            continue;
        }
        for (const char* s = code (*c); *s != '\0'; ++s)
        {
            const int on = *s == '-' ? 3 : 1;
            for (int i = 0; i < on; ++i)
                put (1);
            put (0);
        }
        // two more: three between letters
        put (0);
        put (0);
    }
    return m;
}
} // namespace

const Insects::MorseUnits& Insects::morse() noexcept
{
    static const MorseUnits units = buildMorse();
    return units;
}

void Insects::reset (double rate, uint64_t worldSeed) noexcept
{
    const uint64_t seedValue = worldSeed * 0xBF58476D1CE4E5B9ull + 3;
    rng.seed (seedValue);
    noise.seed (seedValue ^ 0x05EA5EA5EA5EA5EAull);

    // The per-sample steps of the envelopes.
    sampleRate = (float) rate;
    const float sr = sampleRate;
    fadeRate = 1.0f / (0.06f * sr);
    clickDecay = std::exp (-1.0f / (0.0009f * sr));
    bendOutRate = 1.0f / (0.6f * sr);
    unitRate = 1.0f / (0.003f * sr);
    bendInRate = 1.0f / (0.35f * sr);
    morse(); // the Morse text is built here, not at the first call that keys it

    // Every insect drawn anew, from silence, as in a fresh world: a reseeded
    // world sounds as a fresh one on that seed does. Songs in progress end
    // here without a note-off of ours: the world has already cut them.
    level = 0.0f;
    sampleIndex = 0;
    for (int k = 0; k < numAgents; ++k)
    {
        auto& a = agents[k];
        a = Agent {};
        a.species = speciesFor (k);
        a.x = rng.uniform();
        a.y = rng.uniform();
        a.trait = rng.uniform();
        applyVoice (a);
        a.note = noNote;
        a.vibPhase = rng.uniform() * twoPi;
        a.pan = (float) k / 7.0f;
        a.pos = 0.2f + 0.6f * rng.uniform();
        a.sigma = 0.22f;
        a.vel = 0.0f;
        a.tau = 6.0f;
        a.singing = rng.uniform() < 0.3f;
        a.countdown = a.restMin + rng.uniform() * (a.restMax - a.restMin);
        a.carrierPhase = 0.0f;
        a.pulsePhase = 0.0f;
        a.glow = 0.0f;
        a.waiting = false;
        a.skipGrid = false;
    }

    // The first sample runs a control tick.
    tickCountdown = 0;
}

int Insects::speciesFor (int k) const noexcept
{
    // The order in which the agents become trillers.
    static constexpr int kRank[numAgents] = { 3, 4, 5, 6, 7, 0, 1, 2 };
    const int t = std::clamp (trillers, 0, numAgents);
    for (int j = 0; j < t; ++j)
        if (kRank[j] == k)
            return 2;
    return k < 3 ? 0 : 1;
}

void Insects::applyVoice (Agent& a) const noexcept
{
    const float sr = sampleRate;
    const int row = a.species == 0 || a.species == 1 ? a.species : 2; // any other species sings as a triller
    const auto& v = kVoices[world][row];
    const auto& song = kSongs[row];

    a.model = v.model;
    a.duty = v.duty;
    a.gain = v.gain;
    a.vibDepth = v.vibDepth;
    a.singMin = song.singMin;
    a.singMax = song.singMax;
    a.restMin = song.restMin;
    a.restMax = song.restMax;

    if (v.model == glide)
    {
        a.glideFrom = v.glide.from;
        a.glideTo = v.glide.to;
    }

    if (v.model == click)
    {
        a.clickChance = v.click.perSecond.at (a.y) / sr;
        const float centre = v.click.centreHz.at (a.x);
        const float e = std::exp (-v.click.damping * pi * centre / sr);
        a.resA1 = 2.0f * e * std::cos (twoPi * centre / sr);
        a.resA2 = e * e;
        a.resGain = 1.0f - e;
    }

    const float carrier = v.carrierHz.at (a.x);
    a.freq = carrier;
    a.carrierInc = twoPi * carrier / sr;
    a.pulseInc = v.rate.at (a.y) / sr;
    a.vibInc = twoPi * v.vibratoHz.at (a.trait) / sr;
}

void Insects::applyVoiceAll() noexcept
{
    for (auto& a : agents)
        applyVoice (a);
}

void Insects::setWorld (WorldIndex w) noexcept
{
    if (w == world)
        return;
    world = w;
    applyVoiceAll();
}

void Insects::startCall (Agent& a) noexcept
{
    if (! a.skipGrid)
    {
        const int64_t t = chunkStart + sampleIndex;
        const int64_t wait = grid.waitAt (t);
        if (wait >= 1)
        {
            // parked: the song's countdown does not run until the line
            a.singing = false;
            a.waiting = true;
            a.startSample = t + wait;
            return;
        }
    }
    a.skipGrid = false;
    beginCall (a);
}

void Insects::beginCall (Agent& a) noexcept
{
    a.waiting = false;
    a.singing = true;
    a.pulsePhase = 0.0f;

    const int key = lens.snapMidi (a.freq);
    float f = (float) lens.keyHz (key);
    if (! (std::isfinite (f) && f > 0.0f))
        f = a.freq; // a broken tuning keeps the nominal pitch rather than ring NaN
    a.carrierInc = twoPi * f / sampleRate;

    a.note = noNote;
    if (queue != nullptr)
    {
        const int velocity = std::clamp ((int) (a.gain * 60.0f * level + 40.0f), 1, 127);
        // Only an accepted note-on is owed its note-off.
        if (queue->post (chunkStart + sampleIndex, key, velocity, channel, true))
            a.note = key;
    }
}

void Insects::endNote (Agent& a) noexcept
{
    if (queue != nullptr && a.note != noNote)
        queue->post (chunkStart + sampleIndex, a.note, 0, channel, false);
    a.note = noNote;
}

void Insects::controlTick() noexcept
{
    const float dt = 64.0f / sampleRate;
    const float sq = std::sqrt (dt);

    // The chorus level follows the weather, over about three seconds.
    level += (levelTarget - level) * std::min (dt / 3.0f, 1.0f);

    // Where the chorus sits and how much of it sings, taken before anyone moves.
    float sum = 0.0f;
    int singers = 0;
    for (const auto& a : agents)
    {
        sum += a.pos;
        singers += a.singing ? 1 : 0;
    }
    const float mean = sum / (float) numAgents;
    const float share = (float) singers / (float) numAgents;

    for (int k = 0; k < numAgents; ++k)
    {
        auto& a = agents[k];

        // The walk drifts towards the others.
        const float u1 = rng.uniform();
        const float u2 = rng.uniform();
        const float u3 = rng.uniform();
        const float u4 = rng.uniform();
        a.vel += (u1 + u2 + u3 + u4 - 2.0f) * 1.732f * a.sigma * sq - (a.vel / a.tau) * dt;
        a.pos += ((mean - a.pos) * 0.1f + a.vel * 0.1f) * dt * 8.0f;
        if (a.pos < 0.02f)
            a.pos = 0.02f;
        if (a.pos > 0.98f)
            a.pos = 0.98f;

        if (! a.waiting)
        {
            // Rests pass faster when others sing, at night, when eager and
            // when the weather lets the chorus be loud.
            const float rate = a.singing ? 1.0f
                                         : (1.0f + 1.6f * chorusGain * share) * nightBoost * eagerRate * (0.3f + 0.7f * level);
            a.countdown -= rate * dt;
            if (! (a.countdown > 0.0f))
            {
                a.singing = ! a.singing;
                const float u = rng.uniform();
                if (a.singing)
                {
                    a.countdown = a.singMin + u * (a.singMax - a.singMin);
                    startCall (a);
                }
                else
                {
                    a.countdown = a.restMin + u * (a.restMax - a.restMin);
                    endNote (a);
                    // A new number of trillers reaches an insect only when it falls silent.
                    const int s = speciesFor (k);
                    if (s != a.species)
                    {
                        a.species = s;
                        a.x = rng.uniform();
                        a.y = rng.uniform();
                        a.trait = rng.uniform();
                        applyVoice (a);
                    }
                }
            }
        }

        a.glow += ((a.singing ? 1.0f : 0.0f) - a.glow) * std::min (12.0f * dt, 1.0f);
    }
}

// The raised-cosine window: 0.5 - 0.5 cos (2 pi q) is sin^2 (pi q); pi q
// stays in [0, pi), where the cheap sine is bounded.
float Insects::hannWindow (float q) noexcept
{
    const float s = fastSine (pi * q);
    return s * s;
}

// The falling drone's waveform. sin 2c = 2 sin c cos c and
// sin 3c = 3 sin c - 4 sin^3 c turn the three partials into one sine and one
// cosine: s (1.45 + 0.7 cos - 0.6 s^2).
float Insects::droneWave (float c) noexcept
{
    constexpr float quarterTurn = 0.5f * pi;
    const float s = fastSine (c);
    const float co = fastSine (c + quarterTurn);
    return s * (1.45f + 0.7f * co - 0.6f * (s * s));
}

float Insects::clickSample (Agent& a) noexcept
{
    if (a.singing)
    {
        const float u = noise.uniform();
        if (u < a.clickChance)
            a.clickLevel = 0.4f + 0.6f * noise.uniform();
    }
    if (a.clickLevel < 1e-4f && std::abs (a.resY1) < 1e-5f)
        return 0.0f;
    float e = 0.0f;
    if (a.clickLevel >= 1e-4f)
        e = (2.0f * noise.uniform() - 1.0f) * a.clickLevel;
    a.clickLevel *= clickDecay;
    const float yv = a.resGain * e + a.resA1 * a.resY1 - a.resA2 * a.resY2;
    a.resY2 = a.resY1;
    a.resY1 = yv;
    return 1.6f * yv;
}

// The models' span loops. A span holds every insect's song state (singing,
// the carrier's increment, the pace), so those are read once; the state
// that runs on is kept in locals and written back at the span's end. The
// phases take exactly the float steps the voices define; only the waveforms
// read at them use the cheap sine.

void Insects::renderWhistle (Agent& a, float* out, int m) const noexcept
{
    fadedSpan (a, out, m, a.singing ? fadeRate : -fadeRate,
               [] (VibratoCarrier& carrier, float) { return fastSine (carrier.next (1.0f)); });
}

void Insects::renderPulse (Agent& a, float* out, int m, bool grouped) const noexcept
{
    // Only a singing insect's pulses sound (the render starts a resting
    // one's count afresh instead).
    const float inc = a.carrierInc, cycleInc = a.pulseInc * pace, duty = a.duty;
    float phase = a.carrierPhase, cycle = a.pulsePhase;
    int count = a.pulseCount;
    for (int j = 0; j < m; ++j)
    {
        phase = wrapTurn (phase + inc);
        if (advanceCycle (cycle, cycleInc))
            ++count;
        // grouped: three pulses sound, two are left out
        const int inGroup = count % 5;
        const bool silent = grouped && (inGroup == 3 || inGroup == 4);
        out[j] = ! silent && cycle < duty ? fastSine (phase) * hannWindow (cycle / duty) : 0.0f;
    }
    a.carrierPhase = phase;
    a.pulsePhase = cycle;
    a.pulseCount = count;
}

void Insects::renderGlide (Agent& a, float* out, int m) const noexcept
{
    // Only a singing insect chirps; the carrier holds between chirps.
    const float inc = a.carrierInc, cycleInc = a.pulseInc * pace, duty = a.duty;
    const float from = a.glideFrom, sweep = a.glideTo - a.glideFrom;
    float phase = a.carrierPhase, cycle = a.pulsePhase;
    for (int j = 0; j < m; ++j)
    {
        advanceCycle (cycle, cycleInc);
        if (cycle < duty)
        {
            const float q = cycle / duty;
            phase = wrapTurn (phase + (from + sweep * q) * inc);
            out[j] = fastSine (phase) * hannWindow (q);
        }
        else
        {
            out[j] = 0.0f;
        }
    }
    a.carrierPhase = phase;
    a.pulsePhase = cycle;
}

void Insects::renderDrone (Agent& a, float* out, int m) const noexcept
{
    const bool singing = a.singing;
    fadedSpan (a, out, m, singing ? bendInRate : -bendOutRate, [singing] (VibratoCarrier& carrier, float fade) {
        const float rest = 1.0f - fade;
        const float bend = singing ? -5.0f * rest * rest : -7.0f * rest; // semitones
        // Fully faded in, a song holds its pitch: exp2 (0) is exactly 1, so the
        // call is left out without changing a bit.
        const float ratio = bend == 0.0f ? 1.0f : std::exp2 (bend / 12.0f);
        return droneWave (carrier.next (ratio));
    });
}

void Insects::renderMorse (Agent& a, float* out, int m) const noexcept
{
    const bool singing = a.singing;
    if (! singing)
        a.pulseCount = 0; // every song keys the text from its start
    const auto& text = morse();
    const float inc = a.carrierInc, cycleInc = a.pulseInc * pace;
    float fade = a.fade, phase = a.carrierPhase, cycle = a.pulsePhase;
    int count = a.pulseCount;
    for (int j = 0; j < m; ++j)
    {
        bool on = false;
        if (singing)
        {
            if (advanceCycle (cycle, cycleInc))
                ++count;
            on = text.count > 0 && text.units[count % text.count] == 1;
        }
        fade = clamp01 (fade + (on ? unitRate : -unitRate));
        if (fade <= 0.0f)
        {
            out[j] = 0.0f;
            continue;
        }
        phase = wrapTurn (phase + inc);
        out[j] = fastSine (phase) * fade;
    }
    a.fade = fade;
    a.carrierPhase = phase;
    a.pulsePhase = cycle;
    a.pulseCount = count;
}

void Insects::renderMeadow (Agent& a, float* out, int m) const noexcept
{
    // Only a singing insect sounds the meadow voice.
    const float cycleInc = a.pulseInc * pace, duty = a.duty;
    VibratoCarrier carrier (a);
    float cycle = a.pulsePhase;
    for (int j = 0; j < m; ++j)
    {
        const float phase = carrier.next (1.0f);
        advanceCycle (cycle, cycleInc);
        // between pulses a plain zero (a signed zero would add to the mix just the same)
        out[j] = cycle < duty ? fastSine (phase) * hannWindow (cycle / duty) : 0.0f;
    }
    carrier.store (a);
    a.pulsePhase = cycle;
}

void Insects::render (float* left, float* right, int n) noexcept
{
    const bool meadowWorld = world == meadow;

    // The block renders in spans that hold every insect's model and song
    // state: a span ends before the next control tick and before the next
    // parked call's start. Within one, each voice renders its samples in a
    // loop of its own, and the samples are mixed afterwards in the agents'
    // order, sample by sample, as one voice after the other would. The click
    // model's draws come from one generator, so the clicking insects run
    // sample by sample together, in the agents' order, to keep the draws'.
    constexpr int maxSpan = 64;
    float voice[numAgents][maxSpan];

    int i = 0;
    while (i < n)
    {
        sampleIndex = i;
        if (tickCountdown <= 0)
        {
            tickCountdown = maxSpan;
            controlTick();
        }
        int m = std::min ({ n - i, tickCountdown, maxSpan });

        // A parked call starts on its grid line: at this span's start, or
        // the span ends before it.
        for (auto& a : agents)
        {
            if (! a.waiting)
                continue;
            const int64_t wait = a.startSample - (chunkStart + i);
            if (wait <= 0)
                beginCall (a);
            else if (wait < m)
                m = (int) wait;
        }
        tickCountdown -= m;

        // The voices that sound in this span. A resting insect's voice, by
        // the model it has: the meadow voice and the glide are silent and
        // change nothing, the pulses only start their count afresh; the
        // other models run as they are.
        int sounding[numAgents];
        int numSounding = 0;
        int clicking[numAgents];
        int numClicking = 0;
        for (int k = 0; k < numAgents; ++k)
        {
            auto& a = agents[k];
            const int model = meadowWorld ? meadowVoice : a.model;
            if (! a.singing)
            {
                if (model == meadowVoice || model == glide)
                    continue;
                if (model == pulse || model == groupedPulse)
                {
                    a.pulseCount = 0;
                    continue;
                }
            }
            sounding[numSounding++] = k;
            float* out = voice[k];
            switch (model)
            {
                case click: clicking[numClicking++] = k; break;
                case whistle: renderWhistle (a, out, m); break;
                case pulse: renderPulse (a, out, m, false); break;
                case groupedPulse: renderPulse (a, out, m, true); break;
                case glide: renderGlide (a, out, m); break;
                case fallingDrone: renderDrone (a, out, m); break;
                case morseKey: renderMorse (a, out, m); break;
                default: renderMeadow (a, out, m); break;
            }
        }
        for (int j = 0; j < m; ++j)
            for (int c = 0; c < numClicking; ++c)
                voice[clicking[c]][j] = clickSample (agents[clicking[c]]);

        // The mix, one voice after the other into sums that start at zero:
        // each sample's sum takes the voices in the agents' order, as a
        // sample-by-sample mix would. A silent sample adds a zero, which
        // leaves every sum as it was.
        float sumL[maxSpan], sumR[maxSpan];
        std::fill (sumL, sumL + m, 0.0f);
        std::fill (sumR, sumR + m, 0.0f);
        for (int v = 0; v < numSounding; ++v)
        {
            const auto& a = agents[sounding[v]];
            const float* s = voice[sounding[v]];
            const float gain = a.gain, lvl = level;
            const float panL = 1.0f - 0.8f * a.pan, panR = 0.2f + 0.8f * a.pan;
            for (int j = 0; j < m; ++j)
            {
                const float out = s[j] * gain * 0.055f * lvl;
                sumL[j] += out * panL;
                sumR[j] += out * panR;
            }
        }
        for (int j = 0; j < m; ++j)
        {
            left[i + j] += sumL[j];
            right[i + j] += sumR[j];
        }
        i += m;
    }
    if (n > 0)
        sampleIndex = n - 1;
}

void Insects::provoke (float x, float amount, bool strong) noexcept
{
    if (! std::isfinite (x))
        return;

    int first = -1, second = -1;
    float d1 = 0.0f, d2 = 0.0f;
    for (int k = 0; k < numAgents; ++k)
    {
        const float d = std::abs (agents[k].pos - x);
        if (first < 0 || d < d1)
        {
            second = first;
            d2 = d1;
            first = k;
            d1 = d;
        }
        else if (second < 0 || d < d2)
        {
            second = k;
            d2 = d;
        }
    }
    wake (agents[first], amount);
    if (strong && amount > 0.7f && second >= 0)
        wake (agents[second], amount);
}

void Insects::wake (Agent& a, float amount) noexcept
{
    const float extra = (amount * 0.5f + 0.5f) * 0.5f; // seconds
    if (a.singing)
        a.countdown += extra;
    else if (a.waiting)
        a.startSample = 0; // the parked call starts at the next sample
    else
    {
        a.countdown = 0.0f;
        a.skipGrid = true; // sings at the next tick, off the grid
    }
}

} // namespace halc
