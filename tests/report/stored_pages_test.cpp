// The stored pages keep pictures from data fields compact, and every consumer of a page
// (preview, printing, page images, EMF and WMF files) gets what it got when the pages held
// the decoded pictures.
#include "report_fixture.h"

#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "graphics/packed_picture.h"
#include "graphics/picture.h"
#include "photo_fixture.h"
#include "report/rl_dataset.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

// Stores the decoded picture of each print in the page, as the page store once did: the
// reference for what the pages must look like.
class TDecodedDBImage : public TRlDBImage {
public:
    using TRlDBImage::TRlDBImage;
    void PrintAt(int OffsetX, int OffsetY) override
    {
        LoadPicture();
        DrawPicture(&Picture(), OffsetX, OffsetY);
    }
};

TBitmap Photo(int w, int h, int seed)
{
    TBitmap bitmap(w, h, pf24bit);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 3 + seed * 50) % 256, (y * 5) % 256, (x * y + seed) % 256));
    bitmap.SetImage(image);
    TCanvas& c = bitmap.Canvas();
    c.Brush().SetColor(RGB(200, 40 + seed * 60 % 200, 90));
    c.Ellipse(w / 8, h / 8, w * 7 / 8, h * 7 / 8);
    return bitmap;
}

struct TPhotoBox {
    TRlBounds Bounds;  // 0.1 mm in the band
    bool Center;
    bool Stretch;
};

// Every way a picture is placed: centred in a larger box, stretched, at the corner, and
// centred in a smaller box (cut to it).
const std::vector<TPhotoBox> kBoxes = {
    {{0, 0, 400, 300}, true, false},
    {{450, 0, 200, 150}, false, true},
    {{700, 0, 300, 300}, false, false},
    {{1050, 0, 80, 60}, true, false},
};

// A report whose detail band prints the field's photo in each box, one record per photo.
struct TPhotoReport {
    TReportBuilder Builder;
    TRlMemoryDataSet Data{{"Foto"}};
    std::vector<TRlDBImage*> Images;

    // Messages of damaged photos, when told to go on past them.
    std::vector<AnsiString> Errors;

    TPhotoReport(const std::vector<std::string>& photos, bool decoded, bool goOnPastErrors = false)
    {
        TRlBand& detail = Builder.AddBand(rbDetail, 320);
        for (const TPhotoBox& box : kBoxes) {
            TRlDBImage* image = decoded ? new TDecodedDBImage(&Builder.Root()) : new TRlDBImage(&Builder.Root());
            image->SetDataField("Foto");
            image->SetSize(box.Bounds);
            image->SetCenter(box.Center);
            image->SetStretch(box.Stretch);
            image->SetParent(&detail);
            if (goOnPastErrors)
                image->SetOnPictureError(TRlDBImage::TPictureErrorEvent::Free(
                    [this](TRlDBImage*, const AnsiString& message) { Errors.push_back(message); }));
            Images.push_back(image);
        }
        for (const std::string& photo : photos)
            Data.AppendRecord({photo});
        Builder.Report().SetDataSet(&Data);
        Builder.Report().Prepare();
    }
    const TMetafile& Page(int n) { return *Builder.Report().Printer()->PageMetafile(n); }
};

std::vector<const TMetaPicture*> PicturesOf(const TMetafile& page)
{
    std::vector<const TMetaPicture*> out;
    for (const auto& r : page.Records())
        if (auto* p = std::get_if<TMetaPicture>(&r))
            out.push_back(p);
    return out;
}

std::string Emf(const TMetafile& m)
{
    TMemoryStream out;
    m.SaveToEMF(out);
    return std::string(out.View());
}

std::string Wmf(const TMetafile& m)
{
    TMemoryStream out;
    m.SaveToWMF(out);
    return std::string(out.View());
}

