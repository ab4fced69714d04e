#pragma once

// The plug-in as a host holds it in the window's tests: a processor made
// through its entry point, its editor created through the processor and
// dropped through it (off the display first).

#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>

// The plug-in's entry point, as a host finds it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace edtest
{
inline std::unique_ptr<HalcyraProcessor> makeProcessor()
{
    return std::unique_ptr<HalcyraProcessor> (dynamic_cast<HalcyraProcessor*> (createPluginFilter()));
}

inline std::unique_ptr<HalcyraEditor> openEditor (HalcyraProcessor& p)
{
    return std::unique_ptr<HalcyraEditor> (dynamic_cast<HalcyraEditor*> (p.createEditorIfNeeded()));
}

// Drops the editor as a host does; nothing when it is already gone.
inline void closeEditor (HalcyraProcessor& p, std::unique_ptr<HalcyraEditor>& editor)
{
    if (editor == nullptr)
        return;
    editor->removeFromDesktop();
    p.editorBeingDeleted (editor.get());
    editor.reset();
}

// An editor of a processor the test holds, open for the object's lifetime.
struct OpenEditor
{
    explicit OpenEditor (HalcyraProcessor& p) : processor (p), editor (openEditor (p)) {}
    ~OpenEditor() { closeEditor (processor, editor); }

    OpenEditor (const OpenEditor&) = delete;
    OpenEditor& operator= (const OpenEditor&) = delete;

    HalcyraProcessor& processor;
    std::unique_ptr<HalcyraEditor> editor;
};

// A processor with its editor open, in a home folder of their own.
struct Window
{
    Window() : processor (makeProcessor()), editor (openEditor (*processor)) {}
    ~Window() { close(); }

    Window (const Window&) = delete;
    Window& operator= (const Window&) = delete;

    void close() { closeEditor (*processor, editor); }

    // A named child of the content, or null.
    juce::Component* child (const char* name) const { return guitest::childNamed (editor->getContent(), name); }
    bool glPaused() const { return editor->getCanvas().glPaused; }

    ScopedTempHome home { "halcyra-window" };
    std::unique_ptr<HalcyraProcessor> processor;
    std::unique_ptr<HalcyraEditor> editor;
};
} // namespace edtest
