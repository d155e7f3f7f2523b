// The base export filter: its pass bookkeeping and the routines the writers share.
#include "frame_fixture.h"
#include "jpeg_probe.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/font.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "graphics/packed_picture.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/frame.h"
#include "report/printables.h"
#include "report/printer.h"
#include "xpexport/export_filter.h"
#include "xpexport/image_filters.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A copy of one WriteBox call, with the frame's values read out so that nothing depends on the
// frame living on after the call. labelBox, fixedHeight and fixedWidth start with the opposite of
// what the shape test expects, so a value that is not passed on makes it fail.
struct BoxCall {
    TFloatRect rect;
    TColor color = clNone;
    bool top = false, bottom = false, left = false, right = false;
    int frameWidth = 0;
    TColor frameColor = clNone;
    TPenStyle frameStyle = psSolid;
    bool filled = false, labelBox = true, fixedHeight = false, fixedWidth = false;
};

// A writer of its own box markup: doubles every coordinate so that the conversion shows.
class TTestWriter : public TXpExportFilter {
public:
    using TXpExportFilter::TXpExportFilter;
    AnsiString GetFileExtension() override { return "gif"; }
    // Keeps the number seen inside BeginPage, which shows whether OpenPage counts before or after
    // calling it.
    void BeginPage() override { pagesBegun.push_back(PageNo); }
    // A factor of 2 makes a rectangle that was not converted, or was converted twice, differ from
    // the expected one.
    TFloatRect ConvertRect(const TFloatRect& r) override { return {r.X * 2, r.Y * 2, r.Width * 2, r.Height * 2}; }
    // Unlike the recording writer of the document filter test, this one reads the frame without a
    // null check, so a call that reaches it must bring a frame.
    void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled, bool LabelBox,
        bool FixedHeight, bool FixedWidth, AnsiString& Markup) override
    {
        BoxCall c;
        c.rect = R;
        c.color = Color;
        c.top = Frame->DrawTop();
        c.bottom = Frame->DrawBottom();
        c.left = Frame->DrawLeft();
        c.right = Frame->DrawRight();
        c.frameWidth = Frame->Width();
        c.frameColor = Frame->Color();
        c.frameStyle = Frame->Style();
        c.filled = Filled;
        c.labelBox = LabelBox;
        c.fixedHeight = FixedHeight;
        c.fixedWidth = FixedWidth;
        boxes.push_back(c);
        Markup = "<box>";
    }
    std::vector<int> pagesBegun;
    std::vector<BoxCall> boxes;
};

using ExportFilter = FreshExportSettings;

// Sets a printable's size on the report form in whole pixels.
void SizeInPixels(TRlPrintable& p, int w, int h)
{
    // Bounds are set in tenths of a millimetre while Width and Height answer in pixels at 96 per
    // inch. For 40 pixels the width set is 40 * 254 / 96 = 105.83 tenths. The assertions leave
    // this helper only; the calling test goes on after a failure.
    p.SetBounds(0, 0, w * 254.0L / 96.0L, h * 254.0L / 96.0L);
    ASSERT_EQ(p.Width(), w);
    ASSERT_EQ(p.Height(), h);
}

TEST_F(ExportFilter, BeginExportStartsAPassFromPageZeroWithThePrintersPixelFactors)
{
    TRlPrinter printer;
    TTestWriter w("x.gif");
    w.SourcePrinter = &printer;
    // Leftovers of an earlier pass, set on purpose: BeginExport has to clear both, so that a
    // filter object can be used again after an aborted run.
    w.Aborted = true;
    w.PageNo = 9;
    TFont font;
    w.BeginExport(2100, 2970, &font);
    EXPECT_FALSE(w.Aborted);
    EXPECT_EQ(w.PageNo, 0);
    EXPECT_TRUE(w.Running);
    EXPECT_EQ(ExportSettings().PixelsPerUnitX, printer.XFactor());
    EXPECT_EQ(ExportSettings().PixelsPerUnitY, printer.YFactor());
    // 96 / 254, that is 96 pixels per inch in tenths of a millimetre.
    EXPECT_NEAR(double(ExportSettings().PixelsPerUnitX), 0.3779527559, 1e-10);
}

TEST_F(ExportFilter, OpenPageCountsThePageBeforeBeginPage)
{
    TTestWriter w("x.gif");
    TFont font;
    w.BeginExport(2100, 2970, &font);
    // Closing before the first page is allowed and does not change the count, so a caller may
    // close the previous page before each OpenPage.
    w.ClosePage();
    EXPECT_EQ(w.PageNo, 0);
    w.OpenPage();
    w.ClosePage();
    w.OpenPage();
    EXPECT_THAT(w.pagesBegun, ::testing::ElementsAre(1, 2));
    w.EndExport();
    EXPECT_FALSE(w.Running);
}

