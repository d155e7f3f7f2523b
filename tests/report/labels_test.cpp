// Labels: line breaking, word wrap in the box, AutoSize, AutoStretch with continuation on
// the next page, and the small expression language of TRlExpr.
#include "report_fixture.h"

#include "base/errors.h"
#include "graphics/metafile.h"
#include "report/rl_dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <variant>

namespace {

using Lines = std::vector<AnsiString>;

// Adds to the shared log handling a ready detail band of 600, the first detail band of the
// fixture's report. Tests that need other bands or several exports build a separate report in
// their body.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override { FilterLog() = TFilterLog{}; }
    void TearDown() override { FilterLog() = TFilterLog{}; }

    // A fixed-pitch label, so widths are whole numbers of characters.
    TRlLabel& MonoLabel(const AnsiString& caption)
    {
        // The box is large enough for short captions; tests that depend on its size replace it
        // with SetSize. They do so after this function, since line height and text width follow
        // from the font set below.
        TRlLabel& l = b.AddLabel(band, caption, {0, 0, 1000, 500});
        l.Font().SetName("Courier New");
        l.Font().SetSize(10);
        return l;
    }
    // In a fixed-pitch font any character has this width, so a box of n characters can be written
    // as n * CharWidth.
    long double CharWidth(const TRlLabel& l) const { return l.TextWidth("x"); }

    TReportBuilder b;
    // Initialised from the member above it. Members are initialised in the order they are
    // declared, so these two must not be swapped.
    TRlBand& band = b.AddBand(rbDetail, 600);
};

}  // namespace

TEST_F(LabelTest, TextSplitsIntoLinesAsAStringListDoes)
{
    // A line break ends a line and does not start a new one, so "a\r\n" is one line and "\r\n" is
    // a single empty line. CR LF counts as one break, while CR or LF alone counts as a break too.
    // An empty caption gives no line at all.
    struct Case {
        const char* text;
        Lines lines;
    } const cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
    };
    TRlLabel& l = MonoLabel("");
    // Word wrap is off so that the breaks in the text are the sole cause of a new line.
    l.SetWordWrap(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        l.SetCaption(c.text);
        EXPECT_EQ(l.FormatLines(1000), c.lines);
    }
}

TEST_F(LabelTest, WordWrapBreaksAtBlanksInsideTheBox)
{
    TRlLabel& l = MonoLabel("");
    const long double cw = CharWidth(l);
    ASSERT_GT(cw, 0);
    // "alpha beta" is exactly 10 characters and fits a box of 10, but not one of 9. The blank at
    // which a line is broken disappears. In a box of 4, "ij x" fills the line exactly, while "ij
    // xyz" would need 6, so "xyz" moves to the next line.
    struct Case {
        const char* text;
        int widthChars;
        Lines lines;
    } const cases[] = {
        {"alpha beta gamma", 10, {"alpha beta", "gamma"}},
        {"alpha beta gamma", 9, {"alpha", "beta", "gamma"}},
        {"alpha beta gamma", 16, {"alpha beta gamma"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},   // a word wider than the box is cut
        {"abcdefghij x", 4, {"abcd", "efgh", "ij x"}}, // its last piece starts a line
        {"abcdefghij xyz", 4, {"abcd", "efgh", "ij", "xyz"}},
        {"ab abcdefgh", 4, {"ab", "abcd", "efgh"}},
        {"a  b", 4, {"a  b"}},                       // blanks inside a line stay
        {"first line\r\nsecond", 6, {"first", "line", "second"}},
        {"x\r\n\r\ny", 6, {"x", "", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.widthChars));
        l.SetCaption(c.text);
        EXPECT_EQ(l.FormatLines(c.widthChars * cw), c.lines);
    }
}

// A very long word was measured whole again for every piece cut from it, so a text of one
// pasted word of tens of thousands of characters held up the report for minutes.
TEST_F(LabelTest, AVeryLongWordIsCutIntoPiecesOfTheBox)
{
    TRlLabel& l = MonoLabel("");
    const long double cw = CharWidth(l);
    AnsiString word;
    // Cycles through the alphabet, so a piece that is lost, doubled or shifted changes the joined
    // text. A word of one repeated letter would hide a shift.
    for (int i = 0; i < 60000; ++i)
        word += char('a' + i % 26);
    l.SetCaption("ab " + word + " end");
    const long double box = 40 * cw;
    const Lines lines = l.FormatLines(box);
    // Pieces of about 40 characters give some 1500 lines, and 1200 is a loose lower bound. It also
    // ensures that front() and the loop have lines to work on.
    ASSERT_GT(lines.size(), 60000u / 50);
    // The long word does not fill up the line begun by "ab"; it starts on a line of its own and is
    // cut from there.
    EXPECT_EQ(lines.front(), "ab");
    AnsiString joined;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Each piece fits and takes as much as fits; the last also takes the next word.
        ASSERT_LE(l.TextWidth(lines[i]), box) << i;
        // Adding the first character of the next line must overflow the box, which proves the
        // piece was cut as late as possible. The last line has no successor and is exempt.
        if (i + 1 < lines.size())
            ASSERT_GT(l.TextWidth(lines[i] + lines[i + 1][0]), box) << i;
        joined += lines[i];
    }
    // Compared as a plain condition, so a failure does not print two strings of 60,000 characters.
    EXPECT_TRUE(joined == word + " end") << "the pieces do not give the word back";
}

