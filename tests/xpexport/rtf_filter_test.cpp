// The RTF writer: the document head with its tables, information group and page border,
// page groups, positioned text paragraphs, shapes, pictures, label frames and the failure
// box. Every document a pass writes is also read back by a small RTF reader.
#include "xpexport/rtf_filter.h"

#include "export_pass.h"
#include "rtf_document_probe.h"

#include "base/files.h"
#include "base/rounding.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

const char* const kFailureText =
    "File could not be created.\r\nMake sure it is not in use or specify another name";

TXpRTFSettings& Rtf() { return *ExportSettings().RTF(); }

// Month, day, hour and minute have one digit each, so the expected \mo2\dy3\hr9\min5 also shows
// that the creation time is written without leading zeros.
TXpRTFTimeStamp FixedTime() { return {2024, 2, 3, 9, 5}; }

// Reads a written document back; fails the test when it is not one balanced group.
TRtfReading ExpectSoundRtf(const std::string& doc)
{
    TRtfReading r = ReadRtf(doc);
    EXPECT_TRUE(r.balanced) << r.error;
    return r;
}

// The body the filter has gathered so far.
std::string Body(TXpRTFFilter& f)
{
    auto* body = dynamic_cast<TSpoolStream*>(f.OutStream.get());
    return body ? body->Contents() : std::string();
}

// Builds a text record for calling WriteText directly, with its lengths already in twips. Y is
// fixed at 1000, which is the \posy1000 the expected paragraph carries, and ten points become
// \fs20 because RTF counts font sizes in half-points.
TXpTextRec Item(long double x, long double width, TAlignment a, TFontStyles style = {})
{
    TXpTextRec item;
    item.X = x;
    item.Y = 1000;
    item.Width = width;
    item.Alignment = a;
    item.Font.FontName = "Arial";
    item.Font.FontSize = 10;
    item.Font.FontColor = clBlack;
    item.Font.FontStyle = style;
    return item;
}

// The frame width a text paragraph gets, in twips as written: the measured text, its
// trailing blanks and a twenty-fifth more for readers that measure more finely.
std::string FrameWidth(long double textTwips, const TFont& font, const AnsiString& blanks)
{
    // PixelsPerUnitX is printer pixels per tenth of a millimetre, so the division gives tenths of
    // a millimetre and 1440/254 turns them into twips: 254 tenths make an inch of 1440 twips.
    const long double blankTwips =
        MeasureText(font, blanks).cx / ExportSettings().PixelsPerUnitX * 1440.0L / 254.0L;
    // The three parts are added first and rounded once, since rounding each could differ from the
    // written number by a twip. A text of 300 twips gets 12 spare twips plus the width of its
    // blanks.
    return IntToStr(RoundInt(textTwips + blankTwips + textTwips / 25));
}

// A filter between BeginExport and EndExport, gathering into memory.
struct TOpenRtf {
    // Stops with page one open, so a test can call single write methods and look at what Body
    // returns. No destructor ends the export: the tests call EndExport themselves, and that also
    // closes the page left open.
    explicit TOpenRtf(TExportPass& pass) : f(pass.Path("doc.rtf"))
    {
        f.Clock = FixedTime;
        pass.Begin(f);
        f.OpenPage();
    }
    TXpRTFFilter f;
};

}  // namespace

// ---- Document --------------------------------------------------------------------------

TEST(RtfDocument, OneFontOneColourMakeOneEntryEach)
{
    TExportPass pass(1);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    f.Clock = FixedTime;
    pass.Run(f, [&](int) {
        pass.Text(f, 100, 100, "one");
        pass.font.SetName("ARIAL");  // same font in other letters
        pass.Text(f, 100, 200, "two");
    });
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    // The colour table opens with an empty entry, which RTF takes as the default colour at index
    // 0. The first real colour is therefore entry 1, so black text says \cf1 while the first font
    // is \f0.
    EXPECT_TRUE(doc.starts_with("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl{\\f0\\fnil Arial;}}"
                                "{\\colortbl;\\red0\\green0\\blue0;}"));
    EXPECT_EQ(Count(doc, "\\f0\\cf1\\fs20\\ql "), 2);
    const TRtfReading r = ExpectSoundRtf(doc);
    EXPECT_NE(r.text.find("one"), std::string::npos);
    EXPECT_NE(r.text.find("two"), std::string::npos);
}

