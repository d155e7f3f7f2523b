// The page store: page pictures of the paper's size in screen pixels, pixel conversion,
// pictures held once, shapes and frames on the page, and the preview hook.
#include "report_fixture.h"

#include "base/errors.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/metafile.h"
#include "graphics/picture.h"
#include "report/rl_dataset.h"

#include <gtest/gtest.h>

#include <set>
#include <variant>

namespace {

template <typename R>
std::vector<R> RecordsOf(const TMetafile& page)
{
    // get_if gives null for a record of another kind, which skips it. The matches are copied in
    // page order, so index 0 is the first one drawn.
    std::vector<R> out;
    for (const auto& r : page.Records())
        if (auto* x = std::get_if<R>(&r))
            out.push_back(*x);
    return out;
}

// A small bitmap as the bytes of a Windows bitmap file.
std::string BitmapBytes(int w, int h, TColor color)
{
    TBitmap bmp(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, color);
    TMemoryStream s;
    bmp.SaveToStream(s);
    // The view belongs to the local stream, so its bytes are copied before the stream goes.
    return std::string(s.View());
}

}  // namespace

TEST(PageStore, PagesArePicturesOfThePaperInScreenPixels)
{
    TReportBuilder b;
    b.AddBand(rbDetail, 100);
    b.Report().SetReportTitle("Ficha de Produto");
    b.Report().Prepare();
    TRlPrinter& p = *b.Report().Printer();
    EXPECT_EQ(p.Title(), "Ficha de Produto");
    EXPECT_EQ(p.PageCount(), 1);
    // A4 is 2100 x 2970 tenths of a millimetre. At 96 pixels per 254 tenths that is 793.7 x
    // 1122.5, rounded to 794 x 1123.
    EXPECT_EQ(p.PageMetafile(1)->Width(), 794);
    EXPECT_EQ(p.PageMetafile(1)->Height(), 1123);
    EXPECT_DOUBLE_EQ(double(p.XFactor()), 96.0 / 254.0);
    EXPECT_DOUBLE_EQ(double(p.YFactor()), 96.0 / 254.0);
    EXPECT_EQ(p.LeftOffset(), 0);
    EXPECT_EQ(p.TopOffset(), 0);
    EXPECT_DOUBLE_EQ(double(p.PaperWidth()), 2100.0);
    EXPECT_DOUBLE_EQ(double(p.PaperHeight()), 2970.0);
}

