/*
 * Feeds literal and generated Scala texts to the scale and keyboard-map readers, then to the
 * import that stores a tuning in the user's library. Small builders write well-formed texts and
 * leave the malformed ones to be spelled out in tables, each row pairing a text with the exact
 * message or values expected. The plain reader tests work in memory, while the import tests share
 * a fixture that gives them a temporary home folder and compares folder snapshots to prove that
 * nothing was written. Import results are followed from the returned system index to the musical
 * system, the library record, the files and the scale manager.
 */
#include "TempFolder.h"
#include "music/MusicalSystems.h"
#include "music/ScalaImport.h"
#include "music/ScaleManager.h"
#include "music/UserSystems.h"
#include "music/UserTuning.h"
#include "music/UserTuningLibrary.h"
#include "util/SafeXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using core::applyKeyboardMap;
using core::parseScalaScale;
using core::UserTuningLibrary;

namespace
{
// A scale text: description, count, pitches, one a line.
std::string scl (const std::string& description, const std::vector<std::string>& pitches, const char* eol = "\n")
{
    // The count line comes from the list itself, so this builder cannot produce a text whose count
    // and pitches disagree; such texts are written out by hand. The comment lines before the
    // description and before the pitches make every use check that the reader skips them.
    std::string s = "! test.scl" + std::string (eol) + "!" + eol + description + eol + std::to_string (pitches.size()) + eol + "!" + eol;
    for (const auto& p : pitches)
        s += " " + p + eol;
    return s;
}

// Pitches 1 to n of an equal division, the last being the period, because a Scala text leaves out
// the starting 0. With n = 12 this gives "100.000000" up to "1200.000000". std::to_string writes
// six decimals, so 1200 / 53 becomes 22.641509 and comparisons need a tolerance of about 1e-6.
std::vector<std::string> equalCents (int n, double period = 1200.0)
{
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k)
        v.push_back (std::to_string (k * period / n));
    return v;
}

// A keyboard map: the seven header values, then the entries.
std::string kbm (const std::vector<std::string>& header, const std::vector<std::string>& entries = {})
{
    std::string s = "! map\n";
    const char* labels[] = { " ! size", " ! first", " ! last", " ! middle", " ! reference key", " ! frequency", " ! octave" };
    // Labels follow the first seven values only; the index test also keeps a longer header from
    // reading past the label array. The text after each value makes the reader prove that it takes
    // the leading number and ignores the rest of the line.
    for (size_t i = 0; i < header.size(); ++i)
        s += header[i] + (i < 7 ? labels[i] : "") + "\n";
    for (const auto& e : entries)
        s += e + "\n";
    return s;
}

// The start tuning for the map tests, built by the scale reader itself, so it carries that
// reader's default reference of key 69 at 440 Hz. The check is an EXPECT because the fatal ASSERT
// forms can only be used in functions returning void.
core::Tuning twelveTet()
{
    const auto r = parseScalaScale (scl ("12", equalCents (12)));
    EXPECT_TRUE (r.ok) << r.error;
    return r.tuning;
}

// Gives each import test a home folder of its own. Tests must reach the library only after SetUp
// has run, since its folder is looked up below that home.
class ScalaImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scopedHome = std::make_unique<ScopedTempHome>();
        home = scopedHome->home;
        ASSERT_TRUE (home.isDirectory());
        // These imports write and delete files, so the library folder has to be inside the
        // temporary home. A fatal failure here makes GoogleTest skip the test body, and nothing is
        // touched.
        ASSERT_TRUE (UserTuningLibrary::directory().isAChildOf (home));
    }

    void TearDown() override { scopedHome.reset(); }

    // The folder's files with their contents and times: "nothing written"
    // means this does not change.
    juce::StringArray snapshot() const
    {
        juce::StringArray s;
        // Folders are listed as well, with empty contents, so even a newly created empty folder
        // changes the snapshot. The modification time shows a file that was rewritten with the
        // same text.
        for (const auto& f : home.findChildFiles (juce::File::findFilesAndDirectories, true))
            s.add (f.getRelativePathFrom (home) + " " + juce::String (f.getLastModificationTime().toMilliseconds()) + " "
                   + (f.existsAsFile() ? f.loadFileAsString() : juce::String()));
        // The order of a directory listing is not guaranteed; sorting makes two snapshots of an
        // unchanged folder compare equal.
        s.sort (false);
        return s;
    }

    // Finds the stored record behind a system index. The index must come from a successful import,
    // which callers assert first. The result refers into the library's own list, so don't hold it
    // across an import or a removal.
    const UserTuningLibrary::Rec& recordOf (int index) const
    {
        const auto& records = UserTuningLibrary::get().records;
        const auto it = std::find_if (records.begin(), records.end(),
                                      [index] (const UserTuningLibrary::Rec& r) { return r.systemIndex == index; });
        EXPECT_NE (it, records.end());
        return *it;
    }

    std::unique_ptr<ScopedTempHome> scopedHome;
    juce::File home;
};
} // namespace

