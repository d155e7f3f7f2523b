#include "files.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
fs::path P(const AnsiString& s) { return fs::path(AnsiToUtf8(s)); }
AnsiString A(const fs::path& p) { return Utf8ToAnsi(p.string()); }
} // namespace

bool FileExists(const AnsiString& name)
{
    std::error_code ec;
    return !name.empty() && fs::exists(P(name), ec) && !fs::is_directory(P(name), ec);
}

bool DirectoryExists(const AnsiString& name)
{
    std::error_code ec;
    return !name.empty() && fs::is_directory(P(name), ec);
}

bool DeleteFile(const AnsiString& name)
{
    std::error_code ec;
    return fs::remove(P(name), ec) && !ec;
}

bool ForceDirectories(const AnsiString& dir)
{
    if (dir.empty())
        return false;
    std::error_code ec;
    fs::create_directories(P(dir), ec);
    return fs::is_directory(P(dir), ec);
}

AnsiString GetCurrentDir()
{
    std::error_code ec;
    return A(fs::current_path(ec));
}

bool SetCurrentDir(const AnsiString& dir)
{
    std::error_code ec;
    fs::current_path(P(dir), ec);
    return !ec;
}

AnsiString ExpandFileName(const AnsiString& name)
{
    std::error_code ec;
    fs::path p = fs::absolute(P(name), ec);
    return A(p.lexically_normal());
}

AnsiString ExtractFilePath(const AnsiString& name)
{
    const size_t i = name.find_last_of(PathDelim);
    return i == AnsiString::npos ? AnsiString() : name.substr(0, i + 1);
}

AnsiString ExtractFileName(const AnsiString& name)
{
    const size_t i = name.find_last_of(PathDelim);
    return i == AnsiString::npos ? name : name.substr(i + 1);
}

AnsiString ExtractFileExt(const AnsiString& name)
{
    const size_t i = name.find_last_of(AnsiString(".") + PathDelim);
    return (i == AnsiString::npos || name[i] != '.') ? AnsiString() : name.substr(i);
}

AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext)
{
    const size_t i = name.find_last_of(AnsiString(".") + PathDelim);
    if (i == AnsiString::npos || name[i] != '.')
        return name + ext;
    return name.substr(0, i) + ext;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& dir)
{
    return (!dir.empty() && dir.back() == PathDelim) ? dir : dir + PathDelim;
}
