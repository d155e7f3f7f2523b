// The PDF writer: bytes where the format is fixed, the file's structure as a reader sees
// it, pictures and their reuse, and the failures of a pass.
#include "pdf_pass.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/streams.h"
#include "report/rl_export_filter.h"

#include <QDir>

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <future>
#include <stdexcept>

using namespace pdftest;

namespace {

// The cast is unchecked, so OutStream must hold a TMemoryStream. Callers read it while a page is
// open, inside the Page callback or between OpenPage and ClosePage, and the returned string is a
// copy they can compare after the page has closed.
std::string ContentOf(TXpPDFFilter& f)
{
    return std::string(static_cast<TMemoryStream&>(*f.OutStream).View());
}

// Builds a record for WriteText directly, in points with y counted upwards. This skips the
// conversion from tenths of a millimetre and the text measuring that PlaceText involves, so
// expected coordinates can be worked out from the arguments alone.
TXpTextRec Item(long double x, long double y, long double w, long double h, int size,
                TFontStyles style = {}, TAlignment a = taLeftJustify)
{
    TXpTextRec r;
    r.X = x;
    r.Y = y;
    r.Width = w;
    r.Height = h;
    r.Font.FontName = "Arial";
    r.Font.FontSize = size;
    r.Font.FontColor = clBlack;
    r.Font.FontStyle = style;
    r.Alignment = a;
    return r;
}

// Installs a decimal-comma locale for the scope: a system one, or one built with
// localedef into a private folder. Empty() when neither is possible.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        // The string setlocale returns may be overwritten by the next setlocale call, so it is
        // copied before the locale changes.
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return;
        if (!folder_.isValid())
            return;
        const std::string target = folder_.path().toStdString() + "/de_DE.UTF-8";
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        // A non-zero exit alone does not count as failure: localedef can return one for mere
        // warnings and still write the locale. The attempt is given up when the target folder is
        // missing as well.
        if (std::system(cmd.c_str()) != 0 && !QDir(QString::fromStdString(target)).exists())
            return;
        // The old value and whether there was one are kept apart, because an unset LOCPATH and an
        // empty one must be restored differently.
        const char* old = std::getenv("LOCPATH");
        oldLocPath_ = old ? old : "";
        hadLocPath_ = old != nullptr;
        setenv("LOCPATH", folder_.path().toLocal8Bit().constData(), 1);
        // The name is the same as in the first attempt, but the C library now looks it up in the
        // folder LOCPATH names. The result is not checked here; Active() tells whether it worked.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~DecimalCommaLocale()
    {
        // The destructor body runs before the members are destroyed, so the process has left the
        // private locale and LOCPATH is restored before folder_ deletes the files behind them.
        std::setlocale(LC_ALL, saved_.c_str());
        if (hadLocPath_)
            setenv("LOCPATH", oldLocPath_.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    // Asks the C library for the decimal point in force instead of remembering which attempt
    // succeeded, so both ways of installing the locale, and failure of both, are covered by one
    // test.
    bool Active() const { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string saved_;
    std::string oldLocPath_;
    bool hadLocPath_ = false;
    QTemporaryDir folder_;
};

}  // namespace

// ---- Numbers, strings, dates ----------------------------------------------------------

TEST(PdfNumbers, AreFixedPointWithFourDecimalsAndAPoint)
{
    // An empty path is enough here: FormatNumber is called without starting a pass, so no file is
    // involved.
    TXpPDFFilter f("");
    // The cases cover rounding up (595.27559055 to 595.2756), rounding to zero (0.00004 to
    // 0.0000), the sign, and a value above a thousand, which must come out without grouping marks.
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {595.27559055L, "595.2756"}, {841.88976378L, "841.8898"}, {0, "0.0000"},
        {-12.5L, "-12.5000"},        {1234567.0L, "1234567.0000"}, {0.00004L, "0.0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.FormatNumber(c.value), c.text);
}

TEST(PdfNumbers, KeepThePointUnderADecimalCommaLocale)
{
    DecimalCommaLocale comma;
    // Without a comma locale the checks below would pass whatever FormatNumber does, so the test
    // reports itself as skipped instead.
    if (!comma.Active())
        GTEST_SKIP() << "no decimal-comma locale available";
    TXpPDFFilter f("");
    EXPECT_EQ(f.FormatNumber(841.88976378L), "841.8898");
    // Each colour byte is divided by 255: 0x80 is 128, and 128 / 255 = 0.50196, written 0.5020.
    // The point matters here as well, because colours go into the same page content as
    // coordinates.
    EXPECT_EQ(ColorToPdfRgb(RGB(0x80, 0, 0xFF)), "0.5020 0.0000 1.0000");
}

// The order shows in the input \( alone. Backslash first gives \\( and then \\\(, which a reader
// turns back into \(. Parentheses first would give \\( and then \\\\(, which reads as two
// backslashes and a bare parenthesis that opens a nested string.
TEST(PdfStrings, EscapeBackslashFirstThenParentheses)
{
    TXpPDFFilter f("");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Total", "Total"},
        {"(a)", "\\(a\\)"},
        {"C:\\dir", "C:\\\\dir"},
        {"\\(", "\\\\\\("},
        {"", ""},
        {"Descri\xE7\xE3o", "Descri\xE7\xE3o"},  // bytes above 127 pass unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.EscapeText(c.in), c.out) << c.in;
}

// The bias is the number of minutes to add to local time to reach UTC, so its sign is the opposite
// of the suffix: 180 gives -03'00'. The case of 30 minutes needs the sign taken from the bias
// itself, since its hour part is 0 and carries none; a bias of 0 gets a plus.
TEST(PdfDates, TimeZoneSuffixFromTheStandardBias)
{
    const struct {
        int bias;
        const char* suffix;
    } cases[] = {{180, "-03'00'"}, {-330, "+05'30'"}, {0, "+00'00'"}, {30, "-00'30'"}, {-60, "+01'00'"}};
    for (const auto& c : cases)
        EXPECT_EQ(PdfTimeZoneSuffix(c.bias), c.suffix) << c.bias;
    // Month, day and time are padded to two digits, so 2026-1-2 3:04:05 becomes 20260102030405.
    // Without the padding the fields could not be told apart.
    EXPECT_EQ(PdfCreationDate({2026, 1, 2, 3, 4, 5}, 180), "D:20260102030405-03'00'");
}

TEST(PdfDates, SystemBiasLeavesDaylightSavingOut)
{
    // The standard bias of a zone with daylight saving is the same in January and July.
    const char* saved = std::getenv("TZ");
    // Copied because the pointer from getenv may become invalid once setenv changes TZ.
    const std::string old = saved ? saved : "";
    setenv("TZ", "America/Sao_Paulo", 1);  // no daylight saving since 2019: UTC-3
    // The C library takes over a changed TZ when tzset runs, so each change, the final restoring
    // one included, is followed by this call.
    tzset();
    const int saoPaulo = SystemStandardBias();
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const int berlin = SystemStandardBias();
    // An unknown zone name is treated as UTC instead of raising an error, so a machine without the
    // zone files would yield 0 for both biases. The files are looked for so that this case can be
    // told from a wrong result.
    const bool zonesKnown = QFile::exists("/usr/share/zoneinfo/Europe/Berlin") &&
                            QFile::exists("/usr/share/zoneinfo/America/Sao_Paulo");
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // GTEST_SKIP returns from the test at once, so it has to come after TZ has been put back.
    if (!zonesKnown)
        GTEST_SKIP() << "no time-zone database";
    EXPECT_EQ(saoPaulo, 180);
    EXPECT_EQ(berlin, -60);
}

// Ten offset digits, a space, five generation digits, a space and the letter make 18 bytes; the
// two-byte line end brings them to 20. Readers find the entry of object n by multiplying, so one
// entry of another length would shift all that follow. XRefEntry itself leaves the line end to its
// caller.
TEST(PdfCrossReference, EntriesAreTwentyBytesWithTheirLineEnd)
{
    EXPECT_EQ(TXpPDFFilter::XRefEntry(0, 65535, 'f'), "0000000000 65535 f");
    EXPECT_EQ(TXpPDFFilter::XRefEntry(1234, 0, 'n') + kCrLf, "0000001234 00000 n\r\n");
    EXPECT_EQ((TXpPDFFilter::XRefEntry(9, 0, 'n') + kCrLf).size(), 20u);
    EXPECT_EQ(TXpPDFFilter::ObjHeader(12), "12 0 obj");
    EXPECT_EQ(TXpPDFFilter::ObjRef(12), "12 0 R");
}

// ---- The file writer's pending pieces -------------------------------------------------------

namespace {

// Gives a piece whose job is already done. The future stays usable after the promise goes out of
// scope, because the value is held in the state they share.
std::future<std::string> Ready(const std::string& bytes)
{
    std::promise<std::string> p;
    p.set_value(bytes);
    return p.get_future();
}

}  // namespace

// A piece finished after those behind it still comes first; places behind pieces resolve
// to the offsets the finished file has.
TEST(PdfFileWriter, PiecesGoOutInOrderWhateverOrderTheyFinishIn)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/pieces.pdf";
    std::promise<std::string> slow;
    TPdfFileWriter w(path);
    w.Append("head|");
    // Here() is taken while later lengths may be unknown, so it yields a place to be resolved
    // afterwards and not a number.
    const TPdfPlace first = w.Here();
    w.AppendPending(TPendingBytes(slow.get_future()));
    w.Append("a|");
    const TPdfPlace second = w.Here();
    w.AppendPending(TPendingBytes(Ready("second|")));
    w.Append("b|");
    const TPdfPlace tail = w.Here();
    // The piece between "head|" and this place has no known length yet, so no offset can be given.
    // Raising an error keeps a caller from writing a wrong number into the cross-reference table.
    EXPECT_THROW(w.OffsetOf(second), std::logic_error);
    // This thread is the one that supplies the value, so it has to do so before Finish, which
    // needs the bytes of every pending piece.
    slow.set_value("first-piece|");
    w.Finish();
    // "head|" is 5 bytes, so the first place is 5. "first-piece|" adds 12 and "a|" 2, which puts
    // the second at 19. "second|" adds 7 and "b|" 2, which puts the tail at 28, also the total
    // length since nothing follows it.
    EXPECT_EQ(w.OffsetOf(first), 5);
    EXPECT_EQ(w.OffsetOf(second), 19);
    EXPECT_EQ(w.OffsetOf(tail), 28);
    EXPECT_EQ(w.Offset(), 28);
    w.Close();
    EXPECT_EQ(ReadBytes(path), "head|first-piece|a|second|b|");
}

// A piece whose job failed raises its error where it would have been written; the old
// file stays and the temporary goes with the writer.
TEST(PdfFileWriter, AFailedPieceRaisesItsErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/failed.pdf";
    {
        // The inner block closes the old file before the writer starts on the same path.
        TFileStream old(path, fmCreate);
        old.WriteString("old");
    }
    std::promise<std::string> failing;
    {
        TPdfFileWriter w(path);
        w.Append("head|");
        w.AppendPending(TPendingBytes(failing.get_future()));
        w.Append("behind|");
        // The error is set after more text has been queued behind the piece, so it must wait in
        // the future until Close reaches the piece and rethrows it with its own type.
        failing.set_exception(std::make_exception_ptr(EInvalidGraphic("JPEG error: broken")));
        EXPECT_THROW(w.Close(), EInvalidGraphic);
    }
    EXPECT_EQ(ReadBytes(path), "old");
    // The count is taken after the block has destroyed the writer. Hidden files are included so
    // that a leftover temporary with a leading dot would be noticed; the one entry expected is
    // failed.pdf.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// ---- Text blocks -----------------------------------------------------------------------

class PdfText : public PdfPass {};

// Positions come in tenths of a millimetre from the top left: 200 x 72 / 254 = 56.6929 points. PDF
// counts y from the bottom, so the text origin is the page height less the position and the text
// height, plus 1: 841.8898 - 56.6929 - 11.25 + 1 = 774.9469.
TEST_F(PdfText, TotalLineIsTheFixedTextBlock)
{
    std::string content;
    TXpPDFFilter f(Path("total.pdf"));
    Begin(f);
    Page(f, [&](int) {
        Text(f, 200, 200, "Total");
        content = ContentOf(f);
    });
    f.EndExport();
    EXPECT_EQ(content,
              "BT\r\n0.0000 0.0000 0.0000 rg\r\n/F0 10 Tf\r\n56.6929 774.9469 Td (Total) Tj\r\nET\r\n");
}

TEST_F(PdfText, RightAlignedAndCentredLinesShiftLeftFromTheirAnchor)
{
    // "Total" in Arial 10 measures 27 x 15 screen pixels: 20.25 x 11.25 points.
    const struct {
        // The shift is the text width plus 2 points: 56.6929 - 22.25 = 34.4429 for right
        // alignment. Centring takes half of that: 56.6929 - 11.125 = 45.5679.
        TAlignment alignment;
        const char* x;
    } cases[] = {{taLeftJustify, "56.6929"}, {taRightJustify, "34.4429"}, {taCenter, "45.5679"}};
    for (const auto& c : cases) {
        std::string content;
        TXpPDFFilter f(Path("align.pdf"));
        Begin(f);
        Page(f, [&](int) {
            Text(f, 200, 200, "Total", c.alignment);
            content = ContentOf(f);
        });
        f.EndExport();
        EXPECT_NE(content.find(std::string(c.x) + " 774.9469 Td (Total) Tj"), std::string::npos)
            << content;
    }
}

// Name and bold or italic style make up the key; size, colour and underline do not, as they are
// written with each text. Five texts therefore need three fonts: bold Arial twice, Times New Roman
// in two spellings, and Courier New once.
TEST_F(PdfText, FontsAreSharedByKeyIgnoringCase)
{
    const std::string bytes = Run("fonts.pdf", [&](TXpPDFFilter& f, int) {
        TFont a;
        a.SetName("Arial");
        a.SetSize(10);
        a.SetStyle({fsBold});
        a.SetColor(clRed);
        f.PlaceText(100, 100, &a, clWhite, taLeftJustify, "one");
        a.SetSize(14);
        a.SetColor(clBlue);
        a.SetStyle({fsBold, fsUnderline});  // underline stays out of the key
        f.PlaceText(100, 200, &a, clWhite, taLeftJustify, "two");
        TFont lower;
        lower.SetName("times new roman");
        lower.SetSize(10);
        f.PlaceText(100, 300, &lower, clWhite, taLeftJustify, "three");
        TFont mixed;
        mixed.SetName("Times New Roman");
        mixed.SetSize(12);
        f.PlaceText(100, 400, &mixed, clWhite, taLeftJustify, "four");
        TFont bi;
        bi.SetName("Courier New");
        bi.SetStyle({fsBold, fsItalic});
        f.PlaceText(100, 500, &bi, clWhite, taLeftJustify, "five");
    });
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    EXPECT_EQ(Count(bytes, "/Type /Font\r\n"), 3);
    EXPECT_NE(bytes.find("/BaseFont /Arial,Bold\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/BaseFont /timesnewroman\r\n"), std::string::npos);  // first form met
    EXPECT_NE(bytes.find("/BaseFont /CourierNew,BoldItalic\r\n"), std::string::npos);
    // Objects 1 to 5 are fixed parts of the document, so the first page is always object 6, its
    // content 7 and the length 8. The fonts first used on it follow as 9, 10 and 11, which the
    // resources checked below refer to.
    const std::string content = PageContent(s, 6);
    EXPECT_EQ(Count(content, "/F0 "), 2);
    EXPECT_EQ(Count(content, "/F1 "), 2);
    EXPECT_EQ(Count(content, "/F2 "), 1);
    EXPECT_NE(content.find("/F0 14 Tf"), std::string::npos);
    EXPECT_NE(content.find("0.0000 0.0000 1.0000 rg"), std::string::npos);
    EXPECT_NE(bytes.find("/Font <<\r\n/F0 9 0 R\r\n/F1 10 0 R\r\n/F2 11 0 R\r\n>>\r\n/ProcSet 4 0 R"),
              std::string::npos);
}

TEST_F(PdfText, UnderlineAndStrikeOutLines)
{
    // Item at X 50, Y 100, 20 wide, 10 high: the text origin's y is 91.
    const struct {
        int size;
        TFontStyles style;
        const char* decoration;
    } cases[] = {
        // 8 / 10 raised to 1; y = 100 - 1.6 + 1 - 10 + 1.
        {8, {fsUnderline}, "0.0000 0.0000 0.0000 RG\r\n1.0000 w\r\n50.0000 90.4000 m\r\n70.0000 90.4000 l\r\nS"},
        // Width 2; 3 points below the origin.
        {20, {fsUnderline}, "0.0000 0.0000 0.0000 RG\r\n2.0000 w\r\n50.0000 88.0000 m\r\n70.0000 88.0000 l\r\nS"},
        // 1.2 / 2 raised to 1; Height / 5 above the origin.
        {12, {fsStrikeOut}, "0.0000 0.0000 0.0000 RG\r\n1.0000 w\r\n50.0000 93.0000 m\r\n70.0000 93.0000 l\r\nS"},
        // Both: underline first.
        {20, {fsUnderline, fsStrikeOut},
         "0.0000 0.0000 0.0000 RG\r\n2.0000 w\r\n50.0000 88.0000 m\r\n70.0000 88.0000 l\r\nS\r\n"
         "0.0000 0.0000 0.0000 RG\r\n1.0000 w\r\n50.0000 93.0000 m\r\n70.0000 93.0000 l\r\nS"},
    };
    for (const auto& c : cases) {
        TXpPDFFilter f(Path("deco.pdf"));
        Begin(f);
        f.OpenPage();
        // The line runs over the record's Width, from 50 to 70, whatever the text "x" itself would
        // measure.
        f.WriteText("x", Item(50, 100, 20, 10, c.size, c.style));
        // The decoration comes after ET because PDF does not allow path operators inside a text
        // object. The whole content is compared, so a style that adds no line must not leave any
        // bytes behind either.
        const std::string expected = "BT\r\n0.0000 0.0000 0.0000 rg\r\n/F0 " + std::to_string(c.size) +
                                     " Tf\r\n50.0000 91.0000 Td (x) Tj\r\nET\r\n" + c.decoration + "\r\n";
        EXPECT_EQ(ContentOf(f), expected) << c.size;
        f.ClosePage();
        f.EndExport();
    }
}

TEST_F(PdfText, DecorationsFollowTheAlignmentShift)
{
    TXpPDFFilter f(Path("deco-right.pdf"));
    Begin(f);
    f.OpenPage();
    // Right alignment moves the start by the width plus 2, from 100 to 78, and the line must start
    // there too and end at 78 + 20 = 98. Its height is the origin 91 less 3, as for the
    // left-aligned item of size 20.
    f.WriteText("x", Item(100, 100, 20, 10, 20, {fsUnderline}, taRightJustify));
    EXPECT_NE(ContentOf(f).find("78.0000 88.0000 m\r\n98.0000 88.0000 l"), std::string::npos);
    f.ClosePage();
    f.EndExport();
}

// ---- Boxes and frames ------------------------------------------------------------------

class PdfBoxes : public PdfPass {};

TEST_F(PdfBoxes, FramesWithAllSidesAndWithSomeSides)
{
    TXpPDFFilter f("");
    // Left 10, top 100, width 50, height 20. The re operator wants the lower left corner, so the
    // rectangle starts at y = 100 - 20 = 80.
    const TFloatRect r = FloatRect(10, 100, 50, 20);
    TRlFrame all;
    all.SetDrawAll(true);
    all.SetWidth(2);
    all.SetColor(clRed);
    TRlFrame topLeft;
    topLeft.SetDrawTop(true);
    topLeft.SetDrawLeft(true);
    TRlFrame rightBottom;
    rightBottom.SetDrawRight(true);
    rightBottom.SetDrawBottom(true);
    TRlFrame none;
    // Four sides become one rectangle, fewer become one line for each side. The empty line after q
    // is the place of the fill, which is not asked for here. A frame without sides and a null
    // frame give the same markup, so callers may pass no frame at all.
    const struct {
        TRlFrame* frame;
        const char* markup;
    } cases[] = {
        {&all, "q\r\n\r\n2 w\r\n1.0000 0.0000 0.0000 RG\r\n10.0000 80.0000 50.0000 20.0000 re\r\nS\r\nQ"},
        {&topLeft, "q\r\n\r\n1 w\r\n0.0000 0.0000 0.0000 RG"
                   "\r\n10.0000 100.0000 m\r\n60.0000 100.0000 l\r\nS"
                   "\r\n10.0000 80.0000 m\r\n10.0000 100.0000 l\r\nS\r\nQ"},
        {&rightBottom, "q\r\n\r\n1 w\r\n0.0000 0.0000 0.0000 RG"
                       "\r\n60.0000 100.0000 m\r\n60.0000 80.0000 l\r\nS"
                       "\r\n60.0000 80.0000 m\r\n10.0000 80.0000 l\r\nS\r\nQ"},
        {&none, "q\r\n\r\nQ"},
        {nullptr, "q\r\n\r\nQ"},
    };
    for (const auto& c : cases) {
        AnsiString markup;
        f.WriteBox(r, clWhite, c.frame, false, false, true, true, markup);
        EXPECT_EQ(markup, c.markup);
    }
}

TEST_F(PdfBoxes, FilledBoxWithoutFrame)
{
    TXpPDFFilter f("");
    AnsiString markup;
    // Filling uses rg and f, the fill colour and fill operators, whereas the frames above use RG
    // and S. With no frame given, nothing is stroked around the area.
    f.WriteBox(FloatRect(10, 100, 50, 20), clRed, nullptr, true, false, true, true, markup);
    EXPECT_EQ(markup, "q\r\n0 w\r\n1.0000 0.0000 0.0000 rg\r\n10.0000 80.0000 50.0000 20.0000 re\r\nf\r\nQ");
}

TEST_F(PdfBoxes, ColouredBandGetsItsBoxBeforeItsPicture)
{
    auto bmp = Checkers(16, 16);
    TRlBand& band = NewBand(clYellow);
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 400, 400);
    image.Picture().SetGraphic(bmp.get());
    const std::string bytes = Run("band.pdf", [&](TXpPDFFilter& f, int) {
        f.ExportImage(&image, 100, 200, false);
    });
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    const std::string content = PageContent(s, 6);
    // The band: 1900 x 500 tenths at the band's print position (0, 0).
    const std::string box = "q\r\n0 w\r\n1.0000 1.0000 0.0000 rg\r\n0.0000 700.1575 538.5827 141.7323 re\r\nf\r\nQ\r\n";
    // PDF paints in file order, so the band's box has to stand before the picture or it would
    // cover it. The offsets 100 and 200 passed for the picture do not move the box.
    EXPECT_EQ(content.find(box), 0u) << content;
    EXPECT_NE(content.find("/Img0 Do"), std::string::npos);
    EXPECT_LT(content.find(box), content.find("/Img0 Do"));
}

TEST_F(PdfBoxes, PageFrameLiesOnTheMarginsAndCountsInTheLength)
{
    // Margins are in millimetres, unlike the positions given to Text, which are in tenths: 30
    // becomes 85.0394 points and 10 becomes 28.3465.
    report.Page().SetTopMargin(30);
    report.Page().SetBottomMargin(10);
    report.Page().SetLeftMargin(10);
    report.Page().SetRightMargin(20);
    report.Frame().SetDrawAll(true);
    const std::string bytes = Run("frame.pdf", [&](TXpPDFFilter& f, int) { Text(f, 200, 400, "Framed"); });
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    const std::string content = PageContent(s, 6);
    // Left 28.3465, bottom 28.3465, width 595.2756 - 28.3465 - 56.6929, height
    // 841.8898 - 85.0394 - 28.3465.
    EXPECT_NE(content.find("ET\r\nq\r\n\r\n1 w\r\n0.0000 0.0000 0.0000 RG\r\n"
                           "28.3465 28.3465 510.2362 728.5039 re\r\nS\r\nQ\r\n"),
              std::string::npos)
        << content;
    // The frame has to be the very last thing in the stream and be counted in its length, so a
    // change that writes it after the length has been taken is caught by ExpectConsistent above.
    EXPECT_EQ(content.substr(content.size() - 6), "S\r\nQ\r\n");
    EXPECT_TRUE(QpdfAccepts(Path("frame.pdf")));
}

// ---- The document ------------------------------------------------------------------------

class PdfDocument : public PdfPass {};

TEST_F(PdfDocument, OnePageFileIsExactlyAsLaidOut)
{
    const std::string bytes = Run("one.pdf", [&](TXpPDFFilter& f, int) { Text(f, 200, 200, "Total"); });
    const std::string content =
        "BT\r\n0.0000 0.0000 0.0000 rg\r\n/F0 10 Tf\r\n56.6929 774.9469 Td (Total) Tj\r\nET\r\n";
    // The stream's length is a separate object, 8, so the header of object 7 does not depend on a
    // size known only once the content is complete. Objects 2, 5, 4, 9 and 3 come after the page
    // because they list pages, fonts and settings gathered on the way. The literal date requires a
    // pass run under a fixed clock.
    std::string expected =
        "%PDF-1.3\r\n"
        "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 2 0 R\r\n>>\r\nendobj\r\n"
        "6 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 2 0 R\r\n/Contents 7 0 R\r\n>>\r\nendobj\r\n"
        "7 0 obj\r\n<< /Length 8 0 R >>\r\nstream\r\n" +
        content +
        "endstream\r\nendobj\r\n"
        "8 0 obj\r\n" + std::to_string(content.size()) + "\r\nendobj\r\n"
        "2 0 obj\r\n<<\r\n/Type /Pages\r\n/Count 1\r\n/MediaBox [0 0 595.2756 841.8898]\r\n"
        "/Kids [6 0 R]\r\n/Resources 5 0 R\r\n>>\r\nendobj\r\n"
        "5 0 obj\r\n<<\r\n/Font <<\r\n/F0 9 0 R\r\n>>\r\n/ProcSet 4 0 R\r\n>>\r\nendobj\r\n"
        "4 0 obj\r\n[/PDF /Text /ImageC]\r\nendobj\r\n"
        "9 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n/Name /F0\r\n/BaseFont /Arial\r\n"
        "/Encoding /WinAnsiEncoding\r\n>>\r\nendobj\r\n"
        "3 0 obj\r\n<<\r\n/Author ()\r\n/CreationDate (D:20261218090507-03'00')\r\n/Keywords ()\r\n"
        "/Creator (Relato)\r\n/Title (Ficha do produto)\r\n"
        "/Producer (XpFilters V1.1 for Relato (" + std::string(kXpWebAddress) + "))\r\n>>\r\nendobj\r\n";
    // Taken before the table is appended, because startxref has to name the byte at which the word
    // xref begins.
    const std::size_t xref = expected.size();
    std::string table = "xref\r\n0 10\r\n0000000000 65535 f\r\n";
    for (int k = 1; k <= 9; ++k) {
        // The line end in front ties the match to the start of a line, and adding 2 steps over it
        // to the first digit. Object 1 shows it: the match is at 8, after "%PDF-1.3", and the
        // offset is 10.
        const auto at = expected.find("\r\n" + std::to_string(k) + " 0 obj\r\n") + 2;
        table += TXpPDFFilter::XRefEntry(std::int64_t(at), 0, 'n') + "\r\n";
    }
    // Size is the highest object number plus one, as entry 0 counts too: 9 + 1 = 10. No line end
    // follows the %%EOF mark, and the exact comparison below depends on that.
    expected += table + "trailer\r\n<<\r\n/Root 1 0 R\r\n/Info 3 0 R\r\n/Size 10\r\n>>\r\nstartxref\r\n" +
                std::to_string(xref) + "\r\n%%EOF";
    EXPECT_EQ(bytes, expected);
    ExpectConsistent(ParsePdf(bytes));
    EXPECT_TRUE(QpdfAccepts(Path("one.pdf")));
}

TEST_F(PdfDocument, MediaBoxIsA4AlsoUnderADecimalCommaLocale)
{
    // Installed before Run so that the whole pass, from the first number to the trailer, is made
    // under it.
    DecimalCommaLocale comma;
    const std::string bytes = Run("a4.pdf", [&](TXpPDFFilter& f, int) { Text(f, 200, 200, "Total"); });
    EXPECT_NE(bytes.find("/MediaBox [0 0 595.2756 841.8898]"), std::string::npos);
    EXPECT_EQ(bytes.find("841,8898"), std::string::npos);
    EXPECT_NE(bytes.find("56.6929 774.9469 Td"), std::string::npos);
    // The skip stands at the end so that the checks above run in either case; it just records that
    // the comma locale was not in force.
    if (!comma.Active())
        GTEST_SKIP() << "checked under the C locale only: no decimal-comma locale available";
}

TEST_F(PdfDocument, ManyPagesKeepObjectOrderOffsetsAndLengths)
{
    SetPages(3);
    report.Frame().SetDrawTop(true);
    report.Frame().SetDrawLeft(true);
    const std::string bytes = Run("three.pdf", [&](TXpPDFFilter& f, int page) {
        Text(f, 100, 100, "Page " + IntToStr(page));
        // A hex escape takes in all hex digits that follow it, so the character after \xE3 must
        // not be one; the o here is not. Written "\xE3a", it would become a single oversized
        // escape.
        Text(f, 100, 200, "Descri\xE7\xE3o: caf\xE9 (ma\xE7\xE3) \\ fim", taLeftJustify);
    });
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    // Pages 6, 10, 13 (the first page also numbers the font, 9).
    EXPECT_NE(bytes.find("/Count 3\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Kids [6 0 R 10 0 R 13 0 R]"), std::string::npos);
    // Page 1 takes 6 to 8 and its font 9, page 2 takes 10 to 12 and page 3 takes 13 to 15. Numbers
    // are given out at first use, but the font is written after the pages, so number order and
    // file order differ.
    EXPECT_EQ(s.size, 16);
    // File order: each page's three objects in turn, then 2, 5, 4, the font, 3.
    std::vector<int> order;
    static const std::regex header(R"((?:^|\r\n)(\d+) 0 obj\r\n)");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), header); it != std::sregex_iterator(); ++it)
        order.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(order, (std::vector<int>{1, 6, 7, 8, 10, 11, 12, 13, 14, 15, 2, 5, 4, 9, 3}));
    ASSERT_TRUE(QpdfAccepts(Path("three.pdf")));
    const std::string text = PdfToText(Path("three.pdf"));
    for (int page = 1; page <= 3; ++page)
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << text;
    // The bytes went in as single-byte WinAnsi codes and come back from the text extractor as
    // UTF-8, so a match shows that the font's encoding entry and the escaping of parentheses and
    // backslash both work.
    EXPECT_NE(text.find("Descrição: café (maçã) \\ fim"), std::string::npos) << text;
}