TEST(PageStore, PositionsBecomeRoundedDevicePixels)
{
    TRlPrinter p;
    struct Case {
        // 127 tenths are half an inch, so 48 pixels. The last two cases sit on either side of the
        // rounding point: 1.3 gives 0.491 and becomes 0, while 1.33 gives 0.503 and becomes 1.
        long double tenths;
        int pixel;
    } const cases[] = {{0, 0}, {127, 48}, {2100, 794}, {2970, 1123}, {-127, -48}, {1.3L, 0}, {1.33L, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(double(c.tenths));
        EXPECT_EQ(p.PrinterPixelX(c.tenths), c.pixel);
        EXPECT_EQ(p.PrinterPixelY(c.tenths), c.pixel);
        EXPECT_EQ(p.SizeX(c.tenths), c.pixel);
    }
}

TEST(PageStore, PagesAreSelectedByNumber)
{
    TReportBuilder b;
    // Each record starts a page of its own, but the first adds no blank page before it: two
    // records make two pages.
    b.AddBand(rbDetail, 100).SetForceNewPage(true);
    TRlMemoryDataSet ds({"f"});
    ds.AppendRecord({"1"});
    ds.AppendRecord({"2"});
    b.Report().SetDataSet(&ds);
    b.Report().Prepare();
    TRlPrinter& p = *b.Report().Printer();
    ASSERT_EQ(p.PageCount(), 2);
    // Preparing a report selects no page, so there is no current page until SelectPage is called.
    EXPECT_EQ(p.CurrentPage(), nullptr);
    p.SelectPage(2);
    EXPECT_EQ(p.CurrentPage(), p.PageMetafile(2));
    EXPECT_EQ(p.SelectedPage(), 2);
    // Page numbers run from 1 to PageCount, so with two pages both 0 and 3 are refused.
    EXPECT_THROW(p.SelectPage(3), EListError);
    EXPECT_THROW(p.SelectPage(0), EListError);
    EXPECT_THROW(p.PageMetafile(3), EListError);
    EXPECT_EQ(p.CurrentPage(), p.PageMetafile(2)) << "a failed selection changes nothing";
}

TEST(PageStore, PageSizeInPixelsFollowsZoom)
{
    // Zoom is applied before rounding: at 200 the width is 793.7 * 2 = 1587.4, so 1587 and not
    // twice 794. Zoom 0 counts as 1 and gives 7.9, so 8; zoom 500 counts as 300 and gives 2381.
    struct Case {
        int zoom;
        int width, height;
    } const cases[] = {{100, 794, 1123}, {200, 1587, 2245}, {50, 397, 561}, {0, 8, 11}, {500, 2381, 3368}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        TRlReport report;
        report.SetZoom(c.zoom);  // taken into 1 to 300
        EXPECT_EQ(report.PageWidthPixels(), c.width);
        EXPECT_EQ(report.PageHeightPixels(), c.height);
    }
    TRlReport landscape;
    // Turning the page swaps the two sides and leaves the paper itself as it was.
    landscape.Page().SetOrientation(poLandscape);
    EXPECT_EQ(landscape.PageWidthPixels(), 1123);
    EXPECT_EQ(landscape.PageHeightPixels(), 794);
}

TEST(PageStore, StandardPapersHaveTheirSizes)
{
    // Sizes are listed in millimetres, while the page setup answers in tenths of them, hence the
    // factor of 10 below.
    struct Case {
        TRlPaperSize size;
        long double w, h;
    } const cases[] = {{fpA4, 210, 297}, {fpA3, 297, 420}, {fpA5, 148, 210}, {fpLetter, 215.9L, 279.4L},
                       {fpLegal, 215.9L, 355.6L}};
    for (const auto& c : cases) {
        TRlPageSetup page;
        page.SetPaperSize(c.size);
        EXPECT_DOUBLE_EQ(double(page.PaperWidthTenths()), double(c.w * 10));
        EXPECT_DOUBLE_EQ(double(page.PaperHeightTenths()), double(c.h * 10));
    }
    // A new page setup is already A4, 210 mm wide. Setting that width again changes nothing, while
    // 200 no longer matches the paper and makes it custom.
    TRlPageSetup page;
    page.SetPageWidth(210);
    EXPECT_EQ(page.PaperSize(), fpA4) << "the same size keeps the paper";
    page.SetPageWidth(200);
    EXPECT_EQ(page.PaperSize(), fpCustom);
}

TEST(PageStore, APicturePrintedOnManyPagesIsStoredOnce)
{
    TReportBuilder b;
    TRlBand& header = b.AddBand(rbPageHeader, 200);
    auto* logo = new TRlImage(&b.Root());
    // The box is 200 tenths, about 76 pixels, on each side. The 20 x 10 picture is smaller and
    // must not be stretched to fill it.
    logo->SetSize({0, 0, 200, 200});
    logo->SetParent(&header);
    TMemoryStream s;
    const std::string bytes = BitmapBytes(20, 10, clRed);
    s.WriteString(bytes);
    s.SetPosition(0);
    logo->Picture().LoadFromStream(s);
    // Three records on a page each repeat the page header, and the logo with it, three times.
    b.AddBand(rbDetail, 100).SetForceNewPage(true);
    TRlMemoryDataSet ds({"f"});
    for (int i = 0; i < 3; ++i)
        ds.AppendRecord({"x"});
    b.Report().SetDataSet(&ds);
    b.Report().Prepare();

    TRlPrinter& p = *b.Report().Printer();
    ASSERT_EQ(p.PageCount(), 3);
    std::set<const TGraphic*> graphics;
    for (int n = 1; n <= 3; ++n) {
        const auto pictures = RecordsOf<TMetaPicture>(*p.PageMetafile(n));
        ASSERT_EQ(pictures.size(), 1u);
        // The set counts distinct addresses. The comparison holds because the pages keep their
        // graphics alive, so an address cannot be used again for another one.
        graphics.insert(pictures[0].Graphic.get());
        // Bounds takes a corner and a size, not two corners. The 48 pixels are the margin of 127
        // tenths.
        EXPECT_EQ(pictures[0].Dest, Bounds(48, 48, 20, 10)) << "unscaled at the box's corner";
    }
    EXPECT_EQ(graphics.size(), 1u);
}

TEST(PageStore, ADataFieldPictureIsStoredOncePerPrint)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 300);
    auto* photo = new TRlDBImage(&b.Root());
    photo->SetDataField("Foto");
    photo->SetSize({0, 0, 264.6L, 264.6L});  // 100 x 100 pixels
    photo->SetCenter(true);
    photo->SetParent(&detail);
    TRlMemoryDataSet ds({"Foto"});
    // The field holds the complete bytes of a bitmap file as its text.
    ds.AppendRecord({BitmapBytes(40, 20, clRed)});
    ds.AppendRecord({""});
    ds.AppendRecord({BitmapBytes(40, 20, clBlue)});
    b.Report().SetDataSet(&ds);
    b.Report().Prepare();

    const auto pictures = RecordsOf<TMetaPicture>(*b.Report().Printer()->PageMetafile(1));
    ASSERT_EQ(pictures.size(), 2u) << "the empty field prints no picture";
    // The one image control loads a new picture for each record, and that must not replace the
    // graphic already recorded on the page.
    EXPECT_NE(pictures[0].Graphic.get(), pictures[1].Graphic.get());
    // Centred in the 100 x 100 box at (48, 48).
    EXPECT_EQ(pictures[0].Dest, Bounds(48 + 30, 48 + 40, 40, 20));
    EXPECT_EQ(pictures[0].Graphic->ToImage().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(pictures[1].Graphic->ToImage().pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_TRUE(photo->Picture().Graphic() != nullptr) << "it holds the last record's picture";
}

TEST(PageStore, ALargerCentredPictureIsCutToItsBox)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 300);
    auto* photo = new TRlDBImage(&b.Root());
    photo->SetDataField("Foto");
    // 134.9 * 96 / 254 = 50.99, so 51 pixels. The picture is 100 x 50, too wide for the box but
    // not too high.
    photo->SetSize({0, 0, 134.9L, 134.9L});  // 51 x 51 pixels
    photo->SetCenter(true);
    photo->SetParent(&detail);
    TRlMemoryDataSet ds({"Foto"});
    ds.AppendRecord({BitmapBytes(100, 50, clRed)});
    b.Report().SetDataSet(&ds);
    b.Report().Prepare();
    const auto pictures = RecordsOf<TMetaPicture>(*b.Report().Printer()->PageMetafile(1));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Dest.Left, 48);
    EXPECT_EQ(pictures[0].Dest.Right, 48 + 51);
    // Equal widths mean that the stored graphic was itself cut to 51 pixels. With all 100 columns
    // kept, drawing it into this rectangle would squeeze it.
    EXPECT_EQ(pictures[0].Dest.Width(), pictures[0].Graphic->Width());
}

