#pragma once
// TBitmap: pixels with a pixel format that the Windows bitmap file writer honours exactly.
// The pixels are held as 32-bit RGB for drawing; with a format of 1 to 16 bits they are kept
// reduced to the colours that format can hold (when the format is chosen, after drawing,
// on SetPixel). Pixels loaded from a file keep the file's colours until drawn on.
#include "base/publisher.h"
#include "graphics/colors.h"
#include "graphics/graphic.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string_view>

enum TPixelFormat : std::uint8_t {
    pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom
};

// The names form descriptions give the formats, in the enumeration's order.
const TEnumNames& PixelFormatNames();

// Bits per pixel of a format's file; pfDevice and pfCustom are written as 24 bits.
int BitsPerPixelOf(TPixelFormat format);
// The pixel a bitmap of the format holds for the colour, and what it keeps of a row of
// pixels drawn on it (reduced in place).
QRgb ReducedColor(TPixelFormat format, TColor color);
void ReduceRow(TPixelFormat format, QRgb* line, int count);

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    // Every pixel `color` as the format holds it, as filling the whole bitmap would give.
    TBitmap(int width, int height, TPixelFormat format, TColor color);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap() override;

    AnsiString ClassName() const override { return "TBitmap"; }
    void Assign(const TPersistent* source) override;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    void SetWidth(int width);
    void SetHeight(int height);
    // Keeps the pixels that still fit; new area is white.
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return format_; }
    // Reduces the pixels to the colours of the new format.
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return format_ == pf1bit; }
    // True: black-and-white, 1 bit (nearest of black and white). False on a 1-bit
    // bitmap makes it pfDevice; otherwise nothing changes.
    void SetMonochrome(bool value);

    // Drawing surface; it stays valid for the bitmap's life.
    TCanvas& Canvas();

    TColor Pixel(int x, int y) const;  // clNone outside
    void SetPixel(int x, int y, TColor color);

    // The pixels, Format_RGB32.
    const QImage& Image() const;
    // Takes the pixels of `image` (any format), reduced to this bitmap's pixel format.
    void SetImage(const QImage& image);

    void Paint(QPainter& painter, const TRect& dest) const override;
    QImage ToImage() const override;
    // A Windows bitmap file in the bitmap's own pixel format.
    void SaveToStream(TStream& stream) const override;
    // A Windows bitmap file: 1, 4, 8, 16, 24 or 32 bits, uncompressed or with bit-field
    // masks, bottom-up or top-down; the pixel format follows the file.
    void LoadFromStream(TStream& stream) override;
    // The same from a file's bytes in memory, read in place.
    void LoadFromBytes(std::string_view bytes);
    std::unique_ptr<TGraphic> Clone() const override;

private:
    friend class TBitmapCanvas;
    void FlushCanvas() const;
    void Reduce();
    void ReduceArea(const QRect& area);
    QRgb ReducedPixel(QRgb c) const;

    mutable QImage image_;
    // Where the pixels may hold colours the format cannot: drawing reduces only there (what
    // lies outside it already is reduced, and reducing again changes nothing).
    mutable QRect unreduced_;
    TPixelFormat format_ = pfDevice;
    std::unique_ptr<TBitmapCanvas> canvas_;
};

// The Windows bitmap file image of `image` at `bitsPerPixel` (1, 4, 8, 15, 16, 24, 32).
std::vector<std::uint8_t> EncodeBmp(const QImage& image, int bitsPerPixel);
struct TDecodedBmp {
    QImage Image;  // Format_RGB32
    TPixelFormat Format = pf24bit;
};
// EInvalidGraphic ("Bitmap image is not valid") on damaged data.
TDecodedBmp DecodeBmp(const std::uint8_t* data, std::size_t size);
