// The control rail: its geometry at two sizes, drags through the gesture
// model (balanced gestures, snapped steps, several sources), the test
// switches, the timer's clocks and passes, the painted facts of each
// picture from hand-built trace rows, one real mouse gesture reaching the
// host, and the editor's binding.
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "editor/PluginEditor.h"
#include "field/ControlRail.h"
#include "field/RailGeometry.h"
#include "field/RailGestures.h"
#include "field/RailSwitches.h"
#include "field/RailTables.h"
#include "hud/HudTheme.h"
#include "hud/Theme.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace halc::rail;
using edtest::makeProcessor;

//==============================================================================
// Parameters that record every gesture call; ids in `missing` do not exist
// (and so are skipped, as the tree skips them).
struct RecordingParams : Params
{
    struct Call
    {
        char kind; // 'b' begin, 's' set, 'e' end
        std::string id;
        float value;
    };

    RecordingParams()
    {
        for (const auto& def : boxes())
            for (const char* id : { def.pad1XId, def.pad1YId, def.levelId, def.pad2XId, def.pad2YId })
                if (id != nullptr)
                    values[id] = 0.5f;
        values["climate"] = 0.5f;
    }

    bool has (const char* id) const { return id != nullptr && values.count (id) > 0 && missing.count (id) == 0; }
    float get (const char* id) const override { return has (id) ? values.at (id) : 0.5f; }
    void begin (const char* id) override
    {
        if (has (id))
            calls.push_back ({ 'b', id, 0.0f });
    }
    void set (const char* id, float v) override
    {
        if (! has (id))
            return;
        values[id] = v;
        calls.push_back ({ 's', id, v });
    }
    void end (const char* id) override
    {
        if (has (id))
            calls.push_back ({ 'e', id, 0.0f });
    }

    // Every set lies inside an open gesture of its id, and every gesture is
    // closed as often as it was opened.
    ::testing::AssertionResult balanced() const
    {
        std::map<std::string, int> open;
        for (const auto& c : calls)
        {
            if (c.kind == 'b')
                ++open[c.id];
            else if (c.kind == 'e' && --open[c.id] < 0)
                return ::testing::AssertionFailure() << "end without begin: " << c.id;
            else if (c.kind == 's' && open[c.id] <= 0)
                return ::testing::AssertionFailure() << "set outside a gesture: " << c.id;
        }
        for (const auto& [id, n] : open)
            if (n != 0)
                return ::testing::AssertionFailure() << id << " left open " << n << " times";
        return ::testing::AssertionSuccess();
    }

    std::vector<float> setsOf (const std::string& id) const
    {
        std::vector<float> v;
        for (const auto& c : calls)
            if (c.kind == 's' && c.id == id)
                v.push_back (c.value);
        return v;
    }

    std::string kinds (const std::string& id) const
    {
        std::string s;
        for (const auto& c : calls)
            if (c.id == id)
                s += c.kind;
        return s;
    }

    std::map<std::string, float> values;
    std::set<std::string> missing;
    std::vector<Call> calls;
};

// The size the painted tests use: rows 164 high, boxes 240 wide, pads
// 206 x 156 with the dots 16 in from the edges.
constexpr float railW = 481.0f, railH = 656.0f;

using Expected = std::vector<std::pair<const char*, float>>;

void expectSettings (const std::vector<ParamSetting>& got, const Expected& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k)
    {
        EXPECT_EQ (got[k].id, juce::String (expected[k].first));
        EXPECT_FLOAT_EQ (got[k].value, expected[k].second);
    }
}
} // namespace

//==============================================================================
TEST (RailGeometry, BoxesFaderZonesInsetsAndDotsAtTwoSizes)
{
    const struct
    {
        float W, H;
        int box;
        float bx, by, bw, faderX, padsW, inset;
        float vx, vy, dotX, dotY;
    } cases[] = {
        // 481 x 656: rows of 164, content 228 x 156, inset at its ceiling 16.
        { 481, 656, 0, 0, 0, 240, 212, 206, 16, 0.0f, 1.0f, 22, 20 },
        { 481, 656, 3, 240, 164, 240, 452, 206, 16, 0.0f, 1.0f, 262, 184 },
        { 481, 656, 3, 240, 164, 240, 452, 206, 16, 1.0f, 0.0f, 436, 308 },
        { 481, 656, 5, 240, 328, 240, 452, 206, 16, 0.5f, 0.5f, 349, 410 },
        { 481, 656, 6, 0, 492, 480, 452, 446, 16, 0.5f, 0.5f, 229, 574 },
        // 201 x 200: rows of 50, content 88 x 42, inset at its floor 9.
        { 201, 200, 1, 100, 0, 100, 172, 66, 9, 0.0f, 0.0f, 115, 37 },
        { 201, 200, 4, 0, 100, 100, 72, 66, 9, 0.5f, 0.5f, 39, 125 },
        { 201, 200, 6, 0, 150, 200, 172, 166, 9, 1.0f, 1.0f, 163, 163 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.W) + " x " + juce::String (c.H) + " box " + juce::String (c.box));
        const auto b = boxGeometry (c.box, c.W, c.H);
        EXPECT_FLOAT_EQ (b.bx, c.bx);
        EXPECT_FLOAT_EQ (b.by, c.by);
        EXPECT_FLOAT_EQ (b.bw, c.bw);
        EXPECT_FLOAT_EQ (b.faderX, c.faderX);
        EXPECT_FLOAT_EQ (b.padsW, c.padsW);
        EXPECT_FLOAT_EQ (b.inset, c.inset);
        const auto p = dotPosition (b, c.vx, c.vy);
        EXPECT_FLOAT_EQ (p.x, c.dotX);
        EXPECT_FLOAT_EQ (p.y, c.dotY);
    }

    // The inset is 0.135 of the content height, kept within 9..16.
    const struct
    {
        float H, inset;
    } insets[] = { { 20, 9 }, { 200, 9 }, { 432, 13.5f }, { 656, 16 }, { 2000, 16 } };
    for (const auto& c : insets)
        EXPECT_FLOAT_EQ (boxGeometry (0, 481, c.H).inset, c.inset) << c.H;
}