// The page played onto a white image scaled, as the preview's zoom and printing draw it.
QImage Played(const TMetafile& m, double scale)
{
    QImage image(int(m.Width() * scale), int(m.Height() * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    m.Play(p, scale);
    p.end();
    return image;
}

}  // namespace

TEST(StoredPages, PagesWithFieldPhotosLookAndSaveAsWithDecodedPictures)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Photos;
    };
    const std::vector<Case> cases = {
        {"bitmap photo", {BmpBytes(Photo(90, 60, 1))}},
        {"jpeg photo", {JpegBytes(Photo(90, 60, 2), 80)}},
        {"both kinds and an empty field", {BmpBytes(Photo(90, 60, 3)), "", JpegBytes(Photo(70, 50, 4), 80)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPhotoReport packed(c.Photos, false);
        TPhotoReport decoded(c.Photos, true);
        const TMetafile& page = packed.Page(1);
        const TMetafile& reference = decoded.Page(1);
        // The pages do hold the compact form, in the same places.
        const auto pictures = PicturesOf(page);
        const auto expected = PicturesOf(reference);
        ASSERT_EQ(pictures.size(), expected.size());
        ASSERT_FALSE(pictures.empty());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i]->Graphic->ClassName(), "TPackedPicture") << i;
            EXPECT_EQ(pictures[i]->Dest, expected[i]->Dest) << i;
        }
        EXPECT_EQ(Emf(page), Emf(reference));
        EXPECT_EQ(Wmf(page), Wmf(reference));
        EXPECT_EQ(page.ToImage(), reference.ToImage());
        for (double scale : {0.5, 1.75})
            EXPECT_EQ(Played(page, scale), Played(reference, scale)) << scale;
    }
}

TEST(StoredPages, APhotoIsKeptAsTheFieldsJpegBytesOrItsBitmapCompressed)
{
    const std::string jpeg = JpegBytes(Photo(300, 210, 1), 80);
    const std::string bmp = BmpBytes(DrawnPhoto(300, 210));
    TPhotoReport r({jpeg, bmp}, false);
    const auto pictures = PicturesOf(r.Page(1));
    ASSERT_EQ(pictures.size(), 2 * kBoxes.size());
    auto packedSize = [](const TMetaPicture* p) {
        return dynamic_cast<const TPackedPicture&>(*p->Graphic).PackedSize();
    };
    EXPECT_EQ(packedSize(pictures[1]), jpeg.size()) << "stretched: the whole photo";
    EXPECT_LT(packedSize(pictures[kBoxes.size() + 1]), bmp.size() / 10);
    // The printable itself still holds the decoded picture that the document writers take.
    for (TRlDBImage* image : r.Images)
        EXPECT_EQ(image->Picture().Graphic()->ClassName(), "TBitmap");
}

TEST(StoredPages, APictureOfThePrintableItselfStaysSharedByItsPages)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 2600);
    auto* logo = new TRlImage(&b.Root());
    logo->SetSize({0, 0, 300, 200});
    logo->SetParent(&detail);
    logo->Picture().Assign(std::make_unique<TBitmap>(Photo(40, 30, 1)).get());
    TRlMemoryDataSet ds({"f"});
    for (int i = 0; i < 3; ++i)
        ds.AppendRecord({"x"});
    b.Report().SetDataSet(&ds);
    b.Report().Prepare();
    TRlPrinter& p = *b.Report().Printer();
    ASSERT_GE(p.PageCount(), 2);
    for (int n = 1; n <= p.PageCount(); ++n)
        for (const TMetaPicture* picture : PicturesOf(*p.PageMetafile(n)))
            EXPECT_EQ(picture->Graphic, logo->Picture().SharedGraphic()) << n;
}

// Records that share a photo decode and pack it once; the pages hold that one copy, and
// another photo between them does not make them read it again.
TEST(StoredPages, RecordsSharingAPhotoHoldOnePackedCopy)
{
    const std::string shared = JpegBytes(Photo(90, 60, 5), 80);
    const std::string other = BmpBytes(Photo(90, 60, 6));
    TPhotoReport r({shared, other, shared, shared}, false);
    std::vector<const TMetaPicture*> all;
    for (int n = 1; n <= r.Builder.Report().Printer()->PageCount(); ++n)
        for (const TMetaPicture* p : PicturesOf(r.Page(n)))
            all.push_back(p);
    ASSERT_EQ(all.size(), 4 * kBoxes.size());
    // The stretched box (the second) draws the packed photo itself.
    const auto stretched = [&](int record) { return all[std::size_t(record) * kBoxes.size() + 1]->Graphic; };
    EXPECT_EQ(stretched(0), stretched(2));
    EXPECT_EQ(stretched(0), stretched(3));
    EXPECT_NE(stretched(0), stretched(1));
}

