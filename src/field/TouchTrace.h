#pragma once

// An optional log of presses and releases, for finding stuck touches: a
// pointer the framework still counts as held although nothing is pressed.
// Off unless OL_TOUCH_TRACE names a file; off, nothing is created or opened
// and a caller's trace step costs one null test.
//
// Levels: "L0" the trace's own start, "L1" every press and release in the
// application with heartbeats and held-pointer changes (once the editor has
// installed the listener and the poll), "L2" the field canvas's own lines.
// log() is callable from any thread; lines never interleave.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace core::ui
{
class TouchTrace : public juce::MouseListener, public juce::Timer
{
public:
    // The process's trace, or null when OL_TOUCH_TRACE was empty at the
    // first call (decided once for the life of the process).
    static TouchTrace* get();

    // A trace writing to `file` (appending; its folders are made). A
    // relative path is taken against the working folder.
    explicit TouchTrace (const juce::String& path);
    ~TouchTrace() override;

    void log (const char* level, const juce::String& text);

    // One line: "HH:MM:SS.mmm Lx text\n" in local time.
    static juce::String formatLine (juce::Time time, const char* level, const juce::String& text);
    // A description of the event's pointer: "src=N kind at x,y -> name".
    static juce::String src (const juce::MouseEvent& e);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    // Set by the editor that installs the listener and the poll.
    bool installed = false;
    bool isWriting() const { return fileStream != nullptr; }

private:
    std::map<const void*, int> osDownPointers; // nothing feeds it: stays empty
    int osButtonUps = 0;                       // nothing counts them: stays 0
    int heartbeatTicks = 0;
    double lastHeartbeatMs = 0.0;
    juce::String lastDragging;
    double staleSinceMs = 0.0;
    double lastStaleLogMs = 0.0;
    juce::CriticalSection writeLock;
    std::unique_ptr<juce::FileOutputStream> fileStream;
};
} // namespace core::ui
