/*
 * Carries out drawing calls by passing the current font, pen and brush settings to paint functions
 * along with a painter. The painter is requested anew for each call through AcquirePainter, which
 * a derived canvas can override, and without one nothing is painted. The pen position links the
 * calls: LineTo starts from it, and MoveTo, LineTo and TextOut move it whether or not there is a
 * painter.
 */
#include "graphics/canvas.h"

#include "graphics/graphic.h"
#include "graphics/metafile.h"
#include "graphics/paint_ops.h"

#include <QPainter>

TCanvas::TCanvas() = default;

TCanvas::TCanvas(QPainter* painter) : painter_(painter) {}

TCanvas::~TCanvas() = default;

QPainter* TCanvas::Painter()
{
    return AcquirePainter();
}

void TCanvas::FillRect(const TRect& rect)
{
    if (QPainter* p = Painter())
        PaintFillRect(*p, rect, MetaBrushOf(brush_));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (QPainter* p = Painter())
        PaintRectangle(*p, Rect(x1, y1, x2, y2), MetaPenOf(pen_), MetaBrushOf(brush_));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (QPainter* p = Painter())
        PaintEllipse(*p, Rect(x1, y1, x2, y2), MetaPenOf(pen_), MetaBrushOf(brush_));
}

void TCanvas::MoveTo(int x, int y)
{
    penPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    if (QPainter* p = Painter())
        PaintLine(*p, penPos_, {x, y}, MetaPenOf(pen_));
    // Must follow the painting, which still needs the old position as the start of the line.
    penPos_ = {x, y};
}

namespace {

TMetaText TextRecordOf(const TCanvas& canvas, int x, int y, const AnsiString& text)
{
    TMetaText t;
    t.Origin = {x, y};
    t.Text = text;
    t.Font = MetaFontOf(canvas.Font());
    t.Color = canvas.Font().Color();
    t.Opaque = canvas.Brush().Style() == bsSolid;
    t.BackColor = canvas.Brush().Color();
    return t;
}

}  // namespace

void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    if (QPainter* p = Painter())
        PaintText(*p, TextRecordOf(*this, x, y, text));
    penPos_ = {x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text)
{
    if (QPainter* p = Painter()) {
        TMetaText t = TextRecordOf(*this, x, y, text);
        t.Clipped = true;
        t.Clip = rect;
        PaintText(*p, t);
    }
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic)
{
    // Goes through the virtual StretchDraw, so a canvas that overrides that one receives these
    // calls too.
    StretchDraw(Bounds(x, y, graphic.Width(), graphic.Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic)
{
    if (QPainter* p = Painter(); p && !graphic.Empty())
        graphic.Paint(*p, rect);
}

void TCanvas::StretchDraw(const TRect& rect, const std::shared_ptr<const TGraphic>& graphic)
{
    if (graphic)
        StretchDraw(rect, *graphic);
}

TSize TCanvas::TextExtent(const AnsiString& text) const
{
    // The leading :: is needed because the member of the same name hides the free function.
    return ::TextExtent(font_, text);
}