TEST (RailGeometry, PressesFindTheirBoxes)
{
    const struct
    {
        float x, y, W, H;
        int box;
    } cases[] = {
        { 100.5f, 10, 201, 200, 1 },  // exactly on W / 2: the right-hand box
        { 100.4f, 10, 201, 200, 0 },
        { 150, 75, 201, 200, 3 },
        { 10, 120, 201, 200, 4 },
        { 190, 199.9f, 201, 200, 6 }, // the fourth row is TOUCH, whole width
        { 10, 200, 201, 200, -1 },    // below the fourth row
        { 10, -60, 201, 200, -1 },
        { 10, 10, 201, 0, -1 },       // a rail without height
    };
    for (const auto& c : cases)
        EXPECT_EQ (boxAt (c.x, c.y, c.W, c.H), c.box) << c.x << ", " << c.y;
}

TEST (RailGeometry, DragValuesClampSnapAndGiveNothingOnAZeroSpan)
{
    const auto b = boxGeometry (2, railW, railH); // content 6,168; x span 174, y span 124
    EXPECT_FLOAT_EQ (*faderValue (b, 168 + 39), 0.75f);
    EXPECT_FLOAT_EQ (*faderValue (b, 0), 1.0f);
    EXPECT_FLOAT_EQ (*faderValue (b, 900), 0.0f);
    EXPECT_FLOAT_EQ (*padXValue (b, 22 + 0.25f * 174, 0), 0.25f);
    EXPECT_FLOAT_EQ (*padXValue (b, 22 + 0.3f * 174, 9), 0.25f); // 2.4 / 8 rounds to 2 / 8
    EXPECT_FLOAT_EQ (*padXValue (b, 22 + 0.5f / 3.0f * 174, 4), 1.0f / 3.0f); // a half step rounds up
    EXPECT_FLOAT_EQ (*padYValue (b, 184 + 0.25f * 124), 0.75f);
    EXPECT_FLOAT_EQ (*padYValue (b, -50), 1.0f);

    // A rail too narrow for a pad, and too low for any content.
    const auto narrow = boxGeometry (0, 20, 200);
    EXPECT_FALSE (padXValue (narrow, 10, 0).has_value());
    EXPECT_TRUE (padYValue (narrow, 20).has_value());
    const auto flat = boxGeometry (0, 481, 20);
    EXPECT_FALSE (faderValue (flat, 5).has_value());
    EXPECT_FALSE (padYValue (flat, 5).has_value());
}

//==============================================================================
TEST (RailGestures, FaderDragIsOneBalancedGestureAndLeavesTheDragClock)
{
    RecordingParams params;
    Gestures model (params);
    model.setSize (railW, railH);
    model.press ({ 220, 4 + 39 }, 0, 1000.0);  // WIND's fader zone starts at 212
    model.drag ({ 220, 4 + 78 }, 0, 1010.0);
    model.drag ({ 220, 900 }, 0, 1020.0);
    EXPECT_EQ (model.heldAgent(), -1); // a fader grab holds no agent
    model.release (0);

    EXPECT_EQ (params.kinds ("windLvl"), "bssse");
    EXPECT_EQ (params.setsOf ("windLvl"), (std::vector<float> { 0.75f, 0.5f, 0.0f }));
    EXPECT_TRUE (params.setsOf ("windStorm").empty());
    EXPECT_TRUE (params.balanced());
    EXPECT_EQ (model.lastDragMs(), 0.0);
    EXPECT_TRUE (model.grabs().empty());
}

TEST (RailGestures, PadDragWritesBothAxesAndTheNearerDot)
{
    RecordingParams params;
    params.values["rainPlop"] = 1.0f; // the second dot at the top right
    params.values["rainPlopPitch"] = 1.0f;
    Gestures model (params);
    model.setSize (railW, railH);
    // RAIN's pad: content at 246,4; the dots travel 262..436 and 20..144.
    model.press ({ 262 + 0.25f * 174, 20 + 0.25f * 124 }, 3, 500.0);
    EXPECT_EQ (model.activePad (1), 0);
    EXPECT_EQ (model.heldAgent(), 1);
    model.drag ({ 700, 300 }, 3, 525.0);
    model.release (3);

    EXPECT_EQ (params.kinds ("rainCell"), "bsse");
    EXPECT_EQ (params.setsOf ("rainCell"), (std::vector<float> { 0.25f, 1.0f }));
    EXPECT_EQ (params.setsOf ("rainReg"), (std::vector<float> { 0.75f, 0.0f }));
    EXPECT_TRUE (params.setsOf ("rainPlop").empty());
    EXPECT_TRUE (params.balanced());
    EXPECT_EQ (model.lastDragMs(), 525.0);

    // Near the second dot, the second dot moves.
    model.press ({ 430, 26 }, 3, 600.0);
    EXPECT_EQ (model.activePad (1), 1);
    model.release (3);
    EXPECT_EQ (params.kinds ("rainPlop"), "bse");
    EXPECT_TRUE (params.balanced());
}

TEST (RailGestures, EqualDistanceGrabsTheFirstDot)
{
    RecordingParams params;
    params.values["waterFlow"] = 0.0f; // dot 0 at the left middle
    params.values["waterWalk"] = 0.5f;
    params.values["waterOct"] = 1.0f;  // dot 1 at the right middle
    params.values["waterRing"] = 0.5f;
    Gestures model (params);
    model.setSize (railW, railH);
    const auto d0 = model.dotPos (3, 0), d1 = model.dotPos (3, 1);
    model.press ((d0 + d1) / 2.0f, 0, 1.0);
    EXPECT_EQ (model.activePad (3), 0);
    model.release (0);
    EXPECT_TRUE (params.balanced());
}

