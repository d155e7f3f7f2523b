#pragma once
// TCanvas: the class library's drawing surface. Drawing calls are virtual so that the one
// code path that draws a page can paint on a bitmap, a printer or a widget (over a
// QPainter) or record into a metafile (TMetafileCanvas).
//
// Classic semantics: Rectangle and Ellipse exclude the right and bottom edges and are
// outlined with the pen inside and filled with the brush; FillRect fills with the brush
// only; LineTo draws from the pen position and leaves the end point unpainted; TextOut
// puts the top-left of the text cell at (x, y), in the font's colour, on the brush colour
// when the brush is solid (clear and hatched brushes leave the background), and moves the
// pen position to the end of the text.
#include "base/ansistring.h"
#include "base/persistent.h"
#include "graphics/font.h"
#include "graphics/pen.h"
#include "graphics/types.h"

#include <memory>

class QPainter;
class TGraphic;

class TCanvas : public TPersistent {
public:
    // A canvas without a surface: drawing does nothing, measuring works.
    TCanvas();
    // Draws on a painter that the caller owns and keeps active.
    explicit TCanvas(QPainter* painter);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    AnsiString ClassName() const override { return "TCanvas"; }

    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    TPen& Pen() { return pen_; }
    const TPen& Pen() const { return pen_; }
    TBrush& Brush() { return brush_; }
    const TBrush& Brush() const { return brush_; }
    TPoint PenPos() const { return penPos_; }
    void SetPenPos(TPoint p) { penPos_ = p; }

    virtual void FillRect(const TRect& rect);
    virtual void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    virtual void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y);
    virtual void TextOut(int x, int y, const AnsiString& text);
    // TextOut at (x, y) clipped to `rect`; the brush fills `rect` first unless bsClear.
    virtual void TextRect(const TRect& rect, int x, int y, const AnsiString& text);
    // The graphic at its own size with its top-left corner at (x, y).
    virtual void Draw(int x, int y, const TGraphic& graphic);
    virtual void StretchDraw(const TRect& rect, const TGraphic& graphic);
    // The same, for a picture drawn many times: a recording canvas keeps the one copy.
    virtual void StretchDraw(const TRect& rect, const std::shared_ptr<const TGraphic>& graphic);

    TSize TextExtent(const AnsiString& text) const;
    int TextWidth(const AnsiString& text) const { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) const { return TextExtent(text).cy; }

    // The active painter, or null for a recording canvas or one without a surface.
    QPainter* Painter();

protected:
    // Gives the painter to draw with (a bitmap's canvas opens it on demand).
    virtual QPainter* AcquirePainter() { return painter_; }

private:
    QPainter* painter_ = nullptr;
    TFont font_;
    TPen pen_;
    TBrush brush_;
    TPoint penPos_;
};
