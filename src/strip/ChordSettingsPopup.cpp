// The chord settings popup (message thread): rows, presses, drags, painting.
#include "strip/ChordSettingsPopup.h"

#include "hud/PopupKeys.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace core
{
namespace
{
// Shows the chord settings as rows of option buttons followed by slider rows, and edits them in
// place. A press is mapped to a row, then to a button or a slider position; choose or setSlider
// stores the value, and changed reports it through onChange and repaints. Painting and hit testing
// take their rectangles from the same static helpers, so a layout change moves both together.
// Slider rows are numbered straight after the option rows, and dragRow carries the pressed slider
// from press to dragTo.
constexpr int rowHeight = 30;
// Buttons per option row, in rowNames order. Each count must match the row's name table (3 modes,
// 4 voicings, 8 strums, 4 directions), because optionText indexes those tables unchecked.
constexpr std::array<int, 6> counts { 3, 8, 4, 8, 4, 4 };
constexpr std::array<const char*, 8> rowNames { "MODE", "EVERY", "VOICE", "STRUM", "DIR", "OCT", "LEVEL", "SUSTAIN" };
constexpr std::array<const char*, 3> modeNames { "OFF", "BAR", "SEG" };
constexpr std::array<const char*, 4> voicingNames { "TRIAD", "7TH", "4THS", "5TH" };
constexpr std::array<const char*, 8> strumNames { "OFF", "1/64", "1/32", "1/16", "1/8", "1/32T", "1/16T", "1/8T" };
constexpr std::array<const char*, 4> directionNames { "UP", "DOWN", "ALT", "RND" };

float hundredths (float v)
{
    return std::round (v * 100.0f) / 100.0f;
}
} // namespace

ChordSettingsPopup::ChordSettingsPopup()
{
    setName ("chordPopup");
    setWantsKeyboardFocus (true);
    setSize (width, height);
}

ChordSettingsPopup::~ChordSettingsPopup() = default;

int ChordSettingsPopup::optionCount (int r) noexcept
{
    return r >= 0 && r < optionRows ? counts[(size_t) r] : 0;
}

juce::Rectangle<int> ChordSettingsPopup::optionBounds (int w, int r, int k)
{
    // Slider rows have no options; leaving here keeps the division by n below from dividing by
    // zero.
    const int n = optionCount (r);
    if (n == 0)
        return {};
    const int L = std::min (w, 84);
    // The n buttons and their n - 1 gaps of 4 share w - L pixels. With w = 300 and n = 3, u = (300
    // - 84 - 12 + 4) / 3 = 69, so the buttons start at 70, 143 and 216 and the last ends at 285,
    // inside the right margin at 286.
    const int u = (w - L - 4 * n + 4) / n;
    return { L - 14 + k * (u + 4), rowTop (r), u, rowHeight };
}

juce::Rectangle<int> ChordSettingsPopup::trackBounds (int w, int r)
{
    return { 14 + labelWidth (w), rowTop (r), std::max (w - 28 - labelWidth (w), 1), rowHeight };
}

// Inverse of trackBounds: it must use the same left edge and the same minimum width of 1, which
// also keeps the divisor above zero. Positions beyond either end clamp to 0 or 1, and 50 pixels
// into a 150 pixel track gives 0.33.
float ChordSettingsPopup::sliderValueAt (int w, float x)
{
    const float t = (float) std::max (w - 28 - labelWidth (w), 1);
    return hundredths (std::clamp ((x - (float) labelWidth (w) - 14.0f) / t, 0.0f, 1.0f));
}

int ChordSettingsPopup::rowAt (int w, juce::Point<float> pos)
{
    // Both axes use half-open ranges, so a point on a shared edge belongs to one row only. The
    // label column counts as part of the row.
    if (pos.x < 14.0f || pos.x >= (float) (w - 14))
        return -1;
    for (int r = 0; r < optionRows + sliderRows; ++r)
        if (pos.y >= (float) rowTop (r) && pos.y < (float) (rowTop (r) + rowHeight))
            return r;
    return -1;
}

juce::String ChordSettingsPopup::optionText (int r, int k)
{
    switch (r)
    {
        case 0: return modeNames[(size_t) k];
        case 1: return juce::String (k + 1);
        case 2: return voicingNames[(size_t) k];
        case 3: return strumNames[(size_t) k];
        case 4: return directionNames[(size_t) k];
        // Options 0 to 3 stand for octaves -1 to 2 and read "-1", "0", "+1", "+2"; only positive
        // numbers need the sign added.
        case 5: return k - 1 > 0 ? "+" + juce::String (k - 1) : juce::String (k - 1);
        default: return {};
    }
}

juce::String ChordSettingsPopup::valueText (float value, bool sustain)
{
    // Only sustain has a HOLD end. Slider values are whole hundredths, so 0.99 still reads 99% and
    // only a full track reaches this.
    if (sustain && value >= 0.999f)
        return "HOLD";
    return juce::String ((int) std::lround (value * 100.0f)) + "%";
}

// The inverse of choose: turns a stored value back into the button index that paint highlights.
// EVERY is clamped, so an out-of-range value still lights an end button; in the other rows it
// lights none.
int ChordSettingsPopup::currentOption (int r) const
{
    switch (r)
    {
        case 0: return settings.mode;
        case 1: return std::clamp (settings.every, 1, 8) - 1;
        case 2: return settings.voicing;
        case 3: return settings.strum;
        case 4: return settings.direction;
        case 5: return settings.octave + 1;
        default: return -1;
    }
}

//==============================================================================
// Presses, drags and keys

void ChordSettingsPopup::mouseDown (const juce::MouseEvent& e)
{
    press (e.position);
}

void ChordSettingsPopup::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position);
}

