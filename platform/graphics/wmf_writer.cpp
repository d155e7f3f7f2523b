// Placeable Windows metafile writer, from the WMF reference: the 22-byte placeable header,
// META_HEADER, the records, META_EOF. Logical units are screen pixels and the placeable
// header says 96 of them make an inch, so the picture keeps its size.
#include "graphics/metafile.h"

#include "base/le_writer.h"
#include "graphics/metafile_common.h"

#include <algorithm>
#include <climits>

namespace {

// Placeable header.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// At this scale a picture 960 units wide is 10 inches wide.
constexpr std::uint16_t kUnitsPerInch = 96;
constexpr std::size_t kPlaceableHeaderSize = 22;
// META_HEADER.
constexpr std::uint16_t kMemoryMetafile = 0x0001;
constexpr std::uint16_t kHeaderWords = 9;
constexpr std::uint16_t kMetaVersion = 0x0300;

// Record functions.
constexpr std::uint16_t META_EOF = 0x0000;
constexpr std::uint16_t META_SETBKMODE = 0x0102;
constexpr std::uint16_t META_SETTEXTALIGN = 0x012E;
constexpr std::uint16_t META_SELECTOBJECT = 0x012D;
constexpr std::uint16_t META_DELETEOBJECT = 0x01F0;
constexpr std::uint16_t META_SETBKCOLOR = 0x0201;
constexpr std::uint16_t META_SETTEXTCOLOR = 0x0209;
constexpr std::uint16_t META_SETWINDOWORG = 0x020B;
constexpr std::uint16_t META_SETWINDOWEXT = 0x020C;
constexpr std::uint16_t META_LINETO = 0x0213;
constexpr std::uint16_t META_MOVETO = 0x0214;
constexpr std::uint16_t META_CREATEPENINDIRECT = 0x02FA;
constexpr std::uint16_t META_CREATEFONTINDIRECT = 0x02FB;
constexpr std::uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr std::uint16_t META_ELLIPSE = 0x0418;
constexpr std::uint16_t META_RECTANGLE = 0x041B;
constexpr std::uint16_t META_EXTTEXTOUT = 0x0A32;
constexpr std::uint16_t META_STRETCHDIB = 0x0F43;

constexpr std::uint16_t TA_TOP_LEFT = 0;
constexpr std::size_t kFaceNameBytes = 32;
constexpr std::uint32_t kRecordHeaderWords = 3;  // RecordSize (2 words) + RecordFunction

// Metafile coordinates are signed 16-bit. Clamping turns 40000 into 32767, where a plain cast
// would wrap it to a negative value on the opposite side.
std::int16_t S16(int v)
{
    return std::int16_t(std::clamp(v, int(SHRT_MIN), int(SHRT_MAX)));
}

// Turns the recorded drawing into metafile records while mirroring the player's state: its object
// table, the selected pen, brush and font, the colors, background mode and current position. A
// record that would set what is already set is skipped, so the mirror must change exactly when a
// record is written. Window comes first, then Record for each drawing in order, then Finish; the
// object count and largest record are final only after that.
class WmfBody {
public:
    void Record(const TMetaRecord& record)
    {
        // The overload of Draw is chosen by the record's type, so a new kind of record needs a
        // Draw of its own to compile.
        std::visit([this](const auto& r) { Draw(r); }, record);
    }

    // Origin 0,0 and the picture's size as extent make one logical unit one screen pixel.
    // Parameters go out in reverse of the GDI call's order, so y precedes x and height precedes
    // width.
    void Window(int width, int height)
    {
        Begin(META_SETWINDOWORG, 2);
        w_.I16(0);  // y
        w_.I16(0);  // x
        Begin(META_SETWINDOWEXT, 2);
        w_.I16(S16(height));
        w_.I16(S16(width));
    }

    void Finish()
    {
        // Objects still selected are deleted too, so the player's table ends empty.
        for (std::uint16_t* h : {&penHandle_, &brushHandle_, &fontHandle_})
            if (*h != kNone) {
                Delete(*h);
                *h = kNone;
            }
    }

    const LeWriter& Writer() const { return w_; }
    // The table grows only when no slot is free and never shrinks, so its size is the most objects
    // alive at once, which the header has to announce.
    std::uint16_t Objects() const { return std::uint16_t(slots_.size()); }
    std::uint32_t MaxRecordWords() const { return maxRecord_; }

private:
    static constexpr std::uint16_t kNone = 0xFFFF;

