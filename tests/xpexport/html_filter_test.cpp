// The HTML writer: page file names and heads, the navigator, the single-file layout,
// text, box and picture DIVs, picture files and their reuse, and the failure box. Every
// page a pass writes is also read back by an independent HTML parser.
#include "xpexport/html_filter.h"

#include "export_pass.h"
#include "html_reader.h"

#include "base/files.h"
#include "base/rounding.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Compared in full with the message shown when a page file cannot be created, so the line break
// inside it is part of the expected text.
const char* const kFailureText =
    "File could not be created.\r\nMake sure it is not in use or specify another name";

// Gives the HTML part of the shared export settings, not a copy. The tests change it after
// constructing their TExportPass and before the filter begins, because names, folder and layout
// are settled from then on.
TXpHTMLSettings& Html() { return *ExportSettings().HTML(); }

// Reads a page with the independent parser; fails the test when it is not sound HTML.
THtmlReading ExpectSoundHtml(const AnsiString& path)
{
    // Uses EXPECT rather than ASSERT because the function returns a value, and fatal assertions
    // compile only in functions that return void. When the parser did not run, the caller still
    // gets the reading and goes on with it.
    THtmlReading r = ReadHtml(path);
    EXPECT_TRUE(r.ran) << r.problem;
    // Each parser complaint becomes a test failure of its own that names the page, so one bad page
    // reports its errors together instead of stopping at the first.
    for (const auto& e : r.errors)
        ADD_FAILURE() << path << ": " << e;
    return r;
}

// Compares whole text runs, not parts of them: a search for "Page 1" is not satisfied by "Page
// 10", nor by a run that carries extra text around it.
bool HasText(const THtmlReading& r, const std::string& text)
{
    for (const auto& t : r.texts)
        if (t == text)
            return true;
    return false;
}

// The text DIV that WriteText makes for one item, the filter writing to memory.
std::string TextDiv(TXpHTMLFilter& f, const TXpTextRec& item, const AnsiString& text)
{
    // The filter's stream owns this object once reset has taken it. The raw pointer is kept just
    // to read the bytes back while the filter still holds the stream.
    auto* mem = new TMemoryStream;
    f.OutStream.reset(mem);
    f.WriteText(text, item);
    // The bytes are copied into a string first, because the reset that follows destroys the memory
    // stream. It also leaves the filter without a stream, so each call starts afresh.
    std::string out(mem->View());
    f.OutStream.reset();
    return out;
}

// Builds a record as WriteText takes it, bypassing the conversion from report units: X reaches the
// style unchanged as pixels, while Width is multiplied by 2.5. Y and the font are fixed, so a test
// that cares about the font overwrites those fields afterwards.
TXpTextRec Item(long double x, long double width, TAlignment a)
{
    TXpTextRec item;
    item.X = x;
    item.Y = 100;
    item.Width = width;
    item.Alignment = a;
    item.Font.FontName = "Arial";
    item.Font.FontSize = 10;
    item.Font.FontColor = clBlack;
    return item;
}

}  // namespace

// ---- Names and pages ---------------------------------------------------------------------

TEST(HtmlPages, ThreePagesGoToNumberedFilesWithNavigatorLinksToEachOther)
{
    TExportPass pass(3);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int page) { pass.Text(f, 200, 300, "Page " + IntToStr(page)); });

    // With separate pages the chosen name serves as a base for the numbered names, and no file is
    // created under it.
    EXPECT_FALSE(Exists(pass.Path("rep.htm")));
    const TStringList& files = *ExportSettings().PageFiles();
    ASSERT_EQ(files.Count(), 3);
    const char* names[] = {"rep0001.htm", "rep0002.htm", "rep0003.htm"};
    // The page files are checked as bytes for the fixed style and navigator markup, then parsed
    // for their text. The names count from 0 and the pages from 1, hence i + 1 in the expected
    // text.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i], names[i]);
        const std::string page = ReadBytes(pass.Path(names[i]));
        ASSERT_FALSE(page.empty()) << names[i];
        EXPECT_NE(page.find("<STYLE>\r\n<!--\r\n  A:link {font: 18pt wingdings; text-decoration: none; "
                            "color: #FFFFFF; background-color: #0B03A0}\r\n"),
                  std::string::npos);
        EXPECT_NE(page.find("  A:hover {font: 18pt wingdings; text-decoration: none; color: #FBA71A; "
                            "background-color: #0B03A0}\r\n-->\r\n</STYLE></HEAD>\r\n"),
                  std::string::npos);
        // The bar starts at pixel 1123, the page height, so it lies just below the page area, and
        // at pixel 38, the left margin. Counting it catches a bar written twice as well as a
        // missing one.
        EXPECT_EQ(Count(page, "<DIV STYLE=\"position: absolute; top: 1123px; left: 38px; font: 18pt "
                              "wingdings; color: #FFFFFF; background: #0B03A0\">"),
                  1);
        EXPECT_TRUE(page.ends_with("</BODY>\r\n</HTML>\r\n"));
        const THtmlReading r = ExpectSoundHtml(pass.Path(names[i]));
        EXPECT_TRUE(HasText(r, "Page " + std::to_string(i + 1)));
    }
    const std::string p1 = ReadBytes(pass.Path(names[0]));
    const std::string p2 = ReadBytes(pass.Path(names[1]));
    const std::string p3 = ReadBytes(pass.Path(names[2]));
    // On the first page First and Previous remain as anchors without HREF, so the bar still shows
    // four entries but the two have nowhere to lead.
    EXPECT_NE(p1.find("<A TITLE=\"First Page\">&#217;</A>&nbsp;<A TITLE=\"Previous Page\">&#215;</A>"
                      "&nbsp;<A HREF=\"rep0002.htm\" TITLE=\"Next Page\">&#216;</A>&nbsp;"
                      "<A HREF=\"rep0003.htm\" TITLE=\"Last Page\">&#218;</A></DIV>\r\n"),
              std::string::npos);
    // On the middle page of three, First and Previous share a target, as do Next and Last, yet the
    // four links are written out separately.
    EXPECT_NE(p2.find("<A HREF=\"rep0001.htm\" TITLE=\"First Page\">&#217;</A>&nbsp;"
                      "<A HREF=\"rep0001.htm\" TITLE=\"Previous Page\">&#215;</A>&nbsp;"
                      "<A HREF=\"rep0003.htm\" TITLE=\"Next Page\">&#216;</A>&nbsp;"
                      "<A HREF=\"rep0003.htm\" TITLE=\"Last Page\">&#218;</A>"),
              std::string::npos);
    // The mirror case of page 1: Next and Last lose their HREF on the last page, while Previous
    // leads back to page 2.
    EXPECT_NE(p3.find("<A HREF=\"rep0002.htm\" TITLE=\"Previous Page\">&#215;</A>&nbsp;"
                      "<A TITLE=\"Next Page\">&#216;</A>&nbsp;<A TITLE=\"Last Page\">&#218;</A>"),
              std::string::npos);
}