TEST (RailGestures, SecondDotsSnapToTheirStepsWhileYStaysContinuous)
{
    const struct
    {
        int box;
        const char *xId, *yId;
        int steps;
    } cases[] = { { 2, "bugTrill", "bugPace", 9 }, { 3, "waterOct", "waterRing", 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xId);
        RecordingParams params;
        params.values[c.xId] = 1.0f;
        params.values[c.yId] = 1.0f;
        Gestures model (params);
        model.setSize (railW, railH);
        model.press (model.dotPos (c.box, 1), 1, 0.0);
        ASSERT_EQ (model.activePad (c.box), 1);
        const auto b = boxGeometry (c.box, railW, railH);
        for (float x = b.bx - 20.0f; x < b.bx + b.bw + 20.0f; x += 0.7f)
            model.drag ({ x, b.cy + 0.37f * x - 0.37f * b.bx }, 1, 1.0);
        model.release (1);

        const auto xs = params.setsOf (c.xId);
        const std::set<float> seen (xs.begin(), xs.end());
        EXPECT_EQ ((int) seen.size(), c.steps);
        for (float v : seen)
            EXPECT_FLOAT_EQ (v * (float) (c.steps - 1), std::round (v * (float) (c.steps - 1))) << v;
        const auto ys = params.setsOf (c.yId);
        EXPECT_GT ((int) std::set<float> (ys.begin(), ys.end()).size(), 50);
        EXPECT_TRUE (params.balanced());
    }
}

TEST (RailGestures, SourcesHoldTheirOwnGrabsAndEveryGestureBalances)
{
    RecordingParams params;
    Gestures model (params);
    model.setSize (railW, railH);
    model.press ({ 220, 100 }, 0, 1.0);             // WIND fader
    model.press ({ 300, 60 }, 1, 1.0);              // RAIN pad
    model.press ({ 225, 40 }, 2, 1.0);              // WIND fader again, a second finger
    ASSERT_EQ (model.grabs().size(), 3u);
    EXPECT_EQ (model.heldAgent(), 1);               // the first dot grab in source order
    EXPECT_EQ (model.activePad (0), -1);            // fader grabs do not hold a pad
    model.drag ({ 220, 4 + 39 }, 0, 2.0);
    model.drag ({ 262, 144 }, 1, 2.0);
    EXPECT_FLOAT_EQ (params.setsOf ("windLvl").back(), 0.75f);
    EXPECT_FLOAT_EQ (params.setsOf ("rainCell").back(), 0.0f);

    // A source pressing again while it holds a grab lets go of that one first.
    model.press ({ 60, 600 }, 1, 3.0);              // TOUCH pad
    EXPECT_EQ (params.kinds ("rainCell"), "bsse");
    EXPECT_EQ (model.heldAgent(), -1);              // TOUCH is no agent of the canvas
    model.release (2);
    model.release (0);
    model.release (1);
    model.release (7);                              // never pressed: nothing
    EXPECT_EQ (params.kinds ("windLvl"), "bsbssee"); // two fingers, two gestures
    EXPECT_TRUE (params.balanced());
    EXPECT_TRUE (model.grabs().empty());
}

TEST (RailGestures, MissingParametersZeroSpansAndALostReleaseStayBalanced)
{
    RecordingParams params;
    params.missing.insert ("rainReg");
    {
        Gestures model (params);
        model.setSize (railW, railH);
        model.press ({ 300, 60 }, 0, 42.0);
        model.release (0);
        EXPECT_EQ (params.kinds ("rainCell"), "bse");
        EXPECT_EQ (params.kinds ("rainReg"), "");
        EXPECT_EQ (model.lastDragMs(), 42.0); // a dot drag, even with one axis missing

        // A rail too narrow for its pads: only the y axis is written.
        model.setSize (20, 200);
        model.press ({ 2, 30 }, 4, 50.0);
        model.release (4);
        EXPECT_EQ (params.kinds ("windStorm"), "be");
        EXPECT_EQ (params.kinds ("windBright"), "bse");

        // A grab still open when the rail goes is ended with it.
        model.setSize (railW, railH);
        model.press ({ 220, 100 }, 5, 60.0);
    }
    EXPECT_EQ (params.kinds ("windLvl"), "bse");
    EXPECT_TRUE (params.balanced());
}

//==============================================================================
TEST (RailSwitches, TouchValuesInOrder)
{
    const struct
    {
        const char* text;
        Expected expected;
    } cases[] = {
        { "1,0", { { "touchVerb", 1.0f }, { "touchMass", 0.0f } } },
        { "0.5,2,-1,0.25,0.75,0.9",
          { { "touchVerb", 0.5f }, { "touchMass", 1.0f }, { "touchReach", 0.0f }, { "touchFocus", 0.25f },
            { "touchEnergy", 0.75f } } },
        { "x,0.3", { { "touchMass", 0.3f } } },
        { ",,,,0.1", { { "touchEnergy", 0.1f } } },
        { " 0.2 ,abc", { { "touchVerb", 0.2f } } },
        { "0,5e-1", { { "touchVerb", 0.0f }, { "touchMass", 0.5f } } },
        { "nan,inf,1e999", {} },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        expectSettings (parseTouchSwitch (c.text), c.expected);
    }
}

