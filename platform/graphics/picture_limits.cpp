/*
 * Chooses the reduced size for decoding large photos and words the messages for refused ones. Both
 * reductions start from the smallest output, grow it until it covers the print box, then shrink it
 * again if it exceeds the pixel budget. They use only width and height and keep no state.
 */
#include "graphics/picture_limits.h"

#include <algorithm>
#include <string>

namespace picture_limits {

namespace {

// a * n / d rounded up, as libjpeg sizes a scaled output.
std::int64_t ScaledUp(std::int64_t a, int n, int d) { return (a * n + d - 1) / d; }

// A side shorter than the box need only keep its own length, so full size always covers and the
// searches end.
bool Covers(std::int64_t w, std::int64_t h, std::int64_t width, std::int64_t height)
{
    return w >= std::min<std::int64_t>(width, kCoverWidth) && h >= std::min<std::int64_t>(height, kCoverHeight);
}

}  // namespace

// 5000 x 4000 is over the budget; 1/8 gives 625 x 500, too narrow for 684, so the result is 2
// (1250 x 1000).
int JpegScaleEighths(std::int64_t width, std::int64_t height)
{
    if (width * height <= kFullSizePixels)
        return 8;
    int n = 1;
    while (n < 8 && !Covers(ScaledUp(width, n, 8), ScaledUp(height, n, 8), width, height))
        ++n;
    // A very long strip may not cover the box within the budget: the budget wins.
    while (n > 1 && ScaledUp(width, n, 8) * ScaledUp(height, n, 8) > kFullSizePixels)
        --n;
    return n;
}

// Here a larger result means a smaller picture: 5000 x 4000 fails at 8 (625 wide) and settles on 7
// (715 x 572).
int BitmapReduction(std::int64_t width, std::int64_t height)
{
    if (width * height <= kFullSizePixels)
        return 1;
    int k = 8;
    while (k > 1 && !Covers(ScaledUp(width, 1, k), ScaledUp(height, 1, k), width, height))
        --k;
    // A 100000 x 400 strip covers only at 1, which is 40 million pixels, so it goes back to 2.
    while (k < 8 && ScaledUp(width, 1, k) * ScaledUp(height, 1, k) > kFullSizePixels)
        ++k;
    return k;
}

AnsiString TooLargeMessage(std::int64_t width, std::int64_t height)
{
    // Rounded to the nearest million: 12300 x 12300 gives 151.
    const std::int64_t mega = (width * height + 500'000) / 1'000'000;
    return Utf8ToAnsi("A foto tem " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
                      std::to_string(mega) + " megapixels); o limite é de " +
                      std::to_string(kMaxPixels / 1'000'000) + " megapixels.");
}

AnsiString BitmapFileTooLargeMessage(std::int64_t width, std::int64_t height, std::int64_t bytes)
{
    // Sizes that are not positive are left out of the sentence.
    const std::string size = width > 0 && height > 0
                                 ? " de " + std::to_string(width) + " x " + std::to_string(height) + " pixels"
                                 : std::string();
    // Rounded up, so a file one byte over 80 MB reads as 81 MB and not as the limit itself.
    return Utf8ToAnsi("O bitmap" + size + " tem " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                      " MB; o limite para bitmaps é de " + std::to_string(kMaxBitmapFileBytes >> 20) +
                      " MB. Salve a foto como JPEG.");
}

}  // namespace picture_limits