TEST(RtfDocument, TablesListFontsAndColoursInOrderOfFirstUse)
{
    TExportPass pass(1);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f, [&](int) {
        pass.font.SetName("Times New Roman");
        pass.font.SetColor(clRed);
        pass.Text(f, 100, 100, "a");
        pass.font.SetName("Arial");
        pass.font.SetColor(RGB(0x12, 0xAB, 0x0F));
        pass.Text(f, 100, 200, "b");
        // The third text goes back to the first font, in lower case, and to the first colour. Both
        // must be found again as \f0 and \cf1, with no third entry in either table.
        pass.font.SetName("times new roman");
        pass.font.SetColor(clRed);
        pass.Text(f, 100, 300, "c");
    });
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_NE(doc.find("{\\fonttbl{\\f0\\fnil Times New Roman;}{\\f1\\fnil Arial;}}"), std::string::npos);
    EXPECT_NE(doc.find("{\\colortbl;\\red255\\green0\\blue0;\\red18\\green171\\blue15;}"), std::string::npos);
    EXPECT_NE(doc.find("\\f0\\cf1\\fs20\\ql a "), std::string::npos);
    EXPECT_NE(doc.find("\\f1\\cf2\\fs20\\ql b "), std::string::npos);
    EXPECT_NE(doc.find("\\f0\\cf1\\fs20\\ql c "), std::string::npos);
}

TEST(RtfDocument, ReportWithoutTextHasEmptyTables)
{
    TExportPass pass(1);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f);
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_NE(doc.find("{\\fonttbl}{\\colortbl;}"), std::string::npos);
    ExpectSoundRtf(doc);
}

TEST(RtfDocument, InformationGroupCreationTimeAndPaper)
{
    TExportPass pass(1);
    pass.printer.SetTitle("Ficha {1}");
    Rtf().SetKeywords("a\\b");
    TXpRTFFilter f(pass.Path("doc.rtf"));
    f.Clock = FixedTime;
    pass.Run(f);
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    // Paper 2100 x 2970 tenths of a millimetre and 10 mm margins, in twips.
    const std::string expected = std::string("{\\info{\\title Ficha \\{1\\}}{\\author }{\\keywords a\\\\b}"
                                             "{\\doccomm Produced by: XpFilters V1.1 for Relato (") +
                                 kXpWebAddress +
                                 ")}{\\creatim\\yr2024\\mo2\\dy3\\hr9\\min5}}"
                                 "\\viewkind1\\paperw11906\\paperh16838\\margl567\\margr567\\margt567"
                                 "\\margb567\\headery0\\footery0\r\n{\r\n";
    // 2100 tenths of a millimetre times 1440/254 is 11905.5, written as 11906; 2970 gives 16837.8
    // and so 16838; a margin of 100 gives 566.9 and so 567. The author was left empty, yet its
    // group is still there.
    EXPECT_NE(doc.find(expected), std::string::npos) << doc;
}

TEST(RtfDocument, PageGroupsEndWithPageBreaksButTheLast)
{
    const struct {
        int pages;
    } cases[] = {{1}, {3}};
    for (const auto& c : cases) {
        TExportPass pass(c.pages);
        TXpRTFFilter f(pass.Path("doc.rtf"));
        pass.Run(f, [&](int page) { pass.Text(f, 100, 100, "Page " + IntToStr(page)); });
        const std::string doc = ReadBytes(pass.Path("doc.rtf"));
        // A page group ends with \page only when another page follows, so three pages hold two
        // breaks and one page holds none; a break after the last page would add a blank sheet.
        EXPECT_EQ(Count(doc, "\\par\\pard\\page}\r\n"), c.pages - 1);
        EXPECT_EQ(Count(doc, "\\par}\r\n"), 1);
        EXPECT_TRUE(doc.ends_with("\\par}\r\n}"));
        EXPECT_EQ(Count(doc, "\r\n{\r\n"), c.pages);
        const TRtfReading r = ExpectSoundRtf(doc);
        EXPECT_NE(r.text.find("Page " + std::to_string(c.pages)), std::string::npos);
    }
}

TEST(RtfDocument, CancelledPassStillClosesItsLastPageGroup)
{
    TExportPass pass(3);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Begin(f);
    pass.Page(f, [&](int) { pass.Text(f, 100, 100, "one"); });
    pass.Page(f, [&](int) { pass.Text(f, 100, 100, "two"); }, /*close=*/false);
    f.EndExport();  // cancelled: no ClosePage for page 2
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    // EndExport itself has to write the \par} of the open page before the brace of the document;
    // without it one group would stay open and the reader would report the document as unbalanced.
    // The blank after the word is the one the filter adds to a line of text.
    EXPECT_TRUE(doc.ends_with("two \r\n\\par}\r\n}"));
    const TRtfReading r = ExpectSoundRtf(doc);
    EXPECT_NE(r.text.find("two"), std::string::npos);
}

