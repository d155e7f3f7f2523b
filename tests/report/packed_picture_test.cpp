// Pictures kept compact for the stored pages: they decode to the very graphic they were
// packed from, whatever the file's format, and keep nothing decoded beyond a small cache.
#include "base/background.h"
#include "base/errors.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "graphics/packed_picture.h"
#include "graphics/picture.h"
#include "photo_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// A drawn photo: a soft gradient with a framed box and an ellipse, as product photos are.
TBitmap Photo(int w, int h, TPixelFormat format, int seed)
{
    // The drawing is done at 24 bits and the requested format is applied last, so the reduction to
    // fewer colours covers the gradient and the shapes alike.
    TBitmap bitmap(w, h, pf24bit);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255 / w + seed * 40) % 256, y * 255 / h, (x + y + seed * 7) % 256));
    bitmap.SetImage(image);
    TCanvas& c = bitmap.Canvas();
    // The remainder is taken before the 40 is added, which keeps red between 40 and 239 for the
    // seeds used here: seed 7 gives 210 % 200 + 40 = 50.
    c.Brush().SetColor(RGB(40 + seed * 30 % 200, 90, 60));
    c.Rectangle(w / 4, h / 5, w * 3 / 4, h * 4 / 5);
    c.Ellipse(w / 10, h / 2, w * 9 / 10, h - 2);
    bitmap.SetPixelFormat(format);
    return bitmap;
}

// The graphic TPicture reads from a file's bytes: what the page held before packing.
std::shared_ptr<const TGraphic> Decoded(const std::string& bytes)
{
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    // Writing leaves the stream at its end, so it is rewound for the load to start at the file's
    // first byte.
    in.SetPosition(0);
    TPicture picture;
    picture.LoadFromStream(in);
    // The shared pointer keeps the graphic alive after the local TPicture is gone.
    return picture.SharedGraphic();
}

// Comparing saved bytes catches a difference in stored format that equal pixels would hide. The
// text is copied because the stream ends with the call.
std::string Saved(const TGraphic& g)
{
    TMemoryStream out;
    g.SaveToStream(out);
    return std::string(out.View());
}

// The graphic painted scaled into a rectangle of its own image.
QImage Painted(const TGraphic& g, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage has undefined pixels. The white fill makes whatever a graphic leaves unpainted
    // equal in both images of a comparison.
    image.fill(Qt::white);
    QPainter p(&image);
    g.Paint(p, Rect(0, 0, w, h));
    // The painter must let go of the image before the image is handed to the caller.
    p.end();
    return image;
}

// Name goes into the trace, so that a failure inside a loop tells which file it came from.
struct FileCase {
    const char* Name;
    std::string Bytes;
};

std::vector<FileCase> FileCases()
{
    // At a width of 61, rows of 1 and 4 bits end inside a byte, and bitmap files pad rows to four
    // bytes: at 24 bits a row is 183 bytes, stored as 184.
    return {
        {"bmp 1 bit", BmpBytes(Photo(61, 33, pf1bit, 1))},
        {"bmp 4 bit", BmpBytes(Photo(61, 33, pf4bit, 2))},
        {"bmp 8 bit", BmpBytes(Photo(61, 33, pf8bit, 3))},
        {"bmp 15 bit", BmpBytes(Photo(61, 33, pf15bit, 9))},
        {"bmp 16 bit", BmpBytes(Photo(61, 33, pf16bit, 4))},
        {"bmp 24 bit", BmpBytes(Photo(61, 33, pf24bit, 5))},
        {"bmp 32 bit", BmpBytes(Photo(61, 33, pf32bit, 6))},
        {"jpeg", JpegBytes(Photo(61, 33, pf24bit, 7), 85)},
        {"jpeg one pixel", JpegBytes(Photo(1, 1, pf24bit, 8), 85)},
    };
}

// Keeps every background thread busy until released, so that jobs queued meanwhile wait.
class TBusyPool {
public:
    TBusyPool()
    {
        // One blocking job is queued per background thread. Each captures its own copy of the
        // shared future, so all of them can wait for the one promise.
        for (int i = 0; i < BackgroundThreads(); ++i)
            jobs_.push_back(RunInBackground([gate = gate_] { gate.wait(); }));
    }
    // Opens the gate also when an exception leaves the block early; otherwise the jobs would stay
    // blocked and hold their threads.
    ~TBusyPool() { Release(); }
    void Release()
    {
        // A promise throws when it is set twice. The flag lets a test release the pool itself and
        // the destructor call this once more.
        if (!released_)
            open_.set_value();
        released_ = true;
        // Unlike get, wait can be repeated on the same future. It covers the blocking jobs alone,
        // not the work queued behind them.
        for (auto& job : jobs_)
            job.wait();
    }

private:
    std::promise<void> open_;
    // Members are initialised in the order of their declaration, so open_ has to stand before the
    // future taken from it.
    std::shared_future<void> gate_ = open_.get_future().share();
    std::vector<std::future<void>> jobs_;
    bool released_ = false;
};

