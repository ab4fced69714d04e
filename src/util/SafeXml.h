#pragma once

#include <juce_core/juce_core.h>

#include <functional>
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

// A name that the writer puts back exactly as it was read: well-formed UTF-8
// (no overlong forms, no surrogates, nothing past U+10FFFF) that is a valid
// XML name. The parser is looser on both counts, and a name it let through
// may come back changed from every save.
bool isWritableXmlName (const juce::String& name);

// Whether `e`, at any depth, holds a child element whose tag name is not
// writable, or an attribute whose name is not writable or whose value is
// not well-formed UTF-8.
bool hasUnwritableParts (const juce::XmlElement& e);

// Drops exactly those parts, so that a document kept and written back
// settles on its first save.
void dropUnwritableParts (juce::XmlElement& e);

// Why a text or a file is not read as a document.
enum class XmlProblem
{
    none,
    missing,     // no such file
    unreadable,  // a folder in its place, or its bytes could not be read
    tooLarge,    // more than maxFileBytes
    notXml,      // broken UTF-8, broken markup, or no document element
    declaration, // a document type or entity declaration
    tooDeep      // nesting beyond maxDepth
};

// The pre-check with its reason.
XmlProblem inspectXmlText (const juce::String& text);

// A short lower-case word for a problem, fit for a file name ("not-xml").
const char* describe (XmlProblem problem);

// Reads a file's bytes into the block; false when they cannot be read.
// Tests put another in place of the file system's.
using FileReader = std::function<bool (const juce::File&, juce::MemoryBlock&)>;

struct XmlFileReading
{
    XmlProblem problem = XmlProblem::missing;
    std::unique_ptr<juce::XmlElement> xml; // set only when problem is none
    juce::MemoryBlock bytes;               // the file's bytes, when they could be read
};

// readXmlFile that says why a file was not read.
XmlFileReading readXmlFileChecked (const juce::File& file, const FileReader& reader = {});
} // namespace core::util