// Compares whole messages, including the numbers and the quoted text in them, so a change of
// wording in the reader has to be made here too.
TEST (ScalaScale, RejectsWithTheFixedMessages)
{
    struct Case
    {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        { "! only\n! comments\n", "Not a Scala file: missing description / count" },
        { "", "Not a Scala file: missing description / count" },
        { "just a description", "Not a Scala file: missing description / count" },
        { "d\ntwelve\n", "Bad degree count" },
        { "d\n-3\n100.0\n", "Bad degree count" },
        { "d\n\n100.0\n", "Bad degree count" },
        { "d\n0\n", "Scale has no pitches" },
        { "d\n65\n", "Too many degrees (65); the limit is 64" },
        { "d\n99999999999999\n", "Too many degrees (99999999999999); the limit is 64" },
        { "d\n5\n100.0\n200.0\n300.0\n400.0", "File lists fewer pitches than its count (5)" },
        // The pitches run out where only blank lines and comments follow (a
        // final line feed makes a last, empty line), however many there are.
        { "d\n5\n100.0\n200.0\n300.0\n400.0\n", "File lists fewer pitches than its count (5)" },
        { "d\n3\n100.0\n200.0\n\n", "File lists fewer pitches than its count (3)" },
        { "d\r\n3\r\n100.0\r\n200.0\r\n", "File lists fewer pitches than its count (3)" },
        { "d\n4\n100.0\n \t\r\n! a comment\n\n\n", "File lists fewer pitches than its count (4)" },
        { "d\n3\n", "File lists fewer pitches than its count (3)" },
        // A blank line with a pitch after it is a pitch line that cannot be read.
        { "d\n3\n100.0\n\n1200.0\n", "Bad pitch on line 2: ''" },
        { "d\n4\n100.0\n200.0\n\n1200.0\n", "Bad pitch on line 3: ''" },
        { "d\n3\n100.0\n\n! c\n\n1200.0", "Bad pitch on line 2: ''" },
        { "d\n2\n0/1\n2/1\n", "Bad pitch on line 1: '0/1'" },
        { "d\n2\n3/0\n2/1\n", "Bad pitch on line 1: '3/0'" },
        { "d\n2\n-3/2\n2/1\n", "Bad pitch on line 1: '-3/2'" },
        { "d\n2\n3/-2\n2/1\n", "Bad pitch on line 1: '3/-2'" },
        { "d\n2\n3/\n2/1\n", "Bad pitch on line 1: '3/'" },
        { "d\n2\nfifth\n2/1\n", "Bad pitch on line 1: 'fifth'" },
        // Terms that are not numbers, and long terms that are zero.
        { "d\n2\n/2\n2/1\n", "Bad pitch on line 1: '/2'" },
        { "d\n2\n+/2\n2/1\n", "Bad pitch on line 1: '+/2'" },
        { "d\n2\n3/x\n2/1\n", "Bad pitch on line 1: '3/x'" },
        { "d\n2\n3/-\n2/1\n", "Bad pitch on line 1: '3/-'" },
        { "d\n2\n0000000000000000000000000000/1\n2/1\n", "Bad pitch on line 1: '0000000000000000000000000000/1'" },
        { "d\n2\n3/0000000000000000000000000000\n2/1\n", "Bad pitch on line 1: '3/0000000000000000000000000000'" },
        { "d\n2\n-99999999999999999999999/2\n2/1\n", "Bad pitch on line 1: '-99999999999999999999999/2'" },
        { "d\n2\n  inf.   ! huge\r\n2/1\n", "Bad pitch on line 1: 'inf.   ! huge'" },
        { "d\n2\nnan.\n2/1\n", "Bad pitch on line 1: 'nan.'" },
        { "d\n2\n1.0e400\n2/1\n", "Bad pitch on line 1: '1.0e400'" },
        { "d\n2\n.\n2/1\n", "Bad pitch on line 1: '.'" },
        { "d\n1\n0.0\n", "Period must be above 0 cents" },
        { "d\n2\n100.0\n-5.0\n", "Period must be above 0 cents" },
        { "d\n1\n1/2\n", "Period must be above 0 cents" },
        { "d\n1\n0.00001\n", "Period must be above 0 cents" }, // 0.0000 as a saved tuning writes it
        { "d\n3\n100.0\n1200.0\n1200.0\n", "Pitch 2 lies outside the period" },
        { "d\n3\n-100.0\n100.0\n1200.0\n", "Pitch 1 lies outside the period" },
        { "d\n3\n100.0\n90.0\n1200.0\n", "Pitches must ascend (pitch 2)" },
        { "d\n3\n100.0\n90.0\n1300.0\n5/4\n", "Pitches must ascend (pitch 2)" },
    };
    for (const auto& c : cases)
    {
        const auto r = parseScalaScale (c.text);
        EXPECT_FALSE (r.ok) << c.text;
        EXPECT_EQ (r.error, c.message) << c.text;
    }

    // A text past the size limit is refused before it is read.
    std::string huge (core::scala_detail::kMaxTextBytes + 1, '!');
    // The text is a single long comment one byte over the limit. Had it been read, the answer
    // would be the missing description message, so this message shows that the size is checked
    // first.
    EXPECT_EQ (parseScalaScale (huge).error, "Scala file is too large (the limit is 1 MB)");
}

