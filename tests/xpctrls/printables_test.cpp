/*
 * Runs picture and rich text printables through previews and exports and checks what each run
 * produced. During an export a recording document writer notes every hand-over in one shared log,
 * then lets its base class go on with the work. The fixture supplies an A4 report with one detail
 * band and empties the log around each test. A test adds its printables first, then prepares or
 * exports, since that is when the bands print, and afterwards reads the log, the printable's own
 * state or the texts in the preview's metafiles.
 */
#include "xpctrls/xpctrls.h"

#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/metafile.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_dataset.h"
#include "xpexport/document_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What a document writer was handed.
struct THandOver {
    // The values are copied at the moment of the call, because the band's offset and growth change
    // as printing goes on and could not be read back afterwards.
    std::string Op;
    int PageNo = 0;
    TObject* Control = nullptr;
    int OffsetX = 0, OffsetY = 0;      // ExportImage
    long double X = 0, Y = 0;          // ExportRichText
    int BandOffsetX = 0, BandOffsetY = 0;
    long double BandGrowth = 0;
    int BitmapWidth = 0, BitmapHeight = 0;
    bool BitmapHasInk = false;
    // -1 when the control is not a data-bound image, 0 when it is one without a picture.
    int PictureWidth = -1;             // width of the picture a data-bound image held
    bool UniqueImage = false;
    bool Unfinished = false;
};

// An export is given a filter class, not an object, so a test never holds the writer itself and
// reads its notes here.
std::vector<THandOver>& HandOvers()
{
    static std::vector<THandOver> log;
    return log;
}

// Looks at the low byte of each pixel only, which is enough for the black text that AddRichText
// sets up.
bool HasInk(const TBitmap& bmp)
{
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if ((bmp.Pixel(x, y) & 0xFF) < 0x80)
                return true;
    return false;
}

// A document writer that writes nothing and records what the printables hand it.
class TRecordingDocumentFilter : public TXpDocumentFilter {
public:
    using TXpDocumentFilter::TXpDocumentFilter;
    AnsiString ClassName() const override { return "TRecordingDocumentFilter"; }

    void WriteGraphic(TObject*, TGraphic*, const TFloatRect&, bool, AnsiString& Markup) override { Markup.clear(); }
    void WriteShapeImage(TRlShape*, const TFloatRect&, AnsiString& Markup) override { Markup.clear(); }
    void WriteBox(const TFloatRect&, TColor, TRlFrame*, bool, bool, bool, bool, AnsiString& Markup) override
    {
        Markup.clear();
    }
    // The stream is in memory, so whatever the base class writes to it stays off the disk.
    void BeginDocument() override { OutStream = std::make_unique<TMemoryStream>(); }
    void WriteText(const AnsiString&, const TXpTextRec&) override {}
    void BeginPage() override {}

    void ExportImage(TRlPrintable* Printable, int OffsetX, int OffsetY, bool Unfinished) override
    {
        // Noted before the base class is called, so the entry shows the state in which the
        // printable handed itself over.
        THandOver h = Common("ExportImage", Printable, Unfinished);
        h.OffsetX = OffsetX;
        h.OffsetY = OffsetY;
        if (auto* image = dynamic_cast<TRlDBImage*>(Printable))
            h.PictureWidth = image->Picture().Graphic() ? image->Picture().Width() : 0;
        HandOvers().push_back(h);
        TXpDocumentFilter::ExportImage(Printable, OffsetX, OffsetY, Unfinished);
    }

    void ExportRichText(TObject* Control, TBitmap* Bitmap, long double X, long double Y, bool UniqueImage,
                        bool Unfinished) override
    {
        THandOver h = Common("ExportRichText", Control, Unfinished);
        h.X = X;
        h.Y = Y;
        h.UniqueImage = UniqueImage;
        h.BitmapWidth = Bitmap->Width();
        h.BitmapHeight = Bitmap->Height();
        h.BitmapHasInk = HasInk(*Bitmap);
        HandOvers().push_back(h);
        TXpDocumentFilter::ExportRichText(Control, Bitmap, X, Y, UniqueImage, Unfinished);
    }

private:
    // The offsets and the growth stay 0 for a control that is not a printable or has no parent
    // band.
    THandOver Common(const char* op, TObject* control, bool unfinished) const
    {
        THandOver h;
        h.Op = op;
        h.PageNo = PageNo;
        h.Control = control;
        h.Unfinished = unfinished;
        if (auto* p = dynamic_cast<TRlPrintable*>(control))
            if (TRlCustomBand* band = p->ParentBand()) {
                h.BandOffsetX = band->OffsetX();
                h.BandOffsetY = band->OffsetY();
                h.BandGrowth = band->Growth();
            }
        return h;
    }
};

