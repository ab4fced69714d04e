// The touch trace: its lines, its file, its poll, and the canvas's own lines.
#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "field/TouchTrace.h"
#include "field/WorldCanvas.h"

#include <gtest/gtest.h>

#include <regex>

using core::ui::TouchTrace;

TEST (TouchTrace, LinesCarryTheTimeTheLevelAndTheText)
{
    const juce::Time t (2026, 11, 17, 9, 5, 3, 7); // 7 ms: padded to three digits
    EXPECT_EQ (TouchTrace::formatLine (t, "L1", "down src=0"), "09:05:03.007 L1 down src=0\n");
    const juce::Time u (2026, 11, 17, 23, 59, 59, 999);
    EXPECT_EQ (TouchTrace::formatLine (u, "L2", "x"), "23:59:59.999 L2 x\n");
    // Off in this process: the variable is not set.
    EXPECT_EQ (TouchTrace::get(), nullptr);
}

TEST (TouchTrace, MakesItsFolderAppendsAndPolls)
{
    const auto folder = makeUniqueTempFolder ("halcyra-trace");
    const auto file = folder.getChildFile ("deep/er/trace.txt");
    {
        TouchTrace trace (file.getFullPathName());
        ASSERT_TRUE (trace.isWriting());
        trace.log ("L2", "canvas down src=0 fingers=0 play=0");
        trace.timerCallback(); // the first poll beats at once
        trace.timerCallback(); // the next one waits a second
    }
    {
        TouchTrace again (file.getFullPathName());
        again.log ("L1", "second run");
    }
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 5);
    const auto text = [&lines] (int i) { return lines[i].fromFirstOccurrenceOf (" ", false, false); };
    EXPECT_EQ (text (0), "L0 trace start");
    EXPECT_EQ (text (1), "L2 canvas down src=0 fingers=0 play=0");
    EXPECT_EQ (text (2), "L1 HB ticks=1 modal=0");
    EXPECT_EQ (text (3), "L0 trace start"); // appended after the first run's lines
    EXPECT_EQ (text (4), "L1 second run");
    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), std::regex (R"(\d\d:\d\d:\d\d\.\d{3} L[012] .+)"))) << line;

    // A file that cannot be opened: the trace lives on and writes nothing.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    TouchTrace blocked (blocker.getChildFile ("trace.txt").getFullPathName());
    EXPECT_FALSE (blocked.isWriting());
    blocked.log ("L1", "lost");
    folder.deleteRecursively();
}

TEST (TouchTrace, TheCanvasTracesItsPressesAndReleases)
{
    guitest::TraceFixture fixture;
    WorldCanvas canvas (fixture.world(), juce::AudioProcessor::wrapperType_Standalone, [] { return 1000.0; });
    EXPECT_FALSE (canvas.touchTraceLog); // off in this process
    juce::StringArray lines;
    canvas.touchTraceLog = [&lines] (const juce::String& line) { lines.add (line); };
    canvas.press (2, { 10.0f, 10.0f }, 1000.0);
    canvas.release (2, 1010.0);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "canvas down src=2 fingers=0 play=0");
    EXPECT_EQ (lines[1], "canvas up   src=2 finger=no play=no fingers=0");
}
