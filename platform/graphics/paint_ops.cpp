/*
 * Paints page primitives, each described by a small pen, brush or font record, with a QPainter.
 * PaintRecord picks the primitive for a recorded item, and PlaybackBounds gives the area that item
 * can touch. The helpers at the top turn the records' colours and styles into Qt's. When the
 * painter scales, rectangles and lines are worked out in page pixels, mapped by Device and drawn
 * with the world transform dropped; ellipses keep the transform. Device must therefore be built
 * before the transform is reset, and Saved before both, as it brings the transform back.
 */
#include "graphics/paint_ops.h"
#include "graphics/text_metrics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

QColor QColorOf(TColor color)
{
    std::uint32_t rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// psInsideFrame draws as a solid line; keeping the line inside the figure is a matter of the
// geometry in PaintRectangle and PaintEllipse, which do so for other visible styles too.
Qt::PenStyle QtPenStyle(TPenStyle style)
{
    switch (style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    case psSolid:
    case psInsideFrame: break;
    }
    return Qt::SolidLine;
}

Qt::BrushStyle QtBrushStyle(TBrushStyle style)
{
    switch (style) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    case bsSolid: break;
    }
    return Qt::SolidPattern;
}

QBrush QBrushOf(const TMetaBrush& brush)
{
    return QBrush(QColorOf(brush.Color), QtBrushStyle(brush.Style));
}

QPen QPenOf(const TMetaPen& pen)
{
    QPen q(QColorOf(pen.Color));
    // Qt takes width 0 as a cosmetic pen that ignores scaling, so the width is kept at 1 or more.
    q.setWidth(std::max(1, pen.Width));
    q.setStyle(QtPenStyle(pen.Style));
    q.setCapStyle(pen.Width > 1 ? Qt::RoundCap : Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    return q;
}

// A pen wider than one pixel counts as solid whatever its style, so a psDash pen of width 3 gives
// a rectangle four filled sides. This is also true of a wide psClear pen, so callers must deal
// with psClear first.
bool SolidPen(const TMetaPen& pen)
{
    return pen.Style == psSolid || pen.Style == psInsideFrame || pen.Width > 1;
}

// Painter state is left as found: every primitive saves and restores it.
struct Saved {
    // Must outlive the last drawing call of the primitive, since its destructor brings back the
    // transform, clip, pen and hints. Antialiasing goes off to keep edges on whole pixels;
    // PaintEllipse turns it on again.
    explicit Saved(QPainter& p) : p_(p)
    {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~Saved() { p_.restore(); }
    QPainter& p_;
};

// Where a painter's scale-and-shift puts a page's pixels. Under a zoom (the preview, a
// printer) outlines and fills are placed in device pixels: a one-pixel line scaled below a
// pixel would otherwise fall between pixel centres and vanish.
struct Device {
    // Keeps its own copy of the transform, so Map and Scale still work after the painter's has
    // been reset.
    explicit Device(const QPainter& p) : t(p.worldTransform())
    {
        // False for no transform, a pure shift, a rotation or a mirrored axis; the primitives then
        // draw in page coordinates through the painter's own transform.
        scaled = t.type() == QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    }
    // A page pixel span [from, to) in device pixels: edges rounded, at least one pixel wide
    // when the span is not empty (the pixel under its middle).
    static void Span(double scale, double shift, int from, int to, int& a, int& b)
    {
        // Spans that meet in page pixels round their common edge alike, so they neither gap nor
        // overlap. At scale 0.25 without shift, 5 to 6 becomes 1 to 2. 6 to 7 rounds to 2 and 2,
        // which is empty, so the middle 6.5 gives 1.625 and the span becomes 1 to 2.
        a = int(std::floor(from * scale + shift + 0.5));
        b = int(std::floor(to * scale + shift + 0.5));
        if (to > from && b <= a) {
            a = int(std::floor((from + to) / 2.0 * scale + shift));
            b = a + 1;
        }
    }
    // Right and bottom are exclusive, as in TRect.
    QRect Map(int left, int top, int right, int bottom) const
    {
        int l, r, tp, bt;
        Span(t.m11(), t.dx(), left, right, l, r);
        Span(t.m22(), t.dy(), top, bottom, tp, bt);
        return QRect(l, tp, r - l, bt - tp);
    }
    // One factor for pen widths, the mean of both axes: scales of 2 and 3 give 2.5.
    double Scale() const { return (t.m11() + t.m22()) / 2; }

    QTransform t;
    bool scaled = false;
};

// Fills page rectangles in device pixels; the painter's world transform is dropped for it.
void FillDevice(QPainter& p, const Device& d, const std::vector<QRect>& pageRects, const QBrush& brush)
{
    // Stays reset on return; the caller's Saved restores it.
    p.setWorldTransform(QTransform());
    // The exclusive edges are left plus width and top plus height, because QRect::right() and
    // bottom() name the last pixel inside.
    for (const QRect& r : pageRects)
        if (!r.isEmpty())
            p.fillRect(d.Map(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()), brush);
}

}  // namespace

QFont QFontFor(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch)
{
    QFont f(AnsiToQString(SubstituteFontName(name)));
    // The sign of the height is dropped, so -13 and 13 both give 13 pixels. Zero becomes 1, since
    // Qt refuses a pixel size of 0.
    int pixels = std::abs(height);
    f.setPixelSize(pixels > 0 ? pixels : 1);
    f.setBold(style.Contains(fsBold));
    f.setItalic(style.Contains(fsItalic));
    f.setUnderline(style.Contains(fsUnderline));
    f.setStrikeOut(style.Contains(fsStrikeOut));
    if (pitch == fpFixed)
        f.setFixedPitch(true);
    // Qt's default hinting with pair kerning measures like the screen did ("Total" in
    // Arial 10 pt is 27 x 15); full hinting or no kerning widens it.
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferDefaultHinting);
    return f;
}

