/*
 * Converts text between single-byte Windows-1252, UTF-8 and QString, and gives byte strings their
 * case folding, comparison, trimming and number formatting. Conversions that meet non-ASCII text
 * go through QString, with kHigh serving both directions; the UTF-8 functions return pure ASCII
 * input without that trip. Comparison folds through the same upper-case mapping as AnsiUpperCase,
 * so keys folded there and texts compared here agree on what is equal.
 */
#include "ansistring.h"

#include <QList>

#include <array>
#include <charconv>

namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t ByteToUnicode(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F) {
        char16_t u = kHigh[b - 0x80];
        return u ? u : char16_t(b);
    }
    return char16_t(b);
}

char UnicodeToByte(char32_t u)
{
    // These ranges have the same value in both encodings. The gap 0x80..0x9F must go through the
    // table: U+20AC, found at index 0, becomes byte 0x80.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] && kHigh[i] == u)
            return char(0x80 + i);
    return '?';
}

unsigned char UpperByte(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    // Accented letters lie 32 apart as ASCII ones do: 0xE9 becomes 0xC9. 0xF7 is the division
    // sign, which would otherwise turn into the multiplication sign 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    switch (c) {
    case 0x9A: return 0x8A; // š
    case 0x9C: return 0x8C; // œ
    case 0x9E: return 0x8E; // ž
    case 0xFF: return 0x9F; // ÿ
    }
    return c;
}

unsigned char LowerByte(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    }
    return c;
}

// Both encodings agree on ASCII, which most stored texts and every field name are.
bool IsAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

QString AnsiToQString(std::string_view ansi)
{
    QString out;
    out.reserve(qsizetype(ansi.size()));
    for (unsigned char b : ansi)
        out.append(QChar(ByteToUnicode(b)));
    return out;
}

AnsiString QStringToAnsi(const QString& text)
{
    AnsiString out;
    out.reserve(size_t(text.size()));
    // Goes by code points, not UTF-16 units, so a character held as a surrogate pair gives one '?'
    // instead of two.
    for (char32_t u : text.toUcs4())
        out.push_back(UnicodeToByte(u));
    return out;
}

AnsiString Utf8ToAnsi(std::string_view utf8)
{
    if (IsAscii(utf8))
        return AnsiString(utf8);
    return QStringToAnsi(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

std::string AnsiToUtf8(std::string_view ansi)
{
    if (IsAscii(ansi))
        return std::string(ansi);
    return AnsiToQString(ansi).toUtf8().toStdString();
}

AnsiString WithoutControlCharacters(std::string_view s)
{
    AnsiString out;
    out.reserve(s.size());
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n')
            out.push_back(c);
    return out;
}

AnsiString AnsiUpperCase(std::string_view s)
{
    AnsiString out(s);
    for (auto& c : out)
        c = char(UpperByte((unsigned char)c));
    return out;
}

AnsiString AnsiLowerCase(std::string_view s)
{
    AnsiString out(s);
    for (auto& c : out)
        c = char(LowerByte((unsigned char)c));
    return out;
}

int AnsiCompareText(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = UpperByte((unsigned char)a[i]), y = UpperByte((unsigned char)b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When the common part is equal the shorter text comes first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

AnsiString Trim(std::string_view s)
{
    // Control characters are cut along with spaces; a text of nothing else ends with b == e and
    // gives an empty string. The unsigned casts keep accented letters, which are negative in a
    // signed char.
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= ' ')
        ++b;
    while (e > b && (unsigned char)s[e - 1] <= ' ')
        --e;
    return AnsiString(s.substr(b, e - b));
}

AnsiString IntToStr(long long v)
{
    char buf[32];
    // to_chars writes no terminating NUL, so r.ptr marks the end of the digits.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return AnsiString(buf, r.ptr);
}

AnsiString IntToStrPadded(long long v, int digits)
{
    // The sign stays outside the padding: -7 with 3 digits goes from "7" to "007" to "-007". A
    // longer number is kept whole.
    AnsiString body = IntToStr(v < 0 ? -v : v);
    if (int(body.size()) < digits)
        body.insert(0, size_t(digits) - body.size(), '0');
    return v < 0 ? "-" + body : body;
}
