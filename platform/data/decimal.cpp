/*
 * Keeps decimals exact by doing the arithmetic on whole units, going to floating point only in
 * ToLongDouble. Values of different scale are first brought to a common one in 128 bits, which
 * both Compare and Format rely on. Parse and the constructor keep the scale between 0 and
 * kMaxScale, so it can index the table of powers directly.
 */
#include "data/decimal.h"

#include <stdexcept>

namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                   100000000, 1000000000};
// The index is the exponent, so a larger kMaxScale needs more entries here.
static_assert(sizeof(kPow10) / sizeof(kPow10[0]) == TDecimal::kMaxScale + 1);

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The target scale must lie between the value's own scale and kMaxScale, or the index leaves the
// table. 12.5 is 125 units at scale 1; at scale 3 it becomes 12500.
__int128 Scaled(const TDecimal& d, int scale)
{
    return __int128(d.Units()) * kPow10[scale - d.Scale()];
}

// Units of 10^-scale as text with "." before the last `scale` digits. Wide enough for a
// value scaled up beyond 64 bits.
std::string WithPoint(__int128 units, int scale)
{
    const bool negative = units < 0;
    // Negating as unsigned is defined even for the most negative value.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(units) : units;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        // Zeros are added until one digit stands before the point: 5 units at scale 2 become
        // "005", then "0.05".
        if (int(digits.size()) <= scale)
            digits.insert(0, std::size_t(scale + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

}  // namespace

TDecimal::TDecimal(std::int64_t units, int scale) : units_(units), scale_(scale)
{
    if (scale < 0 || scale > kMaxScale)
        throw std::out_of_range("decimal scale out of range");
}

std::optional<TDecimal> TDecimal::Parse(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    __int128 units = 0;
    int digits = 0, scale = 0;
    bool separator = false;
    for (char c : text) {
        if (c == '.' || c == ',') {
            if (separator)
                return std::nullopt;
            separator = true;
        } else if (c >= '0' && c <= '9') {
            units = units * 10 + (c - '0');
            ++digits;
            // Trailing zeros count as decimals too, so a tenth one is refused even when it is 0.
            if (separator && ++scale > kMaxScale)
                return std::nullopt;
            // Checking after each digit keeps the 128-bit total from overflowing. The limit
            // applies before the sign, so -9223372036854775808 is refused as well.
            if (units > INT64_MAX)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or separator has no digits and is refused, while "5." and ".5" pass.
    if (digits == 0)
        return std::nullopt;
    return TDecimal(std::int64_t(negative ? -units : units), scale);
}

std::string TDecimal::ToString() const { return WithPoint(units_, scale_); }

long double TDecimal::ToLongDouble() const
{
    return static_cast<long double>(units_) / static_cast<long double>(kPow10[scale_]);
}

TDecimal TDecimal::Rounded(int decimals) const
{
    if (decimals < 0)
        decimals = 0;
    // No zeros are added: 7.5 rounded to 2 places keeps scale 1. Format fills them in itself.
    if (decimals >= scale_)
        return *this;
    const std::int64_t divisor = kPow10[scale_ - decimals];
    std::int64_t q = units_ / divisor;
    const std::int64_t r = units_ % divisor;  // same sign as units_
    const std::int64_t twice = (r < 0 ? -r : r) * 2;
    // Comparing twice the remainder with the divisor finds the half without fractions. 0.135 to 2
    // places gives q 13 and r 5; 10 equals the divisor and 13 is odd, so the result is 0.14.
    // Division truncates toward zero, so a negative value steps down instead, -0.135 to -0.14.
    if (twice > divisor || (twice == divisor && q % 2 != 0))
        q += units_ < 0 ? -1 : 1;
    return TDecimal(q, decimals);
}

std::string TDecimal::Format(int decimals, char decimalSep, char thousands) const
{
    if (decimals > kMaxScale)
        decimals = kMaxScale;
    const TDecimal r = Rounded(decimals);
    // Scaling up restores the zeros that Rounded leaves out, so 7.5 with 2 decimals gives "7.50".
    std::string text = WithPoint(Scaled(r, decimals), decimals);
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.erase(0, 1);
    std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Working from the right keeps the earlier positions valid: 1234567 gets a separator at 4,
    // then at 1. The sign was removed above so that it is not counted as a digit.
    if (thousands != 0)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(std::size_t(i), 1, thousands);
    std::string out = negative && r.Units() != 0 ? "-" : "";
    out += whole;
    if (decimals > 0)
        out += decimalSep + fraction;
    return out;
}

int TDecimal::Compare(const TDecimal& a, const TDecimal& b)
{
    // At the larger scale 0.1 and 0.10 are both 10 units and compare equal.
    const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    const __int128 x = Scaled(a, scale), y = Scaled(b, scale);
    return x < y ? -1 : x > y ? 1 : 0;
}
