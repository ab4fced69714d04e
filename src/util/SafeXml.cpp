#include "util/SafeXml.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace core::util
{
namespace
{
// Walks the markup without building anything: counts element depth and
// refuses declarations. Text and attribute values are skipped as they are.
XmlProblem scanMarkup (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool rootStarted = false;

    auto startsWith = [] (juce::String::CharPointerType at, const char* s)
    {
        for (; *s != 0; ++s, ++at)
            if (*at != (juce::juce_wchar) (unsigned char) *s)
                return false;
        return true;
    };

    auto skipPast = [&] (const char* end) -> bool
    {
        while (! p.isEmpty())
        {
            if (startsWith (p, end))
            {
                for (const char* e = end; *e != 0; ++e)
                    ++p;
                return true;
            }
            ++p;
        }
        return false;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast ("-->"))
                return XmlProblem::notXml;
            continue;
        }
        if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast ("]]>"))
                return XmlProblem::notXml;
            continue;
        }
        if (startsWith (p, "<!"))
            return XmlProblem::declaration; // DOCTYPE, ENTITY and every other declaration
        if (startsWith (p, "<?"))
        {
            if (! skipPast ("?>"))
                return XmlProblem::notXml;
            continue;
        }
        if (startsWith (p, "</"))
        {
            if (! skipPast (">"))
                return XmlProblem::notXml;
            --depth;
            continue;
        }

        // JUCE's parser loops for ever on a processing instruction followed
        // by text inside an element, and where its reading of a broken
        // document puts element content cannot be foreseen here. Ours only
        // ever stand before the root element, and the writer escapes every
        // "<" after it, so from the first start tag on none may appear.
        if (! rootStarted)
        {
            rootStarted = true;
            if (p.indexOf (juce::CharPointer_ASCII ("<?")) >= 0)
                return XmlProblem::notXml;
        }

        // A start tag: find its end outside quoted attribute values.
        ++p;
        juce::juce_wchar quote = 0, last = 0;
        bool closed = false;
        while (! p.isEmpty())
        {
            const auto c = *p;
            ++p;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                closed = true;
                break;
            }
            if (! juce::CharacterFunctions::isWhitespace (c))
                last = c;
        }
        if (! closed)
            return XmlProblem::notXml;
        if (last != '/' && ++depth > XmlLimits::maxDepth)
            return XmlProblem::tooDeep;
    }
    return XmlProblem::none;
}

// Strict UTF-8, as the standard has it. JUCE's own check takes overlong
// forms and encoded surrogates, which its decoder then reads as other text.
bool isStrictUtf8 (const juce::String& text)
{
    const auto* p = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
    while (*p != 0)
    {
        const uint8_t b = *p++;
        if (b < 0x80)
            continue;
        int extra = 0;
        uint8_t lo = 0x80, hi = 0xbf; // the range of the byte after the lead
        if (b >= 0xc2 && b <= 0xdf)
            extra = 1;
        else if (b >= 0xe0 && b <= 0xef)
        {
            extra = 2;
            if (b == 0xe0)
                lo = 0xa0; // overlong
            else if (b == 0xed)
                hi = 0x9f; // surrogates
        }
        else if (b >= 0xf0 && b <= 0xf4)
        {
            extra = 3;
            if (b == 0xf0)
                lo = 0x90; // overlong
            else if (b == 0xf4)
                hi = 0x8f; // past U+10FFFF
        }
        else
            return false;
        for (int i = 0; i < extra; ++i, ++p)
            if (*p < (i == 0 ? lo : 0x80) || *p > (i == 0 ? hi : 0xbf))
                return false;
    }
    return true;
}

bool attributeIsWritable (const juce::XmlElement& e, int i)
{
    return isWritableXmlName (e.getAttributeName (i)) && isStrictUtf8 (e.getAttributeValue (i));
}

bool attributesAreWritable (const juce::XmlElement& e)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (! attributeIsWritable (e, i))
            return false;
    return true;
}
} // namespace

bool isWritableXmlName (const juce::String& name)
{
    return isStrictUtf8 (name) && juce::XmlElement::isValidXmlName (name);
}

bool hasUnwritableParts (const juce::XmlElement& e)
{
    if (! attributesAreWritable (e))
        return true;
    for (const auto* c : e.getChildIterator())
        if (! c->isTextElement() && (! isWritableXmlName (c->getTagName()) || hasUnwritableParts (*c)))
            return true;
    return false;
}

void dropUnwritableParts (juce::XmlElement& e)
{
    for (int i = e.getNumAttributes(); --i >= 0;)
        if (! attributeIsWritable (e, i))
            e.removeAttribute (e.getAttributeName (i));

    for (auto* c = e.getFirstChildElement(); c != nullptr;)
    {
        auto* next = c->getNextElement();
        if (! c->isTextElement())
        {
            if (isWritableXmlName (c->getTagName()))
                dropUnwritableParts (*c);
            else
                e.removeChildElement (c, true);
        }
        c = next;
    }
}

XmlProblem inspectXmlText (const juce::String& text)
{
    // Text from a file or a host keeps its bytes as they came. A broken UTF-8
    // sequence is not well-formed XML, and walking it character by character
    // would step past the end of the text (a lead byte skips the bytes it
    // announces, the terminator too), so it is refused before any walk.
    const char* raw = text.toRawUTF8();
    const size_t bytes = std::strlen (raw);
    if (bytes > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (raw, (int) bytes))
        return XmlProblem::notXml;
    return scanMarkup (text);
}

bool isSafeXmlText (const juce::String& text)
{
    return inspectXmlText (text) == XmlProblem::none;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    if (text.isEmpty() || ! isSafeXmlText (text))
        return nullptr;
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) XmlLimits::maxFileBytes)
        return nullptr;
    return parseXml (file.loadFileAsString());
}

XmlFileReading readXmlFileChecked (const juce::File& file, const FileReader& reader)
{
    XmlFileReading r;
    if (! file.exists())
        return r;
    if (file.isDirectory())
    {
        r.problem = XmlProblem::unreadable;
        return r;
    }
    if (file.getSize() > (juce::int64) XmlLimits::maxFileBytes)
    {
        r.problem = XmlProblem::tooLarge;
        return r;
    }

    if (! (reader ? reader (file, r.bytes) : file.loadFileAsData (r.bytes)))
    {
        r.problem = XmlProblem::unreadable;
        r.bytes.reset();
        return r;
    }
    // The same text the framework makes of a file's bytes.
    const auto text = juce::String::createStringFromData (r.bytes.getData(), (int) r.bytes.getSize());
    r.problem = text.trim().isEmpty() ? XmlProblem::notXml : inspectXmlText (text);
    if (r.problem != XmlProblem::none)
        return r;
    juce::XmlDocument doc (text);
    r.xml = doc.getDocumentElement();
    if (r.xml == nullptr)
        r.problem = XmlProblem::notXml;
    return r;
}

const char* describe (XmlProblem problem)
{
    switch (problem)
    {
        case XmlProblem::none:        return "readable";
        case XmlProblem::missing:     return "missing";
        case XmlProblem::unreadable:  return "unreadable";
        case XmlProblem::tooLarge:    return "too-large";
        case XmlProblem::notXml:      return "not-xml";
        case XmlProblem::declaration: return "doctype";
        case XmlProblem::tooDeep:     return "too-deep";
    }
    return "unreadable";
}
} // namespace core::util
