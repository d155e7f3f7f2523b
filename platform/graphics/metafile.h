#pragma once
// A page as a metafile: a list of drawing records in screen pixels. Played back onto a
// painter (page images, preview, printing) or saved as an enhanced metafile (EMF) or a
// placeable Windows metafile (WMF). A picture drawn on many pages is held once and shared.
#include "graphics/canvas.h"
#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/graphic.h"
#include "graphics/pen.h"
#include "graphics/types.h"

#include <memory>
#include <variant>
#include <vector>

struct TMetaPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    friend bool operator==(const TMetaPen&, const TMetaPen&) = default;
};

struct TMetaBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    friend bool operator==(const TMetaBrush&, const TMetaBrush&) = default;
};

struct TMetaFont {
    AnsiString Name = "MS Sans Serif";
    int Height = -11;  // pixels, negative: character height
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = fpDefault;
    friend bool operator==(const TMetaFont&, const TMetaFont&) = default;
};

TMetaPen MetaPenOf(const TPen& pen);
TMetaBrush MetaBrushOf(const TBrush& brush);
TMetaFont MetaFontOf(const TFont& font);

struct TMetaFillRect {
    TRect Rect;
    TMetaBrush Brush;
};
struct TMetaRectangle {
    TRect Rect;
    TMetaPen Pen;
    TMetaBrush Brush;
};
struct TMetaEllipse {
    TRect Rect;
    TMetaPen Pen;
    TMetaBrush Brush;
};
struct TMetaLine {
    TPoint From;
    TPoint To;
    TMetaPen Pen;
};
struct TMetaText {
    TPoint Origin;  // top-left of the text cell
    AnsiString Text;
    TMetaFont Font;
    TColor Color = clBlack;
    bool Opaque = false;  // background filled with BackColor
    TColor BackColor = clWhite;
    bool Clipped = false;
    TRect Clip;
};
struct TMetaPicture {
    TRect Dest;
    std::shared_ptr<const TGraphic> Graphic;
};

using TMetaRecord =
    std::variant<TMetaFillRect, TMetaRectangle, TMetaEllipse, TMetaLine, TMetaText, TMetaPicture>;

class TMetafile : public TGraphic {
public:
    TMetafile() = default;

    AnsiString ClassName() const override { return "TMetafile"; }
    void Assign(const TPersistent* source) override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return records_.empty() && width_ == 0 && height_ == 0; }
    void SetWidth(int width) { width_ = width; }
    void SetHeight(int height) { height_ = height; }
    void SetSize(int width, int height) { width_ = width; height_ = height; }
    // True: SaveToStream writes EMF; false: placeable WMF.
    bool Enhanced() const { return enhanced_; }
    void SetEnhanced(bool enhanced) { enhanced_ = enhanced; }

    const std::vector<TMetaRecord>& Records() const { return records_; }
    void Add(TMetaRecord record);
    // Appends another metafile's records moved by (dx, dy).
    void AddRecordsOf(const TMetafile& other, int dx, int dy);
    void Clear();

    // Plays the records with the metafile's Width x Height mapped onto `dest`
    // (unscaled when `dest` has the metafile's size).
    void Paint(QPainter& painter, const TRect& dest) const override;
    // Plays the records from the painter's origin, scaled (1: unscaled, as a page at its
    // own size).
    void Play(QPainter& painter, double scale = 1.0) const;
    QImage ToImage() const override;

    void SaveToStream(TStream& stream) const override;
    void SaveToEMF(TStream& stream) const;
    void SaveToWMF(TStream& stream) const;
    // Metafiles are written, not read: EInvalidGraphic.
    void LoadFromStream(TStream& stream) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    void PlayRecords(QPainter& painter) const;
    int width_ = 0;
    int height_ = 0;
    bool enhanced_ = true;
    std::vector<TMetaRecord> records_;
};

// Records everything drawn on it into the metafile, with the canvas's pen, brush and font
// of the moment. Drawing a metafile on it copies that metafile's records.
class TMetafileCanvas : public TCanvas {
public:
    // The reference device is always the screen (96 pixels per inch).
    explicit TMetafileCanvas(TMetafile& metafile);

    AnsiString ClassName() const override { return "TMetafileCanvas"; }

    void FillRect(const TRect& rect) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const AnsiString& text) override;
    void TextRect(const TRect& rect, int x, int y, const AnsiString& text) override;
    void Draw(int x, int y, const TGraphic& graphic) override;
    void StretchDraw(const TRect& rect, const TGraphic& graphic) override;
    void StretchDraw(const TRect& rect, const std::shared_ptr<const TGraphic>& graphic) override;
    using TCanvas::Ellipse;
    using TCanvas::Rectangle;

    TMetafile& Metafile() { return metafile_; }

private:
    TMetafile& metafile_;
};
