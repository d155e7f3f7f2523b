#pragma once
// File-system services. Paths are FilePath (UTF-8), passed to the system unchanged, so any
// name the file system takes works.
#include "ansistring.h"

#include <cstddef>

constexpr char PathDelim = '/';

bool FileExists(const FilePath& name);
bool DirectoryExists(const FilePath& name);
bool DeleteFile(const FilePath& name);
// Creates a folder with its missing parents; true when it exists afterwards.
bool ForceDirectories(const FilePath& dir);
FilePath GetCurrentDir();
bool SetCurrentDir(const FilePath& dir);
// Absolute form of a path, against the current directory; "." and ".." folded.
FilePath ExpandFileName(const FilePath& name);
// The folder part with its trailing delimiter ("" when there is none).
FilePath ExtractFilePath(const FilePath& name);
FilePath ExtractFileName(const FilePath& name);
// The extension with its dot ("" when there is none).
FilePath ExtractFileExt(const FilePath& name);
FilePath ChangeFileExt(const FilePath& name, const FilePath& ext);
FilePath IncludeTrailingPathDelimiter(const FilePath& dir);
// The name less its last `count` characters (not bytes: an accented letter is one).
FilePath DropLastCharacters(const FilePath& name, std::size_t count);

// Replacing a file whole. A new file is written under a hidden temporary name in the
// final name's folder and renamed onto it only when complete, so a failed or abandoned
// write leaves the old file, or none, never a part of one. A temporary file left by a
// program killed while it wrote is removed the next time a file is replaced in that folder.
//
// Creates the temporary file beside `finalName`, open for reading and writing, and returns
// its descriptor with its name in `tempName`; -1 with errno set when the folder takes no
// new file or `finalName` could not be written in place (a folder, a file without write
// permission). The new file keeps an old file's permissions. A device or pipe of that
// name is opened itself, with `tempName` empty.
int CreateReplacementFile(const FilePath& finalName, FilePath& tempName);
// Renames the (closed) temporary file onto `finalName`: 0, or -1 with errno set, the
// temporary file then removed. Nothing to do when `tempName` is empty.
int CommitReplacementFile(const FilePath& tempName, const FilePath& finalName);
