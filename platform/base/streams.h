#pragma once
// Byte streams after the class library's: a file stream that creates (replacing) or opens
// a file, one that replaces a file whole, and a growable memory stream. Short reads and
// writes raise, never return quietly.
#include "ansistring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Raw transfer: returns the count moved.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t p) { Seek(p, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();

    // Whole transfers: EReadError / EWriteError when short.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    void WriteString(std::string_view bytes) { WriteBuffer(bytes.data(), std::int64_t(bytes.size())); }
    // Copies `count` bytes from `source` (all of it from its start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// File modes, combinable as in the class library: a create mode or an open mode,
// with a share mode.
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
    // fmCreate: creates the file, replacing an old one (EFCreateError on failure);
    // otherwise opens it (EFOpenError on failure).
    TFileStream(const FilePath& fileName, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    const FilePath& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

protected:
    struct TOpenLater {};
    // Names the file; the derived class opens it and hands over the descriptor.
    TFileStream(const FilePath& fileName, TOpenLater) : fileName_(fileName) {}
    void Adopt(int fd) { fd_ = fd; }
    int ReleaseHandle()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    FilePath fileName_;
    int fd_ = -1;
};

// A new file for fileName, written under a temporary name in the same folder and put in
// place by Commit. Freed without Commit (a write failed, the pass was cancelled) it leaves
// the old file, or none: never a file cut short under the final name.
class TReplacingFileStream : public TFileStream {
public:
    // EFCreateError when the file cannot be created (also: fileName is a folder or a file
    // that may not be written).
    explicit TReplacingFileStream(const FilePath& fileName);
    ~TReplacingFileStream() override;

    // Closes the file, checking the close, and renames it onto its name: EInOutError with
    // the system's code on failure, the temporary file then gone.
    void Commit();
    bool Committed() const { return committed_; }
    const FilePath& TemporaryName() const { return tempName_; }

private:
    FilePath tempName_;
    bool committed_ = false;
};

// Written once, start to end, and then read back or copied whole: the first bytes stay
// in memory, and past the limit everything moves to an unnamed temporary file in the
// folder given (or the system's temporary folder), so that a long document waiting for
// its header costs little memory. Without any temporary file it stays in memory.
class TSpoolStream : public TStream {
public:
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t(4) << 20;

    explicit TSpoolStream(const FilePath& folder = FilePath(), std::size_t memoryLimit = kDefaultMemoryLimit);
    ~TSpoolStream() override;
    TSpoolStream(const TSpoolStream&) = delete;
    TSpoolStream& operator=(const TSpoolStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    // EInOutError when the temporary file cannot take the bytes.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

    // Everything written, whatever the position.
    void SaveToStream(TStream& dest);
    std::string Contents();
    // The bytes are in the temporary file.
    bool Spilled() const { return fd_ >= 0; }

private:
    void Spill();
    std::vector<std::uint8_t> memory_;
    FilePath folder_;
    std::size_t limit_;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
    int fd_ = -1;
    bool spillFailed_ = false;
};

class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return std::int64_t(data_.size()); }

    void Clear() { data_.clear(); pos_ = 0; }
    void SetSize(std::int64_t n) { data_.resize(size_t(n)); if (pos_ > n) pos_ = n; }
    const std::uint8_t* Memory() const { return data_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return data_; }
    std::string_view View() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }
    void LoadFromFile(const FilePath& fileName);
    // Replaces the file whole (TReplacingFileStream).
    void SaveToFile(const FilePath& fileName) const;
    void SaveToStream(TStream& dest) const;

private:
    std::vector<std::uint8_t> data_;
    std::int64_t pos_ = 0;
};
