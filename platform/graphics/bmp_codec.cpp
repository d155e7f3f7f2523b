// Windows bitmap files, written and read by hand: BITMAPFILEHEADER, BITMAPINFOHEADER,
// colour table or bit-field masks, rows bottom-up padded to four bytes.
#include "graphics/bitmap.h"

#include "base/errors.h"
#include "graphics/bmp_layout.h"
#include "base/le_writer.h"
#include "graphics/image_pool.h"
#include "graphics/palette.h"
#include "graphics/picture_limits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Compression values.
constexpr std::uint32_t BI_RGB = 0;
// The two run-length values are known here only so that ReadHeader can refuse them with a message
// of their own.
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
// 96 pixels per inch.
constexpr std::int32_t kPixelsPerMeter = 3780;
// 5-6-5 masks of a 16-bit file.
constexpr std::uint32_t kMask565Red = 0xF800;
constexpr std::uint32_t kMask565Green = 0x07E0;
constexpr std::uint32_t kMask565Blue = 0x001F;

// The largest side a bitmap may have; the number of pixels is limited with the photos'.
constexpr std::int64_t kMaxSide = 65535;

const char* const kInvalidBitmap = "Bitmap image is not valid";

// Rounds the bits of a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
// / 32 = 4 words, so 16 bytes with one of padding. The 64-bit width keeps the product from
// overflowing.
std::uint32_t RowSize(std::int64_t width, int bitsPerPixel)
{
    return std::uint32_t(((width * bitsPerPixel + 31) / 32) * 4);
}

// Appends one stored row to `out`. `rowSize` must come from RowSize with the depth as stored,
// which is 16 for a `bpp` of 15.
void WriteRow(std::vector<std::uint8_t>& out, const QRgb* px, int width, int bpp, std::uint32_t rowSize)
{
    // The padded row at once, then its bytes in place: a byte at a time through
    // push_back made the writer the slowest part of saving a page.
    const std::size_t start = out.size();
    // The new bytes are zero, so the padding is never written separately. The row pointer is taken
    // afterwards because growing may move the buffer.
    out.resize(start + rowSize, 0);
    std::uint8_t* row = out.data() + start;
    switch (bpp) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / bpp;
        // Palette searches are slow; pictures come in runs of one colour.
        QRgb lastColour = 0;
        // -1 means nothing has been looked up yet; without it a first pixel equal to the initial
        // lastColour would pass for a cached one.
        int lastIndex = -1;
        auto indexOf = [&](QRgb c) {
            if (lastIndex < 0 || c != lastColour) {
                lastColour = c;
                lastIndex = bpp == 1 ? NearestMonochromeIndex(c) : bpp == 4 ? NearestVgaIndex(c) : NearestByteColorIndex(c);
            }
            return lastIndex;
        };
        // The leftmost pixel takes the highest bits: at 4 bits the shifts are 4 and 0, so indexes
        // 3 and 10 make the byte 0x3A.
        for (int x = 0; x < width; x += perByte) {
            std::uint8_t byte = 0;
            for (int k = 0; k < perByte; ++k) {
                int index = 0;
                // A width that is no multiple of perByte ends inside a byte; the places left over
                // get index 0 instead of a read past the row.
                if (x + k < width)
                    index = indexOf(px[x + k]);
                byte = std::uint8_t(byte | (index << (8 - bpp * (k + 1))));
            }
            *row++ = byte;
        }
        break;
    }
    case 15:
    case 16:
        for (int x = 0; x < width; ++x) {
            QRgb c = px[x];
            // Low bits are dropped, not rounded: red 255, green 128, blue 0 becomes 0x7E00 as
            // 5-5-5 and 0xFC00 as 5-6-5. The low byte goes out first.
            std::uint16_t v = bpp == 15
                ? std::uint16_t(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3))
                : std::uint16_t(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
            *row++ = std::uint8_t(v);
            *row++ = std::uint8_t(v >> 8);
        }
        break;
    default:
        for (int x = 0; x < width; ++x) {
            QRgb c = px[x];
            *row++ = std::uint8_t(qBlue(c));
            *row++ = std::uint8_t(qGreen(c));
            *row++ = std::uint8_t(qRed(c));
            if (bpp == 32)
                *row++ = 0;
        }
        break;
    }
}

}  // namespace