// The last pitch listed becomes the period and is not a degree, while degree 0 is implied. That is
// why the expected cents start with 0 and a one-pitch scale such as 3/1 has only that degree.
TEST (ScalaScale, ReadsRealWorldForms)
{
    struct Case
    {
        std::string text;
        std::string description;
        int count;
        double period;
        std::vector<double> cents; // leading degrees to check
    };
    const double fifth = 1200.0 * std::log2 (1.5);
    // A pitch with a dot is in cents, one without is a ratio. In the "exp" row "1.5e2" is
    // therefore 150 cents, but "1e3" is read as the whole number 1, that is 1/1 or 0 cents. Equal
    // neighbours are accepted, an empty first line is a valid empty description, and Latin-1 bytes
    // in a description come through unchanged. Both terms of "big ratio" are beyond a signed
    // 32-bit integer.
    const Case cases[] = {
        { scl ("12-TET in cents", equalCents (12)), "12-TET in cents", 12, 1200.0, { 0, 100, 200, 300 } },
        { scl ("CRLF", equalCents (12), "\r\n"), "CRLF", 12, 1200.0, { 0, 100, 200, 300 } },
        { "Just\t\n 7 notes ! comment\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2\n", "Just", 7, 1200.0,
          { 0, 1200.0 * std::log2 (9.0 / 8.0), 1200.0 * std::log2 (1.25), 1200.0 * std::log2 (4.0 / 3.0), fifth } },
        { "forms\n4\n100.\n100.0 ! same\n3/2 trailing words\n\t2/1\n", "forms", 4, 1200.0, { 0, 100, 100, fifth } },
        { "exp\n3\n1e3\n1.5e2\n+1200.0\n", "exp", 3, 1200.0, { 0, 0, 150 } },
        { scl ("53", equalCents (53)), "53", 53, 1200.0, { 0, 1200.0 / 53, 2400.0 / 53 } },
        { scl ("64", equalCents (64)), "64", 64, 1200.0, { 0, 1200.0 / 64 } },
        { scl ("Bohlen-Pierce", equalCents (13, 1200.0 * std::log2 (3.0))), "Bohlen-Pierce", 13, 1200.0 * std::log2 (3.0),
          { 0, 1200.0 * std::log2 (3.0) / 13 } },
        { scl ("tritave ratio", { "3/1" }), "tritave ratio", 1, 1200.0 * std::log2 (3.0), { 0 } },
        { "\n2\n600.0\n1200.0\n", "", 2, 1200.0, { 0, 600 } },
        { "  Latin-1 \xe9\xe8 name  \r\n2\n600.0\n1200.0", "Latin-1 \xe9\xe8 name", 2, 1200.0, { 0, 600 } },
        { "equal\n3\n100.0\n100.0\n1200.0\n", "equal", 3, 1200.0, { 0, 100, 100 } },
        { "big ratio\n2\n3486784401/3355443200\n2/1\n", "big ratio", 2, 1200.0, { 0, 1200.0 * std::log2 (3486784401.0 / 3355443200.0) } },
        // 3^42 x 5^6 / 2^80: both terms beyond 64 bits.
        { "long ratio\n2\n1709671705179880612640625/1208925819614629174706176\n2/1\n", "long ratio", 2, 1200.0,
          { 0, 1200.0 * (42 * std::log2 (3.0) + 6 * std::log2 (5.0) - 80) } },
        { "long period\n2\n3/2\n000000000000000000000000000000000002/0000000000000000000000000000001\n", "long period",
          2, 1200.0, { 0, 1200.0 * std::log2 (1.5) } },
        { "12 extra words\n12 notes here\n" + [] {
              // Builds the pitch lines in place, because the count line here has words after the
              // number, which scl() does not write. The description starts with a number too and
              // must not be taken for the count.
              std::string s;
              for (const auto& p : equalCents (12))
                  s += p + "\n";
              return s;
          }(),
          "12 extra words", 12, 1200.0, { 0, 100 } },
    };
    for (const auto& c : cases)
    {
        const auto r = parseScalaScale (c.text);
        // Fatal, because the fields of a refused result say nothing about the row's expected
        // values.
        ASSERT_TRUE (r.ok) << c.text << " -> " << r.error;
        EXPECT_EQ (r.description, c.description) << c.text;
        EXPECT_EQ (r.tuning.degreeCount, c.count) << c.text;
        // The fixtures write six decimals.
        EXPECT_NEAR (r.tuning.periodCents, c.period, 1e-6) << c.text;
        // A scale text names no reference pitch, so the reader supplies key 69 at 440 Hz; only a
        // keyboard map moves it.
        EXPECT_EQ (r.tuning.refKey, 69);
        EXPECT_EQ (r.tuning.refHz, 440.0);
        for (size_t k = 0; k < c.cents.size(); ++k)
            EXPECT_NEAR (r.tuning.cents[k], c.cents[k], 1e-6) << c.text << " degree " << k;
        // Slots past the degree count stay at zero, so no listed pitch, the period included, is
        // left behind in them.
        for (int k = c.count; k < 64; ++k)
            EXPECT_EQ (r.tuning.cents[static_cast<size_t> (k)], 0.0);
    }
    // A literal value for the pure fifth, independent of the log2 formula that the table above
    // shares with its own expectations.
    EXPECT_NEAR (parseScalaScale ("d\n2\n3/2\n2/1\n").tuning.cents[1], 701.955, 1e-3);
}

