#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace core::util
{
// Every stored XML document (state blocks, presets, layouts, tunings, OSC and
// theme settings) is read through here. JUCE's own parser follows entity
// declarations and recurses per element, so a document type with recursive
// entities or a deeply nested file crashes it; such documents are refused
// before the parser sees them.
struct XmlLimits
{
    static constexpr int maxDepth = 64;
    static constexpr size_t maxFileBytes = 16 * 1024 * 1024;
};

// Null for text that is not a safe, well-formed document.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

// Null for a missing, unreadable, oversized or unsafe file.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

// The pre-check alone: valid UTF-8, no document type declaration, no entity
// declaration, no "<?" after the root element's start tag begins, nesting
// within maxDepth.
bool isSafeXmlText (const juce::String& text);
} // namespace core::util