// Builds the whole file in memory. All sizes are worked out before the first byte is written,
// because the file header already holds the total size and the offset of the pixels. A depth
// outside the list is written as 24 bits.
std::vector<std::uint8_t> EncodeBmp(const QImage& source, int bitsPerPixel)
{
    int bpp = bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        bpp = 24;
    // WriteRow takes scan lines as QRgb words, so any other pixel format has to be converted
    // first.
    QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    int width = image.width(), height = image.height();
    // Depth 15 is stored as 16 bits without masks, which means 5-5-5; depth 16 needs BI_BITFIELDS
    // and the three masks to say 5-6-5.
    int fileBits = bpp == 15 ? 16 : bpp;
    std::uint32_t paletteCount = bpp <= 8 ? (1u << bpp) : 0;
    std::uint32_t maskBytes = bpp == 16 ? kBitFieldMasksSize : 0;
    std::uint32_t rowSize = RowSize(width, fileBits);
    std::uint32_t imageSize = rowSize * std::uint32_t(height);
    // For 8 bits this is 14 + 40 + 0 + 256 * 4 = 1078; for 16 bits it is 14 + 40 + 12 = 66.
    std::uint32_t offBits = kBitmapFileHeaderSize + kBitmapInfoHeaderSize + maskBytes + paletteCount * 4;

    LeWriter w;
    // The header fields go through `w` and the rows straight into `out`; both append to the same
    // buffer, so the order of the calls is the order in the file.
    std::vector<std::uint8_t>& out = w.Data();
    out.reserve(offBits + imageSize);
    // BITMAPFILEHEADER
    w.U16(kBitmapFileType);
    w.U32(offBits + imageSize);
    w.U16(0);
    w.U16(0);
    w.U32(offBits);
    // BITMAPINFOHEADER
    w.U32(kBitmapInfoHeaderSize);
    w.I32(width);
    w.I32(height);  // positive: rows bottom-up
    w.U16(1);
    w.U16(std::uint16_t(fileBits));
    w.U32(bpp == 16 ? BI_BITFIELDS : BI_RGB);
    w.U32(imageSize);
    w.I32(kPixelsPerMeter);
    w.I32(kPixelsPerMeter);
    w.U32(0);  // all colours of the table are used
    w.U32(0);
    if (bpp == 16) {
        w.U32(kMask565Red);
        w.U32(kMask565Green);
        w.U32(kMask565Blue);
    }
    // Entries are blue, green, red and a zero byte, the order in which ReadPalette takes them
    // apart.
    auto writePalette = [&w](const auto& palette) {
        for (QRgb c : palette) {
            w.U8(std::uint8_t(qBlue(c)));
            w.U8(std::uint8_t(qGreen(c)));
            w.U8(std::uint8_t(qRed(c)));
            w.U8(0);
        }
    };
    if (bpp == 1)
        writePalette(MonochromePalette());
    else if (bpp == 4)
        writePalette(VgaPalette());
    else if (bpp == 8)
        writePalette(ByteColorPalette());
    // The last picture row goes first, to agree with the positive height in the header.
    for (int y = height - 1; y >= 0; --y)
        WriteRow(out, reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, bpp, rowSize);
    // `out` is a reference, so a plain return would copy the whole file.
    return std::move(out);
}

namespace {

// A little-endian view of bytes that the caller keeps alive. The number readers check their range
// and throw; At does not, so its users must first cover the range with Has, as ReadPalette and
// RowDecoder's constructor do.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Has(std::size_t offset, std::size_t count) const
    {
        // Compares by subtraction because offset + count could wrap. With size 100, offset 90 and
        // count 20, only 10 bytes remain and the answer is no.
        return offset <= size_ && count <= size_ - offset;
    }
    std::uint16_t U16(std::size_t at) const { Need(at, 2); return std::uint16_t(data_[at] | (data_[at + 1] << 8)); }
    std::uint32_t U32(std::size_t at) const { Need(at, 4); return U16(at) | (std::uint32_t(U16(at + 2)) << 16); }
    std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }
    const std::uint8_t* At(std::size_t at) const { return data_ + at; }
    std::size_t Size() const { return size_; }