TEST_F(ExportFilter, AnAbortedPassIgnoresEveryLaterPage)
{
    TTestWriter w("x.gif");
    TFont font;
    w.BeginExport(2100, 2970, &font);
    w.OpenPage();
    // From here on OpenPage must neither count nor call BeginPage, so PageNo stays at the last
    // page that was really opened.
    w.Aborted = true;
    w.OpenPage();
    w.OpenPage();
    EXPECT_EQ(w.PageNo, 1);
    EXPECT_THAT(w.pagesBegun, ::testing::ElementsAre(1));
}

// The name is the file part of BaseName, then the number padded with zeros to four places, then
// the writer's extension. The folder is dropped, a final dot is kept as part of the name, and a
// base name without a file part leaves the number alone.
TEST_F(ExportFilter, PageFileNamesCarryTheNumberWithAtLeastFourDigits)
{
    struct Case {
        const char* baseName;
        int page;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"/rel/ficha", 7, "ficha0007.gif"},
        {"/rel/ficha", 10000, "ficha10000.gif"},
        {"/rel/ficha", 1, "ficha0001.gif"},
        {"ficha", 123, "ficha0123.gif"},
        {"/rel/ficha.", 2, "ficha.0002.gif"},
        {"", 3, "0003.gif"},
        {"/rel/", 4, "0004.gif"},
    };
    TTestWriter w("");
    for (const auto& c : cases) {
        // The name is worked out from the current BaseName at each call, so one writer can serve
        // all cases.
        w.BaseName = c.baseName;
        EXPECT_EQ(w.PageFileName(c.page), c.expected) << c.baseName << " " << c.page;
    }
}

// A bitmap with something to encode: red left half, blue right half.
std::unique_ptr<TBitmap> TwoColourBitmap(int w, int h, TPixelFormat format = pf24bit)
{
    // FillRect leaves out the right and bottom edges, so the halves meet without overlapping: at a
    // width of 64, columns 0 to 31 are red and 32 to 63 are blue. The caller owns the bitmap.
    auto bmp = std::make_unique<TBitmap>(w, h, format);
    TCanvas& c = bmp->Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clRed);
    c.FillRect(Rect(0, 0, w / 2, h));
    c.Brush().SetColor(clBlue);
    c.FillRect(Rect(w / 2, 0, w, h));
    return bmp;
}

// The format argument makes no difference to the encoded bytes, which are baseline JPEG in all
// three cases. The stream comes back positioned at its end, so a caller that wants to read from it
// has to rewind first.
TEST_F(ExportFilter, EncodeJPEGGivesBaselineColourJPEGAtTheQualityForEveryFormat)
{
    TTestWriter w("");
    auto bmp = TwoColourBitmap(64, 40);
    std::vector<std::uint8_t> first;
    for (TXpImageFormat format : {ifGIF, ifJPG, ifBMP}) {
        auto stream = w.EncodeJPEG(bmp.get(), format, 50);
        EXPECT_EQ(stream->Position(), stream->Size());
        const JpegFacts f = ProbeJpeg(stream->Bytes());
        ASSERT_TRUE(f.valid) << int(format);
        EXPECT_FALSE(f.progressive);
        EXPECT_EQ(f.components, 3);
        EXPECT_EQ(f.width, 64);
        EXPECT_EQ(f.height, 40);
        // The first entry of the luminance quantisation table depends on the quality, so it shows
        // from the file itself which quality was used.
        EXPECT_EQ(f.lumaDC, LumaDCForQuality(50));
        // The first format's bytes become the reference with which the later formats are compared.
        if (first.empty())
            first = stream->Bytes();
        else
            EXPECT_EQ(stream->Bytes(), first) << int(format);
    }
}

TEST_F(ExportFilter, EncodeJPEGIsInColourEvenFromAMonochromeBitmap)
{
    TTestWriter w("");
    auto bmp = TwoColourBitmap(16, 16, pf1bit);
    auto stream = w.EncodeJPEG(bmp.get(), ifJPG, 90);
    // Three components mean a colour JPEG; a greyscale one would have a single component.
    EXPECT_EQ(ProbeJpeg(stream->Bytes()).components, 3);
}

