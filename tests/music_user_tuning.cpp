/*
 * Exercises user tunings on two levels: the plain record, with its XML form, content hash, derived
 * names and projected modes, and the library that keeps such records as files and registers them
 * as musical systems. The record tests need no tuning folder. The library tests go through a
 * fixture that first moves HOME to a temporary folder, because the library derives its own folder
 * from there. The library is one object for the whole process, so tests either use contents that
 * no other test uses, or run their body in a child process where nothing is loaded yet. In the
 * child, the fixture's set-up and the file preparation run again before the body, and the exit
 * code carries the result back.
 */
#include "TempFolder.h"
#include "music/MusicalSystems.h"
#include "music/ScalaImport.h"
#include "music/UserSystems.h"
#include "music/UserTuning.h"
#include "music/UserTuningLibrary.h"
#include "util/SafeXml.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using core::UserTuning;
using core::UserTuningLibrary;

namespace
{
// Degrees must lie in 0..63, since the index is not checked. A degree listed twice just sets the
// same flag again.
std::array<bool, 64> flags (std::initializer_list<int> degrees)
{
    std::array<bool, 64> f {};
    for (int d : degrees)
        f[static_cast<size_t> (d)] = true;
    return f;
}

// Inverse of flags(). The result is in ascending order without duplicates, so a test can compare
// it with a sorted list whatever order the flags were set in.
std::vector<int> setDegrees (const std::array<bool, 64>& f)
{
    std::vector<int> v;
    for (int d = 0; d < 64; ++d)
        if (f[static_cast<size_t> (d)])
            v.push_back (d);
    return v;
}

UserTuning::Mode mode (const char* name, const char* shortName, std::initializer_list<int> degrees)
{
    UserTuning::Mode m;
    m.name = name;
    m.shortName = shortName;
    m.degrees = flags (degrees);
    return m;
}

// An equal tuning; the reference frequency tells the tests' tunings apart, so
// that tests sharing one process never meet each other's records.
UserTuning equalTuning (const char* name, int degrees, double refHz, double period = 1200.0)
{
    UserTuning t;
    t.name = name;
    t.shortName = UserTuning::makeShortName (name);
    // Clears all 64 slots first, so that slots from the degree count up hold 0 and not leftover
    // values.
    t.tuning.cents.fill (0.0);
    // Degree k sits at k * period / degrees: with 12 degrees and a period of 1200, degree 7 is at
    // 700. The period itself is not stored as a degree; it goes into periodCents. At most 64
    // degrees fit.
    for (int k = 0; k < degrees; ++k)
        t.tuning.cents[static_cast<size_t> (k)] = k * period / degrees;
    t.tuning.degreeCount = degrees;
    t.tuning.periodCents = period;
    t.tuning.refHz = refHz;
    return t;
}

// Where a test dereferences the result within a call, the temporary pointer lives until the end of
// that full expression, so the element outlasts the fromXml() call that reads it.
std::unique_ptr<juce::XmlElement> xml (const juce::String& text)
{
    return core::util::parseXml (text);
}

// Switches LC_NUMERIC to a locale whose decimal separator is a comma for the
// lifetime of the object. Uses an installed one when there is one, else
// builds a minimal one with the C library's locale compiler into a temporary
// folder. active() tells whether it succeeded.
class CommaLocale
{
public:
    CommaLocale()
    {
        // A null locale name only queries. The text is copied at once because the next setlocale()
        // call may overwrite the buffer it points to.
        const char* current = std::setlocale (LC_NUMERIC, nullptr);
        saved = current != nullptr ? current : "C";
        // Stops at the first name that gives a comma. A locale that is installed but has another
        // separator stays set until a later attempt or the destructor replaces it, which is why
        // the old name had to be saved before this loop.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
            if (trySet (name))
                return;

        folder = makeUniqueTempFolder ("halcyra-locale");
        if (! folder.createDirectory().wasOk())
            return;
        const auto def = folder.getChildFile ("comma.def");
        def.replaceWithText ("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        // The single quotes keep a path with spaces as one argument. The -c option makes localedef
        // write its output in spite of warnings, which a minimal definition with only LC_NUMERIC
        // can cause.
        const auto command = "localedef -c -i '" + def.getFullPathName() + "' '" + folder.getChildFile ("xx_COMMA").getFullPathName()
                           + "' >/dev/null 2>&1";
        // Only -1, meaning that no shell process could be run, ends the attempt here. A non-zero
        // exit status does not, as localedef also returns one after mere warnings; whether the
        // locale is usable is decided by trySet() below.
        if (std::system (command.toRawUTF8()) != -1)
        {
            // LOCPATH has to point at the folder before trySet(), because setlocale() looks it up
            // when it searches for the locale. The old value is copied before setenv(), which may
            // invalidate the pointer from getenv(), and an unset variable is remembered apart from
            // an empty one.
            const char* old = std::getenv ("LOCPATH");
            savedLocPath = old != nullptr ? old : "";
            hadLocPath = old != nullptr;
            setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
            changedLocPath = true;
            trySet ("xx_COMMA");
        }
    }

    ~CommaLocale()
    {
        // Done without a condition, since a failed search may also have changed the locale. It
        // comes before the folder is deleted, so that the process has left the temporary locale by
        // then.
        std::setlocale (LC_NUMERIC, saved.c_str());
        if (changedLocPath)
        {
            if (hadLocPath)
                setenv ("LOCPATH", savedLocPath.c_str(), 1);
            else
                unsetenv ("LOCPATH");
        }
        // The path is empty when an installed locale was found, as no folder was made then.
        if (folder.getFullPathName().isNotEmpty())
            folder.deleteRecursively();
    }

    bool active() const { return on; }

private:
    bool trySet (const char* name)
    {
        if (std::setlocale (LC_NUMERIC, name) == nullptr)
            return false;
        // A successful setlocale() does not prove that the separator is a comma, so the active
        // conventions are asked. The last attempt that could set its locale decides what active()
        // returns.
        on = std::localeconv()->decimal_point[0] == ',';
        return on;
    }

    // Holds what the destructor has to put back. The flags tell whether LOCPATH was touched at all
    // and whether it existed before.
    std::string saved, savedLocPath;
    bool hadLocPath = false, changedLocPath = false, on = false;
    juce::File folder;
};

// Points HOME at a fresh temporary folder, so the tuning library's folder
// (under the application-data folder) is a private one.
class TuningHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before any use of the library's directory. The two checks below are fatal, and
        // a fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on to
        // write into the user's real tuning folder.
        scopedHome = std::make_unique<ScopedTempHome>();
        home = scopedHome->home;
        ASSERT_TRUE (home.isDirectory());
        ASSERT_TRUE (UserTuningLibrary::directory().isAChildOf (home));
    }