private:
    void Need(std::size_t at, std::size_t count) const
    {
        if (!Has(at, count))
            throw EInvalidGraphic(kInvalidBitmap);
    }
    const std::uint8_t* data_;
    std::size_t size_;
};

// One colour's bit mask taken apart once, so that Value needs only shifts for each pixel.
struct Channel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;

    static Channel Of(std::uint32_t mask)
    {
        Channel c;
        c.Mask = mask;
        if (mask == 0)
            return c;
        // This loop ends only at a set bit, hence the return for a zero mask above. 0x07E0 gives
        // Shift 5 and then Bits 6.
        while (((mask >> c.Shift) & 1u) == 0)
            ++c.Shift;
        // The test against 32 comes first: a mask such as 0xFF000000 reaches the top bit, and a
        // shift by 32 would be undefined.
        while (c.Shift + c.Bits < 32 && ((mask >> (c.Shift + c.Bits)) & 1u) != 0)
            ++c.Bits;
        return c;
    }
    int Value(std::uint32_t pixel) const
    {
        // A colour without a mask reads as 0; the loop below would not end with Bits at 0.
        if (Bits == 0)
            return 0;
        std::uint32_t v = (pixel & Mask) >> Shift;
        if (Bits >= 8)
            return int(v >> (Bits - 8));
        // Repeat the bits to fill a byte: 5 bits 11111 give 255.
        std::uint32_t out = 0;
        int filled = 0;
        // Sixteen in five bits, 10000, becomes 1000010000 after two rounds; dropping the lowest
        // two of the ten bits leaves 10000100, or 132.
        while (filled < 8) {
            out = (out << Bits) | v;
            filled += Bits;
        }
        return int(out >> (filled - 8));
    }
};

[[noreturn]] void Invalid(const char* detail = nullptr)
{
    throw EInvalidGraphic(detail ? AnsiString(kInvalidBitmap) + " (" + detail + ")" : AnsiString(kInvalidBitmap));
}

// What a bitmap file's headers say, read and checked once.
struct BmpHeader {
    // 64 bits let the lowest 32-bit height be negated and the two sides be multiplied without
    // overflow.
    std::int64_t Width = 0;
    std::int64_t Height = 0;  // positive; TopDown says which way the rows run
    bool TopDown = false;
    int BitsPerPixel = 0;
    // Zero stands for the full table of the depth; a core header has no such field and leaves it
    // so.
    std::uint32_t ColorsUsed = 0;
    std::uint32_t PaletteEntrySize = 4;  // RGBQUAD; RGBTRIPLE after a core header
    bool HasMasks = false;
    std::uint32_t Masks[3] = {0, 0, 0};
    std::size_t TableStart = 0;  // the colour table, after the header and its masks
    std::uint32_t PixelOffset = 0;
    std::uint32_t RowSize = 0;
};

