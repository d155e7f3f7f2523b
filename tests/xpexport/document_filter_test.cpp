// The document filter base: how placed text, pictures, shapes and label frames reach a
// writer, the band buffer, and the module's shared routines. A recording writer stands
// in for HTML, PDF and RTF.
#include "base/files.h"
#include "base/messages.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/document_filter.h"
#include "xpexport/settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes "T<text>" per text item and "P:<name>" per picture; records every call.
class TRecordingFilter : public TXpDocumentFilter {
public:
    using TXpDocumentFilter::TXpDocumentFilter;

    // Arguments of one WriteBox call. The frame is reduced to HasFrame, which is false both for a
    // null frame and for a frame that draws no side.
    struct Box {
        TFloatRect R;
        TColor Color;
        bool HasFrame;
        bool Filled, LabelBox, FixedHeight, FixedWidth;
    };
    // One WriteText call. LineCount is the filter's counter at the moment of the call, before the
    // base counts this item, so the first text of a page or label holds 0.
    struct Text {
        AnsiString Text;
        TXpTextRec Item;
        int LineCount;
    };

    AnsiString GetFileExtension() override { return "rec"; }
    AnsiString GetDisplayName() override { return "Recording"; }
    void BeginPage() override { ++pagesBegun; }
    // Ends a page the way a writer has to: text already in the stream stays first, the band still
    // buffered goes after it, then the buffer is emptied for the next page. With PageNo 0 or an
    // aborted pass it returns at once; after a failed BeginDocument there is no stream to touch.
    void ClosePage() override
    {
        if (PageNo == 0 || Aborted)
            return;
        if (!BandBuffer.empty())
            OutStream->WriteString(BandBuffer);
        BandBuffer.clear();
        BandOpen = false;
        // The page is copied into a string of its own before Clear empties the stream, so pages
        // holds one entry per closed page and the stream holds just the current one.
        pages.push_back(std::string(Memory().View()));
        Memory().Clear();
    }
    void WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R, bool UniqueImage,
                      AnsiString& Markup) override
    {
        graphics.push_back(R);
        uniques.push_back(UniqueImage);
        // The control arrives as a plain TObject, so one that is no report control gives a null
        // cast and the markup "P:?" instead of a name.
        auto* c = dynamic_cast<TRlReportControl*>(Control);
        Markup = "P:" + (c ? c->Name() : AnsiString("?"));
    }
    void WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup) override
    {
        Markup = "SHAPEIMAGE";
    }
    void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled, bool LabelBox,
                  bool FixedHeight, bool FixedWidth, AnsiString& Markup) override
    {
        boxes.push_back({R, Color, Frame && Frame->DrawsAnySide(), Filled, LabelBox, FixedHeight, FixedWidth});
        Markup = "BOX";
    }
    AnsiString EscapeText(const AnsiString& Text) override { return "<" + Text + ">"; }
    // Notes the PageHeight in force at each vertical conversion, then leaves the result to the
    // base. This is how a test can tell whether a coordinate was converted before or after the
    // page height was set.
    long double ConvertY(long double Value) override
    {
        heightSeen.push_back(PageHeight);
        return TXpDocumentFilter::ConvertY(Value);
    }
    void BeginDocument() override
    {
        ++documentsBegun;
        // A failed start leaves OutStream null and sets Aborted, so whatever runs later in the
        // pass must test Aborted before it uses the stream.
        if (failBegin) {
            Aborted = true;
            return;
        }
        OutStream = std::make_unique<TMemoryStream>();
    }
    void WriteText(const AnsiString& Text, const TXpTextRec& Item) override
    {
        texts.push_back({Text, Item, LineCount});
        // Inside a label the line goes to LabelLines without a line break, because its box has to
        // come first; outside a label it goes straight to the stream with its own break.
        if (LabelMode)
            LabelLines->Add("T" + Text);
        else
            OutStream->WriteString("T" + Text + "\r\n");
    }
    void EndDocument() override { ++documentsEnded; }

    // The cast relies on BeginDocument having created a TMemoryStream. It must not be called after
    // a failed begin or once OutStream has been reset, since it dereferences the pointer.
    TMemoryStream& Memory() { return static_cast<TMemoryStream&>(*OutStream); }

    // Read in BeginDocument, so it has to be set before the fixture's Begin.
    bool failBegin = false;
    int documentsBegun = 0;
    int documentsEnded = 0;
    int pagesBegun = 0;
    std::vector<Box> boxes;
    std::vector<Text> texts;
    std::vector<TFloatRect> graphics;
    std::vector<bool> uniques;
    std::vector<std::string> pages;
    std::vector<long double> heightSeen;
};