// Laying out only the first lines gives exactly the first lines of the whole layout.
TEST_F(LabelTest, ALimitedLayoutIsTheStartOfTheWholeOne)
{
    TRlLabel& l = MonoLabel("");
    const long double box = 6 * CharWidth(l);
    const char* const texts[] = {
        "alpha beta gamma delta", "abcdefghijklmnop qr", "  lead and trail  ", "a\r\n\r\nb c d e f\rlast",
        "one two\nthree", "",
    };
    for (const char* text : texts) {
        l.SetCaption(text);
        for (bool wrap : {true, false}) {
            l.SetWordWrap(wrap);
            const Lines whole = l.FormatLines(box);
            // Limits start at 1 and go one past the number of lines, so a limit larger than the
            // layout must return the whole of it. For the empty text this checks that limit 1
            // still gives no line.
            for (std::size_t limit = 1; limit <= whole.size() + 1; ++limit) {
                SCOPED_TRACE(std::string(text) + " wrap " + std::to_string(wrap) + " limit " + std::to_string(limit));
                // The minimum keeps the end iterator inside the list when the limit exceeds it.
                const Lines start(whole.begin(), whole.begin() + std::min(limit, whole.size()));
                EXPECT_EQ(l.FormatLines(box, limit), start);
            }
        }
    }
}

// A text of 200,000 characters in a small box, cut to the box and continued over pages:
// the lines printed are the whole layout's lines, laid out only as far as they show.
TEST_F(LabelTest, AVeryLongTextPrintsTheSameLinesAsItsWholeLayout)
{
    AnsiString text;
    // Mixes ordinary words with a run of 300 equal letters at every 97th position, starting with
    // the first, and a line break after every 53rd. The text therefore passes through word
    // wrapping, cutting of overlong words and forced breaks.
    for (int i = 0; text.size() < 200000; ++i)
        text += (i % 97 == 0 ? AnsiString(300, char('a' + i % 26)) : "word" + std::to_string(i)) +
                (i % 53 == 52 ? "\r\n" : " ");
    for (bool stretch : {false, true}) {
        SCOPED_TRACE(stretch ? "stretched over pages" : "cut to the box");
        // The loop exports twice within one test, so the log of the first run has to be cleared or
        // its texts would be counted again.
        FilterLog() = TFilterLog{};
        TReportBuilder rb;
        TRlBand& detail = rb.AddBand(rbDetail, 600);
        TRlLabel& l = rb.AddLabel(detail, text, {0, 0, 400, 500});
        l.Font().SetName("Arial");
        l.Font().SetSize(9);
        l.SetAutoSize(false);
        l.SetWordWrap(true);
        l.SetAutoStretch(stretch);
        // Laid out without a limit at the width of the box, 400, and used as the reference for
        // what is printed.
        const Lines whole = l.FormatLines(400);
        ExportReport(rb.Report(), FilterClassOf<TRecordingFilter>(), "x");
        const auto texts = FilterLog().Texts();
        // When stretching, all lines must appear. Otherwise the count is the number of whole lines
        // in the height of 500; rounding down leaves out a line that would show in part.
        const std::size_t shown = stretch ? whole.size() : std::size_t(std::floor(500 / l.LineHeight()));
        ASSERT_EQ(texts.size(), shown);
        for (std::size_t i = 0; i < shown; ++i)
            ASSERT_EQ(texts[i].Text, whole[i]) << i;
    }
}

