#pragma once
// TXpExportFilter: the base of the export pack's filters. It adds the abort flag, the base
// name of page and picture files, the page counter and BeginPage to the report engine's
// filter contract, and holds the routines the document and page-image writers share.
#include "base/ansistring.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/colors.h"
#include "graphics/jpeg.h"
#include "xpexport/settings.h"
#include "report/rl_export_filter.h"

#include <memory>
#include <vector>

class TFont;
class TJPEGImage;
class TRlFrame;
class TRlPrintable;
class TRlShape;

// What drawing a printable's picture box takes from the printable, so that the drawing can
// run on another thread: the picture is a copy of its own whose pixels are shared, never
// changed.
struct TXpPictureBox {
    int Width = 0;
    int Height = 0;
    TColor Background = clWhite;
    bool Center = false;
    bool Stretch = false;
    TPixelFormat PixelFormat = pfDevice;
    // Null: no picture. A packed picture is decoded by the drawing, so that a job
    // decodes it and not the thread that hands it over.
    std::shared_ptr<const TGraphic> Graphic;
    // False for a kind of picture whose drawing touches shared state (a metafile): it is
    // drawn on the thread that owns the printable.
    bool DrawsAnywhere = true;
};

// A picture box drawn unscaled, row by row as an encoding asks for it: the rows are those
// DrawPictureBox draws, without a box-sized bitmap filled and drawn first. Only for a box
// whose drawing copies pixels (not stretched, a bitmap or JPEG image at its own size) and
// then reduces them to the pixel format; Of gives null for any other.
class TXpPictureBoxRows final : public TJpegRows {
public:
    static std::unique_ptr<TXpPictureBoxRows> Of(const TXpPictureBox& Box);
    const QRgb* Row(int y) noexcept override;
    bool PlainOutside(QRect& part, QRgb& colour) const noexcept override;

    int Width() const { return int(backgroundRow_.size()); }
    int Height() const { return height_; }
    // What the rows are made of: equal values make equal rows.
    const QImage& Picture() const { return picture_; }
    QPoint Offset() const { return offset_; }
    QRgb Background() const { return background_; }
    TPixelFormat PixelFormat() const { return format_; }

private:
    TXpPictureBoxRows(int width, int height, TPixelFormat format, QRgb background, QImage picture, QPoint offset);

    int height_;
    TPixelFormat format_;
    QRgb background_;  // reduced already
    QImage picture_;  // null: the background only
    QPoint offset_;
    std::vector<QRgb> backgroundRow_;
    std::vector<QRgb> row_;  // the background, with the picture's part of the last row
};

// A rectangle in report units (0.1 mm) or, after ConvertRect, in a writer's unit.
struct TFloatRect {
    long double X = 0;
    long double Y = 0;
    long double Width = 0;
    long double Height = 0;
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

class TXpExportFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;

    AnsiString ClassName() const override { return "TXpExportFilter"; }

    // "Enhanced Export Filters".
    AnsiString GetLongDescription() override;
    // kXpMakerName.
    AnsiString GetMakerName() override;
    bool GetContinuousOutput() override;
    // Aborted := False, PageNo := 0, the settings' pixel factors from the source printer,
    // then the base (Running).
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    // Nothing while Aborted; otherwise the next page number, then BeginPage.
    void OpenPage() override;
    // Every concrete writer supplies its page start; it sees PageNo already counting the
    // new page.
    virtual void BeginPage() = 0;

    // The document writers' box hooks, which ShapeAsFrame hands its rectangle to. The
    // document filter supplies both; here they raise EAbstractError.
    // R (0.1 mm) to the writer's unit.
    virtual TFloatRect ConvertRect(const TFloatRect& R);
    // Box markup in the writer's own format for R (writer unit).
    virtual void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled,
        bool LabelBox, bool FixedHeight, bool FixedWidth, AnsiString& Markup);

    bool Aborted = false;
    // The output name from which page and picture file names are made; set by the
    // concrete writers' BeginExport.
    FilePath BaseName;
    // 0 from BeginExport to the first OpenPage, then 1, 2, ...
    int PageNo = 0;

    // ---- Shared routines -------------------------------------------------------------
    // JPEG data (baseline, colour, the given quality) whatever Format says; the stream's
    // position is after the data.
    static std::unique_ptr<TMemoryStream> EncodeJPEG(
        const TBitmap* Bitmap, TXpImageFormat Format, TJPEGQualityRange Quality);
    // The same data for the box the rows make up.
    static std::vector<std::uint8_t> EncodeJPEG(TXpPictureBoxRows& Rows, TJPEGQualityRange Quality);
    // The file-name part of BaseName, n with at least four digits, a dot and the
    // extension: "ficha0007.gif". No folder.
    FilePath PageFileName(int n);
    // Writes Name + ".jpg" (ifGIF: quality 90; ifJPG: Quality) or Name + ".bmp" (the
    // bitmap in its own pixel format) and returns that name. EFCreateError when the file
    // cannot be created; a failed write leaves the old file, or none.
    FilePath SaveImageFile(const TBitmap* Bitmap, TXpImageFormat Format,
        TJPEGQualityRange Quality, const FilePath& Name);
    // The printable's picture on a Width x Height bitmap: stretched, or unscaled on the
    // band's colour at (0, 0) or centred.
    std::unique_ptr<TBitmap> PictureBitmap(TRlPrintable* Printable, TPixelFormat PixelFormat);
    // PictureBitmap in two steps: what the box needs, taken here, then the drawing, which
    // reads nothing else.
    static TXpPictureBox PictureBoxOf(TRlPrintable* Printable, TPixelFormat PixelFormat);
    static std::unique_ptr<TBitmap> DrawPictureBox(const TXpPictureBox& Box);
    // The shape drawn with its pen and brush on a bitmap of the band's colour.
    std::unique_ptr<TBitmap> ShapeBitmap(TRlShape* Shape, TPixelFormat PixelFormat);
    // A line or rectangle shape as a box with frame sides, in the writer's markup (through
    // ConvertRect and WriteBox). Rect is in 0.1 mm.
    AnsiString ShapeAsFrame(TRlShape* Shape, const TFloatRect& Rect);
    // The settings' OnEncodeGraphicDone, when assigned.
    void NotifyEncodeGraphicDone(TXpExportFilter* Sender, TObject* AObject, int ObjectImageIndex);

protected:
    // The step of SaveImageFile for both JPEG choices: replaces FileName with the JPEG
    // data of Bitmap as Jpeg encodes it; file and image are released also on failure.
    void SaveJPEGFile(const TBitmap* Bitmap, TJPEGImage& Jpeg, const FilePath& FileName);
};
