#pragma once
// Internal to the base library: a finite long double as an exact integer times a power of two.
#include <cfloat>
#include <cstdint>
#include <cstring>

struct TFloatParts {
    bool Negative;
    std::uint64_t Mantissa;  // the value is Mantissa * 2^Exponent
    int Exponent;
};

// False for infinities and NaNs, and wherever long double is not the x87 extended format
// (the callers then take the C library's routines).
inline bool SplitFloat(long double v, TFloatParts& parts)
{
#if LDBL_MANT_DIG == 64 && defined(__x86_64__)
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof bytes);
    std::uint64_t mantissa;
    std::memcpy(&mantissa, bytes, 8);
    const unsigned top = unsigned(bytes[8]) | (unsigned(bytes[9]) << 8);
    const int biased = int(top & 0x7FFF);
    if (biased == 0x7FFF)
        return false;
    parts.Negative = (top & 0x8000) != 0;
    parts.Mantissa = mantissa;
    // Denormals keep the smallest exponent; their integer bit is clear.
    parts.Exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
    return true;
#else
    (void)v;
    (void)parts;
    return false;
#endif
}