// Bitmap photos are packed by background jobs while the pages are made: a long report's
// every page still looks and saves as with the decoded pictures, and a damaged photo among
// them is reported at its own record as before.
TEST(StoredPages, ManyPagesPackedMeanwhileLookAsWithDecodedPicturesAndADamagedPhotoIsHeard)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 90; ++i)
        photos.push_back(i % 5 == 4 ? JpegBytes(Photo(90, 60, i), 80) : BmpBytes(Photo(90, 60, i)));
    // A whole header whose pixels are cut off, and bytes that are no picture.
    photos[37] = photos[36].substr(0, photos[36].size() / 2);
    photos[61] = "BM not a bitmap";
    TPhotoReport packed(photos, false, true);
    TPhotoReport decoded(photos, true, true);
    EXPECT_EQ(packed.Errors.size(), 2 * kBoxes.size());
    EXPECT_EQ(packed.Errors, decoded.Errors);
    const int pages = packed.Builder.Report().Printer()->PageCount();
    ASSERT_EQ(pages, decoded.Builder.Report().Printer()->PageCount());
    ASSERT_GT(pages, 5);
    for (int n = 1; n <= pages; ++n) {
        SCOPED_TRACE(n);
        const TMetafile& page = packed.Page(n);
        const TMetafile& reference = decoded.Page(n);
        ASSERT_EQ(PicturesOf(page).size(), PicturesOf(reference).size());
        EXPECT_EQ(Emf(page), Emf(reference));
        EXPECT_EQ(page.ToImage(), reference.ToImage());
    }
}

namespace {

// Photos by record, named by record and a version the test moves as a store would on a
// write; reads are counted.
class TNamedPhotos : public TRlMemoryDataSet {
public:
    explicit TNamedPhotos(std::vector<std::string> photos) : TRlMemoryDataSet({"Foto"}), Photos(std::move(photos))
    {
        for (std::size_t i = 0; i < Photos.size(); ++i)
            AppendRecord({""});
    }
    std::string FieldBytes(const AnsiString&) const override
    {
        ++Reads;
        return Photos[std::size_t(RecNo() - 1)];
    }
    std::optional<TRlBytesId> FieldBytesId(const AnsiString&) const override
    {
        return TRlBytesId{7, Version, 0, 0, RecNo(), 0};
    }
    // Offered only when a reader is set; it gets the photos of the records asked for.
    using TReader = std::function<std::vector<std::optional<std::string>>(const std::vector<std::string>&)>;
    std::optional<TRlBytesAhead> FieldBytesAhead(const AnsiString&, int from, int count) const override
    {
        const int first = RecNo() - 1 + from;
        const int end = std::min(RecordCount(), first + count);
        if (!Reader || first >= end)
            return std::nullopt;
        TRlBytesAhead out;
        std::vector<std::string> photos;
        for (int r = first; r < end; ++r) {
            out.Ids.push_back({7, Version, 0, 0, r + 1, 0});
            photos.push_back(Photos[std::size_t(r)]);
        }
        out.Read = [photos, reader = Reader](std::size_t) { return reader(photos); };
        return out;
    }
    std::vector<std::string> Photos;
    std::uint64_t Version = 1;
    mutable int Reads = 0;
    TReader Reader;
};

// What the printable held at each print.
class TSeenDBImage : public TRlDBImage {
public:
    using TRlDBImage::TRlDBImage;
    void PrintAt(int OffsetX, int OffsetY) override
    {
        if (BeforePrint)
            BeforePrint(int(Seen.size()) + 1);
        TRlDBImage::PrintAt(OffsetX, OffsetY);
        Seen.push_back(Picture().Graphic() ? Picture().Graphic()->ToImage() : QImage());
    }
    std::vector<QImage> Seen;
    std::function<void(int record)> BeforePrint;
};

// One stretched photo per record, damaged photos heard and passed.
struct TSeenReport {
    TReportBuilder Builder;
    TNamedPhotos Data;
    TSeenDBImage* Image;
    std::vector<AnsiString> Errors;

    explicit TSeenReport(std::vector<std::string> photos) : Data(std::move(photos))
    {
        TRlBand& detail = Builder.AddBand(rbDetail, 320);
        Image = new TSeenDBImage(&Builder.Root());
        Image->SetDataField("Foto");
        Image->SetSize({0, 0, 400, 300});
        Image->SetStretch(true);
        Image->SetParent(&detail);
        Image->SetOnPictureError(TRlDBImage::TPictureErrorEvent::Free(
            [this](TRlDBImage*, const AnsiString& message) { Errors.push_back(message); }));
        Builder.Report().SetDataSet(&Data);
    }
};

}  // namespace

