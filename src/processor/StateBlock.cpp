// The block the host keeps for us: a magic word, the text length, the state
// document as UTF-8 text in the default XML text format, and a zero byte.
#include "processor/StateDocument.h"

#include "util/SafeXml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace halc
{

namespace
{
constexpr uint32_t kStateMagic = 0x21324356;
constexpr size_t kHeaderBytes = 8;
} // namespace

bool StateDocument::writeBlock (juce::MemoryBlock& block) const
{
    const auto xml = build (true);
    if (xml == nullptr)
        return false;

    juce::MemoryBlock out;
    {
        juce::MemoryOutputStream stream (out, false);
        if (! stream.writeInt ((int) kStateMagic) || ! stream.writeInt (0))
            return false;
        xml->writeTo (stream);
        if (! stream.writeByte (0))
            return false;
    }

    // The length field is a signed 32-bit number: a text that does not fit
    // cannot be stored in this format.
    const size_t textBytes = out.getSize() - kHeaderBytes - 1;
    if (out.getSize() <= kHeaderBytes + 1 || textBytes > (size_t) std::numeric_limits<int32_t>::max())
        return false;

    const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) textBytes);
    std::memcpy (static_cast<char*> (out.getData()) + 4, &length, sizeof (length));
    block = std::move (out);
    return true;
}

std::unique_ptr<juce::XmlElement> StateDocument::readBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= (int) kHeaderBytes)
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kStateMagic)
        return nullptr;
    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    // A length beyond the data reads only up to the data's end; a zero byte
    // ends the text.
    size_t n = std::min ((size_t) length, (size_t) sizeInBytes - kHeaderBytes);
    const auto* text = reinterpret_cast<const char*> (bytes + kHeaderBytes);
    if (const void* zero = std::memchr (text, 0, n))
        n = (size_t) (static_cast<const char*> (zero) - text);
    if (n == 0 || n > core::util::XmlLimits::maxFileBytes)
        return nullptr;

    // Text that is not UTF-8 is not a document of ours; checking first also
    // keeps the decoder inside the host's buffer.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) n))
        return nullptr;

    return core::util::parseXml (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + n)));
}

} // namespace halc
