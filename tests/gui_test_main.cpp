// Test entry of the window's tests. Each test runs as a process of its own
// (ctest runs them one by one) under a private X display (run_under_xvfb.sh),
// with a fresh home folder, and with the field's OpenGL switched off: the
// one test that wants OpenGL sets its own switch.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

bool prepareTestDisplay(); // gui_display.cpp

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/halcyra-gui-home-XXXXXX";
    if (const char* home = mkdtemp (pattern))
        setenv ("HOME", home, 1);
    setenv ("OL_HALCYRA_NOGL", "1", 1);
    prepareTestDisplay(); // without a display only the windowless tests pass

    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (pattern).deleteRecursively();
    return result;
}
