#include "rounding.h"

#include <cfenv>
#include <cmath>

std::int64_t RoundHalfEven(long double v)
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
