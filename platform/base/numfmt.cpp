#include "numfmt.h"

#include "float_parts.h"

#include <charconv>
#include <cmath>

namespace {

AnsiString FormatFixedSlow(long double v, int decimals)
{
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return "0";
    AnsiString s(buf, r.ptr);
    // "-0.00" reads oddly in output files; a value that rounds to zero is zero.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == AnsiString::npos)
        s.erase(0, 1);
    return s;
}

constexpr int kFastestDecimals = 9;
constexpr std::uint64_t kPowersOfTen[kFastestDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The value times 10^decimals, rounded half to even on the exact binary value, as the
// C library's "%.*Lf" rounds; false where it does not fit in 64 bits.
bool ScaledRounded(const TFloatParts& p, int decimals, std::uint64_t& q)
{
    using U128 = unsigned __int128;
    if (p.Exponent > 0)
        return false;
    const U128 n = U128(p.Mantissa) * kPowersOfTen[decimals];  // below 2^94
    const int shift = -p.Exponent;
    U128 r;
    if (shift == 0) {
        r = n;
    } else if (shift >= 128) {
        r = 0;  // n is below 2^127, so the value is below one half
    } else {
        r = n >> shift;
        const U128 rest = n & ((U128(1) << shift) - 1);
        const U128 half = U128(1) << (shift - 1);
        if (rest > half || (rest == half && (r & 1)))
            ++r;
    }
    if (r >> 64)
        return false;
    q = std::uint64_t(r);
    return true;
}

}  // namespace

AnsiString FormatFixed(long double v, int decimals)
{
    // Page coordinates are formatted by the thousand per page; the C library's long double
    // printing divides big numbers digit by digit. Integer arithmetic on the scaled value
    // gives the same characters.
    TFloatParts p;
    std::uint64_t q;
    if (decimals < 0 || decimals > kFastestDecimals || !SplitFloat(v, p) || !ScaledRounded(p, decimals, q))
        return FormatFixedSlow(v, decimals);
    const bool nonZero = q != 0;
    char buf[40];
    char* end = buf + sizeof buf;
    char* s = end;
    int digits = 0;
    do {
        if (digits == decimals && decimals > 0)
            *--s = '.';
        *--s = char('0' + q % 10);
        q /= 10;
        ++digits;
    } while (q != 0 || digits <= decimals);
    // A value that rounds to zero carries no sign (see FormatFixedSlow).
    if (p.Negative && nonZero)
        *--s = '-';
    return AnsiString(s, end);
}

AnsiString FormatTrimmed(long double v, int maxDecimals)
{
    AnsiString s = FormatFixed(v, maxDecimals);
    if (s.find('.') != AnsiString::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}