    // Starts a record of `paramWords` 16-bit words of parameters.
    void Begin(std::uint16_t function, std::uint32_t paramWords)
    {
        // The size counts the record's own header: two parameter words make 5. It must match what
        // is written next, because a player uses it to find the following record.
        std::uint32_t words = kRecordHeaderWords + paramWords;
        w_.U32(words);
        w_.U16(function);
        maxRecord_ = std::max(maxRecord_, words);
    }

    // An object takes the lowest free slot of the player's object table.
    std::uint16_t NewSlot()
    {
        // Create records carry no index. The player puts each object in its lowest free slot, so
        // this search must follow the same rule or later selects would name the wrong object.
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (!slots_[i]) {
                slots_[i] = true;
                return std::uint16_t(i);
            }
        slots_.push_back(true);
        return std::uint16_t(slots_.size() - 1);
    }
    void Select(std::uint16_t slot)
    {
        Begin(META_SELECTOBJECT, 1);
        w_.U16(slot);
    }
    void Delete(std::uint16_t slot)
    {
        Begin(META_DELETEOBJECT, 1);
        w_.U16(slot);
        // The slot can be taken again by the next object created.
        slots_[slot] = false;
    }

    void UsePen(const GdiPen& pen)
    {
        // pen_ is empty until the first pen is written, so that one always gets its record.
        if (pen_ && *pen_ == pen)
            return;
        // The new pen is created and selected before the old one is deleted, so the player never
        // deletes the pen in use. The old slot is still taken meanwhile: with a brush in 0 and a
        // pen in 1, the next pen gets 2, and 1 becomes free afterwards.
        std::uint16_t old = penHandle_;
        std::uint16_t h = NewSlot();
        Begin(META_CREATEPENINDIRECT, 5);
        w_.U16(std::uint16_t(pen.Style));
        w_.I16(S16(pen.Width));
        // The width is stored as a point, of which only x counts.
        w_.I16(0);
        w_.U32(pen.Color);
        Select(h);
        if (old != kNone)
            Delete(old);
        penHandle_ = h;
        pen_ = pen;
    }
    void UseBrush(const GdiBrush& brush)
    {
        if (brush_ && *brush_ == brush)
            return;
        // Same order as for pens: create, select, then delete the one replaced.
        std::uint16_t old = brushHandle_;
        std::uint16_t h = NewSlot();
        Begin(META_CREATEBRUSHINDIRECT, 4);
        w_.U16(std::uint16_t(brush.Style));
        w_.U32(brush.Color);
        w_.U16(std::uint16_t(brush.Hatch));
        Select(h);
        if (old != kNone)
            Delete(old);
        brushHandle_ = h;
        brush_ = brush;
    }
    void UseFont(const TMetaFont& font)
    {
        if (font_ && *font_ == font)
            return;
        std::uint16_t old = fontHandle_;
        std::uint16_t h = NewSlot();
        // 18 bytes of fixed fields and 32 of face name make 25 words.
        Begin(META_CREATEFONTINDIRECT, (18 + kFaceNameBytes) / 2);
        w_.I16(S16(font.Height));
        w_.I16(0);  // width
        w_.I16(0);  // escapement
        w_.I16(0);  // orientation
        w_.I16(std::int16_t(font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL));
        w_.U8(font.Style.Contains(fsItalic) ? 1 : 0);
        w_.U8(font.Style.Contains(fsUnderline) ? 1 : 0);
        w_.U8(font.Style.Contains(fsStrikeOut) ? 1 : 0);
        w_.U8(font.Charset);
        w_.U8(OUT_DEFAULT_PRECIS);
        w_.U8(CLIP_DEFAULT_PRECIS);
        w_.U8(DEFAULT_QUALITY);
        w_.U8(GdiPitchOf(font.Pitch));
        // At most 31 bytes of the name are kept, so the zeros after it always include a terminator
        // and the field always fills 32 bytes.
        AnsiString face = font.Name.substr(0, kFaceNameBytes - 1);
        w_.Bytes(face);
        w_.Zeros(kFaceNameBytes - face.size());
        Select(h);
        if (old != kNone)
            Delete(old);
        fontHandle_ = h;
        font_ = font;
    }

