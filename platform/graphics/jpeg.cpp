/*
 * Turns pixels into JPEG data and back, and keeps a picture in both forms. The free functions call
 * the shim, which reports failure by its return value, and raise EInvalidGraphic only once
 * libjpeg's frames are gone. In the image class, a loaded file's bytes are kept beside its decoded
 * pixels, while assigned pixels are encoded on first demand and the result is cached. Where the
 * pixels came from decides whether a change of settings drops that cache. Copies of an image share
 * pixels and data instead of duplicating them.
 */
#include "graphics/jpeg.h"

#include "base/errors.h"
#include "graphics/bitmap.h"
#include "graphics/image_pool.h"
#include "graphics/jpeg_shim.h"
#include "graphics/picture_limits.h"

#include <QPainter>
#include <QSysInfo>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace {

[[noreturn]] void JpegError(const char* message)
{
    throw EInvalidGraphic(AnsiString("JPEG error: ") + message);
}

// The encoder's malloc'ed output, copied and freed.
std::vector<std::uint8_t> Taken(unsigned char* out, unsigned long size)
{
    std::vector<std::uint8_t> data(out, out + size);
    std::free(out);
    return data;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const QImage& image, int quality, bool progressive)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw EInvalidGraphic("JPEG error: the image is empty");
    // Qt's 32-bit RGB goes to libjpeg as it lies in memory (little-endian: blue first).
    const bool bgrx = image.format() == QImage::Format_RGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // When no conversion is needed this is a shared handle on the caller's pixels, not a copy;
    // constBits() below reads them without detaching. Rows are passed with their stride because
    // QImage pads them to 4 bytes: 5 pixels of RGB888 are 15 bytes but lie 16 apart.
    QImage rgb = bgrx || image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    quality = std::clamp(quality, 1, 100);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    char message[kJpegMessageSize];
    if (!JpegShimCompress(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), quality,
                          progressive, &out, &outSize, message, bgrx))
        JpegError(message);
    return Taken(out, outSize);
}

namespace {

// Qt's 32-bit RGB as libjpeg takes it: as it lies in memory where blue comes first,
// otherwise through a row of 8-bit RGB.
struct TRowsContext {
    TJpegRows& Rows;
    int Width;
    bool Bgrx;
    std::vector<std::uint8_t> Rgb;
};

// Row source for the shim, called from inside libjpeg. The RGB branch overwrites one shared
// buffer, so a returned row is good only until the next call.
const unsigned char* NextRow(void* context, int y) noexcept
{
    auto& c = *static_cast<TRowsContext*>(context);
    const QRgb* row = c.Rows.Row(y);
    if (c.Bgrx)
        return reinterpret_cast<const unsigned char*>(row);
    for (int x = 0; x < c.Width; ++x) {
        c.Rgb[std::size_t(x) * 3] = std::uint8_t(qRed(row[x]));
        c.Rgb[std::size_t(x) * 3 + 1] = std::uint8_t(qGreen(row[x]));
        c.Rgb[std::size_t(x) * 3 + 2] = std::uint8_t(qBlue(row[x]));
    }
    return c.Rgb.data();
}

}  // namespace

std::vector<std::uint8_t> EncodeJpegRows(TJpegRows& rows, int width, int height, int quality, bool progressive)
{
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic("JPEG error: the image is empty");
    const bool bgrx = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // The row buffer is sized here, before libjpeg is entered, so that NextRow never has to
    // allocate where it may not throw. It stays empty when rows are passed through as they lie.
    TRowsContext context{rows, width, bgrx, std::vector<std::uint8_t>(bgrx ? 0 : std::size_t(width) * 3)};
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    char message[kJpegMessageSize];
    quality = std::clamp(quality, 1, 100);
    // Rows mostly of one colour: only the blocks (16 x 16 pixels at a time, as the colour
    // is sampled) that hold anything else go through the DCT.
    QRect part;
    QRgb colour = 0;
    // The placed encoder writes baseline data only, so progressive output has to take the general
    // path below. It also needs `colour` to have the byte layout of the rows, hence the test of
    // bgrx.
    if (!progressive && bgrx && rows.PlainOutside(part, colour)) {
        part = part.intersected(QRect(0, 0, width, height));
        QRect blocks;
        if (!part.isEmpty()) {
            // Grows the part outwards to the 16-pixel grid, stopping at the picture's edge.
            // QRect::right() is the last column inside, so adding 16 gives the exclusive end:
            // columns 20 to 40 of a 100-pixel width give left 16 and right 56 / 16 * 16 = 48, a
            // width of 32. An empty part leaves `blocks` at zero size, and the whole picture is
            // then background.
            const int left = part.left() / 16 * 16;
            const int top = part.top() / 16 * 16;
            const int right = std::min(width, (part.right() + 16) / 16 * 16);
            const int bottom = std::min(height, (part.bottom() + 16) / 16 * 16);
            blocks = QRect(left, top, right - left, bottom - top);
        }
        // The part is encoded twice and read back once, so it pays where it is small.
        if (2LL * blocks.width() * blocks.height() <= std::int64_t(width) * height) {
            // Reached when the aligned part covers at most half the picture: for 1000 x 800
            // pixels, up to 400,000. The rows are still asked for by their number in the whole
            // picture; the shim skips to the part's left edge itself.
            if (!JpegShimCompressPlaced(NextRow, &context, width, height, blocks.left(), blocks.top(),
                                        blocks.width(), blocks.height(),
                                        reinterpret_cast<const unsigned char*>(&colour), quality, &out, &outSize,
                                        message, bgrx))
                JpegError(message);
            return Taken(out, outSize);
        }
    }
    if (!JpegShimCompressRows(NextRow, &context, width, height, quality, progressive, &out, &outSize, message, bgrx))
        JpegError(message);
    return Taken(out, outSize);
}

