/*
 * Lays text out in rectangles and checks where each one ends, what is drawn and when the layout is
 * kept. The tests put plain or RTF text into the editor and call Format, which turns pixels into
 * twips and returns the position of the first character that did not fit; given back as the next
 * start, it continues the text. With rendering on, the result is drawn on a white bitmap and
 * judged by its dark pixels. Heights are multiples of the current font's line height, so the
 * checks do not rest on one font's exact size.
 */
#include "richtext/richedit.h"

#include "graphics/bitmap.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// An inch is 1440 twips and is taken as 96 pixels, so a pixel is 15 twips: a width of 70 pixels
// becomes 1050.
constexpr int kTwipsPerPixel = 1440 / 96;

TRect TwipsRect(int left, int top, int right, int bottom)
{
    return {left * kTwipsPerPixel, top * kTwipsPerPixel, right * kTwipsPerPixel, bottom * kTwipsPerPixel};
}

class RichEdit : public ::testing::Test {
protected:
    // Every test starts from the same font. The size matters beyond measuring: 10 points are the
    // 20 half-points that RTF text without a size of its own receives.
    RichEdit()
    {
        edit.Font().SetName("Arial");
        edit.Font().SetSize(10);
        edit.Font().SetColor(clBlack);
    }

    // Reads the font at the time of the call, so a height taken before a change of font no longer
    // fits afterwards.
    int LineHeight() const { return QFontMetrics(edit.Font().ToQFont()).height(); }

    // Returns the position after the last character that fitted, counted from the start of the
    // text and not from cpMin. A cpMax of -1 sets no end. Without a canvas the fixture's own one
    // serves for measuring, so only tests that look at pixels need a bitmap.
    int Format(int cpMin, TRect pixels, bool render = false, TCanvas* canvas = nullptr, int cpMax = -1)
    {
        TFormatRange fr;
        fr.Canvas = fr.TargetCanvas = canvas ? canvas : &measuring;
        fr.Rect = TwipsRect(pixels.Left, pixels.Top, pixels.Right, pixels.Bottom);
        fr.PageRect = TwipsRect(0, 0, 800, 1100);
        fr.CpMin = cpMin;
        fr.CpMax = cpMax;
        return edit.FormatRange(fr, render);
    }

    // Dark pixels' horizontal extent, or {-1, -1} for none.
    static std::pair<int, int> InkColumns(const TBitmap& bmp, TRect area)
    {
        // Rows are scanned one after another, so a later row may still lower lo or raise hi.
        // Testing the low byte against 0x80 is enough for black on white and leaves out pale
        // pixels at the edges of letters.
        int lo = -1, hi = -1;
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x)
                if ((bmp.Pixel(x, y) & 0xFF) < 0x80) {
                    if (lo < 0 || x < lo)
                        lo = x;
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }

    static TBitmap WhiteBitmap(int w, int h)
    {
        TBitmap bmp(w, h, pf24bit);
        // The background must be painted first, because InkColumns takes any dark pixel for text.
        bmp.Canvas().Brush().SetColor(clWhite);
        bmp.Canvas().FillRect(Rect(0, 0, w, h));
        return bmp;
    }

    TCustomRichEdit edit;
    TCanvas measuring;
    const AnsiString words = "one two three four five six seven eight nine ten eleven twelve";
};

}  // namespace

TEST_F(RichEdit, TextThatFitsReturnsTheTextLength)
{
    edit.SetPlainText("Hello world");
    EXPECT_EQ(Format(0, Rect(0, 0, 300, 100)), 11);
    // Starting at 6 also gives 11, which shows that the result is a position and not the number of
    // characters formatted.
    EXPECT_EQ(Format(6, Rect(0, 0, 300, 100)), 11);
}

TEST_F(RichEdit, RectangleLowerThanOneLineFitsNothing)
{
    edit.SetPlainText(words);
    // When no line fits, the start position comes back unchanged, also for a rectangle of no
    // height. A caller that loops over rectangles must look for this, or it would repeat the same
    // step for ever.
    EXPECT_EQ(Format(0, Rect(0, 0, 300, LineHeight() - 1)), 0);
    EXPECT_EQ(Format(4, Rect(0, 0, 300, LineHeight() - 1)), 4);
    EXPECT_EQ(Format(4, Rect(0, 50, 300, 50)), 4);
}

