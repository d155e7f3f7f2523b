// The JPEG decoder on any bytes: a picture, or EInvalidGraphic.
#include "base/errors.h"
#include "graphics/jpeg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const QImage image = DecodeJpeg(data, size);
        if (image.isNull() || image.format() != QImage::Format_RGB888)
            std::abort();
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
