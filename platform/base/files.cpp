#include "files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

bool FileExists(const FilePath& name)
{
    std::error_code ec;
    return !name.empty() && fs::exists(fs::path(name), ec) && !fs::is_directory(fs::path(name), ec);
}

bool DirectoryExists(const FilePath& name)
{
    std::error_code ec;
    return !name.empty() && fs::is_directory(fs::path(name), ec);
}

bool DeleteFile(const FilePath& name)
{
    std::error_code ec;
    return fs::remove(fs::path(name), ec) && !ec;
}

bool ForceDirectories(const FilePath& dir)
{
    if (dir.empty())
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(dir), ec);
    return fs::is_directory(fs::path(dir), ec);
}

FilePath GetCurrentDir()
{
    std::error_code ec;
    return fs::current_path(ec).string();
}

bool SetCurrentDir(const FilePath& dir)
{
    std::error_code ec;
    fs::current_path(fs::path(dir), ec);
    return !ec;
}

FilePath ExpandFileName(const FilePath& name)
{
    std::error_code ec;
    return fs::absolute(fs::path(name), ec).lexically_normal().string();
}

FilePath ExtractFilePath(const FilePath& name)
{
    const size_t i = name.find_last_of(PathDelim);
    return i == FilePath::npos ? FilePath() : name.substr(0, i + 1);
}

FilePath ExtractFileName(const FilePath& name)
{
    const size_t i = name.find_last_of(PathDelim);
    return i == FilePath::npos ? name : name.substr(i + 1);
}

FilePath ExtractFileExt(const FilePath& name)
{
    const size_t i = name.find_last_of(FilePath(".") + PathDelim);
    return (i == FilePath::npos || name[i] != '.') ? FilePath() : name.substr(i);
}

FilePath ChangeFileExt(const FilePath& name, const FilePath& ext)
{
    const size_t i = name.find_last_of(FilePath(".") + PathDelim);
    if (i == FilePath::npos || name[i] != '.')
        return name + ext;
    return name.substr(0, i) + ext;
}

FilePath IncludeTrailingPathDelimiter(const FilePath& dir)
{
    return (!dir.empty() && dir.back() == PathDelim) ? dir : dir + PathDelim;
}

FilePath DropLastCharacters(const FilePath& name, std::size_t count)
{
    size_t end = name.size();
    for (; count > 0 && end > 0; --count) {
        --end;
        // UTF-8 continuation bytes belong to the character that starts before them.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
    }
    return name.substr(0, end);
}

namespace {

// A file system takes names of up to 255 bytes; the temporary name keeps the start of
// the final one (for whoever lists the folder meanwhile) within that.
constexpr size_t kKeptNameBytes = 200;
constexpr int kCreateAttempts = 100;
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kTagLength = 8;
constexpr std::string_view kTemporarySuffix = ".part";

// ".<start of the final name>.<tag>.part"
bool IsTemporaryName(std::string_view name)
{
    const size_t tail = 1 + kTagLength + kTemporarySuffix.size();
    if (name.size() < 2 + tail || name[0] != '.' || !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view tag = name.substr(name.size() - tail, 1 + kTagLength);
    return tag[0] == '.' && tag.substr(1).find_first_not_of(kDigits) == std::string_view::npos;
}

// A writer killed before its rename leaves its temporary file behind. A live writer holds
// a lock on its own, so one that can be locked was abandoned and goes. The folder is
// looked at once per run: a pass writing thousands of page files must not list it each time.
void RemoveAbandonedTemporaryFiles(const FilePath& folder)
{
    static std::mutex mutex;
    static std::set<FilePath> done;
    const FilePath dir = folder.empty() ? FilePath(".") : folder;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(dir).second)
            return;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        if (!IsTemporaryName(e->d_name))
            continue;
        const FilePath path = IncludeTrailingPathDelimiter(dir) + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

FilePath TemporaryNameFor(const FilePath& finalName)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    std::minstd_rand random(seed ^ (unsigned(::getpid()) << 16) ^ counter.fetch_add(1));
    FilePath tag;
    for (size_t i = 0; i < kTagLength; ++i)
        tag += kDigits[random() % (sizeof kDigits - 1)];
    return ExtractFilePath(finalName) + "." + ExtractFileName(finalName).substr(0, kKeptNameBytes) +
           "." + tag + std::string(kTemporarySuffix);
}

// Writing through a symbolic link writes its target; the replacement does the same.
FilePath ResolvedTarget(const FilePath& finalName)
{
    struct stat st {};
    if (::lstat(finalName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return finalName;
    char* real = ::realpath(finalName.c_str(), nullptr);
    if (!real)
        return finalName;  // a dangling link is replaced itself
    FilePath target(real);
    std::free(real);
    return target;
}

} // namespace

int CreateReplacementFile(const FilePath& finalName, FilePath& tempName)
{
    const FilePath target = ResolvedTarget(finalName);
    if (target.empty() || target.back() == PathDelim) {
        errno = target.empty() ? ENOENT : EISDIR;
        return -1;
    }
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // What could not be opened for writing in place is not replaced either.
    if (replacing && ::access(target.c_str(), W_OK) != 0)
        return -1;
    // A device or a pipe is written to, never replaced: it has no old content to keep.
    if (replacing && !S_ISREG(old.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0)
            tempName.clear();
        return fd;
    }
    RemoveAbandonedTemporaryFiles(ExtractFilePath(target));
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const FilePath name = TemporaryNameFor(target);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        // Held until the file is closed: the mark of a live writer for the clean-up above.
        // Another program's clean-up that got in first takes this name away (it holds the
        // lock, or has already unlinked the file); use another.
        if (fd >= 0) {
            struct stat st {};
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ? errno == EWOULDBLOCK
                                                    : ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
                ::close(fd);
                continue;
            }
        }
        if (fd < 0 && replacing && (errno == EACCES || errno == EPERM)) {
            // A writable file in a folder that takes no new one can still be rewritten
            // in place, as before; only there a failed write can leave it cut short.
            const int inPlace = ::open(target.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
            if (inPlace >= 0)
                tempName.clear();
            return inPlace;
        }
        if (fd < 0)
            return -1;
        if (replacing)
            (void)::fchmod(fd, old.st_mode & 07777);
        tempName = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int CommitReplacementFile(const FilePath& tempName, const FilePath& finalName)
{
    if (tempName.empty())
        return 0;  // written in place
    if (::rename(tempName.c_str(), ResolvedTarget(finalName).c_str()) == 0)
        return 0;
    const int code = errno;
    ::unlink(tempName.c_str());
    errno = code;
    return -1;
}
