// The dialog zoom (message thread): a pure calculation over the launcher's
// transforms and the displays, and the wrapper that shows content scaled.
#include "hud/DialogZoom.h"

#include <algorithm>
#include <cmath>

namespace core::ui
{
namespace
{
// Rectangles that do not meet intersect in an empty one, so the result is then 0 and never
// negative; the search in dialogZoom starts from -1 because of this.
juce::int64 overlap (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto both = a.getIntersection (b);
    return (juce::int64) both.getWidth() * (juce::int64) both.getHeight();
}
} // namespace

float dialogZoom (const std::vector<juce::AffineTransform>& chain, juce::Rectangle<int> screenBounds,
                  const std::vector<DisplayArea>& displays, int w, int h)
{
    if (w <= 0 || h <= 0)
        return 1.0f;

    auto whole = juce::AffineTransform();
    for (const auto& t : chain)
        whole = whole.followedBy (t);
    // The determinant is the factor by which area grows, so its root is the linear scale whatever
    // the rotation: a plain scale of 1.5 gives 2.25, then 1.5.
    const auto determinant = (double) whole.mat00 * (double) whole.mat11 - (double) whole.mat01 * (double) whole.mat10;
    const auto scale = (float) std::sqrt (std::abs (determinant));
    if (! std::isfinite (scale) || ! (scale > 1.01f))
        return 1.0f;

    // The display the launcher overlaps most; on a tie the later one, so
    // with no overlap at all the last.
    const DisplayArea* chosen = nullptr;
    juce::int64 best = -1;
    for (const auto& d : displays)
    {
        const auto area = overlap (d.totalArea, screenBounds);
        if (area >= best)
        {
            best = area;
            chosen = &d;
        }
    }

    auto zoom = scale;
    // The dialog may fill nine tenths of the usable area each way. At scale 2, an 800 x 600 dialog
    // on 1920 x 1040 gets min (2, 2.16, 1.56) = 1.56.
    if (chosen != nullptr)
        zoom = std::min ({ scale, 0.9f * (float) chosen->userArea.getWidth() / (float) w,
                           0.9f * (float) chosen->userArea.getHeight() / (float) h });
    // A dialog already too big for the display is left at its own size, not shrunk.
    return std::max (zoom, 1.0f);
}

float dialogZoomFor (juce::Component* launcher, int w, int h)
{
    if (launcher == nullptr)
        return 1.0f;

    std::vector<juce::AffineTransform> chain;
    for (auto* c = launcher; c != nullptr; c = c->getParentComponent())
        chain.push_back (c->getTransform());

    std::vector<DisplayArea> displays;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        displays.push_back ({ d.totalArea, d.userArea });

    return dialogZoom (chain, launcher->getScreenBounds(), displays, w, h);
}

ZoomedDialogContent::ZoomedDialogContent (std::unique_ptr<juce::Component> c, float zoom) : content (std::move (c))
{
    // Without content the wrapper stays childless and without a size.
    if (content == nullptr)
        return;
    addAndMakeVisible (*content);
    content->setTransform (juce::AffineTransform::scale (zoom));
    // Reads the content's size once, so the content must be sized before it is handed over.
    setSize ((int) std::lround ((float) content->getWidth() * zoom),
             (int) std::lround ((float) content->getHeight() * zoom));
}

ZoomedDialogContent::~ZoomedDialogContent()
{
    content.reset();
}
} // namespace core::ui