// A printable that notes, at each print, whether a document writer is running.
class TProbe : public TRlPrintable {
public:
    using TRlPrintable::TRlPrintable;
    // One entry per print, in the order of the passes.
    std::vector<bool> Seen;
    void PrintAt(int OffsetX, int OffsetY) override
    {
        Seen.push_back(ExportingToDocument(this));
        TRlPrintable::PrintAt(OffsetX, OffsetY);
    }
};

// Gives the bytes of a bitmap file as a string, the form in which a record's field takes them. The
// tests tell the records apart by the width of their pictures.
std::string BitmapFile(int width, int height)
{
    TBitmap bmp(width, height, pf24bit);
    bmp.Canvas().Brush().SetColor(clRed);
    bmp.Canvas().FillRect(Rect(0, 0, width, height));
    TMemoryStream s;
    bmp.SaveToStream(s);
    return std::string(s.View());
}

// Every text the pages of the preview hold, in page order.
std::vector<std::vector<AnsiString>> PageTexts(const TRlPrinter& printer)
{
    std::vector<std::vector<AnsiString>> pages;
    for (int n = 1; n <= printer.PageCount(); ++n) {
        // Added for a page without text too, so the size of the result is the printer's page
        // count.
        pages.emplace_back();
        for (const TMetaRecord& r : printer.PageMetafile(n)->Records())
            if (auto* t = std::get_if<TMetaText>(&r))
                pages.back().push_back(t->Text);
    }
    return pages;
}

class Printables : public ::testing::Test {
protected:
    // Everything is created with root as its owner and goes with it. Lengths on bands and
    // printables are in tenths of a millimetre: the detail band of 200 is 20 mm high.
    Printables() : root(std::make_unique<TComponent>(nullptr))
    {
        HandOvers().clear();
        report = new TRlReport(root.get());
        TRlPageSetup& page = report->Page();
        page.SetPaperSize(fpA4);
        page.SetLeftMargin(12.7L);
        page.SetTopMargin(12.7L);
        page.SetRightMargin(12.7L);
        page.SetBottomMargin(12.7L);
        detail = AddBand(rbDetail, 200);
    }
    // The entries point to controls that root is about to destroy, so they are dropped first.
    ~Printables() override { HandOvers().clear(); }

    TRlBand* AddBand(TRlBandType type, long double height)
    {
        auto* band = new TRlBand(root.get());
        band->SetBandType(type);
        band->SetHeight(height);
        band->SetParent(report);
        return band;
    }

    // The bounds are left, top, width and height. Without a band the printable goes into the
    // detail band. The reference stays valid until the fixture ends, as root owns the object.
    template <typename T>
    T& Add(TRlBounds bounds, TRlCustomBand* band = nullptr)
    {
        auto* p = new T(root.get());
        p->SetSize(bounds);
        p->SetParent(band ? band : detail);
        return *p;
    }

    // The box ends at 20 + 100 = 120, inside the band's 200. The tests on position and bitmap size
    // repeat these numbers, and HasInk depends on the black font.
    TXpCustomRichText& AddRichText(const AnsiString& text, bool autoStretch)
    {
        auto& rt = Add<TXpCustomRichText>({50, 20, 1500, 100});
        rt.Font().SetName("Arial");
        rt.Font().SetSize(10);
        rt.Font().SetColor(clBlack);
        rt.SetAutoStretch(autoStretch);
        rt.SetText(text);
        return rt;
    }

    void ExportThrough(TRlExportFilterClass cls) { ExportReport(*report, cls, "unused"); }
    void ExportToDocument() { ExportThrough(FilterClassOf<TRecordingDocumentFilter>()); }