    void SetTextColor(std::uint32_t color)
    {
        // An empty optional differs from every color, so the first call always writes a record.
        if (textColor_ == color)
            return;
        Begin(META_SETTEXTCOLOR, 2);
        w_.U32(color);
        textColor_ = color;
    }
    void SetBkColor(std::uint32_t color)
    {
        if (bkColor_ == color)
            return;
        Begin(META_SETBKCOLOR, 2);
        w_.U32(color);
        bkColor_ = color;
    }
    void SetBkMode(std::uint16_t mode)
    {
        if (bkMode_ == mode)
            return;
        Begin(META_SETBKMODE, 1);
        w_.U16(mode);
        bkMode_ = mode;
    }

    // Rectangle and ellipse parameters come bottom, right, top, left.
    void Figure(std::uint16_t function, const TRect& r)
    {
        Begin(function, 4);
        w_.I16(S16(r.Bottom));
        w_.I16(S16(r.Right));
        w_.I16(S16(r.Top));
        w_.I16(S16(r.Left));
    }

    void Draw(const TMetaFillRect& r)
    {
        UseBrush(GdiBrushOf(r.Brush));
        // With a null pen no outline is drawn and the brush alone paints the area.
        UsePen(GdiPen{PS_NULL, 1, 0});
        Figure(META_RECTANGLE, FillRectFigure(r.Rect));
    }
    void Draw(const TMetaRectangle& r)
    {
        UseBrush(GdiBrushOf(r.Brush));
        UsePen(GdiPenOf(r.Pen, true));
        Figure(META_RECTANGLE, r.Rect);
    }
    void Draw(const TMetaEllipse& r)
    {
        UseBrush(GdiBrushOf(r.Brush));
        UsePen(GdiPenOf(r.Pen, true));
        Figure(META_ELLIPSE, r.Rect);
    }
    void Draw(const TMetaLine& r)
    {
        UsePen(GdiPenOf(r.Pen, false));
        // A line leaves the current position at its end, so connected segments need no move. From
        // (0,0) to (10,0) and on to (10,5) takes one MOVETO and two LINETO records.
        if (!position_ || !(*position_ == r.From)) {
            Begin(META_MOVETO, 2);
            w_.I16(S16(r.From.Y));
            w_.I16(S16(r.From.X));
        }
        Begin(META_LINETO, 2);
        w_.I16(S16(r.To.Y));
        w_.I16(S16(r.To.X));
        // Holds the exact point, not the clamped one, and is compared with the next line's start.
        position_ = r.To;
    }
    void Draw(const TMetaText& r)
    {
        // Nothing else changes the alignment, so one record before the first text serves the whole
        // file.
        if (!alignSet_) {
            Begin(META_SETTEXTALIGN, 1);
            w_.U16(TA_TOP_LEFT);
            alignSet_ = true;
        }
        UseFont(r.Font);
        SetTextColor(ColorToRGB(r.Color));
        if (r.Opaque)
            SetBkColor(ColorToRGB(r.BackColor));
        // Clipped opaque text has its whole clip rectangle filled through ETO_OPAQUE, so the
        // background mode stays transparent. Without a clip rectangle, the opaque mode fills
        // behind the characters instead.
        SetBkMode(r.Opaque && !r.Clipped ? OPAQUE : TRANSPARENT);

        // The text is Windows-1252 already: its bytes go out unchanged.
        std::size_t length = std::min<std::size_t>(r.Text.size(), SHRT_MAX);
        std::uint16_t options = 0;
        if (r.Clipped)
            options = std::uint16_t(ETO_CLIPPED | (r.Opaque ? ETO_OPAQUE : 0));
        // No spacing array: players then lay the string out as one run with the font's
        // own advances, which match the measured widths.
        std::uint32_t words = 4 + (r.Clipped ? 4 : 0) + std::uint32_t((length + 1) / 2);
        // Four words hold y, x, length and options, and a clip rectangle adds four. Five
        // characters with a clip rectangle take 4 + 4 + 3 = 11 words.
        Begin(META_EXTTEXTOUT, words);
        w_.I16(S16(r.Origin.Y));
        w_.I16(S16(r.Origin.X));
        // Fits because length was capped at 32767 above; longer text is cut there.
        w_.I16(std::int16_t(length));
        w_.U16(options);
        if (r.Clipped) {
            // Unlike the figures' parameters, this rectangle is stored left, top, right, bottom.
            w_.I16(S16(r.Clip.Left));
            w_.I16(S16(r.Clip.Top));
            w_.I16(S16(r.Clip.Right));
            w_.I16(S16(r.Clip.Bottom));
        }
        w_.Bytes(std::string_view(r.Text).substr(0, length));
        // Records are whole words, so an odd length gets a padding byte. It is counted in the
        // record size but not in the text length.
        if (length % 2)
            w_.U8(0);
    }
    void Draw(const TMetaPicture& r)
    {
        // A picture without a graphic, with an empty destination or without a DIB leaves no
        // record. These checks must precede Begin, since a started record cannot be taken back.
        if (!r.Graphic || r.Dest.IsEmpty())
            return;
        std::optional<Dib> dib = DibOf(*r.Graphic);
        if (!dib)
            return;
        std::size_t dibBytes = dib->Header.size() + dib->Bits.size();
        // The 11 words are the raster operation (2), the color usage (1) and eight coordinates.
        // Halving the byte count relies on the DIB having an even number of bytes.
        Begin(META_STRETCHDIB, std::uint32_t(11 + dibBytes / 2));
        w_.U32(SRCCOPY);
        w_.U16(std::uint16_t(DIB_RGB_COLORS));
        // The source is the whole DIB from its origin, stretched to the destination's size.
        w_.I16(S16(dib->Height));
        w_.I16(S16(dib->Width));
        w_.I16(0);  // ySrc
        w_.I16(0);  // xSrc
        w_.I16(S16(r.Dest.Height()));
        w_.I16(S16(r.Dest.Width()));
        w_.I16(S16(r.Dest.Top));
        w_.I16(S16(r.Dest.Left));
        w_.Bytes(dib->Header.data(), dib->Header.size());
        w_.Bytes(dib->Bits.data(), dib->Bits.size());
    }