TEST (RailSwitches, ParamsSettingsAndGhostPhase)
{
    const struct
    {
        const char* text;
        Expected expected;
    } cases[] = {
        { "master=2", { { "master", 1.0f } } },
        { "  windLvl  = 0.3 ,rainLvl=-3", { { "windLvl", 0.3f }, { "rainLvl", 0.0f } } },
        { "windLvl", { { "windLvl", 0.0f } } },                  // no "=": zero
        { "windLvl=abc,=0.5,x=nan,y=", {} },                     // no number, no id
        { "a=0.1=0.2,,b=.5", { { "a", 0.1f }, { "b", 0.5f } } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        expectSettings (parseParamsSwitch (c.text), c.expected);
    }

    EXPECT_FLOAT_EQ (parseGhostPhase ("2.5"), 2.5f);
    EXPECT_FLOAT_EQ (parseGhostPhase (""), 0.0f);
    EXPECT_FLOAT_EQ (parseGhostPhase ("soon"), 0.0f);
    EXPECT_FLOAT_EQ (parseGhostPhase ("inf"), 0.0f);
}

TEST (RailSwitches, ConstructionAppliesThemToTheTree)
{
    auto p = makeProcessor();
    ASSERT_NE (p, nullptr);
    const float reachBefore = p->apvts.getParameter ("touchReach")->getValue();
    setenv ("OL_UITEST_TOUCH", "1,0", 1);
    setenv ("OL_UITEST_PARAMS", " windLvl = 0.25 ,master=2,nosuch=0.5", 1);
    setenv ("OL_UITEST_GHOST_PHASE", "3.25", 1);
    {
        ControlRail rail (p->world, p->apvts);
        EXPECT_FLOAT_EQ (rail.ghostPhaseOverride, 3.25f);
    }
    unsetenv ("OL_UITEST_TOUCH");
    unsetenv ("OL_UITEST_PARAMS");
    unsetenv ("OL_UITEST_GHOST_PHASE");
    const auto value = [&] (const char* id) { return p->apvts.getParameter (id)->getValue(); };
    EXPECT_FLOAT_EQ (value ("touchVerb"), 1.0f);
    EXPECT_FLOAT_EQ (value ("touchMass"), 0.0f);
    EXPECT_FLOAT_EQ (value ("touchReach"), reachBefore);
    EXPECT_NEAR (value ("windLvl"), 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ (value ("master"), 1.0f);
}

TEST (RailGeometry, CaptionRuleShortensShrinksThenLeavesOut)
{
    // A mono face: 0.6 of the height per character.
    const auto mono = [] (const juce::String& text, float size) { return 0.6f * size * (float) text.length(); };
    const struct
    {
        const char* what;
        const char *name, *label;
        float width;
        std::vector<std::tuple<const char*, float, int>> lines; // text, size, row
    } cases[] = {
        { "one line when both fit", "WIND", "STORM x TREES", 114, { { "WIND  STORM x TREES", 10, 0 } } },
        { "two lines", "WIND", "STORM x TREES", 113, { { "WIND", 10, 0 }, { "STORM x TREES", 10, 1 } } },
        { "the pair word goes first", "WIND", "THROAT  VOWEL x HOWL", 72,
          { { "WIND", 10, 0 }, { "VOWEL x HOWL", 10, 1 } } },
        { "then the line shrinks in half steps", "WIND", "THROAT  VOWEL x HOWL", 70,
          { { "WIND", 10, 0 }, { "VOWEL x HOWL", 9.5f, 1 } } },
        { "down to the end words' size", "WIND", "THROAT  VOWEL x HOWL", 57.7f,
          { { "WIND", 10, 0 }, { "VOWEL x HOWL", 8, 1 } } },
        { "and is left out below it", "WIND", "THROAT  VOWEL x HOWL", 57, { { "WIND", 10, 0 } } },
        { "a long name shrinks too", "SATELLITES", "PASSES x NEAR", 54.1f,
          { { "SATELLITES", 9, 0 } } },
        { "a label without a pair word keeps its words", "FAR", "TRAFFIC x NEAR", 70,
          { { "FAR", 10, 0 }, { "TRAFFIC x NEAR", 8, 1 } } },
        { "no room at all", "WIND", "STORM x TREES", 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = captionLines (c.name, c.label, c.width, mono);
        ASSERT_EQ (got.count, (int) c.lines.size());
        for (int k = 0; k < got.count; ++k)
        {
            const auto& line = got.lines[(size_t) k];
            EXPECT_EQ (line.text, juce::String (std::get<0> (c.lines[(size_t) k])));
            EXPECT_FLOAT_EQ (line.size, std::get<1> (c.lines[(size_t) k]));
            EXPECT_EQ (line.row, std::get<2> (c.lines[(size_t) k]));
        }
    }
}

TEST (RailGeometry, EveryCaptionStaysReadableAtTheSmallestWindow)
{
    // The rail of the smallest window (640 x 400: 260 x 356) and of a
    // 680 x 500 one (260 x 456), and at the design size (360 x 656), in
    // every world's words, for either dot: every line is kept, whole, inside
    // the caption width, no smaller than the end words.
    const auto measure = [] (const juce::String& text, float size) {
        return core::HudTheme::monoFont (size, true).getStringWidthFloat (text);
    };
    for (const auto& rail : { juce::Point<float> (260, 356), { 260, 456 }, { 360, 656 } })
        for (int world = 0; world < 6; ++world)
            for (int box = 0; box < numBoxes; ++box)
            {
                const auto words = boxWords (world, box);
                const float width = captionWidth (boxGeometry (box, rail.x, rail.y));
                for (const char* label : { words.pad1Label, words.pad2Label })
                {
                    if (label == nullptr)
                        continue;
                    SCOPED_TRACE (juce::String (rail.x) + " x " + juce::String (rail.y) + ": " + words.name + " / "
                                  + label);
                    const auto got = captionLines (words.name, label, width, measure);
                    const bool joined = got.count == 1 && got.lines[0].text.startsWith (juce::String (words.name) + "  ");
                    EXPECT_TRUE (joined || got.count == 2) << "a line was left out";
                    for (int k = 0; k < got.count; ++k)
                    {
                        const auto& line = got.lines[(size_t) k];
                        EXPECT_GE (line.size, captionMinSize);
                        EXPECT_LE (measure (line.text, line.size), width) << line.text;
                    }
                }
            }
}

//==============================================================================
TEST (RailWords, WorldsRenameTheWeatherBoxesOnly)
{
    EXPECT_STREQ (boxWords (0, 0).name, "WIND");
    EXPECT_STREQ (boxWords (2, 2).name, "BATS");
    EXPECT_STREQ (boxWords (2, 2).pad2Label, "VOICES  TWITTER x PACE");
    EXPECT_STREQ (boxWords (4, 4).name, "ICE SHEET");
    EXPECT_EQ (boxWords (4, 4).pad2Label, nullptr);
    EXPECT_STREQ (boxWords (5, 5).name, "AIR");   // AIR and TOUCH keep their words
    EXPECT_STREQ (boxWords (9, 0).name, "WIND");  // an unknown world is the meadow
    EXPECT_EQ (worldWords (1, 15), nullptr);

    const struct
    {
        int world, box;
        bool second;
        const char *origin, *xEnd, *yEnd;
    } ends[] = {
        { 0, 2, true, "0", "8 TRILL", "FAST" },
        { 0, 3, true, "OCT 2", "OCT 5", "RING" },
        { 0, 4, true, "QUIET", "BUSY", "NEAR" },   // FAR has no second dot
        { 2, 1, false, "SPARSE", "CELL", "HIGH" },
        { 3, 3, true, "OCT 2", "OCT 5", "SING" },
        { 5, 0, true, "AH", "EE", "WHISTLE" },
        { 4, 6, false, "GRIP", "POKE", "HEAVY" },
    };
    for (const auto& e : ends)
    {
        const auto w = endWords (e.world, e.box, e.second);
        EXPECT_STREQ (w.origin, e.origin);
        EXPECT_STREQ (w.xEnd, e.xEnd);
        EXPECT_STREQ (w.yEnd, e.yEnd);
    }
}

//==============================================================================
namespace
{
// A rail on a world with hand-built rows and a processor's parameter tree,
// with every dot parked in its pad's bottom-left corner and the climate
// neutral, so the pictures can be probed clear of the chrome.
struct RailRig
{
    RailRig()
        : processor (makeProcessor()),
          rail (fixture.world(), processor->apvts, [this] { return clockMs; })
    {
        halc::Col::apply (halc::Theme::halcyra());
        for (const auto& def : boxes())
            for (const char* id : { def.pad1XId, def.pad1YId, def.pad2XId, def.pad2YId })
                if (id != nullptr)
                    setParam (id, 0.0f);
        setParam ("climate", 0.5f);
        rail.setSize ((int) railW, (int) railH);
    }

    void setParam (const char* id, float v) { processor->apvts.getParameter (id)->setValueNotifyingHost (v); }

    // `n` copies of `row` as the newest rows, then one tick of the rail.
    void show (const halc::TraceRow& row, int n = 140)
    {
        fixture.append (std::vector<halc::TraceRow> ((size_t) n, row));
        tick();
    }

    void tick (double stepMs = 33.0)
    {
        clockMs += stepMs;
        rail.timerCallback();
    }

    juce::Image image() { return guitest::paintIntoImage (rail); }

    double clockMs = 1000.0;
    guitest::TraceFixture fixture;
    std::unique_ptr<HalcyraProcessor> processor;
    ControlRail rail;
};

bool differs (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return ! guitest::sameColour (a, b, tolerance);
}

// The rows of column x in [y0, y1) where two images differ.
std::vector<int> changedRows (const juce::Image& a, const juce::Image& b, int x, int y0, int y1)
{
    std::vector<int> ys;
    for (int y = y0; y < y1; ++y)
        if (differs (a.getPixelAt (x, y), b.getPixelAt (x, y)))
            ys.push_back (y);
    return ys;
}

int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}
} // namespace

TEST (RailPictures, BugsBarsHeightAndColourBySpecies)
{
    // BUGS' picture area: 10,172, 198 x 148 (foot at 320); eight slots of 24.75.
    const struct
    {
        int k;
        float level;
        uint8_t species;
        int held; // 0 nothing, 1 a dot of the box, 2 its fader
    } cases[] = { { 3, 1.0f, 2, 0 }, { 5, 0.5f, 0, 0 }, { 6, 0.3f, 7, 0 }, { 3, 1.0f, 2, 1 }, { 3, 1.0f, 2, 2 } };
    const auto ink = halc::Theme::halcyra().insects;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.k) + " held " + juce::String (c.held));
        RailRig rig;
        halc::TraceRow quiet, loud;
        loud.insectGlow[c.k] = c.level;
        loud.insectSpecies[c.k] = c.species;
        if (c.held == 1)
            rig.rail.pointerDown (rig.rail.dotPos (2, 0), 0);
        else if (c.held == 2)
            rig.rail.pointerDown ({ 226, 250 }, 0);
        rig.show (quiet);
        const auto before = rig.image();
        rig.show (loud);
        const auto after = rig.image();

        const int x = (int) (10.0f + (float) c.k * 24.75f + 12.375f);
        const float top = 320.0f - 0.9f * 148.0f * c.level;
        const auto rows = changedRows (before, after, x, 172, 320);
        ASSERT_FALSE (rows.empty());
        EXPECT_NEAR ((float) rows.front(), top, 1.5f);

        const auto col = c.species == 0 ? ink.darker (0.35f)
                         : c.species == 2 ? ink.interpolatedWith (juce::Colours::white, 0.45f)
                                          : ink;
        const float a = std::min ((0.55f * c.level + 0.25f) * (c.held == 1 ? 1.5f : 1.0f), 1.0f);
        const auto expected = before.getPixelAt (x, 300).overlaidWith (col.withAlpha (a));
        EXPECT_TRUE (guitest::pixelIs (after, x, 300, expected, 3));
    }
}