TEST(RtfDocument, PageBorderIsTwiceTheFrameWidthInTwipsAndItsColourIsListed)
{
    TExportPass pass(1);
    pass.report.Frame().SetDrawAll(true);
    pass.report.Frame().SetWidth(1);
    pass.report.Frame().SetColor(clBlue);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Begin(f);
    pass.Page(f, [&](int) { pass.Text(f, 100, 100, "black"); });
    // The resolution is changed after the page is written and before EndExport. The border in the
    // head still follows the new value, because the head is put together at the end, once the
    // fonts and colours in use are known.
    ExportSettings().PixelsPerUnitX = 0.5L;  // a printer of 0.5 pixels per 0.1 mm
    f.EndExport();
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    // 2 x 1 / 0.5 = 4 tenths of a millimetre = 22.68 twips.
    const std::string b = "\\brdrs\\brdrw23\\brdrcf2";
    EXPECT_NE(doc.find("\\headery0\\footery0\\pgbrdrhead\\pgbrdrfoot\\pgbrdrt" + b + "\\pgbrdrb" + b +
                       "\\pgbrdrl" + b + "\\pgbrdrr" + b + "\r\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}"), std::string::npos);
}

TEST(RtfDocument, PageBorderNamesOnlyTheDrawnSides)
{
    TExportPass pass(1);
    pass.report.Frame().SetDrawBottom(true);
    pass.report.Frame().SetDrawLeft(true);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f);
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_EQ(doc.find("\\pgbrdrt"), std::string::npos);
    EXPECT_EQ(doc.find("\\pgbrdrr"), std::string::npos);
    EXPECT_LT(doc.find("\\pgbrdrb"), doc.find("\\pgbrdrl"));
    // No text was placed, so the black entry comes from the frame, whose colour was left at its
    // default.
    EXPECT_NE(doc.find("{\\colortbl;\\red0\\green0\\blue0;}"), std::string::npos);
}

TEST(RtfDocument, NothingIsOnDiskBeforeTheEnd)
{
    TExportPass pass(2);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Begin(f);
    pass.Page(f, [&](int) { pass.Text(f, 100, 100, "x"); });
    EXPECT_FALSE(Exists(pass.Path("doc.rtf")));
    pass.Page(f, {});
    f.EndExport();
    EXPECT_TRUE(Exists(pass.Path("doc.rtf")));
}

TEST(RtfDocument, FileThatCannotBeCreatedShowsTheBoxOnceAndKeepsNothing)
{
    TExportPass pass(2);
    QDir(pass.dir.path()).mkpath("doc.rtf");  // a folder where the file should go
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f, [&](int) { pass.Text(f, 100, 100, "x"); });
    ASSERT_EQ(pass.messages.shown.size(), 1u);
    EXPECT_EQ(pass.messages.shown[0].text, kFailureText);
    EXPECT_EQ(pass.messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(pass.messages.shown[0].buttons, unsigned(mbOK));
    // After the failure the filter is marked as aborted and has let go of its stream. The folder
    // that was in the way must still be there, so clearing up may not remove whatever stands at
    // the path.
    EXPECT_TRUE(f.Aborted);
    EXPECT_EQ(f.OutStream, nullptr);
    EXPECT_TRUE(DirectoryExists(pass.Path("doc.rtf")));
}

TEST(RtfDocument, ExistingFileIsReplaced)
{
    TExportPass pass(1);
    {
        // The old file is longer than the new document, so bytes left behind by writing over it
        // without truncation would show as z. The inner block closes the stream before the filter
        // opens the same path.
        TFileStream old(pass.Path("doc.rtf"), fmCreate);
        old.WriteString(std::string(5000, 'z'));
    }
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f);
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_EQ(doc.find('z'), std::string::npos);
    ExpectSoundRtf(doc);
}

// ---- Text -------------------------------------------------------------------------------

TEST(RtfText, EscapingBackslashesAndBracesOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a{b}\\c", "a\\{b\\}\\\\c"},
        {"plain text", "plain text"},
        {"\\par", "\\\\par"},
        {"}{", "\\}\\{"},
        {"", ""},
        {"caf\xE9 \x80", "caf\xE9 \x80"},  // bytes above 127 stay
    };
    TXpRTFFilter f("");
    for (const auto& c : cases)
        EXPECT_EQ(f.EscapeText(c.in), c.out) << c.in;
}

