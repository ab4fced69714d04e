/*
 * Converts user tunings to and from XML, derives short names and a content hash, and projects the
 * twelve-tone scales onto a tuning's degrees. fromXml fills a separate record and hands it over
 * only once the attributes pass their checks, so a refused element leaves the caller's object
 * unchanged. Writing, the positivity check and the hash share one four-decimal number format,
 * which ties what is accepted to what can be saved and read back.
 */
#include "music/UserTuning.h"

#include "music/ScaleDefinitions.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>
#include <string_view>

#if defined(__GLIBC__) || defined(__APPLE__)
 #include <locale.h>
 #include <wctype.h>
 #define HALCYRA_HAVE_NEWLOCALE 1
#endif

namespace core
{
namespace
{
bool isAsciiSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isBlank (std::string_view piece) noexcept
{
    return std::all_of (piece.begin(), piece.end(), isAsciiSpace);
}

// Calls f for every piece of `text` between commas. f returns false to stop.
template <typename F>
void forEachPiece (std::string_view text, F&& f)
{
    for (;;)
    {
        // Without a comma, substr takes the rest. Empty text still yields one empty piece, and
        // "1,,2" yields three.
        const auto comma = text.find (',');
        if (! f (text.substr (0, comma)) || comma == std::string_view::npos)
            return;
        text.remove_prefix (comma + 1);
    }
}

std::string attr (const juce::XmlElement& e, const char* name)
{
    return e.getStringAttribute (name).toStdString();
}

// Letters and digits of every script, as a UTF-8 aware C library classifies
// them. Short names must not depend on the locale the host happens to run
// in (the plain "C" locale knows no letters beyond ASCII), so classification
// uses a fixed UTF-8 locale where the platform has one.
struct WideClassifier
{
#if HALCYRA_HAVE_NEWLOCALE
    // newlocale returns 0 when the locale is not available, and both lookups then fall back to
    // JUCE's functions.
    locale_t loc = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    ~WideClassifier()
    {
        if (loc != (locale_t) 0)
            freelocale (loc);
    }
#endif

