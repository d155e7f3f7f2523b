// Enhanced metafile writer, from the EMF reference: EMR_HEADER, the drawing records with
// the objects they need created and selected, EMR_EOF. Units are screen pixels at 96 per
// inch; the reference device is a 1920 x 1440 pixel screen of 508 x 381 mm.
#include "graphics/metafile.h"

#include "graphics/metafile_common.h"
#include "base/le_writer.h"
#include "graphics/paint_ops.h"

#include <QString>

#include <cmath>

namespace {

// Record types.
constexpr std::uint32_t EMR_HEADER = 1;
constexpr std::uint32_t EMR_EOF = 14;
constexpr std::uint32_t EMR_SETBKMODE = 18;
constexpr std::uint32_t EMR_SETTEXTALIGN = 22;
constexpr std::uint32_t EMR_SETTEXTCOLOR = 24;
constexpr std::uint32_t EMR_SETBKCOLOR = 25;
constexpr std::uint32_t EMR_MOVETOEX = 27;
constexpr std::uint32_t EMR_SELECTOBJECT = 37;
constexpr std::uint32_t EMR_CREATEPEN = 38;
constexpr std::uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr std::uint32_t EMR_DELETEOBJECT = 40;
constexpr std::uint32_t EMR_ELLIPSE = 42;
constexpr std::uint32_t EMR_RECTANGLE = 43;
constexpr std::uint32_t EMR_LINETO = 54;
constexpr std::uint32_t EMR_STRETCHDIBITS = 81;
constexpr std::uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr std::uint32_t EMR_EXTTEXTOUTW = 84;

// Header.
constexpr std::uint32_t ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr std::uint32_t kEmfVersion = 0x00010000;
constexpr std::uint32_t kHeaderSize = 108;  // with both header extensions
constexpr int kDevicePixelsX = 1920;
constexpr int kDevicePixelsY = 1440;
constexpr int kDeviceMillimetersX = 508;
constexpr int kDeviceMillimetersY = 381;
// Pixels / mm * 25.4 == 96, cross-multiplied to stay in integers: 1920 * 254 and 508 * 960 are
// both 487680.
static_assert(kDevicePixelsX * 254 == kDeviceMillimetersX * 960, "96 pixels per inch");
static_assert(kDevicePixelsY * 254 == kDeviceMillimetersY * 960, "96 pixels per inch");

// Stock objects are selected by index with the high bit set.
constexpr std::uint32_t kStockObject = 0x80000000;
constexpr std::uint32_t NULL_BRUSH = 5;
constexpr std::uint32_t NULL_PEN = 8;

constexpr std::uint32_t TA_TOP_LEFT = 0;  // TA_TOP | TA_LEFT | TA_NOUPDATECP
constexpr std::uint32_t GM_COMPATIBLE = 1;
constexpr std::uint32_t ETO_IGNORELANGUAGE = 0x1000;
// Page units per 0.01 mm at 96 pixels per inch.
constexpr float kScale = 2540.0f / 96.0f;

// Sizes of the fixed parts of records.
constexpr std::uint32_t kLogFontPanoseSize = 320;
constexpr std::uint32_t kLogFontFaceChars = 32;
// 8 bytes of type and size, 16 of bounds, 12 of graphics mode and scales, 40 of EmrText.
constexpr std::uint32_t kExtTextOutFixedSize = 76;
// 8 bytes of type and size, 16 of bounds, then fourteen 32-bit fields; the bitmap header follows
// directly.
constexpr std::uint32_t kStretchDiBitsFixedSize = 80;

// Translates drawing records into EMF records and mirrors the state a player will have at that
// point, so pens, brushes, fonts, colours and modes are written only when they change. Call Record
// in drawing order, then Finish once, and only then read the results.
class EmfBody {
public:
    void Record(const TMetaRecord& record)
    {
        TRect b = RecordBounds(record);
        // PaintBounds is fed inclusive edges, while TRect excludes Right and Bottom: a rectangle
        // from 0 to 10 covers pixels 0 to 9.
        bounds_.Add(b.Left, b.Top, b.Right - 1, b.Bottom - 1);
        std::visit([this](const auto& r) { Draw(r); }, record);
    }

