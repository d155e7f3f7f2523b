// Large photos: decoded reduced to what a report prints, accepted up to the pixel limit,
// refused beyond it with a message that gives the sizes. Pictures of many megapixels are
// declared in their headers over small data (the decoders fill what the data lacks), so
// the tests stay small; memory is measured in the benchmarks.
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"
#include "graphics/picture_limits.h"

#include "base/errors.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> Jpeg(int w, int h, bool progressive = false)
{
    TBitmap b(w, h, pf24bit);
    b.Canvas().Brush().SetColor(clTeal);
    b.Canvas().FillRect(Rect(0, 0, w, h));
    TJPEGImage jpeg;
    jpeg.SetProgressiveEncoding(progressive);
    jpeg.Assign(&b);
    TMemoryStream s;
    jpeg.SaveToStream(s);
    return s.Bytes();
}

// The frame header's size changed to w x h.
std::vector<std::uint8_t> Declared(std::vector<std::uint8_t> data, int w, int h)
{
    std::size_t at = 2;
    while (at + 4 < data.size() && !(data[at + 1] >= 0xC0 && data[at + 1] <= 0xC2))
        at += 2 + std::size_t(data[at + 2] << 8 | data[at + 3]);
    EXPECT_LT(at + 9, data.size());
    data[at + 5] = std::uint8_t(h >> 8);
    data[at + 6] = std::uint8_t(h);
    data[at + 7] = std::uint8_t(w >> 8);
    data[at + 8] = std::uint8_t(w);
    return data;
}

std::string Message(const std::vector<std::uint8_t>& data, bool jpeg)
{
    try {
        if (jpeg)
            DecodeJpeg(data.data(), data.size());
        else
            DecodeBmp(data.data(), data.size());
    } catch (const EInvalidGraphic& e) {
        return AnsiToUtf8(e.Message());
    }
    return "decoded";
}

// A 1-bit bitmap of w x h with columns alternately black and white.
std::vector<std::uint8_t> StripedBmp(int w, int h)
{
    TBitmap small(16, 1, pf1bit);
    TMemoryStream s;
    small.SaveToStream(s);
    std::vector<std::uint8_t> d = s.Bytes();
    const std::uint32_t offBits = d[10] | d[11] << 8;
    d.resize(offBits);
    const std::uint32_t rowSize = ((std::uint32_t(w) + 31) / 32) * 4;
    auto put32 = [&d](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    put32(34, rowSize * std::uint32_t(h));
    d.resize(offBits + std::size_t(rowSize) * std::size_t(h), 0x55);  // 0 1 0 1 ...
    put32(2, std::uint32_t(d.size()));
    // A monochrome table: black, white.
    put32(54, 0x000000);
    put32(58, 0xFFFFFF);
    return d;
}

}  // namespace

TEST(LargePhotos, TheDecodedScaleFollowsThePicturesOwnSize)
{
    struct Case {
        std::int64_t w, h;
    };
    const Case cases[] = {
        {300, 210},      // an ordinary photo: its own size
        {4096, 4096},    // the largest decoded at its own size
        {6000, 4000},    // a camera's photo
        {4200, 4200},
        {12000, 6000},
        {20000, 5000},
        {100000, 400},   // a strip lower than the box: the budget decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const int n = picture_limits::JpegScaleEighths(c.w, c.h);
        const int k = picture_limits::BitmapReduction(c.w, c.h);
        if (c.w * c.h <= picture_limits::kFullSizePixels) {
            EXPECT_EQ(n, 8);
            EXPECT_EQ(k, 1);
            continue;
        }
        // Reduced, but still covering the box where the picture itself does, and within
        // the budget.
        const std::int64_t jw = (c.w * n + 7) / 8, jh = (c.h * n + 7) / 8;
        const std::int64_t bw = (c.w + k - 1) / k, bh = (c.h + k - 1) / k;
        EXPECT_LE(jw * jh, picture_limits::kFullSizePixels);
        EXPECT_LE(bw * bh, picture_limits::kFullSizePixels);
        if (c.h >= picture_limits::kCoverHeight) {
            EXPECT_GE(jw, picture_limits::kCoverWidth);
            EXPECT_GE(jh, picture_limits::kCoverHeight);
            EXPECT_GE(bw, picture_limits::kCoverWidth);
            EXPECT_GE(bh, picture_limits::kCoverHeight);
            // And no larger than it needs: one step smaller would not cover.
            if (n > 1)
                EXPECT_TRUE((c.w * (n - 1) + 7) / 8 < picture_limits::kCoverWidth ||
                            (c.h * (n - 1) + 7) / 8 < picture_limits::kCoverHeight);
        }
    }
    EXPECT_EQ(picture_limits::JpegScaleEighths(6000, 4000), 1);
    EXPECT_EQ(picture_limits::JpegScaleEighths(4200, 4200), 2);
}

