/*
 * Holds a picture as 32-bit pixels, limits them to the colours of a chosen pixel format, and reads
 * and writes them as Windows bitmap data. Drawing goes through a canvas that opens a painter on
 * image_ and records in unreduced_ where colours outside the format may have landed. Code that
 * reads or replaces the pixels calls FlushCanvas first, which closes the painter and reduces that
 * area. Loading takes both pixels and format from the file, while SetImage keeps the format and
 * reduces the new pixels to it.
 */
#include "graphics/bitmap.h"

#include "base/errors.h"
#include "graphics/canvas.h"
#include "graphics/image_pool.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "graphics/packed_picture.h"
#include "graphics/paint_ops.h"
#include "graphics/palette.h"

#include <QPainter>

// The bitmap's own canvas: a painter opened on the pixels when drawing starts and closed
// whenever the bitmap itself reads or changes them. What was drawn is then reduced to the
// bitmap's pixel format, as drawing into a bitmap of few colours keeps only those; pictures
// and fills say where they drew, so only that part is reduced, and a solid fill paints the
// reduced colour itself. Any other drawing may touch any pixel.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
    ~TBitmapCanvas() override { Release(); }

    // The painter is ended before ReduceArea writes to the same pixels, and unreduced_ is emptied
    // because the area is about to be dealt with. With no painter open nothing happens at all, so
    // a loaded bitmap that is merely read keeps its file's colours and its mark.
    void Release()
    {
        if (painter_) {
            painter_->end();
            painter_.reset();
            const QRect area = bitmap_.unreduced_;
            bitmap_.unreduced_ = QRect();
            bitmap_.ReduceArea(area);
        }
    }

    void FillRect(const TRect& rect) override
    {
        const TBrushStyle style = Brush().Style();
        if (style == bsClear)
            return;
        // Opened before the painter is taken: without a span AcquirePainter would mark the whole
        // picture.
        const TSpan span(*this, rect);
        QPainter* p = Painter();
        if (!p)
            return;
        if (style == bsSolid) {
            // The colour painted is one the format already holds, so this branch leaves the
            // rectangle unmarked; the other styles have to call Drawn.
            const QRgb reduced = ReducedColor(bitmap_.PixelFormat(), Brush().Color());
            PaintFillRect(*p, rect, {RGB(qRed(reduced), qGreen(reduced), qBlue(reduced)), bsSolid});
        } else {
            PaintFillRect(*p, rect, MetaBrushOf(Brush()));
            span.Drawn();
        }
    }

    void StretchDraw(const TRect& rect, const TGraphic& graphic) override
    {
        // Pixels are painted into their rectangle only; anything else, or a mirrored
        // rectangle, may reach further.
        const bool pixels = dynamic_cast<const TBitmap*>(&graphic) || dynamic_cast<const TJPEGImage*>(&graphic) ||
                            dynamic_cast<const TPackedPicture*>(&graphic);
        // Taken without a span, so the whole picture gets marked and later reduced.
        if (!pixels || rect.Right < rect.Left || rect.Bottom < rect.Top) {
            TCanvas::StretchDraw(rect, graphic);
            return;
        }
        const TSpan span(*this, rect);
        TCanvas::StretchDraw(rect, graphic);
        span.Drawn();
    }
    using TCanvas::StretchDraw;

protected:
    QPainter* AcquirePainter() override
    {
        // Runs even when the painter is already open, since a drawing call of unknown reach may
        // follow a span that marked a small area.
        if (!span_)
            bitmap_.unreduced_ = bitmap_.image_.rect();
        if (!painter_) {
            // An empty bitmap has nothing to paint on; callers have to test for null, as FillRect
            // does.
            if (bitmap_.image_.isNull())
                return nullptr;
            painter_ = std::make_unique<QPainter>(&bitmap_.image_);
        }
        return painter_.get();
    }