    // Appends records of its own, so Count and Writer give final values only after it.
    void Finish()
    {
        // Leave nothing selected that is about to be deleted.
        ReleasePen();
        ReleaseBrush();
        ReleaseFont();
    }

    const LeWriter& Writer() const { return w_; }
    std::uint32_t Count() const { return count_; }
    // The size of the handle table, not the number of live objects: it includes slot 0 and freed
    // slots, and is 0 if no object was ever created.
    std::uint16_t Handles() const { return std::uint16_t(handles_.size()); }
    const PaintBounds& Bounds() const { return bounds_; }

private:
    // `size` is the length of the whole record in bytes, these 8 included. It is written before
    // the contents, so the caller must follow with exactly size - 8 bytes or a reader loses its
    // place at the next record.
    void Begin(std::uint32_t type, std::uint32_t size)
    {
        w_.U32(type);
        w_.U32(size);
        ++count_;
    }
    void RectL(const TRect& r)
    {
        w_.I32(r.Left);
        w_.I32(r.Top);
        w_.I32(r.Right);
        w_.I32(r.Bottom);
    }
    void RectLInclusive(const TRect& r) { RectL({r.Left, r.Top, r.Right - 1, r.Bottom - 1}); }

    // Handle 0 stands for the metafile itself.
    std::uint32_t NewHandle()
    {
        // The lowest freed slot is reused first, which keeps the table as small as the number of
        // objects alive at once.
        for (std::size_t i = 1; i < handles_.size(); ++i)
            if (!handles_[i]) {
                handles_[i] = true;
                return std::uint32_t(i);
            }
        // The first call also fills slot 0, so the first object gets handle 1.
        if (handles_.empty())
            handles_.push_back(true);
        handles_.push_back(true);
        return std::uint32_t(handles_.size() - 1);
    }
    void Select(std::uint32_t handle)
    {
        Begin(EMR_SELECTOBJECT, 12);
        w_.U32(handle);
    }
    void Delete(std::uint32_t handle)
    {
        Begin(EMR_DELETEOBJECT, 12);
        w_.U32(handle);
        handles_[handle] = false;
    }

