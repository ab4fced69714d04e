// The base HUD look (message thread). Fonts come from monoFont and ignore the
// sizes the framework suggests; the background colour the framework passes
// to the button painter is ignored too: the palette decides.
#include "hud/HudLookAndFeel.h"

#include "hud/HudTheme.h"

#include <algorithm>
#include <cmath>

namespace core::HudTheme
{
namespace
{
const juce::Colour transparent = juce::Colours::transparentBlack;

// The tint with its alpha replaced.
juce::Colour tinted (juce::Colour tint, int alpha)
{
    return tint.withAlpha ((juce::uint8) alpha);
}
} // namespace

// Returns false and leaves `tint` untouched when the button has no such property, so callers may
// use it only after a true result.
bool buttonTint (const juce::Button& button, juce::Colour& tint)
{
    const auto* value = button.getProperties().getVarPointer (buttonProperty::colour);
    if (value == nullptr)
        return false;
    // Stored as an int (or an int64 when written from an unsigned value).
    tint = juce::Colour ((juce::uint32) (juce::int64) *value);
    return true;
}

LookAndFeel::LookAndFeel()
{
    for (const auto& entry : colourEntries())
        setColour (entry.id, entry.colour);
}

LookAndFeel::~LookAndFeel() = default;

const std::vector<LookAndFeel::ColourEntry>& LookAndFeel::colourEntries()
{
    using juce::ComboBox, juce::PopupMenu, juce::TextButton, juce::ToggleButton, juce::TextEditor;
    // Built on the first call and shared by every instance after that, so the palette is read here
    // only once. The reference stays valid for later callers.
    static const std::vector<ColourEntry> entries {
        { TextButton::buttonColourId, transparent },
        { TextButton::buttonOnColourId, Col::accentSoft },
        { TextButton::textColourOffId, Col::fg },
        { TextButton::textColourOnId, Col::accent },
        { PopupMenu::backgroundColourId, Col::bg },
        { PopupMenu::textColourId, Col::fg },
        { PopupMenu::highlightedBackgroundColourId, Col::accentSoft },
        { PopupMenu::highlightedTextColourId, Col::accent },
        { ComboBox::backgroundColourId, transparent },
        { ComboBox::textColourId, Col::fg },
        { ComboBox::outlineColourId, Col::fgFaint },
        { ComboBox::arrowColourId, Col::fgDim },
        { ComboBox::buttonColourId, transparent },
        { ComboBox::focusedOutlineColourId, Col::accent },
        { ToggleButton::textColourId, Col::fg },
        { ToggleButton::tickColourId, Col::accent },
        { ToggleButton::tickDisabledColourId, Col::fg.withAlpha ((juce::uint8) 0x80) },
        { juce::Label::textColourId, Col::fg },
        { TextEditor::backgroundColourId, transparent },
        { TextEditor::textColourId, Col::fg },
        { TextEditor::outlineColourId, Col::fgFaint },
        { TextEditor::focusedOutlineColourId, Col::accent },
        { TextEditor::highlightColourId, Col::accentSoft },
        { juce::CaretComponent::caretColourId, Col::accent },
        { juce::HyperlinkButton::textColourId, Col::accent },
        { juce::TabbedButtonBar::tabTextColourId, Col::fg.withAlpha ((juce::uint8) 0xA6) },
        { juce::TabbedButtonBar::frontTextColourId, Col::accent },
    };
    return entries;
}

juce::Path LookAndFeel::comboArrow (int width, int height, float fromRight)
{
    // For a 100 x 24 box and `fromRight` 12 the top edge runs from (88, 11) to (96, 11) and the
    // tip is at (92, 15). The arrow is 8 wide, so a smaller `fromRight` than 8 would push it past
    // the right edge.
    const float x0 = (float) width - fromRight;
    const float y0 = (float) height * 0.5f - 1.0f;
    juce::Path p;
    p.addTriangle (x0, y0, x0 + 8.0f, y0, x0 + 4.0f, y0 + 4.0f);
    return p;
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                        bool down)
{
    const bool on = button.getToggleState();
    juce::Colour outline, fill;
    juce::Colour tint;
    if (buttonTint (button, tint))
    {
        // Only the "on" outline keeps the tint's own alpha. Otherwise the alpha is replaced, about
        // 55% under the mouse and 40% at rest.
        outline = on ? tint : tinted (tint, over ? 0x8C : 0x66);
        // Unlike the palette branch below, a tinted button has a weaker fill while pressed (18%)
        // than when on (45%), so the two states stay distinct.
        fill = on ? tinted (tint, 0x73) : (down ? tinted (tint, 0x2E) : transparent);
    }
    else
    {
        outline = on ? Col::accent : (over ? Col::fgDim : Col::fgFaint);
        fill = (on || down) ? Col::accentSoft : transparent;
    }
    drawBezel (g, bezelArea (button.getWidth(), button.getHeight()), fill, outline, 7.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return monoFont (11.0f, true);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool on = button.getToggleState();
    const int W = button.getWidth(), H = button.getHeight();
    juce::Colour tint;
    // A tinted button that is on takes the plain foreground for its caption, since the tint
    // already fills the ground behind it. The colour set here also paints the glyphs below.
    if (buttonTint (button, tint))
        g.setColour (on ? Col::fg : tinted (tint, 0x80));
    else
        g.setColour (on ? Col::accent : Col::fg);

    const auto& props = button.getProperties();
    // A name other than the two known ones falls through, and the button shows its caption as
    // usual.
    if (const auto* glyph = props.getVarPointer (buttonProperty::glyph))
    {
        const auto name = glyph->toString();
        const float cx = (float) W * 0.5f, cy = (float) H * 0.5f;
        if (name == "stop")
        {
            g.fillRect (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
            return;
        }
        if (name == "play")
        {
            juce::Path p;
            // The box around the triangle sits half a unit right of centre, because a triangle
            // pointing right has most of its area on the left.
            p.addTriangle (cx - 4.5f, cy - 5.5f, cx + 5.5f, cy, cx - 4.5f, cy + 5.5f);
            g.fillPath (p);
            return;
        }
    }

    const auto caption = button.getButtonText().toUpperCase();
    const int space = caption.lastIndexOfChar (' ');
    // The space must be at index 1 or later: -1 means there is none, and 0 would leave the first
    // line empty. "LOAD NEW FILE" splits into "LOAD NEW" and "FILE".
    if (props.contains (buttonProperty::twoLine) && space >= 1)
    {
        // The font takes 72% of half the height, within limits: a height of 24 gives 8.64, 40
        // would give 14.4 and is held to 9.5, and 16 would give 5.76 and is raised to 6.
        g.setFont (monoFont (juce::jlimit (6.0f, 9.5f, (float) H * 0.5f * 0.72f), true));
        // With an odd height the lower line gets the extra unit: 25 splits into 12 and 13. Bottom
        // and top justification draw the two lines together at the middle.
        const int half = H / 2;
        g.drawText (caption.substring (0, space), 0, 0, W, half, juce::Justification::centredBottom, true);
        g.drawText (caption.substring (space + 1), 0, half, W, H - half, juce::Justification::centredTop, true);
        return;
    }
    g.setFont (monoFont (11.0f, true));
    g.drawText (caption, 0, 0, W, H, juce::Justification::centred, true);
}

juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    return monoFont (22.0f, true);
}

juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    return monoFont (17.0f, false);
}

juce::Font LookAndFeel::getAlertWindowFont()
{
    return monoFont (15.0f, false);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Col::bg);
    // The border goes on after the fill, which covers the whole area and would hide it.
    g.setColour (Col::fgFaint);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return monoFont (12.0f, false);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    // The colours are looked up through the box, so one set on the box itself wins over this
    // look's entry.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (r);
    // Passing true counts focus in a child too, so an editable box keeps its focused outline while
    // its text is being typed.
    g.setColour (box.findColour (box.hasKeyboardFocus (true) ? juce::ComboBox::focusedOutlineColourId
                                                             : juce::ComboBox::outlineColourId));
    g.drawRect (r, 1.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (comboArrow (width, height, 12.0f));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return monoFont (11.5f, false);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text ends 16 units before the right edge and the arrow starts 12 before it: in a box 100
    // wide the label covers 8 to 84 and the arrow 88 to 96. Keep these numbers in step with
    // drawComboBox. The max stops a box narrower than 24 from giving a negative width.
    label.setBounds (8, 0, std::max (0, box.getWidth() - 24), box.getHeight());
    label.setFont (monoFont (11.5f, false));
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
    label.setJustificationType (juce::Justification::centredLeft);
}

juce::Font LookAndFeel::getTabButtonFont (juce::TabBarButton&, float)
{
    return monoFont (11.5f, true);
}

int LookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Trimmed and upper-cased just as drawTabButtonText draws it; measuring the raw name would
    // give a width for a different string.
    const auto caption = button.getButtonText().trim().toUpperCase();
    const float text = getTabButtonFont (button, (float) tabDepth).getStringWidthFloat (caption);
    // Rounded up so that the caption is not cut short, plus 28 units of room: a text of 40.3 gives
    // 69.
    return (int) std::ceil (text) + 28;
}

void LookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool over, bool down)
{
    const bool front = button.isFrontTab();
    const auto outline = front ? Col::accent : (over ? Col::fgDim : Col::fgFaint);
    const auto fill = (front || down) ? Col::accentSoft : (over ? Col::fgGhost : transparent);
    const auto area = button.getActiveArea();
    // bezelArea is given only a size, so the result is moved to where the active area lies within
    // the button. A disabled tab has its outline dimmed here but not its fill; the caption dims
    // itself.
    drawBezel (g, bezelArea (area.getWidth(), area.getHeight()).translated ((float) area.getX(), (float) area.getY()),
               fill, outline.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f), 7.0f);
    // Drawn last so that the caption lies over the bezel's fill.
    drawTabButtonText (button, g, over, down);
}

void LookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool over, bool)
{
    const auto area = button.getTextArea().toFloat();
    auto& bar = button.getTabbedButtonBar();
    float length = area.getWidth(), depth = area.getHeight();
    // From here `length` runs along the bar and `depth` across it. A side tab with a text area 30
    // wide and 100 high gets length 100 and depth 30.
    if (bar.isVertical())
        std::swap (length, depth);

    // The mouse brightens only the tabs behind; the front tab keeps its colour.
    juce::Colour colour = button.isFrontTab() ? bar.findColour (juce::TabbedButtonBar::frontTextColourId)
                                              : (over ? Col::fg : bar.findColour (juce::TabbedButtonBar::tabTextColourId));
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    // Tabs at the side read along the bar, as the framework's do.
    juce::AffineTransform t;
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // A quarter turn anticlockwise about the origin, then a move to the bottom left
            // corner: the caption reads upwards and its length x depth box lands exactly on the
            // text area.
            t = t.rotated (-juce::MathConstants<float>::halfPi).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // The mirror case: a clockwise turn, then a move to the top right corner, so the
            // caption reads downwards. The turn must come before the move, or the offset would be
            // rotated as well.
            t = t.rotated (juce::MathConstants<float>::halfPi).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            t = t.translated (area.getX(), area.getY());
            break;
    }

    // Must come before the transform is added: it puts the graphics state back on return, so later
    // painting is not turned or shifted.
    const juce::Graphics::ScopedSaveState save (g);
    g.addTransform (t);
    g.setColour (colour);
    g.setFont (getTabButtonFont (button, depth));
    // The rectangle starts at the origin because the transform already carries the text area's
    // position.
    g.drawText (button.getButtonText().trim().toUpperCase(), juce::Rectangle<float> (length, depth),
                juce::Justification::centred, true);
}

void LookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    // One hairline where the tabs meet the page.
    juce::Rectangle<int> line;
    // The line lies on the bar's edge nearest the page, so it is on the opposite side from the
    // bar's own place: a top bar 200 x 30 gets it at y = 29, a bottom bar at y = 0.
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft: line = { w - 1, 0, 1, h }; break;
        case juce::TabbedButtonBar::TabsAtRight: line = { 0, 0, 1, h }; break;
        case juce::TabbedButtonBar::TabsAtBottom: line = { 0, 0, w, 1 }; break;
        case juce::TabbedButtonBar::TabsAtTop:
        default: line = { 0, h - 1, w, 1 }; break;
    }
    g.setColour (Col::fgFaint);
    g.fillRect (line);
}
} // namespace core::HudTheme
