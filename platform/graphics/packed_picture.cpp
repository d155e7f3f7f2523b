#include "graphics/packed_picture.h"

#include "base/errors.h"
#include "graphics/bitmap.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"

#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

enum class TPackedKind : std::uint8_t { FileBytes, ZippedFileBytes, ZippedPixels };

struct TPackedPicture::TState {
    TPackedKind Kind = TPackedKind::FileBytes;
    QByteArray Data;
    int Width = 0;
    int Height = 0;
    std::uint64_t Id = 0;  // identifies the decoded copy in the cache
};

namespace {

// zlib's fastest level: pictures are packed while the report generates (a third of a
// millisecond for a 300 x 210 photo), and drawn photos shrink about as well as with the
// slower levels. (PNG's row filters would shrink noisy photos more, at six times the time.)
constexpr int kZipLevel = 1;

// qCompress's format (the length, big-endian, then a zlib stream), made through one
// deflate state kept for the thread: qCompress sets up and frees zlib's window for every
// picture, which cost more than compressing a small photo. qUncompress reads it back.
QByteArray Zipped(const char* data, std::size_t size)
{
    struct TDeflater {
        TDeflater() { ok = deflateInit(&stream, kZipLevel) == Z_OK; }
        ~TDeflater()
        {
            if (ok)
                deflateEnd(&stream);
        }
        z_stream stream{};
        bool ok = false;
    };
    thread_local TDeflater deflater;
    if (!deflater.ok || size > std::size_t(std::numeric_limits<uInt>::max() / 2))
        return qCompress(reinterpret_cast<const uchar*>(data), qsizetype(size), kZipLevel);
    z_stream& z = deflater.stream;
    deflateReset(&z);
    QByteArray out(qsizetype(4 + deflateBound(&z, uLong(size))), Qt::Uninitialized);
    const auto n = std::uint32_t(size);
    out[0] = char(n >> 24);
    out[1] = char(n >> 16);
    out[2] = char(n >> 8);
    out[3] = char(n);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
    z.avail_out = uInt(out.size() - 4);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return qCompress(reinterpret_cast<const uchar*>(data), qsizetype(size), kZipLevel);
    out.resize(qsizetype(4 + z.total_out));
    return out;
}

std::uint64_t NextId()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// The last pictures decoded, most recent first.
struct TDecodedCache {
    std::mutex Lock;
    std::size_t Capacity = 2;
    std::deque<std::pair<std::uint64_t, std::shared_ptr<const TGraphic>>> Entries;

    std::shared_ptr<const TGraphic> Find(std::uint64_t id)
    {
        std::lock_guard guard(Lock);
        auto it = std::find_if(Entries.begin(), Entries.end(), [id](const auto& e) { return e.first == id; });
        if (it == Entries.end())
            return nullptr;
        auto entry = *it;
        Entries.erase(it);
        Entries.push_front(entry);
        return entry.second;
    }

    void Put(std::uint64_t id, std::shared_ptr<const TGraphic> graphic)
    {
        std::lock_guard guard(Lock);
        if (Capacity == 0)
            return;
        Entries.emplace_front(id, std::move(graphic));
        while (Entries.size() > Capacity)
            Entries.pop_back();
    }

    void Resize(std::size_t capacity)
    {
        std::lock_guard guard(Lock);
        Capacity = capacity;
        while (Entries.size() > Capacity)
            Entries.pop_back();
    }
};

TDecodedCache& Cache()
{
    static TDecodedCache cache;
    return cache;
}

std::shared_ptr<const TGraphic> DecodeFile(const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    TPicture picture;
    picture.LoadFromStream(stream);
    return picture.SharedGraphic();
}

std::shared_ptr<const TGraphic> Decode(const TPackedPicture::TState& s)
{
    switch (s.Kind) {
    case TPackedKind::FileBytes:
        return DecodeFile(s.Data);
    case TPackedKind::ZippedFileBytes:
        return DecodeFile(qUncompress(s.Data));
    case TPackedKind::ZippedPixels: {
        const QByteArray bits = qUncompress(s.Data);
        QImage image(s.Width, s.Height, QImage::Format_RGB32);
        const std::size_t row = std::size_t(s.Width) * 4;
        if (image.isNull() || std::size_t(bits.size()) != row * std::size_t(s.Height))
            throw EInvalidGraphic("Bitmap image is not valid");
        for (int y = 0; y < s.Height; ++y)
            std::memcpy(image.scanLine(y), bits.constData() + std::size_t(y) * row, row);
        auto bitmap = std::make_shared<TBitmap>();
        bitmap->SetImage(image);
        return bitmap;
    }
    }
    return nullptr;
}

}  // namespace

