/*
 * Checks that a bitmap keeps its pixels and format when it is saved, loaded, reduced to few
 * colours and drawn on. The parameterised suite saves a test card in each pixel format and
 * examines the result three ways: header field by field, through Qt's reader, and through the
 * program's own reader. Other tests hand DecodeBmp hand-made, damaged and randomly changed files,
 * or compare reduced pixels with colours worked out separately. Canvas drawing is reduced to the
 * format's colours when the bitmap is next read, so the order of drawing and reading matters in
 * the later tests.
 */
#include "graphics/bitmap.h"
#include "graphics/palette.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/packed_picture.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <random>

namespace {

// The bytes start at the file header, so the tests can use offsets from the BMP layout directly as
// indexes.
std::vector<std::uint8_t> SaveBmp(const TBitmap& b)
{
    TMemoryStream s;
    b.SaveToStream(s);
    return s.Bytes();
}

// Reads low byte first, as BMP stores its fields: 0x00, 0xF8 gives 0xF800. There is no bounds
// check, so at + 1 must lie inside the vector.
std::uint16_t U16(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return std::uint16_t(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at)
{
    // The upper half is widened before the shift. A 16-bit value would otherwise be promoted to
    // signed int, and shifting 0x8000 or more by 16 would overflow it.
    return std::uint32_t(U16(d, at)) | (std::uint32_t(U16(d, at + 2)) << 16);
}

// Failure is recorded with EXPECT because ASSERT needs a function returning void. The caller then
// gets a null image and has to notice it by its size or contents.
QImage ReadWithQt(const std::vector<std::uint8_t>& bytes)
{
    // The buffer points at this array and the reader at the buffer, so they are declared in this
    // order and destroyed in the reverse one.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    return image;
}

// A test card: colour bars that every format can hold, on white.
TBitmap Card(int w, int h, TPixelFormat format)
{
    TBitmap b(w, h);
    const TColor bars[] = {clBlack, clWhite, clRed, clLime, clBlue, clWhite};
    for (int i = 0; i < 6; ++i) {
        b.Canvas().Brush().SetColor(bars[i]);
        // Neighbouring bars compute their common edge with the same integer division, so no column
        // is left out or painted twice. For w = 37 the edges are 0, 6, 12, 18, 24, 30 and 37; the
        // last bar takes the spare column.
        b.Canvas().FillRect(Rect(i * w / 6, 0, (i + 1) * w / 6, h));
    }
    // Reduction comes after the drawing, so the returned card already holds the format's own
    // colours. The tests compare with its pixels, not with the bar colours, which a 1-bit card
    // cannot keep.
    b.SetPixelFormat(format);
    return b;
}

// What the saved header must say for one pixel format, written down here rather than asked of the
// code under test.
struct FormatCase {
    TPixelFormat Format;
    int BitCount;       // biBitCount in the file
    int Compression;    // biCompression
    int PaletteEntries; // colour table entries
};

// Two entries need care: pf15bit and pf16bit share a bit count of 16 and differ in compression,
// where 3 means that channel masks follow the header. pfDevice is expected to be written as a
// 24-bit file.
const FormatCase kFormats[] = {
    {pf1bit, 1, 0, 2},   {pf4bit, 4, 0, 16},  {pf8bit, 8, 0, 256}, {pf15bit, 16, 0, 0},
    {pf16bit, 16, 3, 0}, {pf24bit, 24, 0, 0}, {pf32bit, 32, 0, 0}, {pfDevice, 24, 0, 0},
};

}  // namespace

class BitmapFileFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BitmapFileFormat, HeaderAndRowsMatchThePixelFormat)
{
    const FormatCase& c = GetParam();
    const int w = 37, h = 5;  // odd width: rows need padding in every format
    auto d = SaveBmp(Card(w, h, c.Format));
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(U32(d, 2), d.size());
    EXPECT_EQ(U32(d, 14), 40u);
    EXPECT_EQ(U32(d, 18), std::uint32_t(w));
    EXPECT_EQ(U32(d, 22), std::uint32_t(h));  // bottom-up
    EXPECT_EQ(U16(d, 26), 1);
    EXPECT_EQ(U16(d, 28), c.BitCount);
    EXPECT_EQ(U32(d, 30), std::uint32_t(c.Compression));
    // Rows are rounded up to whole 32-bit words. At 24 bits, 37 pixels are 888 bits, which become
    // 28 words or 112 bytes for 111 bytes of pixels; at 1 bit, 37 bits become 8 bytes.
    std::uint32_t row = ((w * c.BitCount + 31) / 32) * 4;
    std::uint32_t masks = c.Compression == 3 ? 12 : 0;
    // Masks and colour table sit between the headers and the rows and push the rows back: an 8-bit
    // file starts them at 54 + 4 * 256 = 1078, a pf16bit file at 54 + 12 = 66.
    EXPECT_EQ(U32(d, 10), 14 + 40 + masks + 4u * std::uint32_t(c.PaletteEntries));
    EXPECT_EQ(U32(d, 34), row * h);
    EXPECT_EQ(d.size(), U32(d, 10) + row * h);
    // The masks follow the 54 header bytes in the order red, green, blue. Green has six bits, the
    // other two have five.
    if (c.Compression == 3) {
        EXPECT_EQ(U32(d, 54), 0xF800u);
        EXPECT_EQ(U32(d, 58), 0x07E0u);
        EXPECT_EQ(U32(d, 62), 0x001Fu);
    }
}