TEST (RailPictures, RainBandIsAsThickAsTheRainFalls)
{
    // RAIN's picture area: 250,8, 198 x 148 (foot at 156). A register of
    // 0.81306 sits half way up; row 70 of 140 is drawn in column 349 alone.
    for (float rainfall : { 0.1f, 0.4f, 0.8f })
    {
        SCOPED_TRACE (rainfall);
        RailRig rig;
        halc::TraceRow dry, wet;
        dry.rainPitch = wet.rainPitch = 0.81306f;
        wet.rainfall = rainfall;
        rig.show (dry);
        const auto before = rig.image();
        rig.show (wet);
        const auto after = rig.image();
        const auto rows = changedRows (before, after, 349, 8, 156);
        ASSERT_FALSE (rows.empty());
        const float k = 0.45f * 148.0f * rainfall;
        EXPECT_NEAR ((float) rows.size(), 2.0f * k, 2.0f);
        EXPECT_NEAR (0.5f * (float) (rows.front() + rows.back() + 1), 82.0f, 1.5f);
        // Columns of no row stay clear.
        EXPECT_TRUE (changedRows (before, after, 350, 8, 156).empty());
    }
}

TEST (RailPictures, WindLineSwellAndSurge)
{
    // WIND's picture area: 10,8, 198 x 148 (foot at 156): a gust of 0.5
    // draws the line at 156 - 0.45 * 148.
    RailRig rig;
    halc::TraceRow calm, gust, swell, surge;
    gust.windLevel = swell.windLevel = surge.windLevel = 0.5f;
    swell.windRumble = 0.5f;
    surge.windHowl = 0.5f;
    rig.show (calm);
    const auto calmImage = rig.image();
    rig.show (gust);
    const auto gustImage = rig.image();
    rig.show (swell);
    const auto swellImage = rig.image();
    rig.show (surge);
    const auto surgeImage = rig.image();

    const auto line = changedRows (calmImage, gustImage, 109, 8, 140);
    ASSERT_FALSE (line.empty());
    for (int y : line)
        EXPECT_NEAR ((float) y, 156.0f - 0.45f * 148.0f, 2.0f);
    // A swell fills under the line down to the foot, a surge whitens the line.
    EXPECT_TRUE (differs (gustImage.getPixelAt (109, 140), swellImage.getPixelAt (109, 140)));
    EXPECT_GT (brightness (surgeImage.getPixelAt (109, 89)), brightness (gustImage.getPixelAt (109, 89)) + 30);
}