QFont QFontOf(const TMetaFont& font)
{
    return QFontFor(font.Name, font.Height, font.Style, font.Pitch);
}

void PaintFillRect(QPainter& p, const TRect& r, const TMetaBrush& brush)
{
    if (r.IsEmpty() || brush.Style == bsClear)
        return;
    Saved s(p);
    const Device d(p);
    if (d.scaled)
        FillDevice(p, d, {QRect(r.Left, r.Top, r.Width(), r.Height())}, QBrushOf(brush));
    else
        p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QBrushOf(brush));
}

void PaintRectangle(QPainter& p, const TRect& rect, const TMetaPen& pen, const TMetaBrush& brush)
{
    // The corners may come in any order; the fill and the inset outline below need them sorted.
    TRect r{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
            std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom)};
    if (pen.Style == psClear) {
        // Without a pen the figure is one pixel smaller on the right and bottom.
        PaintFillRect(p, {r.Left, r.Top, r.Right - 1, r.Bottom - 1}, brush);
        return;
    }
    // The fill covers the whole rectangle and goes first, so the outline lies over it and the gaps
    // of a dashed outline show the brush.
    PaintFillRect(p, r, brush);
    if (r.IsEmpty())
        return;
    Saved s(p);
    const Device d(p);
    // The side width stops at half the rectangle, rounded up, so that a thick pen can't spill
    // outside: a pen of 8 on a rectangle 5 wide and 20 high gives min(8, 3, 10) = 3.
    if (SolidPen(pen)) {
        // The outline lies inside the rectangle.
        int w = std::min({std::max(1, pen.Width), (r.Width() + 1) / 2, (r.Height() + 1) / 2});
        // The sides overlap at the corners, which doesn't show because the colour is opaque.
        const std::vector<QRect> sides{QRect(r.Left, r.Top, r.Width(), w), QRect(r.Left, r.Bottom - w, r.Width(), w),
                                       QRect(r.Left, r.Top, w, r.Height()), QRect(r.Right - w, r.Top, w, r.Height())};
        QColor c = QColorOf(pen.Color);
        if (d.scaled) {
            FillDevice(p, d, sides, c);
        } else {
            for (const QRect& side : sides)
                p.fillRect(side, c);
        }
    } else if (d.scaled) {
        // A patterned outline at least one device pixel wide, its dashes scaled with it.
        const QRect box = d.Map(r.Left, r.Top, r.Right, r.Bottom);
        QPen q = QPenOf(pen);
        q.setCosmetic(true);
        // A scale of 2.4 gives a width of 2, and 0.3 rounds to 0 and is raised to 1.
        q.setWidth(std::max(1, int(std::lround(d.Scale()))));
        p.setWorldTransform(QTransform());
        p.setPen(q);
        p.setBrush(Qt::NoBrush);
        // Qt's outline reaches one pixel past the given width and height, hence the minus one; a
        // box one pixel wide stays at 0 instead of going negative.
        p.drawRect(QRect(box.left(), box.top(), std::max(0, box.width() - 1), std::max(0, box.height() - 1)));
    } else {
        p.setPen(QPenOf(pen));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    }
}