void ChordSettingsPopup::changed()
{
    // The callback may delete this popup, so the safe pointer is checked before repainting. For
    // the same reason callers must not touch members once changed returns.
    juce::Component::SafePointer<ChordSettingsPopup> self (this);
    if (onChange)
        onChange (settings);
    if (self != nullptr)
        repaint();
}

void ChordSettingsPopup::choose (int r, int k)
{
    switch (r)
    {
        case 0: settings.mode = (uint8_t) k; break;
        // Picking an interval also switches to BAR mode, the one mode in which paint shows this
        // row undimmed: pressing "4" while OFF gives every = 4 and mode = 1.
        case 1:
            settings.every = k + 1;
            settings.mode = 1;
            break;
        case 2: settings.voicing = (uint8_t) k; break;
        case 3:
            settings.strum = (uint8_t) k;
            settings.strumState = -1;
            break;
        case 4: settings.direction = (uint8_t) k; break;
        case 5: settings.octave = k - 1; break;
        default: return;
    }
    changed();
}

// Expects a slider row: the first one is level, and any other index writes sustain. Only x
// matters, and each call notifies, so a drag reports continuously.
void ChordSettingsPopup::setSlider (int r, float x)
{
    (r == optionRows ? settings.level : settings.sustain) = sliderValueAt (getWidth(), x);
    changed();
}

void ChordSettingsPopup::press (juce::Point<float> pos)
{
    // Cleared first, so that a press on a button or outside the rows cannot leave an earlier
    // slider responding to the drag that follows.
    dragRow = -1;
    const int r = rowAt (getWidth(), pos);
    if (r < 0)
        return;
    if (r >= optionRows)
    {
        // Set before setSlider, whose callback may destroy the popup.
        dragRow = r;
        setSlider (r, pos.x);
        return;
    }
    for (int k = 0; k < optionCount (r); ++k)
    {
        const auto b = optionBounds (getWidth(), r, k);
        // The row already settled y, so x alone picks the button; a press on the label or in a gap
        // changes nothing.
        if (pos.x >= (float) b.getX() && pos.x < (float) b.getRight())
        {
            choose (r, k);
            return;
        }
    }
}

