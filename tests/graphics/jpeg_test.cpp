/*
 * Encodes small drawn pages to JPEG and checks the bytes, then feeds whole, damaged and foreign
 * files to the decoder. Page draws the input and Encode turns it into file bytes, while FrameOf
 * reads back the frame marker and component count from them. Many checks compare two encodings
 * byte for byte, so they rely on the encoder giving the same output for the same bitmap and
 * settings. Decoder failures are expected as EInvalidGraphic and nothing else.
 */
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <random>

namespace {

// The drawing is made first and converted to the requested format last, so each format starts from
// the same picture. Only the top left quarter is filled and the text starts at half height, which
// leaves the top right quarter as plain background.
TBitmap Page(int w, int h, TPixelFormat format = pf24bit)
{
    TBitmap b(w, h);
    b.Canvas().Brush().SetColor(clTeal);
    b.Canvas().FillRect(Rect(0, 0, w / 2, h / 2));
    b.Canvas().Font().SetName("Arial");
    b.Canvas().Font().SetColor(clRed);
    b.Canvas().TextOut(2, h / 2, "Total");
    b.SetPixelFormat(format);
    return b;
}

std::vector<std::uint8_t> Encode(const TBitmap& b, int quality, bool progressive = false)
{
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    jpeg.SetProgressiveEncoding(progressive);
    jpeg.Assign(&b);
    TMemoryStream s;
    jpeg.SaveToStream(s);
    return s.Bytes();
}

struct Frame {
    int Marker = 0;  // 0xC0 baseline, 0xC2 progressive
    int Components = 0;
};

// The first start-of-frame marker and its component count.
Frame FrameOf(const std::vector<std::uint8_t>& d)
{
    // The first two bytes are the start-of-image marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= d.size() && d[at] == 0xFF) {
        int marker = d[at + 1];
        // The length is big-endian and counts its own two bytes but not the marker's, hence the
        // step of 2 + length below.
        std::size_t length = std::size_t(d[at + 2] << 8 | d[at + 3]);
        // From the marker: 2 bytes of marker, 2 of length, 1 of precision, 2 of height and 2 of
        // width put the component count at offset 9.
        if (marker >= 0xC0 && marker <= 0xC3 && at + 9 < d.size())
            return {marker, d[at + 9]};
        at += 2 + length;
    }
    // Without a frame header both fields are 0, which matches none of the values the tests expect.
    return {};
}

}  // namespace

TEST(JpegImage, DefaultsAreQuality90Baseline)
{
    TJPEGImage jpeg;
    EXPECT_EQ(jpeg.CompressionQuality(), 90);
    EXPECT_FALSE(jpeg.ProgressiveEncoding());
    EXPECT_TRUE(jpeg.Empty());
    TBitmap page = Page(40, 30);
    // The right-hand side sets neither quality nor progressive mode, so equal bytes show that the
    // defaults reach the encoder as well as the getters.
    EXPECT_EQ(Encode(page, 90), [&] {
        TJPEGImage j;
        j.Assign(&page);
        return j.Data();
    }());
}

TEST(JpegImage, QualityOutsideOneToHundredIsClamped)
{
    TBitmap page = Page(64, 48);
    struct Case {
        int Given, Effective;
    } cases[] = {{0, 1}, {-5, 1}, {101, 100}, {255, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(Encode(page, c.Given), Encode(page, c.Effective)) << c.Given;
    // If the quality were ignored, the equalities above would hold for the wrong reason.
    EXPECT_NE(Encode(page, 1), Encode(page, 100));
    // The setting itself keeps what was stored.
    TJPEGImage j;
    j.SetCompressionQuality(255);
    EXPECT_EQ(j.CompressionQuality(), 255);
}

TEST(JpegImage, ProgressiveShowsInTheFrameMarker)
{
    TBitmap page = Page(64, 48);
    EXPECT_EQ(FrameOf(Encode(page, 70, false)).Marker, 0xC0);
    EXPECT_EQ(FrameOf(Encode(page, 70, true)).Marker, 0xC2);
}

TEST(JpegImage, AlwaysColourWhateverTheBitmapFormat)
{
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        auto data = Encode(Page(32, 32, f), 90);
        EXPECT_EQ(FrameOf(data).Components, 3) << int(f);
        QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
        // QBuffer works on the array it is pointed at, so bytes has to outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage read = QImageReader(&buffer, "jpeg").read();
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.size(), QSize(32, 32));
        EXPECT_NE(read.format(), QImage::Format_Grayscale8) << int(f);
    }
}

