/*
 * Turns canvas calls into a list of value records and plays that list back through a QPainter.
 * TMetafileCanvas copies the pen, brush and font settings a record needs at the moment of the
 * call, so later changes to the canvas leave earlier records alone. Playback keeps the order of
 * the calls, so later drawing covers earlier. Paint and Play differ only in the transform they set
 * before PlayRecords, and ToImage goes through Paint.
 */
#include "graphics/metafile.h"

#include "base/errors.h"
#include "graphics/paint_ops.h"

#include <QImage>
#include <QPainter>

TMetaPen MetaPenOf(const TPen& pen)
{
    return {pen.Color(), pen.Width(), pen.Style()};
}

TMetaBrush MetaBrushOf(const TBrush& brush)
{
    return {brush.Color(), brush.Style()};
}

TMetaFont MetaFontOf(const TFont& font)
{
    return {font.Name(), font.Height(), font.Style(), font.Charset(), font.Pitch()};
}

void TMetafile::Assign(const TPersistent* source)
{
    if (auto other = dynamic_cast<const TMetafile*>(source)) {
        if (other != this) {
            width_ = other->width_;
            height_ = other->height_;
            enhanced_ = other->enhanced_;
            records_ = other->records_;
        }
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TMetafile::Add(TMetaRecord record)
{
    records_.push_back(std::move(record));
}

namespace {

TRect Moved(TRect r, int dx, int dy)
{
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TPoint Moved(TPoint p, int dx, int dy)
{
    return {p.X + dx, p.Y + dy};
}

}  // namespace

void TMetafile::AddRecordsOf(const TMetafile& other, int dx, int dy)
{
    std::vector<TMetaRecord> copied = other.records_;  // also when other is this metafile
    for (TMetaRecord& record : copied) {
        std::visit(
            [dx, dy](auto& r) {
                using R = std::decay_t<decltype(r)>;
                // The last branch serves the record types with a Rect member; a new type without
                // one needs its own branch here, or this does not compile.
                if constexpr (std::is_same_v<R, TMetaLine>) {
                    r.From = Moved(r.From, dx, dy);
                    r.To = Moved(r.To, dx, dy);
                } else if constexpr (std::is_same_v<R, TMetaText>) {
                    r.Origin = Moved(r.Origin, dx, dy);
                    r.Clip = Moved(r.Clip, dx, dy);
                } else if constexpr (std::is_same_v<R, TMetaPicture>) {
                    r.Dest = Moved(r.Dest, dx, dy);
                } else {
                    r.Rect = Moved(r.Rect, dx, dy);
                }
            },
            record);
        records_.push_back(std::move(record));
    }
}

// Drops the records only: the size stays, so a metafile with a width or height set still does not
// count as Empty().
void TMetafile::Clear()
{
    records_.clear();
}

void TMetafile::PlayRecords(QPainter& painter) const
{
    // Drawing a part (a zoomed page on the screen) passes over what lies outside it: text
    // drawn large costs much even where it is clipped away.
    const bool clipped = painter.hasClipping();
    // Qt gives this rectangle in the painter's current logical coordinates, so after the transform
    // set by Paint or Play it compares directly with record coordinates.
    const QRectF part = clipped ? painter.clipBoundingRect() : QRectF();
    for (const TMetaRecord& record : records_)
        if (!clipped || PlaybackBounds(record).intersects(part))
            PaintRecord(painter, record);
}

void TMetafile::Paint(QPainter& painter, const TRect& dest) const
{
    painter.save();
    // Translating first keeps the corner of dest from being scaled. With a metafile 800 wide and a
    // dest 400 wide whose Left is 20, x = 100 lands at 20 + 100 * 0.5 = 70. A metafile with no
    // positive size is played unscaled, which also avoids dividing by zero.
    painter.translate(dest.Left, dest.Top);
    if (width_ > 0 && height_ > 0 && (dest.Width() != width_ || dest.Height() != height_))
        painter.scale(double(dest.Width()) / width_, double(dest.Height()) / height_);
    PlayRecords(painter);
    painter.restore();
}

void TMetafile::Play(QPainter& painter, double scale) const
{
    painter.save();
    if (scale != 1.0)
        painter.scale(scale, scale);
    PlayRecords(painter);
    painter.restore();
}

QImage TMetafile::ToImage() const
{
    // A negative size counts as 0, which gives a null image, returned before a painter opens on
    // it.
    QImage image(std::max(width_, 0), std::max(height_, 0), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    Paint(painter, Rect(0, 0, width_, height_));
    painter.end();
    return image;
}

void TMetafile::SaveToStream(TStream& stream) const
{
    if (enhanced_)
        SaveToEMF(stream);
    else
        SaveToWMF(stream);
}

void TMetafile::LoadFromStream(TStream&)
{
    throw EInvalidGraphic("Metafile is not valid");
}

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto copy = std::make_unique<TMetafile>();
    copy->Assign(this);
    return copy;
}

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile) : metafile_(metafile) {}

void TMetafileCanvas::FillRect(const TRect& rect)
{
    // A clear brush would paint nothing, so no record is kept. Rectangle and Ellipse still record
    // with one, for their outline.
    if (Brush().Style() == bsClear)
        return;
    metafile_.Add(TMetaFillRect{rect, MetaBrushOf(Brush())});
}

void TMetafileCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    metafile_.Add(TMetaRectangle{Rect(x1, y1, x2, y2), MetaPenOf(Pen()), MetaBrushOf(Brush())});
}

void TMetafileCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    metafile_.Add(TMetaEllipse{Rect(x1, y1, x2, y2), MetaPenOf(Pen()), MetaBrushOf(Brush())});
}