    // The last line has no break after it, so n lines give exactly n texts on the pages.
    static AnsiString NumberedLines(int n)
    {
        AnsiString s;
        for (int i = 1; i <= n; ++i)
            s += "Line " + IntToStr(i) + (i < n ? "\r\n" : "");
        return s;
    }

    std::unique_ptr<TComponent> root;
    TRlReport* report;
    TRlBand* detail;
};

}  // namespace

TEST_F(Printables, OnlyDocumentWritersCountAsExportingToADocument)
{
    TProbe& probe = Add<TProbe>({0, 0, 100, 100});
    report->Prepare();
    ExportThrough(FilterClassOf<TRlExportFilter>());
    ExportToDocument();
    // The export passes generate the pages once more; a preview is never an export.
    ASSERT_EQ(probe.Seen.size(), 3u);
    EXPECT_FALSE(probe.Seen[0]) << "preview";
    EXPECT_FALSE(probe.Seen[1]) << "a filter that is no document writer";
    EXPECT_TRUE(probe.Seen[2]) << "document writer";

    // Neither of these is part of a report, so there is no export to find, and a null control is
    // accepted.
    TProbe unattached(nullptr);
    EXPECT_FALSE(ExportingToDocument(&unattached));
    EXPECT_FALSE(ExportingToDocument(nullptr));
}

// Handed over before loading, the picture was the one of the record printed before.
TEST_F(Printables, DataBoundPictureIsHandedOnlyToDocumentWriters)
{
    auto ds = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Foto"});
    ds->AppendRecord({BitmapFile(10, 8)});
    ds->AppendRecord({BitmapFile(20, 8)});
    report->SetDataSet(ds.get());
    TXpDBImage& image = Add<TXpDBImage>({100, 10, 400, 150});
    image.SetDataField("Foto");

    report->Prepare();
    ExportThrough(FilterClassOf<TRlExportFilter>());
    EXPECT_TRUE(HandOvers().empty()) << "preview and non-document exports hand nothing over";

    ExportToDocument();
    ASSERT_EQ(HandOvers().size(), 2u) << "once per print step";
    for (size_t i = 0; i < 2; ++i) {
        const THandOver& h = HandOvers()[i];
        EXPECT_EQ(h.Op, "ExportImage");
        EXPECT_EQ(h.Control, &image);
        EXPECT_FALSE(h.Unfinished);
        // The image is handed over with its band's offset alone; its own left of 100 is not added.
        // Rich text differs, as its position comes with the printable's corner included.
        EXPECT_EQ(h.OffsetX, h.BandOffsetX);
        EXPECT_EQ(h.OffsetY, h.BandOffsetY);
    }
    // The writer sees the picture of the record being printed, not of the one before.
    EXPECT_EQ(HandOvers()[0].PictureWidth, 10);
    EXPECT_EQ(HandOvers()[1].PictureWidth, 20);
}

TEST_F(Printables, DataBoundPicturePrintsAsTheReportPacksOwn)
{
    auto ds = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Foto"});
    ds->AppendRecord({BitmapFile(30, 20)});
    report->SetDataSet(ds.get());
    // Prepares the report afresh at each call, so the page holds just the printables enabled at
    // that time. Comparing the saved metafile bytes covers every record on the page.
    auto pageBytes = [&] {
        report->Prepare();
        TMemoryStream s;
        report->Printer()->PageMetafile(1)->SaveToEMF(s);
        return std::string(s.View());
    };
    TRlDBImage& plain = Add<TRlDBImage>({100, 10, 400, 150});
    plain.SetDataField("Foto");
    plain.SetCenter(true);
    const std::string expected = pageBytes();
    // Left enabled, this image would print as well, and the second page would hold two pictures.
    plain.SetEnabled(false);
    TXpDBImage& xp = Add<TXpDBImage>({100, 10, 400, 150});
    xp.SetDataField("Foto");
    xp.SetCenter(true);
    EXPECT_EQ(pageBytes(), expected);
}

TEST_F(Printables, DisabledPrintablesAreNeitherPrintedNorHandedOver)
{
    TXpDBImage& image = Add<TXpDBImage>({100, 10, 400, 150});
    // Both are disabled before an export to a document writer, the one kind of run in which they
    // would otherwise hand something over.
    image.SetEnabled(false);
    TXpCustomRichText& rt = AddRichText("text", false);
    rt.SetEnabled(false);
    ExportToDocument();
    EXPECT_TRUE(HandOvers().empty());
    EXPECT_FALSE(ExportingToDocument(&image));
}