    bool isLetterOrDigit (juce::juce_wchar c) const
    {
#if HALCYRA_HAVE_NEWLOCALE
        if (loc != (locale_t) 0)
            return iswalnum_l ((wint_t) c, loc) != 0;
#endif
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    juce::juce_wchar toUpper (juce::juce_wchar c) const
    {
#if HALCYRA_HAVE_NEWLOCALE
        if (loc != (locale_t) 0)
            return (juce::juce_wchar) towupper_l ((wint_t) c, loc);
#endif
        return juce::CharacterFunctions::toUpperCase (c);
    }

    static const WideClassifier& get()
    {
        // Built on first use; a function-local static is initialised just once even with several
        // threads calling.
        static const WideClassifier instance;
        return instance;
    }
};
} // namespace

std::unique_ptr<juce::XmlElement> UserTuning::toXml() const
{
    auto e = std::make_unique<juce::XmlElement> ("UserTuning");
    const int n = std::clamp<int> (tuning.degreeCount, 0, 64);

    e->setAttribute ("name", name);
    e->setAttribute ("shortName", shortName);
    e->setAttribute ("description", description);
    e->setAttribute ("period", juce::String (util::formatFixed (tuning.periodCents, 4)));
    e->setAttribute ("refKey", juce::String (tuning.refKey));
    e->setAttribute ("refHz", juce::String (util::formatFixed (tuning.refHz, 4)));
    e->setAttribute ("degrees", joinDoubles (tuning.cents.data(), n));

    for (const auto& m : modes)
    {
        auto* child = e->createNewChildElement ("Mode");
        child->setAttribute ("name", m.name);
        child->setAttribute ("shortName", m.shortName);
        juce::String set;
        for (int d = 0; d < n; ++d)
            if (m.degrees[static_cast<size_t> (d)])
                set << (set.isEmpty() ? "" : ",") << d;
        child->setAttribute ("degrees", set);
    }
    return e;
}

bool UserTuning::fromXml (const juce::XmlElement& element, UserTuning& out)
{
    if (! element.getTagName().equalsIgnoreCase ("UserTuning"))
        return false;

    UserTuning fresh; // the tuning of system 0 until the attributes say otherwise
    fresh.name = element.getStringAttribute ("name");
    fresh.shortName = element.getStringAttribute ("shortName");
    fresh.description = element.getStringAttribute ("description");

    // Degrees: blank pieces do not count; a text that is not a number reads
    // as 0. The walk stops as soon as the count is out of range, so a huge
    // attribute costs no more than 65 pieces.
    const std::string degreeText = attr (element, "degrees");
    std::array<double, 64> cents {};
    int count = 0;
    bool tooMany = false;
    bool finite = true;
    forEachPiece (degreeText, [&] (std::string_view piece) {
        if (isBlank (piece))
            return true;
        // Tested only for a non-blank piece, so 64 values followed by a trailing comma still pass.
        if (count == 64)
        {
            tooMany = true;
            return false;
        }
        const double v = util::leadingDoubleOr (piece, 0.0);
        // One infinite or NaN value is enough to refuse the whole tuning after the walk.
        finite = finite && std::isfinite (v);
        cents[static_cast<size_t> (count++)] = v;
        return true;
    });
    if (count == 0 || tooMany || ! finite)
        return false;

    Tuning& t = fresh.tuning;
    t.cents = cents;
    t.degreeCount = count;
    // A missing attribute takes the default, while one that is present but unreadable becomes 0.
    // For the period and the reference frequency that 0 is refused below; for the key it is a
    // legal value.
    t.periodCents = element.hasAttribute ("period") ? util::leadingDoubleOr (attr (element, "period"), 0.0) : 1200.0;
    t.refKey = element.hasAttribute ("refKey") ? util::leadingIntOr (attr (element, "refKey"), 0) : 69;
    t.refHz = element.hasAttribute ("refHz") ? util::leadingDoubleOr (attr (element, "refHz"), 0.0) : 440.0;

    // Anything here that is not a finite positive number, or a key no MIDI
    // note can reach, would turn into non-finite or silent audio later. The
    // record keeps four decimals, so a value must still be positive as it
    // will be written, or the saved tuning could not be read back.
    if (! positiveAsWritten (t.refHz) || ! positiveAsWritten (t.periodCents))
        return false;
    if (t.refKey < 0 || t.refKey > 127)
        return false;

    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Mode"))
            continue;
        if (static_cast<int> (fresh.modes.size()) >= kMaxModes)
            break;

        Mode m;
        m.name = child->getStringAttribute ("name");
        m.shortName = child->getStringAttribute ("shortName");
        const std::string set = attr (*child, "degrees");
        // An empty set is skipped, since its single blank piece would read as 0 and switch degree
        // 0 on.
        if (! isBlank (set))
            forEachPiece (set, [&m] (std::string_view piece) {
                const int d = util::leadingIntOr (piece, 0);
                if (d >= 0 && d < 64)
                    m.degrees[static_cast<size_t> (d)] = true;
                return true;
            });
        fresh.modes.push_back (std::move (m));
    }

    // The name is settled first because the short name may be built from it: with neither given,
    // they become Untitled and UNTITLE.
    if (fresh.name.isEmpty())
        fresh.name = "Untitled";
    if (fresh.shortName.isEmpty())
        fresh.shortName = makeShortName (fresh.name);

    out = std::move (fresh);
    return true;
}

bool UserTuning::positiveAsWritten (double value)
{
    return std::isfinite (value) && util::leadingDoubleOr (util::formatFixed (value, 4), 0.0) > 0.0;
}

// Covers only what determines pitch: names, description and modes are left out, so renaming a
// tuning keeps its hash. Fractional values enter as fixed-point text, so differences lost in
// rounding to four decimals do not count.
uint64_t UserTuning::contentHash() const
{
    const int n = std::clamp<int> (tuning.degreeCount, 0, 64);
    const std::string texts[] = {
        std::to_string (tuning.degreeCount),
        joinDoubles (tuning.cents.data(), n).toStdString(),
        util::formatFixed (tuning.periodCents, 4),
        std::to_string (tuning.refKey),
        util::formatFixed (tuning.refHz, 4),
    };

    uint64_t state = 0x14650fb0739d0383ull;
    auto feed = [&state] (unsigned char b) {
        state ^= b;
        state *= 0x100000001b3ull;
    };
    for (const auto& text : texts)
    {
        for (char c : text)
            feed (static_cast<unsigned char> (c));
        // The closing byte marks where each field ends, so that "1", "23" and "12", "3" feed
        // different sequences.
        feed (0x1f);
    }
    return state;
}

juce::String UserTuning::joinDoubles (const double* values, int count)
{
    if (values == nullptr || count <= 0)
        return {};
    std::string s;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            s += ',';
        s += util::formatFixed (values[i], 4);
    }
    return juce::String (s);
}