// Returns only a header whose depth, compression and sides passed the checks. Whether the colour
// table and the pixels lie inside the data is left to ReadPalette and RowDecoder's constructor.
BmpHeader ReadHeader(const ByteReader& r)
{
    // The four extra bytes are the next header's own size, which selects the branch below.
    if (!r.Has(0, kBitmapFileHeaderSize + 4) || r.U16(kFileTypeAt) != kBitmapFileType)
        Invalid();
    BmpHeader b;
    b.PixelOffset = r.U32(kFileOffBitsAt);
    const std::size_t h = kBitmapFileHeaderSize;
    const std::uint32_t headerSize = r.U32(h + kHeaderSizeAt);
    std::uint32_t compression = BI_RGB;

    // The core header has neither a compression nor a colour count, so the defaults stay in force.
    if (headerSize == kBitmapCoreHeaderSize) {
        b.Width = r.U16(h + kCoreWidthAt);
        b.Height = r.U16(h + kCoreHeightAt);
        if (r.U16(h + kCorePlanesAt) != 1)
            Invalid();
        b.BitsPerPixel = r.U16(h + kCoreBitCountAt);
        b.PaletteEntrySize = 3;
        b.TableStart = h + headerSize;
    } else if (headerSize >= kBitmapInfoHeaderSize && headerSize <= kBitmapV5HeaderSize) {
        if (!r.Has(h, headerSize))
            Invalid();
        b.Width = r.I32(h + kInfoWidthAt);
        b.Height = r.I32(h + kInfoHeightAt);
        if (r.U16(h + kInfoPlanesAt) != 1)
            Invalid();
        b.BitsPerPixel = r.U16(h + kInfoBitCountAt);
        compression = r.U32(h + kInfoCompressionAt);
        b.ColorsUsed = r.U32(h + kInfoColorsUsedAt);
        b.TableStart = h + headerSize;
        if (compression == BI_BITFIELDS) {
            // A plain information header keeps its masks in front of the colour table.
            const bool inHeader = headerSize >= kBitmapInfoHeaderSize + kBitFieldMasksSize;
            // After a 40-byte header the masks start at 14 + 40 = 54, just behind it; from 52
            // bytes on they are part of the header.
            const std::size_t at = inHeader ? h + kInfoMasksAt : b.TableStart;
            for (int i = 0; i < 3; ++i)
                b.Masks[i] = r.U32(at + 4 * std::size_t(i));
            // Moves the lowest offset that RowDecoder accepts for the pixels past the masks, to 66
            // for a 40-byte header.
            if (!inHeader)
                b.TableStart += kBitFieldMasksSize;
            b.HasMasks = true;
        }
    } else {
        Invalid();
    }

    const int bpp = b.BitsPerPixel;
    // Comes before the depth check so that a run-length file gets the message that names the
    // reason.
    if (compression == BI_RLE4 || compression == BI_RLE8)
        Invalid("compressed bitmaps are not supported");
    if (compression != BI_RGB && compression != BI_BITFIELDS)
        Invalid();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Invalid();
    if (b.HasMasks && bpp != 16 && bpp != 32)
        Invalid();
    // The sign becomes a flag here, before the limits and sizes below, which count on a positive
    // height.
    b.TopDown = b.Height < 0;
    if (b.TopDown)
        b.Height = -b.Height;
    if (b.Width <= 0 || b.Height <= 0)
        Invalid();
    // Waits until the sides are known to be positive, because the message quotes them.
    if (std::int64_t(r.Size()) > picture_limits::kMaxBitmapFileBytes)
        throw EInvalidGraphic(picture_limits::BitmapFileTooLargeMessage(b.Width, b.Height, std::int64_t(r.Size())));
    if (b.Width > kMaxSide || b.Height > kMaxSide || b.Width * b.Height > picture_limits::kMaxPixels)
        throw EInvalidGraphic(picture_limits::TooLargeMessage(b.Width, b.Height));

    // Without masks 16 bits mean 5-5-5, the layout EncodeBmp writes for depth 15.
    if (!b.HasMasks && bpp == 16) {
        b.Masks[0] = 0x7C00;
        b.Masks[1] = 0x03E0;
        b.Masks[2] = 0x001F;
    }
    // Blue is the lowest byte; the highest belongs to no mask and is ignored, so no alpha is read.
    if (!b.HasMasks && bpp == 32) {
        b.Masks[0] = 0x00FF0000;
        b.Masks[1] = 0x0000FF00;
        b.Masks[2] = 0x000000FF;
    }
    b.RowSize = RowSize(b.Width, bpp);
    return b;
}

// The colour table of a bitmap of 8 bits or fewer, black where the file has fewer
// entries than the depth allows.
std::vector<QRgb> ReadPalette(const ByteReader& r, const BmpHeader& b)
{
    std::vector<QRgb> palette;
    if (b.BitsPerPixel > 8)
        return palette;
    const std::uint32_t maxColors = 1u << b.BitsPerPixel;
    std::uint32_t count = b.ColorsUsed == 0 ? maxColors : b.ColorsUsed;
    // A file may claim more colours than its pixels can index: 300 at 8 bits is read as 256.
    if (count > maxColors)
        count = maxColors;
    if (!r.Has(b.TableStart, std::size_t(count) * b.PaletteEntrySize))
        Invalid();
    // The table gets its full size whatever the file holds, so that no index of that many bits can
    // fall outside it in RowDecoder::Read.
    palette.resize(maxColors, qRgb(0, 0, 0));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = r.At(b.TableStart + i * b.PaletteEntrySize);
        palette[i] = qRgb(e[2], e[1], e[0]);
    }
    return palette;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define MERCALIS_BGR_SHUFFLE 1
