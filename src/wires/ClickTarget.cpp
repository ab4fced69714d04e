/*
 * Turns a press and a release into clicked(): pointerDown stores the position, and pointerUp
 * compares the release with it.
 */
#include "wires/ClickTarget.h"

namespace halc::wires
{
void ClickTarget::pointerDown (juce::Point<float> pos, int, double)
{
    pressPos = pos;
}

bool ClickTarget::pointerUp (juce::Point<float> pos, int, double)
{
    // Compared exactly, so even the smallest shift between press and release is no click.
    if (pos != pressPos)
        return false;
    clicked();
    return true;
}

void ClickTarget::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}

void ClickTarget::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.position, e.source.getIndex(), e.eventTime.toMilliseconds());
}
} // namespace halc::wires
