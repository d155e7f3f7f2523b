// Pooled images behave as QImage's own: same geometry and metadata, shared until written,
// and a freed buffer serves the next image of its size.
#include "graphics/image_pool.h"

#include <QPainter>

#include <gtest/gtest.h>

TEST(ImagePool, ImagesLookAsQImagesOwnAndFreedBuffersServeTheNext)
{
    // Pixel contents are not compared, because a new QImage holds uninitialised memory.
    struct Case {
        int Width, Height;
        QImage::Format Format;
    };
    const Case cases[] = {
        {684, 427, QImage::Format_RGB32},
        {301, 211, QImage::Format_RGB888},  // rows padded
        {40, 30, QImage::Format_RGB32},     // small: QImage's own
        {300, 500, QImage::Format_Indexed8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " format " << int(c.Format));
        const QImage own(c.Width, c.Height, c.Format);
        QImage pooled = NewImage(c.Width, c.Height, c.Format);
        ASSERT_FALSE(pooled.isNull());
        EXPECT_EQ(pooled.size(), own.size());
        EXPECT_EQ(pooled.format(), own.format());
        // Rows are four-byte aligned: 301 pixels of 3 bytes make 903 bytes, padded to 904.
        EXPECT_EQ(pooled.bytesPerLine(), own.bytesPerLine());
        EXPECT_EQ(pooled.dotsPerMeterX(), own.dotsPerMeterX());
        EXPECT_EQ(pooled.devicePixelRatio(), own.devicePixelRatio());
    }

    QImage first = NewImage(684, 427, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage copy = first;
    {
        // Opening a painter on the copy detaches it from the shared buffer, which leaves first as
        // the sole owner of its own.
        QPainter p(&copy);
        p.fillRect(0, 0, 10, 10, Qt::blue);
    }
    EXPECT_EQ(first.pixel(0, 0), qRgb(255, 0, 0)) << "a copy written to leaves the original";
    EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 255));
    // constBits() does not detach, and after the release the address is compared, never read
    // through.
    const uchar* bits = first.constBits();
    // This drops the last reference, so the buffer can serve the next request of the same size and
    // format.
    first = QImage();
    const QImage next = NewImage(684, 427, QImage::Format_RGB32);
    EXPECT_EQ(next.constBits(), bits);
    EXPECT_TRUE(NewImage(0, 5, QImage::Format_RGB32).isNull());
}