TEST(RtfText, CatalogueTextCannotOpenGroupsOrControlWords)
{
    TExportPass pass(1);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    // Unescaped, the first two braces would close the page group and the document, and the rest
    // would act as control words. Read back, the text must come out character for character as
    // given.
    const AnsiString hostile = "}}{\\rtf1 \\page x} \\\\ {";
    pass.Run(f, [&](int) { pass.Text(f, 100, 100, hostile); });
    const TRtfReading r = ExpectSoundRtf(ReadBytes(pass.Path("doc.rtf")));
    EXPECT_NE(r.text.find(hostile), std::string::npos) << r.text;
}

TEST(RtfText, ParagraphSitsAtTheTextsLeftEdge)
{
    const struct {
        TAlignment align;
        const char* expected;
    } cases[] = {
        {taRightJustify, "\\par\\pard\\sbys\\pvpg\\phpg\\absw{W}\\posy1000\\posx600\\f0\\cf1\\fs20\\ql t \r\n"},
        {taCenter, "\\posx750\\f0"},
        {taLeftJustify, "\\posx900\\f0"},
    };
    for (const auto& c : cases) {
        TExportPass pass(1);
        TOpenRtf open(pass);
        // X is the anchor the alignment refers to, and \posx is the left edge worked out from it.
        // With X 900 and width 300, right alignment gives 900 - 300 = 600, centring gives 900 -
        // 150 = 750, and left alignment keeps 900.
        open.f.WriteText("t", Item(900, 300, c.align));
        std::string expected = c.expected;
        if (const auto w = expected.find("{W}"); w != std::string::npos)
            expected.replace(w, 3, FrameWidth(300, pass.font, " "));
        EXPECT_NE(Body(open.f).find(expected), std::string::npos) << Body(open.f);
        open.f.EndExport();
    }
}

TEST(RtfText, StyleWordsSwitchOnAndOffInOneOrder)
{
    const struct {
        TFontStyles style;
        const char* on;
        const char* off;
    } cases[] = {
        {{fsBold, fsUnderline}, "\\f0\\cf1\\fs20 \\b \\ul\\ql", " \\b0 \\ul0"},
        {{}, "\\f0\\cf1\\fs20\\ql", ""},
        {{fsUnderline, fsStrikeOut, fsItalic, fsBold}, "\\f0\\cf1\\fs20 \\b \\i \\strike \\ul\\ql",
         " \\b0 \\i0 \\strike0 \\ul0"},
    };
    for (const auto& c : cases) {
        TExportPass pass(1);
        TOpenRtf open(pass);
        open.f.WriteText("t", Item(0, 10, taLeftJustify, c.style));
        EXPECT_EQ(open.f.StyleOn, c.on);
        EXPECT_EQ(open.f.StyleOff, c.off);
        // The closing words begin with a blank of their own, so a styled line ends in two blanks
        // before \b0 where a plain one ends in one. The frame width has to allow for both.
        EXPECT_NE(Body(open.f).find(std::string(c.on) + " t " + c.off + "\r\n"), std::string::npos);
        open.f.EndExport();
    }
}

// A frame only as wide as the measured text made LibreOffice break "Descrição:" before its
// colon: the frame keeps room for the trailing blanks (two when style words close the
// line) and a finer measure, while the text's left edge stays where it was.
TEST(RtfText, PlacedTextIsMeasuredInTwipsAndItsFrameHasRoomToSpare)
{
    const struct {
        TFontStyles style;
        const char* blanks;
    } cases[] = {{{}, " "}, {{fsBold}, "  "}};
    for (const auto& c : cases) {
        TExportPass pass(1);
        pass.font.SetStyle(c.style);
        TOpenRtf open(pass);
        pass.Text(open.f, 1000, 500, "Total", taRightJustify);
        const TSize extent = MeasureText(pass.font, "Total");
        const long double width = extent.cx / ExportSettings().PixelsPerUnitX * 1440.0L / 254.0L;
        // The left edge is the right anchor, 1000 tenths of a millimetre or 5669.3 twips, less the
        // bare text width. The spare room is left out here, as it would pull the text to the left.
        // For the vertical position, 500 tenths are 2834.6 twips, written as 2835.
        const long double x = 1000 * 1440.0L / 254.0L - width;
        EXPECT_NE(Body(open.f).find("\\absw" + FrameWidth(width, pass.font, c.blanks) + "\\posy2835\\posx" +
                                    IntToStr(RoundInt(x)) + "\\f0"),
                  std::string::npos)
            << Body(open.f);
        open.f.EndExport();
    }
}