// The expected head is one unbroken string, so the order of the tags, the line ends and the
// absence of anything in between are checked along with the values.
TEST(HtmlPages, HeadCarriesTitleMetaValuesAndProducerLine)
{
    TExportPass pass(1);
    pass.printer.SetTitle("Ficha & Co");
    Html().SetAuthor("Ana");
    Html().SetKeywords("k1, k2");
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f);
    const std::string page = ReadBytes(pass.Path("rep0001.htm"));
    const std::string expected =
        std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 transitional//EN\">\r\n"
                    "<HTML> <HEAD>\r\n<TITLE>Ficha & Co</TITLE>\r\n"
                    "<META HTTP-EQUIV=\"Content-Style-Type\" CONTENT=\"text/css\">\r\n"
                    "<META NAME=\"Keywords\" CONTENT=\"k1, k2\">\r\n"
                    "<META NAME=\"Author\" CONTENT=\"Ana\">\r\n"
                    "<META NAME=\"Creator\" CONTENT=\"Relato\">\r\n"
                    "<META NAME=\"Producer\" CONTENT=\"XpFilters V1.1 for Relato (") +
        kXpWebAddress + ")\">\r\n";
    // Comparing a prefix of the same length ties the text to the very start of the file. A find
    // would also accept stray bytes before the DOCTYPE.
    EXPECT_EQ(page.substr(0, expected.size()), expected);
    // Searched for separately, because the link style block stands between the META lines and the
    // end of the head.
    EXPECT_NE(page.find("</HEAD>\r\n<BODY BGCOLOR = \"#FFFFFF\">\r\n"), std::string::npos);
}

// The base is the chosen name less four characters, and a page name is the base, a four-digit
// number and ".htm". So "x.html" gives "x." and then "x.0001.htm". A name of four characters or
// fewer leaves an empty base, and the number alone names the page.
TEST(HtmlPages, BaseNameDropsTheLastFourCharactersWhateverTheyAre)
{
    const struct {
        const char* chosen;
        const char* base;
        const char* firstPage;
    } cases[] = {
        {"rep.htm", "rep", "rep0001.htm"},
        {"x.html", "x.", "x.0001.htm"},
        {"report", "re", "re0001.htm"},  // no extension: still four characters go
        {"abcd", "", "0001.htm"},        // nothing left
        {"ab", "", "0001.htm"},
    };
    for (const auto& c : cases) {
        TExportPass pass(1);
        TXpHTMLFilter f(c.chosen);  // BeginExport creates no file
        pass.Begin(f);
        EXPECT_EQ(f.BaseName, c.base) << c.chosen;
        // The page names are already listed after BeginExport, before a page is opened. The
        // navigator relies on this, since page 1 links to pages that do not exist yet.
        EXPECT_EQ((*ExportSettings().PageFiles())[0], c.firstPage) << c.chosen;
        f.EndExport();
    }
}

// Follows the odd base "x." through to the files on disk: both the pages and the picture carry the
// dot, and the second page links to the picture file made for the first.
TEST(HtmlPages, DottedChoiceNamesPagesAndPicturesFromTheDot)
{
    TExportPass pass(2);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    pass.PictureBand(image);
    TXpHTMLFilter f(pass.Path("x.html"));
    pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
    EXPECT_TRUE(Exists(pass.Path("x.0001.htm")));
    EXPECT_TRUE(Exists(pass.Path("x.0002.htm")));
    EXPECT_TRUE(Exists(pass.Path("x._I0001.jpg")));
    EXPECT_NE(ReadBytes(pass.Path("x.0002.htm")).find("<IMG SRC=\"x._I0001.jpg\" ALT=\"\">"),
              std::string::npos);
}

