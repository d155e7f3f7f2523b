#pragma once
// File-system services on AnsiString paths (converted to UTF-8 for the system).
#include "ansistring.h"

constexpr char PathDelim = '/';

bool FileExists(const AnsiString& name);
bool DirectoryExists(const AnsiString& name);
bool DeleteFile(const AnsiString& name);
// Creates a folder with its missing parents; true when it exists afterwards.
bool ForceDirectories(const AnsiString& dir);
AnsiString GetCurrentDir();
bool SetCurrentDir(const AnsiString& dir);
// Absolute form of a path, against the current directory; "." and ".." folded.
AnsiString ExpandFileName(const AnsiString& name);
// The folder part with its trailing delimiter ("" when there is none).
AnsiString ExtractFilePath(const AnsiString& name);
AnsiString ExtractFileName(const AnsiString& name);
// The extension with its dot ("" when there is none).
AnsiString ExtractFileExt(const AnsiString& name);
AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& dir);