// Uses Qt's decoder instead of DecodeBmp: a mistake made alike by the program's writer and reader
// would cancel out in a round trip, but shows here.
TEST_P(BitmapFileFormat, IndependentReaderSeesTheSamePixels)
{
    const FormatCase& c = GetParam();
    const int w = 37, h = 5;
    TBitmap card = Card(w, h, c.Format);
    QImage read = ReadWithQt(SaveBmp(card));
    ASSERT_EQ(read.width(), w);
    ASSERT_EQ(read.height(), h);
    if (c.BitCount <= 8)
        EXPECT_LE(read.depth(), 8);  // Qt holds palette files as indexed images
    else
        EXPECT_EQ(read.depth(), 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb q = read.pixel(x, y);
            TColor ours = card.Pixel(x, y);
            if (c.BitCount == 16) {
                // Qt widens 5 bits as v << 3, we as (v << 3) | (v >> 2): compare the file's bits.
                EXPECT_EQ(qRed(q) >> 3, GetRValue(std::uint32_t(ours)) >> 3);
                // Green keeps six bits in a 5-6-5 file and five in a 5-5-5 file, so two or three
                // low bits are dropped before comparing.
                EXPECT_EQ(qGreen(q) >> (c.Compression == 3 ? 2 : 3),
                          GetGValue(std::uint32_t(ours)) >> (c.Compression == 3 ? 2 : 3));
                ASSERT_EQ(qBlue(q) >> 3, GetBValue(std::uint32_t(ours)) >> 3) << x << "," << y;
            } else {
                // QRgb holds red in its high colour byte and TColor holds it in the lowest, so the
                // channels are repacked before the values can be compared.
                ASSERT_EQ(RGB(qRed(q), qGreen(q), qBlue(q)), ours) << x << "," << y;
            }
        }
}

TEST_P(BitmapFileFormat, OwnReaderRestoresPixelsAndFormat)
{
    const FormatCase& c = GetParam();
    TBitmap card = Card(23, 4, c.Format);
    TMemoryStream s;
    card.SaveToStream(s);
    // Saving leaves the position behind the last byte written; without the rewind the load would
    // start there.
    s.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Width(), 23);
    EXPECT_EQ(back.Height(), 4);
    // Bit depths are compared, not formats, because a pfDevice bitmap is saved as a 24-bit file
    // and the file cannot tell which of the two it was.
    EXPECT_EQ(BitsPerPixelOf(back.PixelFormat()), BitsPerPixelOf(c.Format));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 23; ++x)
            ASSERT_EQ(back.Pixel(x, y), card.Pixel(x, y));
}

// Runs the three test bodies above once for each of the eight formats, 24 tests in all. A format
// added to kFormats is covered without further changes.
INSTANTIATE_TEST_SUITE_P(AllPixelFormats, BitmapFileFormat, ::testing::ValuesIn(kFormats));