TEST (RailPictures, WaterLineHeightAndThickness)
{
    // WATER's picture area: 250,172, 198 x 148 (foot at 320): voice 0.5
    // draws the line at 320 - 0.5 * 148.
    RailRig rig;
    halc::TraceRow low, still, flowing;
    low.waterMode = 0.0f;
    still.waterMode = flowing.waterMode = 0.5f;
    flowing.waterFlow = 1.0f;
    rig.show (low);
    const auto lowImage = rig.image();
    rig.show (still);
    const auto stillImage = rig.image();
    rig.show (flowing);
    const auto flowingImage = rig.image();
    const auto thin = changedRows (lowImage, stillImage, 349, 172, 290);
    const auto thick = changedRows (lowImage, flowingImage, 349, 172, 290);
    ASSERT_FALSE (thin.empty());
    ASSERT_FALSE (thick.empty());
    EXPECT_NEAR (0.5f * (float) (thick.front() + thick.back() + 1), 246.0f, 1.5f);
    EXPECT_GT (thick.size(), thin.size());
}

TEST (RailPictures, FarShowsTheWorldsOwnCarFilled)
{
    // FAR's picture area: 10,336, 198 x 148. With NEAR at 1 the horizon sits
    // at 336 + 0.78 * 148, depth is 1 and a car at progress 0.5 is a block
    // centred at x 109 with alpha 0.9 / 1.12.
    RailRig rig;
    rig.setParam ("passNear", 1.0f);
    halc::TraceRow empty, car;
    car.carProgress = 0.5f;
    car.carLevel = 1.0f;
    rig.show (empty);
    const auto before = rig.image();
    rig.show (car);
    const auto after = rig.image();
    const int hy = (int) (336.0f + 0.78f * 148.0f);
    const auto ink = halc::Theme::halcyra().horizon;
    const auto expected = before.getPixelAt (109, hy).overlaidWith (ink.withAlpha (0.9f / 1.12f));
    EXPECT_TRUE (guitest::pixelIs (after, 109, hy, expected, 3));
    // Nothing of it far from the block.
    EXPECT_FALSE (differs (before.getPixelAt (180, hy), after.getPixelAt (180, hy)));
}