    // The new pen is selected before the old one is deleted, so no pen is deleted while in use.
    // Both are alive for a moment, so handles alternate: with pen 1 selected, the next pen takes 2
    // and frees 1, and the one after that can take 1 again.
    void UsePen(const GdiPen& pen)
    {
        if (pen_ && *pen_ == pen)
            return;
        std::uint32_t old = penHandle_;
        // A null pen needs no object of its own; handle 0 records that there is nothing to delete
        // later.
        if (pen.Style == PS_NULL) {
            Select(kStockObject | NULL_PEN);
            penHandle_ = 0;
        } else {
            std::uint32_t h = NewHandle();
            Begin(EMR_CREATEPEN, 28);
            w_.U32(h);
            w_.U32(pen.Style);
            w_.I32(pen.Width);
            w_.I32(0);
            w_.U32(pen.Color);
            Select(h);
            penHandle_ = h;
        }
        if (old)
            Delete(old);
        pen_ = pen;
    }
    // Same order as UsePen: create, select, then delete the previous brush.
    void UseBrush(const GdiBrush& brush)
    {
        if (brush_ && *brush_ == brush)
            return;
        std::uint32_t old = brushHandle_;
        if (brush.Style == BS_NULL) {
            Select(kStockObject | NULL_BRUSH);
            brushHandle_ = 0;
        } else {
            std::uint32_t h = NewHandle();
            Begin(EMR_CREATEBRUSHINDIRECT, 24);
            w_.U32(h);
            w_.U32(brush.Style);
            w_.U32(brush.Color);
            w_.U32(brush.Hatch);
            Select(h);
            brushHandle_ = h;
        }
        if (old)
            Delete(old);
        brush_ = brush;
    }
    // Same order as UsePen, but there is no stock case: a changed font always creates an object.
    void UseFont(const TMetaFont& font)
    {
        if (font_ && *font_ == font)
            return;
        std::uint32_t old = fontHandle_;
        std::uint32_t h = NewHandle();
        Begin(EMR_EXTCREATEFONTINDIRECTW, 12 + kLogFontPanoseSize);
        w_.U32(h);
        // LogFont
        w_.I32(font.Height);
        w_.I32(0);  // width
        w_.I32(0);  // escapement
        w_.I32(0);  // orientation
        w_.I32(std::int32_t(font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL));
        w_.U8(font.Style.Contains(fsItalic) ? 1 : 0);
        w_.U8(font.Style.Contains(fsUnderline) ? 1 : 0);
        w_.U8(font.Style.Contains(fsStrikeOut) ? 1 : 0);
        w_.U8(font.Charset);
        w_.U8(OUT_DEFAULT_PRECIS);
        w_.U8(CLIP_DEFAULT_PRECIS);
        w_.U8(DEFAULT_QUALITY);
        w_.U8(GdiPitchOf(font.Pitch));
        // Cut to 31 characters so that the fixed field of 32 ends in a zero.
        QString face = AnsiToQString(font.Name).left(kLogFontFaceChars - 1);
        // Five 32-bit fields, eight single bytes and these 32 UTF-16 units make up the 92 bytes
        // that the zero fill below subtracts.
        for (std::uint32_t i = 0; i < kLogFontFaceChars; ++i)
            w_.U16(i < std::uint32_t(face.size()) ? face.at(qsizetype(i)).unicode() : 0);
        // The rest of LogFontPanose (full name, style, version ... panose): unused.
        w_.Zeros(kLogFontPanoseSize - 92);
        Select(h);
        if (old)
            Delete(old);
        fontHandle_ = h;
        font_ = font;
    }
    // Selecting the stock pen first frees the current one for deletion. Clearing pen_ makes the
    // next UsePen create its pen again instead of relying on the deleted one. With handle 0 there
    // is nothing to release.
    void ReleasePen()
    {
        if (penHandle_) {
            Select(kStockObject | NULL_PEN);
            Delete(penHandle_);
            penHandle_ = 0;
            pen_.reset();
        }
    }
    void ReleaseBrush()
    {
        if (brushHandle_) {
            Select(kStockObject | NULL_BRUSH);
            Delete(brushHandle_);
            brushHandle_ = 0;
            brush_.reset();
        }
    }
    void ReleaseFont()
    {
        constexpr std::uint32_t SYSTEM_FONT = 13;
        if (fontHandle_) {
            Select(kStockObject | SYSTEM_FONT);
            Delete(fontHandle_);
            fontHandle_ = 0;
            font_.reset();
        }
    }

    // textColor_ starts empty and so equals no colour, which means the first call writes a record
    // even for black (0).
    void SetTextColor(std::uint32_t color)
    {
        if (textColor_ == color)
            return;
        Begin(EMR_SETTEXTCOLOR, 12);
        w_.U32(color);
        textColor_ = color;
    }
    void SetBkColor(std::uint32_t color)
    {
        if (bkColor_ == color)
            return;
        Begin(EMR_SETBKCOLOR, 12);
        w_.U32(color);
        bkColor_ = color;
    }
    void SetBkMode(std::uint32_t mode)
    {
        if (bkMode_ == mode)
            return;
        Begin(EMR_SETBKMODE, 12);
        w_.U32(mode);
        bkMode_ = mode;
    }

    void Figure(std::uint32_t type, const TRect& r)
    {
        Begin(type, 24);
        RectL(r);
    }