TEST(BitmapPixels, ReducedFormatsHoldOnlyTheirColours)
{
    // The 5-bit cases follow from widening v to (v << 3) | (v >> 2). Green 0x34 gives v = 6 and so
    // 0x30 | 1 = 0x31; blue 0x56 gives v = 10 and so 0x50 | 2 = 0x52. White has v = 31 and comes
    // back as 0xFF, not 0xF8.
    struct Case {
        TPixelFormat Format;
        TColor In, Out;
    } cases[] = {
        {pf1bit, RGB(200, 190, 180), clWhite}, {pf1bit, RGB(60, 70, 80), clBlack},
        {pf4bit, RGB(250, 5, 5), clRed},       {pf4bit, RGB(190, 190, 195), clSilver},
        {pf8bit, RGB(51, 102, 153), RGB(51, 102, 153)},
        {pf15bit, RGB(0x12, 0x34, 0x56), RGB(0x10 | 0x10 >> 5, 0x31, 0x52)},
        {pf16bit, RGB(0xFF, 0xFF, 0xFF), clWhite},
        {pf24bit, RGB(1, 2, 3), RGB(1, 2, 3)},
    };
    for (const auto& c : cases) {
        TBitmap b(2, 2);
        // The colour is set while the bitmap still has its default format, so it is SetPixelFormat
        // that has to reduce it.
        b.SetPixel(0, 0, c.In);
        b.SetPixelFormat(c.Format);
        EXPECT_EQ(b.Pixel(0, 0), c.Out) << int(c.Format);
    }
}

// Reducing a whole picture gives each pixel what reducing it alone gives, in every format.
TEST(BitmapPixels, AReducedPictureHoldsEachPixelsOwnReduction)
{
    // Red is x and green is y, so each pair of red and green occurs exactly once; blue is mixed
    // from both and wrapped to a byte.
    QImage colours(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            colours.setPixel(x, y, qRgb(x, y, (x * 7 + y * 13) & 0xff));
    using Reduction = QRgb (*)(QRgb);
    // Each entry reduces a single colour. The lambdas capture nothing and so convert to the same
    // plain function pointer type as Reduce555 and Reduce565.
    const std::pair<TPixelFormat, Reduction> formats[] = {
        {pf1bit, [](QRgb c) { return MonochromePalette()[std::size_t(NearestMonochromeIndex(c))]; }},
        {pf4bit, [](QRgb c) { return VgaPalette()[std::size_t(NearestVgaIndex(c))]; }},
        {pf8bit, [](QRgb c) { return ByteColorPalette()[std::size_t(NearestByteColorIndex(c))]; }},
        {pf15bit, Reduce555},
        {pf16bit, Reduce565},
    };
    for (const auto& [format, reduce] : formats) {
        TBitmap b;
        b.SetImage(colours);
        b.SetPixelFormat(format);
        const QImage reduced = b.ToImage().convertToFormat(QImage::Format_RGB32);
        // Differences are counted and reported once per format, since a check per pixel could
        // print 65,536 failures. Both sides are made opaque first, so that alpha does not count as
        // a difference.
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                wrong += (reduced.pixel(x, y) | 0xff000000u) != (reduce(colours.pixel(x, y)) | 0xff000000u);
        EXPECT_EQ(wrong, 0) << int(format);
    }
}

// Monochrome is tied to the pixel format: switching it on selects pf1bit, and switching it off
// moves a 1-bit bitmap to pfDevice.
TEST(BitmapPixels, MonochromeTurnsOnAndOffOneBit)
{
    TBitmap b(4, 4);
    b.SetPixel(1, 1, clNavy);
    b.SetMonochrome(true);
    EXPECT_TRUE(b.Monochrome());
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    EXPECT_EQ(b.Pixel(1, 1), clBlack);
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    b.SetMonochrome(false);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    // False on a bitmap that is not 1-bit changes nothing.
    TBitmap c(1, 1, pf8bit);
    c.SetMonochrome(false);
    EXPECT_EQ(c.PixelFormat(), pf8bit);
}

TEST(BitmapPixels, NewAreaIsWhiteAndOldPixelsStay)
{
    TBitmap b(2, 2);
    b.SetPixel(1, 1, clRed);
    b.SetSize(4, 3);
    EXPECT_EQ(b.Pixel(1, 1), clRed);
    EXPECT_EQ(b.Pixel(3, 2), clWhite);
    // Column 4 is just past the right edge of a bitmap 4 wide: reading outside gives clNone and
    // does not throw.
    EXPECT_EQ(b.Pixel(4, 0), clNone);
}

// The height bytes FE FF FF FF are -2, which marks the first stored row as the top one. The rows
// start with different indexes, so a reader that flipped them would swap pixels (0, 0) and (0, 1).
// Palette entries are stored blue first, so 0x10, 0x20, 0x30 is red 0x30.
TEST(BitmapReader, ReadsTopDownAndPaletteFilesOfOtherWriters)
{
    // A 2 x 2 8-bit top-down file with its own 2-entry palette (biClrUsed = 2).
    std::vector<std::uint8_t> d = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 8, 0, 0, 0,
                                   40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 8, 0,
                                   0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   2, 0, 0, 0, 0, 0, 0, 0,
                                   0x10, 0x20, 0x30, 0, 0xF0, 0xE0, 0xD0, 0,
                                   0, 1, 0, 0,   // top row
                                   1, 1, 0, 0};  // bottom row
    TDecodedBmp bmp = DecodeBmp(d.data(), d.size());
    EXPECT_EQ(bmp.Format, pf8bit);
    EXPECT_EQ(bmp.Image.pixel(0, 0), qRgb(0x30, 0x20, 0x10));
    EXPECT_EQ(bmp.Image.pixel(1, 0), qRgb(0xD0, 0xE0, 0xF0));
    EXPECT_EQ(bmp.Image.pixel(0, 1), qRgb(0xD0, 0xE0, 0xF0));
}