void PaintEllipse(QPainter& p, const TRect& rect, const TMetaPen& pen, const TMetaBrush& brush)
{
    TRect r{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
            std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom)};
    if (r.IsEmpty())
        return;
    Saved s(p);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The box shrinks by half the pen width on each side, so the outer edge of the stroke touches
    // the rectangle. From 0 to 20 with a pen of 4 the box runs from 2 to 18 and the stroke starts
    // at 0. Without a pen the fill takes the full box.
    double w = pen.Style == psClear ? 0.0 : std::max(1, pen.Width);
    QRectF box(r.Left + w / 2, r.Top + w / 2, r.Width() - w, r.Height() - w);
    p.setBrush(brush.Style == bsClear ? QBrush(Qt::NoBrush) : QBrushOf(brush));
    if (pen.Style == psClear) {
        p.setPen(Qt::NoPen);
    } else {
        QPen q = QPenOf(pen);
        q.setWidthF(w);
        // Scaled below a device pixel the outline would fade to nothing.
        const Device d(p);
        // A pen of 1 at scale 0.3 would be 0.3 device pixels wide; a cosmetic pen keeps it at 1
        // whatever the transform.
        if (d.scaled && w * d.Scale() < 1.0) {
            q.setCosmetic(true);
            q.setWidthF(1.0);
        }
        p.setPen(q);
    }
    p.drawEllipse(box);
}