TEST(HtmlPages, SingleFileStacksPagesWithSeparatorsAndNoNavigator)
{
    TExportPass pass(3);
    Html().SetSingleFile(true);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    pass.PictureBand(image);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int page) {
        // Text at 1000 tenths of a millimetre lands at 1000 * 96 / 254 = 377.95, rounded to pixel
        // 378, both across and down.
        pass.Text(f, 1000, 1000, "P" + IntToStr(page));
        f.ExportImage(&image, 0, 0, false);
    });

    EXPECT_FALSE(Exists(pass.Path("rep0001.htm")));
    const TStringList& files = *ExportSettings().PageFiles();
    // The pages share one file, so the list holds a single entry, and that is the chosen name
    // itself without a number.
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files[0], "rep.htm");
    const std::string doc = ReadBytes(pass.Path("rep.htm"));
    // Y 1000 is pixel 378 on page 1; each later page lies PageHeight + 2 = 1125 lower.
    EXPECT_NE(doc.find("top: 378px; left: 378px;"), std::string::npos);
    EXPECT_NE(doc.find("top: 1503px; left: 378px;"), std::string::npos);
    EXPECT_NE(doc.find("top: 2628px; left: 378px;"), std::string::npos);
    // Separators lie at plain multiples of the page height, 1123, 2246 and 3369, without the 2
    // extra pixels per page that the text positions carry. The two offsets are therefore
    // calculated differently and must not be merged.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Count(doc, "<DIV STYLE=\"position: absolute; top: " + IntToStr(n * 1123) +
                                 "px\"><HR SIZE= 2 WIDTH= 784 NOSHADE></DIV>\r\n"),
                  1);
    // The link styles and the bar go together with separate page files. In a single file there is
    // no other page to link to.
    EXPECT_EQ(doc.find("<STYLE>"), std::string::npos);
    EXPECT_EQ(doc.find("TITLE=\"First Page\""), std::string::npos);
    // The opening and closing tags belong to the file rather than the page here, so three pages
    // must not repeat them.
    EXPECT_EQ(Count(doc, "<HTML>"), 1);
    EXPECT_EQ(Count(doc, "</HTML>"), 1);
    // A separator follows the last page too, which makes three for three pages, and the document
    // is closed after it.
    EXPECT_TRUE(doc.ends_with("NOSHADE></DIV>\r\n</BODY>\r\n</HTML>\r\n"));
    EXPECT_TRUE(Exists(pass.Path("rep_I0001.jpg")));
    const THtmlReading r = ExpectSoundHtml(pass.Path("rep.htm"));
    EXPECT_TRUE(HasText(r, "P1"));
    EXPECT_TRUE(HasText(r, "P3"));
}

TEST(HtmlPages, OnePageReportKeepsLinkStylesButHasNoNavigatorBar)
{
    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f);
    const std::string page = ReadBytes(pass.Path("rep0001.htm"));
    EXPECT_NE(page.find("<STYLE>"), std::string::npos);
    // The link styles are present even here, so the bar is recognised by its anchors. The blank
    // after the letter keeps the search to real tags.
    EXPECT_EQ(page.find("<A "), std::string::npos);
    ExpectSoundHtml(pass.Path("rep0001.htm"));
}

// Text links take precedence: the last case turns on both settings and still gets Arial with
// words. The Webdings choice matters just when text links are off, and then it changes both the
// font and the characters used for the arrows.
TEST(HtmlPages, NavigatorLabelsFollowTheLinkSettings)
{
    const struct {
        bool textLinks;
        bool webdings;
        const char* font;
        const char* first;
        const char* last;
    } cases[] = {
        {false, false, "wingdings", "&#217;", "&#218;"},
        {false, true, "webdings", "9", ":"},
        {true, true, "arial", "First", "Last"},
    };
    for (const auto& c : cases) {
        // Two pages are needed because a one-page report has no bar to look at.
        TExportPass pass(2);
        Html().SetUseTextLinks(c.textLinks);
        Html().SetGraphicNavUseWebdings(c.webdings);
        TXpHTMLFilter f(pass.Path("rep.htm"));
        pass.Run(f);
        const std::string page = ReadBytes(pass.Path("rep0001.htm"));
        // The font is named in two places, the link styles in the head and the style of the bar.
        // Here the head is checked; the next search includes the white colour directly after the
        // font, which fits the bar and not the A:link rule.
        EXPECT_NE(page.find(std::string("A:link {font: 18pt ") + c.font), std::string::npos) << c.font;
        EXPECT_NE(page.find(std::string("font: 18pt ") + c.font + "; color: #FFFFFF"), std::string::npos);
        EXPECT_NE(page.find(std::string("TITLE=\"First Page\">") + c.first + "</A>"), std::string::npos);
        EXPECT_NE(page.find(std::string("TITLE=\"Last Page\">") + c.last + "</A>"), std::string::npos);
    }
}

// The handler replaces the name through its reference parameter. Page 1 already links to
// "second.htm", so the names must be asked for before the first page is written.
TEST(HtmlPages, RenamedPageIsWrittenAndLinkedUnderItsNewName)
{
    TExportPass pass(3);
    std::vector<int> asked;
    ExportSettings().OnMakeRepFileName = TMakeRepFileNameEvent::Free(
        [&](TXpExportFilter*, AnsiString& name, int page) {
            asked.push_back(page);
            if (page == 2)
                name = "second.htm";
        });
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f);
    // One question per page, in page order. A second round of questions, say at OpenPage, would
    // make this list longer.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(Exists(pass.Path("second.htm")));
    EXPECT_FALSE(Exists(pass.Path("rep0002.htm")));
    EXPECT_NE(ReadBytes(pass.Path("rep0001.htm")).find("<A HREF=\"second.htm\" TITLE=\"Next Page\">"),
              std::string::npos);
    EXPECT_NE(ReadBytes(pass.Path("rep0003.htm")).find("<A HREF=\"second.htm\" TITLE=\"Previous Page\">"),
              std::string::npos);
}

// EndExport has to finish a page that is still open: it writes the bar and closing tags that
// ClosePage would have written and leaves a complete file under the page name.
TEST(HtmlPages, PassWithoutItsLastPageEndStillClosesThePageFile)
{
    TExportPass pass(2);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Begin(f);
    pass.Page(f, [&](int) { pass.Text(f, 100, 100, "one"); });
    pass.Page(f, [&](int) { pass.Text(f, 100, 100, "two"); }, /*close=*/false);
    f.EndExport();  // cancelled: no ClosePage for page 2
    const std::string page = ReadBytes(pass.Path("rep0002.htm"));
    EXPECT_TRUE(page.ends_with("</BODY>\r\n</HTML>\r\n"));
    const THtmlReading r = ExpectSoundHtml(pass.Path("rep0002.htm"));
    EXPECT_TRUE(HasText(r, "two"));
}

