#pragma once
// Reads what a JPEG stream says about itself: frame type, size, components and the first
// luminance quantiser, from which libjpeg's quality setting is known independently of
// our encoder (the standard table's DC entry 16 scaled by the quality).
#include <cstddef>
#include <cstdint>
#include <vector>

struct JpegFacts {
    bool valid = false;
    bool progressive = false;
    int width = 0;
    int height = 0;
    int components = 0;
    int lumaDC = 0;  // first entry of quantisation table 0
};

inline JpegFacts ProbeJpeg(const std::uint8_t* d, std::size_t n)
{
    JpegFacts f;
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return f;
    std::size_t i = 2;
    while (i + 4 <= n && d[i] == 0xFF) {
        const int marker = d[i + 1];
        const std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        const std::uint8_t* seg = d + i + 4;
        if (i + 2 + len > n)
            return f;
        if (marker == 0xDB && (seg[0] & 0x0F) == 0 && f.lumaDC == 0)
            f.lumaDC = (seg[0] >> 4) ? (seg[1] << 8 | seg[2]) : seg[1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            f.progressive = marker == 0xC2;
            f.height = seg[1] << 8 | seg[2];
            f.width = seg[3] << 8 | seg[4];
            f.components = seg[5];
            f.valid = true;
            return f;
        }
        i += 2 + len;
    }
    return f;
}

inline JpegFacts ProbeJpeg(const std::vector<std::uint8_t>& bytes, std::size_t from = 0)
{
    return ProbeJpeg(bytes.data() + from, bytes.size() - from);
}

// The DC luminance quantiser libjpeg uses at a quality (baseline tables, 1..255).
inline int LumaDCForQuality(int quality)
{
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    long v = (16 * scale + 50) / 100;
    if (v < 1)
        v = 1;
    if (v > 255)
        v = 255;
    return int(v);
}