// Supplies a finished two-page print job, a report with one band and a bold red font. Tests add
// children with Add, start the pass with Begin, and then call the filter as a print run would.
class DocumentFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stop followed by a start gives each test a newly started module, because the pixel
        // factors live in the shared ExportSettings and not in the filter.
        XpExportStop();
        XpExportStart();
        // The service in place before the test is kept and put back in TearDown, before the
        // recording one is destroyed with the fixture.
        previous = SetMessageService(&messages);
        printer.BeginDoc(2100, 2970);
        // Two empty pages, which is where the PageCount of 2 expected after BeginExport comes
        // from.
        for (int i = 0; i < 2; ++i) {
            printer.NewPage();
            printer.EndPage();
        }
        printer.EndDoc();
        printer.SetTitle("Ficha");
        font.SetName("Arial");
        font.SetSize(10);
        font.SetColor(clRed);
        font.SetStyle({fsBold});
        band.SetName("Band");
        band.SetWidth(1900);
        band.SetHeight(500);
        band.SetParent(&report);
    }
    void TearDown() override
    {
        // The children go first, while the band they have as parent still exists.
        printables.clear();
        SetMessageService(previous);
        XpExportStop();
    }

    // Starts a pass and opens page 1. The ClosePage before the first OpenPage meets PageNo 0 and
    // does nothing; it stands for a caller that closes the previous page before opening each new
    // one. Without a second argument the fixture's report is the exported object.
    void Begin(TRecordingFilter& f, TObject* exported = nullptr)
    {
        f.SourcePrinter = &printer;
        f.ExportedReport = exported ? exported : &report;
        f.BeginExport(2100, 2970, &report.Font());
        f.ClosePage();
        f.OpenPage();
    }

    // Creates a child of the given band, with bounds in tenths of a millimetre. The order of the
    // Add calls is the order of the children in the band, which decides who is last. The fixture
    // owns the child, so the returned reference is good until printables is cleared.
    template <class T>
    T& Add(const char* name, TRlCustomBand& parent, long double left, long double top,
           long double width, long double height)
    {
        auto p = std::make_unique<T>();
        // Taken before the pointer is moved into the vector; the move hands over ownership but
        // leaves the object where it is, so the reference stays valid.
        T& ref = *p;
        ref.SetName(name);
        ref.SetBounds(left, top, width, height);
        ref.SetParent(&parent);
        printables.push_back(std::move(p));
        return ref;
    }

    TRlPrinter printer;
    TRlReport report;
    TRlBand band;
    TFont font;
    TRecordingMessageService messages;
    std::vector<std::unique_ptr<TRlPrintable>> printables;

private:
    IMessageService* previous = nullptr;
};

}  // namespace

// ---- Shared routines ---------------------------------------------------------------------

