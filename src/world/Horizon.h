#pragma once

// The horizon. Rendered on the audio thread (reset during the world's
// preparation, while no audio runs); one car, one train, one parked call,
// nothing allocated. A call's frequency that is not a number sounds as
// silence.

#include "world/Controls.h"
#include "world/EventQueue.h"
#include "world/Lens.h"
#include "world/Random.h"
#include "world/Worlds.h"

#include "world/Svf.h"

#include <cstdint>

namespace halc
{

// A road behind the hills, in stem 4: cars whoosh past now and then, and
// rarely a train rumbles by over its rail joints and sounds its horn once, a
// two-note call snapped to the lens and sent as two notes on the horizon's
// channel. The worlds re-voice it: ships and whales in deep, falling stones
// in cave, a rattling window in hearth, cracking ice, passing satellites.
struct Horizon
{
    // A passing car or train. A train has no frequency of its own.
    struct Pass
    {
        bool active = false;
        float progress = 0.0f;  // 0..1
        float level = 0.0f;
        float direction = 1.0f; // +1 or -1
        float duration = 0.0f;  // seconds
        float frequency = 0.0f; // Hz (cars)
        float leftGain = 0.7f;
        float rightGain = 0.7f;
    };

    // A call waiting for the quantise grid.
    struct ParkedCall
    {
        bool used = false;
        int64_t startSample = 0;
        int keyA = 0;
        int keyB = 0;
        float duration = 0.0f;
        int velocityA = 0;
        int velocityB = 0;
    };

    static constexpr int controlInterval = 64;

    Horizon();

    float sampleRate = 48000.0f;
    Rng rng;
    Svf engine; // the car's noise filter
    Svf band;   // the clack filter, cutoff by world
    Lens lens;
    EventQueue* queue = nullptr;
    int channel = 4;
    Pass car;
    Pass train;
    float rumble[4] = {}; // leaky integrators left, right; their low-passes left, right
    float rumbleCoef = 0.0f;
    float clackWait = 0.0f;   // seconds to the next pair of clacks
    float clackWait2 = -1.0f; // seconds to the second clack of the pair
    float clackLevel = 0.0f;
    float clackStep = 0.0f;
    bool hornDone = false;
    float hornAt = 0.0f;
    float callWait = 0.0f;
    float callLevel = 0.0f;
    float callGate = 0.0f;
    float callPhase[2] = {};
    float callInc[2] = {};
    WorldIndex world = meadow; // written by the world (setWorld)
    float beaconPhase = 0.0f, beaconInc = 0.0f;
    float beaconGate = 0.0f;
    float callBeacon = 0.0f;
    float gateCoef = 0.0f;
    Rng knock; // stones and cracks
    float rattlePhase = 0.0f, rattleInc = 0.0f;
    float knockLevel = 0.0f;
    float knockDecay = 0.0f;
    float throbPhase = 0.0f, throbInc = 0.0f;
    float callProgress = 0.0f, callStep = 0.0f;
    int callCount = 0;
    float callDuration = 0.0f;

    // per-chunk inputs, written by the world
    float trafficRate = 1.0f;
    float nearGain = 1.0f;
    float nearBright = 1.0f;
    float dayBusy = 1.0f;

    int tickCountdown = 0;
    ParkedCall parkedCall;
    Grid grid;
    int64_t chunkStart = 0;

    // Seeds both generators from the world seed and clears every pass and
    // call (the world calls it on every reseed).
    void reset (double rate, uint64_t worldSeed) noexcept;

    // Puts the horizon in a world: the clack filter and the knock decay take
    // the world's values for the rate.
    void setWorld (WorldIndex w, double rate) noexcept;

    // Adds n samples of the horizon into left and right and pushes its notes.
    void render (float* left, float* right, int n) noexcept;

    // Starts a two-tone call now, at `offset` samples into the chunk.
    void startCall (int keyA, int keyB, float duration, int velocityA, int velocityB, int offset) noexcept;

    // Starts a car passing for `seconds` with its engine at `frequency` Hz
    // (the traffic draws 500..1250); the throb, rattle and beacon increments
    // follow from it. Direction +1 passes from left to right.
    void startCar (float direction, float seconds, float frequency) noexcept;

    // Starts a train; its horn sounds once it has come hornAtProgress of the
    // way, and its first pair of clacks 0.6 s after the start.
    void startTrain (float direction, float seconds, float hornAtProgress) noexcept;

    // The scale steps of tone `tone` (0, 1) of a whale's call `call` (0..2).
    static int whaleCall (int call, int tone) noexcept;

    // The per-world voicing.
    struct Voice
    {
        float bandHz;        // the clack filter's centre
        double knockSeconds; // the decay of a knock (stones, cracks)
        float carFilter;     // the car's noise filter, times its engine frequency
        float rumbleGain;    // the train's rumble
        int hornRegister;    // the horn's lower key, above the lens root
        int hornSteps;       // scale steps up to the horn's upper key
        float hornDuration;  // times 1.2..2.2 seconds
        float knockRate;     // knocks a second at full car level (cave, ice)
        float knockDepth, knockFloor, knockGain; // the car noise times (depth x knock + floor) x gain
        float callRise, callFall; // per-sample steps of the call level towards its gate
        float callGain;      // a sung call's level; a horn's (meadow, hearth) on top of its own
        float h2, h3, wb;    // a sung call's second and third harmonic and second tone
    };
    const Voice& voice() const noexcept;

private:
    void controlTick (int offset) noexcept;
    // A control tick's step of the car and of the train (with its clacks).
    void moveCar (float dt, const Voice& v) noexcept;
    void moveTrain (float dt) noexcept;
    // One sample of the car, the train, the call, added into l and r.
    void addCar (const Voice& v, float& l, float& r) noexcept;
    void addTrain (const Voice& v, float& l, float& r) noexcept;
    void addCall (const Voice& v, float& l, float& r) noexcept;
    // Semitones a sung call bends at progress q (0..1).
    float callBend (float q) const noexcept;
    void callOrPark (int keyA, int keyB, float duration, int velocityA, int velocityB, int offset) noexcept;
    int baseKey (int key) const noexcept;
};

} // namespace halc
