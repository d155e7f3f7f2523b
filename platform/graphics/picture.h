#pragma once
// TPicture: holds one graphic (bitmap, JPEG image or metafile). Files are read by their
// extension, streams by their first bytes.
#include "base/ansistring.h"
#include "base/object.h"
#include "base/persistent.h"
#include "base/streams.h"

#include <memory>
#include <string_view>

class TGraphic;
class TBitmap;

class TPicture : public TPersistent {
public:
    TPicture();
    TPicture(const TPicture& other);
    TPicture& operator=(const TPicture& other);
    ~TPicture() override;

    AnsiString ClassName() const override { return "TPicture"; }
    // From a TPicture or a TGraphic (copied); nullptr clears the picture.
    void Assign(const TPersistent* source) override;

    // The graphic, or null. Changing it through this pointer does not touch copies
    // already handed out by SharedGraphic.
    TGraphic* Graphic();
    const TGraphic* Graphic() const { return graphic_.get(); }
    // Stores a copy of `graphic` (null clears).
    void SetGraphic(const TGraphic* graphic);
    // The graphic for holding beyond this picture's changes (metafile records).
    std::shared_ptr<const TGraphic> SharedGraphic() const;
    // The graphic as a bitmap; a graphic of another kind is replaced by an empty bitmap.
    TBitmap& Bitmap();

    int Width() const;
    int Height() const;
    bool Empty() const;

    // By extension: .bmp, .jpg, .jpeg. Otherwise EInvalidGraphic
    // "Unknown picture file extension (.xyz)". The picture stays as it was on failure.
    void LoadFromFile(const FilePath& fileName);
    void SaveToFile(const FilePath& fileName) const;
    // By content: a Windows bitmap ("BM") or JPEG data (FF D8). Reads the rest of the stream.
    void LoadFromStream(TStream& stream);
    // The same from a file's bytes in memory, without copying them into a stream first.
    void LoadFromBytes(std::string_view bytes);
    void SaveToStream(TStream& stream) const;

    TNotifyEvent OnChange;

private:
    void Changed();
    void Unshare();

    std::shared_ptr<TGraphic> graphic_;
};
