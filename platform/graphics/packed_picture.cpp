#include "graphics/packed_picture.h"

#include "base/errors.h"
#include "graphics/bitmap.h"
#include "graphics/image_pool.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"

#include "base/background.h"

#include <QImage>

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum class TPackedKind : std::uint8_t { FileBytes, ZippedFileBytes, ZippedPixels };

// Width, Height and Id never change. A bitmap file is packed by a background job: until it
// is done the state holds the file's bytes as they are (FileBytes, Pending), and the job
// then puts the packed bytes in their place, under the packing lock. The last few pictures
// of a report may wait for more to fill their batch; asking for the packed size sends them.
struct TPackedPicture::TState {
    int Width = 0;
    int Height = 0;
    std::uint64_t Id = 0;  // identifies the decoded copy in the cache
    TPackedKind Kind = TPackedKind::FileBytes;
    std::shared_ptr<const std::string> Data;
    std::atomic<bool> Pending{false};
};

namespace {

using TState = TPackedPicture::TState;

// zstd's fastest regular level: pictures are packed while the report generates, and it
// shrinks drawn photos a little better than zlib's fastest level in a fifth of the time,
// and unpacks them several times faster when the preview draws them.
constexpr int kZipLevel = 1;

// One compression and one decompression context per thread: setting one up for every
// picture cost more than packing a small photo.
struct TZstdContexts {
    ZSTD_CCtx* Compress = ZSTD_createCCtx();
    ZSTD_DCtx* Decompress = ZSTD_createDCtx();
    ~TZstdContexts()
    {
        ZSTD_freeCCtx(Compress);
        ZSTD_freeDCtx(Decompress);
    }
};

TZstdContexts& Contexts()
{
    thread_local TZstdContexts contexts;
    return contexts;
}

// The data as one zstd frame, or null when the memory for it is not there.
std::shared_ptr<const std::string> Zipped(const char* data, std::size_t size)
{
    ZSTD_CCtx* cctx = Contexts().Compress;
    if (!cctx)
        return nullptr;
    std::string out(ZSTD_compressBound(size), '\0');
    const std::size_t n = ZSTD_compressCCtx(cctx, out.data(), out.size(), data, size, kZipLevel);
    if (ZSTD_isError(n))
        return nullptr;
    out.resize(n);
    out.shrink_to_fit();  // the bound leaves room for data that did not compress
    return std::make_shared<const std::string>(std::move(out));
}

std::string Unzipped(const std::string& zipped)
{
    const unsigned long long size = ZSTD_getFrameContentSize(zipped.data(), zipped.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (1ull << 40))
        throw EInvalidGraphic("Bitmap image is not valid");
    std::string out(std::size_t(size), '\0');
    ZSTD_DCtx* dctx = Contexts().Decompress;
    const std::size_t n = dctx ? ZSTD_decompressDCtx(dctx, out.data(), out.size(), zipped.data(), zipped.size())
                               : ZSTD_decompress(out.data(), out.size(), zipped.data(), zipped.size());
    if (ZSTD_isError(n) || n != out.size())
        throw EInvalidGraphic("Bitmap image is not valid");
    return out;
}

// The background packing of bitmap files. Pictures go to the jobs a few at a time, since
// waking a thread for each cost about as much as packing a small one; few are in flight at
// once, so the file bytes waiting to be packed stay a small, flat amount of memory however
// long the report. Never destroyed: a job may still finish while the program exits.
class TPacking {
public:
    static TPacking& Get()
    {
        static TPacking* packing = new TPacking;
        return *packing;
    }

    void Start(const std::shared_ptr<TState>& state)
    {
        const std::size_t bytes = state->Data->size();
        TBatch full;
        {
            std::unique_lock guard(lock_);
            const int most = std::max(4 * BackgroundThreads(), 2 * int(kBatchPictures));
            auto room = [&] { return inFlight_ == 0 || (inFlight_ < most && bytes_ + bytes <= kMostBytes); };
            if (!room()) {
                // What waits in the batch must be on its way before waiting for room.
                TBatch waiting = std::exchange(batch_, {});
                batchBytes_ = 0;
                guard.unlock();
                Run(std::move(waiting));
                guard.lock();
                done_.wait(guard, room);
            }
            ++inFlight_;
            bytes_ += bytes;
            state->Pending.store(true, std::memory_order_release);
            batch_.emplace_back(state, bytes);
            batchBytes_ += bytes;
            if (batch_.size() >= kBatchPictures || batchBytes_ >= kBatchBytes) {
                full = std::exchange(batch_, {});
                batchBytes_ = 0;
            }
        }
        Run(std::move(full));
    }

    // The kind and bytes the state holds now.
    std::pair<TPackedKind, std::shared_ptr<const std::string>> Current(const TState& s)
    {
        if (!s.Pending.load(std::memory_order_acquire))
            return {s.Kind, s.Data};
        std::lock_guard guard(lock_);
        return {s.Kind, s.Data};
    }

    void WaitPacked(const TState& s)
    {
        if (!s.Pending.load(std::memory_order_acquire))
            return;
        std::unique_lock guard(lock_);
        if (s.Pending.load(std::memory_order_relaxed) && !batch_.empty()) {
            TBatch waiting = std::exchange(batch_, {});
            batchBytes_ = 0;
            guard.unlock();
            Run(std::move(waiting));
            guard.lock();
        }
        done_.wait(guard, [&] { return !s.Pending.load(std::memory_order_relaxed); });
    }

private:
    using TBatch = std::vector<std::pair<std::weak_ptr<TState>, std::size_t>>;