TEST_F(LabelTest, NoWrapWithAutoSizeOrWithoutWordWrap)
{
    TRlLabel& l = MonoLabel("alpha beta gamma");
    const long double narrow = 5 * CharWidth(l);
    // Word wrap is still at its default, on, so this half shows that AutoSize overrides it. The
    // second half switches AutoSize off again to test the other reason for not wrapping alone.
    l.SetAutoSize(true);
    EXPECT_EQ(l.FormatLines(narrow), (Lines{"alpha beta gamma"}));
    l.SetAutoSize(false);
    l.SetWordWrap(false);
    EXPECT_EQ(l.FormatLines(narrow), (Lines{"alpha beta gamma"}));
}

TEST_F(LabelTest, AutoSizeKeepsTheEdgeOfItsAlignment)
{
    // With the box from 100 to 900 in the band, the anchors are 227 at the left, 1027 at the right
    // and 627 in the centre. AutoSize shrinks the box around that anchor, so the text must not
    // move.
    struct Case {
        TAlignment alignment;
        long double anchor;  // 0.1 mm from the paper's left edge
    } const cases[] = {
        {taLeftJustify, 127 + 100},
        {taRightJustify, 127 + 100 + 800},
        {taCenter, 127 + 100 + 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        FilterLog() = TFilterLog{};
        TReportBuilder rb;
        TRlBand& detail = rb.AddBand(rbDetail, 100);
        TRlLabel& l = rb.AddLabel(detail, "Total", {100, 0, 800, 50}, c.alignment);
        l.SetAutoSize(true);
        l.SetTransparent(false);
        // A colour of its own lets the label's background be picked out from any other filled
        // rectangles on the page.
        l.SetColor(clYellow);
        ExportReport(rb.Report(), FilterClassOf<TRecordingFilter>(), "x");
        const auto texts = FilterLog().Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_DOUBLE_EQ(double(texts[0].X), double(c.anchor));

        // The painted background is as wide as the text, at the same edge.
        const TMetafile& page = *rb.Report().Printer()->PageMetafile(1);
        const TRlPrinter& printer = *rb.Report().Printer();
        std::vector<TRect> fills;
        for (const auto& r : page.Records())
            if (auto* f = std::get_if<TMetaFillRect>(&r))
                if (f->Brush.Color == clYellow)
                    fills.push_back(f->Rect);
        ASSERT_EQ(fills.size(), 1u);
        // Converts the text width from 0.1 mm to printer pixels. The rectangle's edges are whole
        // pixels, so its width may differ by one.
        const int textPixels = int(std::lround(double(l.TextWidth("Total") * printer.XFactor())));
        EXPECT_NEAR(fills[0].Width(), textPixels, 1);
        // The edge named by the alignment is compared exactly, since it is computed from the same
        // anchor. For centred text neither edge is fixed, so just its width is checked.
        if (c.alignment == taLeftJustify)
            EXPECT_EQ(fills[0].Left, printer.PrinterPixelX(c.anchor));
        if (c.alignment == taRightJustify)
            EXPECT_EQ(fills[0].Right, printer.PrinterPixelX(c.anchor));
    }
}

TEST_F(LabelTest, TextIsRecordedOnThePageInItsFont)
{
    // Fractional positions, so the checks below also cover the conversion to pixels: the left
    // margin is added first and the sum is converted once, as 127 + 621.8 = 748.8.
    TRlLabel& l = b.AddLabel(band, "Ficha de Produto", {621.8L, 26.5L, 600.6L, 87.3L});
    l.Font().SetSize(20);
    l.Font().SetStyle({fsBold, fsUnderline});
    // Prepare() without an export: the text is looked for in the page's metafile, not in the
    // filter's log.
    b.Report().Prepare();
    const TMetafile& page = *b.Report().Printer()->PageMetafile(1);
    std::vector<TMetaText> texts;
    for (const auto& r : page.Records())
        if (auto* t = std::get_if<TMetaText>(&r))
            texts.push_back(*t);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, "Ficha de Produto");
    EXPECT_EQ(texts[0].Font.Name, "Arial");
    EXPECT_TRUE(texts[0].Font.Style.Contains(fsBold));
    EXPECT_EQ(texts[0].Origin.X, b.Report().Printer()->PrinterPixelX(127 + 621.8L));
    EXPECT_EQ(texts[0].Origin.Y, b.Report().Printer()->PrinterPixelY(127 + 26.5L));
}