TEST_F(PdfDocument, InformationCarriesSettingsEscapedAndTheProducerUnescaped)
{
    printer.SetTitle("Ficha (nova) \\ 2");
    Settings().SetAuthor("Jo\xE3o (vendas)");
    Settings().SetKeywords("a\\b");
    Settings().SetCreator("Mercalis");
    // The first function supplies the local time and the second the bias in minutes, so -330 must
    // appear as +05'30' behind the time, without changing the hours.
    SetPdfClock({[] { return TXpDateTime{2027, 7, 1, 23, 59, 0}; }, [] { return -330; }});
    const std::string bytes = Run("info.pdf");
    // PDF allows balanced parentheses in a string without escapes, which is why the producer may
    // keep its own. Settings come from users and can be unbalanced, so they have to be escaped.
    EXPECT_NE(bytes.find("/Author (Jo\xE3o \\(vendas\\))\r\n/CreationDate (D:20270701235900+05'30')\r\n"
                         "/Keywords (a\\\\b)\r\n/Creator (Mercalis)\r\n/Title (Ficha \\(nova\\) \\\\ 2)\r\n"
                         "/Producer (XpFilters V1.1 for Relato (" + std::string(kXpWebAddress) + "))"),
              std::string::npos)
        << bytes;
    EXPECT_TRUE(QpdfAccepts(Path("info.pdf")));
}