TEST (ScalaScale, RatioTermsOfAnyLengthKeepTheirSize)
{
    // Powers far beyond 64 bits, written out in full: the pitch is the one
    // the ratio means, to well within what a tuning file keeps (four
    // decimals of a cent).
    auto power = [] (int base, int exponent) {
        // The power is kept as decimal digits, since no built-in integer holds these values. Each
        // round multiplies the whole number by the base once.
        std::vector<int> digits { 1 }; // least significant first
        for (int e = 0; e < exponent; ++e)
        {
            int carry = 0;
            for (int& d : digits)
            {
                // Long multiplication from the lowest digit. Going from 16 to 32 with base 2: 6 *
                // 2 = 12 leaves 2 and carries 1, then 1 * 2 + 1 = 3.
                const int v = d * base + carry;
                d = v % 10;
                carry = v / 10;
            }
            // What is still carried past the top digit becomes new digits: 8 * 2 leaves 6 and
            // carries 1, which is appended to make 16.
            for (; carry > 0; carry /= 10)
                digits.push_back (carry % 10);
        }
        std::string text;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it)
            text += static_cast<char> ('0' + *it);
        return text;
    };
    struct Case
    {
        int numBase, numExp, denBase, denExp;
    };
    // In cents the rows come to about 23.46, 3.62, 0.076, 799.2 and -400.8. From the third row on
    // the terms have more than 309 digits, so they would overflow a double if converted directly.
    const Case cases[] = {
        { 3, 12, 2, 19 },    // the Pythagorean comma, small terms
        { 3, 53, 2, 84 },    // the comma of 53 fifths
        { 3, 665, 2, 1054 }, // hundreds of digits
        { 2, 3001, 3, 1893 }, // over 900 digits each
        { 2, 3000, 3, 1893 }, // the same, below 1/1
    };
    for (const auto& c : cases)
    {
        const std::string ratio = power (c.numBase, c.numExp) + "/" + power (c.denBase, c.denExp);
        // Works from the exponents, so the huge powers are never formed as doubles: 3^12 / 2^19 is
        // 1200 * (12 * log2(3) - 19), about 23.46 cents.
        const double cents = 1200.0 * (c.numExp * std::log2 ((double) c.numBase) - c.denExp * std::log2 ((double) c.denBase));
        const auto r = parseScalaScale ("long\n2\n" + ratio + "\n2/1\n");
        // With 2/1 as the period, a first pitch has to lie inside 0 to 1200 cents. The last row,
        // at about -400.8, takes the other branch and must be refused.
        if (cents > 0.0 && cents < 1200.0)
        {
            ASSERT_TRUE (r.ok) << ratio.size() << " characters: " << r.error;
            EXPECT_NEAR (r.tuning.cents[1], cents, 1e-6) << c.numBase << "^" << c.numExp << "/" << c.denBase << "^" << c.denExp;
        }
        else
        {
            EXPECT_EQ (r.error, "Pitch 1 lies outside the period") << c.numBase << "^" << c.numExp;
        }
        // As the period, too.
        const auto asPeriod = parseScalaScale ("long\n1\n" + ratio + "\n");
        // Standing alone the ratio is itself the period, so the same value now meets the rule that
        // a period is above 0 and gets that message instead.
        if (cents > 0.0)
            EXPECT_NEAR (asPeriod.tuning.periodCents, cents, 1e-6) << c.numBase << "^" << c.numExp;
        else
            EXPECT_EQ (asPeriod.error, "Period must be above 0 cents") << c.numBase << "^" << c.numExp;
    }
}