namespace {

// Has the plain function type the shim expects, and is called once the header has given the
// picture's own size.
int ScaleFor(long long width, long long height) { return picture_limits::JpegScaleEighths(width, height); }

// Turns the shim's reason into the exception's text. The two limits get messages for the user with
// the picture's own size, not the reduced one; the rest pass on libjpeg's text. The memory figure
// is derived from the constant, 160 MB now, so it follows a change of the limit.
[[noreturn]] void DecodeFailed(JpegShimFailure failure, long long width, long long height, const char* message)
{
    if (failure == JpegShimFailure::TooManyPixels)
        throw EInvalidGraphic(picture_limits::TooLargeMessage(width, height));
    if (failure == JpegShimFailure::TooMuchMemory)
        throw EInvalidGraphic(Utf8ToAnsi(
            "A foto de " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels precisaria de mais de " + std::to_string(kJpegMaxDecoderMemory / (1024 * 1024)) +
            " MB de memória para ser lida (uma foto JPEG progressiva é lida inteira); salve-a menor ou como JPEG "
            "comum."));
    JpegError(message);
}

}  // namespace

QImage DecodeJpeg(const std::uint8_t* data, std::size_t size)
{
    // FF D8 is the start-of-image marker that opens a JPEG stream, so other data is refused before
    // a decoder is made.
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        throw EInvalidGraphic("JPEG error: not a JPEG file");
    int width = 0, height = 0, components = 0;
    long long imageWidth = 0, imageHeight = 0;
    JpegShimFailure failure = JpegShimFailure::None;
    char message[kJpegMessageSize];
    JpegShimDecoder* decoder = JpegShimDecodeStart(data, (unsigned long)size, picture_limits::kMaxPixels, ScaleFor,
                                                   &imageWidth, &imageHeight, &width, &height, &components,
                                                   &failure, message);
    // A failed start has already released its decoder, so there is nothing to abort on this path.
    if (!decoder)
        DecodeFailed(failure, imageWidth, imageHeight, message);
    // From here to JpegShimDecodeRows this function owns the decoder, and every early exit must
    // abort it.
    if (components != 3 && components != 4) {
        JpegShimDecodeAbort(decoder);
        throw EInvalidGraphic("JPEG error: unsupported colour space");
    }
    // Colour rows go straight into the image; CMYK rows need converting first.
    QImage image = NewImage(width, height, QImage::Format_RGB888);
    std::vector<unsigned char> cmyk;
    // A null image is turned into bad_alloc so that both allocation failures leave through the
    // same handler, which frees the decoder first.
    try {
        if (image.isNull())
            throw std::bad_alloc();
        if (components == 4)
            cmyk.resize(std::size_t(width) * std::size_t(height) * 4);
    } catch (...) {
        JpegShimDecodeAbort(decoder);
        throw;
    }
    // Three-component rows are decoded in place with the image's padded stride; four-component
    // rows go to a packed buffer of width * 4 bytes a row.
    unsigned char* target = components == 3 ? image.bits() : cmyk.data();
    const std::size_t stride = components == 3 ? std::size_t(image.bytesPerLine()) : std::size_t(width) * 4;
    // This call frees the decoder whether it succeeds or fails, so it must not be aborted
    // afterwards.
    if (!JpegShimDecodeRows(decoder, target, stride, &failure, message))
        DecodeFailed(failure, imageWidth, imageHeight, message);
    if (components == 4) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* src = cmyk.data() + std::size_t(y) * stride;
            unsigned char* dst = image.scanLine(y);
            // Adobe files store CMYK inverted.
            for (int x = 0; x < width; ++x) {
                // Inverted means that 255 is no ink, so each colour channel is simply the ink
                // value scaled by black. With c = 200 and k = 128, red is 25600 / 255 = 100; with
                // k = 255 it stays 200.
                int c = src[4 * x], m = src[4 * x + 1], yy = src[4 * x + 2], k = src[4 * x + 3];
                dst[3 * x] = std::uint8_t(c * k / 255);
                dst[3 * x + 1] = std::uint8_t(m * k / 255);
                dst[3 * x + 2] = std::uint8_t(yy * k / 255);
            }
        }
    }
    return image;
}

