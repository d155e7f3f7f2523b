// The fast number paths against the C library's own formatting and rounding, which they
// replace: every character and every integer must stay as it was.
#include "base/numfmt.h"
#include "base/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A result longer than the buffer, such as 1e300, makes to_chars report an error and yields "0",
// so FormatFixed is held to "0" there too.
AnsiString ReferenceFixed(long double v, int decimals)
{
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return "0";
    AnsiString s(buf, r.ptr);
    // Drops the sign when nothing but zeros is left: -0.00004999 at four decimals becomes
    // "0.0000", while -0.5 at one decimal keeps its minus.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == AnsiString::npos)
        s.erase(0, 1);
    return s;
}

std::int64_t ReferenceRound(long double v)
{
    // nearbyintl obeys the current rounding mode, so it is set to nearest for the call and then
    // put back. Ties go to the even integer: 1.5 and 2.5 both give 2.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyintl(v);
    std::fesetround(old);
    // The cast is defined only when the rounded value fits in 64 signed bits; the caller must
    // filter out larger values, infinities and NaN.
    return std::int64_t(r);
}

// Exact ties at every decimal place the writers use, the values either side of them, signed
// zeros, the edges of the fast range and the values no fast path takes.
std::vector<long double> EdgeValues()
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a path that narrows to double
    // shows up here.
    std::vector<long double> values = {
        0.0L, -0.0L, 0.5L, -0.5L, 1.5L, 2.5L, -2.5L, 0.125L, 0.375L, -0.625L, 0.00005L, -0.00005L,
        0.00004999L, 595.27559055L, 841.88976378L, 1e-30L, -1e-30L, 1e-4950L, -1e-4950L,
        std::numeric_limits<long double>::denorm_min(), std::numeric_limits<long double>::min(),
        9007199254740993.0L, 4611686018427387904.0L, 9223372036854775807.0L,
        18446744073709551615.0L, 18446744073709551616.0L, 1e19L, 1e20L, -1e25L, 1e300L,
        std::numeric_limits<long double>::max(), -std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(), -std::numeric_limits<long double>::quiet_NaN(),
    };
    for (int k = 1; k <= 12; ++k)
        for (long long odd = 1; odd < 200; odd += 2) {
            // An odd number over 2^k has exactly k decimals and ends in 5, so it is a tie when one
            // decimal fewer is kept: 1/8 = 0.125 is a tie at two decimals.
            const long double tie = std::ldexp(static_cast<long double>(odd), -k);
            for (long double v : {tie, -tie, tie + 1000, -(tie + 1000)}) {
                values.push_back(v);
                // A neighbour differs from the tie by the smallest step and must not be rounded as
                // one: 0.125 gives 0.12 at two decimals, the value just above it 0.13.
                values.push_back(std::nextafter(v, 0.0L));
                values.push_back(std::nextafter(v, 1e30L));
            }
        }
    // These powers cross 2^63 and 2^64, where values stop fitting signed and then unsigned 64-bit
    // integers.
    for (int e = 55; e <= 70; ++e) {
        const long double big = std::ldexp(1.0L, e);
        for (long double v : {big, -big, big - 0.5L, big + 1, std::nextafter(big, 0.0L)})
            values.push_back(v);
    }
    return values;
}

// What the writers format: points and tenths of millimetres computed from integer page
// units, colour fractions, and random values over every binary exponent in reach.
std::vector<long double> RandomValues()
{
    // The fixed seed repeats the same values on each run, so a failure can be reproduced. An added
    // or reordered draw changes the values that follow it.
    std::mt19937_64 random(20261219);
    std::vector<long double> values;
    std::uniform_int_distribution<int> units(-5000, 50000);
    std::uniform_int_distribution<int> divisor(1, 2540);
    for (int i = 0; i < 60000; ++i) {
        const long double tenths = units(random);
        // 254 tenths of a millimetre are 72 points, so 2100 tenths give about 595.2756.
        values.push_back(tenths * 72 / 254);
        values.push_back(841.88976378L - tenths * 72 / 254);
        values.push_back(tenths / divisor(random));
        // Without the cast this would be integer division, giving only 0 or 1 instead of steps of
        // 1/255.
        values.push_back(static_cast<long double>(i % 256) / 255);
    }
    std::uniform_int_distribution<std::uint64_t> mantissa;
    std::uniform_int_distribution<int> exponent(-140, 70);
    for (int i = 0; i < 60000; ++i) {
        // Setting the top bit puts the mantissa at 2^63 or above, so after scaling the drawn
        // exponent alone decides the magnitude, from about 2^-140 up to 2^71.
        long double v = std::ldexp(static_cast<long double>(mantissa(random) | (1ULL << 63)),
                                   exponent(random) - 63);
        values.push_back(i % 2 ? -v : v);
    }
    std::uniform_real_distribution<double> doubles(-3000, 3000);
    for (int i = 0; i < 60000; ++i)
        values.push_back(doubles(random));
    return values;
}

}  // namespace

TEST(FastNumbers, FixedNotationGivesTheCLibrarysCharacters)
{
    std::vector<long double> values = EdgeValues();
    const std::vector<long double> random = RandomValues();
    values.insert(values.end(), random.begin(), random.end());
    for (int decimals : {0, 1, 2, 4, 6, 9, 10, 12}) {
        int failures = 0;
        for (long double v : values) {
            const AnsiString expected = ReferenceFixed(v, decimals);
            const AnsiString got = FormatFixed(v, decimals);
            // The counter moves only on a mismatch, so at most five are printed for each decimal
            // count and a broad break does not flood the log.
            if (got != expected && ++failures <= 5)
                ADD_FAILURE() << "decimals " << decimals << ": " << expected << " became " << got;
        }
    }
}

TEST(FastNumbers, RoundingGivesTheCLibrarysIntegerWhateverTheRoundingMode)
{
    std::vector<long double> values = EdgeValues();
    const std::vector<long double> random = RandomValues();
    values.insert(values.end(), random.begin(), random.end());
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        int failures = 0;
        // The negated comparison also skips NaN, for which a plain "greater or equal" test would
        // be false. The limit lies just below 2^63, about 9.223e18.
        for (long double v : values) {
            // Out of range the old conversion has no defined result; only the range matters.
            if (!(std::fabs(v) < 9.2e18L))
                continue;
            // Only RoundHalfEven runs in the changed mode; nearest is restored before anything
            // else is computed or printed. Even under FE_UPWARD, 2.5 must give 2.
            std::fesetround(mode);
            const std::int64_t got = RoundHalfEven(v);
            std::fesetround(FE_TONEAREST);
            const std::int64_t expected = ReferenceRound(v);
            if (got != expected && ++failures <= 5)
                ADD_FAILURE() << "mode " << mode << ": " << double(v) << " gave " << got << ", not " << expected;
        }
    }
}