TEST (ScalaScale, LineHelpers)
{
    using namespace core::scala_detail;
    // Comment lines vanish even when indented, but blank lines stay, because the scale reader has
    // to tell a gap from the end of the list. The carriage return is kept, and the final line feed
    // leaves an empty last line.
    const auto lines = contentLines ("a\n ! c\n\n  b \r\n!x\n");
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0], "a");
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], "  b \r");
    EXPECT_EQ (lines[3], "");
    // The second argument caps the number of lines returned: three are present and two come back.
    EXPECT_EQ (contentLines ("a\nb\nc", 2).size(), 2u);

    EXPECT_EQ (firstToken ("  \t12 notes"), "12");
    EXPECT_EQ (firstToken (" \r"), "");

    // Starts at a value no text here contains, to show that a failed parse leaves the target
    // alone. A successful one stops at the first character that is not part of the number, so "
    // -4z" gives -4.
    int v = 7;
    EXPECT_FALSE (parseInt ("x", v));
    EXPECT_EQ (v, 7);
    EXPECT_TRUE (parseInt (" -4z", v));
    EXPECT_EQ (v, -4);
}

TEST (ScalaKeyboardMap, RejectsWithTheFixedMessages)
{
    const std::vector<std::string> ok12 = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" };
    // The linear map with one entry replaced, so that entry is the sole reason for the refusal.
    auto entriesWith = [&] (size_t at, const std::string& value) {
        auto e = ok12;
        e[at] = value;
        return e;
    };
    struct Case
    {
        std::string text;
        const char* message;
    };
    // Keys and the reference key must be 0 to 127, and the size must be 0 or the degree count. An
    // entry has to equal its own position, and the message gives that position counted from 0: "1"
    // in the first place is key 0. An empty last entry still counts as an entry, so it is reported
    // as non-linear and not as a map that is too short.
    const Case cases[] = {
        { "0\n0\n127\n60\n69\n440.0", "Not a .kbm file: fewer than 7 header values" },
        { "0\n0\n127\n60\n69\n440.0\n", "Bad .kbm header" }, // the final line feed makes an empty seventh line
        { "", "Not a .kbm file: fewer than 7 header values" },
        { kbm ({ "0", "0", "127", "sixty", "69", "440.0", "12" }), "Bad .kbm header" },
        { kbm ({ "0", "0", "127", "60", "69", "hz", "12" }), "Bad .kbm header" },
        { kbm ({ "0", "0", "127", "60", "69", "440.0", "?" }), "Bad .kbm header" },
        { kbm ({ "0", "0", "127", "128", "69", "440.0", "12" }), "Bad .kbm header" },
        { kbm ({ "0", "0", "127", "60", "-1", "440.0", "12" }), "Bad .kbm header" },
        { kbm ({ "0", "0", "127", "60", "69", "1e999", "12" }), "Bad .kbm header" },
        { kbm ({ "0", "0", "127", "60", "69", "0.0", "12" }), "Reference frequency must be above 0 Hz" },
        { kbm ({ "0", "0", "127", "60", "69", "-440", "12" }), "Reference frequency must be above 0 Hz" },
        { kbm ({ "7", "0", "127", "60", "69", "440.0", "12" }, ok12),
          "Keyboard map size (7) differs from the tuning (12) - only linear maps are supported" },
        { kbm ({ "-1", "0", "127", "60", "69", "440.0", "12" }),
          "Keyboard map size (-1) differs from the tuning (12) - only linear maps are supported" },
        { kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, { "0", "1", "2" }), "Keyboard map is shorter than its size" },
        { kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, entriesWith (4, "x")), "Non-linear keyboard map (key 4) - not supported" },
        { kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, entriesWith (0, "1")), "Non-linear keyboard map (key 0) - not supported" },
        { kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, entriesWith (11, "")), "Non-linear keyboard map (key 11) - not supported" },
        { kbm ({ "0", "0", "127", "60", "69", "440.0", "5" }), "Formal octave degree must be 0 or the degree count" },
    };
    for (const auto& c : cases)
    {
        // A new tuning for each row, so a change made by one refused map cannot leak into the
        // next.
        auto t = twelveTet();
        std::string error;
        EXPECT_FALSE (applyKeyboardMap (c.text, t, error)) << c.text;
        EXPECT_EQ (error, c.message) << c.text;
        // A refusal must leave the tuning as it was. Many of these maps name 60 as the middle key,
        // so a half-applied one would show up here.
        EXPECT_EQ (t.refKey, 69);
        EXPECT_EQ (t.refHz, 440.0);
    }

    auto t = twelveTet();
    std::string error;
    EXPECT_FALSE (applyKeyboardMap (std::string (core::scala_detail::kMaxTextBytes + 1, '!'), t, error));
    EXPECT_EQ (error, "Keyboard map is too large (the limit is 1 MB)");
}