// The base is default-constructed, so nothing is taken from the other object's TGraphic part. The
// encoded data is shared through a pointer to const, and a later reset in one copy leaves the
// other's data alone.
TJPEGImage::TJPEGImage(const TJPEGImage& other) : TGraphic()
{
    quality_ = other.quality_;
    progressive_ = other.progressive_;
    pixels_ = other.pixels_;
    assigned_ = other.assigned_;
    data_ = other.data_;
}

// Changed() comes last, when all fields already agree with each other. Self-assignment does
// nothing and announces nothing.
TJPEGImage& TJPEGImage::operator=(const TJPEGImage& other)
{
    if (this != &other) {
        quality_ = other.quality_;
        progressive_ = other.progressive_;
        pixels_ = other.pixels_;
        assigned_ = other.assigned_;
        data_ = other.data_;
        Changed();
    }
    return *this;
}

void TJPEGImage::Assign(const TPersistent* source)
{
    // Tested before TGraphic, which would match too: a JPEG source hands over its settings and
    // encoded bytes, so it is not encoded a second time with a loss of quality. A null source
    // fails both casts and ends in the base class.
    if (auto jpeg = dynamic_cast<const TJPEGImage*>(source)) {
        *this = *jpeg;
        return;
    }
    if (auto graphic = dynamic_cast<const TGraphic*>(source)) {
        // A 24-bit colour copy, whatever the source's pixel format; 32-bit RGB is already
        // that, and is shared instead of copied.
        QImage image = graphic->ToImage();
        // The quality and progressive settings of this object are kept; only the pixels come from
        // the source. A null image is stored as it is and makes this object empty.
        pixels_ = image.isNull() || image.format() == QImage::Format_RGB32 ? image
                                                                          : image.convertToFormat(QImage::Format_RGB888);
        assigned_ = true;
        data_.reset();
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// The value is stored unclamped: 150 reads back as 150 and is encoded as 100. Setting the same
// value again keeps data that is already encoded.
void TJPEGImage::SetCompressionQuality(int quality)
{
    if (quality == quality_)
        return;
    quality_ = quality;
    // Data encoded from assigned pixels follows the new setting; loaded data stays.
    if (assigned_)
        data_.reset();
}

void TJPEGImage::SetProgressiveEncoding(bool progressive)
{
    if (progressive == progressive_)
        return;
    progressive_ = progressive;
    if (assigned_)
        data_.reset();
}

int TJPEGImage::Width() const
{
    return pixels_.width();
}

int TJPEGImage::Height() const
{
    return pixels_.height();
}

bool TJPEGImage::Empty() const
{
    return pixels_.isNull();
}

// Called for its side effect of filling the cache.
void TJPEGImage::Compress()
{
    Data();
}

// Fills the cache from a const method, which is why data_ is mutable. Loaded data is returned byte
// for byte as it was read. Keep the reference no longer than the object stays unchanged: a new
// assignment, a load, or a changed setting on assigned pixels lets go of the vector.
const std::vector<std::uint8_t>& TJPEGImage::Data() const
{
    if (!data_) {
        if (pixels_.isNull())
            throw EInvalidGraphic("JPEG error: the image is empty");
        data_ = std::make_shared<const std::vector<std::uint8_t>>(EncodeJpeg(pixels_, quality_, progressive_));
    }
    return *data_;
}

std::unique_ptr<TBitmap> TJPEGImage::ToBitmap() const
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(pixels_);
    bitmap->SetPixelFormat(pf24bit);
    return bitmap;
}

void TJPEGImage::Paint(QPainter& painter, const TRect& dest) const
{
    if (!pixels_.isNull())
        painter.drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), pixels_);
}

// Pixels already in 32-bit RGB come back as a shared image; others are converted at each call.
QImage TJPEGImage::ToImage() const
{
    return pixels_.isNull() ? QImage() : pixels_.convertToFormat(QImage::Format_RGB32);
}

void TJPEGImage::SaveToStream(TStream& stream) const
{
    const auto& data = Data();
    stream.WriteBuffer(data.data(), std::int64_t(data.size()));
}

// Takes everything from the current position to the end of the stream, so a JPEG followed by other
// data in the same stream has to be cut out by the caller.
void TJPEGImage::LoadFromStream(TStream& stream)
{
    std::int64_t remaining = stream.Size() - stream.Position();
    if (remaining <= 0)
        throw EInvalidGraphic("JPEG error: not a JPEG file");
    auto data = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(remaining));
    stream.ReadBuffer(data->data(), remaining);
    Loaded(std::move(data));
}

void TJPEGImage::LoadFromBytes(std::string_view bytes)
{
    if (bytes.empty())
        throw EInvalidGraphic("JPEG error: not a JPEG file");
    Loaded(std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
}

// Decoding into a local comes first: if it throws, no member has been touched. Clearing assigned_
// then protects the file's bytes from the setters, which would otherwise drop them and cause a
// lossy re-encoding.
void TJPEGImage::Loaded(std::shared_ptr<std::vector<std::uint8_t>> data)
{
    QImage decoded = DecodeJpeg(data->data(), data->size());
    pixels_ = std::move(decoded);
    assigned_ = false;
    data_ = std::move(data);
    Changed();
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const
{
    return std::make_unique<TJPEGImage>(*this);
}