TEST (RailPictures, AirColumnsFillFromTheRight)
{
    // AIR's picture area: 250,336, 198 x 148; its baseline at 336 + 0.64 * 148.
    RailRig rig;
    const auto blank = rig.image();
    rig.rail.hooks.pullAirFrames = [] (halc::AirFrame* dest, int max) {
        EXPECT_EQ (max, 160);
        for (int k = 0; k < 40; ++k)
            dest[k] = { 0.0f, 1.0f, 0.0f, 1.0f };
        return 40;
    };
    const auto shown = rig.image();
    const auto changedIn = [&] (int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += differs (blank.getPixelAt (x, y), shown.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    // 40 of 160 columns: the right quarter, from x 398.5 on.
    EXPECT_GT (changedIn (400, 400, 448), 24); // output peaks above the baseline
    EXPECT_GT (changedIn (440, 400, 448), 24); // the room below it
    EXPECT_EQ (changedIn (400, 252, 397), 0);
    EXPECT_EQ (changedIn (440, 252, 397), 0);
}

TEST (RailPictures, TouchLaneBrightensUnderARealGrip)
{
    // TOUCH's lane area: 10,500, 438 x 148; the insects' lane at y 574.
    RailRig rig;
    rig.rail.hooks.canvasTouchCount = [] { return 1; }; // the canvas in use: no ghost
    rig.show (halc::TraceRow {});
    const auto idle = rig.image();
    rig.fixture.world().grips[2].shownState.store (1);
    rig.fixture.world().grips[2].shownVel.store (1.0);
    const auto held = rig.image();
    EXPECT_GT (brightness (held.getPixelAt (200, 574)), brightness (idle.getPixelAt (200, 574)) + 20);
    // The other lanes stay as they were (the wind's at 500 + 0.32 * 148).
    EXPECT_FALSE (differs (idle.getPixelAt (200, 547), held.getPixelAt (200, 547), 1));
}

TEST (RailPictures, FaderFillFollowsTheLevel)
{
    // WIND's fader track: x 218..234, content 4..160.
    RailRig rig;
    rig.setParam ("windLvl", 0.25f);
    const auto image = rig.image();
    const auto& theme = halc::Theme::halcyra();
    const auto track = theme.bg.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    EXPECT_TRUE (guitest::pixelIs (image, 220, 100, track, 2));
    EXPECT_TRUE (guitest::pixelIs (image, 220, 140, track.overlaidWith (theme.wind.withAlpha ((juce::uint8) 0xC7)), 2));
}

TEST (RailPictures, ClimateGhostShowsWhereTheClimatePushesTheFirstDot)
{
    // First dots parked at 0,0. At climate 1 the BUGS ghost sits a quarter of
    // the x span right and half the y span up (22 + 0.25 * 174, 308 - 62);
    // the WIND ghost only half the x span right (22 + 87, 144). TOUCH has
    // none (where half its x span would put one: 22 + 207, 636).
    RailRig rig;
    const auto neutral = rig.image();
    rig.setParam ("climate", 1.0f);
    const auto wild = rig.image();
    EXPECT_TRUE (differs (neutral.getPixelAt (65, 246), wild.getPixelAt (65, 246)));
    EXPECT_FALSE (differs (neutral.getPixelAt (109, 308), wild.getPixelAt (109, 308), 1)); // not x alone
    EXPECT_TRUE (differs (neutral.getPixelAt (109, 144), wild.getPixelAt (109, 144)));
    EXPECT_FALSE (differs (neutral.getPixelAt (65, 82), wild.getPixelAt (65, 82), 1)); // not y for WIND
    EXPECT_FALSE (differs (neutral.getPixelAt (229, 636), wild.getPixelAt (229, 636), 1)); // TOUCH
}

TEST (RailPictures, CaptionsStayOnTheirPadAtTheSmallestRail)
{
    // The rail of a 680 x 500 window, the AIR box's second dot in hand: its
    // label ("CLIMATE  WILD x RESTLESS") is wider than the pad. Between the
    // pad's outline and the fader (x 232..236 at the caption lines) only the rail's
    // ground shows: no caption chip or letter reaches past the pad.
    RailRig rig;
    rig.rail.setSize (260, 456);
    rig.setParam ("climate", 1.0f);
    rig.setParam ("climateSwing", 0.0f); // the ring at the foot, clear of the captions
    const auto b = boxGeometry (5, 260, 456);
    rig.rail.pointerDown (rig.rail.dotPos (5, 1), 0);
    ASSERT_EQ (rig.rail.heldAgent(), -1);
    const auto image = rig.image();
    guitest::savePicture (rig.rail, "rail-captions-260x456.png");
    const int gapX = (int) (b.cx + b.padsW) + 1, trackX = (int) (b.cx + b.inner - faderWidth); // past the outline
    ASSERT_LT (gapX, trackX);
    for (int x = gapX; x < trackX; ++x)
        for (int y = (int) b.cy + 4; y < (int) b.cy + 4 + 28; ++y)
            ASSERT_TRUE (guitest::pixelIs (image, x, y, halc::Theme::halcyra().bg)) << x << ", " << y;
    rig.rail.pointerUp (0);
}

TEST (RailPictures, RowPicturesWaitForTwoRows)
{
    RailRig rig;
    const auto none = rig.image();
    halc::TraceRow busy;
    busy.windLevel = 0.5f;
    busy.insectGlow[3] = 1.0f;
    rig.show (busy, 1);
    const auto one = rig.image();
    EXPECT_TRUE (changedRows (none, one, 109, 8, 156).empty());  // WIND
    EXPECT_TRUE (changedRows (none, one, 96, 172, 320).empty()); // BUGS
}

//==============================================================================
TEST (RailTimer, CopiesRowsKeepsHeldClocksAndMovesPasses)
{
    RailRig rig;
    auto& world = rig.fixture.world();
    rig.tick();
    EXPECT_EQ (rig.rail.rowCount, 0);
    rig.fixture.append (std::vector<halc::TraceRow> (200));
    rig.tick();
    EXPECT_EQ (rig.rail.rowCount, ControlRail::numRows);

    // The first tick after construction had dt 0; from then on dt is the
    // clock's step, at most 0.1 s.
    world.grips[0].shownState.store (1);
    world.grips[0].shownVel.store (0.25);
    rig.tick (33.0);
    EXPECT_NEAR (rig.rail.heldSeconds[0], 0.75 * 0.033, 1e-9);
    rig.tick (2000.0);
    EXPECT_NEAR (rig.rail.heldSeconds[0], 0.75 * 0.133, 1e-9);
    EXPECT_EQ (rig.rail.heldSeconds[1], 0.0);
    world.grips[0].shownState.store (0);
    rig.tick();
    EXPECT_EQ (rig.rail.heldSeconds[0], 0.0);

    // The ghost plays while the canvas is left alone and starts afresh
    // whenever it is touched.
    int touches = 0;
    rig.rail.hooks.canvasTouchCount = [&] { return touches; };
    rig.tick (20.0);
    const float t = rig.rail.ghost.t;
    rig.tick (20.0);
    EXPECT_NEAR (rig.rail.ghost.t - t, 0.02f, 1e-5f);
    touches = 2;
    rig.tick (20.0);
    EXPECT_EQ (rig.rail.ghost.t, 0.0f);
    EXPECT_FALSE (rig.rail.ghost.down);

    // The default pass crosses in span / 6 seconds.
    const auto normal = [&] () -> const ControlRail::GhostPass* {
        for (const auto& p : rig.rail.passes)
            if (! p.isCall)
                return &p;
        return nullptr;
    };
    ASSERT_NE (normal(), nullptr);
    const float before = normal()->pos;
    rig.tick (50.0);
    ASSERT_NE (normal(), nullptr);
    EXPECT_NEAR (normal()->pos - before, 20.0f * 0.05f * 0.3f / normal()->span, 1e-5f);
}

TEST (RailTimer, PassesSpawnOnlyWithoutRealTraffic)
{
    const auto run = [] (float carLevel) {
        RailRig rig;
        rig.setParam ("passRate", 1.0f);
        halc::TraceRow row;
        row.carLevel = carLevel;
        rig.show (row);
        int most = 0;
        for (int k = 0; k < 600; ++k)
        {
            rig.tick (100.0);
            int normals = 0, calls = 0;
            for (const auto& p : rig.rail.passes)
                (p.isCall ? calls : normals)++;
            EXPECT_LE (normals, 1);
            EXPECT_LE (calls, 1);
            most = std::max (most, (int) rig.rail.passes.size());
        }
        return std::make_pair (rig.rail.passes.size(), most);
    };
    const auto quiet = run (0.0f);
    EXPECT_EQ (quiet.second, 2); // a pass and a call at once, at some point
    const auto busy = run (0.5f);
    EXPECT_EQ (busy.first, 0u);  // the default pass left and nothing came
}

//==============================================================================
namespace
{
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (int index) : index (index) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        if (i == index)
            last = v;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == index; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == index; }

    int index;
    int begins = 0, ends = 0;
    float last = -1.0f;
};

} // namespace