void ChordSettingsPopup::dragTo (juce::Point<float> pos)
{
    // The row is not looked up again, so the pointer may wander off the track and still move the
    // slider it started on.
    if (dragRow >= optionRows)
        setSlider (dragRow, pos.x);
}

bool ChordSettingsPopup::keyPressed (const juce::KeyPress& key)
{
    return core::HudTheme::closeOnKey (key, onClose);
}

//==============================================================================
// Painting

void ChordSettingsPopup::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto whole = getLocalBounds().toFloat();
    g.setColour (theme.panel);
    g.fillRoundedRectangle (whole, 10.0f);
    // The cast selects JUCE's 0 to 255 alpha overload rather than the 0 to 1 float one; 0x99 is
    // 153 of 255, or 60%.
    g.setColour (theme.accent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (whole, 10.0f, 2.0f);

    const juce::Rectangle<int> title (14, 10, w - 28, std::min (h - 20, 24));
    g.setColour (theme.accent);
    g.setFont (HudTheme::monoFont (14.0f, true));
    g.drawText ("CHORD", title, juce::Justification::centredLeft, false);
    g.setColour (theme.text.withAlpha ((juce::uint8) 0x80));
    g.setFont (HudTheme::monoFont (9.0f));
    g.drawText ("SCALE SEQ VOICE", title, juce::Justification::centredRight, false);

    const int lw = labelWidth (w);
    for (int r = 0; r < optionRows + sliderRows; ++r)
    {
        g.setColour (theme.text.withAlpha ((juce::uint8) 0x99));
        g.setFont (HudTheme::monoFont (9.0f, true));
        g.drawText (rowNames[(size_t) r], 14, rowTop (r), lw, rowHeight, juce::Justification::centredLeft, true);

        if (r >= optionRows)
        {
            const float value = r == optionRows ? settings.level : settings.sustain;
            const auto track = trackBounds (w, r).toFloat();
            g.setColour (theme.surface);
            g.fillRoundedRectangle (track, 6.0f);
            g.setColour (theme.accent.withAlpha ((juce::uint8) 0xD9));
            // Clamped so that a value outside 0 to 1 in the settings cannot draw the fill past its
            // track.
            g.fillRoundedRectangle (track.withWidth (track.getWidth() * std::clamp (value, 0.0f, 1.0f)), 6.0f);
            g.setColour (theme.accent.withAlpha ((juce::uint8) 0x2E));
            g.drawRoundedRectangle (track, 6.0f, 1.0f);
            g.setColour (theme.text);
            g.setFont (HudTheme::monoFont (11.0f, true));
            g.drawText (valueText (value, r == optionRows + 1), track, juce::Justification::centred, false);
            continue;
        }

        const int n = optionCount (r);
        // Dimming is only visual: the EVERY buttons still take presses.
        const bool dim = r == 1 && settings.mode != 1;
        const auto faded = [dim] (juce::Colour c, float k) { return dim ? c.withMultipliedAlpha (k) : c; };
        for (int k = 0; k < n; ++k)
        {
            const auto b = optionBounds (w, r, k).toFloat();
            const bool current = k == currentOption (r);
            g.setColour (faded (current ? theme.accent : theme.surface, 0.35f));
            g.fillRoundedRectangle (b, 6.0f);
            if (! current)
            {
                // withAlpha replaces the alpha instead of scaling it, so the dimmed outline needs
                // its own value.
                g.setColour (theme.accent.withAlpha ((juce::uint8) (dim ? 0x14 : 0x2E)));
                g.drawRoundedRectangle (b, 6.0f, 1.0f);
            }
            g.setColour (faded (current ? juce::Colours::black : theme.text, 0.5f));
            // Rows of eight have the narrowest buttons, hence the smaller font.
            g.setFont (HudTheme::monoFont (n == 8 ? 9.5f : 11.0f, current));
            g.drawText (optionText (r, k), b, juce::Justification::centred, true);
        }
    }
}
} // namespace core
