/*
 * Checks which pixels the canvas touches when it draws shapes, lines, text and pictures, mostly by
 * drawing on a small white bitmap and then reading it back. Inked counts the changed pixels in an
 * area, which shows both that something was drawn and that nothing spilled outside; single pixels
 * pin down the edges. Reading closes the bitmap's painter and later drawing opens the canvas
 * again, so tests may mix the two. Two tests use a canvas without a bitmap: one on a painter of
 * the caller, one with no surface.
 */
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// Pixels that are not white.
int Inked(const TBitmap& b, const TRect& r)
{
    // Right and bottom are excluded, as in the drawing calls. The area must stay inside the
    // bitmap: a pixel outside reads as clNone, which is not white and would be counted.
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (b.Pixel(x, y) != clWhite)
                ++n;
    return n;
}

}  // namespace

TEST(Canvas, RectangleExcludesRightAndBottomEdges)
{
    TBitmap b(20, 20);
    b.Canvas().Pen().SetColor(clBlack);
    b.Canvas().Brush().SetColor(clRed);
    // Covers columns 2 to 9 and rows 3 to 7, outline included.
    b.Canvas().Rectangle(2, 3, 10, 8);
    EXPECT_EQ(b.Pixel(2, 3), clBlack);   // outline
    EXPECT_EQ(b.Pixel(9, 7), clBlack);   // last outline pixel
    EXPECT_EQ(b.Pixel(10, 7), clWhite);  // right edge excluded
    EXPECT_EQ(b.Pixel(9, 8), clWhite);   // bottom edge excluded
    EXPECT_EQ(b.Pixel(5, 5), clRed);     // filled
}

TEST(Canvas, WidePenStaysInsideTheRectangle)
{
    TBitmap b(20, 20);
    b.Canvas().Pen().SetWidth(3);
    b.Canvas().Brush().SetStyle(bsClear);
    // The three pixels of pen width go inwards, over columns 5, 6 and 7. A pen centred on the edge
    // would also ink column 4.
    b.Canvas().Rectangle(5, 5, 15, 15);
    EXPECT_EQ(Inked(b, Rect(0, 0, 20, 5)), 0);
    EXPECT_EQ(Inked(b, Rect(15, 0, 20, 20)), 0);
    EXPECT_EQ(b.Pixel(7, 7), clBlack);
    EXPECT_EQ(b.Pixel(8, 8), clWhite);
}

TEST(Canvas, FillRectUsesTheBrushOnly)
{
    TBitmap b(10, 10);
    b.Canvas().Brush().SetColor(clBlue);
    b.Canvas().FillRect(Rect(1, 1, 4, 4));
    // Nine is 3 x 3 pixels with no outline around them. The count must stay the same after the
    // second fill, because a clear brush paints nothing.
    EXPECT_EQ(Inked(b, Rect(0, 0, 10, 10)), 9);
    b.Canvas().Brush().SetStyle(bsClear);
    b.Canvas().FillRect(Rect(5, 5, 9, 9));
    EXPECT_EQ(Inked(b, Rect(0, 0, 10, 10)), 9);
}

TEST(Canvas, LineToLeavesTheEndPointAndMovesThePen)
{
    TBitmap b(10, 10);
    b.Canvas().MoveTo(1, 2);
    b.Canvas().LineTo(6, 2);
    // Columns 1 to 5 are inked. The end point stays free but becomes the pen position, so a
    // following LineTo would start by drawing it.
    EXPECT_EQ(Inked(b, Rect(0, 0, 10, 10)), 5);
    EXPECT_EQ(b.Pixel(5, 2), clBlack);
    EXPECT_EQ(b.Pixel(6, 2), clWhite);
    EXPECT_EQ(b.Canvas().PenPos(), Point(6, 2));
}

TEST(Canvas, TextOutPutsTheCellTopLeftAtThePoint)
{
    TBitmap b(80, 30);
    TCanvas& c = b.Canvas();
    c.Font().SetName("Arial");
    c.Font().SetSize(10);
    c.Brush().SetStyle(bsClear);
    c.TextOut(10, 5, "Total");
    EXPECT_EQ(Inked(b, Rect(0, 0, 80, 5)), 0);
    EXPECT_EQ(Inked(b, Rect(0, 0, 10, 30)), 0);
    // The text is 27 pixels wide; one more column is allowed for a glyph that reaches past its
    // cell.
    EXPECT_EQ(Inked(b, Rect(10 + 27 + 1, 0, 80, 30)), 0);
    EXPECT_GT(Inked(b, Rect(10, 5, 37, 20)), 20);
    // The pen moves to the right end of the text, 10 + 27, and stays at the top of the cell.
    EXPECT_EQ(c.PenPos(), Point(37, 5));
}

