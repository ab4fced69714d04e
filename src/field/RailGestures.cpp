// The control rail's drags turned into parameter gestures (message thread).
#include "field/RailGestures.h"

#include "field/RailTables.h"

namespace halc::rail
{
// Carries pointer events through to host parameter gestures. A press picks a box and a target,
// begins that target's parameters, stores the grab under its source and applies the position;
// drags look the grab up and apply again; a release, a repeated press or the destructor ends the
// same parameters. The rail needs its size first, since without a height presses hit no box.
juce::RangedAudioParameter* TreeParams::find (const char* id) const
{
    return id != nullptr ? tree.getParameter (id) : nullptr;
}

float TreeParams::get (const char* id) const
{
    const auto* p = find (id);
    // The middle of the range keeps a dot with an unknown id drawn at the centre of its span.
    return p != nullptr ? p->getValue() : 0.5f;
}

void TreeParams::begin (const char* id)
{
    if (auto* p = find (id))
        p->beginChangeGesture();
}

void TreeParams::set (const char* id, float normalised)
{
    if (auto* p = find (id))
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

void TreeParams::end (const char* id)
{
    if (auto* p = find (id))
        p->endChangeGesture();
}

Gestures::~Gestures()
{
    // This still calls into params, so the Params object must outlive the Gestures that refers to
    // it.
    for (const auto& [source, grab] : open)
        endGrab (grab);
}

juce::Point<float> dotPos (const Params& params, int box, int dot, float W, float H)
{
    // Clamped before it indexes the table, so box 9 gives the last box's dot.
    box = juce::jlimit (0, numBoxes - 1, box);
    const auto& def = boxes()[box];
    const bool second = dot == 1 && def.pad2XId != nullptr;
    const char* xId = second ? def.pad2XId : def.pad1XId;
    const char* yId = second ? def.pad2YId : def.pad1YId;
    return dotPosition (boxGeometry (box, W, H), params.get (xId), params.get (yId));
}

juce::Point<float> Gestures::dotPos (int box, int dot) const
{
    return rail::dotPos (params, box, dot, W, H);
}

void Gestures::press (juce::Point<float> pos, int source, double nowMs)
{
    const int box = boxAt (pos.x, pos.y, W, H);
    if (box < 0)
        return;

    // A source's earlier press that never saw its release (a lost mouse-up)
    // ends here, so the host always sees balanced gestures.
    if (const auto it = open.find (source); it != open.end())
    {
        endGrab (it->second);
        open.erase (it);
    }

    const auto geom = boxGeometry (box, W, H);
    const auto& def = boxes()[box];
    Grab grab;
    grab.box = box;
    // Only the left edge is tested, so the margin to the right of the fader's zone also grabs the
    // fader.
    grab.fader = pos.x >= geom.faderX;
    if (grab.fader)
    {
        params.begin (def.levelId);
    }
    else
    {
        if (def.pad2XId != nullptr)
        {
            // A tie goes to the first dot.
            const float d1 = pos.getDistanceFrom (dotPos (box, 1));
            const float d0 = pos.getDistanceFrom (dotPos (box, 0));
            grab.pad = d0 > d1 ? 1 : 0;
        }
        params.begin (grab.pad == 1 ? def.pad2XId : def.pad1XId);
        params.begin (grab.pad == 1 ? def.pad2YId : def.pad1YId);
    }
    open[source] = grab;
    // Runs after the begin calls, so the first value the host receives already lies inside a
    // gesture.
    apply (grab, pos, nowMs);
}

void Gestures::drag (juce::Point<float> pos, int source, double nowMs)
{
    // The grab keeps the box chosen at the press. A pointer that wanders into another box goes on
    // moving the first one's values, clamped at their ends.
    if (const auto it = open.find (source); it != open.end())
        apply (it->second, pos, nowMs);
}

void Gestures::release (int source)
{
    if (const auto it = open.find (source); it != open.end())
    {
        endGrab (it->second);
        open.erase (it);
    }
}

void Gestures::endGrab (const Grab& grab)
{
    // The ids are worked out from the grab just as press did, so a grab must not change while it
    // is open or begin and end would not pair up.
    const auto& def = boxes()[grab.box];
    if (grab.fader)
    {
        params.end (def.levelId);
        return;
    }
    params.end (grab.pad == 1 ? def.pad2XId : def.pad1XId);
    params.end (grab.pad == 1 ? def.pad2YId : def.pad1YId);
}

void Gestures::apply (const Grab& grab, juce::Point<float> pos, double nowMs)
{
    const auto geom = boxGeometry (grab.box, W, H);
    const auto& def = boxes()[grab.box];
    if (grab.fader)
    {
        // A fader drag is not a pad drag: the canvas's clock stays.
        if (const auto v = faderValue (geom, pos.y))
            params.set (def.levelId, *v);
        return;
    }
    // Only the second dot's x can snap; the first passes 0 steps and stays continuous.
    const bool second = grab.pad == 1;
    // A zero span writes nothing for that axis.
    if (const auto vx = padXValue (geom, pos.x, second ? def.pad2XSteps : 0))
        params.set (second ? def.pad2XId : def.pad1XId, *vx);
    if (const auto vy = padYValue (geom, pos.y))
        params.set (second ? def.pad2YId : def.pad1YId, *vy);
    // Stamped for the press as well as for later moves, even when neither axis had a span to
    // write.
    lastDrag = nowMs;
}

int Gestures::activePad (int box) const noexcept
{
    // The map is ordered by source index, so the lowest source holding a dot here wins, not the
    // latest press.
    for (const auto& [source, grab] : open)
        if (grab.box == box && ! grab.fader)
            return grab.pad;
    return -1;
}

int Gestures::heldAgent() const noexcept
{
    for (const auto& [source, grab] : open)
    {
        if (grab.fader)
            continue;
        const int agent = boxes()[grab.box].agent;
        return agent >= 0 && agent < numAgents ? agent : -1;
    }
    return -1;
}
} // namespace halc::rail
