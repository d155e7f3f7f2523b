#include "rounding.h"

#include "float_parts.h"

#include <cfenv>
#include <cmath>

namespace {

std::int64_t RoundHalfEvenSlow(long double v)
{
    // nearbyintl honours the current rounding mode; the default is to nearest, ties to even,
    // but never trust a caller's mode.
    const int old = std::fegetround();
    if (old != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(v);
    if (old != FE_TONEAREST)
        std::fesetround(old);
    return std::int64_t(r);
}

}  // namespace

std::int64_t RoundHalfEven(long double v)
{
    // Exact on the binary value: every coordinate of every page goes through here, and
    // nearbyintl with the rounding-mode dance costs more than the rest of a conversion.
    TFloatParts p;
    if (!SplitFloat(v, p) || p.Exponent > -2)
        return RoundHalfEvenSlow(v);  // huge, or not a number; whatever the old path did
    std::uint64_t q;
    const int shift = -p.Exponent;
    if (shift >= 65) {
        q = 0;  // below one half
    } else if (shift == 64) {
        q = p.Mantissa > (std::uint64_t(1) << 63) ? 1 : 0;  // a tie at 0.5 goes to 0
    } else {
        q = p.Mantissa >> shift;
        const std::uint64_t rest = p.Mantissa & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1)))
            ++q;
    }
    return p.Negative ? -std::int64_t(q) : std::int64_t(q);
}
