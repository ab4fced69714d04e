#pragma once

// The control rail's dragging, as a small model: presses, drags and
// releases by pointer position, mouse-source index and time, turned into
// parameter change gestures (begin, set normalised values, end). One grab
// per mouse source; several sources may hold different boxes, or the same
// one, at once, each with its own gestures.
//
// Message thread only. The grab map allocates when a source first presses.

#include "field/RailGeometry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace halc::rail
{
// The parameters the rail reads and writes, by id, in normalised form. An id
// the tree does not hold reads as 0.5 and is skipped by every write.
class Params
{
public:
    virtual ~Params() = default;
    virtual float get (const char* id) const = 0;
    virtual void begin (const char* id) = 0;
    virtual void set (const char* id, float normalised) = 0; // clamped to 0..1 by the caller
    virtual void end (const char* id) = 0;
};

// The processor's parameter tree as the rail's parameters: getValue,
// setValueNotifyingHost, beginChangeGesture and endChangeGesture.
class TreeParams : public Params
{
public:
    explicit TreeParams (juce::AudioProcessorValueTreeState& tree) : tree (tree) {}
    float get (const char* id) const override;
    void begin (const char* id) override;
    void set (const char* id, float normalised) override;
    void end (const char* id) override;

private:
    juce::RangedAudioParameter* find (const char* id) const;
    juce::AudioProcessorValueTreeState& tree;
};

// The centre of a box's dot (0 or 1; a box without a second dot gives its
// first) on a rail W x H, from the parameters' values.
juce::Point<float> dotPos (const Params& params, int box, int dot, float W, float H);

struct Grab
{
    int box = 0;        // 0..6
    bool fader = false; // the level fader, else a dot
    int pad = 0;        // 0 the first dot, 1 the second
};

class Gestures
{
public:
    explicit Gestures (Params& params) : params (params) {}
    // Ends every open gesture.
    ~Gestures();

    Gestures (const Gestures&) = delete;
    Gestures& operator= (const Gestures&) = delete;

    // The rail's size, in the component's pixels.
    void setSize (float w, float h) noexcept { W = w; H = h; }

    // A press: picks the box, its fader or its nearer dot, begins the
    // gestures and applies the position at once. A source that still holds
    // a grab lets go of it first. A press outside the rows is ignored.
    void press (juce::Point<float> pos, int source, double nowMs);
    // A drag of a source that holds a grab; nothing otherwise.
    void drag (juce::Point<float> pos, int source, double nowMs);
    // A release: ends the source's gestures (the position is not applied).
    void release (int source);

    // The centre of a box's dot (0 or 1) from the parameters' values.
    juce::Point<float> dotPos (int box, int dot) const;

    // The pad of the first dot grab (in source order) on `box`, or -1.
    int activePad (int box) const noexcept;
    // The agent (0..4) of the first dot grab in source order, -1 when that
    // grab is on the AIR or TOUCH box or there is no dot grab.
    int heldAgent() const noexcept;
    // Counter time of the last dot drag, 0 until the first.
    double lastDragMs() const noexcept { return lastDrag; }
    const std::map<int, Grab>& grabs() const noexcept { return open; }

private:
    void apply (const Grab& grab, juce::Point<float> pos, double nowMs);
    void endGrab (const Grab& grab);

    Params& params;
    float W = 0.0f, H = 0.0f;
    double lastDrag = 0.0;
    std::map<int, Grab> open;
};
} // namespace halc::rail
