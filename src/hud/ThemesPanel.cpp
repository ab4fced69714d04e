// The theme chooser (message thread). Painted as a stack of bands from the
// top of the inner area, each cut to what is left of it, so a short panel
// keeps its upper bands whole.
#include "hud/ThemesPanel.h"

#include "hud/HudTheme.h"

#include <algorithm>

namespace halc
{
namespace HT = core::HudTheme;

namespace
{
constexpr int margin = 20, top = 15;

// The panel's inner area, never negative.
juce::Rectangle<int> innerArea (int width, int height)
{
    return { margin, top, std::max (0, width - 2 * margin), std::max (0, height - 2 * top) };
}

// Bands taken one after another from the top of an area.
struct Bands
{
    // area must be declared before y, because members are initialised in declaration order and y
    // starts from the area's top.
    juce::Rectangle<int> area;
    int y = area.getY();

    juce::Rectangle<int> take (int size)
    {
        // Once the area is used up, y stays at its bottom and further bands have zero height. In a
        // panel 200 high the inner area is 170: the first three bands of paint() take 138, the
        // preview gets 32 of its 130, and the rest get nothing.
        const int h = std::max (0, std::min (size, area.getBottom() - y));
        const juce::Rectangle<int> band (area.getX(), y, area.getWidth(), h);
        y += h;
        return band;
    }
};

void heading (juce::Graphics& g, const char* text, juce::Rectangle<int> band)
{
    g.setColour (HT::Col::fg);
    g.setFont (HT::monoFont (17.0f, true));
    g.drawText (text, band, juce::Justification::topLeft, true);
}

void preview (juce::Graphics& g, juce::Rectangle<int> band, const Theme& theme)
{
    const auto r = band.toFloat();
    // Two fills are layered: night to day from left to right, then a vertical fade from
    // transparent to the ground colour, which darkens the foot without hiding the sky above.
    g.setGradientFill (juce::ColourGradient (theme.skyNight, r.getX(), r.getY(), theme.skyDay, r.getRight(), r.getY(),
                                             false));
    g.fillRoundedRectangle (r, 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, r.getX(), r.getY(), theme.skyGround,
                                             r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (HT::Col::fgFaint);
    // The half-pixel inset centres the one-pixel outline on pixel centres, so it stays sharp and
    // inside the band.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                            std::max (0.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);
}

void swatches (juce::Graphics& g, juce::Rectangle<int> band, const Theme& theme)
{
    const struct
    {
        const char* label;
        juce::Colour ink;
    } inks[] = {
        { "WIND", theme.wind },   { "RAIN", theme.rain },       { "INSECTS", theme.insects },
        { "WATER", theme.water }, { "HORIZON", theme.horizon }, { "TOUCH", theme.touch },
    };

    // Widths are given out in order, swatch, gap, then label, so none goes negative. A band 300
    // wide has columns of 150 split 44, 12 and 94; one 80 wide has columns of 40, all swatch.
    const int column = band.getWidth() / 2;
    const int swatch = std::min (44, column);
    const int gap = std::min (12, column - swatch);
    const int labelWidth = column - swatch - gap;

    // Rows sit at fixed offsets and do not shrink with the band, so the clip cuts them off when it
    // is short. The saved state restores the clip on return, otherwise the note drawn afterwards
    // would be clipped away.
    const juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (band);
    g.setFont (HT::monoFont (14.0f));
    for (int i = 0; i < 6; ++i)
    {
        const int x = band.getX() + (i % 2) * column;
        const int rowTop = band.getY() + 6 + 46 * (i / 2);
        g.setColour (inks[i].ink);
        g.fillRoundedRectangle ((float) x, (float) (rowTop + 2), (float) swatch, 30.0f, 4.0f);
        g.setColour (HT::Col::fg.withAlpha ((juce::uint8) 0xBF));
        g.drawText (inks[i].label, x + swatch + gap, rowTop, labelWidth, 34, juce::Justification::centredLeft, true);
    }
}
} // namespace

ThemesPanel::ThemesPanel()
{
    addAndMakeVisible (themeBox);
    const auto& themes = Theme::builtIns();
    // Ids start at 1 because a combo box uses 0 for no selection.
    for (int i = 0; i < Theme::numBuiltIns; ++i)
        themeBox.addItem (themes[(size_t) i].name, i + 1);
    for (int i = 0; i < Theme::numBuiltIns; ++i)
        if (themes[(size_t) i] == Col::currentRef())
            themeBox.setSelectedId (i + 1, juce::dontSendNotification);
    themeBox.onChange = [this] { choiceChanged(); };
}

ThemesPanel::~ThemesPanel() = default;

void ThemesPanel::choiceChanged()
{
    const int id = themeBox.getSelectedId();
    // Id 0, nothing selected, is turned away here before it could index element -1.
    if (id < 1 || id > Theme::numBuiltIns)
        return;
    // The callback runs before the repaint, so a theme applied inside it is what the preview shows
    // next.
    if (onThemeChosen)
        onThemeChosen (Theme::builtIns()[(size_t) (id - 1)]);
    repaint();
}

juce::Rectangle<int> ThemesPanel::themeBoxBounds (int width, int height)
{
    const auto inner = innerArea (width, height);
    // This 36 is the first heading's band in paint(), and the box must fit in the 66 left free
    // below it, so change them together. A 400 by 500 panel puts the box at 20, 51, sized 340 by
    // 38.
    const int t = std::min (36, inner.getHeight());
    return { margin, top + t, std::min (340, inner.getWidth()), std::min (38, inner.getHeight() - t) };
}

void ThemesPanel::resized()
{
    themeBox.setBounds (themeBoxBounds (getWidth(), getHeight()));
}

void ThemesPanel::paint (juce::Graphics& g)
{
    g.fillAll (HT::Col::bg);

    const auto& theme = Col::currentRef();
    // The bands below add up to 466, so with both margins a panel needs a height of 496 to show
    // them all in full.
    Bands bands { innerArea (getWidth(), getHeight()) };
    heading (g, "THEME", bands.take (36));
    bands.take (66); // the combo box's
    heading (g, "THE WORLD", bands.take (36));
    preview (g, bands.take (130), theme);
    bands.take (20);
    swatches (g, bands.take (156), theme);

    g.setColour (HT::Col::fg.withAlpha ((juce::uint8) 0x80));
    g.setFont (HT::monoFont (12.5f));
    g.drawText ("SAVED ON THIS MACHINE - PRESETS DO NOT CHANGE IT", bands.take (22), juce::Justification::topLeft,
                true);
}
} // namespace halc