TEST(BitmapReader, ReadsEveryPixelOfA24BitFileOfAnyWidthAsAnotherReaderDoes)
{
    // Widths around the four pixels the reader takes at once, and every channel distinct,
    // so a pixel or channel out of place shows.
    for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 120}) {
        SCOPED_TRACE(w);
        const int h = 3;
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 29 + y) % 256, (y * 53 + x * 3 + 1) % 256, (x * y * 7 + 11) % 256));
        const std::vector<std::uint8_t> file = EncodeBmp(image, 24);
        const TDecodedBmp ours = DecodeBmp(file.data(), file.size());
        EXPECT_EQ(ours.Format, pf24bit);
        EXPECT_EQ(ours.Image, image);
        // QImage equality also compares the image format, hence the conversion of Qt's picture.
        EXPECT_EQ(ours.Image, ReadWithQt(file).convertToFormat(QImage::Format_RGB32));
    }
}

// Each case changes one byte of a valid file, so the refusal can be laid to that field. Byte 21 is
// the top of the width: 0x7F there makes it 0x7F000008. Byte 12 belongs to the pixel offset and
// turns 1078 into 1,049,654, far past the end of a 1142-byte file.
TEST(BitmapReader, RefusesDamagedAndCompressedFiles)
{
    auto valid = SaveBmp(Card(8, 8, pf8bit));
    struct Case {
        const char* What;
        std::size_t At;
        std::uint8_t Value;
        const char* Message;
    } cases[] = {
        {"magic", 0, 'X', "Bitmap image is not valid"},
        {"RLE8", 30, 1, "compressed bitmaps are not supported"},
        {"bit count", 28, 7, "Bitmap image is not valid"},
        {"header size", 14, 39, "Bitmap image is not valid"},
        {"huge width", 21, 0x7F, "o limite"},
        {"pixel offset beyond the file", 12, 0x10, "Bitmap image is not valid"},
    };
    for (const auto& c : cases) {
        auto d = valid;
        d[c.At] = c.Value;
        try {
            DecodeBmp(d.data(), d.size());
            // Reached when nothing was thrown. An exception of another class is not caught here
            // and fails the test too.
            ADD_FAILURE() << c.What;
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.What << ": " << e.Message();
        }
    }
    // Cut short inside the rows.
    auto cut = valid;
    // Eight 8-bit pixels fill a row without padding, so the byte removed is a pixel.
    cut.resize(cut.size() - 1);
    EXPECT_THROW(DecodeBmp(cut.data(), cut.size()), EInvalidGraphic);
    // Ten bytes end inside the 14-byte file header.
    EXPECT_THROW(DecodeBmp(valid.data(), 10), EInvalidGraphic);
}

// LoadFromStream must not touch the current picture until the new one has been decoded. The text
// is too short to hold the headers, so decoding fails and both size and pixels have to stay.
TEST(BitmapReader, DamagedBitmapLeavesTheOldPixels)
{
    TBitmap b(3, 3);
    b.SetPixel(0, 0, clRed);
    TMemoryStream s;
    s.WriteString("BM not really a bitmap");
    s.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(s), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
}