namespace {

// On/off run lengths of the patterned one-pixel pens, in pixels.
std::vector<int> DashPattern(TPenStyle style)
{
    // Even positions are drawn and odd ones skipped. Each list has an even length, so PaintLine
    // can wrap round without swapping the two. An empty list means an unbroken line.
    switch (style) {
    case psDash: return {18, 6};
    case psDot: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

}  // namespace

void PaintLine(QPainter& p, TPoint from, TPoint to, const TMetaPen& pen)
{
    if (pen.Style == psClear || from == to)
        return;
    Saved s(p);
    const Device d(p);
    // Goes to Qt with both ends mapped by hand, as the pen width is already in device pixels. A
    // pen of 3 at scale 0.25 would be 0.75 wide and is raised to 1.
    if (pen.Width > 1 && d.scaled) {
        // Centred on the same pixels as unscaled, never thinner than one device pixel.
        QPen q = QPenOf(pen);
        q.setWidthF(std::max(1.0, pen.Width * d.Scale()));
        p.setWorldTransform(QTransform());
        p.setPen(q);
        p.drawLine(d.t.map(QPointF(from.X, from.Y)), d.t.map(QPointF(to.X, to.Y)));
        return;
    }
    if (pen.Width > 1) {
        p.setPen(QPenOf(pen));
        p.drawLine(QPoint(from.X, from.Y), QPoint(to.X, to.Y));
        return;
    }
    // One-pixel lines step from the start and stop before the end point, whichever way
    // they run (Qt's own rasteriser drops an end that depends on the direction).
    std::vector<int> pattern = DashPattern(pen.Style);
    std::vector<QPoint> points;
    // Bresenham's method, with dy held negative so that err balances both axes. From (0,0) to
    // (4,2) it starts with dx 4, dy -2 and err 2, and yields (0,0), (1,1), (2,1) and (3,2),
    // leaving out (4,2).
    int dx = std::abs(to.X - from.X), sx = from.X < to.X ? 1 : -1;
    int dy = -std::abs(to.Y - from.Y), sy = from.Y < to.Y ? 1 : -1;
    int err = dx + dy;
    int x = from.X, y = from.Y;
    std::size_t run = 0;
    // Pixels left in the current run, unused without a pattern. For psDot, pixels 0 to 2 are
    // drawn, 3 to 5 skipped, and 6 is drawn again. Steps are counted, not length, so dashes on a
    // diagonal come out longer.
    int left = pattern.empty() ? 0 : pattern[0];
    while (!(x == to.X && y == to.Y)) {
        if (pattern.empty() || run % 2 == 0)
            points.emplace_back(x, y);
        if (!pattern.empty() && --left == 0) {
            run = (run + 1) % pattern.size();
            left = pattern[run];
        }
        // Taken once before both tests, because a diagonal step has to pass both on the same
        // value.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (d.scaled) {
        // Runs of neighbouring pixels in a row or a column, each filled as one device rectangle.
        std::vector<QRect> runs;
        for (const QPoint& pt : points) {
            // A point joins the last run only if it extends it along its row or column. A diagonal
            // step or a dash gap starts a new one: (0,0), (1,1), (2,1), (3,2) become three runs,
            // the middle one two pixels wide.
            if (!runs.empty()) {
                QRect& run = runs.back();
                const bool row = run.height() == 1 && pt.y() == run.top() &&
                                 (pt.x() == run.left() - 1 || pt.x() == run.right() + 1);
                const bool column = run.width() == 1 && pt.x() == run.left() &&
                                    (pt.y() == run.top() - 1 || pt.y() == run.bottom() + 1);
                if (row && (run.width() > 1 || !column)) {
                    run = run.united(QRect(pt, QSize(1, 1)));
                    continue;
                }
                if (column) {
                    run = run.united(QRect(pt, QSize(1, 1)));
                    continue;
                }
            }
            runs.emplace_back(pt, QSize(1, 1));
        }
        FillDevice(p, d, runs, QColorOf(pen.Color));
        return;
    }
    QPen q(QColorOf(pen.Color));
    q.setWidth(1);
    p.setPen(q);
    p.drawPoints(points.data(), int(points.size()));
}

void PaintText(QPainter& p, const TMetaText& t)
{
    Saved s(p);
    QFont font = QFontOf(t.Font);
    QFontMetrics fm(font);
    QString text = AnsiToQString(t.Text);
    if (t.Clipped) {
        QRect clip(t.Clip.Left, t.Clip.Top, t.Clip.Width(), t.Clip.Height());
        // Intersecting keeps a clip the caller has already set; replacing it would let text paint
        // outside that area.
        p.setClipRect(clip, Qt::IntersectClip);
        // An opaque clipped text fills its whole clip, even when the text is empty; unclipped,
        // only the measured cell of a non-empty text is filled.
        if (t.Opaque)
            p.fillRect(clip, QColorOf(t.BackColor));
    } else if (t.Opaque && !text.isEmpty()) {
        p.fillRect(QRect(t.Origin.X, t.Origin.Y, fm.horizontalAdvance(text), fm.height()),
                   QColorOf(t.BackColor));
    }
    if (text.isEmpty())
        return;
    p.setFont(font);
    p.setPen(QColorOf(t.Color));
    // Origin is the top left of the text cell while Qt draws from the baseline, so the ascent is
    // added.
    p.drawText(QPoint(t.Origin.X, t.Origin.Y + fm.ascent()), text);
}

void PaintPicture(QPainter& p, const TMetaPicture& picture)
{
    if (!picture.Graphic || picture.Dest.IsEmpty())
        return;
    picture.Graphic->Paint(p, picture.Dest);
}

void PaintRecord(QPainter& p, const TMetaRecord& record)
{
    std::visit(
        [&p](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            // The last branch takes whatever type is left, so a new record type needs its own
            // branch here and in PlaybackBounds.
            if constexpr (std::is_same_v<R, TMetaFillRect>)
                PaintFillRect(p, r.Rect, r.Brush);
            else if constexpr (std::is_same_v<R, TMetaRectangle>)
                PaintRectangle(p, r.Rect, r.Pen, r.Brush);
            else if constexpr (std::is_same_v<R, TMetaEllipse>)
                PaintEllipse(p, r.Rect, r.Pen, r.Brush);
            else if constexpr (std::is_same_v<R, TMetaLine>)
                PaintLine(p, r.From, r.To, r.Pen);
            else if constexpr (std::is_same_v<R, TMetaText>)
                PaintText(p, r);
            else
                PaintPicture(p, r);
        },
        record);
}

QRectF PlaybackBounds(const TMetaRecord& record)
{
    auto box = [](const TRect& r, int pen) {
        // Corners are sorted, as a line may run either way. The margin also gives a flat line some
        // height: (10,10) to (30,10) with a pen of 3 yields 6 to 34 across and 6 to 14 down.
        const QRectF b = QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)).normalized();
        return b.adjusted(-pen - 1, -pen - 1, pen + 1, pen + 1);
    };
    return std::visit(
        [&](const auto& r) -> QRectF {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TMetaFillRect>)
                return box(r.Rect, 0);
            else if constexpr (std::is_same_v<R, TMetaRectangle> || std::is_same_v<R, TMetaEllipse>)
                return box(r.Rect, r.Pen.Width);
            else if constexpr (std::is_same_v<R, TMetaLine>)
                return box(TRect{r.From.X, r.From.Y, r.To.X, r.To.Y}, r.Pen.Width);
            else if constexpr (std::is_same_v<R, TMetaText>) {
                if (r.Clipped)
                    return box(r.Clip, 0);
                // No glyph is wider than two character heights, nor its cell taller.
                const double h = std::max(1, std::abs(r.Font.Height));
                // For "Total" at height -13, h is 13 and the box is 6 * 26 + 13 = 169 wide and 39
                // high, starting 13 left of and above the origin.
                return QRectF(r.Origin.X - h, r.Origin.Y - h, (double(r.Text.size()) + 1) * 2 * h + h, 3 * h);
            } else
                return box(r.Dest, 0);
        },
        record);
}

std::vector<int> CharacterAdvances(const TMetaFont& font, const AnsiString& text)
{
    return MeasuredCharacterAdvances(font.Name, font.Height, font.Style, font.Pitch, text);
}