TEST(JpegImage, MonochromePageGivesBlackAndWhitePixels)
{
    TBitmap page = Page(32, 32, pf1bit);
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(100);
    jpeg.Assign(&page);
    TMemoryStream s;
    jpeg.SaveToStream(s);
    s.SetPosition(0);
    TJPEGImage back;
    back.LoadFromStream(s);
    QImage img = back.ToImage();
    // The teal fill covers x below 16 and the text starts at y = 16, so (28, 2) lies in untouched
    // background.
    QRgb corner = img.pixel(28, 2);  // white area
    EXPECT_GT(qRed(corner), 240);
    EXPECT_GT(qBlue(corner), 240);
}

TEST(JpegImage, ChangingQualityAfterAssignReencodes)
{
    TBitmap page = Page(64, 48);
    TJPEGImage jpeg;
    jpeg.Assign(&page);
    auto at90 = jpeg.Data();
    jpeg.SetCompressionQuality(10);
    EXPECT_NE(jpeg.Data(), at90);
    // Matching a fresh encoding at 10 shows that the new data comes from the bitmap, not from the
    // JPEG made at 90.
    EXPECT_EQ(jpeg.Data(), Encode(page, 10));
}

TEST(JpegImage, LoadedDataIsWrittenBackUnchanged)
{
    auto data = Encode(Page(20, 20), 50);
    TMemoryStream in;
    in.WriteBuffer(data.data(), std::int64_t(data.size()));
    in.SetPosition(0);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(in);
    EXPECT_EQ(jpeg.Width(), 20);
    EXPECT_EQ(jpeg.Height(), 20);
    jpeg.SetCompressionQuality(10);  // settings apply to encoding, not to loaded data
    TMemoryStream out;
    jpeg.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), data);
}

TEST(JpegImage, EmptyImageCannotBeEncoded)
{
    TJPEGImage jpeg;
    TMemoryStream s;
    EXPECT_THROW(jpeg.SaveToStream(s), EInvalidGraphic);
}

TEST(JpegDecoder, RefusesDamagedData)
{
    auto data = Encode(Page(20, 20), 50);
    // In order: no data, a start marker alone, another format's signature, and a real file cut
    // after 40 bytes.
    std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {0xFF, 0xD8},
        {'B', 'M', 0, 0, 0},
        std::vector<std::uint8_t>(data.begin(), data.begin() + 40),
    };
    for (const auto& d : bad)
        EXPECT_THROW(DecodeJpeg(d.data(), d.size()), EInvalidGraphic);
}

TEST(JpegDecoder, HugeDeclaredSizeIsRefusedBeforeAllocating)
{
    auto data = Encode(Page(20, 20), 50);
    std::size_t at = 2;
    while (at + 4 < data.size() && !(data[at + 1] >= 0xC0 && data[at + 1] <= 0xC2))
        at += 2 + std::size_t(data[at + 2] << 8 | data[at + 3]);
    // An assertion that stops the test here keeps the four writes below inside the data.
    ASSERT_LT(at + 9, data.size());
    // 65000 x 65000 pixels.
    data[at + 5] = 0xFD;
    // Height comes first, then width, each big-endian: 0xFD * 256 + 0xE8 = 65000.
    data[at + 6] = 0xE8;
    data[at + 7] = 0xFD;
    data[at + 8] = 0xE8;
    EXPECT_THROW(DecodeJpeg(data.data(), data.size()), EInvalidGraphic);
}

// Random damage: decodes (libjpeg works around much corruption) or throws, never crashes.
TEST(JpegDecoder, SurvivesRandomlyDamagedFiles)
{
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (bool progressive : {false, true}) {
        auto valid = Encode(Page(24, 16), 75, progressive);
        for (int round = 0; round < 300; ++round) {
            auto d = valid;
            int edits = 1 + int(rng() % 6);
            for (int e = 0; e < edits; ++e)
                d[2 + rng() % (d.size() - 2)] = std::uint8_t(rng());
            // About a quarter of the rounds also cut the file. Both edits and cuts spare the first
            // two bytes, so the start marker survives and the damage reaches the parser behind it.
            if (rng() % 4 == 0)
                d.resize(2 + rng() % (d.size() - 2));
            try {
                QImage img = DecodeJpeg(d.data(), d.size());
                EXPECT_FALSE(img.isNull());
            } catch (const EInvalidGraphic&) {
            }
        }
    }
}

TEST(JpegDecoder, GreyscaleFilesOfOtherWritersDecodeToColourPixels)
{
    QImage grey(16, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&buffer, "JPEG", 95));
    QImage decoded = DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    EXPECT_EQ(decoded.size(), QSize(16, 8));
    EXPECT_EQ(decoded.format(), QImage::Format_RGB888);
    // JPEG is lossy, so the grey level may move slightly even at quality 95.
    EXPECT_NEAR(qRed(decoded.pixel(3, 3)), 128, 3);
}
