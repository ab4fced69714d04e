// The audio block: where the listener stands in the audio the world has
// rendered ahead, and how the block is read out of the stem rings there.
//
// Everything here runs on the audio thread. Nothing allocates (the host's
// MIDI buffer may grow), the state lock is only tried, and nothing is printed
// except the one line of a heal.
#include "processor/PluginProcessor.h"

#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int kTickSamples = halc::World::tickSamples;
constexpr int kTicks = halc::World::traceSize;
constexpr double kTwoPi = 6.283185307179586;

// The shortest lag a poke may bring the listener to, and the lag a new world
// is heard at: the world changes at chunk starts, so 2048 samples always
// hold the change.
constexpr double kNearLag = 2048.0;

// Events taken from the queue per sub-chunk; the rest wait for the next one.
constexpr int kMaxEventsPerStep = 256;

float rawOr (const std::atomic<float>* p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

// Exponent bits all set: an infinity or a NaN. Read from the bits so that no
// compiler setting can fold the test away.
bool isNonFinite (float x) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

void addMidi (juce::MidiBuffer& midi, bool noteOn, int channel, int note, int velocity, int offset) noexcept
{
    const uint8_t bytes[3] = { (uint8_t) ((noteOn ? 0x90 : 0x80) | (std::clamp (channel, 1, 16) - 1)),
                               (uint8_t) (note & 0x7F),
                               (uint8_t) std::clamp (velocity, 0, 127) };
    midi.addEvent (bytes, 3, offset);
}

halc::EventQueue::Held* findSounding (halc::EventQueue& q, int key, int channel) noexcept
{
    for (auto& h : q.held)
        if (h.count >= 1 && h.note == key && h.channel == channel)
            return &h;
    return nullptr;
}

// Stable insertion sort by time; a note-off goes before a note-on at the same time.
void sortByTime (int* order, int count, const halc::EventQueue& q) noexcept
{
    auto before = [&q] (int a, int b)
    {
        const auto& x = q.slots[a];
        const auto& y = q.slots[b];
        return x.time < y.time || (x.time == y.time && ! x.isNoteOn && y.isNoteOn);
    };
    for (int i = 1; i < count; ++i)
    {
        const int s = order[i];
        int j = i - 1;
        while (j >= 0 && before (s, order[j]))
        {
            order[j + 1] = order[j];
            --j;
        }
        order[j + 1] = s;
    }
}
} // namespace

void HalcyraProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The lens timeline measures its look-ahead with the clock's rate.
    clock.sampleRate = sampleRate;
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        auto& sm = scaleManager;
        if (! sm.seqEnabled)
        {
            sm.seqEnabled = true;
            sm.refreshIntervals();
        }
        buildLensTimeline (timeline, lensPositionBars.load (std::memory_order_relaxed),
                           clock.samplesPerBar (clock.getEffectiveBpm()));
        activeLens = timeline.entries[0].lens;
    }

    world.playing = running.load();
    world.prepare (sampleRate, samplesPerBlock, controlsFromParameters(), &timeline);
    prepareMidiOutput (sampleRate);
    prepareAir (sampleRate, samplesPerBlock);
}

void HalcyraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    if (! playWorldIntoBlock (buffer, midi))
        return;
    const int n = buffer.getNumSamples();
    dispatchBlockMidi (midi, n);
    applyAir (buffer, n);
}

void HalcyraProcessor::prepareWorldAgain (double sampleRate) noexcept
{
    // The controls of a preparation carry no grid: the pre-roll is rendered
    // before any transport position is known.
    world.prepare (sampleRate, 0, controlsFromParameters(), &timeline);
}

void HalcyraProcessor::releaseNotesBeforeReseed() noexcept
{
    auto& q = world.events;
    // At the end of what has been rendered, after every note-on the agents have
    // posted so far: a note-off placed earlier than its note-on would never meet it.
    const auto at = (int64_t) world.renderedSamples.load (std::memory_order_relaxed);

    auto& insects = world.insects;
    for (auto& a : insects.agents)
    {
        if (a.note != halc::Insects::noNote)
            q.post (at, a.note, 0, insects.channel, false);
        a.note = halc::Insects::noNote;
    }

    auto& water = world.water;
    if (water.pressed && water.ringNote > 0)
        q.post (at, std::min (water.ringNote, 127), 0, water.channel, false);
    water.pressed = false;
    water.ringNote = 0;
    water.ringTarget = 0.0f;
}

