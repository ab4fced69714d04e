#include "music/ScalaImport.h"

#include "music/UserTuning.h"
#include "music/UserTuningLibrary.h"
#include "util/FileWrite.h"
#include "util/Numbers.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace core
{
namespace
{
// The pitch lines a scale can use: the description, the count and 64 pitches.
constexpr size_t kScaleLinesNeeded = 2 + 64;
// A linear keyboard map has one entry per degree after its 7 header values.
constexpr size_t kMapLinesNeeded = 7 + 64;

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim (std::string_view s) noexcept
{
    while (! s.empty() && isSpace (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isSpace (s.back()))
        s.remove_suffix (1);
    return s;
}

std::string num (int64_t v)
{
    return std::to_string (v);
}

// A value in cents, read like strtod; false for no number or one that is not
// finite ("inf.", an exponent beyond the double range).
bool readCents (std::string_view token, double& out)
{
    double v = 0.0;
    if (! util::parseLeadingDouble (token, v) || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

// A ratio "n/d" or a bare integer "n", both above 0. Each term is read like
// strtoll but at any length: a term beyond 64 bits must keep its size, or
// both halves of a long ratio (3^42 x 5^6 / 2^80) would saturate to the same
// number and read as 1/1.
bool readRatio (std::string_view token, double& out)
{
    util::WideInteger numerator, denominator;
    denominator.sign = 1;
    denominator.digits = 1;
    if (! util::parseLeadingWideInteger (token, numerator))
        return false;
    if (const auto slash = token.find ('/'); slash != std::string_view::npos)
        if (! util::parseLeadingWideInteger (token.substr (slash + 1), denominator))
            return false;
    if (numerator.sign <= 0 || denominator.sign <= 0)
        return false;

    double cents = 0.0;
    if (numerator.moreDigits == 0 && denominator.moreDigits == 0)
        cents = 1200.0 * std::log2 (static_cast<double> (numerator.digits) / static_cast<double> (denominator.digits));
    else
        cents = static_cast<double> (1200.0L * (numerator.log2Magnitude() - denominator.log2Magnitude()));
    if (! std::isfinite (cents))
        return false;
    out = cents;
    return true;
}

// Whether nothing but blank lines and comments follows a point of the text:
// a scale whose pitch lines run out there lists fewer pitches than its count.
bool onlyBlankOrCommentsFrom (std::string_view text, size_t from)
{
    while (from < text.size())
    {
        const size_t end = text.find ('\n', from);
        const auto line = trim (text.substr (from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (! line.empty() && line.front() != '!')
            return false;
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    return true;
}

ScalaParseResult fail (std::string message)
{
    ScalaParseResult r;
    r.error = std::move (message);
    return r;
}

// Writes text as UTF-8 without a byte-order mark through the shared
// temporary-file-and-rename writer; true only when all of it arrived.
bool writeTextFile (const juce::File& target, const juce::String& text)
{
    return util::replaceFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String fromUtf8 (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
}
} // namespace

namespace scala_detail
{
std::vector<std::string_view> contentLines (std::string_view text, size_t maxLines)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; lines.size() < maxLines;)
    {
        const size_t end = text.find ('\n', start);
        const auto line = text.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const auto lead = trim (line);
        if (lead.empty() || lead.front() != '!')
            lines.push_back (line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string_view firstToken (std::string_view line)
{
    size_t begin = 0;
    while (begin < line.size() && isSpace (line[begin]))
        ++begin;
    size_t end = begin;
    while (end < line.size() && ! isSpace (line[end]))
        ++end;
    return line.substr (begin, end - begin);
}

bool parseInt (std::string_view text, int& out)
{
    return util::parseLeadingInt (text, out);
}
} // namespace scala_detail

ScalaParseResult parseScalaScale (std::string_view sclText)
{
    using namespace scala_detail;

    if (sclText.size() > kMaxTextBytes)
        return fail (scala_detail::kScaleTooLarge);

    const auto lines = contentLines (sclText, kScaleLinesNeeded);
    if (lines.size() < 2)
        return fail ("Not a Scala file: missing description / count");

    ScalaParseResult result;
    result.description = std::string (trim (lines[0]));

    int64_t count = 0;
    if (! util::parseLeadingInt64 (firstToken (lines[1]), count) || count < 0)
        return fail ("Bad degree count");
    if (count == 0)
        return fail ("Scale has no pitches");
    if (count > 64)
        return fail ("Too many degrees (" + num (count) + "); the limit is 64");
    if (static_cast<int64_t> (lines.size()) < count + 2)
        return fail ("File lists fewer pitches than its count (" + num (count) + ")");

    const int n = static_cast<int> (count);
    double pitches[65] {};
    for (int i = 1; i <= n; ++i)
    {
        const auto line = lines[static_cast<size_t> (i + 1)];
        const auto token = firstToken (line);
        double cents = 0.0;
        const bool read = ! token.empty()
                       && (token.find ('.') != std::string_view::npos ? readCents (token, cents) : readRatio (token, cents));
        if (! read)
        {
            // A blank line with nothing after it is where the pitches ran
            // out (a file ending in a line feed ends in such a line), not a
            // pitch that could not be read.
            if (token.empty() && onlyBlankOrCommentsFrom (sclText, static_cast<size_t> (line.data() - sclText.data())))
                return fail ("File lists fewer pitches than its count (" + num (count) + ")");
            return fail ("Bad pitch on line " + num (i) + ": '" + std::string (trim (line)) + "'");
        }
        pitches[i] = cents;
    }

    const double period = pitches[n];
    if (! UserTuning::positiveAsWritten (period))
        return fail ("Period must be above 0 cents");

    Tuning& t = result.tuning;
    t.cents.fill (0.0);
    t.degreeCount = n;
    t.periodCents = period;
    t.refKey = 69;
    t.refHz = 440.0;
    for (int k = 1; k < n; ++k)
    {
        const double c = pitches[k];
        if (c < 0.0 || ! (c < period))
            return fail ("Pitch " + num (k) + " lies outside the period");
        if (c < t.cents[static_cast<size_t> (k - 1)])
            return fail ("Pitches must ascend (pitch " + num (k) + ")");
        t.cents[static_cast<size_t> (k)] = c;
    }

    result.ok = true;
    return result;
}

bool applyKeyboardMap (std::string_view kbmText, Tuning& tuning, std::string& error)
{
    using namespace scala_detail;

    if (kbmText.size() > kMaxTextBytes)
    {
        error = scala_detail::kMapTooLarge;
        return false;
    }

    const auto lines = contentLines (kbmText, kMapLinesNeeded);
    if (lines.size() < 7)
    {
        error = "Not a .kbm file: fewer than 7 header values";
        return false;
    }

    int64_t mapSize = 0, firstKey = 0, lastKey = 0, middleKey = 0, referenceKey = 0, octaveDegree = 0;
    double frequency = 0.0;
    const bool headerRead = util::parseLeadingInt64 (firstToken (lines[0]), mapSize)
                         && util::parseLeadingInt64 (firstToken (lines[1]), firstKey)
                         && util::parseLeadingInt64 (firstToken (lines[2]), lastKey)
                         && util::parseLeadingInt64 (firstToken (lines[3]), middleKey)
                         && util::parseLeadingInt64 (firstToken (lines[4]), referenceKey)
                         && util::parseLeadingDouble (firstToken (lines[5]), frequency)
                         && util::parseLeadingInt64 (firstToken (lines[6]), octaveDegree);
    // The keys that are used must be keys (a tuning's reference key is a MIDI
    // key), and the frequency a finite number. The first and last keys to
    // retune are read but not used: every key is retuned.
    const auto isKey = [] (int64_t k) { return k >= 0 && k <= 127; };
    if (! headerRead || ! isKey (middleKey) || ! isKey (referenceKey) || std::isinf (frequency))
    {
        error = "Bad .kbm header";
        return false;
    }
    if (! (frequency > 0.0))
    {
        error = "Reference frequency must be above 0 Hz";
        return false;
    }

    const int n = tuning.degreeCount;
    if (mapSize != 0)
    {
        if (mapSize != n)
        {
            error = "Keyboard map size (" + num (mapSize) + ") differs from the tuning (" + num (n)
                  + ") - only linear maps are supported";
            return false;
        }
        if (static_cast<int64_t> (lines.size()) < mapSize + 7)
        {
            error = "Keyboard map is shorter than its size";
            return false;
        }
        for (int j = 0; j < n; ++j)
        {
            int entry = -1;
            if (! parseInt (firstToken (lines[static_cast<size_t> (7 + j)]), entry) || entry != j)
            {
                error = "Non-linear keyboard map (key " + num (j) + ") - not supported";
                return false;
            }
        }
    }

    if (octaveDegree != 0 && octaveDegree != n)
    {
        error = "Formal octave degree must be 0 or the degree count";
        return false;
    }

    // The middle key sounds degree 0; the frequency given for the reference
    // key fixes the whole tuning's pitch.
    Tuning probe = tuning;
    probe.refKey = static_cast<int32_t> (middleKey);
    probe.refHz = 1.0;
    const double refHz = frequency / probe.frequencyForKey (static_cast<int> (referenceKey));
    if (! (refHz > 0.0 && std::isfinite (refHz)))
    {
        error = "Reference frequency must be above 0 Hz";
        return false;
    }

    tuning.refKey = probe.refKey;
    tuning.refHz = refHz;
    return true;
}

int UserTuningLibrary::importScala (const juce::String& sclText, const juce::String& kbmText,
                                    const juce::String& baseName, juce::String& errorOut)
{
    ensureLoaded();

    // Sized before it is copied: a huge text is refused without another copy.
    if (sclText.getNumBytesAsUTF8() > scala_detail::kMaxTextBytes)
    {
        errorOut = scala_detail::kScaleTooLarge;
        return -1;
    }
    auto scale = parseScalaScale (sclText.toStdString());
    if (! scale.ok)
    {
        errorOut = fromUtf8 (scale.error);
        return -1;
    }

    if (kbmText.isNotEmpty())
    {
        if (kbmText.getNumBytesAsUTF8() > scala_detail::kMaxTextBytes)
        {
            errorOut = scala_detail::kMapTooLarge;
            return -1;
        }
        std::string error;
        if (! applyKeyboardMap (kbmText.toStdString(), scale.tuning, error))
        {
            errorOut = fromUtf8 (error);
            return -1;
        }
    }

    UserTuning tuning;
    tuning.description = fromUtf8 (scale.description);
    tuning.name = UserTuning::asciiName (tuning.description);
    if (tuning.name.isEmpty())
        tuning.name = UserTuning::asciiName (baseName);
    if (tuning.name.isEmpty())
        tuning.name = "Imported";
    tuning.shortName = UserTuning::makeShortName (tuning.name);
    tuning.tuning = scale.tuning;
    tuning.modes = UserTuning::projectWesternModes (scale.tuning);

    // Held from registration to the copy, so a deletion on another thread
    // cannot come between the tuning file and its Scala copy.
    auto& library = get();
    const juce::ScopedLock sl (library.lock);
    const int index = library.ensure (tuning);
    if (index < 0)
        return -1;

    // Keep the imported text beside the tuning file, unless a copy is there
    // already. A failed write leaves the tuning usable; nothing is reported.
    if (const Rec* rec = library.findRecord (index); rec != nullptr)
    {
        const auto copy = scalaCopyOf (rec->file);
        if (copy.getFullPathName().isNotEmpty() && ! copy.exists() && ! copy.isSymbolicLink())
            writeTextFile (copy, sclText.removeCharacters ("\r"));
    }
    return index;
}
} // namespace core