TEST(SharedRoutines, ReplaceAllIgnoreCaseScansOnceLeftToRight)
{
    const struct {
        const char *s, *from, *to, *result;
    } cases[] = {
        {"aXbx", "x", "yy", "ayybyy"},
        {"x", "x", "xx", "xx"},          // inserted text is not searched again
        {"abc", "", "z", "abc"},         // empty pattern
        {"", "a", "b", ""},
        {"AbCabc", "B", "-", "A-Ca-c"},  // text between matches kept as it was
        {"aaaa", "aa", "b", "bb"},       // no overlapping matches
        {"Hello WORLD", "world", "there", "Hello there"},
        {"ma\xE7\xE3", "\xC7\xC3", "ca", "maca"},  // the ANSI upper-casing covers accents
        {"1,5", ",", ".", "1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllIgnoreCase(c.s, c.from, c.to), c.result) << c.s << " / " << c.from;
}

// The value is the hexadecimal number divided by 255: 80 is 128 / 255 = 0.50196, written 0.5020.
// Nothing is cut off at 1, as 1FE is 510 / 255 = 2.0000, and text that is empty or not hexadecimal
// counts as 0.
TEST(SharedRoutines, HexByteToUnitHasFourDecimalsAndAPoint)
{
    const struct {
        const char *hex, *text;
    } cases[] = {{"80", "0.5020"}, {"FF", "1.0000"}, {"ff", "1.0000"}, {"00", "0.0000"},
                 {"0A", "0.0392"}, {"zz", "0.0000"}, {"", "0.0000"},   {"1FE", "2.0000"}};
    for (const auto& c : cases)
        EXPECT_EQ(HexByteToUnit(c.hex), c.text) << c.hex;
}

// A TColor keeps red in its lowest byte, while the HTML text puts red first. RGB(0x80, 0x10, 0xFF)
// is therefore 8010FF in HTML, but the RTF value is the number itself: 255 * 65536 + 16 * 256 +
// 128 = 16715904.
TEST(SharedRoutines, ColourTexts)
{
    const struct {
        TColor color;
        const char *html, *pdf, *rtf;
    } cases[] = {
        {clRed, "FF0000", "1.0000 0.0000 0.0000", "255"},
        {clBlue, "0000FF", "0.0000 0.0000 1.0000", "16711680"},
        {RGB(0x80, 0x10, 0xFF), "8010FF", "0.5020 0.0627 1.0000", "16715904"},
        {clWindow, "FFFFFF", "1.0000 1.0000 1.0000", "16777215"},  // system colours resolve
        {clBlack, "000000", "0.0000 0.0000 0.0000", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToHtmlHex(c.color), c.html);
        EXPECT_EQ(ColorToPdfRgb(c.color), c.pdf);
        EXPECT_EQ(ColorToRtfShapeValue(c.color), c.rtf);
    }
}

// The factor is pixels per tenth of a millimetre, and a tenth holds 3600 EMU. At 600 dots per inch
// one pixel is 3600 / (600 / 254) = 1524 EMU, at 96 it is 9525. Negative distances keep their
// sign.
TEST(SharedRoutines, PixelsToEmuRoundsThroughTheFactorBelow3600)
{
    XpExportStop();
    XpExportStart();
    ExportSettings().PixelsPerUnitX = 600.0L / 254;
    EXPECT_EQ(PixelsToEmu(1), 1524);
    EXPECT_EQ(PixelsToEmu(0), 0);
    EXPECT_EQ(PixelsToEmu(-2), -3048);
    ExportSettings().PixelsPerUnitX = 96.0L / 254;
    EXPECT_EQ(PixelsToEmu(1), 9525);
    XpExportStop();
}

// An empty path becomes the delimiter alone, and a delimiter already there is not doubled.
// MakeDirectories creates all missing levels in one call and reports success for a folder that
// exists.
TEST(SharedRoutines, PathsEndInOneDelimiter)
{
    EXPECT_EQ(AddTrailingBackslash(""), "/");
    EXPECT_EQ(AddTrailingBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(AddTrailingBackslash("/tmp/"), "/tmp/");
    QTemporaryDir dir;
    const AnsiString deep = dir.path().toStdString() + "/a/b/c";
    EXPECT_TRUE(MakeDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(MakeDirectories(deep));  // already there
}

TEST(SharedRoutines, RectanglesAndFrames)
{
    XpExportStop();
    XpExportStart();
    ExportSettings().PixelsPerUnitX = 96.0L / 254;
    ExportSettings().PixelsPerUnitY = 96.0L / 254;
    TBitmap bmp(96, 48, pf24bit);
    // The position is passed through in tenths of a millimetre and just the size is converted: 96
    // pixels / (96 / 254) = 254 tenths and 48 pixels give 127.
    const TFloatRect g = GraphicRect(&bmp, 10, 20);
    EXPECT_EQ(g.X, 10);
    EXPECT_EQ(g.Y, 20);
    EXPECT_NEAR(double(g.Width), 254.0, 1e-9);
    EXPECT_NEAR(double(g.Height), 127.0, 1e-9);

    TRlLabel label;
    label.SetBounds(5, 6, 70, 80);
    // The offsets are added to the label's own position, 100 + 5 and 200 + 6, and its size is left
    // alone.
    const TFloatRect p = PrintableRect(&label, 100, 200);
    EXPECT_EQ(p, FloatRect(105, 206, 70, 80));

    TRlFrame frame;
    EXPECT_FALSE(FrameHasAllSides(&frame));
    frame.SetDrawTop(true);
    frame.SetDrawRight(true);
    frame.SetDrawBottom(true);
    // Three sides are not enough; the left one is still missing here.
    EXPECT_FALSE(FrameHasAllSides(&frame));
    frame.SetDrawLeft(true);
    EXPECT_TRUE(FrameHasAllSides(&frame));
    EXPECT_FALSE(FrameHasAllSides(nullptr));
    XpExportStop();
}

TEST(SharedRoutines, MeasureTextOnTheScreen)
{
    TFont arial;
    arial.SetName("Arial");
    arial.SetSize(10);
    EXPECT_EQ(MeasureText(arial, "Total"), (TSize{27, 15}));
    // Empty text has no width but keeps the height of a line, so empty lines still take up room.
    EXPECT_EQ(MeasureText(arial, "").cx, 0);
    EXPECT_EQ(MeasureText(arial, "").cy, 15);
}

TEST_F(DocumentFilter, LastControlInBandByIndexEnablingAndCompletion)
{
    auto& a = Add<TRlLabel>("a", band, 0, 0, 10, 10);
    auto& b = Add<TRlImage>("b", band, 0, 0, 10, 10);
    auto& c = Add<TRlLabel>("c", band, 0, 0, 10, 10);
    // With c disabled the first check passes over it, which makes b the last child although c has
    // the higher index.
    c.SetEnabled(false);
    TRlLabel loose;
    EXPECT_TRUE(IsLastControlInBand(&b, false));
    EXPECT_FALSE(IsLastControlInBand(&a, false));
    EXPECT_FALSE(IsLastControlInBand(&c, false));
    EXPECT_FALSE(IsLastControlInBand(&loose, false));  // no band
    EXPECT_FALSE(IsLastControlInBand(&band, false));   // not a printable
    EXPECT_FALSE(IsLastControlInBand(nullptr, false));

    // Continuation: the unfinished child with the highest index.
    a.SetPrintComplete(false);
    // The second argument switches to the continuation rule: a is the one unfinished child, so it
    // is last even though b comes after it.
    EXPECT_TRUE(IsLastControlInBand(&a, true));
    EXPECT_FALSE(IsLastControlInBand(&b, true));
    c.SetPrintComplete(false);  // disabled or not, an unfinished child counts
    EXPECT_FALSE(IsLastControlInBand(&a, true));
    a.SetPrintComplete(true);
    c.SetPrintComplete(true);
    EXPECT_TRUE(IsLastControlInBand(&a, true));  // all complete
    EXPECT_TRUE(IsLastControlInBand(&b, true));
}

// ---- The pass ------------------------------------------------------------------------------

TEST_F(DocumentFilter, BeginExportTakesTitlePagesFrameAndMarginsBeforeTheHeight)
{
    // Title and page count come from the printer, the frame and margins from the report. The
    // margins are in millimetres: 20 becomes 200 tenths, or 75.6 pixels, rounded to 76. The page
    // size rounds the same way, 2100 tenths being 793.7 pixels, so 794.
    report.Frame().SetDrawTop(true);
    report.Frame().SetColor(clRed);
    report.Frame().SetWidth(3);
    report.Page().SetLeftMargin(10);
    report.Page().SetTopMargin(20);
    TRecordingFilter f("out.rec");
    Begin(f);
    EXPECT_EQ(f.BaseName, "out.rec");
    EXPECT_EQ(f.DocumentTitle, "Ficha");
    EXPECT_EQ(f.PageCount, 2);
    ASSERT_TRUE(f.PageFrame);
    EXPECT_TRUE(f.PageFrame->DrawTop());
    EXPECT_FALSE(f.PageFrame->DrawLeft());
    EXPECT_EQ(f.PageFrame->Color(), clRed);
    EXPECT_EQ(f.PageFrame->Width(), 3);
    EXPECT_EQ(f.MarginLeft, 38);   // 100 tenths = 37.8 pixels
    EXPECT_EQ(f.MarginTop, 76);
    EXPECT_EQ(f.PageWidth, 794);
    EXPECT_EQ(f.PageHeight, 1123);
    // Every conversion in BeginExport ran with PageHeight still 0.
    ASSERT_FALSE(f.heightSeen.empty());
    for (long double h : f.heightSeen)
        EXPECT_EQ(h, 0);
    EXPECT_EQ(f.documentsBegun, 1);
    EXPECT_EQ(ExportSettings().PixelsPerUnitX, printer.XFactor());
    f.EndExport();
    EXPECT_FALSE(f.PageFrame);
    EXPECT_FALSE(f.LabelLines);
    EXPECT_EQ(f.documentsEnded, 1);
    EXPECT_FALSE(f.Running);
}

TEST_F(DocumentFilter, NoReportMeansNoPageFrameAndNoMargins)
{
    // A label is no report, so there is nothing to take a frame or margins from; the pass must
    // still start and end normally.
    TRlLabel notAReport;
    TRecordingFilter f("out.rec");
    Begin(f, &notAReport);
    EXPECT_FALSE(f.PageFrame);
    EXPECT_EQ(f.MarginLeft, 0);
    EXPECT_EQ(f.MarginBottom, 0);
    f.EndExport();
}

TEST_F(DocumentFilter, PlaceTextHandsTheAnchorAndMeasuredExtentToTheWriter)
{
    TRecordingFilter f("out.rec");
    Begin(f);
    font.SetStyle({fsBold, fsUnderline});
    // The anchor is converted from tenths to pixels, 1000 to 377.95 and so 378, and 500 to 189.
    // The alignment travels with the item instead of shifting X, so a writer has to apply it
    // together with Width.
    f.PlaceText(1000, 500, &font, clYellow, taRightJustify, "Total");
    f.PlaceText(1000, 600, &font, clYellow, taCenter, "");
    ASSERT_EQ(f.texts.size(), 2u);
    const auto& t = f.texts[0];
    EXPECT_EQ(t.Text, "<Total>");
    EXPECT_EQ(t.Item.X, 378);  // the right edge, not moved
    EXPECT_EQ(t.Item.Y, 189);
    // Screen pixels, unchanged by the base: bold "Total" in Arial 10.
    EXPECT_EQ(t.Item.Width, MeasureText(font, "Total").cx);
    EXPECT_EQ(t.Item.Height, 15);
    EXPECT_EQ(t.Item.Font.FontName, "Arial");
    EXPECT_EQ(t.Item.Font.FontSize, 10);
    EXPECT_EQ(t.Item.Font.FontColor, clRed);
    EXPECT_EQ(t.Item.Font.FontStyle, (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(t.Item.BackColor, clYellow);
    EXPECT_EQ(t.Item.Alignment, taRightJustify);
    EXPECT_EQ(t.LineCount, 0);
    EXPECT_EQ(f.texts[1].LineCount, 1);  // an empty line is an item too
    EXPECT_EQ(f.texts[1].Text, "<>");
    EXPECT_EQ(f.LineCount, 2);
    f.ClosePage();
    f.EndExport();
}

// Placed text names no control, so the base has no band to draw a box for, and the red band colour
// has no effect. Each line goes directly to the stream and BandBuffer stays empty.
TEST_F(DocumentFilter, TextOnlyBandGetsNoBoxAndLinesKeepTheirOrder)
{
    band.SetColor(clRed);
    TRecordingFilter f("out.rec");
    Begin(f);
    f.PlaceText(100, 100, &font, clWhite, taLeftJustify, "one");
    f.PlaceText(100, 200, &font, clWhite, taLeftJustify, "two");
    f.ClosePage();
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_EQ(f.pages.at(0), "T<one>\r\nT<two>\r\n");
    f.EndExport();
}

TEST_F(DocumentFilter, BandBoxOnlyForAFrameOrAColourOtherThanWhite)
{
    const struct {
        TColor color;
        bool frameSide;
        bool box;
        bool filled;
    } cases[] = {
        {clWhite, false, false, false},
        {clWindow, false, false, false},  // a system colour that is white now
        {clWhite, true, true, false},
        {clAqua, false, true, true},
        {clAqua, true, true, true},
    };
    for (const auto& c : cases) {
        band.SetColor(c.color);
        band.Frame().SetDrawAll(false);
        band.Frame().SetDrawBottom(c.frameSide);
        // Removes the picture of the previous round, so the new one is the band's only child and
        // exporting it finishes the band.
        printables.clear();
        auto& image = Add<TRlImage>("photo", band, 10, 20, 100, 50);
        TRecordingFilter f("out.rec");
        Begin(f);
        f.PlaceText(100, 100, &font, clWhite, taLeftJustify, "text");
        f.ExportImage(&image, 0, 0, false);
        EXPECT_FALSE(f.BandOpen);
        EXPECT_TRUE(f.BandBuffer.empty());
        ASSERT_EQ(f.boxes.size(), c.box ? 1u : 0u) << c.color;
        if (c.box) {
            const auto& b = f.boxes[0];
            EXPECT_EQ(b.Filled, c.filled);
            EXPECT_EQ(b.Color, c.color);
            EXPECT_FALSE(b.LabelBox);
            EXPECT_TRUE(b.FixedHeight);
            EXPECT_TRUE(b.FixedWidth);
            // The band's 1900 by 500 tenths are 718.1 by 188.98 pixels, rounded to 718 by 189.
            EXPECT_EQ(b.R, FloatRect(0, 0, 718, 189));  // the band at its print position
        }
        // Text first, then the box, then the buffered picture.
        EXPECT_EQ(std::string(f.Memory().View()),
                  std::string("T<text>\r\n") + (c.box ? "BOX\r\n" : "") + "P:photo\r\n");
        ASSERT_EQ(f.graphics.size(), 1u);
        // Each of the picture's 10, 20, 100 and 50 tenths is converted and rounded by itself:
        // 3.78, 7.56, 37.8 and 18.9 pixels.
        EXPECT_EQ(f.graphics[0], FloatRect(4, 8, 38, 19));
        f.ClosePage();
        f.EndExport();
    }
}

// A band handed over once the writer's file had ended was written through a null stream
// and crashed the pass.
TEST_F(DocumentFilter, ABandAfterTheOutputHasEndedIsDroppedNotWritten)
{
    auto& image = Add<TRlImage>("photo", band, 10, 20, 100, 50);
    TRecordingFilter f("out.rec");
    Begin(f);
    // Takes the stream away in mid-pass, with the page still open. The picture is the band's last
    // child, so ExportImage tries to write the band out at once. The test does not close the page
    // afterwards, because the recorder's ClosePage needs the stream.
    f.OutStream.reset();
    f.ExportImage(&image, 0, 0, false);
    EXPECT_FALSE(f.BandOpen);
    EXPECT_TRUE(f.BandBuffer.empty());
}

// The caption comes after the photo, so the band is not finished and its markup stays in
// BandBuffer. ClosePage then writes it without a band box, although the band is red, and the next
// page must start with an empty buffer.
TEST_F(DocumentFilter, PictureFollowedByAnotherPrintableWaitsForThePageEnd)
{
    auto& image = Add<TRlImage>("photo", band, 0, 0, 100, 100);
    Add<TRlLabel>("caption", band, 0, 100, 100, 20);
    band.SetColor(clRed);
    TRecordingFilter f("out.rec");
    Begin(f);
    f.ExportImage(&image, 0, 0, false);
    EXPECT_TRUE(f.BandOpen);
    EXPECT_EQ(f.BandBuffer, "P:photo\r\n");
    f.ClosePage();
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_EQ(f.pages.at(0), "P:photo\r\n");
    f.OpenPage();
    EXPECT_FALSE(f.BandOpen);
    EXPECT_TRUE(f.BandBuffer.empty());
    f.ClosePage();
    EXPECT_EQ(f.pages.at(1), "");
    f.EndExport();
}

// The position is converted, 254 and 508 tenths to 96 and 192 pixels, but the size comes from the
// bitmap and not from the control's 100 by 100 tenths. The bitmap's 96 by 48 pixels pass through
// tenths and come back unchanged.
TEST_F(DocumentFilter, RichTextBitmapIsPlacedByItsPixelSize)
{
    auto& rich = Add<TRlLabel>("rich", band, 0, 0, 100, 100);
    TBitmap bmp(96, 48, pf24bit);
    TRecordingFilter f("out.rec");
    Begin(f);
    f.ExportRichText(&rich, &bmp, 254, 508, true, false);
    ASSERT_EQ(f.graphics.size(), 1u);
    EXPECT_EQ(f.graphics[0], FloatRect(96, 192, 96, 48));
    EXPECT_TRUE(f.uniques[0]);
    EXPECT_FALSE(f.BandOpen);  // rich was the band's last printable
    TObject notPrintable;
    f.ExportRichText(&notPrintable, &bmp, 0, 0, false, false);
    EXPECT_TRUE(f.BandOpen);  // no band test for a control that is not a printable
    f.ClosePage();
    f.EndExport();
}

// A rectangle can be expressed as a box, so it reaches WriteBox; a circle cannot and goes through
// WriteShapeImage. The circle is the band's last child, so exporting it closes the band and moves
// the buffered boxes to the stream.
TEST_F(DocumentFilter, ShapesBecomeFramesOrImages)
{
    auto& rect = Add<TRlShape>("rect", band, 0, 0, 100, 50);
    rect.Frame().SetDrawTop(true);
    auto& circle = Add<TRlShape>("circle", band, 0, 0, 100, 50);
    circle.SetShape(rlsCircle);
    TRecordingFilter f("out.rec");
    Begin(f);
    f.ExportShape(&rect, 0, 0, false);
    // The shape's own frame box, then the shape as a frame box.
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(f.BandBuffer, "BOX\r\nBOX\r\n");
    f.ExportShape(&circle, 0, 0, false);
    EXPECT_FALSE(f.BandOpen);
    f.ClosePage();
    EXPECT_EQ(f.pages.at(0), "BOX\r\nBOX\r\nSHAPEIMAGE\r\n");
    f.EndExport();
}

// The height of the box depends on the number of lines, which is known at EndLabel. The lines are
// therefore held in LabelLines and follow the box in the output, while the text placed before the
// label stays ahead of both.
TEST_F(DocumentFilter, LabelFrameCollectsItsLinesAfterItsBox)
{
    auto& label = Add<TRlLabel>("label", band, 0, 0, 500, 10);
    label.SetTransparent(false);
    label.SetAutoSize(false);
    label.Font().SetName("Arial");
    label.Font().SetSize(10);
    TRecordingFilter f("out.rec");
    Begin(f);
    f.PlaceText(100, 100, &font, clWhite, taLeftJustify, "before");
    f.BeginLabel(&label, 0, 0);
    EXPECT_TRUE(f.LabelMode);
    // BeginLabel restarts the count, so the line placed before the label does not add to the
    // height of its box.
    EXPECT_EQ(f.LineCount, 0);
    EXPECT_EQ(f.LabelPrintable, &label);
    f.PlaceText(100, 100, &font, clWhite, taLeftJustify, "l1");
    f.PlaceText(100, 140, &font, clWhite, taLeftJustify, "l2");
    EXPECT_EQ(f.texts.back().LineCount, 1);
    f.EndLabel(&label, 0, 0, false);
    EXPECT_FALSE(f.LabelMode);
    EXPECT_EQ(f.LabelPrintable, nullptr);
    ASSERT_EQ(f.boxes.size(), 1u);
    const auto& b = f.boxes[0];
    EXPECT_TRUE(b.LabelBox);
    EXPECT_TRUE(b.Filled);
    EXPECT_FALSE(b.FixedHeight);  // two lines need more than the label's 10 tenths
    EXPECT_TRUE(b.FixedWidth);
    // (15 * 2 + 2) screen pixels in tenths, in pixels again: 32.
    EXPECT_EQ(b.R.Height, 32);
    f.ClosePage();
    EXPECT_EQ(f.pages.at(0), "T<before>\r\nBOX\r\nT<l1>\r\nT<l2>\r\n");
    f.EndExport();
}

// BeginDocument fails before any page is open, so PageNo stays 0 and the calls that follow write
// nothing through the null stream. EndExport skips EndDocument but still frees LabelLines and
// PageFrame and clears Running.
TEST_F(DocumentFilter, PassAbortedInBeginDocumentDoesNothingMoreAndStillFreesItsLists)
{
    auto& image = Add<TRlImage>("photo", band, 0, 0, 100, 100);
    TRecordingFilter f("out.rec");
    f.failBegin = true;
    Begin(f);
    EXPECT_TRUE(f.Aborted);
    EXPECT_EQ(f.PageNo, 0);
    EXPECT_EQ(f.pagesBegun, 0);
    f.PlaceText(100, 100, &font, clWhite, taLeftJustify, "lost");
    f.ExportImage(&image, 0, 0, false);
    f.ClosePage();
    f.EndExport();
    EXPECT_TRUE(f.texts.empty());
    EXPECT_TRUE(f.graphics.empty());
    EXPECT_EQ(f.documentsEnded, 0);
    EXPECT_FALSE(f.LabelLines);
    EXPECT_FALSE(f.PageFrame);
    EXPECT_FALSE(f.Running);
}