TEST_F(ExportFilter, JPEGQualityOutsideOneToHundredIsTakenAsTheNearestBound)
{
    TTestWriter w("");
    auto bmp = TwoColourBitmap(16, 16);
    const struct {
        int quality;
        int taken;
    } cases[] = {{0, 1}, {1, 1}, {100, 100}, {101, 100}, {255, 100}};
    // Each quality is encoded next to the bound it should fall back to, 0 next to 1 and 255 next
    // to 100. Equal bytes show that both took the same path, and the table entry shows that it was
    // the right quality.
    for (const auto& c : cases) {
        auto got = w.EncodeJPEG(bmp.get(), ifJPG, TJPEGQualityRange(c.quality));
        auto bound = w.EncodeJPEG(bmp.get(), ifJPG, TJPEGQualityRange(c.taken));
        EXPECT_EQ(got->Bytes(), bound->Bytes()) << c.quality;
        EXPECT_EQ(ProbeJpeg(got->Bytes()).lumaDC, LumaDCForQuality(c.taken)) << c.quality;
    }
}

std::vector<std::uint8_t> FileBytes(const AnsiString& name)
{
    TMemoryStream m;
    m.LoadFromFile(name);
    return m.Bytes();
}

// Gives each test a temporary folder that is removed together with the fixture. Path joins a name
// to it without an extension, as SaveImageFile adds that itself.
class SavedImages : public ExportFilter {
protected:
    QTemporaryDir dir;
    AnsiString Path(const char* name) const { return QStringToAnsi(dir.path()) + "/" + name; }
};

TEST_F(SavedImages, TheGIFChoiceWritesJPEGAtQualityNinetyWhateverTheArgument)
{
    TTestWriter w("");
    auto bmp = TwoColourBitmap(32, 32);
    // The 10 is ignored for this format: the file is encoded at 90 and gets the extension .jpg.
    // The returned name is the real one, so callers should use it instead of building their own.
    const AnsiString written = w.SaveImageFile(bmp.get(), ifGIF, 10, Path("foto1"));
    EXPECT_EQ(written, Path("foto1.jpg"));
    const JpegFacts f = ProbeJpeg(FileBytes(written));
    EXPECT_TRUE(f.valid);
    EXPECT_FALSE(f.progressive);
    EXPECT_EQ(f.lumaDC, LumaDCForQuality(90));
}

TEST_F(SavedImages, TheJPEGChoiceWritesAtTheGivenQuality)
{
    TTestWriter w("");
    auto bmp = TwoColourBitmap(32, 32);
    const AnsiString written = w.SaveImageFile(bmp.get(), ifJPG, 10, Path("foto2"));
    EXPECT_EQ(written, Path("foto2.jpg"));
    EXPECT_EQ(ProbeJpeg(FileBytes(written)).lumaDC, LumaDCForQuality(10));
    // The saved file is byte for byte what EncodeJPEG returns for the same bitmap and quality,
    // with nothing added.
    EXPECT_EQ(FileBytes(written), w.EncodeJPEG(bmp.get(), ifJPG, 10)->Bytes());
}

TEST_F(SavedImages, AnOldFileOfTheSameNameIsReplaced)
{
    TTestWriter w("");
    {
        // The inner block closes this stream before the file is written again. At 100000 bytes the
        // old content is far longer than an 8 by 8 JPEG, so a file that was overwritten but not
        // shortened would fail the comparison.
        TFileStream old(Path("foto3.jpg"), fmCreate);
        const std::string junk(100000, 'x');
        old.WriteBuffer(junk.data(), std::int64_t(junk.size()));
    }
    auto bmp = TwoColourBitmap(8, 8);
    w.SaveImageFile(bmp.get(), ifJPG, 80, Path("foto3"));
    EXPECT_EQ(FileBytes(Path("foto3.jpg")), w.EncodeJPEG(bmp.get(), ifJPG, 80)->Bytes());
}

