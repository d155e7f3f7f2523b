/*
 * Converts rectangles from 0.1 mm to the printer's pixels and paints fills and frame sides with
 * them. Both painters go through PixelRect, so a fill and a frame given the same bounds cover the
 * same pixels. They change the canvas's brush or pen and leave it changed.
 */
#include "report/paint.h"

#include "graphics/canvas.h"
#include "report/frame.h"
#include "report/printer.h"

TRect PixelRect(const TRlPrinter& printer, const TRlBounds& r)
{
    // Each edge is converted from its own position, not from a rounded width, so rectangles that
    // share an edge also share it in pixels.
    return Rect(printer.PrinterPixelX(r.Left), printer.PrinterPixelY(r.Top),
                printer.PrinterPixelX(r.Left + r.Width), printer.PrinterPixelY(r.Top + r.Height));
}

void PaintFill(TCanvas& canvas, const TRlPrinter& printer, const TRlBounds& r, TColor color)
{
    const TRect px = PixelRect(printer, r);
    if (px.IsEmpty())
        return;
    canvas.Brush().SetColor(color);
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(px);
}

void PaintFrame(TCanvas& canvas, const TRlPrinter& printer, const TRlFrame& frame, const TRlBounds& r)
{
    if (!frame.DrawsAnySide() || frame.Width() <= 0 || frame.Style() == psClear)
        return;
    const TRect px = PixelRect(printer, r);
    canvas.Pen().SetColor(frame.Color());
    canvas.Pen().SetWidth(frame.Width());
    canvas.Pen().SetStyle(frame.Style());
    // Sides lie inside the rectangle: the bottom and right ones on its last pixel row and
    // column. LineTo leaves its end point out, so lines run one pixel past the corner.
    const int right = px.Right > px.Left ? px.Right - 1 : px.Left;
    const int bottom = px.Bottom > px.Top ? px.Bottom - 1 : px.Top;
    if (frame.DrawTop()) {
        canvas.MoveTo(px.Left, px.Top);
        // With Left 10 and Right 20 the last column is 19, and a line to 20 ends on it.
        canvas.LineTo(right + 1, px.Top);
    }
    if (frame.DrawBottom()) {
        canvas.MoveTo(px.Left, bottom);
        canvas.LineTo(right + 1, bottom);
    }
    if (frame.DrawLeft()) {
        canvas.MoveTo(px.Left, px.Top);
        canvas.LineTo(px.Left, bottom + 1);
    }
    if (frame.DrawRight()) {
        canvas.MoveTo(right, px.Top);
        canvas.LineTo(right, bottom + 1);
    }
}