    LeWriter w_;
    // Mirrors the player's object table; true marks a slot in use.
    std::vector<bool> slots_;
    std::uint32_t maxRecord_ = 0;
    std::optional<GdiPen> pen_;
    std::optional<GdiBrush> brush_;
    std::optional<TMetaFont> font_;
    // The slot of each selected object, or kNone before the first. It changes together with the
    // matching optional above.
    std::uint16_t penHandle_ = kNone, brushHandle_ = kNone, fontHandle_ = kNone;
    std::optional<std::uint32_t> textColor_, bkColor_;
    std::optional<std::uint16_t> bkMode_;
    // Where the player's last line ended; empty until a line is drawn.
    std::optional<TPoint> position_;
    bool alignSet_ = false;
};

}  // namespace

void TMetafile::SaveToWMF(TStream& stream) const
{
    // The body is written first because the header needs its length, object count and largest
    // record.
    WmfBody body;
    body.Window(width_, height_);
    for (const TMetaRecord& record : records_)
        body.Record(record);
    body.Finish();

    constexpr std::uint32_t kEofWords = 3;
    const auto& bodyBytes = body.Writer().Data();
    // Counted in 16-bit words and without the placeable header. A metafile with no drawings has
    // two window records of 5 words, so 9 + 10 + 3 = 22.
    std::uint32_t fileWords = kHeaderWords + std::uint32_t(bodyBytes.size() / 2) + kEofWords;

    LeWriter w;
    // Placeable header; the checksum is the XOR of its first ten words.
    w.U32(kPlaceableKey);
    w.U16(0);  // HWmf
    // The bounding box: left and top are 0, right and bottom are the picture's size.
    w.I16(0);
    w.I16(0);
    w.I16(S16(width_));
    w.I16(S16(height_));
    w.U16(kUnitsPerInch);
    w.U32(0);  // reserved
    std::uint16_t checksum = 0;
    // Reads back the 20 bytes written so far as little-endian words, so nothing may be added to
    // the header before this loop.
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= std::uint16_t(w.Data()[i] | (w.Data()[i + 1] << 8));
    w.U16(checksum);
    static_assert(kPlaceableHeaderSize == 22);

    // META_HEADER
    w.U16(kMemoryMetafile);
    w.U16(kHeaderWords);
    w.U16(kMetaVersion);
    w.U32(fileWords);
    w.U16(body.Objects());
    // The end record counts as a record too, hence the minimum of 3 words.
    w.U32(std::max(body.MaxRecordWords(), kEofWords));
    w.U16(0);  // NumberOfMembers

    w.Bytes(bodyBytes.data(), bodyBytes.size());

    // META_EOF
    w.U32(kEofWords);
    w.U16(META_EOF);

    stream.WriteBuffer(w.Data().data(), std::int64_t(w.Data().size()));
}