// The bitmap is stored without conversion, so the bit count in the file follows from its pixel
// format. A BMP header has no count of 15; such a bitmap is stored with 16 bits per pixel.
TEST_F(SavedImages, TheBMPChoiceWritesTheBitmapInItsOwnPixelFormat)
{
    const struct {
        TPixelFormat format;
        int bits;
    } cases[] = {{pf1bit, 1}, {pf4bit, 4}, {pf8bit, 8}, {pf15bit, 16}, {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
    TTestWriter w("");
    for (const auto& c : cases) {
        auto bmp = TwoColourBitmap(30, 20, c.format);
        // The format number is part of the name because the 15 and 16 bit cases share the bit
        // count 16 and would otherwise write to the same file.
        const AnsiString name = Path(("foto_" + std::to_string(c.bits) + "_" + std::to_string(int(c.format))).c_str());
        const AnsiString written = w.SaveImageFile(bmp.get(), ifBMP, 50, name);
        EXPECT_EQ(written, name + ".bmp");
        const auto bytes = FileBytes(written);
        // Guards the header bytes read below, the last of which has index 29.
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // The bit count is a two-byte field at offset 28 of the file, low byte first.
        EXPECT_EQ(bytes[28] | bytes[29] << 8, c.bits) << int(c.format);
        // Naming the format makes Qt read the file as a BMP and not guess from its content. The
        // columns checked below, 2 and 27, lie on either side of the colour change at 15.
        QImageReader reader(AnsiToQString(written), "bmp");
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << int(c.format) << " " << reader.errorString().toStdString();
        EXPECT_EQ(img.width(), 30);
        EXPECT_EQ(img.height(), 20);
        if (c.format != pf1bit) {
            // 15 and 16 bits keep five bits per channel: 0xF8 for full red.
            const QRgb left = img.pixel(2, 10);
            const QRgb right = img.pixel(27, 10);
            EXPECT_TRUE(qRed(left) >= 0xF8 && qGreen(left) == 0 && qBlue(left) == 0) << int(c.format);
            EXPECT_TRUE(qBlue(right) >= 0xF8 && qRed(right) == 0 && qGreen(right) == 0) << int(c.format);
        }
    }
}

TEST_F(SavedImages, AFileThatCannotBeCreatedRaisesTheFileCreationError)
{
    TTestWriter w("");
    auto bmp = TwoColourBitmap(8, 8);
    // The folders do not exist and SaveImageFile does not create them, so opening the file fails
    // for each format.
    const AnsiString name = Path("missing/folder/foto");
    for (TXpImageFormat format : {ifGIF, ifJPG, ifBMP}) {
        const AnsiString expected = name + (format == ifBMP ? ".bmp" : ".jpg");
        try {
            w.SaveImageFile(bmp.get(), format, 50, name);
            ADD_FAILURE() << "no error for " << int(format);
        } catch (const EFCreateError& e) {
            // The message names the full path with the extension already added, which is .jpg for
            // the GIF choice too.
            EXPECT_EQ(e.Message(), "Cannot create file " + expected);
        }
    }
}

// ---- Pictures and shapes -----------------------------------------------------------------

class PrintableBitmaps : public ExportFilter {
protected:
    // Lime occurs in none of the test pictures, so a lime pixel in a result can only be background
    // taken from the band.
    void SetUp() override
    {
        ExportFilter::SetUp();
        band = std::make_unique<TRlBand>(nullptr);
        band->SetColor(clLime);
    }
    std::unique_ptr<TRlBand> band;
    TTestWriter writer{""};
};

TColor Px(const TBitmap& b, int x, int y) { return b.Pixel(x, y); }

// The offset is half the difference, truncated towards zero: (51 - 100) / 2 = -24 and (51 - 50) /
// 2 = 0. Rounding down to -25 instead would turn column 25 blue, which is why the columns on both
// sides of the colour change are checked.
TEST_F(PrintableBitmaps, ACentredPictureLargerThanItsBoxIsCutOnBothSides)
{
    TRlImage image(nullptr);
    image.SetParent(band.get());
    SizeInPixels(image, 51, 51);
    auto picture = TwoColourBitmap(100, 50);
    image.Picture().SetGraphic(picture.get());
    image.SetCenter(true);
    auto bmp = writer.PictureBitmap(&image, pf24bit);
    ASSERT_EQ(bmp->Width(), 51);
    ASSERT_EQ(bmp->Height(), 51);
    // Drawn at (-24, 0): column 25 shows picture column 49 (red), 26 shows column 50.
    EXPECT_EQ(Px(*bmp, 0, 10), clRed);
    EXPECT_EQ(Px(*bmp, 25, 10), clRed);
    EXPECT_EQ(Px(*bmp, 26, 10), clBlue);
    EXPECT_EQ(Px(*bmp, 50, 10), clBlue);
    EXPECT_EQ(Px(*bmp, 10, 49), clRed);
    EXPECT_EQ(Px(*bmp, 10, 50), clLime);  // below the picture: the band's colour
}

TEST_F(PrintableBitmaps, PicturesArePlacedAtTheCornerCentredOrStretched)
{
    struct Case {
        const char* what;
        bool center, stretch;
        int x, y;
        TColor expected;
    };
    // A 20 x 10 picture in a 40 x 30 box.
    const std::vector<Case> cases{
        {"corner: inside", false, false, 5, 5, clRed},
        {"corner: right of the picture", false, false, 25, 5, clLime},
        {"corner: below the picture", false, false, 5, 15, clLime},
        {"centred: top-left is band", true, false, 5, 5, clLime},
        {"centred: picture starts at (10, 10)", true, false, 10, 10, clRed},
        {"centred: its right half", true, false, 29, 19, clBlue},
        {"centred: past its end", true, false, 30, 19, clLime},
        {"stretched: left half", false, true, 1, 28, clRed},
        {"stretched: right half", false, true, 38, 1, clBlue},
        {"stretched wins over centred", true, true, 1, 1, clRed},
    };
    // One picture serves all cases. Centred, its corner lies at ((40 - 20) / 2, (30 - 10) / 2) =
    // (10, 10), so it covers columns 10 to 29 and rows 10 to 19. Stretched, it fills the box and
    // the colours meet at column 20.
    auto picture = TwoColourBitmap(20, 10);
    for (const auto& c : cases) {
        TRlImage image(nullptr);
        image.SetParent(band.get());
        SizeInPixels(image, 40, 30);
        image.Picture().SetGraphic(picture.get());
        image.SetCenter(c.center);
        image.SetStretch(c.stretch);
        auto bmp = writer.PictureBitmap(&image, pf24bit);
        EXPECT_EQ(Px(*bmp, c.x, c.y), c.expected) << c.what;
    }
}

// Three ways of having nothing to draw: a data-bound image without a picture, an image whose
// graphic was never set, and a printable that is no image at all. Each still yields a bitmap of
// the full size in the requested pixel format, never a null result.
TEST_F(PrintableBitmaps, WithoutAPictureTheResultIsTheBandColour)
{
    TRlDBImage dbImage(nullptr);
    dbImage.SetParent(band.get());
    SizeInPixels(dbImage, 12, 8);
    dbImage.SetCenter(true);
    TRlImage noGraphic(nullptr);
    noGraphic.SetParent(band.get());
    SizeInPixels(noGraphic, 12, 8);
    TRlShape other(nullptr);
    other.SetParent(band.get());
    SizeInPixels(other, 12, 8);
    for (TRlPrintable* p : std::initializer_list<TRlPrintable*>{&dbImage, &noGraphic, &other}) {
        auto bmp = writer.PictureBitmap(p, pf8bit);
        EXPECT_EQ(bmp->PixelFormat(), pf8bit) << p->ClassName();
        EXPECT_EQ(bmp->Width(), 12);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{11, 7}, std::pair{6, 4}})
            EXPECT_EQ(Px(*bmp, x, y), clLime) << p->ClassName();
    }
}

