/*
 * Keeps one image behind a shared pointer and copies it only when needed: copying a picture shares
 * the image, and the non-const accessors clone it first if someone else still holds it. Loading
 * picks the decoder by extension for files and by the first two bytes for streams and memory. Each
 * load decodes into a fresh object and replaces the held image only once that has succeeded, so a
 * throwing decoder leaves the picture as it was. Loads and assignments then report through
 * Changed.
 */
#include "graphics/picture.h"

#include "base/errors.h"
#include "base/files.h"
#include "graphics/bitmap.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"

namespace {

// The extension alone decides, not the content: "photo.jpeg" yields a TJPEGImage whatever its
// bytes are. A name without an extension is refused with "(.)" in the message.
std::unique_ptr<TGraphic> GraphicForExtension(const AnsiString& fileName)
{
    AnsiString ext = ExtractFileExt(fileName);
    AnsiString bare = ext.empty() ? ext : ext.substr(1);
    if (AnsiSameText(bare, "bmp"))
        return std::make_unique<TBitmap>();
    if (AnsiSameText(bare, "jpg") || AnsiSameText(bare, "jpeg"))
        return std::make_unique<TJPEGImage>();
    throw EInvalidGraphic("Unknown picture file extension (." + bare + ")");
}

}  // namespace

TPicture::TPicture() = default;

// OnChange is not copied, so the new picture starts without the other's handler.
TPicture::TPicture(const TPicture& other) : TPersistent(), graphic_(other.graphic_)
{
    // Shared until either side changes it (see Unshare).
}

TPicture& TPicture::operator=(const TPicture& other)
{
    // Assigning a picture to itself changes nothing and raises no OnChange.
    if (this != &other) {
        graphic_ = other.graphic_;
        Changed();
    }
    return *this;
}

TPicture::~TPicture() = default;

void TPicture::Assign(const TPersistent* source)
{
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto picture = dynamic_cast<const TPicture*>(source)) {
        *this = *picture;
        return;
    }
    if (auto graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
        return;
    }
    TPersistent::Assign(source);
}

// Must run before any mutable access is handed out, or an edit would show in every copy. A count
// of 1 means this picture is the sole holder and no clone is needed.
void TPicture::Unshare()
{
    if (graphic_ && graphic_.use_count() > 1)
        graphic_ = std::shared_ptr<TGraphic>(graphic_->Clone());
}

// Call again after copying the picture or calling SharedGraphic: a pointer kept from before still
// reaches the object that is now shared.
TGraphic* TPicture::Graphic()
{
    Unshare();
    return graphic_.get();
}

void TPicture::SetGraphic(const TGraphic* graphic)
{
    // The clone exists before the old graphic is released, so passing this picture's own graphic
    // works.
    graphic_ = graphic ? std::shared_ptr<TGraphic>(graphic->Clone()) : nullptr;
    Changed();
}

std::shared_ptr<const TGraphic> TPicture::SharedGraphic() const
{
    return graphic_;
}

TBitmap& TPicture::Bitmap()
{
    Unshare();
    // The cast also yields null for an empty picture, which therefore gets a new bitmap too.
    // OnChange fires only on that replacement.
    if (auto bitmap = dynamic_cast<TBitmap*>(graphic_.get()))
        return *bitmap;
    graphic_ = std::make_shared<TBitmap>();
    Changed();
    return static_cast<TBitmap&>(*graphic_);
}

int TPicture::Width() const
{
    return graphic_ ? graphic_->Width() : 0;
}

int TPicture::Height() const
{
    return graphic_ ? graphic_->Height() : 0;
}

bool TPicture::Empty() const
{
    return !graphic_ || graphic_->Empty();
}

void TPicture::LoadFromFile(const FilePath& fileName)
{
    std::unique_ptr<TGraphic> graphic = GraphicForExtension(fileName);
    graphic->LoadFromFile(fileName);
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::SaveToFile(const FilePath& fileName) const
{
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromStream(TStream& stream)
{
    std::int64_t start = stream.Position();
    std::uint8_t magic[2] = {0, 0};
    if (stream.Size() - start < 2)
        throw EInvalidGraphic("Bitmap image is not valid");
    stream.ReadBuffer(magic, 2);
    // Rewinds so that the decoder sees the two signature bytes as well.
    stream.SetPosition(start);
    std::unique_ptr<TGraphic> graphic;
    if (magic[0] == 'B' && magic[1] == 'M')
        graphic = std::make_unique<TBitmap>();
    else if (magic[0] == 0xFF && magic[1] == 0xD8)
        graphic = std::make_unique<TJPEGImage>();
    else
        throw EInvalidGraphic("Bitmap image is not valid");
    graphic->LoadFromStream(stream);
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::LoadFromBytes(std::string_view bytes)
{
    if (bytes.size() < 2)
        throw EInvalidGraphic("Bitmap image is not valid");
    // Where char is signed, the byte FF would read as -1 and never equal 0xFF, so both are made
    // unsigned first.
    const auto b0 = std::uint8_t(bytes[0]);
    const auto b1 = std::uint8_t(bytes[1]);
    if (b0 == 'B' && b1 == 'M') {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromBytes(bytes);
        graphic_ = std::move(bitmap);
    } else if (b0 == 0xFF && b1 == 0xD8) {
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->LoadFromBytes(bytes);
        graphic_ = std::move(jpeg);
    } else {
        throw EInvalidGraphic("Bitmap image is not valid");
    }
    Changed();
}

void TPicture::SaveToStream(TStream& stream) const
{
    if (graphic_)
        graphic_->SaveToStream(stream);
}

void TPicture::Changed()
{
    OnChange(this);
}
