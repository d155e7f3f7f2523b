#pragma once
// Internal to the graphics library: the fixed colour tables of the palette formats and
// nearest-colour mapping into them. Colours are QRgb (0xAARRGGBB).
#include <QColor>

#include <array>
#include <cstdint>

// 1 bit: black, white. 4 bits: the 16 VGA colours in the Windows order. 8 bits: the
// 6 x 6 x 6 colour cube followed by 40 greys.
const std::array<QRgb, 2>& MonochromePalette();
const std::array<QRgb, 16>& VgaPalette();
const std::array<QRgb, 256>& ByteColorPalette();

int NearestMonochromeIndex(QRgb c);
int NearestVgaIndex(QRgb c);
int NearestByteColorIndex(QRgb c);

// The colour a pixel takes in a 15-bit (5-5-5) or 16-bit (5-6-5) format.
QRgb Reduce555(QRgb c);
QRgb Reduce565(QRgb c);