// ---- Boxes and shapes -------------------------------------------------------------------

TEST(RtfBoxes, FilledBandFramedAtTheBottomIsARectangleAndOneLine)
{
    TExportPass pass(1);
    TOpenRtf open(pass);
    TRlFrame frame;
    frame.SetDrawBottom(true);
    frame.SetColor(clRed);
    frame.SetWidth(1);
    AnsiString m;
    // The rectangle holds left, top, width and height, so 100, 200, 1000, 300 gives right 1100 and
    // bottom 500. The bottom side becomes a flat line shape whose top and bottom are both 500.
    open.f.WriteBox(TFloatRect{100, 200, 1000, 300}, clYellow, &frame, true, false, true, true, m);
    const std::string emu = IntToStr(PixelsToEmu(1));
    const std::string head = "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1"
                             "{\\sp{\\sn fBehindDocument}{\\sv 1}}";
    // Type 1 is a rectangle and type 20 a line. Colours are written as decimal numbers with red in
    // the low byte: yellow is 255 + 255 x 256 = 65535, red is 255. The rectangle turns its own
    // outline off, because the single drawn side is a shape of its own.
    EXPECT_EQ(m, "{\\lang1024 "
                 "{\\shp {\\*\\shpinst \\shpleft100\\shptop200\\shpright1100\\shpbottom500" + head +
                 "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv 65535}}{\\sp{\\sn fillType}{\\sv 0}}"
                 "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fLine}{\\sv 0}}}}"
                 "{\\shp {\\*\\shpinst \\shpleft100\\shptop500\\shpright1100\\shpbottom500" + head +
                 "{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn lineColor}{\\sv 255}}{\\sp{\\sn lineWidth}{\\sv " +
                 emu + "}}{\\sp{\\sn fLine}{\\sv 1}}}}}");
    EXPECT_TRUE(ReadRtf("{" + m + "}").balanced);
    open.f.EndExport();
}

TEST(RtfBoxes, BoxShapesByFillAndFrame)
{
    TRlFrame all;
    all.SetDrawAll(true);
    TRlFrame topRight;
    topRight.SetDrawTop(true);
    topRight.SetDrawRight(true);
    // A frame with all four sides becomes the outline of one rectangle, while a partial frame is
    // drawn as one line shape for each side. When there is also a fill, the full frame shares the
    // rectangle with it, so the count stays at one.
    const struct {
        const char* name;
        TRlFrame* frame;
        bool filled;
        int rectangles;
        int lines;
        bool lineProps;
    } cases[] = {
        {"nothing", nullptr, false, 0, 0, false},
        {"two sides", &topRight, false, 0, 2, true},
        {"framed all round", &all, false, 1, 0, true},
        {"filled and framed", &all, true, 1, 0, true},
    };
    TExportPass pass(1);
    TOpenRtf open(pass);
    for (const auto& c : cases) {
        AnsiString m;
        open.f.WriteBox(TFloatRect{0, 0, 100, 100}, clGreen, c.frame, c.filled, false, true, true, m);
        EXPECT_EQ(Count(m, "shapeType}{\\sv 1}}"), c.rectangles) << c.name;
        EXPECT_EQ(m.find("fillColor") != std::string::npos, c.filled) << c.name;
        EXPECT_EQ(Count(m, "shapeType}{\\sv 20}}"), c.lines) << c.name;
        EXPECT_EQ(m.find("lineColor") != std::string::npos, c.lineProps) << c.name;
        EXPECT_TRUE(ReadRtf("{" + m + "}").balanced) << c.name;
    }
    AnsiString empty;
    open.f.WriteBox(TFloatRect{0, 0, 100, 100}, clGreen, nullptr, false, false, true, true, empty);
    EXPECT_EQ(empty, "{\\lang1024 }");
    open.f.EndExport();
}

