// The tooltip window that puts each tip next to its widget (message thread).
#include "editor/TipWindow.h"

#include <algorithm>

namespace halc
{
juce::Rectangle<int> placeTip (juce::Rectangle<int> anchor, juce::Point<int> size, juce::Rectangle<int> area)
{
    const int w = size.x, h = size.y;
    const int below = anchor.getBottom() + tipGap, above = anchor.getY() - tipGap - h;
    int y = below;
    if (below + h > area.getBottom())
    {
        const int roomBelow = area.getBottom() - anchor.getBottom(), roomAbove = anchor.getY() - area.getY();
        if (above >= area.getY() || roomAbove > roomBelow)
            y = above;
    }
    y = std::max (area.getY(), std::min (y, area.getBottom() - h));
    const int x = std::max (area.getX(), std::min (anchor.getCentreX() - w / 2, area.getRight() - w));
    return { x, y, w, h };
}

TipWindow::TipWindow()
{
    setLookAndFeel (&look);
}

TipWindow::~TipWindow()
{
    setLookAndFeel (nullptr);
}

juce::String TipWindow::getTipFor (juce::Component& c)
{
    auto tip = juce::TooltipWindow::getTipFor (c);
    anchor = tip.isNotEmpty() ? &c : nullptr;
    return tip;
}

void TipWindow::showTipOf (juce::Component& widget)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&widget);
    const auto tip = client != nullptr ? client->getTooltip() : juce::String();
    anchor = tip.isNotEmpty() ? &widget : nullptr;
    if (tip.isNotEmpty())
        displayTip (widget.getScreenBounds().getCentre(), tip);
}

juce::Rectangle<int> TipWindow::Look::getTooltipBounds (const juce::String& tip, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    const auto stock = juce::LookAndFeel_V4::getTooltipBounds (tip, screenPos, parentArea);
    auto* widget = owner.anchor.getComponent();
    if (widget == nullptr || ! widget->isShowing() || owner.getParentComponent() != nullptr)
        return stock;

    // On the desktop the tip is drawn at the zoom of the widget under the
    // pointer, while the widget's bounds and the display's area are in the
    // desktop's own units: bring both into the tip's.
    const float k = juce::Desktop::getInstance().getGlobalScaleFactor() / owner.getDesktopScaleFactor();
    const auto inTip = [k] (juce::Rectangle<int> r) { return (r.toFloat() * k).getSmallestIntegerContainer(); };
    return placeTip (inTip (widget->getScreenBounds()), { stock.getWidth(), stock.getHeight() }, inTip (parentArea));
}
} // namespace halc