// PictureBitmap uses the picture the control holds at the moment of the call. No data source is
// involved here, as the graphic is set directly on the control.
TEST_F(PrintableBitmaps, TheDataBoundPictureHeldNowIsDrawn)
{
    TRlDBImage dbImage(nullptr);
    dbImage.SetParent(band.get());
    SizeInPixels(dbImage, 20, 10);
    auto picture = TwoColourBitmap(20, 10);
    dbImage.Picture().SetGraphic(picture.get());
    auto bmp = writer.PictureBitmap(&dbImage, pf24bit);
    EXPECT_EQ(Px(*bmp, 2, 2), clRed);
    EXPECT_EQ(Px(*bmp, 17, 2), clBlue);
}

// ShapeBitmap draws rectangles and circles; for the line kinds tested here it returns the bare
// band colour. Those kinds are expressed as frame sides by ShapeAsFrame, which the next test
// covers.
TEST_F(PrintableBitmaps, ShapesAreDrawnWithTheirPenAndBrushOnTheBandColour)
{
    struct Case {
        TRlShapeType shape;
        TColor centre, corner;
    };
    const std::vector<Case> cases{
        {rlsRectangle, clYellow, clBlack},   // the pen outlines the box's edge
        {rlsCircle, clYellow, clLime},       // the corner lies outside the ellipse
        {rlsHorLine, clLime, clLime},        // other kinds draw nothing
        {rlsTopAndBottom, clLime, clLime},
    };
    for (const auto& c : cases) {
        TRlShape shape(nullptr);
        shape.SetParent(band.get());
        SizeInPixels(shape, 30, 20);
        shape.SetShape(c.shape);
        shape.Brush().SetColor(clYellow);
        shape.Pen().SetColor(clBlack);
        auto bmp = writer.ShapeBitmap(&shape, pf24bit);
        EXPECT_EQ(bmp->Width(), 30);
        EXPECT_EQ(bmp->Height(), 20);
        EXPECT_EQ(Px(*bmp, 15, 10), c.centre) << int(c.shape);
        EXPECT_EQ(Px(*bmp, 0, 0), c.corner) << int(c.shape);
    }
}

