/*
 * Checks the edge cases of the text helpers: numbers written and read, file names made from free
 * text, and XML taken from strings and files. Rows of input and expected result run through one
 * loop, and a failed check prints its input so the row can be found. Parsers return success
 * separately from the value, so the tables also check that a failed parse leaves the output alone.
 * The last XML test joins three helpers in order: find the parts that cannot be written, drop
 * them, then write the document and read it again.
 */
#include "util/Numbers.h"
#include "util/SafeFileName.h"
#include "util/SafeXml.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace core::util;

TEST (UtilNumbers, FormatIsLocaleFree)
{
    // A host may run with a decimal comma; what we write must not change.
    const char* old = std::setlocale (LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string the pointer refers
    // to.
    const std::string saved = old != nullptr ? old : "C";
    // Where the German locale is not installed this returns null and changes nothing; the checks
    // below then still run, under the earlier locale.
    const bool haveComma = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    struct Case { double v; int decimals; const char* text; };
    // A tiny negative rounds to zero and must lose its minus sign, giving "0.0000" and not
    // "-0.0000". NaN is written as zero too, and the tie at 2.5 with no decimals goes down to 2.
    const Case cases[] = { { 1200.0, 4, "1200.0000" }, { 0.5, 4, "0.5000" }, { -3.14159, 4, "-3.1416" },
                           { 1e-9, 4, "0.0000" }, { -1e-9, 4, "0.0000" }, { NAN, 4, "0.0000" }, { 2.5, 0, "2" } };
    for (const auto& c : cases)
        EXPECT_EQ (formatFixed (c.v, c.decimals), c.text) << c.v;
    EXPECT_EQ (formatShortest (0.1), "0.1");

    double d = 0;
    // With a decimal comma in force, a parser bound to the locale would stop at the point and
    // return 3.
    EXPECT_TRUE (parseLeadingDouble ("3.25", d));
    EXPECT_EQ (d, 3.25);

    // The locale belongs to the whole process, so tests that run later would inherit the comma.
    std::setlocale (LC_NUMERIC, saved.c_str());
    (void) haveComma;
}

TEST (UtilNumbers, LeadingNumbersReadLikeTheCLibrary)
{
    struct D { const char* text; bool ok; double v; };
    // Leading blanks are skipped and trailing text is ignored: "  -12.5e1xyz" reads as -12.5 times
    // 10, which is -125. Numbers too large or too small still count as read and give infinity or
    // zero.
    const D doubles[] = { { "  -12.5e1xyz", true, -125.0 }, { "+.5", true, 0.5 }, { "abc", false, 0 }, { "", false, 0 },
                          { "7", true, 7.0 }, { "1e999", true, INFINITY }, { "1e-999", true, 0.0 }, { "-", false, 0 } };
    for (const auto& c : doubles)
    {
        // No row expects 42, so finding it afterwards shows that the failed parse wrote nothing.
        double v = 42.0;
        EXPECT_EQ (parseLeadingDouble (c.text, v), c.ok) << c.text;
        EXPECT_EQ (v, c.ok ? c.v : 42.0) << c.text;
    }

    struct I { const char* text; bool ok; int v; };
    // Values outside int saturate at its ends, and "4.9" stops at the point. The lowest int is
    // spelled -2147483647 - 1 because the literal 2147483648 does not fit an int before the minus
    // applies.
    const I ints[] = { { " 69", true, 69 }, { "-3x", true, -3 }, { "+7", true, 7 }, { "x7", false, 0 },
                       { "99999999999", true, 2147483647 }, { "-99999999999", true, -2147483647 - 1 }, { "4.9", true, 4 } };
    for (const auto& c : ints)
    {
        int v = 42;
        EXPECT_EQ (parseLeadingInt (c.text, v), c.ok) << c.text;
        EXPECT_EQ (v, c.ok ? c.v : 42) << c.text;
    }
    EXPECT_EQ (leadingIntOr ("nope", 69), 69);
    EXPECT_EQ (leadingDoubleOr ("440.5Hz", 0.0), 440.5);
}

TEST (UtilNumbers, WideIntegersKeepTheirSize)
{
    // digits holds the first 19 significant digits and moreDigits counts those cut off after them.
    // Nineteen is the most that fits whatever the digits are: 9999999999999999999 is below the
    // uint64_t limit of 18446744073709551615, while twenty nines are not.
    struct W
    {
        const char* text;
        bool ok;
        int sign;
        uint64_t digits;
        int64_t moreDigits;
    };
    // Zero has sign 0 even when written "-000". A sign without a digit after it is a failure, and
    // a slash simply ends the number.
    const W cases[] = {
        { "  42/7", true, 1, 42, 0 },
        { "+7", true, 1, 7, 0 },
        { "-12x", true, -1, 12, 0 },
        { "0", true, 0, 0, 0 },
        { "-000", true, 0, 0, 0 },
        { "0000000000000000000000000000042", true, 1, 42, 0 }, // leading zeros are not digits of the value
        { "18446744073709551615", true, 1, 1844674407370955161, 1 }, // 20 digits: 19 kept
        { "9999999999999999999", true, 1, 9999999999999999999u, 0 },
        { "1709671705179880612640625", true, 1, 1709671705179880612, 6 },
        { "x1", false, 0, 0, 0 },
        { "", false, 0, 0, 0 },
        { "-", false, 0, 0, 0 },
        { "+/2", false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        WideInteger v;
        v.sign = 9;
        EXPECT_EQ (parseLeadingWideInteger (c.text, v), c.ok) << c.text;
        if (! c.ok)
        {
            EXPECT_EQ (v.sign, 9) << c.text; // untouched
            continue;
        }
        EXPECT_EQ (v.sign, c.sign) << c.text;
        EXPECT_EQ (v.digits, c.digits) << c.text;
        EXPECT_EQ (v.moreDigits, c.moreDigits) << c.text;
    }

    // The size of a long integer, as a logarithm: 10^400 and 2^80.
    WideInteger big;
    // 10^400 is beyond a double, so the logarithm has to come from the parts: the 19 kept digits
    // are 10^18 and 382 more were counted, and 18 + 382 = 400.
    ASSERT_TRUE (parseLeadingWideInteger ("1" + std::string (400, '0'), big));
    EXPECT_NEAR ((double) big.log2Magnitude(), 400 * std::log2 (10.0), 1e-9);
    ASSERT_TRUE (parseLeadingWideInteger ("1208925819614629174706176", big));
    EXPECT_NEAR ((double) big.log2Magnitude(), 80.0, 1e-12);
}

TEST (UtilFileNames, NamesNeverLeaveTheirFolder)
{
    const juce::File folder ("/tmp/halcyra-folder");
    struct Case { const char* name; const char* expected; };
    // Separators, control characters and leading dots are removed, not replaced, so
    // "../../etc/passwd" becomes "etcpasswd". A leading tilde goes as well, since JUCE can take a
    // path that starts with one as absolute. The fallback is used when nothing remains.
    const Case cases[] = { { "My Preset", "My Preset" }, { "../../etc/passwd", "etcpasswd" }, { "..", "fallback" },
                           { "a/b\\c", "abc" }, { "  .hidden ", "hidden" }, { "", "fallback" }, { "x:y*z?", "xyz" },
                           { "~", "fallback" }, { "~root", "root" }, { "~/.ssh", "ssh" }, { "a\nb\tc\x7f", "abc" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (safeFileName (c.name, "fallback"), c.expected) << c.name;
        // childFile is handed the raw name, so it has to do its own cleaning before it joins name
        // and folder.
        const auto f = childFile (folder, c.name, ".xml", "fallback");
        EXPECT_TRUE (isDirectlyInside (f, folder)) << c.name;
    }
    EXPECT_LE (safeFileName (juce::String::repeatedString ("n", 500), "f").length(), 120);
}

TEST (UtilXml, RefusesWhatCrashesTheParser)
{
    // Refusal is a null document. It covers broken markup and also well-formed text that has a
    // DOCTYPE, or a processing instruction inside or after the root.
    const char* bad[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        "<a><b>",
        "<a attr=\"unterminated></a>",
        "",
        "not xml at all",
        "<a> <?pi x?>text after an instruction inside an element</a>",
        "<a b=c><?pi?>x</a>",
        "<a/><?pi?>",
    };
    for (auto* text : bad)
        EXPECT_EQ (parseXml (text), nullptr) << text;

    // A parser that recurses for each element could exhaust the stack here, so depth needs a
    // limit.
    EXPECT_EQ (parseXml (juce::String::repeatedString ("<n>", 100000)), nullptr);

    juce::String ok;
    // Nesting of exactly maxDepth must still pass. The ">" inside the quoted value must not be
    // mistaken for the end of the tag.
    for (int i = 0; i < XmlLimits::maxDepth; ++i)
        ok << "<n a=\"x>y\">";
    for (int i = 0; i < XmlLimits::maxDepth; ++i)
        ok << "</n>";
    EXPECT_NE (parseXml (ok), nullptr);

    // Declarations quoted in a comment or a CDATA section are plain text, so a bare search for
    // "<!DOCTYPE" or "<!ENTITY" would wrongly refuse this document.
    auto doc = parseXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- <!DOCTYPE in a comment> -->"
                         "<Root v=\"1\"><![CDATA[<!ENTITY>]]><Child/><Child x='2'/></Root>");
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "Root");
    int children = 0;
    for (auto* c : doc->getChildWithTagNameIterator ("Child"))
        children += c != nullptr ? 1 : 0;
    EXPECT_EQ (children, 2);
}

TEST (UtilXml, ReadsFilesWithinTheirSize)
{
    // createTempFile just picks an unused name; the folder exists once createDirectory has run.
    const auto dir = juce::File::createTempFile ("halcyra-xml");
    ASSERT_TRUE (dir.createDirectory());
    const auto f = dir.getChildFile ("a.xml");
    ASSERT_TRUE (f.replaceWithText ("<A b=\"1\"/>"));
    auto x = readXmlFile (f);
    ASSERT_NE (x, nullptr);
    EXPECT_EQ (x->getIntAttribute ("b"), 1);
    EXPECT_EQ (readXmlFile (dir.getChildFile ("missing.xml")), nullptr);
    dir.deleteRecursively();
}

TEST (UtilXml, TextThatIsNotWholeUtf8IsRefused)
{
    // Bytes as a host's state block carries them, taken without conversion.
    auto raw = [] (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    };

    auto x = parseXml (raw ("<A n=\"caf\xC3\xA9\"/>"));
    ASSERT_NE (x, nullptr);
    EXPECT_EQ (x->getStringAttribute ("n"), juce::String (juce::CharPointer_UTF8 ("caf\xC3\xA9")));

    // A sequence cut off by the end, lead bytes with nothing to lead.
    for (const char* broken : { "<A n=\"x\"/>\xE2", "<A n=\"\xFF\xFF_\"/>", "<A n=\"\xC3(\"/>" })
        EXPECT_EQ (parseXml (raw (broken)), nullptr) << broken;
}

TEST (UtilXml, NamesThatCannotBeWrittenBackAsReadAreDropped)
{
    auto raw = [] (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    };

    struct Case { const char* name; bool writable; };
    // Some literals are split because a hex escape takes in all hex digits that follow: without
    // the break, the A of "AM" would become part of \xAD.
    const Case cases[] = {
        { "PARAM", true },
        { "caf\xC3\xA9", true },
        { "_a-b.c:d", true },
        { "P\xC1\xAD" "AM", false }, // an overlong 'm': JUCE's check lets it through
        { "N\xED\xA0\x80x", false }, // an encoded lone surrogate
        { "N\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "1Notes", false },
        { "-x", false },
        { "", false },
        { "a b", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWritableXmlName (raw (c.name)), c.writable) << c.name;

    // What the parser makes of such a document: the broken parts go, at any
    // depth, and what stays is written back as it was read.
    auto doc = parseXml (raw ("<R keep=\"1\" bad=\"\xC1\xAD\"><Good a=\"1\" b\xC1\xAD=\"2\"><P\xC1\xAD" "AM x=\"1\"/><In/></Good>"
                              "<1Notes/><Tail/></R>"));
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (hasUnwritableParts (*doc));
    dropUnwritableParts (*doc);
    EXPECT_FALSE (hasUnwritableParts (*doc));
    const auto text = doc->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    // The attribute bad has a proper name but goes because of its value. An element with a broken
    // name goes with its attributes, while its sibling In stays.
    EXPECT_EQ (text, "<R keep=\"1\"><Good a=\"1\"><In/></Good><Tail/></R>");
    auto again = parseXml (text);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()), text);
}