bool HalcyraProcessor::playWorldIntoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Every block starts silent; incoming MIDI is not ours to pass on.
    buffer.clear();
    midi.clear();

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() <= 0 || world.rings[0].left.empty())
        return false; // nothing to play, or not prepared yet

    // Transport: the host when it reports a tempo, else the own clock.
    core::Clock::HostPosition host;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                host.hasTempo = true;
                host.bpm = *bpm;
            }
            if (const auto ppq = position->getPpqPosition())
            {
                host.hasPpq = true;
                host.ppq = *ppq;
            }
            host.isPlaying = position->getIsPlaying();
        }
    }
    const auto transport = clock.followTransport (host, running.load(), n);
    lensPositionBars.store (transport.positionBars, std::memory_order_relaxed);
    playing.store (transport.playing, std::memory_order_relaxed);
    hostSynced.store (transport.hostSynced, std::memory_order_relaxed);
    world.playing = transport.playing;

    const double rate = clock.sampleRate;

    // Scale state and lens timeline, only when the lock is free; otherwise
    // the world keeps the timeline of the last block.
    if (stateLock.tryEnter())
    {
        auto& sm = scaleManager;
        if (! sm.seqEnabled)
        {
            sm.seqEnabled = true;
            sm.refreshIntervals();
        }
        buildLensTimeline (timeline, transport.positionBars, transport.samplesPerBar);
        activeLens = timeline.entries[0].lens;

        const auto heard = (int64_t) world.renderedSamples.load (std::memory_order_relaxed)
                         - (int64_t) std::trunc (world.playPosition.load (std::memory_order_relaxed));
        auto& wt = world.timeline;
        wt.count = 0;
        for (int i = 0; i < timeline.count && wt.count < halc::LensTimeline::capacity; ++i)
        {
            wt.entries[wt.count].start = timeline.entries[i].start + heard;
            wt.entries[wt.count].lens = timeline.entries[i].lens;
            ++wt.count;
        }
        if (timeline.count > 0)
            world.lens = timeline.entries[0].lens;
        stateLock.exit();
    }

    // Touch Grip-Poke: how close to the newest rendered sample the listener stands.
    const float touchVerb = std::clamp (rawOr (rawTouchVerb, 0.0f), 0.0f, 1.0f);
    world.touchVerb.exchange (touchVerb);

    // The note glow fades by 0.92 per thirtieth of a second.
    if (rate > 0.0)
    {
        const auto fade = (float) std::pow (0.92, (double) n * 30.0 / rate);
        const int slots = std::clamp ((int) scaleManager.voiceCount, 0, 16);
        for (int i = 0; i < slots; ++i)
            voiceLevels[i] *= fade;
    }

    // A restored state with another world asks for a fresh start.
    if (airResetRequest.exchange (false))
    {
        prepareWorldAgain (world.sampleRate.load (std::memory_order_relaxed));
        resetAirForWorld();
    }

    // Quantise grid and controls.
    {
        BlockGrid grid;
        const float quantRaw = std::clamp (rawOr (rawQuant, 0.0f), -1.0f, 64.0f);
        const int q = (int) quantRaw;
        if (q > 0 && transport.playing && rate > 0.0)
        {
            static constexpr double grids[4] = { 1.0, 0.5, 0.25, 0.125 };
            grid.gridBeats = q <= 4 ? grids[q - 1] : 0.0;
            grid.samplesPerBeat = rate * 60.0 / std::max (transport.effectiveBpm, 20.0);
            // The free-running clock has already moved past this block.
            grid.beatPos = transport.positionQuarters - (clock.freeRunning ? (double) n / grid.samplesPerBeat : 0.0);
            grid.quantise = true;
        }
        blockGrid = grid;

        auto c = controlsFromParameters();
        c.quantise = grid.quantise;
        c.gridBeats = grid.gridBeats;
        c.beatPos = grid.beatPos;
        c.samplesPerBeat = grid.samplesPerBeat;
        c.refSample = (double) world.renderedSamples.load (std::memory_order_relaxed)
                    - world.playPosition.load (std::memory_order_relaxed);
        world.controls = c;
    }

    // A new seed: no note may be left hanging across it.
    {
        const uint64_t requested = world.seedRequest.load();
        if (requested != world.seed.load())
        {
            releaseNotesBeforeReseed();
            world.reseedNow (requested);
        }
    }

    // Pokes from the field view.
    drainExcite();

    // Playing flag and run gain.
    if (world.playing != world.playingApplied)
    {
        world.playingApplied = world.playing;
        auto& q = world.events;
        if (q.playingState != world.playing)
        {
            q.playingState = world.playing;
            if (world.playing)
                q.startRequest = true;
            else
                q.stopRequest = true;
        }
    }
    const float runTarget = world.playing ? 1.0f : 0.0f;
    const double worldRate = world.sampleRate.load (std::memory_order_relaxed);
    const auto runStep = (float) (1.0 / (0.03 * worldRate)); // a 30 ms linear fade

    // Play lag: a lag too long is read off faster (at most three times real
    // time), one too short is grown by rendering up to a block extra.
    const auto preRoll = (double) world.preRollSamples;
    double target = preRoll + (double) touchVerb * (kNearLag - preRoll);
    if (world.requestedWorld.load (std::memory_order_relaxed) != world.currentWorld.load (std::memory_order_relaxed))
        world.worldSwitching = true;
    double lag = world.playPosition.load (std::memory_order_relaxed);
    if (world.worldSwitching)
    {
        if (lag <= kNearLag + 1.5)
            world.worldSwitching = false;
        else
            target = std::min (target, kNearLag);
    }

    double readRate = 1.0;
    int extra = 0;
    {
        const double gap = lag - target;
        if (gap > 1.0)
            readRate = 2.0 * n > gap ? 1.0 + gap / n : 3.0;
        else if (gap < -1.0)
            extra = (int) std::min (std::trunc (-gap), (double) n);
    }

    // Render and play the block in sub-chunks that never cross a tick.
    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    const float levels[halc::World::numStems] = { world.controls.windLvl, world.controls.rainLvl, world.controls.insectLvl,
                                                  world.controls.waterLvl, world.controls.horizonLvl };
    const auto catchUpCoef = (float) (1.0 - std::exp (-kTwoPi * 0.4 / readRate));

    for (int done = 0; done < n;)
    {
        const int chunk = world.chunkLimit (n - done);
        world.generateChunk (chunk);

        if (extra > 0)
        {
            const int e = world.chunkLimit (std::min (extra, chunk));
            world.generateChunk (e);
            lag += e;
            extra -= e;
        }

        SubChunk sub;
        sub.done = done;
        sub.length = chunk;
        sub.windowEnd = (double) world.renderedSamples.load (std::memory_order_relaxed) - lag;
        sub.windowStart = sub.windowEnd - readRate * chunk;
        sub.rate = readRate;
        sub.tickNow = (int) (((int64_t) std::max (sub.windowEnd, 0.0) / kTickSamples) % kTicks);
        sub.outL = left + done;
        sub.outR = right + done;
        lag -= (readRate - 1.0) * chunk;

        // Run gain: ramped across the sub-chunk while it moves.
        const bool steady = world.runGain == runTarget;
        if (! steady)
        {
            for (int i = 0; i < chunk; ++i)
            {
                const float g = world.runGain;
                world.runGain = runTarget > g ? std::min (runTarget, g + runStep) : std::max (runTarget, g - runStep);
                world.runRamp[i] = world.runGain;
            }
        }
        const bool silent = steady && runTarget == 0.0f;

        for (int k = 0; k < halc::World::numStems; ++k)
        {
            // Stem gain from the field view, smoothed per sub-chunk.
            const float ui = world.stemGainUi[k].load (std::memory_order_relaxed);
            float& smooth = world.stemGainSmoothed[k];
            if (std::abs (ui - smooth) > 1e-4f)
            {
                const float c = ui > smooth ? 0.7f : 0.945f;
                smooth += (ui - smooth) * (1.0f - std::pow (c, (float) chunk / 512.0f));
            }
            else
            {
                smooth = ui;
            }
            const float level = smooth * levels[k];

            float* const sl = world.liveScratch[0];
            float* const sr = world.liveScratch[1];
            if (silent)
            {
                std::fill (sl, sl + chunk, 0.0f);
                std::fill (sr, sr + chunk, 0.0f);
            }
            else
            {
                const auto& ring = world.rings[k];
                const auto mask = (int64_t) ring.mask;
                for (int i = 0; i < chunk; ++i)
                {
                    const double pos = sub.windowStart + i * readRate;
                    const float gain = level * (steady ? 1.0f : world.runRamp[i]);
                    sl[i] = halc::ringRead (ring.left, mask, pos) * gain;
                    sr[i] = halc::ringRead (ring.right, mask, pos) * gain;
                }
            }

            // Reading faster than real time folds highs down: two gentle
            // low-pass stages per channel hide it.
            if (readRate > 1.0)
            {
                float* st = world.stemReadState[k];
                if (! world.stemReadFlag)
                {
                    st[0] = st[1] = sl[0];
                    st[2] = st[3] = sr[0];
                }
                for (int i = 0; i < chunk; ++i)
                {
                    st[0] += (sl[i] - st[0]) * catchUpCoef;
                    st[1] += (st[0] - st[1]) * catchUpCoef;
                    sl[i] = st[1];
                    st[2] += (sr[i] - st[2]) * catchUpCoef;
                    st[3] += (st[2] - st[3]) * catchUpCoef;
                    sr[i] = st[3];
                }
            }

            gripAndMixStem (k, sub, level);
            if (k == 0)
                renderLiveWind (sub, level);
        }
        world.stemReadFlag = readRate > 1.0;

        writeNoteEvents (midi, (int64_t) sub.windowStart, (int64_t) sub.windowEnd, done, chunk);
        done += chunk;
    }

    // Settle the lag.
    world.playPosition.exchange (std::abs (lag - target) <= 1.5 ? target : lag);

    // Non-finite output heals the world.
    for (int i = 0; i < n; ++i)
    {
        if (isNonFinite (left[i]) || isNonFinite (right[i]))
        {
            healBlock (buffer, midi, n);
            return false;
        }
    }

    // A block that played counts the heal line's quiet time down.
    if (healCooldown >= 1)
        healCooldown -= n;
    return true;
}