// Checks that the packed picture stands for `original` in every use.
void ExpectSamePicture(const TPackedPicture& packed, const TGraphic& original)
{
    EXPECT_EQ(packed.Width(), original.Width());
    EXPECT_EQ(packed.Height(), original.Height());
    const auto unpacked = packed.Unpacked();
    // A fatal failure returns from this helper before the null pointer is used, but the calling
    // test goes on with its next check.
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(unpacked->ClassName(), original.ClassName());
    // For a JPEG original this cast gives null and the format check is skipped. The cast inside is
    // to a reference, so it throws if the unpacked graphic is not a bitmap.
    if (auto bitmap = dynamic_cast<const TBitmap*>(&original)) {
        EXPECT_EQ(dynamic_cast<const TBitmap&>(*unpacked).PixelFormat(), bitmap->PixelFormat());
    }
    EXPECT_EQ(packed.ToImage(), original.ToImage());
    EXPECT_EQ(Saved(packed), Saved(original));
    EXPECT_EQ(Painted(packed, 150, 70), Painted(original, 150, 70));
}

}  // namespace

TEST(PackedPicture, DecodesToTheGraphicItWasReadInto)
{
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.Name);
        const auto original = Decoded(c.Bytes);
        // The packed picture gets the file's bytes together with the graphic already decoded from
        // them, and that same graphic is the measure for every check below.
        const auto packed = TPackedPicture::FromFileBytes(c.Bytes, *original);
        EXPECT_EQ(packed->Width(), original->Width());
        EXPECT_EQ(packed->Height(), original->Height());
        EXPECT_FALSE(packed->Empty());
        const auto unpacked = packed->Unpacked();
        ASSERT_NE(unpacked, nullptr);
        EXPECT_EQ(unpacked->ClassName(), original->ClassName());
        if (auto bitmap = dynamic_cast<const TBitmap*>(original.get())) {
            EXPECT_EQ(dynamic_cast<const TBitmap&>(*unpacked).PixelFormat(), bitmap->PixelFormat());
        }
        EXPECT_EQ(packed->ToImage(), original->ToImage());
        EXPECT_EQ(Saved(*packed), Saved(*original));
        // Painted at another size, as the preview's zoom and printing do.
        EXPECT_EQ(Painted(*packed, 150, 70), Painted(*original, 150, 70));
        // 61 x 33 pixels are shrunk here, where the line above enlarges them. The clone is a
        // temporary that lives until the end of the statement.
        EXPECT_EQ(Painted(*packed->Clone(), 20, 9), Painted(*original, 20, 9));
    }
}

TEST(PackedPicture, KeepsAJpegFileAsItsBytesAndABitmapFileCompressed)
{
    const std::string jpeg = JpegBytes(Photo(300, 210, pf24bit, 1), 85);
    // JPEG data is already compressed, so the packed size has to equal the file's size to the
    // byte.
    EXPECT_EQ(TPackedPicture::FromFileBytes(jpeg, *Decoded(jpeg))->PackedSize(), jpeg.size());

    const std::string bmp = BmpBytes(DrawnPhoto(300, 210));
    const std::size_t packed = TPackedPicture::FromFileBytes(bmp, *Decoded(bmp))->PackedSize();
    EXPECT_LT(packed, bmp.size() / 10) << "a drawn photo's bitmap shrinks well";
}