TEST (RailMouse, AFaderDragReachesTheHostAsOneGesture)
{
    auto p = makeProcessor();
    ControlRail rail (p->world, p->apvts);
    rail.setSize ((int) railW, (int) railH);
    auto* level = p->apvts.getParameter ("insectLvl");
    GestureCounter counter (level->getParameterIndex());
    p->addListener (&counter);

    // Events through the rail's own window, as the display sends them.
    rail.addToDesktop (0);
    rail.setVisible (true);
    guitest::pumpMessages (100);
    ASSERT_NE (rail.getPeer(), nullptr);
    guitest::PeerPointer pointer (*rail.getPeer());

    // BUGS' fader: x from 212, content 168..324.
    pointer.press ({ 225, 168 + 39 });
    EXPECT_EQ (counter.begins, 1);
    EXPECT_NEAR (level->getValue(), 0.75f, 1e-3f);
    pointer.drag ({ 225, 168 + 117 });
    EXPECT_NEAR (counter.last, 0.25f, 1e-3f);
    pointer.release();
    EXPECT_EQ (counter.ends, 1);
    EXPECT_NEAR (level->getValue(), 0.25f, 1e-3f);
    p->removeListener (&counter);
    rail.removeFromDesktop();
}

TEST (RailEditor, TheRailFillsItsAreaAndTellsTheCanvasWhatItHolds)
{
    auto p = makeProcessor();
    std::unique_ptr<HalcyraEditor> editor (dynamic_cast<HalcyraEditor*> (p->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& rail = editor->getRail();
    EXPECT_EQ (guitest::childNamed (editor->getContent(), "rail"), &rail);
    EXPECT_TRUE (rail.isVisible());
    EXPECT_FALSE (rail.getBounds().isEmpty());

    auto& canvas = editor->getCanvas();
    ASSERT_TRUE (canvas.railHeldAgent);
    ASSERT_TRUE (canvas.railLastDragMs);
    EXPECT_EQ (canvas.railHeldAgent(), -1);
    EXPECT_EQ (canvas.railLastDragMs(), 0.0);
    EXPECT_EQ (rail.hooks.canvasTouchCount(), 0);
    EXPECT_FLOAT_EQ (rail.hooks.canvasHeight(), (float) canvas.getHeight());
    halc::AirFrame frames[4];
    EXPECT_EQ (rail.hooks.pullAirFrames (frames, 4), 0); // nothing played yet

    rail.pointerDown (rail.dotPos (3, 0), 0); // WATER's first dot
    EXPECT_EQ (canvas.railHeldAgent(), 3);
    EXPECT_GT (canvas.railLastDragMs(), 0.0);
    rail.pointerUp (0);
    EXPECT_EQ (canvas.railHeldAgent(), -1);

    p->editorBeingDeleted (editor.get());
}

//==============================================================================
namespace
{
// The rail painted at `scale` device pixels per unit, with its origin
// `shift` device pixels into the image (a rail between device pixels).
juce::Image paintScaled (juce::Component& c, float scale, float shift)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) c.getWidth() * scale + shift) + 1,
                       (int) std::ceil ((float) c.getHeight() * scale + shift) + 1, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale).translated (shift, shift));
    c.paintEntireComponent (g, true);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;
    return n;
}
} // namespace

TEST (RailPictures, ACachedRailPaintsPixelForPixelWhatAFreshRailPaints)
{
    // One rail keeps its cached layers from step to step; at each step a
    // fresh rail in the same state paints for the first time. The layers
    // must follow every change they were drawn from.
    struct State
    {
        int width = 481, height = 656;
        float scale = 1.0f, shift = 0.0f;
        const char* theme = nullptr; // null: the default
        int world = 0;
        bool held = false; // WIND's second dot in hand
    };
    const auto moss = [] { return juce::String ("Moss"); };
    ASSERT_NE (halc::Theme::byName (moss()), nullptr);
    const struct
    {
        const char* what;
        State state;
    } steps[] = {
        { "start", {} },
        { "resize", { 400, 560 } },
        { "scale", { 400, 560, 1.5f } },
        { "between device pixels", { 400, 560, 1.5f, 0.4f } },
        { "theme", { 400, 560, 1.5f, 0.4f, "Moss" } },
        { "world", { 400, 560, 1.5f, 0.4f, "Moss", 3 } },
        { "held dot", { 400, 560, 1.5f, 0.4f, "Moss", 3, true } },
        { "let go", { 400, 560, 1.5f, 0.4f, "Moss", 3, false } },
    };

    const auto enter = [] (RailRig& rig, const State& s) {
        halc::Col::apply (s.theme != nullptr ? *halc::Theme::byName (s.theme) : halc::Theme::halcyra());
        rig.rail.setSize (s.width, s.height);
        rig.fixture.world().requestedWorld.store (s.world);
        if (s.held && rig.rail.heldAgent() < 0)
            rig.rail.pointerDown (rig.rail.dotPos (0, 1), 0);
        if (! s.held)
            rig.rail.pointerUp (0);
    };

    RailRig cached;
    juce::Image previous;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        enter (cached, step.state);
        const auto got = paintScaled (cached.rail, step.state.scale, step.state.shift);
        {
            RailRig fresh;
            enter (fresh, step.state);
            const auto want = paintScaled (fresh.rail, step.state.scale, step.state.shift);
            EXPECT_EQ (differingPixels (got, want), 0);
        }
        // Every step changes the picture (the rigs' construction restored
        // the default theme: enter the step's again).
        halc::Col::apply (step.state.theme != nullptr ? *halc::Theme::byName (step.state.theme) : halc::Theme::halcyra());
        if (previous.isValid() && previous.getBounds() == got.getBounds())
        {
            EXPECT_GT (differingPixels (previous, got), 100);
        }
        previous = got;
    }
    cached.rail.pointerUp (0);
    halc::Col::apply (halc::Theme::halcyra());
}
