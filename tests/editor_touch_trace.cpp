// The touch trace: its lines, its file, its poll, and the canvas's own lines.
#include "EditorTestSupport.h"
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

// The child process of the next test: the whole editor in a window with the
// trace on, a tap on the field and a wait for the heartbeat. Skipped unless
// that test started it.
TEST (TouchTraceChild, AnEditorInAWindowTappedOnce)
{
    if (juce::SystemStats::getEnvironmentVariable ("HALCYRA_TRACE_CHILD", {}).isEmpty())
        GTEST_SKIP() << "run by TouchTrace.AChildProcessTracesToTheFileItNames";
    ASSERT_NE (TouchTrace::get(), nullptr);
    edtest::Window w;
    auto* peer = guitest::showInWindow (*w.editor);
    ASSERT_NE (peer, nullptr);
    auto& canvas = w.editor->getCanvas();
    guitest::PeerPointer (*peer).click (w.editor->getLocalPoint (&canvas, canvas.getLocalBounds().getCentre().toFloat()));
    guitest::pumpMessages (1400);
}

TEST (TouchTrace, AChildProcessTracesToTheFileItNames)
{
    const ScopedTempHome home ("halcyra-trace-home");
    const auto folder = makeUniqueTempFolder ("halcyra-trace-cwd");
    const auto saved = juce::File::getCurrentWorkingDirectory();
    // Found before the working folder changes: the path may be relative to it.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
    juce::String output;
    int exitCode = -1;
    {
        // A relative path: taken against the working folder.
        const ScopedEnv trace ("OL_TOUCH_TRACE", "traces/touch.txt"), child ("HALCYRA_TRACE_CHILD", "1");
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { self, "--gtest_filter=TouchTraceChild.*" }));
        output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        exitCode = (int) process.getExitCode();
    }
    saved.setAsCurrentWorkingDirectory();
    EXPECT_EQ (exitCode, 0) << output;
    EXPECT_FALSE (output.contains ("[  SKIPPED ]")) << output;

    // The one file it names, and nothing else.
    const auto file = folder.getChildFile ("traces/touch.txt");
    ASSERT_TRUE (file.existsAsFile()) << output;
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 2);

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    ASSERT_GT (lines.size(), 3);
    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), std::regex (R"(\d\d:\d\d:\d\d\.\d{3} L[012] .+)"))) << line;
    const auto has = [&lines] (const char* pattern) {
        for (const auto& line : lines)
            if (std::regex_search (line.toStdString(), std::regex (pattern)))
                return true;
        return false;
    };
    EXPECT_TRUE (lines[0].endsWith (" L0 trace start"));
    EXPECT_TRUE (has (" L1 global mouse listener \\+ 250 ms poll installed$"));
    EXPECT_TRUE (has (" L1 HB ticks=\\d+ modal=\\d+"));
    EXPECT_TRUE (has (" L1 down src=0 mouse at -?\\d+,-?\\d+ -> canvas$"));
    EXPECT_TRUE (has (" L1 up   src=0 mouse at "));
    EXPECT_TRUE (has (" L2 canvas down src=0 "));
    folder.deleteRecursively();
}
