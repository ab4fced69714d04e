// The touch trace's file, lines, global listener and 250 ms poll.
#include "field/TouchTrace.h"

#include <typeinfo>

namespace core::ui
{
namespace
{
juce::String nameOf (const juce::Component* c)
{
    // An event may carry no component, and typeid on a dereferenced null pointer would throw.
    if (c == nullptr)
        return "null";
    if (c->getName().isNotEmpty())
        return c->getName();
    // An unnamed component is shown by its dynamic class; the spelling of that name depends on the
    // compiler.
    return typeid (*c).name();
}
} // namespace

TouchTrace* TouchTrace::get()
{
    // The static is initialised once even when several threads call first together, so the
    // variable is read a single time and later changes to it have no effect.
    static TouchTrace* const instance = [] () -> TouchTrace* {
        const auto path = juce::SystemStats::getEnvironmentVariable ("OL_TOUCH_TRACE", {});
        if (path.isEmpty())
            return nullptr;
        return new TouchTrace (path); // lives as long as the process
    }();
    return instance;
}

TouchTrace::TouchTrace (const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    file.getParentDirectory().createDirectory();
    fileStream = std::make_unique<juce::FileOutputStream> (file, 16384);
    // A stream that did not open is dropped, which makes isWriting() false and turns every later
    // log() into a no-op.
    if (! fileStream->openedOk())
        fileStream.reset();
    log ("L0", "trace start");
}

TouchTrace::~TouchTrace()
{
    stopTimer();
    const juce::ScopedLock lock (writeLock);
    fileStream.reset();
}

juce::String TouchTrace::formatLine (juce::Time time, const char* level, const juce::String& text)
{
    // The milliseconds are padded to three digits, so 7 ms is written as .007 and the lines keep
    // their columns.
    const auto ms = (int) (time.toMilliseconds() % 1000);
    return time.formatted ("%H:%M:%S") + "." + juce::String (ms).paddedLeft ('0', 3) + " " + level + " " + text + "\n";
}

void TouchTrace::log (const char* level, const juce::String& text)
{
    // The lock covers the null test as well as the write, so the destructor cannot drop the stream
    // between the two.
    const juce::ScopedLock lock (writeLock);
    if (fileStream == nullptr)
        return;
    fileStream->writeText (formatLine (juce::Time::getCurrentTime(), level, text), false, false, nullptr);
    // Flushing each line puts it in the file at once. The instance from get() is never deleted, so
    // no destructor would write out what is still buffered.
    fileStream->flush();
}

juce::String TouchTrace::src (const juce::MouseEvent& e)
{
    const auto kind = e.source.isTouch() ? " touch" : e.source.isPen() ? " pen" : " mouse";
    const auto at = e.getScreenPosition();
    return "src=" + juce::String (e.source.getIndex()) + kind + " at " + juce::String (at.x) + "," + juce::String (at.y)
           + " -> " + nameOf (e.eventComponent);
}

void TouchTrace::mouseDown (const juce::MouseEvent& e)
{
    log ("L1", "down " + src (e));
}

void TouchTrace::mouseUp (const juce::MouseEvent& e)
{
    log ("L1", "up   " + src (e));
}

void TouchTrace::timerCallback()
{
    auto now = juce::Time::getMillisecondCounterHiRes();
    ++heartbeatTicks;
    // With a 250 ms poll about four or five ticks fall between heartbeats; a much lower count
    // shows that the message thread was held up.
    if (now - lastHeartbeatMs > 1000.0)
    {
        lastHeartbeatMs = now;
        juce::String text = "HB ticks=" + juce::String (heartbeatTicks)
                            + " modal=" + juce::String (juce::Component::getNumCurrentlyModalComponents());
        if (auto* modal = juce::Component::getCurrentlyModalComponent (0))
            text << " (" << nameOf (modal) << ")";
        log ("L1", text);
        heartbeatTicks = 0;
    }

    // Builds a text such as "0m 2t " from the held sources. Everything that is not a mouse gets a
    // t, a pen included.
    juce::String list;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getCurrentModifiers().isAnyMouseButtonDown())
            list << source.getIndex() << (source.isMouse() ? "m " : "t ");
    // Comparing with the last text logs changes only, and the release of the last source shows as
    // an empty list.
    if (list != lastDragging)
    {
        lastDragging = list;
        log ("L1", "dragging sources: [" + list.trim() + "] os-down pointers: " + juce::String ((int) osDownPointers.size()));
    }

    now = juce::Time::getMillisecondCounterHiRes();
    if (list.isEmpty() || ! osDownPointers.empty())
        staleSinceMs = 0.0;
    else if (staleSinceMs <= 0.0)
        staleSinceMs = now;
    else if (now - staleSinceMs > 500.0 && now - lastStaleLogMs > 2000.0)
    {
        // This time is not reset when a held spell ends, so the 2000 ms spacing also holds between
        // separate spells.
        lastStaleLogMs = now;
        log ("L1", "STALE: JUCE source(s) [" + list.trim() + "] dragging, nothing physically down for "
                       + juce::String ((int64_t) (now - staleSinceMs)) + " ms (L0 saw " + juce::String (osButtonUps)
                       + " WM_LBUTTONUP total)");
    }
}
} // namespace core::ui