TEST(HtmlPages, OldPageFilesAreReplaced)
{
    TExportPass pass(1);
    {
        // The inner block closes this stream before the export starts, so the old file is not held
        // open while it is being replaced. The filler letter must be one that a fresh page does
        // not contain, or the check below would fail for the wrong reason.
        TFileStream old(pass.Path("rep0001.htm"), fmCreate);
        old.WriteString(std::string(5000, 'z'));
    }
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f);
    EXPECT_EQ(ReadBytes(pass.Path("rep0001.htm")).find('z'), std::string::npos);
}

TEST(HtmlPages, PagesBeyondThePrintersCountGetNumberedNames)
{
    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    // The pass announces one page and then runs two. Page 2 has no entry prepared from the
    // printer's count, so its name has to be made when the page is reached.
    pass.Run(f, {}, 2);
    EXPECT_TRUE(Exists(pass.Path("rep0002.htm")));
    ExpectSoundHtml(pass.Path("rep0002.htm"));
}

TEST(HtmlPages, PageFrameDrawsAroundTheMargins)
{
    TExportPass pass(1);
    // The frame belongs to the report itself, so it is drawn with no band or text on the page. The
    // odd capital in "border-Left" is part of the compared bytes; CSS ignores case in property
    // names.
    pass.report.Frame().SetDrawAll(true);
    pass.report.Frame().SetWidth(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f);
    // 794 x 1123 pixels less 38 pixels of margin on each side.
    EXPECT_NE(ReadBytes(pass.Path("rep0001.htm"))
                  .find("<DIV STYLE=\"position: absolute; top: 38px; left: 38px; width: 718px; "
                        "height: 1047px ; border-top: 1px solid #000000; border-right: 1px solid "
                        "#000000; border-bottom: 1px solid #000000; border-Left: 1px solid "
                        "#000000\"></DIV>\r\n"),
              std::string::npos);
}

// ---- Text ---------------------------------------------------------------------------------

TEST(HtmlText, EscapingTurnsMarkupCharactersAndBlanksIntoReferences)
{
    // Single blanks become &nbsp; as well as double ones, and quotes and bytes above 127 pass
    // through. Text that looks like a reference is escaped again, so "&amp;" appears on the page
    // as typed. The ampersands that the escaping inserts must not be escaped a second time: "<"
    // becomes "&lt;", not "&amp;lt;".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"two  words", "two&nbsp;&nbsp;words"},
        {"plain", "plain"},
        {"a<b & c", "a&lt;b&nbsp;&amp;&nbsp;c"},
        {"&amp;", "&amp;amp;"},
        {"<script>", "&lt;script&gt;"},
        {"", ""},
        {"caf\xE9 \"q\"", "caf\xE9&nbsp;\"q\""},
    };
    // EscapeText depends on neither a file name nor an open page, so a filter with an empty name
    // will do.
    TXpHTMLFilter f("");
    for (const auto& c : cases)
        EXPECT_EQ(f.EscapeText(c.in), c.out) << c.in;
}