TEST(PackedPicture, PixelsDecodeAsABitmapOfTheDeviceFormat)
{
    struct Case {
        const char* Name;
        QImage Image;
    };
    // This format takes three bytes a pixel where RGB32 takes four, so a row of 40 pixels is 120
    // bytes instead of 160.
    QImage rgb888 = Photo(40, 25, pf24bit, 2).ToImage().convertToFormat(QImage::Format_RGB888);
    const std::vector<Case> cases = {
        {"rgb32", Photo(40, 25, pf24bit, 1).ToImage()},
        {"rgb888", rgb888},
        {"one pixel", Photo(1, 1, pf24bit, 3).ToImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The expected format is whatever SetImage chooses for the image, so comparing the saved
        // bytes checks that choice as well as the pixels.
        TBitmap expected;
        expected.SetImage(c.Image);
        const auto packed = TPackedPicture::FromImage(c.Image);
        EXPECT_EQ(packed->Width(), c.Image.width());
        EXPECT_EQ(packed->Height(), c.Image.height());
        EXPECT_EQ(packed->ToImage(), expected.ToImage());
        EXPECT_EQ(Saved(*packed), Saved(expected));
    }
    const auto empty = TPackedPicture::FromImage(QImage());
    EXPECT_TRUE(empty->Empty());
    // Callers of Unpacked must allow for null: an empty picture has no graphic to give, and its
    // image is a null QImage.
    EXPECT_EQ(empty->Unpacked(), nullptr);
    EXPECT_TRUE(empty->ToImage().isNull());
}

TEST(PackedPicture, EveryPictureDecodesToItsOwnPixelsWhateverTheCacheHolds)
{
    // More pictures than the cache keeps, read in an order that evicts and re-decodes.
    std::vector<std::shared_ptr<const TPackedPicture>> packed;
    std::vector<QImage> expected;
    for (int i = 0; i < 5; ++i) {
        // Odd numbers are JPEG files and even ones bitmaps, so both kinds take turns in the cache.
        const std::string bytes = i % 2 ? JpegBytes(Photo(30, 20, pf24bit, i), 85) : BmpBytes(Photo(30, 20, pf24bit, i));
        const auto original = Decoded(bytes);
        packed.push_back(TPackedPicture::FromFileBytes(bytes, *original));
        expected.push_back(original->ToImage());
    }
    for (int cacheSize : {0, 1, 2, 8}) {
        SCOPED_TRACE(cacheSize);
        TPackedPicture::SetDecodedCacheSize(cacheSize);
        // No number follows itself, so with room for one decoded picture each read asks for
        // another picture than the read before it. A size of 8 has room for all five.
        for (int i : {0, 1, 0, 2, 3, 4, 1, 4, 0, 3})
            EXPECT_EQ(packed[std::size_t(i)]->ToImage(), expected[std::size_t(i)]) << i;
    }
    // The cache size is a static setting that outlasts the test, so it is put back to 2, as in the
    // other tests that change it.
    TPackedPicture::SetDecodedCacheSize(2);
}

TEST(PackedPicture, ReadingDamagedDataRaisesAndKeepsThePicture)
{
    const std::string good = BmpBytes(Photo(12, 8, pf24bit, 1));
    TPackedPicture picture;
    {
        TMemoryStream in;
        in.WriteBuffer(good.data(), std::int64_t(good.size()));
        in.SetPosition(0);
        picture.LoadFromStream(in);
    }
    ASSERT_EQ(picture.Width(), 12);
    const QImage before = picture.ToImage();
    std::string truncatedJpeg = JpegBytes(Photo(12, 8, pf24bit, 2), 85);
    // A third of the file keeps the JPEG's opening bytes but loses its end, so the damage shows
    // only after the format has been recognised.
    truncatedJpeg.resize(truncatedJpeg.size() / 3);
    // The 40 bytes of the good bitmap stop inside its headers, which take at least 14 + 40 = 54
    // bytes.
    for (const std::string& bad : {std::string(), std::string("not a picture"), good.substr(0, 40), truncatedJpeg}) {
        TMemoryStream in;
        in.WriteBuffer(bad.data(), std::int64_t(bad.size()));
        in.SetPosition(0);
        EXPECT_THROW(picture.LoadFromStream(in), EInvalidGraphic) << bad.size();
        // The same object goes through all four failures, so each one must leave the picture
        // loaded at the start untouched.
        EXPECT_EQ(picture.ToImage(), before);
    }
}

TEST(PackedPicture, AnEmptyPictureDrawsNothingAndIsLeftOutOfMetafiles)
{
    TPackedPicture empty;
    EXPECT_TRUE(empty.Empty());
    // An empty bitmap sets the measure: painting either one must give the same image.
    EXPECT_EQ(Painted(empty, 4, 4), Painted(TBitmap(), 4, 4));
    TMetafile page;
    page.SetSize(10, 10);
    TMetafileCanvas canvas(page);
    canvas.StretchDraw(Rect(0, 0, 5, 5), std::shared_ptr<const TGraphic>(empty.Clone()));
    EXPECT_TRUE(page.Records().empty());
}

TEST(PackedPicture, APictureUsedBeforeItsPackingIsDoneIsTheSamePicture)
{
    TPackedPicture::SetDecodedCacheSize(0);  // every use decodes what the picture holds then
    const std::vector<FileCase> cases = FileCases();
    std::vector<std::shared_ptr<const TPackedPicture>> packed;
    std::vector<std::shared_ptr<const TGraphic>> originals;
    const std::string large = BmpBytes(DrawnPhoto(300, 210));
    {
        // The threads must be occupied before the first picture is made; otherwise some packing
        // jobs could finish before the checks that are meant to run ahead of them.
        TBusyPool busy;
        for (const FileCase& c : cases) {
            originals.push_back(Decoded(c.Bytes));
            packed.push_back(TPackedPicture::FromFileBytes(c.Bytes, *originals.back()));
        }
        // The large picture has no entry in cases. It sits at index cases.size(), which is why the
        // traces below test the index before they read a name.
        originals.push_back(Decoded(large));
        packed.push_back(TPackedPicture::FromFileBytes(large, *originals.back()));
        for (std::size_t i = 0; i < packed.size(); ++i) {
            SCOPED_TRACE(i < cases.size() ? cases[i].Name : "large");
            ExpectSamePicture(*packed[i], *originals[i]);
            // The clone is also made while the packing job is still waiting, so it has to stand
            // for the picture from that state too.
            ExpectSamePicture(dynamic_cast<const TPackedPicture&>(*packed[i]->Clone()), *originals[i]);
        }
        // This must come before PackedSize, which waits for a packing job that cannot start while
        // the gate holds the threads.
        busy.Release();
        // Asked right away, the size is that of the packed form: it waits for the job.
        EXPECT_LT(packed.back()->PackedSize(), large.size() / 10);
    }
    for (std::size_t i = 0; i < packed.size(); ++i) {
        SCOPED_TRACE(i < cases.size() ? cases[i].Name : "large");
        // Called only for its wait: once it returns, the checks below run on the packed form.
        packed[i]->PackedSize();
        ExpectSamePicture(*packed[i], *originals[i]);
    }
    TPackedPicture::SetDecodedCacheSize(2);
}

TEST(PackedPicture, ManyPicturesPackedMeanwhileAreEachDrawnFromAnyThreadAsTheirOwn)
{
    // More pictures than are packed at once, drawn by several threads while the jobs run,
    // as page-image writers draw the stored pages.
    TPackedPicture::SetDecodedCacheSize(1);
    std::vector<std::string> files;
    std::vector<std::shared_ptr<const TPackedPicture>> packed;
    std::vector<QImage> expected;
    for (int i = 0; i < 240; ++i) {
        const TPixelFormat format = i % 3 == 0 ? pf8bit : i % 3 == 1 ? pf16bit : pf24bit;
        // Numbers 3, 10, 17 and so on become JPEG files, 34 of the 240, whatever format was chosen
        // above.
        files.push_back(i % 7 == 3 ? JpegBytes(Photo(48, 30, pf24bit, i), 80) : BmpBytes(Photo(48, 30, format, i)));
        const auto original = Decoded(files.back());
        expected.push_back(original->ToImage());
        packed.push_back(TPackedPicture::FromFileBytes(files.back(), *original));
    }
    std::vector<std::thread> readers;
    // Each thread counts in its own element, so no lock is needed. The counts are read after the
    // joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (std::size_t k = 0; k < packed.size(); ++k) {
                // 7 and 240 share no factor, so each thread visits every picture once. The threads
                // start at 0, 61, 122 and 183 and so mostly draw different pictures at a time.
                const std::size_t i = (k * 7 + std::size_t(t) * 61) % packed.size();
                if (packed[i]->ToImage() != expected[i])
                    ++wrong[std::size_t(t)];
            }
        });
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    for (std::size_t i = 0; i < packed.size(); ++i) {
        EXPECT_EQ(packed[i]->ToImage(), expected[i]) << i;
        // Packing may leave a file as large as it was but must not make it larger.
        EXPECT_LE(packed[i]->PackedSize(), files[i].size()) << i;
    }
    TPackedPicture::SetDecodedCacheSize(2);
}

TEST(PackedPicture, BitmapNoiseThatDoesNotShrinkIsKeptAsTheFile)
{
    QImage noise(64, 64, QImage::Format_RGB32);
    // A fixed start and unsigned arithmetic, which wraps at 32 bits, give the same noise on every
    // run.
    std::uint32_t x = 12345;
    for (int y = 0; y < 64; ++y)
        for (int i = 0; i < 64; ++i) {
            x = x * 1103515245u + 12345u;
            // The top three bytes become the colour; the low byte, which repeats every 256 steps,
            // is left out. The first x is 3554416254, which gives the colour 211, 220, 22.
            noise.setPixel(i, y, qRgb(int(x >> 24), int((x >> 16) & 0xFF), int((x >> 8) & 0xFF)));
        }
    TBitmap bitmap;
    bitmap.SetImage(noise);
    const std::string bytes = BmpBytes(bitmap);
    const auto original = Decoded(bytes);
    const auto packed = TPackedPicture::FromFileBytes(bytes, *original);
    // The file's own size is the upper bound, even for pixels that compression cannot reduce.
    EXPECT_LE(packed->PackedSize(), bytes.size());
    ExpectSamePicture(*packed, *original);
}
