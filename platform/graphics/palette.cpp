/*
 * Holds the fixed colour tables, each built on first use and then shared, and finds the entry
 * nearest to a colour by squared RGB distance. The small tables are compared directly. For the
 * 256-colour table the candidates are computed from its layout, so NearestByteColorIndex and
 * ByteColorPalette must agree on the order of cube and greys. The 15-bit and 16-bit reductions
 * need no table.
 */
#include "graphics/palette.h"

namespace {

constexpr int kCubeLevels = 6;
constexpr int kGreyCount = 40;
static_assert(kCubeLevels * kCubeLevels * kCubeLevels + kGreyCount == 256);

// Alpha is ignored. The largest result, 3 * 255 * 255 = 195075, fits an int.
int Distance(QRgb a, QRgb b)
{
    int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

// Rounds to the nearest of the levels 0 to 5, which lie 51 apart: 25 gives 0 and 26 gives 1.
int CubeLevel(int v)
{
    return (v * (kCubeLevels - 1) + 127) / 255;
}

// Spreads the greys between black and white, which the cube already has: the first is 6, the last
// 249.
int GreyValue(int i)
{
    return ((i + 1) * 255 + (kGreyCount + 1) / 2) / (kGreyCount + 1);
}

}  // namespace

const std::array<QRgb, 2>& MonochromePalette()
{
    static const std::array<QRgb, 2> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    return palette;
}

const std::array<QRgb, 16>& VgaPalette()
{
    static const std::array<QRgb, 16> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return palette;
}

const std::array<QRgb, 256>& ByteColorPalette()
{
    static const std::array<QRgb, 256> palette = [] {
        std::array<QRgb, 256> p{};
        int n = 0;
        // The index is r * 36 + g * 6 + b.
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b)
                    p[n++] = qRgb(r * 51, g * 51, b * 51);
        for (int i = 0; i < kGreyCount; ++i)
            p[n++] = qRgb(GreyValue(i), GreyValue(i), GreyValue(i));
        return p;
    }();
    return palette;
}

int NearestMonochromeIndex(QRgb c)
{
    // White wins from a channel sum of 383: grey 127 maps to black, 128 to white.
    return Distance(c, qRgb(255, 255, 255)) < Distance(c, qRgb(0, 0, 0)) ? 1 : 0;
}

int NearestVgaIndex(QRgb c)
{
    const auto& p = VgaPalette();
    int best = 0, bestDistance = Distance(c, p[0]);
    for (int i = 1; i < int(p.size()) && bestDistance > 0; ++i) {
        int d = Distance(c, p[i]);
        // On a tie the lower index stays.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int NearestByteColorIndex(QRgb c)
{
    const auto& p = ByteColorPalette();
    int cube = (CubeLevel(qRed(c)) * kCubeLevels + CubeLevel(qGreen(c))) * kCubeLevels + CubeLevel(qBlue(c));
    int best = cube, bestDistance = Distance(c, p[cube]);
    if (bestDistance == 0)
        return best;
    // The nearest grey by the mean channel, then its neighbours.
    int mean = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
    // The division truncates, so the next grey may be closer. Mean 128 gives g = 19, grey 124, but
    // entry 20 is 131 and wins, making the index 236. For black or white g itself falls outside
    // the table.
    int g = mean * (kGreyCount + 1) / 255 - 1;
    for (int i = g - 1; i <= g + 1; ++i) {
        if (i < 0 || i >= kGreyCount)
            continue;
        int index = kCubeLevels * kCubeLevels * kCubeLevels + i;
        int d = Distance(c, p[index]);
        if (d < bestDistance) {
            best = index;
            bestDistance = d;
        }
    }
    return best;
}

namespace {

// Repeats the top bits below, so 31 becomes 255 rather than 248.
int Expand5(int v) { return (v << 3) | (v >> 2); }
int Expand6(int v) { return (v << 2) | (v >> 4); }

}  // namespace

QRgb Reduce555(QRgb c)
{
    return qRgb(Expand5(qRed(c) >> 3), Expand5(qGreen(c) >> 3), Expand5(qBlue(c) >> 3));
}

QRgb Reduce565(QRgb c)
{
    // Green keeps one bit more: 200 becomes 203 in green but 206 in red or blue.
    return qRgb(Expand5(qRed(c) >> 3), Expand6(qGreen(c) >> 2), Expand5(qBlue(c) >> 3));
}