TEST(PageStore, ADamagedFieldPictureRaisesAClearError)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 300);
    auto* photo = new TRlDBImage(&b.Root());
    photo->SetDataField("Foto");
    photo->SetSize({0, 0, 100, 100});
    photo->SetParent(&detail);
    TRlMemoryDataSet ds({"Foto"});
    // The text opens with the two letters that mark a bitmap file, but no valid header follows
    // them.
    ds.AppendRecord({"BM this is not a bitmap"});
    b.Report().SetDataSet(&ds);
    EXPECT_THROW(b.Report().Prepare(), EInvalidGraphic);
    // The exporting state must end even when Prepare leaves by an exception.
    EXPECT_FALSE(b.Report().Exporting());
    // The bad record is replaced by an empty field, which prints no picture, so a second run of
    // the same report has nothing left to fail on.
    ds.Clear();
    ds.AppendRecord({""});
    EXPECT_NO_THROW(b.Report().Prepare()) << "the report is usable again";
}

TEST(PageStore, ShapesAndFramesAreDrawnOnThePage)
{
    TReportBuilder b;
    TRlBand& band = b.AddBand(rbDetail, 529.2L);  // 200 pixels
    band.Frame().SetDrawTop(true);
    band.Frame().SetColor(clBlue);
    auto* rect = new TRlShape(&b.Root());
    rect->SetSize({0, 0, 264.6L, 132.3L});  // 100 x 50 pixels
    rect->Brush().SetColor(clYellow);
    rect->SetParent(&band);
    auto* ellipse = new TRlShape(&b.Root());
    ellipse->SetShape(rlsCircle);
    // The left edge is the rectangle's width, so the ellipse begins where the rectangle ends, at
    // 48 + 100 = 148 pixels.
    ellipse->SetSize({264.6L, 0, 264.6L, 132.3L});
    ellipse->SetParent(&band);
    b.Report().Prepare();
    const TMetafile& page = *b.Report().Printer()->PageMetafile(1);
    const auto rects = RecordsOf<TMetaRectangle>(page);
    ASSERT_EQ(rects.size(), 1u);
    // Rect takes edges, not a size: 48 + 100 = 148 and 48 + 50 = 98.
    EXPECT_EQ(rects[0].Rect, Rect(48, 48, 148, 98));
    EXPECT_EQ(rects[0].Brush.Color, clYellow);
    const auto ellipses = RecordsOf<TMetaEllipse>(page);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0].Rect, Rect(148, 48, 248, 98));
    // Picking lines by the frame's colour leaves out any other line on the page. Only the top side
    // is switched on, so one must remain.
    std::vector<TMetaLine> blue;
    for (const auto& l : RecordsOf<TMetaLine>(page))
        if (l.Pen.Color == clBlue)
            blue.push_back(l);
    ASSERT_EQ(blue.size(), 1u);
    EXPECT_EQ(blue[0].From, Point(48, 48));
    // 1846 tenths * 96 / 254 = 697.7, rounded to 698 pixels.
    EXPECT_EQ(blue[0].To, Point(48 + 698, 48)) << "the band spans the 184.6 mm between the margins";
}