TEST_F(LabelTest, TextBeyondTheBoxIsCutWithoutAutoStretch)
{
    TRlLabel& l = MonoLabel("1\r\n2\r\n3");
    // Room for one and a half lines. The second line would fit partly and must be dropped
    // entirely, so "1" is the one text printed.
    l.SetSize({0, 0, 500, l.LineHeight() * 1.5L});
    TRlBand& next = b.AddBand(rbDetail, 100);
    TProbePrintable& probe = b.AddProbe(next, {0, 0, 10, 10});
    ExportReport(b.Report(), FilterClassOf<TRecordingFilter>(), "x");
    const auto texts = FilterLog().Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, "1");
    EXPECT_DOUBLE_EQ(double(band.Growth()), 0.0);
    // The export prints the probe in the preview and again in the pass, so the last step is taken.
    // The following band starts at 127 + 600 = 727, as if the label had held one line.
    EXPECT_EQ(probe.Steps.back().OffsetY, 127 + 600);
    // Cut text counts as finished. Otherwise the band would be printed again on further pages for
    // the lines that did not fit.
    EXPECT_TRUE(l.PrintComplete());
}

TEST_F(LabelTest, AutoStretchGrowsTheBandToHoldEveryLine)
{
    TRlLabel& l = MonoLabel("1\r\n2\r\n3\r\n4");
    const long double lh = l.LineHeight();
    l.SetSize({0, 100, 500, lh});
    l.SetAutoStretch(true);
    // The band ends exactly with the label's single line, leaving no spare height. The three
    // further lines must therefore all come from growth, which is checked as 3 * lh.
    band.SetHeight(100 + lh);
    TRlBand& next = b.AddBand(rbDetail, 100);
    TProbePrintable& probe = b.AddProbe(next, {0, 0, 10, 10});
    ExportReport(b.Report(), FilterClassOf<TRecordingFilter>(), "x");
    const auto texts = FilterLog().Texts();
    ASSERT_EQ(texts.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(double(texts[i].Y), double(127 + 100 + i * lh));
    EXPECT_NEAR(double(band.Growth()), double(3 * lh), 1e-9);
    // The next band starts below the grown band (positions are whole 0.1 mm).
    EXPECT_EQ(probe.Steps.back().OffsetY, int(std::lround(double(127 + 100 + 4 * lh))));
}

TEST_F(LabelTest, AutoStretchedTextContinuesOnTheNextPageWithoutRepeating)
{
    AnsiString text;
    const int n = 150;
    for (int i = 1; i <= n; ++i)
        text += "line " + std::to_string(i) + (i < n ? "\r\n" : "");
    // Added after the fixture's detail band, yet printed above it, so the detail starts at 127 +
    // 100 = 227 on every page.
    b.AddBand(rbPageHeader, 100);
    TRlLabel& l = MonoLabel(text);
    const long double lh = l.LineHeight();
    // Label and band are one line high, so all other lines depend on stretching, up to the end of
    // the page, and then on continuation.
    l.SetSize({0, 0, 500, lh});
    l.SetAutoStretch(true);
    band.SetHeight(lh);
    ExportReport(b.Report(), FilterClassOf<TRecordingFilter>(), "x");

    const auto texts = FilterLog().Texts();
    ASSERT_EQ(int(texts.size()), n);
    int page = 1;
    int firstOfPage = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(texts[i].Text, "line " + std::to_string(i + 1));
        // A change of page must go to the next number, without a gap. The index of the first line
        // there becomes the new origin for the positions that follow.
        if (texts[i].PageNo != page) {
            EXPECT_EQ(texts[i].PageNo, page + 1);
            page = texts[i].PageNo;
            firstOfPage = i;
            // A continued band starts right below the page header.
            EXPECT_DOUBLE_EQ(double(texts[i].Y), 227.0);
        }
        EXPECT_DOUBLE_EQ(double(texts[i].Y), double(227 + (i - firstOfPage) * lh));
        // No line may reach into the bottom margin, which begins at 2970 - 127 = 2843. The small
        // addition absorbs floating-point error.
        EXPECT_LE(texts[i].Y + lh, 2970 - 127 + 1e-9);
    }
    // Without this the test would also pass if all lines landed on page 1 and nothing was ever
    // continued.
    EXPECT_GE(page, 2);
    EXPECT_TRUE(l.PrintComplete());
}

// --- Expressions -------------------------------------------------------------------------