    void Draw(const TMetaFillRect& r)
    {
        UseBrush(GdiBrushOf(r.Brush));
        // The null pen keeps the fill from getting an outline.
        UsePen(GdiPen{PS_NULL, 1, 0});
        Figure(EMR_RECTANGLE, FillRectFigure(r.Rect));
    }
    void Draw(const TMetaRectangle& r)
    {
        UseBrush(GdiBrushOf(r.Brush));
        UsePen(GdiPenOf(r.Pen, true));
        Figure(EMR_RECTANGLE, r.Rect);
    }
    void Draw(const TMetaEllipse& r)
    {
        UseBrush(GdiBrushOf(r.Brush));
        UsePen(GdiPenOf(r.Pen, true));
        Figure(EMR_ELLIPSE, r.Rect);
    }
    void Draw(const TMetaLine& r)
    {
        UsePen(GdiPenOf(r.Pen, false));
        // A line that starts where the last one ended needs no move: A-B followed by B-C gives one
        // EMR_MOVETOEX and two EMR_LINETO. Only lines move the position, since text is aligned
        // with TA_NOUPDATECP.
        if (!position_ || !(*position_ == r.From)) {
            Begin(EMR_MOVETOEX, 16);
            w_.I32(r.From.X);
            w_.I32(r.From.Y);
        }
        Begin(EMR_LINETO, 16);
        w_.I32(r.To.X);
        w_.I32(r.To.Y);
        position_ = r.To;
    }
    void Draw(const TMetaText& r)
    {
        // Nothing else changes the alignment, so one record before the first text is enough.
        if (!alignSet_) {
            Begin(EMR_SETTEXTALIGN, 12);
            w_.U32(TA_TOP_LEFT);
            alignSet_ = true;
        }
        UseFont(r.Font);
        SetTextColor(ColorToRGB(r.Color));
        if (r.Opaque)
            SetBkColor(ColorToRGB(r.BackColor));
        // A clipped opaque text fills its rectangle itself (ETO_OPAQUE), so it needs no
        // opaque background mode.
        SetBkMode(r.Opaque && !r.Clipped ? OPAQUE : TRANSPARENT);

        QString text = AnsiToQString(r.Text);
        // The record size below counts one advance per UTF-16 unit of `text`, so `dx` must have
        // that many entries.
        std::vector<int> dx = CharacterAdvances(r.Font, r.Text);
        std::uint32_t chars = std::uint32_t(text.size());
        // Rounded up to 4 bytes so the advances start aligned. For 3 characters, 6 bytes become 8,
        // offDx is 76 + 8 = 84 and the record takes 84 + 12 = 96 bytes. PadTo(4) below writes the
        // matching filler.
        std::uint32_t stringBytes = (chars * 2 + 3) / 4 * 4;
        std::uint32_t offString = kExtTextOutFixedSize;
        std::uint32_t offDx = offString + stringBytes;
        std::uint32_t size = offDx + chars * 4;
        std::uint32_t options = ETO_IGNORELANGUAGE;
        if (r.Clipped)
            options |= ETO_CLIPPED | (r.Opaque ? ETO_OPAQUE : 0);
        TRect b = RecordBounds(TMetaRecord(r));

        Begin(EMR_EXTTEXTOUTW, size);
        RectLInclusive(b);
        w_.U32(GM_COMPATIBLE);
        w_.F32(kScale);
        w_.F32(kScale);
        // EmrText
        w_.I32(r.Origin.X);
        w_.I32(r.Origin.Y);
        w_.U32(chars);
        w_.U32(offString);
        w_.U32(options);
        // Without clipping, neither option that uses the rectangle is set, and an empty one is
        // written.
        if (r.Clipped)
            RectL(r.Clip);
        else
            RectL({0, 0, -1, -1});
        w_.U32(chars ? offDx : 0);
        for (QChar c : text)
            w_.U16(c.unicode());
        w_.PadTo(4);
        for (int d : dx)
            w_.I32(d);
    }
    // Each reason to skip the picture is tested before Begin, so a skipped one leaves neither a
    // partial record nor a wrong count.
    void Draw(const TMetaPicture& r)
    {
        if (!r.Graphic || r.Dest.IsEmpty())
            return;
        std::optional<Dib> dib = DibOf(*r.Graphic);
        if (!dib)
            return;
        // Offsets count from the start of the record: a 40-byte bitmap header would sit at 80 and
        // its pixels at 120.
        std::uint32_t offBmi = kStretchDiBitsFixedSize;
        std::uint32_t cbBmi = std::uint32_t(dib->Header.size());
        std::uint32_t offBits = offBmi + cbBmi;
        std::uint32_t cbBits = std::uint32_t(dib->Bits.size());
        Begin(EMR_STRETCHDIBITS, offBits + cbBits);
        RectLInclusive(r.Dest);
        w_.I32(r.Dest.Left);
        w_.I32(r.Dest.Top);
        // Source origin 0, 0 with the full bitmap size: the whole picture is stretched into Dest.
        w_.I32(0);
        w_.I32(0);
        w_.I32(dib->Width);
        w_.I32(dib->Height);
        w_.U32(offBmi);
        w_.U32(cbBmi);
        w_.U32(offBits);
        w_.U32(cbBits);
        w_.U32(DIB_RGB_COLORS);
        w_.U32(SRCCOPY);
        w_.I32(r.Dest.Width());
        w_.I32(r.Dest.Height());
        w_.Bytes(dib->Header.data(), dib->Header.size());
        w_.Bytes(dib->Bits.data(), dib->Bits.size());
    }

