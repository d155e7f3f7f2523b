/*
 * Moves bytes to and from files, memory or a temporary file through raw Read, Write and Seek, on
 * which the whole-transfer helpers are built. File transfers loop until done, retry when a signal
 * interrupts them and raise on a system error. A replacing stream collects its bytes under a
 * temporary name until Commit puts them in place, so Commit has to follow the last write. A spool
 * starts in memory and moves to a file when a write would end past its limit; one position counter
 * of its own serves both places.
 */
#include "streams.h"

#include "errors.h"
#include "files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Seeks to the end and back, so the caller's position is the same afterwards. The memory and spool
// streams override this with a stored size.
std::int64_t TStream::Size()
{
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    // A count of zero or less moves nothing and raises nothing. For a file a short read means the
    // end was reached, since system errors already raise EInOutError inside Read.
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count == 0) {
        // Size restores the position it finds, so after this rewind the copy starts at byte 0. The
        // size also becomes the return value.
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<char> buf(size_t(std::min<std::int64_t>(count, 1 << 16)) + 1);
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(buf.size()));
        // A source that ends early raises here, after the chunks before it have already been
        // written to this stream.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

TFileStream::TFileStream(const FilePath& fileName, unsigned mode) : fileName_(fileName)
{
    const std::string& path = fileName;
    // The share bits lie below the create bits, so fmCreate | fmShareExclusive, 0xFF10, still
    // counts as a create.
    if (mode >= fmCreate || (mode & 0xFF00) == fmCreate) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw EFCreateError(fileName);
    } else {
        int flags = O_CLOEXEC;
        switch (mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
        fd_ = ::open(path.c_str(), flags);
        if (fd_ < 0)
            throw EFOpenError(fileName);
    }
    // Share modes are advisory on Linux; an exclusive lock keeps two of our own writers
    // off one file.
    if ((mode & fmShareExclusive) && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        // The destructor does not run when this constructor throws, so the descriptor has to be
        // closed here.
        fd_ = -1;
        if (mode >= fmCreate)
            throw EFCreateError(fileName);
        throw EFOpenError(fileName);
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TReplacingFileStream::TReplacingFileStream(const FilePath& fileName)
    : TFileStream(fileName, TOpenLater{})
{
    const int fd = CreateReplacementFile(fileName, tempName_);
    if (fd < 0)
        throw EFCreateError(fileName);
    Adopt(fd);
}

TReplacingFileStream::~TReplacingFileStream()
{
    if (committed_)
        return;
    // Taking the handle leaves -1 in the base class, whose destructor runs next and would
    // otherwise close the same descriptor twice.
    const int fd = ReleaseHandle();
    if (fd >= 0)
        ::close(fd);
    if (!tempName_.empty())
        ::unlink(tempName_.c_str());
}

// A repeat after success does nothing. After a failure the handle is already gone, so a repeat
// raises EBADF.
void TReplacingFileStream::Commit()
{
    if (committed_)
        return;
    const int fd = ReleaseHandle();
    // A file system may report a failed write only when the file is closed.
    if (fd < 0 || ::close(fd) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int code = fd < 0 ? EBADF : errno;
        if (!tempName_.empty())
            ::unlink(tempName_.c_str());
        // An empty name tells the destructor that nothing is left to unlink.
        tempName_.clear();
        throw EInOutError(code, std::strerror(code));
    }
    if (CommitReplacementFile(tempName_, FileName()) != 0) {
        const int code = errno;
        tempName_.clear();
        throw EInOutError(code, std::strerror(code));
    }
    committed_ = true;
}

// One read call may deliver only part of the bytes, so the loop asks for the rest; a result below
// a positive count means the end of the file.
std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    std::int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EInOutError(errno, std::strerror(errno));
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

namespace {

// Writes every byte, at the file position (offset -1) or at offset, or throws the error.
void WriteAll(int fd, const void* buffer, std::int64_t count, std::int64_t offset)
{
    std::int64_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        // pwrite leaves the descriptor's own position alone. After a partial write the rest
        // follows on: of 10 bytes at offset 100 with 4 taken, the next call writes 6 at 104.
        const ssize_t n = offset < 0 ? ::write(fd, p + done, size_t(count - done))
                                     : ::pwrite(fd, p + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that moves nothing will not move anything on a retry either.
        if (n <= 0) {
            // A call that returns 0 sets no errno, so a full disk is reported instead.
            const int code = n < 0 ? errno : ENOSPC;
            throw EInOutError(code, std::strerror(code));
        }
        done += n;
    }
}

}  // namespace

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    WriteAll(fd_, buffer, count, -1);
    // WriteAll raises on anything less, so the short-write check in WriteBuffer does not fire for
    // files.
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t r = ::lseek(fd_, off_t(offset), whence);
    if (r < 0)
        throw EInOutError(errno, std::strerror(errno));
    return r;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // The position may lie past the end, which makes the difference negative. With 10 bytes,
    // asking for 5 at position 8 gives 2, and at position 12 gives 0.
    const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(count, Size() - pos_));
    if (n > 0)
        std::memcpy(buffer, data_.data() + pos_, size_t(n));
    pos_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // A gap before the position is filled with zeros: 2 bytes written at position 6 of a 4-byte
    // stream give size 8, with bytes 4 and 5 zero.
    if (pos_ + count > Size())
        data_.resize(size_t(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, size_t(count));
    pos_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t p = origin == TSeekOrigin::soBeginning ? offset
                     : origin == TSeekOrigin::soCurrent ? pos_ + offset
                                                        : Size() + offset;
    // Clamped at the start only; a position past the end is kept, and the next Write grows the
    // stream to reach it.
    pos_ = std::max<std::int64_t>(0, p);
    return pos_;
}

void TMemoryStream::LoadFromFile(const FilePath& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    const std::int64_t n = f.Size();
    data_.resize(size_t(n));
    f.ReadBuffer(data_.data(), n);
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const FilePath& fileName) const
{
    // If the write raises, f is destroyed without Commit and the old file stays.
    TReplacingFileStream f(fileName);
    f.WriteBuffer(data_.data(), std::int64_t(data_.size()));
    f.Commit();
}

void TMemoryStream::SaveToStream(TStream& dest) const
{
    dest.WriteBuffer(data_.data(), std::int64_t(data_.size()));
}

// ---- Spool -----------------------------------------------------------------------------

namespace {

// An unnamed file in folder, gone from the file system from the start; -1 when none can
// be made there.
int UnnamedTemporaryFile(const FilePath& folder)
{
    if (folder.empty())
        return -1;
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = folder;
    if (name.back() != PathDelim)
        name += PathDelim;
    name += ".spool-XXXXXX";
    // mkostemp puts the chosen name into the string itself, which is then the one to unlink. The
    // data stays reachable through the descriptor until it is closed.
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

FilePath SystemTemporaryFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? FilePath(dir) : FilePath("/tmp");
}

}  // namespace

TSpoolStream::TSpoolStream(const FilePath& folder, std::size_t memoryLimit)
    : folder_(folder), limit_(memoryLimit)
{
}

TSpoolStream::~TSpoolStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TSpoolStream::Spill()
{
    int fd = UnnamedTemporaryFile(folder_);
    if (fd < 0)
        fd = UnnamedTemporaryFile(SystemTemporaryFolder());
    if (fd < 0) {
        spillFailed_ = true;  // nowhere to spool: memory it is
        return;
    }
    fd_ = fd;
    // Copied to the same offsets it had in memory, so pos_ and size_ stay valid across the move.
    WriteAll(fd_, memory_.data(), size_, 0);
    // The swap gives the storage back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(memory_);
}

std::int64_t TSpoolStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // Decided by where the write would end, before a byte is stored: with a limit of 100, 20 bytes
    // at position 80 stay in memory, 21 spill first. A spill that found no file is not tried
    // again.
    if (fd_ < 0 && !spillFailed_ && std::uint64_t(pos_ + count) > limit_)
        Spill();
    if (fd_ < 0) {
        if (pos_ + count > std::int64_t(memory_.size())) {
            // Doubling, as a vector grows, but never past what the limit would spill.
            std::size_t capacity = std::max<std::size_t>(memory_.capacity() * 2, 4096);
            // Under a limit of 10000, small writes grow the capacity to 4096, 8192 and then 10000,
            // not 16384.
            if (!spillFailed_)
                capacity = std::min(capacity, limit_);
            memory_.reserve(std::max(capacity, std::size_t(pos_ + count)));
            memory_.resize(size_t(pos_ + count));
        }
        std::memcpy(memory_.data() + pos_, buffer, size_t(count));
    } else {
        WriteAll(fd_, buffer, count, pos_);
    }
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
}