TEST_F(Printables, NewRichTextIsAHundredPixelsSquareWithItsEditorInset)
{
    TXpCustomRichText rt(nullptr);
    EXPECT_EQ(rt.Width(), 100);
    EXPECT_EQ(rt.Height(), 100);
    EXPECT_FALSE(rt.AutoStretch());
    EXPECT_TRUE(rt.PrintComplete());
    // One pixel free on each side: the 100 pixel square leaves the editor from 1 to 99.
    EXPECT_EQ(rt.Editor().BoundsRect(), Rect(1, 1, 99, 99));
    EXPECT_FALSE(rt.Editor().Border());
    EXPECT_EQ(rt.Editor().Parent(), &rt);
    rt.SetBounds(0, 0, 1000, 500);
    // Compared with the size read back from the printable, not with the 1000 and 500 passed in.
    // Bounds takes a width and a height, hence 2 less for the two sides.
    EXPECT_EQ(rt.Editor().BoundsRect(), Bounds(1, 1, rt.Width() - 2, rt.Height() - 2));
}

TEST_F(Printables, RichTextPropertiesAreTheEditors)
{
    TXpCustomRichText rt(nullptr);
    rt.SetAlignment(taCenter);
    // The printable's alignment and the editor's are different enumerations, so the value is
    // translated on the way in and back again on the way out.
    EXPECT_EQ(rt.Editor().Alignment(), paCenter);
    EXPECT_EQ(rt.Alignment(), taCenter);
    rt.SetColor(clYellow);
    EXPECT_EQ(rt.Editor().Color(), clYellow);
    rt.Font().SetSize(14);
    EXPECT_EQ(rt.Editor().Font().Size(), 14);
    // Text starting as RTF is read as markup, and Text() gives back its plain characters.
    rt.SetText("{\\rtf1 {\\b rich} text}");
    EXPECT_EQ(rt.Text(), "rich text");

    const TPropertyList& props = rt.Published();
    for (const char* name : {"AutoStretch", "Alignment", "Color", "Font"})
        EXPECT_NE(props.Find(name), nullptr) << name;
    // A property is stored only when it differs from its default, so False is left out and True is
    // kept.
    EXPECT_FALSE(props.Find("AutoStretch")->IsStored(rt));
    rt.SetAutoStretch(true);
    EXPECT_TRUE(props.Find("AutoStretch")->IsStored(rt));
    EXPECT_TRUE(FindClass("TXpCustomRichText"));
    EXPECT_TRUE(FindClass("TXpDBImage"));
}

TEST_F(Printables, RichTextWithoutStretchPrintsWhatFitsInOneStep)
{
    // Forty lines at 10 points need some 140 mm at the least, against a box of 10 mm, so most of
    // the text cannot fit.
    TXpCustomRichText& rt = AddRichText(NumberedLines(40), false);
    ExportToDocument();
    ASSERT_EQ(HandOvers().size(), 1u);
    const THandOver& h = HandOvers()[0];
    EXPECT_EQ(h.Op, "ExportRichText");
    EXPECT_FALSE(h.Unfinished);
    EXPECT_TRUE(h.UniqueImage);
    EXPECT_TRUE(h.BitmapHasInk);
    // Without stretch the printable counts as complete after one step even though NextChar stops
    // short of the text's end. Reporting it unfinished would ask for another step.
    EXPECT_TRUE(rt.PrintComplete());
    EXPECT_GT(rt.NextChar, 0);
    EXPECT_LT(rt.NextChar, rt.Editor().GetTextLen()) << "the rest is left unprinted";
    EXPECT_EQ(h.BandGrowth, 0);

    report->Prepare();
    EXPECT_EQ(report->Printer()->PageCount(), 1);
}