TEST_F(PdfDocument, EmptyDocumentHasAResourcesDictionaryWithTheProcedureSetOnly)
{
    for (const bool images : {true, false}) {
        Settings().SetExportImages(images);
        const std::string bytes = Run("empty.pdf");
        EXPECT_NE(bytes.find("5 0 obj\r\n<<\r\n/ProcSet 4 0 R\r\n>>\r\nendobj"), std::string::npos);
        EXPECT_NE(bytes.find(images ? "4 0 obj\r\n[/PDF /Text /ImageC]\r\n" : "4 0 obj\r\n[/PDF /Text]\r\n"),
                  std::string::npos);
        ExpectConsistent(ParsePdf(bytes));
        EXPECT_TRUE(QpdfAccepts(Path("empty.pdf")));
    }
}

TEST_F(PdfDocument, ExistingFileIsReplaced)
{
    {
        TFileStream old(Path("old.pdf"), fmCreate);
        // The old content is much longer than the new document, so a file that was overwritten in
        // place without being cut would still show a tail of x.
        old.WriteString(std::string(100000, 'x'));
    }
    const std::string bytes = Run("old.pdf");
    EXPECT_EQ(bytes.compare(0, 8, "%PDF-1.3"), 0);
    EXPECT_EQ(bytes.find("xxxxxxxx"), std::string::npos);
    EXPECT_LT(bytes.size(), 100000u);
    ExpectConsistent(ParsePdf(bytes));
}

