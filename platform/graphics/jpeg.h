#pragma once
// TJPEGImage: the class library's JPEG image over libjpeg. Defaults: quality 90, baseline,
// colour. The quality is kept as set and clamped to 1..100 when encoding.
#include "graphics/graphic.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TBitmap;

constexpr int kDefaultJPEGQuality = 90;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage& other);
    TJPEGImage& operator=(const TJPEGImage& other);

    AnsiString ClassName() const override { return "TJPEGImage"; }
    // From a TJPEGImage (a copy) or any TGraphic, in particular a TBitmap: a 24-bit colour
    // copy of its pixels, encoded when the data is next needed.
    void Assign(const TPersistent* source) override;

    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);
    bool ProgressiveEncoding() const { return progressive_; }
    void SetProgressiveEncoding(bool progressive);

    int Width() const override;
    int Height() const override;
    bool Empty() const override;

    // Encodes the assigned pixels now (nothing to do for loaded data).
    void Compress();
    // The JPEG data, encoding it first when needed.
    const std::vector<std::uint8_t>& Data() const;
    // The decoded pixels as a 24-bit bitmap.
    std::unique_ptr<TBitmap> ToBitmap() const;

    void Paint(QPainter& painter, const TRect& dest) const override;
    QImage ToImage() const override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;
    // The same from a file's bytes in memory.
    void LoadFromBytes(std::string_view bytes);
    std::unique_ptr<TGraphic> Clone() const override;

private:
    // Takes a file's bytes: decoded, or EInvalidGraphic with nothing changed.
    void Loaded(std::shared_ptr<std::vector<std::uint8_t>> data);

    int quality_ = kDefaultJPEGQuality;
    bool progressive_ = false;
    QImage pixels_;  // Format_RGB888, or Format_RGB32 when assigned so
    bool assigned_ = false;  // pixels_ came from Assign, so data_ follows the settings
    mutable std::shared_ptr<const std::vector<std::uint8_t>> data_;
};

// libjpeg in one place. Quality below 1 is taken as 1, above 100 as 100; the output is
// always colour (three components). EInvalidGraphic on failure.
std::vector<std::uint8_t> EncodeJpeg(const QImage& image, int quality, bool progressive);
// Rows of Qt's 32-bit RGB, asked for one at a time from the top; a row stays valid until
// the next is asked for. Row runs inside libjpeg and must not throw.
class TJpegRows {
public:
    virtual const QRgb* Row(int y) noexcept = 0;
    // True when every pixel outside `part` (which may be empty) is `colour`.
    virtual bool PlainOutside(QRect& /*part*/, QRgb& /*colour*/) const noexcept { return false; }

protected:
    ~TJpegRows() = default;
};
// The same data EncodeJpeg gives for the image these rows make up.
std::vector<std::uint8_t> EncodeJpegRows(TJpegRows& rows, int width, int height, int quality, bool progressive);
QImage DecodeJpeg(const std::uint8_t* data, std::size_t size);
