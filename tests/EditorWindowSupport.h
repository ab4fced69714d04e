#pragma once

// A processor and its editor in a scratch home, dropped as a host drops
// them: the editor leaves the desktop and is handed back to the processor
// before either goes.

#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace guitest
{
struct EditorWindow
{
    explicit EditorWindow (const char* homePrefix = "halcyra-window")
        : home (homePrefix),
          processor (dynamic_cast<HalcyraProcessor*> (createPluginFilter())),
          editor (dynamic_cast<HalcyraEditor*> (processor->createEditorIfNeeded()))
    {
    }

    ~EditorWindow()
    {
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            processor->editorBeingDeleted (editor.get());
        }
    }

    // The editor in a window of its own on the (virtual) display, mapped
    // and painted; its peer, or null.
    juce::ComponentPeer* showOnDesktop()
    {
        editor->addToDesktop (juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);
        pumpMessages (150);
        return editor->getPeer();
    }

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    ScopedTempHome home;
    std::unique_ptr<HalcyraProcessor> processor;
    std::unique_ptr<HalcyraEditor> editor;
};
} // namespace guitest