private:
    // One drawing call that knows where it draws; the painter it takes marks nothing.
    class TSpan {
    public:
        // The previous flag is kept and put back at the end, so a span opened inside another does
        // not end the outer one early.
        TSpan(TBitmapCanvas& canvas, const TRect& rect) : canvas_(canvas), rect_(rect), outer_(canvas.span_)
        {
            canvas_.span_ = true;
        }
        ~TSpan() { canvas_.span_ = outer_; }
        // Marks the rectangle, a pixel wider all round against rounding, as drawn.
        void Drawn() const
        {
            // QRect includes its second corner while TRect stops short of Right and Bottom. A
            // rectangle from 10,10 to 20,20 covers pixels 10 to 19, and 9 to 20 is marked.
            const QRect r = QRect(QPoint(rect_.Left - 1, rect_.Top - 1), QPoint(rect_.Right, rect_.Bottom))
                                .intersected(canvas_.bitmap_.image_.rect());
            // The union is a bounding rectangle and may take in pixels that were not drawn on;
            // that costs time but leaves reduced pixels as they are.
            canvas_.bitmap_.unreduced_ = canvas_.bitmap_.unreduced_.united(r);
        }

    private:
        TBitmapCanvas& canvas_;
        TRect rect_;
        bool outer_;
    };

    TBitmap& bitmap_;
    std::unique_ptr<QPainter> painter_;
    bool span_ = false;
};

const TEnumNames& PixelFormatNames()
{
    static const TEnumNames names{
        "pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit", "pfCustom"};
    return names;
}

int BitsPerPixelOf(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf32bit: return 32;
    case pfDevice:
    case pf24bit:
    case pfCustom: break;
    }
    return 24;
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format)
{
    SetSize(width, height);
}

TBitmap::TBitmap(int width, int height, TPixelFormat format, TColor color) : format_(format)
{
    if (width <= 0 || height <= 0)
        return;
    image_ = NewImage(width, height, QImage::Format_RGB32);
    if (image_.isNull())
        throw EInvalidGraphic("Out of system resources");
    // Filled with a colour the format holds, so unreduced_ can stay empty.
    image_.fill(ReducedColor(format_, color));
}

TBitmap::TBitmap(const TBitmap& other) : TGraphic()
{
    // Finishes drawing on the source so that its pixels are complete. The canvas is not copied,
    // because it refers to its own bitmap; unreduced_ is, since a loaded source may still hold its
    // file's colours.
    other.FlushCanvas();
    image_ = other.image_;
    unreduced_ = other.unreduced_;
    format_ = other.format_;
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    if (this != &other) {
        // This bitmap's painter works on image_, so it has to be closed before image_ is replaced.
        FlushCanvas();
        other.FlushCanvas();
        image_ = other.image_;
        unreduced_ = other.unreduced_;
        format_ = other.format_;
        Changed();
    }
    return *this;
}

// canvas_ is the last member and so is destroyed first; its Release still finds image_, unreduced_
// and format_ alive.
TBitmap::~TBitmap() = default;