TEST_F(Printables, HandedOverBitmapCoversThePrintableAtItsCorner)
{
    AddRichText("short", false);
    ExportToDocument();
    ASSERT_EQ(HandOvers().size(), 1u);
    const THandOver& h = HandOvers()[0];
    const TRlPrinter& printer = *report->Printer();
    // The printable's own left and top, 50 and 20, plus the band's offset. The bitmap is measured
    // in printer pixels, so the 1500 by 100 box is converted before it is compared.
    EXPECT_EQ(h.X, 50 + h.BandOffsetX);
    EXPECT_EQ(h.Y, 20 + h.BandOffsetY);
    EXPECT_EQ(h.BitmapWidth, printer.PrinterPixelX(1500));
    EXPECT_EQ(h.BitmapHeight, printer.PrinterPixelY(100));
}

TEST_F(Printables, EmptyRichTextPrintsNothingAndIsComplete)
{
    TXpCustomRichText& rt = AddRichText("", true);
    ExportToDocument();
    // An empty text is still handed over once, with a blank bitmap, and the stretch adds nothing
    // to the band.
    ASSERT_EQ(HandOvers().size(), 1u);
    EXPECT_FALSE(HandOvers()[0].BitmapHasInk);
    EXPECT_TRUE(rt.PrintComplete());
    EXPECT_EQ(rt.NextChar, 0);
    EXPECT_EQ(HandOvers()[0].BandGrowth, 0);
}

// Growing on while the text already fitted made every stretched band fill the rest of
// its page, pushing the following bands onto the next one.
TEST_F(Printables, StretchingGrowsTheBandOnlyAsFarAsTheTextNeeds)
{
    // Twelve lines at 10 points are over 40 mm tall and the box is 10 mm, so the band has to grow
    // for them.
    TXpCustomRichText& rt = AddRichText(NumberedLines(12), true);
    ExportToDocument();
    ASSERT_EQ(HandOvers().size(), 1u);
    const THandOver& h = HandOvers()[0];
    EXPECT_GT(h.BandGrowth, 0);
    EXPECT_EQ(std::fmod(double(h.BandGrowth), 50.0), 0.0) << "grows 5 mm at a time";
    EXPECT_LT(h.BandGrowth, 1000) << "twelve lines need far less than the page";
    EXPECT_TRUE(rt.PrintComplete());
    EXPECT_EQ(rt.NextChar, rt.Editor().GetTextLen());
    // The bitmap covers the grown box: a growth of 400 would make it as high as 500 units in
    // printer pixels.
    EXPECT_EQ(h.BitmapHeight, report->Printer()->PrinterPixelY(100 + h.BandGrowth));
    EXPECT_FALSE(rt.Editor().FormatCached()) << "released once the text is done";
}

TEST_F(Printables, LongRichTextContinuesOnTheNextPage)
{
    // A hundred lines at 10 points take at least 350 mm. An A4 page has 297 - 2 x 12.7 = 271.6 mm
    // between its margins, so the text needs a second page, and two are enough.
    const int lines = 100;
    TXpCustomRichText& rt = AddRichText(NumberedLines(lines), true);

    ExportToDocument();
    ASSERT_EQ(HandOvers().size(), 2u);
    const THandOver& first = HandOvers()[0];
    const THandOver& second = HandOvers()[1];
    EXPECT_EQ(first.PageNo, 1);
    // Unfinished marks a step that begins in the middle of the text, not one that leaves some
    // over. It is therefore false here although the text goes on.
    EXPECT_FALSE(first.Unfinished);
    EXPECT_GT(first.BandGrowth, 0);
    EXPECT_EQ(second.PageNo, 2);
    EXPECT_TRUE(second.Unfinished) << "the second step continues the text";
    EXPECT_TRUE(first.BitmapHasInk);
    EXPECT_TRUE(second.BitmapHasInk);
    EXPECT_TRUE(rt.PrintComplete());
    EXPECT_EQ(rt.NextChar, rt.Editor().GetTextLen());

    // In the preview every line is drawn once, over two pages, in order.
    report->Prepare();
    const auto pages = PageTexts(*report->Printer());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[0].empty());
    EXPECT_FALSE(pages[1].empty());
    std::vector<AnsiString> all;
    for (const auto& p : pages)
        all.insert(all.end(), p.begin(), p.end());
    // Asserted before the loop below indexes by line number. A line drawn on both pages would make
    // the total too large, a lost one too small.
    ASSERT_EQ(all.size(), size_t(lines));
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ(all[size_t(i)], "Line " + IntToStr(i + 1));
}
