#pragma once
// A picture kept compact for the stored pages: a JPEG file's bytes as they were read, a
// Windows bitmap file's bytes or bare pixels compressed with zstd. It is decoded whenever
// it is drawn, converted or saved, by the decoder that first read it, so it draws the very
// pixels of the graphic it stands for. The last few decoded pictures are kept, so paging
// back and forth in a preview stays quick. A bitmap file is compressed by a background
// job while the report goes on; until the job is done the picture draws from the file's
// bytes, which give the same pixels.
#include "graphics/graphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;

class TPackedPicture : public TGraphic {
public:
    // The bytes of a BMP or JPEG file and the graphic they were read into (a TBitmap or a
    // TJPEGImage, as TPicture::LoadFromStream reads them), which gives the size.
    static std::shared_ptr<const TPackedPicture> FromFileBytes(std::string_view bytes, const TGraphic& decoded);
    // The same, holding the caller's bytes instead of a copy of them.
    static std::shared_ptr<const TPackedPicture> FromFileBytes(std::shared_ptr<const std::string> bytes,
                                                               const TGraphic& decoded);
    // Pixels, decoding to the bitmap of the device format that TBitmap::SetImage makes.
    static std::shared_ptr<const TPackedPicture> FromImage(const QImage& image);

    TPackedPicture();
    AnsiString ClassName() const override { return "TPackedPicture"; }
    void Assign(const TPersistent* source) override;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;

    // The decoded graphic: a TBitmap or TJPEGImage equal to the one it was packed from
    // (null when empty).
    std::shared_ptr<const TGraphic> Unpacked() const;
    // Bytes held in packed form (once a background job packing them is done).
    std::size_t PackedSize() const;

    void Paint(QPainter& painter, const TRect& dest) const override;
    QImage ToImage() const override;
    // Writes what the decoded graphic writes.
    void SaveToStream(TStream& stream) const override;
    // Reads the rest of the stream as a BMP or JPEG file and packs it.
    void LoadFromStream(TStream& stream) override;
    std::unique_ptr<TGraphic> Clone() const override;

    // How many decoded pictures are kept, shared by all packed pictures (2 unless set;
    // 0 keeps none).
    static void SetDecodedCacheSize(int count);

    struct TState;

private:
    std::shared_ptr<const TState> state_;
};
