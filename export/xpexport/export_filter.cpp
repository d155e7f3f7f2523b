/*
 * Carries the work that concrete export writers share: page counting, picture encoding, image
 * files and the drawing of pictures and shapes. A pass starts with BeginExport, which resets the
 * abort flag and page counter that OpenPage then relies on. A picture is first reduced to a
 * TXpPictureBox; DrawPictureBox turns that into a bitmap, or TXpPictureBoxRows yields the same
 * pixels row by row for the JPEG encoder when the box needs no scaling. Shapes become either
 * pixels through ShapeBitmap or markup through ShapeAsFrame, which depends on the ConvertRect and
 * WriteBox of a derived writer. The pixel factors and the picture event live in the settings
 * object that ExportSettings returns.
 */
#include "xpexport/export_filter.h"

#include "base/errors.h"
#include "base/files.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/packed_picture.h"
#include "graphics/picture.h"
#include "graphics/picture_limits.h"
#include "report/band.h"
#include "report/frame.h"
#include "report/printables.h"
#include "report/printer.h"

#include <algorithm>
#include <cstring>
#include <utility>

AnsiString TXpExportFilter::GetLongDescription()
{
    return "Enhanced Export Filters";
}

AnsiString TXpExportFilter::GetMakerName()
{
    return kXpMakerName;
}

bool TXpExportFilter::GetContinuousOutput()
{
    return false;
}

void TXpExportFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    Aborted = false;
    PageNo = 0;
    TXpExportSettings& settings = ExportSettings();
    // Without a source printer the settings keep the factors they already had, and ShapeAsFrame
    // falls back on them.
    if (SourcePrinter) {
        settings.PixelsPerUnitX = SourcePrinter->XFactor();
        settings.PixelsPerUnitY = SourcePrinter->YFactor();
    }
    TRlExportFilter::BeginExport(PaperWidth, PaperHeight, Font);
}

void TXpExportFilter::OpenPage()
{
    if (Aborted)
        return;
    // Counted before BeginPage, so a writer that builds a name with PageFileName(PageNo) there
    // gets 1 for the first page. An aborted pass leaves the counter where it was.
    ++PageNo;
    BeginPage();
    TRlExportFilter::OpenPage();
}

TFloatRect TXpExportFilter::ConvertRect(const TFloatRect&)
{
    throw EAbstractError();
}

void TXpExportFilter::WriteBox(const TFloatRect&, TColor, TRlFrame*, bool, bool, bool, bool, AnsiString&)
{
    throw EAbstractError();
}

std::unique_ptr<TMemoryStream> TXpExportFilter::EncodeJPEG(
    const TBitmap* Bitmap, TXpImageFormat /*Format: every choice gives JPEG data*/, TJPEGQualityRange Quality)
{
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(Quality);
    jpeg.Assign(Bitmap);
    auto stream = std::make_unique<TMemoryStream>();
    jpeg.SaveToStream(*stream);
    return stream;
}

std::vector<std::uint8_t> TXpExportFilter::EncodeJPEG(TXpPictureBoxRows& Rows, TJPEGQualityRange Quality)
{
    // Baseline, as TJPEGImage encodes assigned pixels unless asked otherwise.
    return EncodeJpegRows(Rows, Rows.Width(), Rows.Height(), Quality, false);
}

FilePath TXpExportFilter::PageFileName(int n)
{
    return ExtractFileName(BaseName) + IntToStrPadded(n, 4) + "." + GetFileExtension();
}

FilePath TXpExportFilter::SaveImageFile(const TBitmap* Bitmap, TXpImageFormat Format,
    TJPEGQualityRange Quality, const FilePath& Name)
{
    switch (Format) {
    case ifGIF: {
        // The GIF choice writes JPEG data at the image class's default quality.
        TJPEGImage jpeg;
        // The extension follows the data and not the requested format, so callers have to use the
        // returned name instead of building one from Format.
        const FilePath fileName = Name + ".jpg";
        SaveJPEGFile(Bitmap, jpeg, fileName);
        return fileName;
    }
    case ifJPG: {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(Quality);
        const FilePath fileName = Name + ".jpg";
        SaveJPEGFile(Bitmap, jpeg, fileName);
        return fileName;
    }
    // BMP leaves the switch for the shared code below, and Quality plays no part in it.
    case ifBMP:
        break;
    }
    const FilePath fileName = Name + ".bmp";
    Bitmap->SaveToFile(fileName);
    return fileName;
}