std::int64_t TSpoolStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(count, size_ - pos_));
    if (n <= 0)
        return 0;
    if (fd_ < 0) {
        std::memcpy(buffer, memory_.data() + pos_, size_t(n));
    } else {
        std::int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < n) {
            const ssize_t r = ::pread(fd_, p + done, size_t(n - done), off_t(pos_ + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                throw EInOutError(errno, std::strerror(errno));
            if (r == 0)
                break;
            done += r;
        }
        pos_ += done;
        return done;
    }
    pos_ += n;
    return n;
}

std::int64_t TSpoolStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t p = origin == TSeekOrigin::soBeginning ? offset
                           : origin == TSeekOrigin::soCurrent ? pos_ + offset
                                                              : size_ + offset;
    pos_ = std::max<std::int64_t>(0, p);
    return pos_;
}

void TSpoolStream::SaveToStream(TStream& dest)
{
    if (fd_ < 0) {
        dest.WriteBuffer(memory_.data(), size_);
        return;
    }
    // Read works from pos_, so the pass borrows it and puts it back at the end.
    const std::int64_t here = pos_;
    std::vector<char> chunk(std::size_t(1) << 20);
    pos_ = 0;
    while (pos_ < size_) {
        const std::int64_t n = Read(chunk.data(), std::int64_t(chunk.size()));
        // Without this a file shorter than size_ would keep the loop running forever.
        if (n <= 0)
            throw EReadError("Stream read error");
        dest.WriteBuffer(chunk.data(), n);
    }
    pos_ = here;
}

std::string TSpoolStream::Contents()
{
    if (fd_ < 0)
        return std::string(reinterpret_cast<const char*>(memory_.data()), size_t(size_));
    std::string out(size_t(size_), '\0');
    const std::int64_t here = pos_;
    pos_ = 0;
    // Raises EReadError if the file yields fewer than size_ bytes.
    ReadBuffer(out.data(), size_);
    pos_ = here;
    return out;
}
