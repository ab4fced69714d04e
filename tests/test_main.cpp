// Test entry for the tests that need JUCE's message manager and a private
// home folder (JUCE puts application data under ~/.config).
//
// Built with HALCYRA_WINDOW_TESTS for the window's tests: each runs as a
// process of its own (ctest runs them one by one) under a private X display
// (run_under_xvfb.sh), with the field's OpenGL switched off: the one test
// that wants OpenGL sets its own switch.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if HALCYRA_WINDOW_TESTS
bool prepareTestDisplay(); // gui_display.cpp
#endif

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/halcyra-test-home-XXXXXX";
    if (const char* home = mkdtemp (pattern))
        setenv ("HOME", home, 1);
#if HALCYRA_WINDOW_TESTS
    setenv ("OL_HALCYRA_NOGL", "1", 1);
    prepareTestDisplay(); // without a display only the windowless tests pass
#endif

    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (pattern).deleteRecursively();
    return result;
}
