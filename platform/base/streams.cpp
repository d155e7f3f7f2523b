#include "streams.h"

#include "errors.h"
#include "files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::int64_t TStream::Size()
{
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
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
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<char> buf(size_t(std::min<std::int64_t>(count, 1 << 16)) + 1);
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

TFileStream::TFileStream(const FilePath& fileName, unsigned mode) : fileName_(fileName)
{
    const std::string& path = fileName;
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
    const int fd = ReleaseHandle();
    if (fd >= 0)
        ::close(fd);
    if (!tempName_.empty())
        ::unlink(tempName_.c_str());
}

void TReplacingFileStream::Commit()
{
    if (committed_)
        return;
    const int fd = ReleaseHandle();
    // A file system may report a failed write only when the file is closed.
    if (fd < 0 || ::close(fd) != 0) {
        const int code = fd < 0 ? EBADF : errno;
        if (!tempName_.empty())
            ::unlink(tempName_.c_str());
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

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    std::int64_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that moves nothing will not move anything on a retry either.
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            throw EInOutError(code, std::strerror(code));
        }
        done += n;
    }
    return done;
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
    TReplacingFileStream f(fileName);
    f.WriteBuffer(data_.data(), std::int64_t(data_.size()));
    f.Commit();
}

void TMemoryStream::SaveToStream(TStream& dest) const
{
    dest.WriteBuffer(data_.data(), std::int64_t(data_.size()));
}