// Random mutations of valid files in every format: each one loads or throws
// EInvalidGraphic, never crashes (run under the sanitizers to catch bad reads).
TEST(BitmapReader, SurvivesRandomlyDamagedFiles)
{
    // The fixed seed gives the same sequence on each run, so a failing file can be produced again.
    std::mt19937 rng(20261218);
    for (const auto& c : kFormats) {
        auto valid = SaveBmp(Card(19, 7, c.Format));
        for (int round = 0; round < 400; ++round) {
            auto d = valid;
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                // Mostly the headers, where the dangerous fields are.
                std::size_t at = rng() % 3 ? rng() % std::min<std::size_t>(d.size(), 80) : rng() % d.size();
                d[at] = std::uint8_t(rng());
            }
            // About a quarter of the files are also cut short, possibly down to nothing.
            if (rng() % 4 == 0)
                d.resize(rng() % d.size());
            try {
                TDecodedBmp bmp = DecodeBmp(d.data(), d.size());
                // A damaged header must not make the reader build a picture of more than 2^26
                // pixels, for example 8192 x 8192. The product is taken in 64 bits so that it
                // cannot overflow.
                EXPECT_LE(std::int64_t(bmp.Image.width()) * bmp.Image.height(), std::int64_t(1) << 26);
            } catch (const EInvalidGraphic&) {
            }
        }
    }
}

TEST(BitmapPixels, DrawingOnAFewColourBitmapKeepsItsColours)
{
    struct Case {
        TPixelFormat Format;
        TColor Drawn, Held;
    } cases[] = {
        {pf1bit, clYellow, clWhite},
        {pf1bit, clMaroon, clBlack},
        {pf4bit, RGB(250, 10, 10), clRed},
        {pf16bit, RGB(0x12, 0x34, 0x56), RGB(0x10, 0x34, 0x52)},
        {pf24bit, RGB(0x12, 0x34, 0x56), RGB(0x12, 0x34, 0x56)},
    };
    // Filling through the canvas, setting one pixel and constructing a filled bitmap must all hold
    // the same colour. In pf16bit green 0x34 survives, as its six bits are 13 and 13 << 2 is 0x34
    // again, while red 0x12 drops to 0x10.
    for (const auto& c : cases) {
        TBitmap b(4, 4, c.Format);
        b.Canvas().Brush().SetColor(c.Drawn);
        b.Canvas().FillRect(Rect(0, 0, 2, 2));
        EXPECT_EQ(b.Pixel(1, 1), c.Held) << int(c.Format);
        b.SetPixel(3, 3, c.Drawn);
        EXPECT_EQ(b.Pixel(3, 3), c.Held) << int(c.Format);
        const TBitmap filled(3, 2, c.Format, c.Drawn);
        EXPECT_EQ(filled.Pixel(2, 1), c.Held) << int(c.Format);
        EXPECT_EQ(filled.PixelFormat(), c.Format);
    }
}