void TBitmap::Assign(const TPersistent* source)
{
    if (!source) {
        FlushCanvas();
        image_ = QImage();
        unreduced_ = QRect();
        Changed();
        return;
    }
    if (auto bitmap = dynamic_cast<const TBitmap*>(source)) {
        *this = *bitmap;
        return;
    }
    if (auto graphic = dynamic_cast<const TGraphic*>(source)) {
        FlushCanvas();
        image_ = graphic->ToImage().convertToFormat(QImage::Format_RGB32);
        unreduced_ = image_.rect();
        // The earlier format is dropped for one that needs no reduction, so the graphic's colours
        // are not cut down.
        format_ = pf24bit;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

int TBitmap::Width() const
{
    return image_.width();
}

int TBitmap::Height() const
{
    return image_.height();
}

bool TBitmap::Empty() const
{
    return image_.isNull() || image_.width() == 0 || image_.height() == 0;
}

void TBitmap::SetWidth(int width)
{
    SetSize(width, Height());
}

void TBitmap::SetHeight(int height)
{
    SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height())
        return;
    FlushCanvas();
    // One zero side is enough to empty the bitmap and drop its pixels.
    if (width == 0 || height == 0) {
        image_ = QImage();
        unreduced_ = QRect();
        Changed();
        return;
    }
    QImage resized = NewImage(width, height, QImage::Format_RGB32);
    // Raised before image_ is touched, so the old picture and size survive.
    if (resized.isNull())
        throw EInvalidGraphic("Out of system resources");
    resized.fill(Qt::white);
    if (!image_.isNull()) {
        QPainter p(&resized);
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(resized);
    // The new white area is as reduced as white is.
    unreduced_ = ReducedPixel(qRgb(255, 255, 255)) == qRgb(255, 255, 255)
                     ? unreduced_.intersected(image_.rect())
                     : image_.rect();
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_)
        return;
    // Set before Reduce, which works by format_. Going to a richer format changes no pixels, so
    // colours lost earlier do not come back.
    format_ = format;
    Reduce();
    Changed();
}

void TBitmap::SetMonochrome(bool value)
{
    if (value)
        SetPixelFormat(pf1bit);
    else if (format_ == pf1bit)
        SetPixelFormat(pfDevice);
}

namespace {

using ReduceFn = QRgb (*)(QRgb);

// Null means the format needs no reduction; callers must check before calling the result.
ReduceFn ReducerOf(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return [](QRgb c) { return MonochromePalette()[std::size_t(NearestMonochromeIndex(c))]; };
    case pf4bit: return [](QRgb c) { return VgaPalette()[std::size_t(NearestVgaIndex(c))]; };
    case pf8bit: return [](QRgb c) { return ByteColorPalette()[std::size_t(NearestByteColorIndex(c))]; };
    case pf15bit: return Reduce555;
    case pf16bit: return Reduce565;
    default: return nullptr;
    }
}

}  // namespace

QRgb ReducedColor(TPixelFormat format, TColor color)
{
    const std::uint32_t rgb = ColorToRGB(color);
    const QRgb c = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    ReduceFn reduce = ReducerOf(format);
    return reduce ? reduce(c) : c;
}

void ReduceRow(TPixelFormat format, QRgb* line, int count)
{
    ReduceFn reduce = ReducerOf(format);
    if (!reduce || count <= 0)
        return;
    if (format == pf15bit || format == pf16bit) {
        // Each channel keeps its top bits and repeats them below, as the reductions do
        // (5 bits: v & 0xF8 | v >> 5; 6 bits: v & 0xFC | v >> 6), on whole pixels at once,
        // eight at a time so that the compiler can use vector instructions.
        const bool six = format == pf16bit;
        // The masks also remove bits that slide in from the neighbouring channel. For pf16bit
        // 0x4B4B4B keeps 0x484848, gains 0x020002 from the shift by 5 and 0x000100 from the shift
        // by 6, and ends as 0x4A494A; pf15bit gives 0x4A4A4A.
        const QRgb keep = six ? 0x00F8FCF8u : 0x00F8F8F8u;
        const QRgb low5 = six ? 0x00070007u : 0x00070707u;
        const QRgb low6 = six ? 0x00000300u : 0u;
        auto reduced = [=](QRgb c) { return 0xff000000u | (c & keep) | ((c >> 5) & low5) | ((c >> 6) & low6); };
        int x = 0;
        for (; x + 8 <= count; x += 8)
            for (int k = 0; k < 8; ++k)
                line[x + k] = reduced(line[x + k]);
        for (; x < count; ++x)
            line[x] = reduced(line[x]);
        return;
    }
    // Palette searches are slow; pictures come in runs of one colour.
    QRgb lastIn = line[0];
    QRgb lastOut = reduce(lastIn);
    for (int x = 0; x < count; ++x) {
        if (line[x] != lastIn) {
            lastIn = line[x];
            lastOut = reduce(lastIn);
        }
        line[x] = lastOut;
    }
}