// The sides depend on the shape's own size in pixels, while the rectangle passed in just sets the
// position and extent of the box. A shape too thin for two opposite lines loses one of them, and a
// rectangle 2 pixels high becomes a single top line at least 2 wide. Of these cases, only
// rectangles with a solid brush are filled.
TEST_F(PrintableBitmaps, ShapesBecomeBoxesWithFrameSides)
{
    struct Case {
        const char* what;
        TRlShapeType shape;
        int w, h, pen;
        TBrushStyle brush;
        bool top, bottom, left, right;
        int frameWidth;
        bool filled;
        TFloatRect rect;  // in 0.1 mm before conversion
    };
    // The same rectangle for all cases. A vertical line moves its X to the middle, 100 + 300 / 2 =
    // 250, and a horizontal one its Y, 200 + 40 / 2 = 220, with the size unchanged.
    const TFloatRect in{100, 200, 300, 40};
    const long double pixel = 96.0L / 254.0L;
    const std::vector<Case> cases{
        {"rectangle 2 high: top only, 2 wide", rlsRectangle, 50, 2, 1, bsSolid, true, false, false, false, 2, true, in},
        {"rectangle 2 high, thick pen kept", rlsRectangle, 50, 2, 3, bsSolid, true, false, false, false, 3, true, in},
        {"rectangle 1 wide, 10 high", rlsRectangle, 1, 10, 1, bsClear, true, true, true, false, 1, false, in},
        {"rectangle 50 x 10", rlsRectangle, 50, 10, 1, bsSolid, true, true, true, true, 1, true, in},
        {"rectangle, hatched brush not filled", rlsRectangle, 50, 10, 1, bsCross, true, true, true, true, 1, false, in},
        {"circle: no side, no fill", rlsCircle, 50, 10, 1, bsSolid, false, false, false, false, 1, false, in},
        {"vertical line in the middle", rlsVertLine, 50, 10, 1, bsSolid, false, false, true, false, 1, false,
            {250, 200, 300, 40}},
        {"horizontal line in the middle", rlsHorLine, 50, 10, 1, bsSolid, true, false, false, false, 1, false,
            {100, 220, 300, 40}},
        {"top and bottom", rlsTopAndBottom, 50, 10, 1, bsSolid, true, true, false, false, 1, false,
            {100, 200, 300, 40 + pixel}},
        {"top and bottom 1 high", rlsTopAndBottom, 50, 1, 1, bsSolid, true, false, false, false, 2, false,
            {100, 200, 300, 40 + pixel}},
        {"right and left", rlsRightAndLeft, 50, 10, 1, bsSolid, false, false, true, true, 1, false, in},
        {"right and left 1 wide", rlsRightAndLeft, 1, 10, 1, bsSolid, false, false, true, false, 1, false, in},
    };
    TRlPrinter printer;
    writer.SourcePrinter = &printer;
    for (const auto& c : cases) {
        TRlShape shape(nullptr);
        shape.SetParent(band.get());
        SizeInPixels(shape, c.w, c.h);
        shape.SetShape(c.shape);
        shape.Pen().SetWidth(c.pen);
        shape.Pen().SetColor(clNavy);
        shape.Pen().SetStyle(psDot);
        shape.Brush().SetColor(clYellow);  // before the style: a colour makes a clear brush solid
        shape.Brush().SetStyle(c.brush);
        // The writer is shared by all cases, so the previous box has to go before the count of one
        // is checked.
        writer.boxes.clear();
        // The return value is the markup WriteBox produced, handed on unchanged.
        EXPECT_EQ(writer.ShapeAsFrame(&shape, in), "<box>") << c.what;
        ASSERT_EQ(writer.boxes.size(), 1u) << c.what;
        const BoxCall& b = writer.boxes[0];
        EXPECT_EQ(b.top, c.top) << c.what;
        EXPECT_EQ(b.bottom, c.bottom) << c.what;
        EXPECT_EQ(b.left, c.left) << c.what;
        EXPECT_EQ(b.right, c.right) << c.what;
        EXPECT_EQ(b.frameWidth, c.frameWidth) << c.what;
        EXPECT_EQ(b.filled, c.filled) << c.what;
        EXPECT_EQ(b.frameColor, clNavy) << c.what;
        EXPECT_EQ(b.frameStyle, psDot) << c.what;
        EXPECT_EQ(b.color, clYellow) << c.what;
        EXPECT_FALSE(b.labelBox);
        EXPECT_TRUE(b.fixedHeight);
        EXPECT_TRUE(b.fixedWidth);
        // The recorder sees converted coordinates: the vertical line at X 250 arrives as 500, so
        // the shift to the middle takes place before ConvertRect doubles the values.
        const TFloatRect expected{c.rect.X * 2, c.rect.Y * 2, c.rect.Width * 2, c.rect.Height * 2};
        EXPECT_EQ(b.rect, expected) << c.what;
    }
}