// Four 24-bit pixels widened by one byte shuffle: three times the speed of the word loop
// on a photo's rows. Returns how many pixels it did; it reads 16 bytes for 12, so it stops
// while at least six pixels are left.
__attribute__((target("ssse3"))) std::int64_t ShuffleBgrRow(const std::uint8_t* src, QRgb* dst, std::int64_t width)
{
    // A -1 makes the shuffle write zero, leaving the fourth byte of each pixel free for the opaque
    // alpha.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    std::int64_t x = 0;
    // A width of 10 runs at x = 0 and x = 4 and returns 8. With five pixels left, only 15 bytes
    // would be sure to exist for a 16-byte load.
    for (; x + 6 <= width; x += 4, src += 12) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_shuffle_epi8(bgr, spread), opaque));
    }
    return x;
}
// Must be asked before ShuffleBgrRow is called, since a processor without SSSE3 cannot execute it.
// The answer is found once and kept.
bool HasShuffle()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
#endif

// The pixels of a checked file, a row at a time.
class RowDecoder {
public:
    // Keeps references to the reader and the header, so both must outlive it. The whole pixel area
    // is checked here, which lets Read fetch rows without any test of its own; Read relies on y
    // being within the height.
    RowDecoder(const ByteReader& r, const BmpHeader& b)
        : r_(r), b_(b), palette_(ReadPalette(r, b)), red_(Channel::Of(b.Masks[0])),
          green_(Channel::Of(b.Masks[1])), blue_(Channel::Of(b.Masks[2]))
    {
        const std::uint64_t pixelBytes = std::uint64_t(b.RowSize) * std::uint64_t(b.Height);
        if (b.PixelOffset < b.TableStart)
            Invalid();
        if (!r.Has(b.PixelOffset, std::size_t(pixelBytes)))
            Invalid();
    }

    int GreenBits() const { return green_.Bits; }

    // Row y of the picture, counted from its top, as pixels.
    void Read(std::int64_t y, QRgb* dst) const
    {
        // In a bottom-up file of 10 rows, picture row 0 is stored row 9.
        const std::int64_t row = b_.TopDown ? y : b_.Height - 1 - y;
        const std::uint8_t* src = r_.At(b_.PixelOffset + std::size_t(row) * b_.RowSize);
        const std::int64_t width = b_.Width;
        const int bpp = b_.BitsPerPixel;
        if (bpp == 24) {
            // The usual photo: one loop without the choice of layout in it, four pixels from
            // three words at a time where the words are little-endian, as the file's are.
            std::int64_t x = 0;
#if defined(MERCALIS_BGR_SHUFFLE)
            if (HasShuffle()) {
                // Up to five pixels remain for the loops below. The function advanced only its own
                // copy of `src`, so the pointer is moved here.
                x = ShuffleBgrRow(src, dst, width);
                src += 3 * x;
            }
#endif
            if constexpr (std::endian::native == std::endian::little) {
                // This loop reads exactly the 12 bytes it uses, so it may run down to the last
                // four pixels. Pixel 1 straddles two words: its blue is the top byte of w[0], its
                // green and red the low half of w[1].
                for (; x + 4 <= width; x += 4, src += 12) {
                    std::uint32_t w[3];
                    std::memcpy(w, src, sizeof w);
                    const QRgb px[4] = {0xFF000000u | (w[0] & 0xFFFFFFu), 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8),
                                        0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16), 0xFF000000u | (w[2] >> 8)};
                    std::memcpy(dst + x, px, sizeof px);
                }
            }
            for (; x < width; ++x, src += 3)
                dst[x] = qRgb(src[2], src[1], src[0]);
            return;
        }
        for (std::int64_t x = 0; x < width; ++x) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                // The reverse of WriteRow's packing: at 4 bits, pixel 3 starts at bit 12, which is
                // byte 1 with shift 8 - 4 - 4 = 0, the low half.
                std::int64_t bit = x * bpp;
                int shift = 8 - bpp - int(bit % 8);
                int index = (src[bit / 8] >> shift) & ((1 << bpp) - 1);
                dst[x] = palette_[std::size_t(index)];
                break;
            }
            case 16: {
                std::uint32_t v = std::uint32_t(src[2 * x] | (src[2 * x + 1] << 8));
                dst[x] = qRgb(red_.Value(v), green_.Value(v), blue_.Value(v));
                break;
            }
            default: {
                const std::uint8_t* p = src + 4 * x;
                std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                  (std::uint32_t(p[3]) << 24);
                dst[x] = qRgb(red_.Value(v), green_.Value(v), blue_.Value(v));
                break;
            }
            }
        }
    }