    // At most this much file data waits for packing (one larger picture may, alone).
    static constexpr std::size_t kMostBytes = 32u << 20;
    // A batch goes to a job when it has this many pictures or bytes.
    static constexpr std::size_t kBatchPictures = 8;
    static constexpr std::size_t kBatchBytes = 1u << 20;

    void Run(TBatch batch)
    {
        if (batch.empty())
            return;
        auto shared = std::make_shared<TBatch>(std::move(batch));
        try {
            StartBackgroundJob([this, shared] {
                for (const auto& [weak, bytes] : *shared)
                    Pack(weak, bytes);
            });
        } catch (...) {
            for (const auto& [weak, bytes] : *shared)  // no thread to take them: pack them here
                Pack(weak, bytes);
        }
    }

    void Pack(const std::weak_ptr<TState>& weak, std::size_t bytes)
    {
        // A picture dropped before its turn (a cleared preview) is not packed at all.
        std::shared_ptr<TState> state = weak.lock();
        std::shared_ptr<const std::string> zipped;
        if (state) {
            try {
                zipped = Zipped(state->Data->data(), state->Data->size());
                if (zipped && zipped->size() >= state->Data->size())
                    zipped.reset();  // noise that did not shrink stays as the file is
            } catch (...) {
                // Without memory for it the picture stays unpacked, which draws the same.
            }
        }
        std::lock_guard guard(lock_);
        if (state) {
            if (zipped) {
                state->Kind = TPackedKind::ZippedFileBytes;
                state->Data = std::move(zipped);
            }
            state->Pending.store(false, std::memory_order_release);
        }
        --inFlight_;
        bytes_ -= bytes;
        done_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable done_;
    int inFlight_ = 0;        // pictures batched or in a job
    std::size_t bytes_ = 0;   // their file bytes
    TBatch batch_;            // pictures not yet given to a job
    std::size_t batchBytes_ = 0;
};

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

std::shared_ptr<const TGraphic> DecodeFile(const std::string& bytes)
{
    TPicture picture;
    picture.LoadFromBytes(bytes);
    return picture.SharedGraphic();
}

std::shared_ptr<const TGraphic> Decode(const TState& s)
{
    const auto [kind, data] = TPacking::Get().Current(s);
    if (!data)
        return nullptr;
    switch (kind) {
    case TPackedKind::FileBytes:
        return DecodeFile(*data);
    case TPackedKind::ZippedFileBytes:
        return DecodeFile(Unzipped(*data));
    case TPackedKind::ZippedPixels: {
        const std::string bits = Unzipped(*data);
        QImage image = NewImage(s.Width, s.Height, QImage::Format_RGB32);
        const std::size_t row = std::size_t(s.Width) * 4;
        if (image.isNull() || bits.size() != row * std::size_t(s.Height))
            throw EInvalidGraphic("Bitmap image is not valid");
        for (int y = 0; y < s.Height; ++y)
            std::memcpy(image.scanLine(y), bits.data() + std::size_t(y) * row, row);
        auto bitmap = std::make_shared<TBitmap>();
        bitmap->SetImage(image);
        return bitmap;
    }
    }
    return nullptr;
}

// The bytes to keep: a string holding much more room than data is copied to its size.
std::shared_ptr<const std::string> Compact(std::shared_ptr<const std::string> bytes)
{
    if (bytes->capacity() > bytes->size() + bytes->size() / 8 + 64)
        return std::make_shared<const std::string>(*bytes);
    return bytes;
}

}  // namespace

TPackedPicture::TPackedPicture() : state_(std::make_shared<TState>()) {}

std::shared_ptr<const TPackedPicture> TPackedPicture::FromFileBytes(std::string_view bytes, const TGraphic& decoded)
{
    return FromFileBytes(std::make_shared<const std::string>(bytes), decoded);
}

std::shared_ptr<const TPackedPicture> TPackedPicture::FromFileBytes(std::shared_ptr<const std::string> bytes,
                                                                    const TGraphic& decoded)
{
    auto state = std::make_shared<TState>();
    state->Width = decoded.Width();
    state->Height = decoded.Height();
    state->Id = NextId();
    state->Kind = TPackedKind::FileBytes;
    state->Data = bytes ? Compact(std::move(bytes)) : std::make_shared<const std::string>();
    // A JPEG file is already compact; a bitmap file is mostly raw pixels. Keeping the
    // file itself keeps its palette, colour masks and pixel format for decoding.
    if (!dynamic_cast<const TJPEGImage*>(&decoded) && !state->Data->empty())
        TPacking::Get().Start(state);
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
        std::string bits(row * std::size_t(rgb.height()), '\0');
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(bits.data() + std::size_t(y) * row, rgb.constScanLine(y), row);
        state->Data = Zipped(bits.data(), bits.size());
        if (!state->Data)
            throw EInvalidGraphic("Out of system resources");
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
    TPacking::Get().WaitPacked(*state_);
    const auto data = TPacking::Get().Current(*state_).second;
    return data ? data->size() : 0;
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
    TPicture picture;
    picture.LoadFromBytes(bytes);  // EInvalidGraphic on damaged data; nothing changes
    state_ = FromFileBytes(std::make_shared<const std::string>(std::move(bytes)), *picture.Graphic())->state_;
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