    LeWriter w_;
    std::uint32_t count_ = 0;
    // Indexed by handle; true means in use. Slot 0 is never handed out.
    std::vector<bool> handles_;
    PaintBounds bounds_;
    // What is selected now; empty until first use and after a release.
    std::optional<GdiPen> pen_;
    std::optional<GdiBrush> brush_;
    std::optional<TMetaFont> font_;
    // Handles of the selected objects; 0 means none, or a stock object, which must not be deleted.
    std::uint32_t penHandle_ = 0, brushHandle_ = 0, fontHandle_ = 0;
    std::optional<std::uint32_t> textColor_, bkColor_, bkMode_;
    // Where the last line ended; empty before the first line.
    std::optional<TPoint> position_;
    bool alignSet_ = false;
};

// Five 32-bit fields: type, size, two palette fields and the size again.
constexpr std::uint32_t kEofSize = 20;

}  // namespace

// The body is built first because the header, which precedes it in the file, holds the total size,
// the record and handle counts and the bounds.
void TMetafile::SaveToEMF(TStream& stream) const
{
    EmfBody body;
    for (const TMetaRecord& record : records_)
        body.Record(record);
    body.Finish();

    std::uint32_t records = body.Count() + 2;  // with the header and EMR_EOF
    std::uint32_t bytes = kHeaderSize + std::uint32_t(body.Writer().Data().size()) + kEofSize;
    const PaintBounds& b = body.Bounds();
    // The frame is in 0.01 mm with inclusive edges: a width of 96 pixels is one inch, 2540 units,
    // so the right edge is 2539.
    int frameRight = int(std::lround(width_ * 2540.0 / 96.0)) - 1;
    int frameBottom = int(std::lround(height_ * 2540.0 / 96.0)) - 1;

    LeWriter w;
    // EMR_HEADER
    w.U32(EMR_HEADER);
    w.U32(kHeaderSize);
    // With nothing drawn, the bounds are written as an empty rectangle, right and bottom below
    // left and top.
    if (b.Any) {
        w.I32(b.Left);
        w.I32(b.Top);
        w.I32(b.Right);
        w.I32(b.Bottom);
    } else {
        w.I32(0);
        w.I32(0);
        w.I32(-1);
        w.I32(-1);
    }
    w.I32(0);
    w.I32(0);
    w.I32(frameRight);
    w.I32(frameBottom);
    w.U32(ENHMETA_SIGNATURE);
    w.U32(kEmfVersion);
    w.U32(bytes);
    w.U32(records);
    // Slot 0 counts even when no object was created, so the least value is 1.
    w.U16(std::max<std::uint16_t>(body.Handles(), 1));
    w.U16(0);  // reserved
    w.U32(0);  // nDescription
    w.U32(0);  // offDescription
    w.U32(0);  // nPalEntries
    w.I32(kDevicePixelsX);
    w.I32(kDevicePixelsY);
    w.I32(kDeviceMillimetersX);
    w.I32(kDeviceMillimetersY);
    w.U32(0);  // cbPixelFormat
    w.U32(0);  // offPixelFormat
    w.U32(0);  // bOpenGL
    // The device size again, in micrometres.
    w.I32(kDeviceMillimetersX * 1000);
    w.I32(kDeviceMillimetersY * 1000);
    static_assert(kHeaderSize == 108);

    const auto& bodyBytes = body.Writer().Data();
    w.Bytes(bodyBytes.data(), bodyBytes.size());

    // EMR_EOF
    w.U32(EMR_EOF);
    w.U32(kEofSize);
    w.U32(0);   // nPalEntries
    w.U32(16);  // offPalEntries
    // The size is repeated as the last field so that a reader can find this record from the end of
    // the file.
    w.U32(kEofSize);

    stream.WriteBuffer(w.Data().data(), std::int64_t(w.Data().size()));
}