private:
    const ByteReader& r_;
    const BmpHeader& b_;
    std::vector<QRgb> palette_;
    Channel red_, green_, blue_;
};

// A large bitmap read a few rows at a time into the mean of each k x k block.
QImage DecodeReduced(const RowDecoder& rows, const BmpHeader& b, int k)
{
    const std::int64_t width = b.Width, height = b.Height;
    // Rounded up so that a partial block still gets a pixel: width 10 with k = 4 gives 3.
    const std::int64_t outWidth = (width + k - 1) / k, outHeight = (height + k - 1) / k;
    QImage image = NewImage(int(outWidth), int(outHeight), QImage::Format_RGB32);
    if (image.isNull())
        Invalid();
    std::vector<QRgb> row(static_cast<std::size_t>(width));
    // Three sums for each output pixel of one band of k rows, so the full-size picture is never
    // held in memory.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(outWidth) * 3);
    for (std::int64_t oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const std::int64_t y0 = oy * k, y1 = std::min<std::int64_t>(height, y0 + k);
        for (std::int64_t y = y0; y < y1; ++y) {
            rows.Read(y, row.data());
            for (std::int64_t x = 0; x < width; ++x) {
                std::uint32_t* sum = &sums[std::size_t(x / k) * 3];
                sum[0] += std::uint32_t(qRed(row[std::size_t(x)]));
                sum[1] += std::uint32_t(qGreen(row[std::size_t(x)]));
                sum[2] += std::uint32_t(qBlue(row[std::size_t(x)]));
            }
        }
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(int(oy)));
        for (std::int64_t ox = 0; ox < outWidth; ++ox) {
            // The last block may be narrower: with width 10, k = 4 and ox = 2 it has 10 - 8 = 2
            // columns. Dividing by the pixels really summed keeps the edges from turning dark.
            const std::uint32_t cols = std::uint32_t(std::min<std::int64_t>(width, (ox + 1) * k) - ox * k);
            const std::uint32_t n = cols * std::uint32_t(y1 - y0);
            const std::uint32_t* sum = &sums[std::size_t(ox) * 3];
            // Adding n / 2 rounds to the nearest value: a sum of 10 over 4 pixels gives 12 / 4 =
            // 3.
            dst[ox] = qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n));
        }
    }
    return image;
}

}  // namespace

// Headers, colour table and pixel range are all checked before any image is allocated, so a
// malformed file throws EInvalidGraphic first. `r` and `b` are declared ahead of `rows`, which
// refers to them.
TDecodedBmp DecodeBmp(const std::uint8_t* data, std::size_t size)
{
    const ByteReader r(data, size);
    const BmpHeader b = ReadHeader(r);
    const RowDecoder rows(r, b);

    const int k = picture_limits::BitmapReduction(b.Width, b.Height);
    if (k > 1) {
        // Mean colours are no longer those of a colour table or of 16 bits.
        TDecodedBmp reduced;
        reduced.Image = DecodeReduced(rows, b, k);
        reduced.Format = pf24bit;
        return reduced;
    }

    QImage image = NewImage(int(b.Width), int(b.Height), QImage::Format_RGB32);
    if (image.isNull())
        Invalid();
    for (std::int64_t y = 0; y < b.Height; ++y)
        rows.Read(y, reinterpret_cast<QRgb*>(image.scanLine(int(y))));
    TDecodedBmp result;
    result.Image = std::move(image);
    // The image has 32-bit pixels in every case; Format records the depth of the file.
    switch (b.BitsPerPixel) {
    case 1: result.Format = pf1bit; break;
    case 4: result.Format = pf4bit; break;
    case 8: result.Format = pf8bit; break;
    // Six green bits tell 5-6-5 from 5-5-5, so EncodeBmp's depths 16 and 15 come back as they
    // were.
    case 16: result.Format = rows.GreenBits() == 6 ? pf16bit : pf15bit; break;
    case 24: result.Format = pf24bit; break;
    default: result.Format = pf32bit; break;
    }
    return result;
}