TEST(ExpressionText, ConcatenatesLiteralsAndFields)
{
    TReportBuilder b;
    TRlMemoryDataSet data({"Referencia", "Marca"});
    data.AppendRecord({"A-1", "Velmara"});
    b.Report().SetDataSet(&data);
    TRlBand& detail = b.AddBand(rbDetail, 100);
    auto* e = new TRlExpr(&b.Root());
    // The expression finds its fields through the band's report, so it needs a parent there.
    // Text() can then be called directly, without generating a page.
    e->SetParent(&detail);
    // A doubled quote inside a literal stands for one quote, and a bare number is joined as text,
    // so 'a' + 12 gives "a12". A field the data set does not have yields an empty text, not an
    // error.
    struct Case {
        const char* expression;
        const char* value;
    } const cases[] = {
        {"", ""},
        {"'Ref. ' + Referencia", "Ref. A-1"},
        {"Referencia+' / '+Marca", "A-1 / Velmara"},
        {"'it''s'", "it's"},
        {"Unknown", ""},
        {"  'a'  +  12 ", "a12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        e->SetExpression(c.expression);
        EXPECT_EQ(e->Text(), c.value);
    }
}

TEST(ExpressionText, MalformedExpressionsRaiseNamingThePosition)
{
    // Has neither parent nor data, so the errors must come from parsing alone.
    TRlExpr e;
    // In order: a literal that is not closed, a missing right operand, two operands without an
    // operator, a missing left operand, an operator other than plus, and a character that starts
    // no operand.
    const char* bad[] = {"'open", "'a' +", "'a' 'b'", "+ 'a'", "'a' - 'b'", "#"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Outside the try block, because setting a malformed expression must not raise; the error
        // belongs to Text().
        e.SetExpression(text);
        try {
            e.Text();
            // Records the failure and goes on, so one expression that is wrongly accepted does not
            // hide the results for the others.
            ADD_FAILURE() << "no error";
        } catch (const EParserError& err) {
            EXPECT_NE(err.Message().find("position"), std::string::npos) << err.Message();
        }
    }
}

namespace {

// Generates the report and describes each text on page 1 with its position and font. Including
// these makes a change of font name or size visible even where the lines break at the same places.
std::vector<std::string> PrintedTexts(TRlCustomReport& report)
{
    report.Prepare();
    std::vector<std::string> texts;
    for (const auto& r : report.Printer()->PageMetafile(1)->Records())
        if (auto* t = std::get_if<TMetaText>(&r))
            texts.push_back(t->Text + " @" + std::to_string(t->Origin.X) + "," + std::to_string(t->Origin.Y) + " " +
                            t->Font.Name + " " + std::to_string(t->Font.Height));
    return texts;
}

}  // namespace

// A label keeps the lines it laid out for the next print of the same text; whatever the
// layout depends on, changed in between, lays it out afresh.
TEST(LabelLayout, APrintAfterAChangeLaysOutAsAFreshLabelDoes)
{
    const AnsiString text = "Caneca de cerâmica esmaltada com alça larga, linha Águas Claras";
    struct Case {
        const char* Name;
        std::function<void(TRlLabel&)> Change;
    };
    // Each entry alters one thing the layout depends on. "nothing" is the control case, in which
    // reusing the kept lines is right.
    const Case cases[] = {
        {"nothing", [](TRlLabel&) {}},
        {"the caption", [](TRlLabel& l) { l.SetCaption("Outra descrição, bem mais curta"); }},
        {"the width", [](TRlLabel& l) { l.SetSize({0, 0, 700, 300}); }},
        {"the font size", [](TRlLabel& l) { l.Font().SetSize(14); }},
        {"the font style", [](TRlLabel& l) { l.Font().SetStyle({fsBold}); }},
        {"the font name", [](TRlLabel& l) { l.Font().SetName("Times New Roman"); }},
        {"word wrap", [](TRlLabel& l) { l.SetWordWrap(false); }},
        {"auto size", [](TRlLabel& l) { l.SetAutoSize(true); }},
    };
    // Sets up the label identically in both reports, so the one difference between them is whether
    // it was printed before the change. The returned reference is valid while the builder passed
    // in exists.
    auto make = [&](TReportBuilder& b) -> TRlLabel& {
        TRlBand& band = b.AddBand(rbDetail, 600);
        TRlLabel& l = b.AddLabel(band, text, {0, 0, 400, 300});
        l.SetWordWrap(true);
        l.SetAutoStretch(true);
        return l;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TReportBuilder reused;
        TRlLabel& label = make(reused);
        // This first print makes the label keep its lines. Without it the later print would have
        // nothing outdated to reuse and the comparison would be empty.
        const std::vector<std::string> before = PrintedTexts(reused.Report());
        // More than one line shows that the text really wraps at 400, so changes to width, font or
        // wrapping have an effect to detect.
        ASSERT_GT(before.size(), 1u);
        c.Change(label);
        TReportBuilder fresh;
        c.Change(make(fresh));
        // Compares the second print of the used label with the first print of one changed before
        // any layout. Lines kept from the old caption, width or font would differ here.
        EXPECT_EQ(PrintedTexts(reused.Report()), PrintedTexts(fresh.Report()));
    }
}