TEST(PageStore, TenThousandTextRecordsStayInMemoryAsPages)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 50);
    auto* text = new TRlDBText(&b.Root());
    text->SetDataField("f");
    // At 45 tenths the text fits into the band's 50, so the band's own height decides how many
    // records a page takes.
    text->SetSize({0, 0, 500, 45});
    text->SetParent(&detail);
    TRlMemoryDataSet ds({"f"});
    for (int i = 0; i < 10000; ++i)
        ds.AppendRecord({"record " + std::to_string(i)});
    b.Report().SetDataSet(&ds);
    b.Report().SetShowProgress(false);
    b.Report().Prepare();
    // 2716 / 50 = 54 records a page.
    EXPECT_EQ(b.Report().Printer()->PageCount(), (10000 + 53) / 54);
    std::size_t texts = 0;
    for (int n = 1; n <= b.Report().Printer()->PageCount(); ++n)
        texts += RecordsOf<TMetaText>(*b.Report().Printer()->PageMetafile(n)).size();
    // The total over all pages shows that no record is lost or printed twice at a page break.
    EXPECT_EQ(texts, 10000u);
}

// --- Preview hook ------------------------------------------------------------------------

namespace {

class TRecordingPreview : public IRlPreviewService {
public:
    void ShowPreview(TRlCustomReport* report) override
    {
        shown.push_back(report);
        // The count is taken inside the call, which proves that the pages existed before the
        // preview was asked to show them.
        pagesWhenShown = report->Printer()->PageCount();
    }
    std::vector<TRlCustomReport*> shown;
    // -1 tells a preview that was not shown from one that was shown with no pages.
    int pagesWhenShown = -1;
};

}  // namespace

TEST(PreviewHook, PreviewGeneratesThePagesThenShowsThem)
{
    TReportBuilder b;
    b.AddBand(rbDetail, 100);
    TRecordingPreview service;
    SetPreviewService(&service);
    b.Report().Preview();
    // The hook keeps a pointer to a local object, so it is cleared before that object goes. Doing
    // it ahead of the ASSERT below means that a failure there cannot leave the pointer behind for
    // later tests.
    SetPreviewService(nullptr);
    ASSERT_EQ(service.shown.size(), 1u);
    EXPECT_EQ(service.shown[0], &b.Report());
    EXPECT_EQ(service.pagesWhenShown, 1);
}

TEST(PreviewHook, WithoutAServicePreviewOnlyGenerates)
{
    TReportBuilder b;
    b.AddBand(rbDetail, 100);
    // The hook is shared by all tests in the program, so the test first makes sure that no service
    // was left set.
    ASSERT_EQ(PreviewService(), nullptr);
    b.Report().Preview();
    EXPECT_EQ(b.Report().Printer()->PageCount(), 1);
}
