#pragma once

// A dialog launched from the scaled editor is shown enlarged by the editor's
// own scale, as far as the screen allows, so it does not look small beside
// the window it came from. The factor is worked out once, when the dialog
// opens. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace core::ui
{
// A display as the zoom sees it: its whole area and the part windows may use.
struct DisplayArea
{
    juce::Rectangle<int> totalArea;
    juce::Rectangle<int> userArea;
};

// The zoom for a w x h dialog launched from a component whose own transform
// and its ancestors' are `chain` (in any order; an identity for those
// without one) and whose screen bounds are `screenBounds`, among `displays`.
// At least 1; exactly 1 for an empty size or a scale of 1.01 or less.
float dialogZoom (const std::vector<juce::AffineTransform>& chain, juce::Rectangle<int> screenBounds,
                  const std::vector<DisplayArea>& displays, int w, int h);

// The same for a real component on the real desktop (1 for none).
float dialogZoomFor (juce::Component* launcher, int w, int h);

// Owns a dialog's content and shows it scaled by `zoom`, at the scaled size.
class ZoomedDialogContent : public juce::Component
{
public:
    ZoomedDialogContent (std::unique_ptr<juce::Component> content, float zoom);
    ~ZoomedDialogContent() override;

private:
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE (ZoomedDialogContent)
};
} // namespace core::ui
