/*
 * Writes numbers as text and reads them back through to_chars, from_chars and plain digit loops,
 * which do not consult the process locale. The formatters turn a non-finite value into zero before
 * converting. The parsers share one path: skip white space, take off a sign, read up to the first
 * character that does not belong, and assign the result only on success. That last rule lets the
 * two fallback helpers at the end wrap them. Nothing is kept between calls, so their order does
 * not matter.
 */
#include "util/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace core::util
{
namespace
{
// A fixed list in place of std::isspace, which depends on the locale and is undefined for negative
// char values such as UTF-8 bytes.
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Text of nothing but white space gives an empty view, so callers test for empty before looking at
// t[0].
std::string_view skipSpace (std::string_view t) noexcept
{
    size_t i = 0;
    while (i < t.size() && isSpace (t[i]))
        ++i;
    return t.substr (i);
}
} // namespace

std::string formatFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0;
    // A negative precision would count as none given, as in printf, and yield six digits.
    if (decimals < 0)
        decimals = 0;
    char buf[512];
    const auto r = std::to_chars (buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // The largest double has 309 digits before the point, so 512 characters run out only at a very
    // high digit count; the text is then "0".
    if (r.ec != std::errc())
        return "0";
    std::string s (buf, r.ptr);
    // "-0.0000" reads as zero anyway, but write it as the C library would not
    // surprise anyone: keep the sign only for non-zero text.
    if (s[0] == '-' && s.find_first_not_of ("-0.") == std::string::npos)
        s.erase (0, 1);
    return s;
}

std::string formatShortest (double value)
{
    if (! std::isfinite (value))
        return "0";
    char buf[64];
    const auto r = std::to_chars (buf, buf + sizeof buf, value);
    return r.ec == std::errc() ? std::string (buf, r.ptr) : std::string ("0");
}

// The clamp keeps the text well inside the buffer; 17 significant digits are enough to tell any
// two doubles apart.
std::string formatGeneral (double value, int significant)
{
    if (! std::isfinite (value))
        return "0";
    char buf[64];
    const auto r = std::to_chars (buf, buf + sizeof buf, value, std::chars_format::general, std::clamp (significant, 1, 17));
    return r.ec == std::errc() ? std::string (buf, r.ptr) : std::string ("0");
}

bool parseLeadingDouble (std::string_view text, double& out)
{
    auto t = skipSpace (text);
    bool negative = false;
    if (! t.empty() && (t[0] == '+' || t[0] == '-'))
    {
        negative = t[0] == '-';
        t.remove_prefix (1);
    }
    // from_chars takes neither a leading '+' nor a leading '.' without digits
    // before it in every library version, so give it a digit to start from.
    std::string buf;
    if (! t.empty() && t[0] == '.')
    {
        if (t.size() < 2 || t[1] < '0' || t[1] > '9')
            return false; // a point without a digit is no number
        // Turns ".5" into "0.5". The view then points into buf, which is declared outside this
        // block so that it lives until the conversion is done.
        buf = "0";
        buf.append (t.substr (0, std::min<size_t> (t.size(), 400)));
        t = buf;
    }
    double v = 0.0;
    const auto r = std::from_chars (t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr == t.data())
        return false;
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too large reads as infinity, too small as zero (strtod's answer).
        const std::string_view number (t.data(), (size_t) (r.ptr - t.data()));
        const auto e = number.find_first_of ("eE");
        const bool tiny = e != std::string_view::npos && number.find ('-', e) != std::string_view::npos;
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // The sign was taken off before the conversion and goes back on last, so "-1e400" becomes
    // minus infinity and "-0" keeps its negative zero.
    out = negative ? -v : v;
    return true;
}

bool parseLeadingInt (std::string_view text, int& out)
{
    auto t = skipSpace (text);
    bool negative = false;
    if (! t.empty() && (t[0] == '+' || t[0] == '-'))
    {
        negative = t[0] == '-';
        t.remove_prefix (1);
    }
    long long v = 0;
    bool any = false;
    for (char c : t)
    {
        if (c < '0' || c > '9')
            break;
        any = true;
        // Growth stops once v is past the int maximum, so a long run of digits cannot overflow it:
        // "99999999999" stays at 9999999999 and is clamped below to 2147483647. The extra digits
        // are still consumed.
        if (v < (long long) std::numeric_limits<int>::max() + 1)
            v = v * 10 + (c - '0');
    }
    if (! any)
        return false;
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        v = std::numeric_limits<int>::min();
    out = (int) v;
    return true;
}

bool parseLeadingInt64 (std::string_view text, int64_t& out)
{
    auto t = skipSpace (text);
    bool negative = false;
    if (! t.empty() && (t[0] == '+' || t[0] == '-'))
    {
        negative = t[0] == '-';
        t.remove_prefix (1);
    }
    // Accumulated as a magnitude that saturates one past the int64 maximum,
    // so both ends of the range come out exactly.
    constexpr uint64_t limit = uint64_t { 1 } << 63;
    uint64_t v = 0;
    bool any = false;
    for (char c : t)
    {
        if (c < '0' || c > '9')
            break;
        any = true;
        const auto digit = static_cast<uint64_t> (c - '0');
        // The test is made before multiplying, so the product cannot wrap. With v =
        // 922337203685477580, a digit 8 lands exactly on the limit and a 9 saturates to it; from
        // there v stays at the limit.
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }
    if (! any)
        return false;
    // A magnitude of 2^63 has no positive int64_t, so the minimum is returned directly and not by
    // negating a cast.
    if (negative)
        out = v >= limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t> (v);
    else
        out = v >= limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t> (v);
    return true;
}

// Uses log2(d x 10^n) = log2(d) + n x log2(10), so the power of ten is never formed. For 10^20,
// digits is 10^18 and moreDigits is 2: about 59.79 + 6.64 = 66.44.
long double WideInteger::log2Magnitude() const noexcept
{
    constexpr long double log2Of10 = 3.321928094887362347870319429489390175865L;
    return std::log2 (static_cast<long double> (digits)) + static_cast<long double> (moreDigits) * log2Of10;
}

bool parseLeadingWideInteger (std::string_view text, WideInteger& out)
{
    auto t = skipSpace (text);
    bool negative = false;
    if (! t.empty() && (t[0] == '+' || t[0] == '-'))
    {
        negative = t[0] == '-';
        t.remove_prefix (1);
    }
    // 19 digits always fit in 64 bits; later ones only count their place.
    constexpr int maxDigits = 19;
    WideInteger v;
    int kept = 0;
    bool any = false;
    for (char c : t)
    {
        if (c < '0' || c > '9')
            break;
        any = true;
        // Comes after any is set, so "000" still reads as a number, zero. Skipped zeros use up
        // none of the 19 kept places.
        if (kept == 0 && c == '0')
            continue; // leading zeros are not significant
        if (kept < maxDigits)
        {
            v.digits = v.digits * 10 + static_cast<uint64_t> (c - '0');
            ++kept;
        }
        else
        {
            // The digit's value is dropped without rounding: 12345678901234567890 becomes digits
            // 1234567890123456789 with moreDigits 1.
            ++v.moreDigits;
        }
    }
    if (! any)
        return false;
    // The first kept digit is never 0, so digits is 0 only for zero itself; "-0" therefore gets
    // sign 0.
    v.sign = v.digits == 0 ? 0 : (negative ? -1 : 1);
    out = v;
    return true;
}

// The fallback stands in for a missing number only: "12px" gives 12 and "0" gives 0, while "px"
// gives the fallback.
int leadingIntOr (std::string_view text, int fallback)
{
    int v = fallback;
    return parseLeadingInt (text, v) ? v : fallback;
}

double leadingDoubleOr (std::string_view text, double fallback)
{
    double v = fallback;
    return parseLeadingDouble (text, v) ? v : fallback;
}
} // namespace core::util