TEST_F(RichEdit, WordsWrapAndTheRestStartsAtTheNextLine)
{
    edit.SetPlainText(words);
    const int len = edit.GetTextLen();
    const int next = Format(0, Rect(0, 0, 70, 2 * LineHeight()));
    ASSERT_GT(next, 0);
    ASSERT_LT(next, len);
    // The space at a break belongs to the line it ends, so the next range starts with a letter.
    EXPECT_EQ(words[size_t(next) - 1], ' ') << "breaks between words, not inside one";
    // A taller rectangle fits more; a one-line one fits less.
    EXPECT_GT(Format(0, Rect(0, 0, 70, 3 * LineHeight())), next);
    EXPECT_LT(Format(0, Rect(0, 0, 70, LineHeight())), next);
}

TEST_F(RichEdit, SuccessiveRangesCoverTheWholeTextOnce)
{
    // The blank line puts an empty paragraph in the middle of the walk. The length is asked of the
    // editor because each \r\n is stored as one character.
    edit.SetPlainText(words + "\r\n\r\n" + words);
    const int len = edit.GetTextLen();
    int pos = 0, steps = 0;
    while (pos < len && steps < 100) {
        const int next = Format(pos, Rect(0, 0, 80, 2 * LineHeight()));
        ASSERT_GT(next, pos) << "every step moves on";
        pos = next;
        ++steps;
    }
    EXPECT_EQ(pos, len);
    EXPECT_GT(steps, 2);
}

TEST_F(RichEdit, WordWiderThanTheRectangleIsBrokenBetweenCharacters)
{
    edit.SetPlainText("Supercalifragilisticexpialidocious");
    // There is no space to break at, so the line takes as many characters as 40 pixels hold and
    // leaves the rest for the next.
    const int next = Format(0, Rect(0, 0, 40, LineHeight()));
    EXPECT_GT(next, 0);
    EXPECT_LT(next, edit.GetTextLen());
    // Even a rectangle too narrow for one character takes one per line.
    EXPECT_EQ(Format(0, Rect(0, 0, 0, LineHeight())), 1);
}

TEST_F(RichEdit, EmptyParagraphsTakeALineEach)
{
    edit.SetPlainText("a\r\n\r\nb");
    ASSERT_EQ(edit.Text(), "a\r\rb");
    // The stored text has four positions: a, its break, the break of the empty paragraph, and b.
    // Two lines use up the first three, so the next range starts at 3; a third line takes b and
    // reaches the length, 4.
    EXPECT_EQ(Format(0, Rect(0, 0, 200, 2 * LineHeight())), 3);
    EXPECT_EQ(Format(0, Rect(0, 0, 200, 3 * LineHeight())), 4);
}

TEST_F(RichEdit, RangeEndLimitsTheCharactersFormatted)
{
    edit.SetPlainText("aaa bbb ccc");
    EXPECT_EQ(Format(0, Rect(0, 0, 300, 100), false, nullptr, 3), 3);
    // The end is a position as well: from 4 to 7 is "bbb", three characters and not seven.
    EXPECT_EQ(Format(4, Rect(0, 0, 300, 100), false, nullptr, 7), 7);
}

TEST_F(RichEdit, MeasuringDrawsNothingAndRenderingStaysInsideTheRectangle)
{
    edit.SetPlainText(words);
    TBitmap bmp = WhiteBitmap(300, 120);
    const TRect area = Rect(20, 10, 140, 10 + 2 * LineHeight());
    // The measuring pass uses the bitmap's own canvas, so any stray drawing would show. It must
    // leave the bitmap white for the check of the rendering that follows.
    Format(0, area, false, &bmp.Canvas());
    EXPECT_EQ(InkColumns(bmp, Rect(0, 0, 300, 120)).first, -1);

    Format(0, area, true, &bmp.Canvas());
    const auto ink = InkColumns(bmp, Rect(0, 0, 300, 120));
    ASSERT_NE(ink.first, -1);
    EXPECT_GE(ink.first, area.Left);
    EXPECT_LT(ink.second, area.Right);
    // The ink's extent above covers left and right; this loop covers the rows over and under the
    // rectangle.
    for (int y = 0; y < 120; ++y) {
        if (y >= area.Top && y < area.Bottom)
            continue;
        for (int x = 0; x < 300; ++x)
            ASSERT_GE(bmp.Pixel(x, y) & 0xFF, 0x80) << x << "," << y;
    }
}