// File names in SRC and HREF values: the bytes they always had where a name has
// Windows-1252 ones, the standard URL form where it does not.
TEST(HtmlLinks, FileNamesKeepTheirWindows1252BytesOrBecomeEscapedUtf8)
{
    // The form is chosen for the whole name: one character outside Windows-1252 turns even the
    // blank into %20 and the accented letter into UTF-8 escapes. The literal with \xFF is split in
    // two because the compiler would otherwise read the following b as another hex digit.
    const struct {
        const char* name;  // UTF-8, as the file system holds it
        const char* link;
    } cases[] = {
        {"rep0001.htm", "rep0001.htm"},
        {"relat\xC3\xB3rio_I0001.jpg", "relat\xF3rio_I0001.jpg"},
        {"caf\xC3\xA9 \xE2\x82\xAC.htm", "caf\xE9 \x80.htm"},  // the euro sign is Windows-1252 too
        {"a b&c;1:2.htm", "a b&c;1:2.htm"},
        {"a\"b.jpg", "a%22b.jpg"},  // a quote would end the attribute
        {"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.htm", "%D0%BE%D1%82%D1%87%D1%91%D1%82.htm"},
        {"\xE5\xA0\xB1 1 \xC3\xA9.htm", "%E5%A0%B1%201%20%C3%A9.htm"},  // one such character escapes all
        {"sub/x~y-z.jpg", "sub/x~y-z.jpg"},
        {"a\xFF" "b.jpg", "a%FFb.jpg"},  // not UTF-8 at all: its bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlFileNameLink(c.name), c.link) << c.name;
}

TEST(HtmlText, CatalogueTextCannotInjectMarkup)
{
    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    // Holds an attribute with quotes, a bare ampersand and a script element, so a gap in the
    // escaping would surface as a tag in the parsed page.
    const AnsiString hostile = "<b onclick=\"x()\">Caixa</b> & <script>alert(1)</script>";
    pass.Run(f, [&](int) { pass.Text(f, 100, 100, hostile); });
    const THtmlReading r = ExpectSoundHtml(pass.Path("rep0001.htm"));
    EXPECT_EQ(r.tags.count("b"), 0u);
    EXPECT_EQ(r.tags.count("script"), 0u);
    // Finding no tags is not enough, since dropping the text would pass too. The reader must give
    // back the exact original string.
    EXPECT_TRUE(HasText(r, hostile));
}

TEST(HtmlText, LeftEdgeAndWidthFollowAlignmentAndRoundHalvesToEven)
{
    // X is the anchor that the alignment refers to: the right edge, the centre or the left edge.
    // Right gives 800 - 100 - 2 = 698 and centre gives 800 - 50 - 1 = 749, using the unscaled
    // width. The written width is 2.5 times the item's, 250 for 100.
    const struct {
        TAlignment align;
        long double x;
        long double width;
        const char* expected;
    } cases[] = {
        {taRightJustify, 800, 100, "left: 698px; width: 250px;"},
        {taCenter, 800, 100, "left: 749px; width: 250px;"},
        {taLeftJustify, 800, 100, "left: 800px; width: 250px;"},
        {taLeftJustify, 10, 5, "left: 10px; width: 12px;"},  // 12.5 to the even 12
        {taLeftJustify, 10, 3, "left: 10px; width: 8px;"},   // 7.5 to the even 8
        {taCenter, 10, 5, "left: 6px; width: 12px;"},        // 10 - 2.5 - 1 = 6.5 to 6
    };
    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    for (const auto& c : cases)
        EXPECT_NE(TextDiv(f, Item(c.x, c.width, c.align), "t").find(c.expected), std::string::npos)
            << c.expected;
}

TEST(HtmlText, FontPartNamesStylesSizeFamilyAndDecoration)
{
    // Italic precedes bold whatever the order in the set, and text-decoration is left out when
    // there is neither underline nor strike-out. Red and blue are both tested because a swap of
    // the colour bytes would exchange the two results; black would not show it.
    const struct {
        TFontStyles style;
        int size;
        const char* name;
        TColor color;
        const char* expected;
    } cases[] = {
        {{fsBold, fsItalic, fsUnderline}, 10, "Arial", clBlack,
         "font: italic bold 10pt Arial; text-decoration: underline; color: #000000\">"},
        {{fsBold, fsItalic}, 12, "Times New Roman", clRed,
         "font: italic bold 12pt Times New Roman; color: #FF0000\">"},
        {{fsStrikeOut}, 8, "Arial", clBlue, "font: 8pt Arial; text-decoration: line-through; color: #0000FF\">"},
        {{fsUnderline, fsStrikeOut}, 9, "Arial", clBlack,
         "font: 9pt Arial; text-decoration: underline line-through; color: #000000\">"},
    };
    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    for (const auto& c : cases) {
        TXpTextRec item = Item(0, 10, taLeftJustify);
        item.Font.FontStyle = c.style;
        item.Font.FontSize = c.size;
        item.Font.FontName = c.name;
        item.Font.FontColor = c.color;
        const std::string div = TextDiv(f, item, "x");
        EXPECT_NE(div.find(c.expected), std::string::npos) << div;
        EXPECT_TRUE(div.ends_with("\">x</DIV>\r\n"));
    }
}

TEST(HtmlText, PlacedTextIsWrittenAtOnceAsAPositionedDiv)
{
    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Begin(f);
    f.OpenPage();
    pass.Text(f, 1000, 500, "Total");
    // Checked while the page is open, before ClosePage can release the stream. It shows that text
    // goes straight to a file stream rather than being gathered in memory first.
    const auto* out = dynamic_cast<TFileStream*>(f.OutStream.get());
    ASSERT_NE(out, nullptr);
    f.ClosePage();
    f.EndExport();
    // The width of the text depends on the fonts of the machine, so it is measured here and then
    // scaled by 2.5 and rounded as the filter does. The position is fixed: 1000 becomes 378 across
    // and 500 becomes 189 down.
    const TSize extent = MeasureText(pass.font, "Total");
    const std::string expected = "<DIV STYLE=\"position: absolute; top: 189px; left: 378px; width: " +
                                 IntToStr(RoundInt(extent.cx * 2.5L)) +
                                 "px; font: 10pt Arial; color: #000000\">Total</DIV>\r\n";
    EXPECT_NE(ReadBytes(pass.Path("rep0001.htm")).find(expected), std::string::npos);
}

// ---- Boxes --------------------------------------------------------------------------------

TEST(HtmlBoxes, BordersListDrawnSidesInOrderWithTheFramesOwnWidth)
{
    // Three frames cover one side with its own width, four sides with the default width of 1, and
    // no sides. The expected order of sides is top, right, bottom, left.
    TRlFrame left;
    left.SetDrawLeft(true);
    left.SetWidth(2);
    left.SetColor(clRed);
    TRlFrame all;
    all.SetDrawAll(true);
    all.SetColor(clBlue);
    TRlFrame none;

    TExportPass pass(1);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    // One string is reused for the calls and compared in full, so WriteBox has to replace its
    // content rather than append to it.
    AnsiString m;
    // The last two values are written as width and height, not as right and bottom edges: 30 and
    // 40 appear unchanged although the box starts at 10, 20.
    const TFloatRect r{10, 20, 30, 40};
    f.WriteBox(r, clWhite, &left, false, false, true, true, m);
    EXPECT_EQ(m, "<DIV STYLE=\"font: 0pt; position: absolute; top: 20px; left: 10px; width: 30px; "
                 "height: 40px; border-Left: 2px solid #FF0000\"></DIV>");
    // This is the one call with the first flag set, and the one that gets a background colour. The
    // next call passes the same yellow without the flag and gets none.
    f.WriteBox(r, clYellow, &all, true, false, true, true, m);
    EXPECT_EQ(m, "<DIV STYLE=\"font: 0pt; background-color: #FFFF00; position: absolute; top: 20px; "
                 "left: 10px; width: 30px; height: 40px; border-top: 1px solid #0000FF; "
                 "border-right: 1px solid #0000FF; border-bottom: 1px solid #0000FF; "
                 "border-Left: 1px solid #0000FF\"></DIV>");
    f.WriteBox(r, clYellow, &none, false, false, true, true, m);
    EXPECT_EQ(m, "<DIV STYLE=\"font: 0pt; position: absolute; top: 20px; left: 10px; width: 30px; "
                 "height: 40px\"></DIV>");
    // A null frame is a valid argument and means no borders, the same as a frame with no side
    // drawn.
    f.WriteBox(r, clYellow, nullptr, false, false, true, true, m);
    EXPECT_EQ(m.find("border"), std::string::npos);
}

TEST(HtmlBoxes, ColouredBandBoxComesBeforeItsPicture)
{
    TExportPass pass(1);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    TRlCustomBand& band = pass.PictureBand(image);
    // The band needs a colour of its own, or there would be no background box to compare positions
    // with.
    band.SetColor(clSilver);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
    const std::string page = ReadBytes(pass.Path("rep0001.htm"));
    const auto box = page.find("background-color: #C0C0C0");
    const auto picture = page.find("<IMG SRC=");
    // Both positions are asserted before they are compared. A missing picture would give npos, the
    // largest value, and the order check would pass.
    ASSERT_NE(box, std::string::npos);
    ASSERT_NE(picture, std::string::npos);
    // Positioned elements at the same level are painted in document order, so a box written after
    // the picture would cover it.
    EXPECT_LT(box, picture);
    ExpectSoundHtml(pass.Path("rep0001.htm"));
}

// ---- Pictures -----------------------------------------------------------------------------

TEST(HtmlPictures, SamePrintableOnTenPagesIsWrittenOnce)
{
    TExportPass pass(10);
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    pass.PictureBand(image);
    std::vector<int> done;
    // The name event is raised when a new picture file is made, not on reuse. That is why "Logo"
    // appears in the ALT text on page 1 and pages 2 to 10 have an empty one.
    ExportSettings().OnMakeImgFileName = TMakeImgFileNameEvent::Free(
        [](TXpExportFilter*, AnsiString&, AnsiString& alt, int) { alt = "Logo"; });
    // This event is raised on each page, whether the picture was written or reused, and passes the
    // index of the entry in the picture list.
    ExportSettings().OnEncodeGraphicDone =
        TEncodeGraphicDoneEvent::Free([&](TXpExportFilter*, TObject* o, int index) {
            EXPECT_EQ(o, &image);
            done.push_back(index);
        });
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });

    EXPECT_EQ(ExportSettings().ImageCount, 1);
    ASSERT_EQ(ExportSettings().ImageFiles()->Count(), 1);
    EXPECT_EQ((*ExportSettings().ImageFiles())[0], "rep_I0001.jpg");
    EXPECT_EQ(ExportSettings().ImageFiles()->Objects(0), &image);
    // Ten calls, each with index 0. The parentheses matter: braces would make a vector of the two
    // numbers 10 and 0.
    EXPECT_EQ(done, std::vector<int>(10, 0));
    EXPECT_TRUE(Exists(pass.Path("rep_I0001.jpg")));
    EXPECT_FALSE(Exists(pass.Path("rep_I0002.jpg")));
    // Band 0.1 mm geometry: left 100, top 50, 400 x 200 -> pixels 38, 19, 151 x 76.
    const std::string div = "<DIV STYLE=\"position: absolute; top: 19px; left: 38px; width: 151px; "
                            "height: 76px\"><IMG SRC=\"rep_I0001.jpg\" ALT=\"";
    EXPECT_NE(ReadBytes(pass.Path("rep0001.htm")).find(div + "Logo\"></DIV>\r\n"), std::string::npos);
    for (int p = 2; p <= 10; ++p) {
        const AnsiString name = pass.Path("rep" + IntToStrPadded(p, 4) + ".htm");
        EXPECT_NE(ReadBytes(name).find(div + "\"></DIV>\r\n"), std::string::npos) << p;
    }
    const QImage decoded(QString::fromStdString(pass.Path("rep_I0001.jpg")));
    // The file is expected in the printable's own Width and Height. The size on the page comes
    // from the DIV style above, not from the picture file.
    EXPECT_EQ(decoded.width(), image.Width());
    EXPECT_EQ(decoded.height(), image.Height());
}