TEST (ScalaKeyboardMap, MovesTheReference)
{
    const std::vector<std::string> ok12 = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" };
    struct Case
    {
        std::string text;
        int refKey;
        double refHz;
    };
    // The middle key becomes the reference key, and its frequency is worked back from the key the
    // map tunes. Key 69 at 440 Hz is nine steps of 100 cents above key 60, 0.75 of an octave, so
    // key 60 gets 440 / 2^0.75. In the fourth row key 57 at 220 Hz lies one octave below key 69,
    // which gets 440.
    const Case cases[] = {
        { kbm ({ "0", "0", "127", "60", "69", "440.0", "12" }), 60, 440.0 / std::pow (2.0, 0.75) }, // 261.6256
        { kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, ok12), 60, 440.0 / std::pow (2.0, 0.75) },
        { kbm ({ "0", "0", "127", "62", "62", "300", "0" }), 62, 300.0 },
        { kbm ({ "0", "0", "127", "69", "57", "220.0", "12" }), 69, 440.0 },
        { kbm ({ "0", "0", "127", "60", "60", "256.0", "12" }) + "trailing lines\nare ignored\n", 60, 256.0 },
        { "! CRLF\r\n0\r\n0\r\n127\r\n60\r\n69\r\n432.0\r\n12\r\n", 60, 432.0 / std::pow (2.0, 0.75) },
    };
    for (const auto& c : cases)
    {
        auto t = twelveTet();
        std::string error;
        ASSERT_TRUE (applyKeyboardMap (c.text, t, error)) << c.text << " -> " << error;
        EXPECT_EQ (t.refKey, c.refKey) << c.text;
        EXPECT_NEAR (t.refHz, c.refHz, 1e-9) << c.text;
    }

    // The reference key sounds the given frequency in a non-octave, non-12
    // scale too.
    auto bp = parseScalaScale (scl ("bp", equalCents (13, 1200.0 * std::log2 (3.0)))).tuning;
    std::string error;
    ASSERT_TRUE (applyKeyboardMap (kbm ({ "13", "0", "127", "60", "75", "500", "13" },
                                        { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" }),
                                   bp, error))
        << error;
    EXPECT_EQ (bp.refKey, 60);
    // Key 75 is 15 steps above key 60: one period of 13 steps and two more. The stored reference
    // is thus 500 / 3^(15/13), about 140.75 Hz, and playing key 75 has to lead back to 500.
    EXPECT_NEAR (bp.frequencyForKey (75), 500.0, 1e-6);
    // Thirteen steps up is exactly one period, a factor of 3 here and not 2.
    EXPECT_NEAR (bp.frequencyForKey (73), bp.refHz * 3.0, 1e-6);
}

TEST (ScalaScale, AnyTextGivesAMessageOrAUsableTuning)
{
    // Mutations of real forms: whatever comes in, the reader answers with a
    // message or with a tuning that can sound.
    const std::string seeds[] = {
        scl ("seed", equalCents (12)),
        "Just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2\n",
        kbm ({ "12", "0", "127", "60", "69", "440.0", "12" }, { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" }),
    };
    // The characters that have a meaning in either format, plus blanks, line ends and a byte that
    // is never valid UTF-8.
    const char alphabet[] = "0123456789./!-+eE x\n\r\t\xff";
    // The fixed seed and the standardised output of mt19937 give the same 3000 texts on each run,
    // so a failure can be repeated.
    std::mt19937 rng (1234);
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = seeds[static_cast<size_t> (round) % std::size (seeds)];
        const int edits = 1 + static_cast<int> (rng() % 8);
        // Erasing can empty the text; stopping then avoids taking a remainder by zero for the
        // position.
        for (int e = 0; e < edits && ! text.empty(); ++e)
        {
            const size_t at = rng() % text.size();
            // The size less one leaves out the terminating zero of the literal.
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3)
            {
                case 0: text[at] = c; break;
                case 1: text.insert (at, 1, c); break;
                default: text.erase (at, 1); break;
            }
        }

        const auto r = parseScalaScale (text);
        if (r.ok)
        {
            const auto& t = r.tuning;
            ASSERT_GE (t.degreeCount, 1) << text;
            ASSERT_LE (t.degreeCount, 64) << text;
            ASSERT_TRUE (std::isfinite (t.periodCents) && t.periodCents > 0.0) << text;
            // Neighbours may be equal but must not descend, and each degree stays strictly below
            // the period.
            for (int k = 1; k < t.degreeCount; ++k)
                ASSERT_TRUE (t.cents[k] >= t.cents[k - 1] && t.cents[k] < t.periodCents) << text;
        }
        else
        {
            ASSERT_FALSE (r.error.empty()) << text;
        }

        // Every text goes to the map reader as well, whichever seed it came from, so mutated
        // scales serve as badly wrong maps.
        auto t = twelveTet();
        std::string error;
        if (applyKeyboardMap (text, t, error))
            ASSERT_TRUE (std::isfinite (t.refHz) && t.refHz > 0.0 && t.refKey >= 0 && t.refKey <= 127) << text;
        else
            ASSERT_FALSE (error.empty()) << text;
    }
}

TEST_F (ScalaImportTest, ImportsStoresAndFindsTheSameTuningAgain)
{
    auto& lib = UserTuningLibrary::get();
    const auto text = scl ("Import Twelve, tuned to 431", equalCents (12), "\r\n");
    const auto map = kbm ({ "0", "0", "127", "60", "69", "431.0", "12" });

    // The marker shows that a successful import leaves the error text alone.
    juce::String error = "untouched";
    const int index = UserTuningLibrary::importScala (text, map, "ignored", error);
    ASSERT_GE (index, core::kNumBuiltInSystems) << error;
    EXPECT_EQ (error, "untouched");
    EXPECT_TRUE (lib.loaded);

    const auto& system = core::getMusicalSystem (index);
    EXPECT_STREQ (system.name, "Import Twelve, tuned to 431");
    // The short name is in capitals with the space dropped, cut here to seven letters: "Import T"
    // gives IMPORTT.
    EXPECT_STREQ (system.shortName, "IMPORTT");
    EXPECT_EQ (system.tuning.degreeCount, 12);
    EXPECT_EQ (system.tuning.refKey, 60);
    EXPECT_NEAR (system.tuning.frequencyForKey (69), 431.0, 1e-9);
    ASSERT_EQ (system.scales.size(), 12u); // "All" and the eleven projected scales
    EXPECT_STREQ (system.scales[1].name, "Major");

    // The tuning file and the Scala copy, with plain line feeds.
    const auto& rec = recordOf (index);
    EXPECT_EQ (rec.file.getFileName(), "Import Twelve tuned to 431.tuning.xml"); // no commas in file names
    EXPECT_EQ (rec.tuning.description, "Import Twelve, tuned to 431");
    const auto copy = UserTuningLibrary::directory().getChildFile ("Import Twelve tuned to 431.scl");
    ASSERT_TRUE (copy.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (copy.loadFileAsData (bytes));
    const std::string written (static_cast<const char*> (bytes.getData()), bytes.getSize());
    std::string expected = text;
    // The import used carriage returns, which the stored copy drops, so the expected text is the
    // input without them.
    expected.erase (std::remove (expected.begin(), expected.end(), '\r'), expected.end());
    EXPECT_EQ (written, expected);

    // The same file again: the same index, nothing written.
    const auto before = snapshot();
    // The same scale and map are recognised by the tuning they give, so no second system appears
    // and the new base name has no effect.
    EXPECT_EQ (UserTuningLibrary::importScala (text, map, "again", error), index);
    EXPECT_EQ (snapshot(), before);

    // The scale manager plays it: its tuning and its scales come along.
    core::ScaleManager manager;
    manager.setSystemIndex (index);
    EXPECT_EQ (manager.systemIndex.load(), index);
    EXPECT_EQ (manager.tuning.refKey, 60);
    EXPECT_NEAR (manager.tuning.frequencyForKey (60), 431.0 / std::pow (2.0, 0.75), 1e-9);
    // Bit n stands for degree n. 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11 set, the steps of the
    // major scale.
    EXPECT_EQ (core::seedDegreeMask (index, 0, 1), 0xAB5u); // Major on degree 0
}

TEST_F (ScalaImportTest, NamesComeFromTheDescriptionOrTheFile)
{
    struct Case
    {
        const char* description;
        const char* baseName;
        const char* name;
        const char* fileName;
    };
    // The display name and the file name are derived separately: "../../outside" stays whole as a
    // name, but its file is just "outside". A description with nothing usable left falls back to
    // the base name, then to "Imported"; a name that gives no usable file name is stored as
    // "tuning".
    const Case cases[] = {
        { "  Spaced    out  ", "file", "Spaced out", "Spaced out" },
        { "", "my scale", "my scale", "my scale" },
        { "\xc3\xa9\xc3\xa8", "\xc3\xa0 file", "file", "file" },
        { "", "\xc3\xa9\xc3\xa8", "Imported", "Imported" },
        { "../../outside", "x", "../../outside", "outside" },
        { "~", "x", "~", "tuning" },
    };
    // Raised by one cent before each import, so the first uses 1202. With equal periods the rows
    // would be the same tuning, and the import would hand back the earlier record.
    double period = 1201.0;
    for (const auto& c : cases)
    {
        juce::String error;
        const auto text = scl (c.description, equalCents (12, period += 1.0));
        const int index = UserTuningLibrary::importScala (juce::String::fromUTF8 (text.c_str()), {},
                                                          juce::String::fromUTF8 (c.baseName), error);
        ASSERT_GE (index, core::kNumBuiltInSystems) << c.description << ": " << error;
        const auto& rec = recordOf (index);
        EXPECT_EQ (rec.tuning.name, c.name);
        EXPECT_EQ (rec.file.getFileName(), juce::String (c.fileName) + ".tuning.xml") << c.description;
        EXPECT_EQ (rec.file.getParentDirectory(), UserTuningLibrary::directory());
        EXPECT_TRUE (UserTuningLibrary::directory().getChildFile (juce::String (c.fileName) + ".scl").existsAsFile());
    }
    // Searches the whole home, so a file that a path-like name had placed elsewhere below it would
    // be found.
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true))
        EXPECT_EQ (f.getParentDirectory(), UserTuningLibrary::directory()) << f.getFullPathName();
}