    // Releases the folder here and not only in the fixture's destructor: a child process calls
    // TearDown() by hand and then exits, and std::exit() does not destroy the fixture.
    void TearDown() override { scopedHome.reset(); }

    static void writeFile (const juce::String& name, const juce::String& text)
    {
        // A failing ASSERT leaves only this helper; the failure is recorded but the calling test
        // carries on. The name may contain a subfolder, which the caller creates beforehand.
        const auto dir = UserTuningLibrary::directory();
        ASSERT_TRUE (dir.createDirectory().wasOk());
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText (text));
    }

    // Every file under HOME, by path relative to the tuning folder.
    juce::StringArray filesUnderHome() const
    {
        // Searches the whole of HOME, so a file written outside the tuning folder shows up as a
        // path with "..". The sort is case-sensitive, and lists to be compared with this one must
        // be sorted the same way.
        juce::StringArray names;
        for (const auto& f : home.findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (UserTuningLibrary::directory()));
        names.sort (false);
        return names;
    }

    std::unique_ptr<ScopedTempHome> scopedHome;
    juce::File home;
};

// Ends a child process: its failures go to standard error, where the parent
// shows them, and the exit code says whether there were any.
[[noreturn]] void exitWithChildResult()
{
    // Failures recorded in a child do not reach the parent's own results, so they are printed and
    // turned into the exit code. An ASSERT in the body leaves only the lambda that the macro wraps
    // around it, so control still arrives here and the failure is counted.
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        const auto& part = result->GetTestPartResult (i);
        if (part.failed())
            std::fprintf (stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                          part.line_number(), part.message());
    }
    std::fflush (stderr);
    // EXPECT_EXIT accepts only code 0. Its pattern for standard error is empty and matches
    // anything, so the code alone decides.
    std::exit (result->Failed() ? 1 : 0);
}

// Library tests that need a fresh process (the library loads its folder once
// per process, and the registry's indices start at 11 only in a fresh one)
// run their body in a child: the test binary again, running just this test
// (its set-up included, before the body; its tear-down after it, as the child
// ends without returning).
#define IN_FRESH_PROCESS(...)                                                                           \
    do                                                                                                  \
    {                                                                                                   \
        GTEST_FLAG_SET (death_test_style, "threadsafe");                                                \
        auto freshBody = [&] __VA_ARGS__;                                                               \
        EXPECT_EXIT ((freshBody(), TearDown(), exitWithChildResult()), ::testing::ExitedWithCode (0), ""); \
    } while (false)
} // namespace

