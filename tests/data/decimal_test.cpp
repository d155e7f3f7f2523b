/*
 * Exercises TDecimal from text to number and back. Parse yields whole units with a decimal scale,
 * and the cases check that pair, the canonical text, rounded formatting and comparison. Refused
 * text comes back as an empty result, not as an exception.
 */
#include "data/decimal.h"

#include <gtest/gtest.h>

namespace {

TEST(Decimal, ParsesAndKeepsTheWrittenScale)
{
    // The value is units divided by ten to the power of scale: "1234,565" gives 1234565 units at
    // scale 3, while "0.10" keeps its trailing zero as scale 2.
    struct Case { const char* text; const char* canonical; std::int64_t units; int scale; };
    const Case cases[] = {
        {"0.10", "0.10", 10, 2},
        {"1234.565", "1234.565", 1234565, 3},
        {"1234,565", "1234.565", 1234565, 3},
        {" 7.5 ", "7.5", 75, 1},
        {"+3", "3", 3, 0},
        {"-0.05", "-0.05", -5, 2},
        {".5", "0.5", 5, 1},
        {"12.", "12", 12, 0},
        {"000120", "120", 120, 0},
        {"9223372036854775807", "9223372036854775807", INT64_MAX, 0},
    };
    for (const Case& c : cases) {
        auto d = TDecimal::Parse(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->ToString(), c.canonical) << c.text;
        EXPECT_EQ(d->Units(), c.units) << c.text;
        EXPECT_EQ(d->Scale(), c.scale) << c.text;
    }
}

TEST(Decimal, RefusesWhatIsNotADecimal)
{
    // The last number is one past INT64_MAX; the one with ten decimals is refused although its
    // digits would fit in 64 bits.
    for (const char* text : {"", "  ", "abc", "1.2.3", "1,2.3", "1 2", "--1", "1e5", "R$ 3",
                             "0.1234567891", "9223372036854775808", "-", "."})
        EXPECT_FALSE(TDecimal::Parse(text)) << text;
}

TEST(Decimal, RoundsHalvesToEvenAndFormatsWithSeparators)
{
    struct Case { const char* value; int decimals; char sep; char thousands; const char* out; };
    // An exact half goes to the even digit: 1234.565 drops to 56 but 1234.575 rises to 58. A
    // negative that rounds to zero loses its sign.
    const Case cases[] = {
        {"1234.565", 2, ',', '.', "1.234,56"},
        {"1234.575", 2, ',', '.', "1.234,58"},
        {"0.10", 2, ',', '.', "0,10"},
        {"0.1", 2, ',', '.', "0,10"},
        {"12", 2, '.', 0, "12.00"},
        {"-1234567.891", 2, ',', '.', "-1.234.567,89"},
        {"-0.004", 2, ',', '.', "0,00"},
        {"2.5", 0, ',', '.', "2"},
        {"3.5", 0, ',', '.', "4"},
        {"999.999", 2, ',', '.', "1.000,00"},
        {"100", 0, ',', '.', "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDecimal::Parse(c.value)->Format(c.decimals, c.sep, c.thousands), c.out) << c.value;
}

TEST(Decimal, ComparesByValueNotByScale)
{
    // Here 10 units at scale 2 must equal 1 unit at scale 1, so comparing units alone would fail.
    EXPECT_EQ(*TDecimal::Parse("0.10"), *TDecimal::Parse("0.1"));
    EXPECT_LT(*TDecimal::Parse("0.09"), *TDecimal::Parse("0.1"));
    EXPECT_LT(*TDecimal::Parse("-2"), *TDecimal::Parse("-1.999"));
    EXPECT_DOUBLE_EQ(double(TDecimal::Parse("1234.565")->ToLongDouble()), 1234.565);
}

}  // namespace