// The object and its bitmap are the same on the three pages, yet three files result. A data-bound
// picture can change with the record, so neither the object nor its content may lead to reuse.
TEST(HtmlPictures, DataBoundPictureGetsANewFileOnEveryPage)
{
    TExportPass pass(3);
    TRlDBImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    pass.PictureBand(image);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
    EXPECT_EQ(ExportSettings().ImageCount, 3);
    for (int n = 1; n <= 3; ++n) {
        const AnsiString name = "rep_I" + IntToStrPadded(n, 4) + ".jpg";
        EXPECT_TRUE(Exists(pass.Path(name))) << name;
        EXPECT_NE(ReadBytes(pass.Path("rep" + IntToStrPadded(n, 4) + ".htm")).find("SRC=\"" + name + "\""),
                  std::string::npos);
    }
}

TEST(HtmlPictures, ImageDirIsCreatedBesideTheChosenFileAndPrefixesSources)
{
    TExportPass pass(1);
    // The blanks around the name must be trimmed, or the folder and the links would carry them.
    Html().SetImageDir("  img ");
    const AnsiString before = GetCurrentDir();
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    pass.PictureBand(image);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Begin(f);
    // The folder is found relative to the chosen file, not to the process, and BeginExport must
    // leave the current directory as it was.
    EXPECT_EQ(GetCurrentDir(), before);
    // The folder exists before the first page, so a later picture can be created in it without
    // further preparation.
    EXPECT_TRUE(DirectoryExists(pass.Path("img")));
    EXPECT_EQ(f.ImageUrlPrefix, "img/");
    pass.Page(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
    f.EndExport();
    EXPECT_TRUE(Exists(pass.Path("img/rep_I0001.jpg")));
    EXPECT_NE(ReadBytes(pass.Path("rep0001.htm")).find("<IMG SRC=\"img/rep_I0001.jpg\""), std::string::npos);
}

TEST(HtmlPictures, ImageDirPrefixTurnsBackslashesIntoSlashes)
{
    // The prefix ends in exactly one slash: "img" gains one, "img/" does not get a second. The
    // backslash case must come out in URL form, since it ends up in SRC values.
    const struct {
        const char* dir;
        const char* prefix;
    } cases[] = {{"img", "img/"}, {"img/", "img/"}, {"..\\pics", "../pics/"}, {"a/b", "a/b/"}};
    for (const auto& c : cases) {
        TExportPass pass(1);
        // The report goes into a subfolder so that the "..\pics" case resolves to a place still
        // inside the pass's own temporary folder.
        QDir(QString::fromStdString(pass.dir.path().toStdString())).mkpath("out");
        Html().SetImageDir(c.dir);
        TXpHTMLFilter f(pass.Path("out/rep.htm"));
        pass.Begin(f);
        EXPECT_EQ(f.ImageUrlPrefix, c.prefix) << c.dir;
        f.EndExport();
    }
}

TEST(HtmlPictures, PictureFormatsAndTheExportImagesSwitch)
{
    // The expected name and the first two bytes are checked together, because the extension alone
    // does not prove the format: JPEG data begins with FF D8 and BMP data with "BM".
    const struct {
        TXpImageFormat format;
        bool exportImages;
        const char* file;
        const char* magic;  // first bytes of the file, empty: no file
    } cases[] = {
        {ifJPG, true, "rep_I0001.jpg", "\xFF\xD8"},
        {ifGIF, true, "rep_I0001.jpg", "\xFF\xD8"},  // the GIF choice writes JPEG data
        {ifBMP, true, "rep_I0001.bmp", "BM"},
        {ifJPG, false, "rep_I0001.jpg", ""},
    };
    for (const auto& c : cases) {
        TExportPass pass(1);
        Html().SetExportImageFormat(c.format);
        Html().SetExportImages(c.exportImages);
        TRlImage image;
        image.Picture().SetGraphic(TestBitmap().get());
        pass.PictureBand(image);
        TXpHTMLFilter f(pass.Path("rep.htm"));
        pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
        const std::string bytes = ReadBytes(pass.Path(c.file));
        const std::string page = ReadBytes(pass.Path("rep0001.htm"));
        // An empty magic string marks the case with images off, where neither a file nor an IMG
        // tag may appear.
        if (*c.magic) {
            EXPECT_EQ(bytes.substr(0, 2), c.magic) << c.file;
            EXPECT_NE(page.find(std::string("SRC=\"") + c.file), std::string::npos);
        } else {
            EXPECT_FALSE(Exists(pass.Path(c.file)));
            EXPECT_EQ(page.find("<IMG"), std::string::npos);
        }
    }
}

TEST(HtmlPictures, EncodeGraphicHandlerCanForceOrRedirectReuse)
{
    // Entry 0 is the sole picture when page 2 asks. Thus reuse 0 leaves one file, while 5 and -7
    // name no entry and bring the count to 2. The value -1 leaves the search to the filter, which
    // finds entry 0 unless unique is set.
    const struct {
        bool unique;
        int reuse;
        int files;  // picture files after two pages
    } cases[] = {
        {false, -1, 1},  // default search: reused
        {true, -1, 2},   // forced unique: written again
        {false, 0, 1},   // explicit reuse of entry 0
        {false, 5, 2},   // no such entry: a new picture
        {false, -7, 2},  // below -1: a new picture
    };
    for (const auto& c : cases) {
        TExportPass pass(2);
        TRlImage image;
        image.Picture().SetGraphic(TestBitmap().get());
        pass.PictureBand(image);
        ExportSettings().OnEncodeGraphic = TEncodeGraphicEvent::Free(
            [&](TXpExportFilter*, TObject*, bool& unique, int& reuse) {
                // On page 1 the list is still empty and the handler changes nothing, so the cases
                // differ just in what happens on page 2.
                if (ExportSettings().ImageCount > 0) {
                    unique = c.unique;
                    reuse = c.reuse;
                }
            });
        TXpHTMLFilter f(pass.Path("rep.htm"));
        pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
        EXPECT_EQ(ExportSettings().ImageCount, c.files) << c.unique << " " << c.reuse;
    }
}

TEST(HtmlPictures, ShapeDrawnAsPictureIsWrittenEvenWithImagesOff)
{
    TExportPass pass(1);
    // This switch governs image printables. A circle is exported through a picture file as well,
    // but it is part of the drawing and has to survive the switch.
    Html().SetExportImages(false);
    TRlBand band;
    TRlShape shape;
    shape.SetShape(rlsCircle);
    shape.SetParent(&band);
    shape.SetBounds(100, 100, 200, 200);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int) { f.ExportShape(&shape, 0, 0, false); });
    EXPECT_TRUE(Exists(pass.Path("rep_I0001.jpg")));
    EXPECT_NE(ReadBytes(pass.Path("rep0001.htm")).find("<IMG SRC=\"rep_I0001.jpg\" ALT=\"\"></DIV>"),
              std::string::npos);
}