// Keeps the first seven letters and digits in upper case and drops everything else: My 19-Tone
// becomes MY19TON. The limit counts characters, not bytes.
juce::String UserTuning::makeShortName (const juce::String& name)
{
    const auto& wide = WideClassifier::get();
    juce::String kept;
    int length = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty() && length < 7; ++p)
    {
        const juce::juce_wchar c = *p;
        juce::juce_wchar keep = 0;
        if (c < 128)
        {
            if ((c >= 'a' && c <= 'z'))
                keep = c - 'a' + 'A';
            else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                keep = c;
        }
        else if (wide.isLetterOrDigit (c))
        {
            keep = wide.toUpper (c);
        }
        if (keep != 0)
        {
            kept += juce::String::charToString (keep);
            ++length;
        }
    }
    return kept.isEmpty() ? juce::String ("USER") : kept;
}

juce::String UserTuning::asciiName (const juce::String& text)
{
    std::string s;
    // Starting as true drops leading spaces, and a skipped character leaves the flag alone, so
    // spaces on both sides of it collapse into one.
    bool lastWasSpace = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < 32 || c > 126)
            continue;
        if (c == ' ' && lastWasSpace)
            continue;
        s += static_cast<char> (c);
        lastWasSpace = c == ' ';
    }
    return juce::String (s).trim().substring (0, 40);
}

// Maps each semitone of a twelve-tone scale to the nearest degree of the tuning. In 19 equal steps
// semitone 4, at 400 cents, takes degree 6 at about 379 cents, 21 away. In five equal steps
// semitone 2 lies 40 cents from degree 1 and is dropped.
std::vector<UserTuning::Mode> UserTuning::projectWesternModes (const Tuning& tuning)
{
    // Order matters: when two scales project onto the same degrees, the earlier one gives the mode
    // its name.
    static constexpr int order[] = { 1, 2, 8, 15, 3, 6, 5, 4, 9, 10, 12 };
    const int n = std::clamp<int> (tuning.degreeCount, 0, 64);

    std::vector<Mode> modes;
    Mode all;
    all.name = "All";
    all.shortName = "All";
    for (int d = 0; d < n; ++d)
        all.degrees[static_cast<size_t> (d)] = true;
    modes.push_back (all);

    // The period must lie within 1150 to 1250 cents. The negated comparison also catches a NaN
    // period, which a plain greater-than test would let through.
    if (n <= 1 || ! (std::abs (tuning.periodCents - 1200.0) <= 50.0))
        return modes;

    for (int type : order)
    {
        const auto& row = ScaleDefinitions::getScale (type);
        Mode m;
        m.name = row.name;
        m.shortName = row.shortName;
        for (int k = 0; k < 12; ++k)
        {
            if (! row.semitones[static_cast<size_t> (k)])
                continue;
            int best = -1;
            double bestDistance = 35.0; // only closer than 35 cents counts
            for (int d = 0; d < n; ++d)
            {
                const double distance = std::abs (tuning.cents[static_cast<size_t> (d)] - 100.0 * k);
                // Strictly closer, so of two equally near degrees the lower-numbered one wins.
                if (distance < bestDistance)
                {
                    best = d;
                    bestDistance = distance;
                }
            }
            if (best >= 0)
                m.degrees[static_cast<size_t> (best)] = true;
        }
        // The root belongs to the mode even if the first cents entry lies too far from 0 to be
        // matched.
        m.degrees[0] = true;

        // Compared with All as well, so a scale that reaches every degree of a coarse tuning adds
        // nothing.
        const bool duplicate = std::any_of (modes.begin(), modes.end(),
                                            [&m] (const Mode& o) { return o.degrees == m.degrees; });
        if (! duplicate && static_cast<int> (modes.size()) < kMaxModes)
            modes.push_back (std::move (m));
    }
    return modes;
}
} // namespace core
