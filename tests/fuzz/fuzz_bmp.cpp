// The BMP decoder on any bytes: a picture, or EInvalidGraphic.
#include "base/errors.h"
#include "graphics/bitmap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const TDecodedBmp bmp = DecodeBmp(data, size);
        // Success with no pixels would be a failure reported as success.
        if (bmp.Image.isNull() || bmp.Image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