TEST(HtmlText, LabelLinesFollowTheLabelsBox)
{
    TExportPass pass(1);
    TRlBand band;
    TRlLabel label;
    label.SetParent(&band);
    label.SetBounds(100, 100, 500, 100);
    // A transparent label would have no background box, and the order check below needs one.
    label.SetTransparent(false);
    label.SetColor(clYellow);
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int) {
        // The lines of a label are placed between BeginLabel and EndLabel. Whichever of the two
        // calls produces the box, it must stand before the lines in the file, or it would be
        // painted over them.
        f.BeginLabel(&label, 0, 0);
        pass.Text(f, 100, 100, "first");
        pass.Text(f, 100, 140, "second");
        f.EndLabel(&label, 0, 0, false);
    });
    const std::string page = ReadBytes(pass.Path("rep0001.htm"));
    const auto box = page.find("background-color: #FFFF00");
    ASSERT_NE(box, std::string::npos);
    EXPECT_LT(box, page.find(">first</DIV>\r\n"));
    EXPECT_LT(page.find(">first</DIV>\r\n"), page.find(">second</DIV>\r\n"));
    const THtmlReading r = ExpectSoundHtml(pass.Path("rep0001.htm"));
    // Needed besides the order check: a missing second line would give npos, which still counts as
    // later than the first.
    EXPECT_TRUE(HasText(r, "second"));
}