void TMetafileCanvas::LineTo(int x, int y)
{
    // Reads the pen position before moving it, so successive calls join: from (0, 0), LineTo(10,
    // 0) and LineTo(10, 8) record (0, 0)-(10, 0) and (10, 0)-(10, 8).
    metafile_.Add(TMetaLine{PenPos(), {x, y}, MetaPenOf(Pen())});
    SetPenPos({x, y});
}

void TMetafileCanvas::TextOut(int x, int y, const AnsiString& text)
{
    TMetaText t;
    t.Origin = {x, y};
    t.Text = text;
    t.Font = MetaFontOf(Font());
    t.Color = Font().Color();
    t.Opaque = Brush().Style() == bsSolid;
    t.BackColor = Brush().Color();
    metafile_.Add(std::move(t));
    // Leaves the pen at the end of the text, which TextRect does not do.
    SetPenPos({x + TextWidth(text), y});
}

void TMetafileCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text)
{
    TMetaText t;
    t.Origin = {x, y};
    t.Text = text;
    t.Font = MetaFontOf(Font());
    t.Color = Font().Color();
    t.Opaque = Brush().Style() == bsSolid;
    t.BackColor = Brush().Color();
    t.Clipped = true;
    t.Clip = rect;
    metafile_.Add(std::move(t));
}

void TMetafileCanvas::Draw(int x, int y, const TGraphic& graphic)
{
    if (auto nested = dynamic_cast<const TMetafile*>(&graphic)) {
        metafile_.AddRecordsOf(*nested, x, y);
        return;
    }
    StretchDraw(Bounds(x, y, graphic.Width(), graphic.Height()), graphic);
}

void TMetafileCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic)
{
    if (graphic.Empty())
        return;
    // A nested metafile at its own size is flattened into plain records; at another size it is
    // kept as a picture, since AddRecordsOf can move records but not scale them.
    if (auto nested = dynamic_cast<const TMetafile*>(&graphic);
        nested && rect.Width() == nested->Width() && rect.Height() == nested->Height()) {
        metafile_.AddRecordsOf(*nested, rect.Left, rect.Top);
        return;
    }
    // The record holds a clone, so it does not depend on the caller's object staying alive.
    metafile_.Add(TMetaPicture{rect, std::shared_ptr<const TGraphic>(graphic.Clone())});
}

void TMetafileCanvas::StretchDraw(const TRect& rect, const std::shared_ptr<const TGraphic>& graphic)
{
    if (!graphic || graphic->Empty())
        return;
    // Metafiles go to the other overload so that one of matching size is flattened; other graphics
    // are kept by sharing the pointer, without a clone.
    if (dynamic_cast<const TMetafile*>(graphic.get())) {
        StretchDraw(rect, *graphic);
        return;
    }
    metafile_.Add(TMetaPicture{rect, graphic});
}