TPackedPicture::TPackedPicture() : state_(std::make_shared<TState>()) {}

std::shared_ptr<const TPackedPicture> TPackedPicture::FromFileBytes(std::string_view bytes, const TGraphic& decoded)
{
    auto state = std::make_shared<TState>();
    const bool jpeg = dynamic_cast<const TJPEGImage*>(&decoded) != nullptr;
    // A JPEG file is already compact; a bitmap file is mostly raw pixels. Keeping the
    // file itself keeps its palette, colour masks and pixel format for decoding.
    state->Kind = jpeg ? TPackedKind::FileBytes : TPackedKind::ZippedFileBytes;
    state->Data = jpeg ? QByteArray(bytes.data(), qsizetype(bytes.size()))
                       : Zipped(bytes.data(), bytes.size());
    state->Data.squeeze();  // the zipped data leaves room for data that did not compress
    state->Width = decoded.Width();
    state->Height = decoded.Height();
    state->Id = NextId();
    auto packed = std::make_shared<TPackedPicture>();
    packed->state_ = std::move(state);
    return packed;
}

std::shared_ptr<const TPackedPicture> TPackedPicture::FromImage(const QImage& image)
{
    auto state = std::make_shared<TState>();
    state->Kind = TPackedKind::ZippedPixels;
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        const std::size_t row = std::size_t(rgb.width()) * 4;
        QByteArray bits(qsizetype(row * std::size_t(rgb.height())), Qt::Uninitialized);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(bits.data() + std::size_t(y) * row, rgb.constScanLine(y), row);
        state->Data = Zipped(bits.constData(), std::size_t(bits.size()));
        state->Data.squeeze();
        state->Width = rgb.width();
        state->Height = rgb.height();
    }
    state->Id = NextId();
    auto packed = std::make_shared<TPackedPicture>();
    packed->state_ = std::move(state);
    return packed;
}

void TPackedPicture::Assign(const TPersistent* source)
{
    if (auto other = dynamic_cast<const TPackedPicture*>(source)) {
        state_ = other->state_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

int TPackedPicture::Width() const
{
    return state_->Width;
}

int TPackedPicture::Height() const
{
    return state_->Height;
}

bool TPackedPicture::Empty() const
{
    return state_->Width <= 0 || state_->Height <= 0;
}

std::shared_ptr<const TGraphic> TPackedPicture::Unpacked() const
{
    if (Empty())
        return nullptr;
    if (auto cached = Cache().Find(state_->Id))
        return cached;
    std::shared_ptr<const TGraphic> decoded = Decode(*state_);
    Cache().Put(state_->Id, decoded);
    return decoded;
}

std::size_t TPackedPicture::PackedSize() const
{
    return std::size_t(state_->Data.size());
}

void TPackedPicture::Paint(QPainter& painter, const TRect& dest) const
{
    if (auto graphic = Unpacked())
        graphic->Paint(painter, dest);
}

QImage TPackedPicture::ToImage() const
{
    auto graphic = Unpacked();
    return graphic ? graphic->ToImage() : QImage();
}

void TPackedPicture::SaveToStream(TStream& stream) const
{
    if (auto graphic = Unpacked())
        graphic->SaveToStream(stream);
}

void TPackedPicture::LoadFromStream(TStream& stream)
{
    const std::int64_t remaining = std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
    std::string bytes(static_cast<std::size_t>(remaining), '\0');
    stream.ReadBuffer(bytes.data(), remaining);
    TMemoryStream copy;
    copy.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    copy.SetPosition(0);
    TPicture picture;
    picture.LoadFromStream(copy);  // EInvalidGraphic on damaged data; nothing changes
    state_ = FromFileBytes(bytes, *picture.Graphic())->state_;
    Changed();
}

std::unique_ptr<TGraphic> TPackedPicture::Clone() const
{
    auto copy = std::make_unique<TPackedPicture>();
    copy->state_ = state_;
    return copy;
}

void TPackedPicture::SetDecodedCacheSize(int count)
{
    Cache().Resize(std::size_t(std::max(count, 0)));
}