TEST_F (ScalaImportTest, AnExistingScalaCopyIsKept)
{
    const auto dir = UserTuningLibrary::directory();
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto copy = dir.getChildFile ("Kept Copy.scl");
    // Takes the name the import would use for its Scala copy. The tuning file must still be
    // written beside it.
    ASSERT_TRUE (copy.replaceWithText ("older text"));

    juce::String error;
    const int index = UserTuningLibrary::importScala (scl ("Kept Copy", equalCents (7, 1203.0)), {}, "x", error);
    ASSERT_GE (index, core::kNumBuiltInSystems) << error;
    EXPECT_TRUE (dir.getChildFile ("Kept Copy.tuning.xml").existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), "older text");

    // Removing the tuning takes the copy with it.
    UserTuningLibrary::get().remove (index);
    EXPECT_FALSE (copy.exists());
    EXPECT_FALSE (dir.getChildFile ("Kept Copy.tuning.xml").exists());
}

TEST_F (ScalaImportTest, ARejectionChangesNothing)
{
    // Loaded before the count and the snapshot are taken, so that anything the first load does is
    // not mistaken for an effect of a refused import.
    UserTuningLibrary::ensureLoaded();
    const int systems = core::getNumMusicalSystems();
    const auto before = snapshot();

    struct Case
    {
        std::string scl, kbm;
        const char* message;
    };
    // The last two rows pair a valid scale with a bad map: the scale alone would import, so they
    // show that nothing is stored until both have been accepted.
    const Case cases[] = {
        { "! nothing\n", "", "Not a Scala file: missing description / count" },
        { scl ("bad", { "100.0", "90.0", "1200.0" }), "", "Pitches must ascend (pitch 2)" },
        { scl ("good scale, bad map", equalCents (12, 1204.0)), "0\n0\n127\n60\n69\n440", "Not a .kbm file: fewer than 7 header values" },
        { scl ("good scale, bad map", equalCents (12, 1204.0)), kbm ({ "0", "0", "127", "60", "69", "440.0", "5" }),
          "Formal octave degree must be 0 or the degree count" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (UserTuningLibrary::importScala (c.scl, c.kbm, "base", error), -1) << c.scl;
        EXPECT_EQ (error, c.message);
    }

    juce::String error;
    const auto huge = juce::String::repeatedString ("!", (int) core::scala_detail::kMaxTextBytes + 1);
    EXPECT_EQ (UserTuningLibrary::importScala (huge, {}, "base", error), -1);
    EXPECT_EQ (error, "Scala file is too large (the limit is 1 MB)");
    // The scale has to be valid here, otherwise its own message would come back before the map's
    // size is reported.
    EXPECT_EQ (UserTuningLibrary::importScala (scl ("ok", equalCents (12, 1205.0)), huge, "base", error), -1);
    EXPECT_EQ (error, "Keyboard map is too large (the limit is 1 MB)");

    EXPECT_EQ (core::getNumMusicalSystems(), systems);
    EXPECT_EQ (snapshot(), before);
}