TEST(HtmlPictures, UnwritablePictureFileEndsThePassWithTheFileError)
{
    TExportPass pass(1);
    // With a separate picture folder, the obstacle can be placed there after Begin has created it,
    // and the folder of the pages stays free for the check at the end.
    Html().SetImageDir("img");
    TRlImage image;
    image.Picture().SetGraphic(TestBitmap().get());
    pass.PictureBand(image);
    {
        TXpHTMLFilter f(pass.Path("rep.htm"));
        pass.Begin(f);
        // The picture name is taken by a folder, so the file cannot be created.
        QDir(QString::fromStdString(pass.Path("img"))).mkpath("rep_I0001.jpg");
        f.OpenPage();
        pass.Text(f, 100, 100, "before");
        // Unlike a page file that cannot be created, which shows the failure box, this error
        // leaves the filter as an exception. Neither ClosePage nor EndExport runs afterwards, so
        // the cleanup falls to the filter's destructor.
        EXPECT_THROW(f.ExportImage(&image, 0, 0, false), EFCreateError);
    }  // the engine frees the filter after the error
    // The page that was being written is not left behind cut short, nor its temporary file.
    EXPECT_FALSE(FileExists(pass.Path("rep0001.htm")));
    // Hidden files are listed too, so that a temporary file with a leading dot would be noticed.
    // Folders are left out, since "img" is expected to remain.
    EXPECT_EQ(QDir(QString::fromStdString(pass.Path(""))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

// ---- Failure ------------------------------------------------------------------------------

TEST(HtmlFailure, PageFileThatCannotBeCreatedShowsTheBoxOnceAndStopsWriting)
{
    // Failing on page 1 leaves nothing written; failing on page 2 leaves page 1 as a complete file
    // and page 3 untouched.
    const struct {
        int failingPage;
        int pagesWritten;
    } cases[] = {{1, 0}, {2, 1}};
    for (const auto& c : cases) {
        TExportPass pass(3);
        // A folder of the page file's name cannot be replaced by a file.
        QDir(pass.dir.path()).mkpath(QString::fromStdString("rep" + IntToStrPadded(c.failingPage, 4) + ".htm"));
        TXpHTMLFilter f(pass.Path("rep.htm"));
        pass.Run(f, [&](int) { pass.Text(f, 100, 100, "x"); });
        // Asserted, because the next lines index the first message. A count of one also shows that
        // the remaining calls of the pass do not bring the box up again.
        ASSERT_EQ(pass.messages.shown.size(), 1u);
        EXPECT_EQ(pass.messages.shown[0].text, kFailureText);
        EXPECT_EQ(pass.messages.shown[0].type, TMsgDlgType::mtError);
        EXPECT_EQ(pass.messages.shown[0].buttons, unsigned(mbOK));
        EXPECT_TRUE(f.Aborted);
        EXPECT_EQ(f.PageNo, c.failingPage);  // no later page was opened
        // The name of the failing page is passed over, because the folder that blocks it exists
        // under that name.
        for (int p = 1; p <= 3; ++p) {
            const AnsiString name = pass.Path("rep" + IntToStrPadded(p, 4) + ".htm");
            if (p <= c.pagesWritten)
                ExpectSoundHtml(name);
            else if (p != c.failingPage)
                EXPECT_FALSE(Exists(name)) << name;
        }
    }
}

TEST(HtmlFailure, SingleFileThatCannotBeCreatedAbortsAtTheFirstPage)
{
    TExportPass pass(2);
    Html().SetSingleFile(true);
    // The folder "missing" is never made, so the one output file cannot be created. The second
    // page must not try again, hence a single message.
    TXpHTMLFilter f(pass.Path("missing/rep.htm"));
    pass.Run(f, [&](int) { pass.Text(f, 100, 100, "x"); });
    EXPECT_EQ(pass.messages.shown.size(), 1u);
    EXPECT_TRUE(f.Aborted);
    EXPECT_FALSE(Exists(pass.Path("missing/rep.htm")));
}

// ---- Through the report engine ------------------------------------------------------------

TEST(HtmlReport, EngineExportWritesEveryPageWithItsRecordsInOrder)
{
    // No pages are announced here: the report engine works out the pages itself, and the pass
    // supplies the temporary folder and records the messages.
    TExportPass pass(0);
    std::vector<AnsiString> items;
    // Each record holds a tag, a ready-made reference, a double blank and a byte above 127, so
    // escaping and character set are tested along the whole path from record to page.
    for (int i = 1; i <= 10; ++i)
        items.push_back("Caixa " + IntToStr(i) + " <b>&amp;</b>  \xE9");
    TCatalogueReport catalogue(items);
    ExportReport(*catalogue.report, XpHTMLFilterClass(), pass.Path("rep.htm"));

    const TStringList& files = *ExportSettings().PageFiles();
    // Ten records at four to a page make pages of 4, 4 and 2.
    ASSERT_EQ(files.Count(), 3);  // four products to a page
    std::vector<std::string> texts;
    for (int i = 0; i < files.Count(); ++i) {
        const THtmlReading r = ExpectSoundHtml(pass.Path(files[i]));
        EXPECT_EQ(r.tags.count("b"), 0u);
        // The pages also hold other text, such as the navigator's labels, so the records are
        // picked out by their first word. Gathering them page by page keeps the order in which a
        // reader would meet them.
        for (const auto& t : r.texts)
            if (t.starts_with("Caixa"))
                texts.push_back(t);
    }
    // Asserted before the loop indexes both lists. A lost or repeated record stops the test here.
    ASSERT_EQ(texts.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(texts[i], AnsiToUtf8(items[i]));
    // The reader returns UTF-8 while the records are single-byte text, so the loop above converts
    // them before comparing. Here the export must also have ended without a message box.
    EXPECT_TRUE(pass.messages.shown.empty());
}