void HalcyraProcessor::healBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples) noexcept
{
    buffer.clear();

    // The healed block starts no note; the notes it ends leave through the
    // wires they were routed to.
    settleHealedMidi (midi);

    const double processorRate = getSampleRate();
    // A processor that was never told its rate heals at the rate the world runs at.
    const double rate = processorRate > 0.0 ? processorRate : world.sampleRate.load (std::memory_order_relaxed);

    if (healCooldown < 1)
    {
        const auto rateText = core::util::formatGeneral (processorRate, 6);
        std::fprintf (stderr, "halcyra: NON-FINITE audio from the world - healed by re-prepare (sr %s, block %d)\n",
                      rateText.c_str(), numSamples);
        std::fflush (stderr);
        healCooldown = (int) std::trunc (rate * 5.0);
    }

    prepareWorldAgain (rate);
    healAir();
}

void HalcyraProcessor::writeNoteEvents (juce::MidiBuffer& midi, int64_t windowStart, int64_t windowEnd, int done, int length) noexcept
{
    auto& q = world.events;
    const auto& grid = blockGrid;
    const bool quantise = grid.quantise && grid.samplesPerBeat > 0.0 && grid.gridBeats > 0.0 && q.playingState;

    // The flags, each at the sub-chunk's first sample.
    if (q.flush)
    {
        for (auto& h : q.held)
        {
            if (h.count >= 1 && h.sounding)
                addMidi (midi, false, h.channel, h.note, 0, done);
            h = halc::EventQueue::Held {};
        }
        q.flush = false;
        forgetNoteKeys();
    }
    if (q.stopRequest)
    {
        for (auto& h : q.held)
        {
            if (h.count >= 1 && h.sounding)
            {
                addMidi (midi, false, h.channel, h.note, 0, done);
                h.sounding = false;
            }
        }
        q.stopRequest = false;
    }
    if (q.startRequest)
    {
        for (auto& h : q.held)
        {
            if (h.count >= 1 && ! h.sounding)
            {
                addMidi (midi, true, h.channel, h.note, h.velocity, done);
                h.sounding = true;
                noteStarted (h.channel, h.note, tuningKeyOf (h.channel, h.note));
            }
        }
        q.startRequest = false;
    }

    // The events due before the window's end, in slot order, then by time.
    int order[kMaxEventsPerStep];
    int count = 0;
    for (int s = 0; s < halc::EventQueue::capacity && count < kMaxEventsPerStep; ++s)
        if (q.slots[s].used && q.slots[s].time < windowEnd)
            order[count++] = s;
    sortByTime (order, count, q);

    const int64_t span = std::max<int64_t> (windowEnd - windowStart, 1);
    auto positionOf = [&] (const halc::EventQueue::Slot& s) -> int
    {
        if (s.time <= windowStart)
            return 0;
        return (int) std::min<int64_t> ((s.time - windowStart) * length / span, length - 1);
    };

    auto process = [&] (halc::EventQueue::Slot& s, int offset, double shift)
    {
        // The MIDI key: a microtonal key becomes its nearest twelve-tone note.
        const int key = s.isNoteOn ? noteOnKey (s.channel, s.note) : noteOffKey (s.channel, s.note);
        const int channel = s.channel;
        if (s.isNoteOn)
        {
            if (auto* h = findSounding (q, key, channel))
            {
                ++h->count;
            }
            else
            {
                for (auto& free : q.held)
                {
                    if (free.count != 0)
                        continue;
                    free.note = (uint8_t) key;
                    free.channel = (uint8_t) channel;
                    free.velocity = s.velocity;
                    free.count = 1;
                    free.sounding = q.playingState;
                    free.shift = shift;
                    if (q.playingState)
                    {
                        addMidi (midi, true, channel, key, s.velocity, offset);
                        noteStarted (channel, key, s.note);
                    }
                    break;
                }
            }
        }
        else if (auto* h = findSounding (q, key, channel))
        {
            if (--h->count == 0 && h->sounding)
            {
                addMidi (midi, false, channel, key, 0, offset);
                h->sounding = false;
            }
        }
        s.used = false;
    };

    if (! quantise)
    {
        for (int i = 0; i < count; ++i)
        {
            auto& s = q.slots[order[i]];
            process (s, done + positionOf (s), 0.0);
        }
        return;
    }

    // Place each event on the grid once.
    for (int i = 0; i < count; ++i)
    {
        auto& s = q.slots[order[i]];
        if (s.gridBeat >= 0.0)
            continue;
        s.beat = grid.beatPos + (double) (done + positionOf (s)) / grid.samplesPerBeat;
        if (s.isNoteOn)
        {
            s.gridBeat = s.quantised ? s.beat : grid.gridBeats * std::ceil ((s.beat - 1e-9) / grid.gridBeats);
            continue;
        }

        // A note-off moves with its note-on, so the note keeps its length.
        double shift = 0.0;
        bool found = false;
        for (const auto& on : q.slots)
        {
            if (on.used && on.isNoteOn && on.gridBeat >= 0.0 && on.note == s.note && on.channel == s.channel && on.time <= s.time)
            {
                shift = on.gridBeat - on.beat;
                found = true;
                break;
            }
        }
        if (! found)
            if (const auto* h = findSounding (q, peekNoteKey (s.channel, s.note), s.channel))
                shift = h->shift;
        s.gridBeat = s.beat + shift;
    }

    // Those whose grid line falls into this sub-chunk are due.
    int due[kMaxEventsPerStep];
    int offsets[kMaxEventsPerStep];
    int dueCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& s = q.slots[order[i]];
        const auto offset = std::llround ((s.gridBeat - grid.beatPos) * grid.samplesPerBeat);
        if (offset >= (long long) done + length)
            continue;
        due[dueCount] = order[i];
        offsets[dueCount] = (int) std::clamp<long long> (offset, done, done + length - 1);
        ++dueCount;
    }

    // Sort the due events by offset, carrying their offsets along.
    for (int i = 1; i < dueCount; ++i)
    {
        const int s = due[i];
        const int off = offsets[i];
        int j = i - 1;
        while (j >= 0 && (offsets[j] > off || (offsets[j] == off && q.slots[due[j]].isNoteOn && ! q.slots[s].isNoteOn)))
        {
            due[j + 1] = due[j];
            offsets[j + 1] = offsets[j];
            --j;
        }
        due[j + 1] = s;
        offsets[j + 1] = off;
    }

    for (int i = 0; i < dueCount; ++i)
    {
        auto& s = q.slots[due[i]];
        process (s, offsets[i], s.gridBeat - s.beat);
    }
}