// An export pass after the preview takes each photo from the kept pages instead of reading
// and decoding it again, but only while the data set names it as before.
TEST(StoredPages, AnExportPassTakesThePreviewsPhotosWhileTheDataNamesThemAsBefore)
{
    TSeenReport r({BmpBytes(Photo(90, 60, 1)), JpegBytes(Photo(90, 60, 2), 80), "", BmpBytes(Photo(70, 50, 3))});
    TRlCustomReport& report = r.Builder.Report();
    TNamedPhotos& data = r.Data;
    TSeenDBImage* image = r.Image;
    report.Prepare();
    ASSERT_EQ(data.Reads, 4);
    const std::vector<QImage> preview = image->Seen;
    auto exportPass = [&] {
        image->Seen.clear();
        TRecordingFilter filter("x.rec");
        report.ExportTo(filter);
        return image->Seen;
    };
    EXPECT_EQ(exportPass(), preview);
    EXPECT_EQ(data.Reads, 5) << "only the record without a photo asked again";

    // A store that says its records changed is read again, and the new photo printed.
    data.Photos[1] = BmpBytes(Photo(90, 60, 9));
    ++data.Version;
    const std::vector<QImage> changed = exportPass();
    EXPECT_EQ(data.Reads, 9);
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_EQ(changed[1], Photo(90, 60, 9).ToImage());
    EXPECT_EQ(changed[0], preview[0]);

    // Pages dropped take their photos with them: the next pages read them afresh.
    report.Printer()->Clear();
    report.Prepare();
    EXPECT_EQ(data.Reads, 13);
}

// The photos of the next records are read and decoded by jobs while the pages are made:
// whatever the reader manages, the pages print what reading each photo in its place
// prints, and a damaged photo is heard at its own record.
TEST(StoredPages, PhotosReadAheadPrintAsReadInPlaceWhateverTheReaderManages)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 60; ++i)
        photos.push_back(i % 3 == 0 ? JpegBytes(Photo(90, 60, i), 80) : BmpBytes(Photo(90, 60, i)));
    photos[23] = "BM not a bitmap";
    photos[41] = photos[40].substr(0, photos[40].size() / 2);
    photos[50] = "";
    TSeenReport inPlace(photos);
    inPlace.Builder.Report().Prepare();
    ASSERT_EQ(inPlace.Errors.size(), 2u);

    using TReader = TNamedPhotos::TReader;
    const std::vector<std::optional<std::string>> none;
    // How many are read ahead depends on when the jobs get a thread; a job that has not
    // started when its record comes is read in place, so only a failing reader's count is
    // known.
    struct Case {
        const char* Name;
        TReader Reader;
        bool AllReadInPlace;
    };
    const Case cases[] = {
        {"all read ahead", [](const std::vector<std::string>& p) {
             return std::vector<std::optional<std::string>>(p.begin(), p.end());
         }, false},
        {"only the first of each batch read", [](const std::vector<std::string>& p) {
             std::vector<std::optional<std::string>> out(p.size());
             out[0] = p[0];
             return out;
         }, false},
        {"the reader fails", [](const std::vector<std::string>&) -> std::vector<std::optional<std::string>> {
             throw std::runtime_error("no connection");
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSeenReport ahead(photos);
        ahead.Data.Reader = c.Reader;
        ahead.Builder.Report().Prepare();
        EXPECT_EQ(ahead.Image->Seen, inPlace.Image->Seen);
        EXPECT_EQ(ahead.Errors, inPlace.Errors);
        const TRlPrinter& pages = *ahead.Builder.Report().Printer();
        ASSERT_EQ(pages.PageCount(), inPlace.Builder.Report().Printer()->PageCount());
        for (int n = 1; n <= pages.PageCount(); ++n)
            EXPECT_EQ(Emf(*pages.PageMetafile(n)), Emf(*inPlace.Builder.Report().Printer()->PageMetafile(n))) << n;
        if (c.AllReadInPlace)
            EXPECT_EQ(ahead.Data.Reads, inPlace.Data.Reads);
        else
            EXPECT_LE(ahead.Data.Reads, inPlace.Data.Reads);
    }
}

// A write while the pages are made (the store names its records anew): the records after
// it print what is stored then, not what was read ahead before it.
TEST(StoredPages, AWriteDuringTheGenerationIsPrintedInsteadOfThePhotoReadAhead)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 30; ++i)
        photos.push_back(BmpBytes(Photo(90, 60, i)));
    TSeenReport r(photos);
    r.Data.Reader = [](const std::vector<std::string>& p) {
        return std::vector<std::optional<std::string>>(p.begin(), p.end());
    };
    r.Image->BeforePrint = [&](int record) {
        if (record == 10) {
            r.Data.Photos[19] = JpegBytes(Photo(90, 60, 99), 80);
            ++r.Data.Version;
        }
    };
    r.Builder.Report().Prepare();
    ASSERT_EQ(r.Image->Seen.size(), 30u);
    TJPEGImage written;
    written.LoadFromBytes(r.Data.Photos[19]);
    EXPECT_EQ(r.Image->Seen[19], written.ToImage());
    EXPECT_EQ(r.Image->Seen[18], Photo(90, 60, 18).ToImage());
}