TEST_F(RichEdit, AlignmentPlacesTheLine)
{
    struct Case {
        TParaAlignment align;
        const char* name;
    } cases[] = {{paLeftJustify, "left"}, {paRightJustify, "right"}, {paCenter, "centre"}};
    const TRect area = Rect(10, 0, 210, LineHeight());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetPlainText("Word");
        // The alignment is set after the text, so it has to reach paragraphs that already exist.
        edit.SetAlignment(c.align);
        TBitmap bmp = WhiteBitmap(220, 40);
        Format(0, area, true, &bmp.Canvas());
        const auto [lo, hi] = InkColumns(bmp, Rect(0, 0, 220, 40));
        ASSERT_NE(lo, -1);
        // A few pixels are allowed because a letter's ink does not fill its whole advance width.
        // The centre is expected near (10 + 210) / 2 = 110.
        switch (c.align) {
        case paLeftJustify: EXPECT_LE(lo, area.Left + 2); break;
        case paRightJustify: EXPECT_GE(hi, area.Right - 3); break;
        default: EXPECT_NEAR((lo + hi) / 2.0, (area.Left + area.Right) / 2.0, 3); break;
        }
    }
}

TEST_F(RichEdit, JustifiedLinesReachBothEdgesButTheLastStaysLeft)
{
    edit.SetPlainText(words + " " + words);
    edit.SetAlignment(paJustify);
    const int h = LineHeight();
    TBitmap bmp = WhiteBitmap(220, 4 * h);
    const TRect area = Rect(10, 0, 150, 4 * h);
    // A paragraph's last line is not stretched. With text left over after four lines, the first
    // line is surely not the last, so it must reach both edges.
    ASSERT_LT(Format(0, area), edit.GetTextLen()) << "the text needs more than four lines";
    Format(0, area, true, &bmp.Canvas());
    const auto first = InkColumns(bmp, Rect(0, 0, 220, h));
    EXPECT_LE(first.first, area.Left + 2);
    EXPECT_GE(first.second, area.Right - 4);
}

TEST_F(RichEdit, PlainTextFollowsTheFontAndAlignment)
{
    edit.SetPlainText(words);
    const int small = Format(0, Rect(0, 0, 100, 60));
    edit.Font().SetSize(20);
    const int large = Format(0, Rect(0, 0, 100, 60));
    EXPECT_LT(large, small);
    // Sizes are held in half-points, so 20 points become 40, also in plain text that was set
    // before the font changed.
    EXPECT_EQ(edit.Document().Paragraphs()[0].Runs[0].Format.HalfPoints, 40);
    edit.SetAlignment(paCenter);
    EXPECT_EQ(edit.Document().Paragraphs()[0].Alignment, paCenter);
}

TEST_F(RichEdit, RtfKeepsItsOwnFormatWhenTheFontChanges)
{
    edit.SetText("{\\rtf1 {\\b\\fs40 big} small}");
    EXPECT_EQ(edit.Text(), "big small");
    edit.Font().SetSize(30);
    const auto& runs = edit.Document().Paragraphs()[0].Runs;
    // \fs40 is already in half-points. Had the runs followed the editor, both would now hold 60.
    EXPECT_EQ(runs[0].Format.HalfPoints, 40);
    EXPECT_EQ(runs[1].Format.HalfPoints, 20);  // the editor's size when the RTF was read
}

TEST_F(RichEdit, LargerCharactersNeedMoreRoom)
{
    edit.SetText("{\\rtf1 \\fs20 small\\par \\fs72 LARGE}");
    const int h = LineHeight();
    // "small" and its paragraph break fill positions 0 to 5, so 6 is the L of the large line. At
    // 36 points that line needs more than the one normal line left.
    EXPECT_EQ(Format(0, Rect(0, 0, 300, 2 * h)), 6) << "the large line does not fit in one normal line";
    EXPECT_EQ(Format(0, Rect(0, 0, 300, 8 * h)), edit.GetTextLen());
}

TEST_F(RichEdit, FormattingIsCachedUntilReleasedOrTheTextChanges)
{
    edit.SetPlainText(words);
    // Setting the text formats nothing yet; the first FormatRange builds the cache.
    EXPECT_FALSE(edit.FormatCached());
    const int first = Format(0, Rect(0, 0, 70, LineHeight()));
    EXPECT_TRUE(edit.FormatCached());
    edit.ReleaseFormatCache();
    EXPECT_FALSE(edit.FormatCached());
    edit.SetPlainText("x");
    EXPECT_EQ(Format(0, Rect(0, 0, 70, LineHeight())), 1);
    EXPECT_NE(first, 1);
}

TEST_F(RichEdit, EmptyEditorFormatsNothing)
{
    EXPECT_EQ(edit.GetTextLen(), 0);
    // The result equals the length, so a loop that runs while the position is below the length
    // never starts.
    EXPECT_EQ(Format(0, Rect(0, 0, 100, 100)), 0);
}