// Fills a record with awkward values, checks the XML attributes as text, then parses that text
// again and compares the fields. The comma locale covers writing, reading and the Scala parser,
// since a number conversion that follows the locale would break on the decimal point.
TEST (UserTuningRecord, RoundTripKeepsFourDecimalsUnderACommaLocale)
{
    UserTuning t;
    // Ampersand, quotes and angle brackets have to be escaped in an XML attribute; the tab and the
    // control character in the description test the same for characters an attribute would
    // otherwise lose.
    t.name = "Seven & \"Quoted\" <Pyth>";
    t.shortName = "SEVEN";
    t.description = "line one\tand\x01 more";
    t.tuning.cents.fill (0.0);
    // Two values have more than four decimals: 294.13500004 is written as 294.1350 and 498.04496
    // as 498.0450. What is read back is therefore the rounded value, not the original one.
    const double cents[] = { 0.0, 90.225, 203.91, 294.13500004, 407.82, 498.04496, 611.73 };
    for (int k = 0; k < 7; ++k)
        t.tuning.cents[static_cast<size_t> (k)] = cents[k];
    t.tuning.cents[7] = 999.0; // beyond the degree count: not part of the tuning
    t.tuning.degreeCount = 7;
    t.tuning.periodCents = 1198.5;
    t.tuning.refKey = 60;
    t.tuning.refHz = 261.6255653;
    t.modes = { mode ("All", "All", { 0, 1, 2, 3, 4, 5, 6 }), mode ("Odd", "O", { 1, 3, 5, 9, 40 }), mode ("None", "N", {}) };

    // Has to stay in scope to the end of the test, as its destructor restores the locale. Without
    // a comma locale the checks still run, only in the current one.
    const CommaLocale comma;
    if (! comma.active())
        std::printf ("note: no comma locale could be set up; checking the texts in the current locale\n");

    const auto e = t.toXml();
    ASSERT_NE (e, nullptr);
    // The order of the attributes is part of what is checked, so adding or moving one in toXml()
    // fails here.
    const char* order[] = { "name", "shortName", "description", "period", "refKey", "refHz", "degrees" };
    ASSERT_EQ (e->getNumAttributes(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (e->getAttributeName (i), order[i]);
    EXPECT_EQ (e->getStringAttribute ("period"), "1198.5000");
    EXPECT_EQ (e->getStringAttribute ("refKey"), "60");
    EXPECT_EQ (e->getStringAttribute ("refHz"), "261.6256");
    EXPECT_EQ (e->getStringAttribute ("degrees"), "0.0000,90.2250,203.9100,294.1350,407.8200,498.0450,611.7300");
    ASSERT_EQ (e->getNumChildElements(), 3);
    EXPECT_EQ (e->getChildElement (1)->getStringAttribute ("degrees"), "1,3,5"); // 9 and 40 lie beyond 7 degrees
    // A mode without degrees keeps its place and has an empty list; it is not dropped.
    EXPECT_EQ (e->getChildElement (2)->getStringAttribute ("degrees"), "");

    // Through text and back, as a tuning file or a state document carries it.
    const auto back = xml (e->toString());
    ASSERT_NE (back, nullptr);
    UserTuning r;
    ASSERT_TRUE (UserTuning::fromXml (*back, r));
    EXPECT_EQ (r.name, t.name);
    EXPECT_EQ (r.shortName, t.shortName);
    EXPECT_EQ (r.description, t.description);
    EXPECT_EQ (r.tuning.degreeCount, 7);
    EXPECT_EQ (r.tuning.periodCents, 1198.5);
    EXPECT_EQ (r.tuning.refKey, 60);
    EXPECT_EQ (r.tuning.refHz, 261.6256);
    const double expected[] = { 0.0, 90.225, 203.91, 294.135, 407.82, 498.045, 611.73 };
    // Looks at all 64 slots: slot 7 held 999.0 in the original but lies beyond the degree count,
    // so it has to come back as 0.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ (r.tuning.cents[static_cast<size_t> (k)], k < 7 ? expected[k] : 0.0) << k;
    ASSERT_EQ (r.modes.size(), 3u);
    EXPECT_EQ (r.modes[1].name, "Odd");
    EXPECT_EQ (setDegrees (r.modes[1].degrees), (std::vector<int> { 1, 3, 5 }));
    EXPECT_TRUE (setDegrees (r.modes[2].degrees).empty());
    // The hashes agree although some numbers differ in their last digits, because the hash is
    // taken from the four-decimal texts.
    EXPECT_EQ (r.contentHash(), t.contentHash());

    // The Scala reader's numbers do not follow the locale either.
    const auto scale = core::parseScalaScale ("d\n2\n701.955\n1200.0\n");
    ASSERT_TRUE (scale.ok) << scale.error;
    EXPECT_EQ (scale.tuning.cents[1], 701.955);
}

// A table of small documents, each run against an output record with marker values, shows which
// input is mended and which is refused. After it come the limits of 64 degrees and 16 modes.
TEST (UserTuningRecord, FromXmlAbsorbsOdditiesAndRefusesWhatCannotPlay)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::vector<double> cents; // when ok
        double period;
    };
    // Blank list entries are dropped, but text that is not a number counts as a degree at 0:
    // '0,abc,1e2' gives 0, 0, 100. The tag is matched without regard to case. A missing refHz
    // takes the default, while an empty one is refused, and so is a list with nothing but blanks.
    const Case cases[] = {
        { "<usertuning name='n' degrees='0,  100  ,, 200'/>", true, { 0, 100, 200 }, 1200 },
        { "<UserTuning degrees='0,abc,1e2' period='700'/>", true, { 0, 0, 100 }, 700 },
        { "<UserTuning degrees=' , ,'/>", false, {}, 0 },
        { "<UserTuning/>", false, {}, 0 },
        { "<UserTuning degrees='0' period='0'/>", false, {}, 0 },
        { "<UserTuning degrees='0' period='-1200'/>", false, {}, 0 },
        { "<UserTuning degrees='0' refHz='-1'/>", false, {}, 0 },
        { "<UserTuning degrees='0' refHz=''/>", false, {}, 0 },
        { "<UserTuning degrees='0' period='inf'/>", false, {}, 0 },
        { "<UserTuning degrees='0' refHz='1e999'/>", false, {}, 0 },
        { "<UserTuning degrees='0' period='nan'/>", false, {}, 0 },
        // Positive, but written with four decimals it would read as 0.
        { "<UserTuning degrees='0' period='0.000012'/>", false, {}, 0 },
        { "<UserTuning degrees='0' refHz='0.00004'/>", false, {}, 0 },
        { "<UserTuning degrees='0' period='0.0001'/>", true, { 0 }, 0.0001 },
        { "<UserTuning degrees='0,nan'/>", false, {}, 0 },
        { "<UserTuning degrees='0,1e400'/>", false, {}, 0 },
        { "<UserTuning degrees='0' refKey='128'/>", false, {}, 0 },
        { "<UserTuning degrees='0' refKey='-1'/>", false, {}, 0 },
        { "<Tuning degrees='0,100'/>", false, {}, 0 },
    };
    for (const auto& c : cases)
    {
        const auto e = xml (c.text);
        ASSERT_NE (e, nullptr) << c.text;
        UserTuning out;
        // Marker values: a refused document must leave the output as it was, so fromXml() may not
        // fill it in before all checks have passed.
        out.name = "untouched";
        out.tuning.degreeCount = 5;
        EXPECT_EQ (UserTuning::fromXml (*e, out), c.ok) << c.text;
        if (! c.ok)
        {
            EXPECT_EQ (out.name, "untouched") << c.text;
            EXPECT_EQ (out.tuning.degreeCount, 5) << c.text;
            continue;
        }
        ASSERT_EQ (out.tuning.degreeCount, (int) c.cents.size()) << c.text;
        for (size_t k = 0; k < c.cents.size(); ++k)
            EXPECT_EQ (out.tuning.cents[k], c.cents[k]) << c.text;
        EXPECT_EQ (out.tuning.periodCents, c.period) << c.text;
        // No accepted row gives a reference, so these are the defaults: key 69 at 440 Hz.
        EXPECT_EQ (out.tuning.refKey, 69);
        EXPECT_EQ (out.tuning.refHz, 440.0);
    }

    // Builds 65 degrees, 0 to 640 in steps of 10. That is one too many and the whole document is
    // refused, not shortened. Cutting the text at its last comma leaves 64, which is accepted.
    juce::String many;
    for (int i = 0; i < 65; ++i)
        many << (i > 0 ? "," : "") << i * 10;
    UserTuning out;
    EXPECT_FALSE (UserTuning::fromXml (*xml ("<UserTuning degrees='" + many + "'/>"), out));
    EXPECT_TRUE (UserTuning::fromXml (*xml ("<UserTuning degrees='" + many.upToLastOccurrenceOf (",", false, false) + "'/>"), out));
    EXPECT_EQ (out.tuning.degreeCount, 64);

    // Names default; modes keep only degrees 0..63 and at most sixteen of
    // them; foreign children are ignored.
    juce::String text = "<UserTuning degrees='0,100,200,300,400,500,600,700' refKey=' 60x'><Other/>"
                        "<mode name='m' degrees='0, 4,99,-1,7'/>";
    // With the lower-case mode above, this makes seventeen modes. The last one, m16, is the one
    // left out, so index 15 holds m15.
    for (int i = 1; i < 17; ++i)
        text << "<Mode name='m" << i << "' shortName='s' degrees='" << i % 8 << "'/>";
    text << "</UserTuning>";
    ASSERT_TRUE (UserTuning::fromXml (*xml (text), out));
    EXPECT_EQ (out.name, "Untitled");
    // Derived from the default name: "Untitled" in capitals, cut to seven characters.
    EXPECT_EQ (out.shortName, "UNTITLE");
    // The text ' 60x' is read up to its first character that is not a digit, after the leading
    // space.
    EXPECT_EQ (out.tuning.refKey, 60);
    ASSERT_EQ (out.modes.size(), 16u);
    // Of '0, 4,99,-1,7' the entries 99 and -1 fall outside the range and are skipped; the rest of
    // the mode is kept.
    EXPECT_EQ (setDegrees (out.modes[0].degrees), (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (out.modes[0].shortName, "");
    EXPECT_EQ (out.modes[15].name, "m15");
}

TEST (UserTuningRecord, ContentHashSeesOnlyTheTuning)
{
    // The documented layout: five texts, each closed by 0x1f, through FNV-1a
    // from a fixed start.
    UserTuning one;
    // The remaining fields keep their defaults, which the texts below spell out: period 1200, key
    // 69 and 440 Hz.
    one.tuning.cents.fill (0.0);
    one.tuning.degreeCount = 1;
    uint64_t expected = 0x14650fb0739d0383ull;
    // The order is degree count, cents, period, reference key, reference frequency. The literals
    // are split after each separator because a hex escape takes in all hex digits that follow:
    // "\x1f0" would be read as one number.
    for (unsigned char b : std::string ("1\x1f" "0.0000\x1f" "1200.0000\x1f" "69\x1f" "440.0000\x1f"))
        expected = (expected ^ b) * 0x100000001b3ull;
    EXPECT_EQ (one.contentHash(), expected);

    // Copies of this base differ in one respect each, so a failing check points to the field
    // concerned.
    const UserTuning base = equalTuning ("Base", 12, 440.0);
    auto renamed = base;
    renamed.name = "Other";
    renamed.description = "text";
    renamed.modes = { mode ("All", "All", { 0 }) };
    EXPECT_EQ (renamed.contentHash(), base.contentHash());

    auto same = base;
    // 100.00004 is written as 100.0000, the same as the base value. The change to 100.0001 further
    // down is the smallest step that the text can show.
    same.tuning.cents[1] = 100.00004; // the same four-decimal text
    same.tuning.cents[20] = 5.0;      // beyond the degree count
    EXPECT_EQ (same.contentHash(), base.contentHash());

    auto cent = base;
    cent.tuning.cents[1] = 100.0001;
    auto period = base;
    period.tuning.periodCents = 1200.0001;
    auto key = base;
    key.tuning.refKey = 70;
    auto hz = base;
    hz.tuning.refHz = 440.0001;
    auto count = base;
    // Drops the last degree, at 1100 cents, and leaves the array as it is, so only the count
    // decides how much of it is hashed.
    count.tuning.degreeCount = 11;
    for (const auto* t : { &cent, &period, &key, &hz, &count })
        EXPECT_NE (t->contentHash(), base.contentHash());
}

TEST (UserTuningRecord, NamesAndShortNames)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // Letters and digits are kept, put in capitals and cut to seven characters, and other
    // characters are skipped; "USER" stands in when nothing is left. Letters beyond ASCII count
    // too, so the second row begins with a capital umlaut. Its literal is split because B is a hex
    // digit and would join the escape.
    const Case shortNames[] = {
        { "Bohlen-Pierce 13", "BOHLENP" }, { "\xc3\xa4 b 9", "\xc3\x84" "B9" }, { "--", "USER" },
        { "", "USER" },                    { "ab", "AB" },                       { "\xce\xb1\xce\xb2!", "\xce\x91\xce\x92" },
    };
    for (const auto& c : shortNames)
        EXPECT_EQ (UserTuning::makeShortName (juce::String::fromUTF8 (c.input)), juce::String::fromUTF8 (c.expected)) << c.input;

    const Case asciiNames[] = {
        { "  two   words  ", "two words" },
        { "R\xc3\xa9 x", "R x" },
        { "\xc3\xa9\xc3\xa8", "" },
        { "tab\there", "tabhere" },
        { "01234567890123456789012345678901234567890123456789", "0123456789012345678901234567890123456789" },
    };
    for (const auto& c : asciiNames)
        EXPECT_EQ (UserTuning::asciiName (juce::String::fromUTF8 (c.input)), c.expected) << c.input;

    const double values[] = { 440.0, 90.225, -5.0 };
    EXPECT_EQ (UserTuning::joinDoubles (values, 3), "440.0000,90.2250,-5.0000");
    // A count of zero or below gives an empty text and reads no element.
    EXPECT_EQ (UserTuning::joinDoubles (values, 0), "");
    EXPECT_EQ (UserTuning::joinDoubles (values, -1), "");
}

TEST (UserTuningRecord, ProjectedModesFollowTheDegrees)
{
    auto names = [] (const std::vector<UserTuning::Mode>& modes) {
        std::vector<std::string> v;
        for (const auto& m : modes)
            v.push_back (m.name.toStdString());
        return v;
    };

    // Twelve equal degrees match the twelve semitones exactly, so the full set of modes appears,
    // in this fixed order.
    const auto tet = UserTuning::projectWesternModes (equalTuning ("t", 12, 440).tuning);
    EXPECT_EQ (names (tet), (std::vector<std::string> { "All", "Major", "Minor", "Pentatonic", "Pentatonic Min", "Dorian",
                                                         "Mixolydian", "Lydian", "Phrygian", "Blues", "Harmonic Minor",
                                                         "Whole Tone" }));
    EXPECT_EQ (setDegrees (tet[1].degrees), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (tet[1].shortName, "Maj");

    // The degrees lie at 0, 240, 480, 720 and 960. Major keeps 0, 500 (20 cents from 480) and 700
    // (20 from 720), while 200 is 40 from 240 and has no partner, which gives degrees 0, 2, 3.
    // Minor would give the same three, and a mode whose degrees repeat an earlier one is left out.
    const auto five = UserTuning::projectWesternModes (equalTuning ("f", 5, 440).tuning);
    ASSERT_EQ (names (five), (std::vector<std::string> { "All", "Major", "Pentatonic", "Whole Tone" }));
    EXPECT_EQ (setDegrees (five[0].degrees), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ (setDegrees (five[1].degrees), (std::vector<int> { 0, 2, 3 }));
    EXPECT_EQ (setDegrees (five[2].degrees), (std::vector<int> { 0, 3 }));
    EXPECT_EQ (setDegrees (five[3].degrees), (std::vector<int> { 0 }));

    // A period of 1900 is too far from an octave for Western modes. With a single degree, each
    // projection would be just that degree, the same as "All".
    EXPECT_EQ (names (UserTuning::projectWesternModes (equalTuning ("w", 13, 440, 1900).tuning)), (std::vector<std::string> { "All" }));
    EXPECT_EQ (names (UserTuning::projectWesternModes (equalTuning ("o", 1, 440).tuning)), (std::vector<std::string> { "All" }));
    auto near = equalTuning ("n", 12, 440).tuning; // degrees at k x 100 whatever the period
    near.periodCents = 1250.0;
    // The period may be up to 50 cents above 1200: 1250.0 still gives all twelve modes, 1250.001
    // only "All". Below, 1149.999 is already too far.
    EXPECT_EQ (UserTuning::projectWesternModes (near).size(), 12u);
    near.periodCents = 1250.001;
    EXPECT_EQ (UserTuning::projectWesternModes (near).size(), 1u);
    near.periodCents = 1149.999;
    EXPECT_EQ (UserTuning::projectWesternModes (near).size(), 1u);

    // No wrap across the period: 1190 cents is not near semitone 0 (nor 11),
    // and of two degrees equally near a semitone the lower one wins.
    auto t = equalTuning ("x", 7, 440).tuning;
    // The degree at 1190 is 90 cents from the seventh Major note at 1100, so degree 6 is missing
    // from the result.
    const double cents[] = { 0, 200, 400, 500, 700, 900, 1190 };
    for (int k = 0; k < 7; ++k)
        t.cents[static_cast<size_t> (k)] = cents[k];
    EXPECT_EQ (setDegrees (UserTuning::projectWesternModes (t)[1].degrees), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    auto tie = equalTuning ("y", 3, 440).tuning;
    // Both degrees are 20 cents from the Major note at 200, and only degree 1 may be taken for it.
    tie.cents[1] = 180.0;
    tie.cents[2] = 220.0;
    EXPECT_EQ (setDegrees (UserTuning::projectWesternModes (tie)[1].degrees), (std::vector<int> { 0, 1 }));
    auto far = equalTuning ("z", 3, 440).tuning; // exactly 35 cents off is too far
    // 235 is 35 above the note at 200, and 365 is 35 below the one at 400, so only degree 0 is
    // left.
    far.cents[1] = 235.0;
    far.cents[2] = 365.0;
    EXPECT_EQ (setDegrees (UserTuning::projectWesternModes (far)[1].degrees), (std::vector<int> { 0 }));
}

// Takes one tuning through its whole life in the library: registered, met again, extended with
// modes, removed, restored and filled up to the mode limit. Each stage builds on the record and
// file left by the one before, so the order matters.
TEST_F (TuningHome, LibraryRegistersFindsMergesHidesAndShowsAgain)
{
    auto& lib = UserTuningLibrary::get();
    // The unusual frequency makes the content unique in this process. A tuning with the same
    // content from another test would already have an index, and ensure() would return that one.
    auto t = equalTuning ("Lib Cycle", 12, 431.5);
    t.modes = { mode ("All", "All", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }), mode ("Fifths", "5th", { 0, 7 }) };

    const int index = lib.ensure (t);
    ASSERT_GE (index, core::kNumBuiltInSystems);
    const auto file = UserTuningLibrary::directory().getChildFile ("Lib Cycle.tuning.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto written = file.loadFileAsString();
    EXPECT_TRUE (written.startsWith ("<?xml")) << written;
    EXPECT_TRUE (written.contains ("\r\n"));
    UserTuning stored;
    ASSERT_TRUE (UserTuning::fromXml (*core::util::readXmlFile (file), stored));
    EXPECT_EQ (stored.contentHash(), t.contentHash());
    EXPECT_EQ (stored.modes.size(), 2u);
    EXPECT_STREQ (core::getMusicalSystem (index).name, "Lib Cycle");
    EXPECT_EQ (core::getMusicalSystem (index).scales.size(), 2u);
    EXPECT_EQ (core::getMusicalSystem (index).tuning.refHz, 431.5);

    // The same content under another name is the same tuning: same index,
    // nothing written.
    const auto old = juce::Time (2001, 0, 1, 0, 0);
    // The date far in the past makes a rewrite visible: saving the file again would replace it
    // with the present time. The month argument counts from 0, so this is the first of January.
    ASSERT_TRUE (file.setLastModificationTime (old));
    auto renamed = t;
    renamed.name = "Something Else";
    renamed.description = "from a state";
    EXPECT_EQ (lib.ensure (renamed), index);
    EXPECT_EQ (file.getLastModificationTime(), old);
    EXPECT_FALSE (UserTuningLibrary::directory().getChildFile ("Something Else.tuning.xml").exists());

    // New mode names are merged (and saved); a known name is not added again
    // even with other degrees.
    auto more = t;
    // "Fifths" is known, so its stored degrees 0 and 7 win over the 0 and 5 given here; only
    // "Triad" is appended, as the third mode. The running system gains it as well as the file.
    more.modes = { mode ("Fifths", "5th", { 0, 5 }), mode ("Triad", "3", { 0, 4, 7 }) };
    EXPECT_EQ (lib.ensure (more), index);
    ASSERT_TRUE (UserTuning::fromXml (*core::util::readXmlFile (file), stored));
    ASSERT_EQ (stored.modes.size(), 3u);
    EXPECT_EQ (stored.modes[1].name, "Fifths");
    EXPECT_EQ (setDegrees (stored.modes[1].degrees), (std::vector<int> { 0, 7 }));
    EXPECT_EQ (stored.modes[2].name, "Triad");
    ASSERT_EQ (core::getMusicalSystem (index).scales.size(), 3u);
    EXPECT_STREQ (core::getMusicalSystem (index).scales[2].name, "Triad");

    // Removing hides the system (its index still resolves) and deletes the
    // file and its Scala copy; removing again changes nothing.
    const auto scl = UserTuningLibrary::directory().getChildFile ("Lib Cycle.scl");
    // The text is no real Scala data; the copy is found by its name alone, "Lib Cycle.scl" beside
    // "Lib Cycle.tuning.xml".
    ASSERT_TRUE (scl.replaceWithText ("copy"));
    EXPECT_EQ (UserTuningLibrary::scalaCopyOf (file), scl);
    lib.remove (index);
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (scl.exists());
    const auto visible = lib.visibleIndices();
    EXPECT_EQ (std::count (visible.begin(), visible.end(), index), 0);
    // The entry outlives the removal and is only marked hidden. Indices are never handed back, so
    // whoever still holds this one reads the same system as before.
    ASSERT_NE (core::getUserSystemEntry (index), nullptr);
    EXPECT_TRUE (core::getUserSystemEntry (index)->hidden.load());
    EXPECT_STREQ (core::getMusicalSystem (index).name, "Lib Cycle");
    // None of these may have an effect: a system that is already hidden, a built-in one, and an
    // index far beyond the registry.
    lib.remove (index);
    lib.remove (3);
    lib.remove (1 << 20);

    // A state that still uses the deleted tuning carries it.
    const auto carried = lib.tuningXmlFor (index);
    ASSERT_NE (carried, nullptr);
    ASSERT_TRUE (UserTuning::fromXml (*carried, stored));
    EXPECT_EQ (stored.name, "Lib Cycle");
    EXPECT_EQ (stored.contentHash(), t.contentHash());
    EXPECT_EQ (stored.modes.size(), 3u);
    EXPECT_EQ (lib.tuningXmlFor (3), nullptr);
    EXPECT_EQ (lib.tuningXmlFor (-1), nullptr);
    EXPECT_EQ (lib.tuningXmlFor (1 << 20), nullptr);

    // Met again (a state that uses it): same index, visible, and written
    // again so it is there at the next start.
    EXPECT_EQ (lib.ensure (renamed), index);
    EXPECT_FALSE (core::getUserSystemEntry (index)->hidden.load());
    const auto again = lib.visibleIndices();
    EXPECT_EQ (std::count (again.begin(), again.end(), index), 1);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (UserTuning::fromXml (*core::util::readXmlFile (file), stored));
    EXPECT_EQ (stored.name, "Lib Cycle");
    EXPECT_EQ (stored.modes.size(), 3u);

    // Sixteen modes at most, in the record and the system alike.
    auto* rec = &lib.records.back();
    for (auto& r : lib.records)
        if (r.systemIndex == index)
            rec = &r;
    // Three modes are present, so thirteen more reach the limit of sixteen. They all have the same
    // name and are still accepted: the check for known names is not made by addModeToRec().
    for (int i = 3; i < 16; ++i)
        EXPECT_TRUE (lib.addModeToRec (*rec, mode ("extra", "x", { 0 })));
    EXPECT_FALSE (lib.addModeToRec (*rec, mode ("seventeenth", "x", { 0 })));
    EXPECT_EQ (rec->tuning.modes.size(), 16u);
    EXPECT_EQ (core::getMusicalSystem (index).scales.size(), 16u);
    EXPECT_TRUE (lib.save (*rec));
    ASSERT_TRUE (UserTuning::fromXml (*core::util::readXmlFile (file), stored));
    EXPECT_EQ (stored.modes.size(), 16u);
}

// Registers tunings with names that are risky as paths and compares the resulting file names, then
// lists everything under HOME to show that no other file appeared.
TEST_F (TuningHome, FileNamesNeverLeaveTheTuningFolder)
{
    auto& lib = UserTuningLibrary::get();
    // The control character is written as an octal escape, which ends after three digits; a hex
    // escape would take in the letter c after it.
    const char* names[] = { "../../escape", "/etc/passwd", "..\\..\\win", "~", "~root", ".hidden", "a\nb\001c",
                            "   ", "<>:|?*", "<>:|?*" };
    // Separators, leading dots, tildes and control characters are removed. If nothing is left, the
    // name is "tuning", and a name already taken gets a number from 2 up. The numbers here depend
    // on the order of the list: "~" comes first and gets the plain name.
    const char* expected[] = { "escape", "etcpasswd", "win", "tuning", "root", "hidden", "abc", "tuning 2", "tuning 3",
                               "tuning 4" };
    double hz = 300.25;
    for (size_t i = 0; i < std::size (names); ++i)
    {
        // The frequency rises with each name so that every content is new. With equal contents,
        // ensure() would return the first index and write no further file.
        auto t = equalTuning ("", 12, hz += 1.0);
        t.name = juce::String::fromUTF8 (names[i]);
        const int index = lib.ensure (t);
        ASSERT_GE (index, core::kNumBuiltInSystems) << names[i];
        const auto& rec = *std::find_if (lib.records.begin(), lib.records.end(),
                                         [index] (const UserTuningLibrary::Rec& r) { return r.systemIndex == index; });
        EXPECT_EQ (rec.file.getParentDirectory(), UserTuningLibrary::directory()) << names[i];
        EXPECT_EQ (rec.file.getFileName(), juce::String (expected[i]) + ".tuning.xml") << names[i];
        EXPECT_TRUE (rec.file.existsAsFile()) << names[i];
    }

    juce::StringArray expectedFiles;
    for (const char* e : expected)
        expectedFiles.add (juce::String (e) + ".tuning.xml");
    expectedFiles.sort (false);
    // Comparing the complete lists also catches files left behind by a write, not just files in
    // the wrong place.
    EXPECT_EQ (filesUnderHome(), expectedFiles);
    // A tilde taken as a relative path would end up in the working directory, which the search of
    // HOME does not cover.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("./~.tuning.xml").exists());
}

TEST_F (TuningHome, WritesReportFailure)
{
    // A plain file where the folder should be: no folder can be made, so no
    // tuning file can be written (whatever the user's rights). The tuning is
    // still registered and usable, and saving says it failed.
    const auto dir = UserTuningLibrary::directory();
    // Only the parent is created, so that the folder's own path is still free for the plain file.
    ASSERT_TRUE (dir.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (dir.replaceWithText ("in the way"));

    auto& lib = UserTuningLibrary::get();
    const int index = lib.ensure (equalTuning ("Blocked", 12, 377.75));
    ASSERT_GE (index, core::kNumBuiltInSystems);
    EXPECT_EQ (core::getMusicalSystem (index).tuning.refHz, 377.75);
    // The record just added is the last one, which the next check confirms. Its file path is set
    // although nothing could be written there, and that is what allows saving it later.
    const auto& rec = lib.records.back();
    ASSERT_EQ (rec.systemIndex, index);
    EXPECT_FALSE (rec.file.exists());
    EXPECT_FALSE (lib.save (rec));

    // With the obstacle gone the same record can be saved, and save() creates the missing folder
    // by itself.
    ASSERT_TRUE (dir.deleteFile());
    EXPECT_TRUE (lib.save (rec));
    EXPECT_TRUE (rec.file.existsAsFile());

    // A copy, so the library's own record keeps its path. Without a file there is nowhere to
    // write, and save() returns false.
    UserTuningLibrary::Rec noFile = rec;
    noFile.file = juce::File();
    EXPECT_FALSE (lib.save (noFile));
}

TEST_F (TuningHome, LoadingReadsTheFolderOnceInSortedOrderAndSkipsBadFiles)
{
    // %N and %H are replaced for each file. The degrees are the same each time, so the frequency
    // is what makes the contents differ.
    const juce::String valid = "<UserTuning name='%N' degrees='0,150,300,450,600,750,900,1050' refHz='%H'>"
                               "<Mode name='Own' shortName='O' degrees='0,2,4'/></UserTuning>";
    // Sorted without regard to case: a before B (a plain byte order would put
    // B first).
    writeFile ("B.tuning.xml", valid.replace ("%N", "Bee").replace ("%H", "441"));
    // Without modes: registered with the projected ones and rewritten.
    writeFile ("a.tuning.xml", "<?xml version='1.0'?><UserTuning name='Ay' degrees='0,100,200,300,400,500,600,700,800,"
                               "900,1000,1100' refHz='442'/>");
    // Opens 200000 elements without closing any. A parser that calls itself for each level would
    // run out of stack here.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<UserTuning degrees='0'>";
    // Covers document types and entities, refused values, cut-off or empty text and broken
    // encodings. Each must be skipped on its own, without keeping the good files in the same
    // folder from loading.
    const std::string hostile[] = {
        "<?xml version='1.0'?><!DOCTYPE u [<!ENTITY x '&x;&x;'>]><UserTuning name='&x;' degrees='0'/>",
        "<!DOCTYPE u SYSTEM 'file:///etc/passwd'><UserTuning degrees='0'/>",
        deep,
        "<UserTuning degrees='0' period='0'/>",
        "<UserTuning degrees='0' refHz='1e999'/>",
        "<UserTuning degrees='0' refKey='300'/>",
        "<UserTuning degrees='0,1,",
        "",
        "\xff\xfe<\x00U\x00",
        "\xc3\x28<UserTuning degrees='0' name='\xe9\xff'/>",
    };
    // Written as raw bytes, because going through a juce::String could change the invalid
    // encodings.
    for (size_t i = 0; i < std::size (hostile); ++i)
        ASSERT_TRUE (UserTuningLibrary::directory().getChildFile ("bad" + juce::String ((int) i) + ".tuning.xml")
                         .replaceWithData (hostile[i].data(), hostile[i].size()));
    // Three things that must be passed over although they look usable: a valid tuning without the
    // ".tuning.xml" ending, a valid one in a subfolder, and a folder with the right ending.
    writeFile ("c.xml", valid.replace ("%N", "NotATuningFile").replace ("%H", "443"));
    ASSERT_TRUE (UserTuningLibrary::directory().getChildFile ("sub").createDirectory().wasOk());
    writeFile ("sub/d.tuning.xml", valid.replace ("%N", "InASubfolder").replace ("%H", "444"));
    ASSERT_TRUE (UserTuningLibrary::directory().getChildFile ("e.tuning.xml").createDirectory().wasOk());

    // Getting the library does not load it; ensureLoaded() does. Two files are good, so the
    // registry grows from 11 to 13, with "Ay" at 11 and "Bee" at 12. "Ay" has twelve degrees 100
    // cents apart and so receives all twelve projected modes, while "Bee" keeps the single mode it
    // came with. The "Renamed" tuning has the same content as "Bee" and must therefore get 12.
    IN_FRESH_PROCESS ({
        auto& lib = UserTuningLibrary::get();
        EXPECT_FALSE (lib.loaded);
        UserTuningLibrary::ensureLoaded();
        EXPECT_TRUE (lib.loaded);
        EXPECT_EQ (lib.visibleIndices(), (std::vector<int> { 11, 12 }));
        EXPECT_EQ (core::getNumMusicalSystems(), 13);
        EXPECT_STREQ (core::getMusicalSystem (11).name, "Ay");
        EXPECT_STREQ (core::getMusicalSystem (12).name, "Bee");
        EXPECT_EQ (core::getMusicalSystem (12).scales.size(), 1u);
        EXPECT_EQ (core::getMusicalSystem (11).scales.size(), 12u);

        UserTuning a;
        ASSERT_TRUE (UserTuning::fromXml (*core::util::readXmlFile (UserTuningLibrary::directory().getChildFile ("a.tuning.xml")), a));
        EXPECT_EQ (a.modes.size(), 12u);

        UserTuningLibrary::ensureLoaded(); // once per process
        EXPECT_EQ (core::getNumMusicalSystems(), 13);

        // The same content as a loaded file: that file's index, nothing new.
        UserTuning same;
        ASSERT_TRUE (UserTuning::fromXml (*xml (valid.replace ("%N", "Renamed").replace ("%H", "441")), same));
        EXPECT_EQ (lib.ensure (same), 12);
        EXPECT_FALSE (UserTuningLibrary::directory().getChildFile ("Renamed.tuning.xml").exists());
    });
}

TEST_F (TuningHome, LoadingAMissingFolderRegistersNothing)
{
    ASSERT_FALSE (UserTuningLibrary::directory().exists());
    // Loading must not create the folder either; that is left to the first save.
    IN_FRESH_PROCESS ({
        UserTuningLibrary::ensureLoaded();
        EXPECT_TRUE (UserTuningLibrary::get().visibleIndices().empty());
        EXPECT_EQ (core::getNumMusicalSystems(), core::kNumBuiltInSystems);
        EXPECT_FALSE (UserTuningLibrary::directory().exists());
    });
}

// A host restores states (ensure) and saves them (tuningXmlFor) on threads of
// its own while the window imports Scala files, deletes tunings and lists
// them. All at once, from a fresh process whose folder already holds
// tunings: the folder is read once, every content gets one index and one
// file, and every lookup finds a whole tuning.
TEST_F (TuningHome, UserTuningLibraryThreadsShareOneLibrary)
{
    // The frequencies keep the groups apart: stored tunings start at 400 Hz, shared ones at 450
    // and each thread's own at 500. Imports differ by their periods, 1210 to 1212 cents.
    constexpr int kStored = 4, kShared = 5, kImports = 3, kThreads = 6, kRounds = 16;
    for (int i = 0; i < kStored; ++i)
        writeFile ("Stored " + juce::String::charToString ((juce::juce_wchar) ('A' + i)) + ".tuning.xml",
                   equalTuning ("Stored", 12, 400.0 + i).toXml()->toString());

    IN_FRESH_PROCESS ({
        auto& lib = UserTuningLibrary::get();
        auto shared = [] (int k) {
            // Builds a new but equal record on each call, so threads that pick the same k meet in
            // ensure() with the same content and have to get the same index.
            auto t = equalTuning (("Shared " + std::string (1, static_cast<char> ('A' + k))).c_str(), 12, 450.0 + k);
            t.modes = { mode ("All", "All", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }), mode ("Fifths", "5th", { 0, 7 }) };
            return t;
        };
        auto importText = [] (int k) {
            std::string text = "Imported " + std::string (1, static_cast<char> ('A' + k)) + "\n12\n";
            // Divides a period of 1210 + k cents into twelve steps. The last line is the period
            // itself, and degree 0 is not listed, as usual in a Scala file.
            for (int d = 1; d <= 12; ++d)
                text += std::to_string (d * (1210.0 + k) / 12) + "\n";
            return text;
        };

        // What each thread saw, by content: written by that thread only.
        std::vector<std::map<std::string, std::set<int>>> seen (kThreads);
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back ([&, t] {
                // The outer vector has its full size before the first thread starts, so this
                // reference stays valid, and no lock is needed as no other thread touches this map
                // until all have been joined.
                auto& mine = seen[static_cast<size_t> (t)];
                // Holds each thread until all have arrived, so that their first calls, including
                // the first load of the folder, overlap.
                ready.fetch_add (1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();

                for (int r = 0; r < kRounds; ++r)
                {
                    // Neighbouring threads do different work in the same round: in round 0,
                    // threads 0 to 5 take cases 0, 1, 2, 3, 0, 1. Over 16 rounds each thread meets
                    // each case four times.
                    switch ((t + r) % 4)
                    {
                        case 0: // a host restores a state that carries a tuning
                        {
                            // Here t + r is a multiple of 4 from 0 to 20, and modulo 5 these cover
                            // all five shared tunings.
                            const int k = (t + r) % kShared;
                            mine["shared " + std::to_string (k)].insert (lib.ensure (shared (k)));
                            break;
                        }
                        case 1: // the window imports a Scala file
                        {
                            // Here t + r is one of 1, 5, 9, 13, 17, which modulo 3 covers all
                            // three imports; the factor 7 leaves the remainder unchanged.
                            const int k = (t * 7 + r) % kImports;
                            juce::String error;
                            const int index = UserTuningLibrary::importScala (importText (k), {}, "base", error);
                            EXPECT_GE (index, core::kNumBuiltInSystems) << error;
                            mine["import " + std::to_string (k)].insert (index);
                            break;
                        }
                        case 2: // a host saves a state; the window lists the tunings
                        {
                            UserTuningLibrary::ensureLoaded();
                            // The list is a snapshot. Another thread may remove its own tuning
                            // before the lookup, but tuningXmlFor() also answers for hidden
                            // systems, so a result is still required.
                            for (int index : lib.visibleIndices())
                            {
                                const auto xml = lib.tuningXmlFor (index);
                                UserTuning back;
                                EXPECT_TRUE (xml != nullptr && UserTuning::fromXml (*xml, back)) << index;
                                const auto* entry = core::getUserSystemEntry (index);
                                // A record caught halfway through a change would give another hash
                                // than the one in the registry entry.
                                EXPECT_TRUE (entry != nullptr && back.contentHash() == entry->contentHash) << index;
                            }
                            EXPECT_EQ (lib.tuningXmlFor (5), nullptr);
                            // The records are read directly here, not through a library call, so
                            // the lock must be held for the whole loop while other threads may add
                            // records or modes.
                            const juce::ScopedLock sl (lib.getLock());
                            for (const auto& rec : lib.records)
                                EXPECT_LE (rec.tuning.modes.size(), 16u);
                            break;
                        }
                        default: // a tuning of this thread's own, deleted and brought back
                        {
                            // No other thread uses this content, so nobody can show the tuning
                            // again between remove() and the check of the hidden flag. The case
                            // ends with ensure(), which leaves every such tuning visible for the
                            // final count.
                            const auto own = equalTuning (("Own " + std::string (1, static_cast<char> ('A' + t))).c_str(), 12, 500.0 + t);
                            const int index = lib.ensure (own);
                            lib.remove (index);
                            EXPECT_TRUE (core::getUserSystemEntry (index)->hidden.load());
                            EXPECT_EQ (lib.ensure (own), index);
                            mine["own " + std::to_string (t)].insert (index);
                            break;
                        }
                    }
                }
            });
        }
        for (auto& thread : threads)
            thread.join();

        // One index per content, whichever threads met it.
        std::map<std::string, std::set<int>> all;
        for (const auto& mine : seen)
            for (const auto& [content, indices] : mine)
                all[content].insert (indices.begin(), indices.end());
        std::set<int> distinct;
        for (const auto& [content, indices] : all)
        {
            // Two indices here would mean that two threads registered the same content at once.
            // The contents seen are 5 shared, 3 imported and 6 own, 14 in all; with the 4 stored
            // ones the library must end with 18 visible systems and as many tuning files. Only
            // imports have a Scala copy, and a file name ending in 2 would betray a second write
            // of the same tuning.
            EXPECT_EQ (indices.size(), 1u) << content;
            distinct.insert (indices.begin(), indices.end());
        }
        EXPECT_EQ (distinct.size(), all.size());

        // The stored tunings were loaded once and come first; nothing was
        // registered or written twice.
        const int expected = kStored + static_cast<int> (all.size());
        EXPECT_EQ (core::getNumMusicalSystems(), core::kNumBuiltInSystems + expected);
        std::vector<int> everyIndex;
        for (int i = 0; i < expected; ++i)
            everyIndex.push_back (core::kNumBuiltInSystems + i);
        EXPECT_EQ (lib.visibleIndices(), everyIndex);
        for (int i = 0; i < kStored; ++i)
            EXPECT_STREQ (core::getMusicalSystem (core::kNumBuiltInSystems + i).name, "Stored");
        const auto dir = UserTuningLibrary::directory();
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*.tuning.xml"), expected);
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*.scl"), kImports);
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "* 2.*"), 0);
    });
}