TEST(RtfBoxes, LabelFrameParagraphCarriesPositionBorderAndShading)
{
    TExportPass pass(1);
    ExportSettings().PixelsPerUnitX = 0.5L;
    TXpRTFFilter f(pass.Path("doc.rtf"));
    f.BeginDocument();
    f.LabelLines = std::make_unique<TStringList>();
    f.StyleOn = "\\f0\\cf1\\fs20\\ql";
    f.StyleOff = " \\b0";
    f.LabelLines->Add("first");
    f.LabelLines->Add("\\par second");
    TRlFrame frame;
    frame.SetDrawAll(true);
    frame.SetWidth(1);
    AnsiString m;
    // The second true asks for a label's paragraph in place of a shape. Its border takes colour 1
    // and its fill colour 2, and \shading10000 is full shading in hundredths of a per cent. The
    // last two flags, true and false, leave only a height in the frame.
    f.WriteBox(TFloatRect{10, 20, 30, 40}, clRed, &frame, true, true, true, false, m);
    // The frame's own width: 1 / 0.5 = 2 tenths of a millimetre = 11.34 twips.
    EXPECT_EQ(m, "\\par\\pard\\par\\box\\brdrw11\\brsp0\\brdrcf1\\pvpg\\phpg\\absh40\\posy20\\posx10"
                 "\\shading10000\\cfpat2 ");
    // WriteBox also puts the style words around the lines already gathered, the opening ones first
    // and the closing ones last, so two lines become four.
    ASSERT_EQ(f.LabelLines->Count(), 4);
    EXPECT_EQ((*f.LabelLines)[0], "\\f0\\cf1\\fs20\\ql");
    EXPECT_EQ((*f.LabelLines)[3], " \\b0");

    TRlFrame sides;
    sides.SetDrawTop(true);
    sides.SetDrawLeft(true);
    // The same string is passed again and must hold only the new paragraph, so WriteBox replaces
    // its content. Two sides give separate \brdrt and \brdrl borders instead of \box, no fill
    // leaves out the shading, and the swapped last flags give \absw in place of \absh.
    f.WriteBox(TFloatRect{10, 20, 30, 40}, clRed, &sides, false, true, false, true, m);
    EXPECT_EQ(m, "\\par\\pard\\par\\brdrt\\brdrw11\\brsp0\\brdrcf1\\brdrl\\brdrw11\\brsp0\\brdrcf1"
                 "\\pvpg\\phpg\\absw30\\posy20\\posx10 ");
}

