#pragma once
// One rounding rule for the whole system: nearest integer, halves to even.
#include <cstdint>

std::int64_t RoundHalfEven(long double v);
inline std::int32_t RoundInt(long double v) { return std::int32_t(RoundHalfEven(v)); }
