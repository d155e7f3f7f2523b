#include "graphics/image_pool.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Smaller buffers the C library reuses well by itself.
constexpr std::size_t kSmallest = 128 * 1024;
// What the pool holds at most while nobody uses it.
constexpr std::size_t kKeptBytes = 48u << 20;
constexpr std::size_t kKeptBuffers = 24;
// The buffer's size is kept in front of its pixels, which start on a cache line.
constexpr std::size_t kHeader = 64;

class TImagePool {
public:
    void* Get(std::size_t size)
    {
        {
            std::lock_guard guard(lock_);
            for (std::size_t i = free_.size(); i-- > 0;)
                if (SizeOf(free_[i]) == size) {
                    void* block = free_[i];
                    free_.erase(free_.begin() + std::ptrdiff_t(i));
                    kept_ -= size;
                    return block;
                }
        }
        void* block = std::aligned_alloc(kHeader, kHeader + size);
        if (block)
            *static_cast<std::size_t*>(block) = size;
        return block;
    }

    void Put(void* block)
    {
        const std::size_t size = SizeOf(block);
        {
            std::lock_guard guard(lock_);
            if (free_.size() < kKeptBuffers && kept_ + size <= kKeptBytes) {
                free_.push_back(block);
                kept_ += size;
                return;
            }
        }
        std::free(block);
    }

    static std::size_t SizeOf(const void* block) { return *static_cast<const std::size_t*>(block); }

private:
    std::mutex lock_;
    std::vector<void*> free_;  // the most recently freed last
    std::size_t kept_ = 0;
};

TImagePool& Pool()
{
    // Never destroyed: images held by statics may go after it would.
    static TImagePool* pool = new TImagePool;
    return *pool;
}

void GiveBack(void* block) { Pool().Put(block); }

int Depth(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 32;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 24;
    default:
        return 0;
    }
}

}  // namespace

QImage NewImage(int width, int height, QImage::Format format)
{
    const int depth = Depth(format);
    if (width <= 0 || height <= 0 || depth == 0)
        return QImage(width, height, format);
    // Rows padded to 32 bits, as QImage pads its own.
    const std::int64_t bytesPerLine = (std::int64_t(width) * depth + 31) / 32 * 4;
    const std::int64_t size = bytesPerLine * height;
    if (std::uint64_t(size) < kSmallest || size > std::numeric_limits<int>::max())
        return QImage(width, height, format);
    void* block = Pool().Get(std::size_t(size));
    if (!block)
        return QImage();
    QImage image(static_cast<uchar*>(block) + kHeader, width, height, qsizetype(bytesPerLine), format, GiveBack,
                 block);
    if (image.isNull())
        GiveBack(block);
    return image;
}
