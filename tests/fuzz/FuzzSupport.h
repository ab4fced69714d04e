#pragma once

// Shared pieces of the fuzz programs: a check that stops the run with a
// message (the fuzzing engine then keeps the input that broke it), the
// input cut into parts, and a private home folder for readers that go
// through the application data folder.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                                      \
    do                                                                                        \
    {                                                                                         \
        if (! (cond))                                                                         \
        {                                                                                     \
            std::fprintf (stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

namespace fuzz
{
// The input cut at every zero byte, at most `maxParts` parts (the last one
// keeps any further zero bytes). Text readers never see a zero byte in a
// real file, so it is a free separator.
inline std::vector<std::string_view> splitAtZero (const uint8_t* data, size_t size, size_t maxParts)
{
    std::vector<std::string_view> parts;
    const auto* text = reinterpret_cast<const char*> (data);
    size_t start = 0;
    for (size_t i = 0; i < size && parts.size() + 1 < maxParts; ++i)
        if (text[i] == 0)
        {
            parts.emplace_back (text + start, i - start);
            start = i + 1;
        }
    parts.emplace_back (text + start, size - start);
    while (parts.size() < maxParts)
        parts.emplace_back();
    return parts;
}

// Bytes as a file or a host hands them over: kept as they are, even when
// they are not valid UTF-8.
inline juce::String toJuce (std::string_view bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// Bytes as text a user could type: valid UTF-8 is read as characters,
// anything else byte by byte as Latin-1; no zero, no surrogate, nothing
// beyond Unicode, and every character in its one proper encoding.
inline juce::String toTyped (std::string_view bytes)
{
    auto typable = [] (juce::juce_wchar c) { return c != 0 && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF; };
    juce::String text;
    if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
    {
        const auto decoded = toJuce (bytes);
        for (auto p = decoded.getCharPointer(); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); typable (c))
                text += juce::String::charToString (c);
        return text;
    }
    for (unsigned char c : bytes)
        if (c != 0)
            text += juce::String::charToString ((juce::juce_wchar) c);
    return text;
}

// Points HOME at a fresh folder for the life of the process, so the readers'
// application data folder is ours alone; removed again at exit.
inline juce::File usePrivateHome()
{
    static std::string folder;
    if (folder.empty())
    {
        char pattern[] = "/tmp/halcyra-fuzz-home-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            std::abort();
        folder = pattern;
        setenv ("HOME", pattern, 1);
        std::atexit ([] { juce::File (folder).deleteRecursively(); });
    }
    return juce::File (folder);
}
} // namespace fuzz