TEST(LargePhotos, AJpegOfManyMegapixelsDecodesReducedAndKeepsItsFileBytes)
{
    struct Case {
        int w, h;
        int outW, outH;
    };
    const Case cases[] = {
        {8193, 8193, 1025, 1025},    // refused before as beyond the decoder's limit
        {12000, 6000, 1500, 750},
        {12000, 12000, 1500, 1500},  // 144 megapixels
    };
    const auto small = Jpeg(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto data = Declared(small, c.w, c.h);
        const QImage image = DecodeJpeg(data.data(), data.size());
        EXPECT_EQ(image.width(), c.outW);
        EXPECT_EQ(image.height(), c.outH);
        // Through the picture, as the product window and the sheet load it; saved, it
        // writes the file it was read from, not the reduced pixels.
        TMemoryStream in;
        in.WriteBuffer(data.data(), std::int64_t(data.size()));
        in.SetPosition(0);
        TPicture picture;
        picture.LoadFromStream(in);
        EXPECT_EQ(picture.Width(), c.outW);
        TMemoryStream out;
        picture.SaveToStream(out);
        EXPECT_TRUE(out.Bytes() == data);
    }
}

TEST(LargePhotos, AnOrdinaryJpegDecodesAtItsOwnSizeAsBefore)
{
    const auto data = Jpeg(4096, 8);
    const QImage image = DecodeJpeg(data.data(), data.size());
    EXPECT_EQ(image.size(), QSize(4096, 8));
    const auto real = Jpeg(4200, 4200);
    const QImage reduced = DecodeJpeg(real.data(), real.size());
    EXPECT_EQ(reduced.size(), QSize(1050, 1050));
    const QRgb centre = reduced.pixel(525, 525);
    EXPECT_NEAR(qGreen(centre), 128, 4);  // teal, averaged by the scaled decoder
    EXPECT_NEAR(qBlue(centre), 128, 4);
}

TEST(LargePhotos, APhotoBeyondTheLimitIsRefusedNamingItsSizeAndTheLimit)
{
    const std::string tooLarge = Message(Declared(Jpeg(64, 48), 20000, 10000), true);
    EXPECT_NE(tooLarge.find("20000 x 10000 pixels (200 megapixels)"), std::string::npos) << tooLarge;
    EXPECT_NE(tooLarge.find("limite é de 150 megapixels"), std::string::npos) << tooLarge;

    std::vector<std::uint8_t> bmp = StripedBmp(16, 2);
    auto put32 = [&bmp](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put32(18, 20000);
    put32(22, 10000);
    const std::string bmpMessage = Message(bmp, false);
    EXPECT_NE(bmpMessage.find("20000 x 10000 pixels"), std::string::npos) << bmpMessage;

    // A progressive file keeps every coefficient while it is read: too much memory.
    const std::string progressive = Message(Declared(Jpeg(64, 48, true), 12000, 12000), true);
    EXPECT_NE(progressive.find("12000 x 12000"), std::string::npos) << progressive;
    EXPECT_NE(progressive.find("MB de memória"), std::string::npos) << progressive;
}

TEST(LargePhotos, ALargeBitmapIsReadAsTheMeanOfItsBlocks)
{
    // 9000 x 9000, 81 megapixels: refused before as "not valid" after taking 0.8 GB.
    const auto data = StripedBmp(9000, 9000);
    const TDecodedBmp decoded = DecodeBmp(data.data(), data.size());
    EXPECT_EQ(decoded.Image.size(), QSize(1125, 1125));
    EXPECT_EQ(decoded.Format, pf24bit);
    for (const QPoint p : {QPoint(0, 0), QPoint(562, 562), QPoint(1124, 1124)}) {
        const QRgb c = decoded.Image.pixel(p);
        EXPECT_NEAR(qRed(c), 128, 1);  // black and white columns, half each
        EXPECT_EQ(qRed(c), qBlue(c));
    }
    // An ordinary one still reads pixel for pixel.
    const auto small = StripedBmp(16, 2);
    const TDecodedBmp exact = DecodeBmp(small.data(), small.size());
    EXPECT_EQ(exact.Image.size(), QSize(16, 2));
    EXPECT_EQ(exact.Image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(exact.Image.pixel(1, 0), qRgb(255, 255, 255));
}