TEST(RtfBoxes, LabelBecomesAFrameParagraphWithItsLines)
{
    TExportPass pass(1);
    TRlBand band;
    TRlLabel label;
    label.SetParent(&band);
    label.SetBounds(100, 100, 500, 100);
    label.SetAutoSize(false);
    label.Frame().SetDrawAll(true);
    label.SetTransparent(false);
    label.SetColor(clYellow);
    label.Font().SetName("Arial");
    label.Font().SetSize(10);
    label.Font().SetColor(clBlack);
    label.Font().SetStyle({fsBold});
    TOpenRtf open(pass);
    // Between BeginLabel and EndLabel, PlaceText only gathers lines; EndLabel then writes them as
    // one paragraph, so the calls have to come in this order.
    open.f.BeginLabel(&label, 0, 0);
    open.f.PlaceText(600, 100, &label.Font(), clYellow, taRightJustify, "first");
    open.f.PlaceText(600, 140, &label.Font(), clYellow, taRightJustify, "se{c}ond");
    open.f.EndLabel(&label, 0, 0, false);
    const std::string body = Body(open.f);
    const auto frame = body.find("\\par\\pard\\par\\box\\brdrw");
    ASSERT_NE(frame, std::string::npos) << body;
    // The second line starts with \par inside the same frame, and its braces are escaped.
    // Alignment is said once for the whole label, as \qr among the opening style words.
    EXPECT_NE(body.find("\\shading10000\\cfpat2 \r\n\\f0\\cf1\\fs20 \\b\\qr\r\nfirst\r\n"
                        "\\par se\\{c\\}ond\r\n \\b0\r\n"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("\\posx3402"), std::string::npos);  // the lines carry no position
    open.f.ClosePage();
    open.f.EndExport();
    const TRtfReading r = ExpectSoundRtf(ReadBytes(pass.Path("doc.rtf")));
    EXPECT_NE(r.text.find("first\nse{c}ond"), std::string::npos) << r.text;
}

// ---- Pictures ---------------------------------------------------------------------------

TEST(RtfPictures, PictureShapeHoldsTheJpegBytesAndTheFrameLine)
{
    TExportPass pass(1);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    image.Frame().SetDrawAll(true);
    pass.PictureBand(image);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_NE(doc.find("{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn lineColor}{\\sv 0}}"), std::string::npos);
    // The size is in twips: 2268 is 400 tenths of a millimetre and 1134 is 200. The picture data
    // is written as hexadecimal text, and FFD8 is how a JPEG stream begins.
    EXPECT_NE(doc.find("{\\sp{\\sn pib}{\\sv {\\pict \\jpegblip\\picw2268\\pich1134\r\nFFD8"), std::string::npos);
    const TRtfReading r = ExpectSoundRtf(doc);
    ASSERT_EQ(r.pictures.size(), 1u);
    const QImage decoded = QImage::fromData(
        reinterpret_cast<const uchar*>(r.pictures[0].data()), int(r.pictures[0].size()), "JPG");
    EXPECT_EQ(decoded.width(), image.Width());
    EXPECT_EQ(decoded.height(), image.Height());
}

TEST(RtfPictures, BitmapChoicesEmbedTheBmpFileImage)
{
    // RTF has no picture kind for GIF, so that choice is embedded as a bitmap too. 424D are the
    // letters BM that open a BMP file.
    const struct {
        TXpImageFormat format;
        const char* kind;
        const char* start;
    } cases[] = {{ifBMP, "\\wbitmap0", "424D"}, {ifGIF, "\\wbitmap0", "424D"}, {ifJPG, "\\jpegblip", "FFD8"}};
    for (const auto& c : cases) {
        TExportPass pass(1);
        Rtf().SetExportImageFormat(c.format);
        TRlImage image;
        image.Picture().SetGraphic(TestBitmap().get());
        pass.PictureBand(image);
        TXpRTFFilter f(pass.Path("doc.rtf"));
        pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
        const std::string doc = ReadBytes(pass.Path("doc.rtf"));
        EXPECT_NE(doc.find(std::string(c.kind) + "\\picw2268\\pich1134\r\n" + c.start), std::string::npos)
            << c.kind;
        const TRtfReading r = ExpectSoundRtf(doc);
        ASSERT_EQ(r.pictures.size(), 1u);
        if (c.format != ifJPG) {
            const QImage decoded = QImage::fromData(
                reinterpret_cast<const uchar*>(r.pictures[0].data()), int(r.pictures[0].size()), "BMP");
            EXPECT_EQ(decoded.width(), image.Width());
        }
    }
}

TEST(RtfPictures, ExportImagesOffLeavesPicturesOut)
{
    TExportPass pass(1);
    Rtf().SetExportImages(false);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    TOpenRtf open(pass);
    AnsiString m = "untouched";
    open.f.WriteGraphic(&image, nullptr, TFloatRect{0, 0, 10, 10}, false, m);
    EXPECT_EQ(m, "");
    open.f.EndExport();
}

TEST(RtfPictures, PictureFrameWithSomeSidesGetsNoLine)
{
    TExportPass pass(1);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    image.Frame().SetDrawTop(true);
    image.Frame().SetDrawLeft(true);
    pass.PictureBand(image);
    TOpenRtf open(pass);
    AnsiString m;
    open.f.WriteGraphic(&image, nullptr, TFloatRect{0, 0, 10, 10}, false, m);
    // The picture reference follows the shape type directly, with no line property between them.
    // The shape's line goes round all its sides, so a picture frame with only some sides can't be
    // shown that way.
    EXPECT_NE(m.find("{\\sv 75}}{\\sp{\\sn pib}"), std::string::npos);
    EXPECT_EQ(m.find("lineColor"), std::string::npos);
    open.f.EndExport();
}

TEST(RtfPictures, GivenBitmapIsPlacedWithoutAFrame)
{
    TExportPass pass(1);
    TRlImage holder;
    holder.Frame().SetDrawAll(true);
    auto bitmap = TestBitmap(4, 4);
    TOpenRtf open(pass);
    AnsiString m;
    // The bitmap passed in is used in place of the control's own picture, and the control's full
    // frame is ignored. \picw10 comes from the rectangle, not from the bitmap's 4 pixels.
    open.f.WriteGraphic(&holder, bitmap.get(), TFloatRect{0, 0, 10, 10}, true, m);
    EXPECT_NE(m.find("\\picw10\\pich10"), std::string::npos);
    EXPECT_EQ(m.find("lineColor"), std::string::npos);
    open.f.EndExport();
}

TEST(RtfPictures, PictureLeftInTheBandBufferIsWrittenOnceOnItsOwnPage)
{
    TExportPass pass(2);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    TRlCustomBand& band = pass.PictureBand(image);
    TRlLabel after;  // an enabled printable after the picture: the band stays open
    after.SetParent(&band);
    TXpRTFFilter f(pass.Path("doc.rtf"));
    pass.Run(f, [&](int page) {
        if (page == 1)
            f.ExportImage(&image, 0, 0, false);
        pass.Text(f, 100, 100, "text " + IntToStr(page));
    });
    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_EQ(Count(doc, "\\pict "), 1);
    const auto picture = doc.find("\\pict ");
    const auto pageBreak = doc.find("\\par\\pard\\page}");
    EXPECT_LT(doc.find("text 1"), picture);  // text goes out at once, the band at the page end
    EXPECT_LT(picture, pageBreak);
    const TRtfReading r = ExpectSoundRtf(doc);
    EXPECT_EQ(r.pictures.size(), 1u);
}

TEST(RtfPictures, ShapeDrawnAsPictureIsAPictureShapeEvenWithImagesOff)
{
    TExportPass pass(1);
    Rtf().SetExportImages(false);
    TRlBand band;
    TRlShape shape;
    shape.SetShape(rlsCircle);
    shape.SetParent(&band);
    shape.SetBounds(0, 0, 100, 100);
    TOpenRtf open(pass);
    AnsiString m;
    open.f.WriteShapeImage(&shape, TFloatRect{0, 0, 567, 567}, m);
    EXPECT_NE(m.find("{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict \\jpegblip\\picw567\\pich567"), std::string::npos);
    EXPECT_TRUE(ReadRtf("{" + m + "}").balanced);
    open.f.EndExport();
}

TEST(RtfHex, BytesBecomeUpperCaseDigitPairsAndBack)
{
    // The length 4 is passed on its own because the first byte is zero, where a plain C string
    // would end.
    EXPECT_EQ(HexOfBytes(std::string("\x00\x0F\xA0\xFF", 4)), "000FA0FF");
    EXPECT_EQ(HexOfBytes(""), "");
    // Lower-case digits are accepted. Text with a character that is no hexadecimal digit, and
    // empty text, both give 0 instead of an error.
    const struct {
        const char* hex;
        const char* dec;
    } cases[] = {{"FF", "255"}, {"0a", "10"}, {"00", "0"}, {"G1", "0"}, {"", "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(HexToDecimal(c.hex), c.dec) << c.hex;
}

// The reader above must itself tell a broken document from a sound one.
TEST(RtfReader, RejectsDocumentsWhoseGroupsDoNotBalance)
{
    // The last four documents each break in a different way: one brace too many, one too few, text
    // after the end, and no group at all. In the second of the list, the font table and the group
    // marked \* are skipped, so only t is read as text.
    const struct {
        const char* doc;
        bool balanced;
        const char* text;
    } cases[] = {
        {"{\\rtf1 a\\{b\\}\\\\c\\par d}", true, "a{b}\\c\nd"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\shpinst x}t}", true, "t"},
        {"{\\rtf1 a}}", false, ""},
        {"{\\rtf1 {a}", false, ""},
        {"{\\rtf1 a}b", false, ""},
        {"\\rtf1 a", false, ""},
    };
    for (const auto& c : cases) {
        const TRtfReading r = ReadRtf(c.doc);
        EXPECT_EQ(r.balanced, c.balanced) << c.doc;
        if (c.balanced)
            EXPECT_EQ(r.text, c.text) << c.doc;
    }
}

TEST(RtfReport, EngineExportWritesOneDocumentWithEveryRecordInOrder)
{
    TExportPass pass(0);
    std::vector<AnsiString> items;
    for (int i = 1; i <= 10; ++i)
        items.push_back("Caixa " + IntToStr(i) + " {x}\\y \xE9");
    TCatalogueReport catalogue(items);
    ExportReport(*catalogue.report, XpRTFFilterClass(), pass.Path("doc.rtf"));

    const std::string doc = ReadBytes(pass.Path("doc.rtf"));
    EXPECT_EQ(Count(doc, "\\par\\pard\\page}\r\n"), 2);  // three pages, four products to a page
    EXPECT_NE(doc.find("{\\title Produtos}"), std::string::npos);
    const TRtfReading r = ExpectSoundRtf(doc);
    size_t at = 0;
    for (const auto& item : items) {
        // Each search starts after the previous hit, so the records must appear in list order.
        // Caixa 1 is not mistaken for Caixa 10, because the blank and {x} after the number belong
        // to the text searched for.
        const auto found = r.text.find(item, at);
        ASSERT_NE(found, std::string::npos) << item;
        at = found + item.size();
    }
    EXPECT_TRUE(pass.messages.shown.empty());
}
