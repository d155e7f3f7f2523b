#include "numfmt.h"

#include <charconv>
#include <cmath>

AnsiString FormatFixed(long double v, int decimals)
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