void TXpExportFilter::SaveJPEGFile(const TBitmap* Bitmap, TJPEGImage& Jpeg, const FilePath& FileName)
{
    // The old file is replaced only by a whole new one.
    TReplacingFileStream file(FileName);
    Jpeg.Assign(Bitmap);
    Jpeg.SaveToStream(file);
    // An exception from Assign or SaveToStream skips this call, and without it the new data does
    // not take the old file's place.
    file.Commit();
}

namespace {

// A printable without a parent band counts as lying on white.
TColor BandColorOf(const TRlPrintable* printable)
{
    const TRlCustomBand* band = printable->ParentBand();
    return band ? band->Color() : clWhite;
}

// Leaves the canvas with a solid brush of this colour, so a caller that draws afterwards has to
// set its own brush.
void FillBitmap(TBitmap& bitmap, TColor color)
{
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(color);
    canvas.Brush().SetStyle(bsSolid);
    canvas.FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

} // namespace

std::unique_ptr<TBitmap> TXpExportFilter::PictureBitmap(TRlPrintable* Printable, TPixelFormat PixelFormat)
{
    return DrawPictureBox(PictureBoxOf(Printable, PixelFormat));
}

// Must run while the printable is still in its current state, since size, band colour and picture
// are all read here. A printable that is neither image type yields a box with a background and no
// picture.
TXpPictureBox TXpExportFilter::PictureBoxOf(TRlPrintable* Printable, TPixelFormat PixelFormat)
{
    TXpPictureBox box;
    box.Width = Printable->Width();
    box.Height = Printable->Height();
    box.Background = BandColorOf(Printable);
    box.PixelFormat = PixelFormat;

    const TGraphic* graphic = nullptr;
    if (auto* image = dynamic_cast<TRlImage*>(Printable)) {
        graphic = std::as_const(*image).Picture().Graphic();
        box.Center = image->Center();
        box.Stretch = image->Stretch();
    } else if (auto* dbImage = dynamic_cast<TRlDBImage*>(Printable)) {
        graphic = std::as_const(*dbImage).Picture().Graphic();
        box.Center = dbImage->Center();
        box.Stretch = dbImage->Stretch();
    }
    if (!graphic || graphic->Empty())
        return box;
    // A packed picture always decodes to a bitmap or a JPEG image.
    box.DrawsAnywhere = dynamic_cast<const TBitmap*>(graphic) || dynamic_cast<const TJPEGImage*>(graphic) ||
                        dynamic_cast<const TPackedPicture*>(graphic);
    // The box holds its own clone, so it stays usable when the printable moves on to another
    // picture before the box is drawn.
    box.Graphic = graphic->Clone();
    return box;
}

namespace {

// The graphic a box draws: a packed picture's decoded one, as a picture read from the
// field's bytes would be, held by `unpacked`.
const TGraphic* DrawnGraphic(const TXpPictureBox& box, std::shared_ptr<const TGraphic>& unpacked)
{
    // The result may point into `unpacked`, so the caller's variable has to live as long as the
    // pointer is used. A box without a picture gives null.
    const TGraphic* graphic = box.Graphic.get();
    if (auto* packed = dynamic_cast<const TPackedPicture*>(graphic)) {
        unpacked = packed->Unpacked();
        graphic = unpacked.get();
    }
    return graphic;
}

// Where an unscaled picture's top-left corner falls: the box's, or centred, truncated
// toward zero, so that a picture larger than the box is cut on both sides.
QPoint PictureOffset(const TXpPictureBox& box, int width, int height)
{
    // For a box 100 wide, a picture 40 wide starts at 30. One 131 wide starts at -31 / 2 = -15,
    // which cuts 15 columns on the left and 16 on the right.
    return box.Center ? QPoint((box.Width - width) / 2, (box.Height - height) / 2) : QPoint();
}

}  // namespace

std::unique_ptr<TBitmap> TXpExportFilter::DrawPictureBox(const TXpPictureBox& Box)
{
    const int w = Box.Width;
    const int h = Box.Height;
    std::shared_ptr<const TGraphic> unpacked;
    const TGraphic* graphic = DrawnGraphic(Box, unpacked);
    if (Box.Stretch) {
        // No background is passed here because the stretched picture is drawn over the whole box.
        auto bitmap = std::make_unique<TBitmap>(w, h, Box.PixelFormat);
        if (graphic)
            bitmap->Canvas().StretchDraw(Rect(0, 0, w, h), *graphic);
        return bitmap;
    }
    auto bitmap = std::make_unique<TBitmap>(w, h, Box.PixelFormat, Box.Background);
    if (graphic) {
        const QPoint at = PictureOffset(Box, graphic->Width(), graphic->Height());
        bitmap->Canvas().Draw(at.x(), at.y(), *graphic);
    }
    return bitmap;
}

std::unique_ptr<TXpPictureBoxRows> TXpPictureBoxRows::Of(const TXpPictureBox& Box)
{
    // The area is computed in 64 bits because the product of two int sides can overflow: 50000 x
    // 50000 is already 2.5 billion.
    const int w = Box.Width;
    const int h = Box.Height;
    // A box past any picture's size is left to the drawing, which says it cannot hold it.
    if (Box.Stretch || w <= 0 || h <= 0 || std::int64_t(w) * h > picture_limits::kMaxPixels)
        return nullptr;
    // Reduced once here, so that Row only has to reduce the pixels it copies from the picture.
    const QRgb background = ReducedColor(Box.PixelFormat, Box.Background);
    std::shared_ptr<const TGraphic> unpacked;
    const TGraphic* graphic = DrawnGraphic(Box, unpacked);
    if (!graphic)
        return std::unique_ptr<TXpPictureBoxRows>(
            new TXpPictureBoxRows(w, h, Box.PixelFormat, background, QImage(), {}));
    // Drawing these at their own size copies their pixels; anything else may blend or scale.
    if (!dynamic_cast<const TBitmap*>(graphic) && !dynamic_cast<const TJPEGImage*>(graphic))
        return nullptr;
    QImage picture = graphic->ToImage();
    // Row copies scan lines as 32-bit QRgb values and places them by the picture's own size.
    // Another pixel layout or a differing size would give wrong rows, so such a picture is left to
    // DrawPictureBox.
    if (picture.format() != QImage::Format_RGB32 || picture.width() != graphic->Width() ||
        picture.height() != graphic->Height())
        return nullptr;
    const QPoint offset = PictureOffset(Box, picture.width(), picture.height());
    return std::unique_ptr<TXpPictureBoxRows>(
        new TXpPictureBoxRows(w, h, Box.PixelFormat, background, std::move(picture), offset));
}

// row_ is copied from backgroundRow_, so backgroundRow_ has to stay declared before it in the
// class. The length of backgroundRow_ also serves as the box width.
TXpPictureBoxRows::TXpPictureBoxRows(int width, int height, TPixelFormat format, QRgb background, QImage picture,
                                     QPoint offset)
    : height_(height),
      format_(format),
      background_(background),
      picture_(std::move(picture)),
      offset_(offset),
      backgroundRow_(std::size_t(width), background),
      row_(backgroundRow_)
{
}

bool TXpPictureBoxRows::PlainOutside(QRect& part, QRgb& colour) const noexcept
{
    // The picture's rectangle is clipped to the box: a 40 x 20 picture centred in a 100 x 80 box
    // gives (30, 30) with size 40 x 20. Without a picture the part is empty and the whole box has
    // the background colour.
    part = picture_.isNull() ? QRect() : QRect(offset_, picture_.size()).intersected(QRect(0, 0, Width(), height_));
    colour = background_;
    return true;
}

// The returned row belongs to this object, and the next call may overwrite it, so it has to be
// used up before another row is asked for.
const QRgb* TXpPictureBoxRows::Row(int y) noexcept
{
    const int py = y - offset_.y();
    if (picture_.isNull() || py < 0 || py >= picture_.height())
        return backgroundRow_.data();
    // Only the picture's part changes from row to row; the rest stays the background.
    const int from = std::max(0, offset_.x());
    // With a box 100 wide and a picture 131 wide at offset -15, from is 0 and to is min(100, 116)
    // = 100. The copy then starts at the picture's column 15.
    const int to = std::min(Width(), offset_.x() + picture_.width());
    if (from < to) {
        const auto* source = reinterpret_cast<const QRgb*>(picture_.constScanLine(py));
        std::memcpy(row_.data() + from, source + (from - offset_.x()), std::size_t(to - from) * sizeof(QRgb));
        // The reduction works on the copy in row_, which leaves the picture's shared pixels
        // untouched.
        ReduceRow(format_, row_.data() + from, to - from);
    }
    return row_.data();
}

std::unique_ptr<TBitmap> TXpExportFilter::ShapeBitmap(TRlShape* Shape, TPixelFormat PixelFormat)
{
    const int w = Shape->Width();
    const int h = Shape->Height();
    auto bitmap = std::make_unique<TBitmap>(w, h, PixelFormat);
    // Comes before the shape's brush is assigned, because filling replaces the canvas brush.
    // Shapes other than rectangle and circle end up as this plain background.
    FillBitmap(*bitmap, BandColorOf(Shape));
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush().Assign(&Shape->Brush());
    canvas.Pen().Assign(&Shape->Pen());
    switch (Shape->Shape()) {
    case rlsRectangle:
        canvas.Rectangle(0, 0, w, h);
        break;
    case rlsCircle:
        canvas.Ellipse(0, 0, w, h);
        break;
    default:
        break;
    }
    return bitmap;
}

AnsiString TXpExportFilter::ShapeAsFrame(TRlShape* Shape, const TFloatRect& Rect)
{
    AnsiString markup;
    TRlFrame frame;
    frame.SetColor(Shape->Pen().Color());
    frame.SetWidth(Shape->Pen().Width());
    frame.SetStyle(Shape->Pen().Style());
    // Clears all sides, so that each case below turns on just the ones its shape needs.
    frame.SetDrawAll(false);
    bool filled = false;
    const int w = Shape->Width();
    const int h = Shape->Height();
    TFloatRect r = Rect;

    switch (Shape->Shape()) {
    case rlsRectangle:
        frame.SetDrawTop(true);
        // A rectangle at most two pixels high is reduced to its top side. A taller one that is one
        // pixel wide gets top, bottom and left, but no right side.
        frame.SetDrawBottom(h > 2);
        frame.SetDrawLeft(h > 2);
        frame.SetDrawRight(frame.DrawLeft() && w > 1);
        // A two-pixel-high rectangle is drawn as one line at least two wide.
        if (h == 2 && Shape->Pen().Width() < 2)
            frame.SetWidth(2);
        filled = Shape->Brush().Style() == bsSolid;
        break;
    // A circle has no frame form: WriteBox is still called, with no side drawn and Filled false.
    case rlsCircle:
        break;
    case rlsVertLine:
        // The left side stands for the line, so it moves to the middle of the shape: X 100 with
        // width 30 puts it at 115. The width stays 30, which does not show because no other side
        // is drawn.
        r.X += r.Width / 2;
        frame.SetDrawLeft(true);
        break;
    case rlsHorLine:
        r.Y += r.Height / 2;
        frame.SetDrawTop(true);
        break;
    case rlsTopAndBottom: {
        // One device pixel more, so that the bottom side lands on the shape's bottom edge.
        const long double pixel =
            SourcePrinter ? SourcePrinter->YFactor() : ExportSettings().PixelsPerUnitY;
        r.Height += pixel;
        frame.SetDrawTop(true);
        // At a height of one pixel the top side alone remains, at least two wide.
        frame.SetDrawBottom(h > 1);
        if (h == 1 && Shape->Pen().Width() < 2)
            frame.SetWidth(2);
        break;
    }
    case rlsRightAndLeft:
        frame.SetDrawLeft(true);
        frame.SetDrawRight(w > 1);
        break;
    }

    // The brush colour is passed even when Filled is false. The frame is a local object, so
    // WriteBox must not keep the pointer after it returns.
    WriteBox(ConvertRect(r), Shape->Brush().Color(), &frame, filled, false, true, true, markup);
    return markup;
}

void TXpExportFilter::NotifyEncodeGraphicDone(TXpExportFilter* Sender, TObject* AObject, int ObjectImageIndex)
{
    // Looked up at each call, so a handler assigned or removed during a pass takes effect from the
    // next picture on.
    const TEncodeGraphicDoneEvent& handler = ExportSettings().OnEncodeGraphicDone;
    if (handler.Assigned())
        handler(Sender, AObject, ObjectImageIndex);
}