// Writing a box is optional for a filter. One that does not override WriteBox ends in the base's
// abstract error, so ShapeAsFrame may be called only on filters that do.
TEST_F(PrintableBitmaps, AWriterWithoutBoxMarkupCannotDrawShapesAsFrames)
{
    TXpJPEGFilter jpeg("");
    TRlShape shape(nullptr);
    shape.SetParent(band.get());
    EXPECT_THROW(jpeg.ShapeAsFrame(&shape, {}), EAbstractError);
}

// Pixels that differ from their neighbours, so that a picture placed a pixel off shows.
QImage NoiseImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed makes each call with the same size return the same picture, so results made
    // from separate calls can be compared pixel by pixel.
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The 32-bit product wraps round, as the generator needs. Shifting out the low 8 bits
            // drops its least random ones and leaves 24 bits of colour, which do not reach the
            // alpha byte set to 0xFF.
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    return image;
}

std::shared_ptr<const TGraphic> NoiseBitmap(int w, int h)
{
    auto bitmap = std::make_shared<TBitmap>(w, h, pf24bit);
    bitmap->SetImage(NoiseImage(w, h));
    return bitmap;
}

// The bytes come as a string because both the JPEG image and the packed picture are loaded from
// one.
std::string NoiseJpegBytes(int w, int h)
{
    const std::vector<std::uint8_t> data = EncodeJpeg(NoiseImage(w, h), 80, false);
    return std::string(data.begin(), data.end());
}

std::shared_ptr<const TGraphic> NoiseJpeg(int w, int h)
{
    auto jpeg = std::make_shared<TJPEGImage>();
    jpeg->LoadFromBytes(NoiseJpegBytes(w, h));
    return jpeg;
}

std::shared_ptr<const TGraphic> PackedNoiseJpeg(int w, int h)
{
    const std::string bytes = NoiseJpegBytes(w, h);
    TJPEGImage decoded;
    // Decoded from the very bytes that are packed, so the file data and the image passed with it
    // describe the same picture.
    decoded.LoadFromBytes(bytes);
    return TPackedPicture::FromFileBytes(bytes, decoded);
}