QRgb TBitmap::ReducedPixel(QRgb c) const
{
    ReduceFn reduce = ReducerOf(format_);
    return reduce ? reduce(c) : c;
}

void TBitmap::Reduce()
{
    if (image_.isNull())
        return;
    // Closes the painter before the whole picture is rewritten; emptying the mark afterwards is
    // right because no pixel is left out.
    FlushCanvas();
    unreduced_ = QRect();
    ReduceArea(image_.rect());
}

void TBitmap::ReduceArea(const QRect& area)
{
    const QRect r = area.intersected(image_.rect());
    if (!ReducerOf(format_) || r.isEmpty())
        return;
    // Treats each pixel as one QRgb, which holds because image_ is kept in a 32-bit format.
    // scanLine detaches shared pixels, so an image handed out earlier by ToImage does not change.
    for (int y = r.top(); y <= r.bottom(); ++y)
        ReduceRow(format_, reinterpret_cast<QRgb*>(image_.scanLine(y)) + r.left(), r.width());
}

TCanvas& TBitmap::Canvas()
{
    // Made on first use and then kept, since callers may hold the reference; Release closes the
    // painter, not the canvas.
    if (!canvas_)
        canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return *canvas_;
}

void TBitmap::FlushCanvas() const
{
    // Const readers come here too, so a read may finish pending drawing; image_ and unreduced_ are
    // mutable for that.
    if (canvas_)
        canvas_->Release();
}

TColor TBitmap::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return clNone;
    FlushCanvas();
    QRgb c = image_.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TBitmap::SetPixel(int x, int y, TColor color)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return;
    FlushCanvas();
    // Written already reduced, so unreduced_ needs no mark.
    image_.setPixel(x, y, ReducedColor(format_, color));
}

const QImage& TBitmap::Image() const
{
    FlushCanvas();
    // Refers to the live pixels, which later drawing changes; ToImage returns a separate value
    // instead.
    return image_;
}

void TBitmap::SetImage(const QImage& image)
{
    FlushCanvas();
    // format_ is left alone, so a pf1bit bitmap turns the new picture black and white in Reduce.
    image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    Reduce();
    Changed();
}

void TBitmap::Paint(QPainter& painter, const TRect& dest) const
{
    if (Empty())
        return;
    FlushCanvas();
    painter.drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), image_);
}

QImage TBitmap::ToImage() const
{
    FlushCanvas();
    return image_;
}

void TBitmap::SaveToStream(TStream& stream) const
{
    FlushCanvas();
    std::vector<std::uint8_t> bytes = EncodeBmp(image_, BitsPerPixelOf(format_));
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

void TBitmap::LoadFromStream(TStream& stream)
{
    std::int64_t remaining = stream.Size() - stream.Position();
    if (remaining <= 0)
        throw EInvalidGraphic("Bitmap image is not valid");
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        // Read in place: a photo's file is large, and a copy of it would double it.
        LoadFromBytes(memory->View().substr(std::size_t(stream.Position())));
        // Leaves the stream at its end, as reading the rest would; a decoding error skips this and
        // the position stays.
        stream.SetPosition(stream.Size());
        return;
    }
    std::string bytes(static_cast<std::size_t>(remaining), '\0');
    stream.ReadBuffer(bytes.data(), remaining);
    LoadFromBytes(bytes);
}

void TBitmap::LoadFromBytes(std::string_view bytes)
{
    if (bytes.empty())
        throw EInvalidGraphic("Bitmap image is not valid");
    // Decoded into a local first: damaged data raises here, before the present picture and format
    // are touched.
    TDecodedBmp decoded = DecodeBmp(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    FlushCanvas();
    image_ = std::move(decoded.Image);
    // The file's own colours stay until the bitmap is drawn on.
    unreduced_ = image_.rect();
    format_ = decoded.Format;
    Changed();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    return std::make_unique<TBitmap>(*this);
}
