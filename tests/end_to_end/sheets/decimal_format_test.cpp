// Exact decimals written out for the sheets at their full range.
#include "data/decimal.h"
#include "reports/sheetdata.h"

#include <gtest/gtest.h>

// Fault: a value of more than about 9.2e16 written with more decimals than it holds
// overflowed while being scaled up and printed a wrong, negative number.
TEST(DecimalFormat, LargeValuesKeepTheirDigitsWhenWrittenWithMoreDecimals)
{
    struct Case {
        const char* value;
        int decimals;
        const char* expected;
    } cases[] = {
        {"99999999999999999", 2, "99.999.999.999.999.999,00"},
        {"-99999999999999999", 2, "-99.999.999.999.999.999,00"},
        {"9223372036854775807", 2, "9.223.372.036.854.775.807,00"},
        {"922337203685477580.7", 3, "922.337.203.685.477.580,700"},
        {"1.5", 9, "1,500000000"},
        {"1234.565", 2, "1.234,56"},  // halves to even, as before
    };
    for (const Case& c : cases) {
        const auto d = TDecimal::Parse(c.value);
        ASSERT_TRUE(d) << c.value;
        EXPECT_EQ(d->Format(c.decimals, ',', '.'), c.expected) << c.value;
    }
    EXPECT_EQ(FormatMoney(*TDecimal::Parse("99999999999999999")), "R$ 99.999.999.999.999.999,00");
}
