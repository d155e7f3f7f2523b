#pragma once
// TDecimal: an exact decimal number (money, measures) held as an integer count of
// 10^-scale units, so "0.10" and "1234.565" keep their value and their written scale.
// Texts are locale-free: "." or "," as the decimal separator, no thousands separator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TDecimal {
public:
    static constexpr int kMaxScale = 9;

    TDecimal() = default;
    TDecimal(std::int64_t units, int scale);
    static TDecimal FromInteger(std::int64_t v) { return TDecimal(v, 0); }

    // "12", "-0.10", "1234,565", " 7.5 ", "+3". Empty or anything else: nullopt.
    static std::optional<TDecimal> Parse(std::string_view text);

    std::int64_t Units() const { return units_; }
    int Scale() const { return scale_; }

    // The value with its own scale, "." as separator: "0.10", "-3", "1234.565".
    std::string ToString() const;
    long double ToLongDouble() const;

    // To `decimals` places, halves to even (1234.565 -> 1234.56, 0.125 -> 0.12).
    TDecimal Rounded(int decimals) const;
    // Rounded to `decimals`, with the given separators; thousands grouped by three when
    // `thousands` is not 0: Format(2, ',', '.') of 1234.565 is "1.234,56".
    std::string Format(int decimals, char decimalSep = '.', char thousands = 0) const;

    // By value: 0.10 == 0.1.
    friend bool operator==(const TDecimal& a, const TDecimal& b) { return Compare(a, b) == 0; }
    friend bool operator<(const TDecimal& a, const TDecimal& b) { return Compare(a, b) < 0; }
    static int Compare(const TDecimal& a, const TDecimal& b);

private:
    std::int64_t units_ = 0;
    int scale_ = 0;
};
