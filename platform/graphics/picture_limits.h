#pragma once
// How large a photo may be, and the reduced size a large one is decoded at. A photo is
// printed at a few hundred pixels, so a camera's photo is decoded smaller: it then takes a
// few megabytes instead of hundreds, and prints showing most of the picture instead of a
// small piece of its middle. The decoded size depends on the picture alone, so every
// decoder of the same bytes gives the same pixels.
#include "base/ansistring.h"

#include <cstdint>

namespace picture_limits {

// Photos with more pixels are refused (a clear message names both sizes).
constexpr std::int64_t kMaxPixels = 150'000'000;
// Up to this many pixels a photo decodes at its own size, as it always has.
constexpr std::int64_t kFullSizePixels = 4096LL * 4096LL;
// A larger one is reduced no further than to cover this box, the largest a report prints
// a photo in (the product sheet's photo: 180.97 x 112.98 mm at 96 pixels per inch).
constexpr int kCoverWidth = 684;
constexpr int kCoverHeight = 427;

// A bitmap file holds its pixels uncompressed and is held whole while it is read, so its
// size is limited as well: a camera's photo belongs in a JPEG file, though one of 6000 x
// 4000 pixels saved as a 24-bit bitmap (72 MB) still imports.
constexpr std::int64_t kMaxBitmapFileBytes = 80LL * 1024 * 1024;

// The JPEG decoder's scale for a picture: n of 8 (8 is its own size).
int JpegScaleEighths(std::int64_t width, std::int64_t height);
// The bitmap reader's reduction: one pixel for each `factor` x `factor` (1 is its own size).
int BitmapReduction(std::int64_t width, std::int64_t height);

// "A foto tem 20000 x 10000 pixels (200 megapixels); o limite é de 150 megapixels."
AnsiString TooLargeMessage(std::int64_t width, std::int64_t height);
// "O bitmap de 9000 x 9000 pixels tem 232 MB; o limite para bitmaps é de 80 MB. ..."
AnsiString BitmapFileTooLargeMessage(std::int64_t width, std::int64_t height, std::int64_t bytes);

}  // namespace picture_limits
