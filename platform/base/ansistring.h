#pragma once
// Report and export text is single-byte Windows-1252: an AnsiString is a byte string
// whose bytes the writers put out unchanged. UTF-8 and QString live at the edges only.
#include <QString>

#include <string>
#include <string_view>

using AnsiString = std::string;
// A file or folder name as the file system takes it: UTF-8 bytes, handed to the system
// unconverted. Names are not report text; where a writer puts one into a document it
// converts it there.
using FilePath = std::string;

// Windows-1252 <-> Unicode. Characters outside Windows-1252 become '?', the C1 controls
// U+0080..U+009F among them (their bytes are other characters in Windows-1252).
AnsiString Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
QString AnsiToQString(std::string_view ansi);
AnsiString QStringToAnsi(const QString& text);

// ASCII-only case folding, as the class library's "compare ignoring case" on Latin text;
// accented letters compare by their Windows-1252 upper case as well.
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
bool AnsiSameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);

// A stored value as report text takes: control characters (NUL, 0x01..0x1F) dropped
// but tab, CR and LF, which the labels lay out; readers of the exports reject the rest.
AnsiString WithoutControlCharacters(std::string_view s);

AnsiString Trim(std::string_view s);
AnsiString IntToStr(long long v);
// "%.*d": at least `digits` digits with leading zeros, sign in front.
AnsiString IntToStrPadded(long long v, int digits);