TEST(Canvas, OpaqueTextFillsItsCellWithTheBrush)
{
    TBitmap b(80, 30);
    TCanvas& c = b.Canvas();
    c.Font().SetName("Arial");
    c.Font().SetSize(10);
    c.Brush().SetColor(clYellow);
    c.TextOut(10, 5, "Total");
    EXPECT_EQ(b.Pixel(10, 5), clYellow);
    // The cell is 27 x 15, so (36, 19) is its last pixel and column 37 is already outside.
    EXPECT_EQ(b.Pixel(36, 19), clYellow);
    EXPECT_EQ(b.Pixel(37, 5), clWhite);
}

TEST(Canvas, TextRectClipsToItsRectangle)
{
    TBitmap b(80, 30);
    TCanvas& c = b.Canvas();
    c.Font().SetName("Arial");
    c.Font().SetSize(10);
    c.Brush().SetStyle(bsClear);
    c.TextRect(Rect(10, 5, 20, 20), 10, 5, "Total");
    EXPECT_GT(Inked(b, Rect(10, 5, 20, 20)), 0);
    EXPECT_EQ(Inked(b, Rect(20, 0, 80, 30)), 0);
}

TEST(Canvas, DrawPutsGraphicsUnscaledAndStretchDrawScales)
{
    TBitmap pic(4, 3);
    pic.Canvas().Brush().SetColor(clRed);
    pic.Canvas().FillRect(Rect(0, 0, 4, 3));
    TBitmap b(20, 20);
    b.Canvas().Draw(-1, 2, pic);  // cut off on the left
    // At x = -1 the first of the four columns is lost, leaving 3 x 3 pixels.
    EXPECT_EQ(Inked(b, Rect(0, 0, 20, 20)), 3 * 3);
    b.Canvas().StretchDraw(Rect(10, 10, 18, 16), pic);
    EXPECT_EQ(Inked(b, Rect(10, 10, 20, 20)), 8 * 6);
}

TEST(Canvas, PainterCanvasDrawsOnAForeignDevice)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas c(&painter);
    c.Brush().SetColor(clLime);
    c.FillRect(Rect(0, 0, 2, 2));
    // The painter belongs to the caller, who ends it before reading the image.
    painter.end();
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
}

TEST(Canvas, WithoutSurfaceDrawsNothingButMeasures)
{
    TCanvas c;
    c.Font().SetName("Arial");
    c.Font().SetSize(10);
    c.Rectangle(0, 0, 5, 5);
    EXPECT_EQ(c.TextWidth("Total"), 27);
    EXPECT_EQ(c.TextHeight("Total"), 15);
}

TEST(Canvas, DrawingThenReadingThenDrawingAgainKeepsBoth)
{
    TBitmap b(10, 10);
    b.Canvas().Brush().SetColor(clRed);
    b.Canvas().FillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(b.Pixel(0, 0), clRed);  // closes the painter
    // The brush colour is not set again: it has to outlast the closing of the painter.
    b.Canvas().FillRect(Rect(5, 5, 7, 7));
    EXPECT_EQ(b.Pixel(6, 6), clRed);
    EXPECT_EQ(b.Pixel(0, 0), clRed);
    TBitmap copy = b;
    b.Canvas().FillRect(Rect(8, 8, 9, 9));
    EXPECT_EQ(copy.Pixel(8, 8), clWhite);  // a copy does not see later drawing
}

// Qt's own line rasteriser dropped the first point instead of the last on lines drawn
// right to left or bottom to top.
TEST(Canvas, DiagonalAndReverseLinesAlsoLeaveTheEndPoint)
{
    // Without the end point, a line inks as many pixels as the longer of its two distances: 5 for
    // (1, 1) to (6, 6), 7 for (3, 8) to (3, 1).
    struct Case {
        TPoint From, To;
        int Pixels;
    } cases[] = {
        {{1, 1}, {6, 6}, 5}, {{6, 6}, {1, 1}, 5}, {{7, 2}, {2, 2}, 5}, {{3, 8}, {3, 1}, 7},
    };
    for (const auto& c : cases) {
        TBitmap b(10, 10);
        b.Canvas().MoveTo(c.From.X, c.From.Y);
        b.Canvas().LineTo(c.To.X, c.To.Y);
        EXPECT_EQ(Inked(b, Rect(0, 0, 10, 10)), c.Pixels);
        EXPECT_EQ(b.Pixel(c.From.X, c.From.Y), clBlack);
        EXPECT_EQ(b.Pixel(c.To.X, c.To.Y), clWhite);
    }
}

TEST(Canvas, OnlyASolidBrushPaintsBehindText)
{
    for (TBrushStyle style : {bsClear, bsCross, bsHorizontal}) {
        TBitmap b(80, 30);
        TCanvas& c = b.Canvas();
        c.Font().SetName("Arial");
        c.Font().SetSize(10);
        c.Brush().SetColor(clYellow);
        c.Brush().SetStyle(style);
        c.TextOut(10, 5, "Total");
        // The corner of the cell has no glyph ink; with a solid brush the same pixel turns yellow.
        EXPECT_EQ(b.Pixel(10, 5), clWhite) << int(style);
    }
}