// ---- Pictures ------------------------------------------------------------------------------

class PdfPictures : public PdfPass {};

TEST_F(PdfPictures, OnePrintableOnThreePagesIsStoredOnce)
{
    SetPages(3);
    auto bmp = Checkers(32, 24);
    TRlBand& band = NewBand();
    auto& image = NewPrintable<TRlImage>(band, 100, 100, 800, 600);
    image.Picture().SetGraphic(bmp.get());
    std::vector<int> done;
    ExportSettings().OnEncodeGraphicDone =
        TEncodeGraphicDoneEvent::Free([&](TXpExportFilter*, TObject* o, int index) {
            EXPECT_EQ(o, &image);
            done.push_back(index);
        });
    const std::string bytes = Run("reuse.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    EXPECT_EQ(Count(bytes, "/Subtype /Image"), 1);
    EXPECT_EQ(Count(bytes, "/Img0 Do"), 3);
    EXPECT_NE(bytes.find("/XObject <<\r\n/Img0 9 0 R >>"), std::string::npos);
    // The done handler runs once for the stored picture and not for the two later placements, and
    // it receives the image's index, 0.
    EXPECT_EQ(done, std::vector<int>{0});
    // Placement: 800 x 600 tenths at (100, 100): 226.7717 x 170.0787 points.
    EXPECT_NE(PageContent(s, 6).find("q\r\n226.7717 0 0 170.0787 28.3465 643.4646 cm\r\n/Img0 Do\r\nQ"),
              std::string::npos);
    EXPECT_TRUE(QpdfAccepts(Path("reuse.pdf")));
}

TEST_F(PdfPictures, DataBoundPictureIsStoredOnEveryPageUnlessTheHandlerAllowsReuse)
{
    SetPages(3);
    auto bmp = Checkers(20, 10);
    TRlBand& band = NewBand();
    auto& photo = NewPrintable<TRlDBImage>(band, 0, 0, 400, 200);
    photo.Picture().SetGraphic(bmp.get());

    // The same printable can show another record's picture on each page, so its identity says
    // nothing about its content and the default is to store it anew: three pages, Img0 to Img2.
    const std::string unique = Run("db.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&photo, 0, 0, false); });
    ExpectConsistent(ParsePdf(unique));
    EXPECT_EQ(Count(unique, "/Subtype /Image"), 3);
    EXPECT_NE(unique.find("/Img0 Do"), std::string::npos);
    EXPECT_NE(unique.find("/Img2 Do"), std::string::npos);
    EXPECT_TRUE(QpdfAccepts(Path("db.pdf")));

    ExportSettings().OnEncodeGraphic =
        TEncodeGraphicEvent::Free([&](TXpExportFilter*, TObject*, bool& uniqueImage, int& reuse) {
            EXPECT_TRUE(uniqueImage);
            EXPECT_EQ(reuse, -1);
            // The handler sees the defaults, unique and no index to reuse, and overrides the
            // first. Pages 2 and 3 then refer to the image stored on page 1.
            uniqueImage = false;
        });
    const std::string reused = Run("db-reuse.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&photo, 0, 0, false); });
    ExpectConsistent(ParsePdf(reused));
    EXPECT_EQ(Count(reused, "/Subtype /Image"), 1);
    EXPECT_EQ(Count(reused, "/Img0 Do"), 3);
    EXPECT_TRUE(QpdfAccepts(Path("db-reuse.pdf")));
}

TEST_F(PdfPictures, HandlerIndexOutsideTheStoredImagesStoresANewOne)
{
    SetPages(2);
    auto bmp = Checkers(8, 8);
    TRlBand& band = NewBand();
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 100, 100);
    image.Picture().SetGraphic(bmp.get());
    // Negative and too large answers must not reach the list of stored images as an index. On page
    // 1 none of the three names a stored image; on page 2 index 0 alone would, so both pages store
    // one.
    for (const int answer : {-5, 1, 7}) {
        ExportSettings().OnEncodeGraphic = TEncodeGraphicEvent::Free(
            [&](TXpExportFilter*, TObject*, bool&, int& reuse) { reuse = answer; });
        const std::string bytes = Run("index.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
        // Page 1 stores image 0; on page 2 index 1 names nothing stored yet.
        EXPECT_EQ(Count(bytes, "/Subtype /Image"), 2) << answer;
        ExpectConsistent(ParsePdf(bytes));
    }
    // Index 0 names nothing on page 1 either, so the picture is stored there; on page 2 it has
    // become valid and is reused, which leaves one image.
    ExportSettings().OnEncodeGraphic =
        TEncodeGraphicEvent::Free([&](TXpExportFilter*, TObject*, bool&, int& reuse) { reuse = 0; });
    const std::string bytes = Run("index0.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
    EXPECT_EQ(Count(bytes, "/Subtype /Image"), 1);
}

TEST_F(PdfPictures, PictureFormatsGiveDataTheirFilterDecodes)
{
    auto bmp = Checkers(40, 30, clBlue);
    TRlBand& band = NewBand();
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 400, 300);
    image.Picture().SetGraphic(bmp.get());
    const struct {
        TXpImageFormat format;
        const char* filter;
    } cases[] = {{ifJPG, "/Filter /DCTDecode"}, {ifGIF, "/Filter /DCTDecode"}, {ifBMP, "/Filter /FlateDecode"}};
    // GIF data is not carried over as such: it ends up as JPEG data, like ifJPG. The 40 x 30
    // source bitmap is stored at the pixel size of its box: 400 tenths at 96 pixels an inch are
    // 151.18, cut to 151.
    for (const auto& c : cases) {
        Settings().SetExportImageFormat(c.format);
        const std::string bytes = Run("format.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
        EXPECT_NE(bytes.find(c.filter), std::string::npos) << int(c.format);
        // The box of 400 x 300 tenths is 151 x 113 screen pixels.
        EXPECT_NE(bytes.find("/Width 151\r\n/Height 113\r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB"),
                  std::string::npos);
        ExpectConsistent(ParsePdf(bytes));
        const auto check = QpdfCheck(Path("format.pdf"));
        EXPECT_EQ(check.exitCode, 0) << check.output;
        // qpdf decodes Flate data; the samples must fill Width x Height x 3 bytes.
        if (c.format == ifBMP) {
            const auto out = RunProgram("qpdf", {"--show-object=9", "--filtered-stream-data",
                                                QString::fromStdString(Path("format.pdf"))});
            EXPECT_EQ(out.exitCode, 0);
            // Object 9 is the image, the next number after the page's 6 to 8. Rows carry no
            // padding: 151 x 3 = 453 bytes, times 113 = 51189. Rows padded to four bytes, as in a
            // bitmap file, would give 456 x 113 = 51528.
            EXPECT_EQ(out.output.size(), 151u * 113u * 3u);
        }
    }
}

TEST_F(PdfPictures, EveryPixelFormatGivesThreeEightBitSamples)
{
    auto bmp = Checkers(40, 30, clBlue);
    TRlBand& band = NewBand();
    // 254 tenths are one inch, which makes 96 x 96 pixels.
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 254, 254);
    image.Picture().SetGraphic(bmp.get());
    for (const TXpImageFormat format : {ifBMP, ifJPG})
        for (const TPixelFormat pixels : {pf1bit, pf4bit, pf8bit, pf16bit, pf32bit}) {
            Settings().SetExportImageFormat(format);
            Settings().SetImagePixelFormat(pixels);
            const std::string bytes = Run("pixels.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
            ExpectConsistent(ParsePdf(bytes));
            EXPECT_TRUE(QpdfAccepts(Path("pixels.pdf"))) << int(format) << "/" << int(pixels);
            const auto out = RunProgram("qpdf", {"--show-object=9", "--filtered-stream-data",
                                                QString::fromStdString(Path("pixels.pdf"))});
            // The size is independent of the bitmap's own depth, since the image object declares
            // three samples of eight bits: 96 x 96 x 3 = 27648 bytes even for pf1bit. For JPEG the
            // count is not compared, as its data is not raw samples.
            if (format == ifBMP)
                EXPECT_EQ(out.output.size(), 96u * 96u * 3u) << int(pixels);
        }
}

TEST_F(PdfPictures, ExportImagesFalseWritesNoImageAtAll)
{
    Settings().SetExportImages(false);
    auto bmp = Checkers(8, 8);
    TRlBand& band = NewBand();
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 100, 100);
    image.Picture().SetGraphic(bmp.get());
    // Counts handler calls: with images switched off the question of reuse must not even be asked,
    // as there is nothing to store.
    int encoded = 0;
    ExportSettings().OnEncodeGraphic =
        TEncodeGraphicEvent::Free([&](TXpExportFilter*, TObject*, bool&, int&) { ++encoded; });
    const std::string bytes = Run("noimg.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
    EXPECT_EQ(bytes.find("/Subtype /Image"), std::string::npos);
    EXPECT_EQ(bytes.find("/XObject"), std::string::npos);
    EXPECT_EQ(bytes.find("/ImageC"), std::string::npos);
    EXPECT_EQ(encoded, 0);
    EXPECT_TRUE(QpdfAccepts(Path("noimg.pdf")));
}

TEST_F(PdfPictures, PrintableFrameIsStrokedAfterThePlacement)
{
    auto bmp = Checkers(8, 8);
    TRlBand& band = NewBand();
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 254, 254);
    image.Picture().SetGraphic(bmp.get());
    image.Frame().SetDrawAll(true);
    const std::string bytes = Run("framed-img.pdf", [&](TXpPDFFilter& f, int) { f.ExportImage(&image, 0, 0, false); });
    // The frame has to follow the Q. Before it, the cm matrix would still be in force and multiply
    // the frame's coordinates by the picture's size. The box is one inch, 72 points, with its
    // lower edge at 841.8898 - 72 = 769.8898.
    EXPECT_NE(bytes.find("/Img0 Do\r\nQ\r\n1 w\r\n0.0000 0.0000 0.0000 RG\r\n0.0000 769.8898 72.0000 72.0000 re\r\nS"),
              std::string::npos);
}

// ---- Failures and cut-short passes ------------------------------------------------------------

class PdfFailures : public PdfPass {};

TEST_F(PdfFailures, UncreatableFileShowsOneMessageAndNothingElseHappens)
{
    const std::string path = Path("missing/folder/out.pdf");
    auto bmp = Checkers(8, 8);
    TRlBand& band = NewBand();
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 100, 100);
    image.Picture().SetGraphic(bmp.get());
    TXpPDFFilter f(path);
    // The engine goes on calling the filter after the failure, so every later call, with text, a
    // picture or an empty page, has to cope with a pass that never got its file.
    EXPECT_NO_THROW({
        Begin(f);
        Page(f, [&](int) {
            Text(f, 100, 100, "lost");
            f.ExportImage(&image, 0, 0, false);
        });
        Page(f, {});
        f.EndExport();
    });
    EXPECT_TRUE(f.Aborted);
    EXPECT_EQ(f.PageNo, 0);
    EXPECT_FALSE(f.Running);
    // Stops the test if the count is wrong, because the lines below index the first message.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "File could not be created.\r\nMake sure it is not in use or specify another name");
    EXPECT_EQ(messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(messages.shown[0].buttons, unsigned(mbOK));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(f.PdfFile);
    EXPECT_FALSE(f.LabelLines);
    // Nothing went anywhere else either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(PdfFailures, CancelledPassFinishesTheOpenPage)
{
    SetPages(3);
    auto bmp = Checkers(8, 8);
    TRlBand& band = NewBand();
    auto& photo = NewPrintable<TRlDBImage>(band, 0, 0, 100, 100);
    photo.Picture().SetGraphic(bmp.get());
    TXpPDFFilter f(Path("cancel.pdf"));
    Begin(f);
    Page(f, [&](int) { Text(f, 100, 100, "first"); });
    // The engine stops inside page 2: no ClosePage before EndExport.
    Page(f, [&](int) {
        Text(f, 100, 100, "second");
        f.ExportImage(&photo, 0, 0, false);
    }, false);
    f.EndExport();
    const std::string bytes = ReadBytes(Path("cancel.pdf"));
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    EXPECT_NE(bytes.find("/Count 2\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Kids [6 0 R 10 0 R]"), std::string::npos);
    EXPECT_EQ(s.size, f.LastObject + 1);
    const auto check = QpdfCheck(Path("cancel.pdf"));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(PdfToText(Path("cancel.pdf")).find("second"), std::string::npos);
}

TEST_F(PdfFailures, WriteErrorEndsThePassAndReleasesFileAndBuffers)
{
    // The file may grow to 4 KiB only; a write past it fails with EFBIG.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Past the limit the system also sends SIGXFSZ, whose default action ends the process. With
    // the signal ignored the write returns an error, which the filter can turn into an exception.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone leaves the hard one in place, so the process may raise it
    // again afterwards without special rights.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);

    TXpPDFFilter f(Path("full.pdf"));
    bool raised = false;
    try {
        Begin(f);
        Page(f, [&](int) {
            // 3000 lines of 51 characters are over 150000 bytes of text, far beyond the 4096
            // allowed, so buffering cannot hide the failure until after the pass.
            for (int i = 0; i < 3000; ++i)
                Text(f, 100, 100 + i % 2000, "A line that fills the page content beyond the limit");
        });
        f.EndExport();
    } catch (const EInOutError&) {
        raised = true;
    }
    // Limit and signal handler go back before the first check, since they apply to the whole
    // process and would also hit any report the test run writes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_FALSE(f.PdfFile);
    EXPECT_FALSE(f.OutStream);
    EXPECT_TRUE(f.PagePictures.empty());
    EXPECT_TRUE(f.Aborted);
    // A later call of the pass does nothing and raises nothing.
    EXPECT_NO_THROW(f.EndExport());
    // Unlike a file that cannot be created, a write error reaches the caller as an exception and
    // shows no message of its own.
    EXPECT_TRUE(messages.shown.empty());
}

// The encoder rejects a box wider than JPEG allows while later pages' pictures are still
// being made: the pass ends with the encoder's error, the old file stays, no temporary is
// left, and the writer holds nothing.
TEST_F(PdfFailures, PictureTheEncoderRejectsEndsThePassWithItsError)
{
    SetPages(40);
    auto bmp = Checkers(16, 16);
    TRlBand& band = NewBand();
    auto& photo = NewPrintable<TRlDBImage>(band, 0, 0, 300, 200);
    photo.Picture().SetGraphic(bmp.get());
    // 180000 tenths are some 68000 pixels; JPEG stops at 65500.
    auto& wide = NewPrintable<TRlImage>(band, 0, 300, 180000, 30);
    wide.Picture().SetGraphic(bmp.get());
    const std::string path = Path("rejected.pdf");
    {
        TFileStream old(path, fmCreate);
        old.WriteString("old");
    }
    TXpPDFFilter f(path);
    AnsiString error;
    // Pictures are encoded while the pass goes on, so the error of page 5 may come out of a later
    // page's call or of EndExport. The try block covers them all and does not depend on which.
    try {
        Begin(f);
        for (int i = 1; i <= 40; ++i)
            Page(f, [&](int page) {
                f.ExportImage(&photo, 0, 0, false);
                if (page == 5)
                    f.ExportImage(&wide, 0, 0, false);
            });
        f.EndExport();
    } catch (const EInvalidGraphic& e) {
        error = e.Message();
    }
    // Searching backwards from position 0 can match nowhere but at the start, so this tests for
    // the prefix and leaves the encoder's wording open.
    EXPECT_EQ(error.rfind("JPEG error: ", 0), 0u) << error;
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_TRUE(f.Aborted);
    EXPECT_FALSE(f.PdfFile);
    EXPECT_TRUE(f.PagePictures.empty());
    EXPECT_NO_THROW(f.EndExport());

    // The same pass without the rejected picture is whole.
    const std::string bytes = Run("accepted.pdf", [&](TXpPDFFilter& g, int) { g.ExportImage(&photo, 0, 0, false); });
    ExpectConsistent(ParsePdf(bytes));
    EXPECT_EQ(Count(bytes, "/Subtype /Image"), 40);
}

// A picture box without pixels used to become an image object of width 0, which readers
// reject; a picture outside a page had no page to be written with.
TEST_F(PdfPictures, PictureWithoutPixelsOrOutsideAPageMakesNoImageObject)
{
    auto bmp = Checkers(8, 8);
    TRlBand& band = NewBand();
    auto& empty = NewPrintable<TRlImage>(band, 0, 0, 0, 0);
    empty.Picture().SetGraphic(bmp.get());
    auto& image = NewPrintable<TRlImage>(band, 0, 0, 100, 100);
    image.Picture().SetGraphic(bmp.get());
    TXpPDFFilter f(Path("edge.pdf"));
    Begin(f);
    // Begin has run but no page is open, so there is no content to place the picture in; the call
    // must be ignored without raising an error or using up an image index.
    f.ExportImage(&image, 0, 0, false);  // before the first page
    Page(f, [&](int) { f.ExportImage(&empty, 0, 0, false); });
    f.EndExport();
    const std::string bytes = ReadBytes(Path("edge.pdf"));
    EXPECT_EQ(bytes.find("/Subtype /Image"), std::string::npos);
    EXPECT_EQ(bytes.find("/XObject"), std::string::npos);
    ExpectConsistent(ParsePdf(bytes));
    EXPECT_TRUE(QpdfAccepts(Path("edge.pdf")));
}