// DrawPictureBox is the reference: the row source must give the same pixels without drawing the
// whole bitmap. All combinations of box, picture kind, size, pixel format and centring are tried,
// 3 * 5 * 8 * 6 * 2 = 1440 in total.
TEST(PictureBoxRows, AreTheRowsDrawPictureBoxDrawsAndEncodeToTheSameJPEG)
{
    struct Picture {
        const char* what;
        std::function<std::shared_ptr<const TGraphic>(int, int)> make;
    };
    // The same noise in each form a graphic can arrive in, plus no graphic at all, which has to
    // give rows of plain background.
    const std::vector<Picture> pictures{
        {"none", [](int, int) { return std::shared_ptr<const TGraphic>(); }},
        {"bitmap", NoiseBitmap},
        {"JPEG", NoiseJpeg},
        {"packed JPEG", PackedNoiseJpeg},
        {"packed pixels",
         [](int w, int h) { return std::shared_ptr<const TGraphic>(TPackedPicture::FromImage(NoiseImage(w, h))); }},
    };
    struct Size {
        int w, h;
    };
    // Boxes whose sides are and are not whole 16-pixel blocks; pictures smaller, larger both
    // ways (cut on every side when centred), as wide as the box or wider but short, as
    // high but narrow, odd sizes whose centring truncates. Pictures on a small part of a
    // box are encoded block by block, the others whole.
    const std::vector<Size> boxes{{40, 30}, {150, 100}, {64, 48}};
    // Centring 13 columns in 40 gives an offset of 13 from 27 / 2, and 57 columns in 40 give -8
    // from -17 / 2, so truncation is met on both sides of zero.
    const std::vector<Size> sizes{{13, 9}, {57, 41}, {61, 7}, {40, 30}, {1, 1}, {200, 7}, {5, 150}, {150, 100}};
    const std::vector<TPixelFormat> formats{pf24bit, pf16bit, pf15bit, pf8bit, pf1bit, pfDevice};
    for (const Size boxSize : boxes)
        for (const Picture& picture : pictures)
            for (const Size size : sizes)
                for (const TPixelFormat format : formats)
                    for (const bool center : {false, true}) {
                        TXpPictureBox box;
                        box.Width = boxSize.w;
                        box.Height = boxSize.h;
                        // The three channels differ, red 0xCC, green 0x66 and blue 0x33, so
                        // swapped channels show up in the background as well.
                        box.Background = TColor(0x3366CC);
                        box.Center = center;
                        box.PixelFormat = format;
                        box.Graphic = picture.make(size.w, size.h);
                        // Names the combination in each failure message; with this many nested
                        // loops a bare pixel mismatch could not be traced.
                        const std::string what = std::string(picture.what) + " " + std::to_string(size.w) + "x" +
                                                 std::to_string(size.h) + " in " + std::to_string(box.Width) + "x" +
                                                 std::to_string(box.Height) + " format " + std::to_string(int(format)) +
                                                 (center ? " centred" : "");
                        const std::unique_ptr<TBitmap> drawn = TXpExportFilter::DrawPictureBox(box);
                        const QImage expected = drawn->ToImage();
                        std::unique_ptr<TXpPictureBoxRows> rows = TXpPictureBoxRows::Of(box);
                        // Stops the test here, because a null result would be dereferenced in the
                        // next line.
                        ASSERT_TRUE(rows) << what;
                        ASSERT_EQ(rows->Width(), box.Width);
                        ASSERT_EQ(rows->Height(), box.Height);
                        for (int y = 0; y < box.Height; ++y) {
                            const QRgb* row = rows->Row(y);
                            // Reading the scan line as QRgb relies on ToImage returning 32-bit
                            // pixels. The comparison is exact and includes the top byte.
                            const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                            for (int x = 0; x < box.Width; ++x)
                                ASSERT_EQ(row[x], want[x]) << what << " at " << x << ", " << y;
                        }
                        if (format == pf16bit || format == pf24bit) {
                            // A new row source is made for the encoder, since the first one has
                            // already been read to its last row. Quality 100 quantises least, so
                            // small differences between the two encodings are the least likely to
                            // be rounded away.
                            std::unique_ptr<TXpPictureBoxRows> again = TXpPictureBoxRows::Of(box);
                            EXPECT_EQ(TXpExportFilter::EncodeJPEG(*again, 100),
                                      TXpExportFilter::EncodeJPEG(drawn.get(), ifJPG, 100)->Bytes())
                                << what;
                        }
                    }
}

// A null result means that this box cannot be delivered row by row, so callers must test for it
// before using the rows.
TEST(PictureBoxRows, AreNotMadeForWhatDrawingScalesOrBlends)
{
    TXpPictureBox stretched;
    stretched.Width = 40;
    stretched.Height = 30;
    stretched.Stretch = true;
    stretched.Graphic = NoiseBitmap(13, 9);
    EXPECT_FALSE(TXpPictureBoxRows::Of(stretched));

    TXpPictureBox metafile = stretched;
    // Stretching is switched off again, so the metafile alone is the reason for the refusal.
    metafile.Stretch = false;
    metafile.Graphic = std::make_shared<TMetafile>();
    EXPECT_FALSE(TXpPictureBoxRows::Of(metafile));

    TXpPictureBox empty = stretched;
    empty.Width = 0;
    EXPECT_FALSE(TXpPictureBoxRows::Of(empty));
}

TEST_F(ExportFilter, EncodeGraphicDoneReachesTheHandlerWithTheValuesUnchanged)
{
    TTestWriter w("");
    TObject printable;
    TXpExportFilter* gotSender = nullptr;
    TObject* gotObject = nullptr;
    // Starts at a value the call does not pass, so a handler that never ran cannot look like one
    // that received the index.
    int gotIndex = -1;
    w.NotifyEncodeGraphicDone(&w, &printable, 3);  // no handler: nothing happens
    // The handler is kept in the shared settings and not in the filter. It captures this test's
    // local variables by reference, so it must not be called once the test has returned.
    ExportSettings().OnEncodeGraphicDone = TEncodeGraphicDoneEvent::Free(
        [&](TXpExportFilter* s, TObject* o, int i) {
            gotSender = s;
            gotObject = o;
            gotIndex = i;
        });
    w.NotifyEncodeGraphicDone(&w, &printable, 3);
    EXPECT_EQ(gotSender, &w);
    EXPECT_EQ(gotObject, &printable);
    EXPECT_EQ(gotIndex, 3);
}

} // namespace