// Drawing on a bitmap of few colours and then reading it leaves what reducing the whole
// picture at each read gives, whatever was drawn where.
TEST(BitmapPixels, DrawingThenReducingEqualsReducingTheWholeDrawing)
{
    QImage ramp(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 6, y * 8, (x * 5 + y * 3) & 0xff));
    TBitmap photo;
    photo.SetImage(ramp);
    // JPEG loses detail, but both bitmaps are later drawn with the same decoded picture, so the
    // loss does not show as a difference.
    TJPEGImage jpeg;
    jpeg.Assign(&photo);
    TMemoryStream jpegFile;
    jpeg.SaveToStream(jpegFile);
    jpegFile.SetPosition(0);
    TJPEGImage loadedJpeg;
    loadedJpeg.LoadFromStream(jpegFile);
    const auto packed = TPackedPicture::FromImage(ramp);

    using Step = void (*)(TBitmap&, const TGraphic&, const TGraphic&, const TGraphic&);
    // The steps share the canvas's pen and brush, so each one starts with what the earlier ones
    // left set. This is why the hatching step puts the brush back to solid.
    const Step steps[] = {
        [](TBitmap& b, const TGraphic&, const TGraphic&, const TGraphic&) {
            b.Canvas().Brush().SetColor(RGB(0x12, 0x34, 0x56));
            b.Canvas().FillRect(Rect(0, 0, b.Width(), b.Height()));
        },
        [](TBitmap& b, const TGraphic& photo, const TGraphic&, const TGraphic&) { b.Canvas().Draw(-7, 5, photo); },
        [](TBitmap& b, const TGraphic&, const TGraphic& jpeg, const TGraphic&) {
            b.Canvas().StretchDraw(Rect(50, 40, 23, 12), jpeg);  // mirrored and scaled
        },
        [](TBitmap& b, const TGraphic&, const TGraphic&, const TGraphic& packed) {
            b.Canvas().StretchDraw(Rect(30, 2, 75, 31), packed);
        },
        [](TBitmap& b, const TGraphic&, const TGraphic&, const TGraphic&) {
            b.Canvas().Brush().SetColor(RGB(200, 100, 50));
            b.Canvas().Brush().SetStyle(bsDiagCross);
            b.Canvas().FillRect(Rect(5, 20, 45, 48));
            b.Canvas().Brush().SetStyle(bsSolid);
        },
        [](TBitmap& b, const TGraphic&, const TGraphic&, const TGraphic&) {
            b.Canvas().Pen().SetColor(RGB(90, 180, 20));
            b.Canvas().Pen().SetWidth(3);
            b.Canvas().Ellipse(40, 10, 70, 45);
        },
        [](TBitmap& b, const TGraphic&, const TGraphic&, const TGraphic&) {
            b.Canvas().Brush().SetColor(clBtnFace);
            b.Canvas().FillRect(Rect(60, 30, 90, 40));
        },
    };
    for (const TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit}) {
        TBitmap drawn(80, 50, format);
        TBitmap full(80, 50, pf24bit);
        // Going to the format and back to 24 bits reduces the whole picture while the next steps
        // still draw on a 24-bit bitmap.
        auto reduceAll = [&] {
            full.SetPixelFormat(format);
            full.SetPixelFormat(pf24bit);
        };
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            steps[i](drawn, photo, loadedJpeg, *packed);
            steps[i](full, photo, loadedJpeg, *packed);
            // Both bitmaps are reduced at the same moments, after the second, fourth and sixth
            // step; otherwise the next step would start from different pixels. The seventh step is
            // covered by the reduction after the loop and by ToImage.
            if (i % 2 == 1) {
                (void)drawn.Pixel(0, 0);  // ends the drawing: what is drawn so far is reduced
                reduceAll();
            }
        }
        reduceAll();
        const QImage a = drawn.ToImage();
        const QImage b = full.ToImage();
        int wrong = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                wrong += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(wrong, 0) << "pixel format " << int(format);
    }
}

// A file's own colours stay until the bitmap is drawn on; then the whole picture holds only
// the format's colours, not just the part drawn.
TEST(BitmapPixels, DrawingOnALoadedFileReducesItsOwnColoursToo)
{
    QImage indexed(6, 4, QImage::Format_Indexed8);
    QList<QRgb> table{qRgb(13, 77, 201)};
    while (table.size() < 20)  // more than 16 colours: an 8-bit file
        table.push_back(qRgb(table.size() * 11, 250, 250));
    indexed.setColorTable(table);
    // Index 0 is the first table entry, so the whole picture has the colour (13, 77, 201).
    indexed.fill(0);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(indexed.save(&buffer, "BMP"));
    TMemoryStream stream;
    stream.WriteBuffer(file.constData(), file.size());
    stream.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(stream);
    ASSERT_EQ(int(b.PixelFormat()), int(pf8bit));
    // Nothing has been drawn yet, so the file's exact colour must still be there.
    EXPECT_EQ(b.Pixel(5, 3), RGB(13, 77, 201));
    b.Canvas().Brush().SetColor(clBlack);
    b.Canvas().FillRect(Rect(0, 0, 1, 1));
    // Pixel (5, 3) lies far from the one pixel filled, yet it must now hold the nearest colour of
    // the 8-bit palette.
    const QRgb held = ByteColorPalette()[std::size_t(NearestByteColorIndex(qRgb(13, 77, 201)))];
    EXPECT_EQ(b.Pixel(5, 3), RGB(qRed(held), qGreen(held), qBlue(held)));
    EXPECT_EQ(b.Pixel(0, 0), clBlack);
}
