/*
 * Splits a form text into tokens and holds the current one in tok_. Blanks are skipped from pos_,
 * the next character picks the identifier, number or string scanner, and tokEnd_ records where the
 * token stopped. Binary data bypasses this: it is read as raw hex digits from just behind its
 * brace. line_ follows the newlines passed, so that errors can name a line. Errors go through
 * Fail, and the code after such a call counts on it not returning.
 */
#include "form_lexer.h"

#include <QString>

#include <charconv>
#include <cstring>

namespace formtext {

namespace {

// ASCII only, whatever the locale: a byte of an accented letter is invalid outside a quoted
// string.
bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Call only after IsHex. Setting bit 0x20 folds case: 'F' becomes 'f', which gives 5 + 10 = 15.
int HexValue(unsigned char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

} // namespace

AnsiString Describe(const Token& t)
{
    switch (t.kind) {
    case Token::Kind::End: return "end of file";
    case Token::Kind::String: return "a text";
    default: return "'" + t.text + "'";
    }
}

// Keeps a view, not a copy, so the text must outlive the lexer. The first token is read here, so
// Peek works at once and a bad first token already fails in the constructor.
Lexer::Lexer(std::string_view text) : s_(text)
{
    if (s_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
    Advance();
}

void Lexer::ExpectSymbol(char c)
{
    if (!IsSymbol(c))
        Fail(tok_.line, AnsiString("'") + c + "' expected but " + Describe(tok_) + " found");
    Advance();
}

// `what` opens the message: with "name" and a 5 in the text it reads "name expected but '5'
// found".
AnsiString Lexer::ExpectIdent(const char* what)
{
    if (tok_.kind != Token::Kind::Ident)
        Fail(tok_.line, AnsiString(what) + " expected but " + Describe(tok_) + " found");
    return Take().text;
}

std::vector<std::uint8_t> Lexer::TakeBinary()
{
    const int startLine = tok_.line;
    // Nothing behind the '{' has been scanned yet. Read as tokens, data such as 0A would fail as a
    // malformed number.
    pos_ = tokEnd_;
    line_ = tok_.line;
    std::vector<std::uint8_t> bytes;
    // First digit of a pair, or -1 between pairs. It survives blanks and line ends, so "4 1" still
    // gives 4 * 16 + 1 = 65.
    int half = -1;
    for (;;) {
        if (pos_ >= s_.size())
            Fail(startLine, "Unterminated binary value");
        const unsigned char c = (unsigned char)s_[pos_++];
        if (c == '}')
            break;
        if (c == '\n')
            ++line_;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (!IsHex(c))
            Fail(line_, "Invalid binary value");
        if (half < 0) {
            half = HexValue(c);
        } else {
            bytes.push_back(std::uint8_t(half * 16 + HexValue(c)));
            half = -1;
        }
    }
    // An odd number of digits leaves half a byte over.
    if (half >= 0)
        Fail(line_, "Invalid binary value");
    Advance();
    return bytes;
}

void Lexer::SkipBlanks()
{
    while (pos_ < s_.size()) {
        const char c = s_[pos_];
        if (c == '\n')
            ++line_;
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
            break;
        ++pos_;
    }
}

// The line is noted after the blanks, so it is where the token starts. At the end of the text the
// fresh token stays End, however often this is called.
void Lexer::Advance()
{
    SkipBlanks();
    tok_ = Token();
    tok_.line = line_;
    if (pos_ >= s_.size()) {
        tokEnd_ = pos_;
        return;
    }
    const unsigned char c = (unsigned char)s_[pos_];
    // A '-' counts only directly before a digit or '$'; elsewhere it is an invalid character.
    if (IsAlpha(c))
        LexIdent();
    else if (IsDigit(c) || (c == '-' && pos_ + 1 < s_.size() && (IsDigit((unsigned char)s_[pos_ + 1]) || s_[pos_ + 1] == '$'))
             || c == '$')
        LexNumber();
    else if (c == '\'' || c == '#')
        LexString();
    else if (std::strchr("=:[](){}<>,+", c)) {
        tok_.kind = Token::Kind::Symbol;
        tok_.text = AnsiString(1, char(c));
        ++pos_;
    } else {
        Fail(line_, "Invalid character (code " + IntToStr(c) + ")");
    }
    tokEnd_ = pos_;
}

void Lexer::LexIdent()
{
    const size_t start = pos_;
    for (;;) {
        while (pos_ < s_.size() && (IsAlpha((unsigned char)s_[pos_]) || IsDigit((unsigned char)s_[pos_])))
            ++pos_;
        // A dot joins two names into one token, as in Princ.ImageNaveg, only when a letter or '_'
        // follows it.
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsAlpha((unsigned char)s_[pos_ + 1])) {
            ++pos_;
            continue;
        }
        break;
    }
    tok_.kind = Token::Kind::Ident;
    tok_.text = AnsiString(s_.substr(start, pos_ - start));
}

void Lexer::LexNumber()
{
    const size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '$') {
        ++pos_;
        const size_t digits = pos_;
        while (pos_ < s_.size() && IsHex((unsigned char)s_[pos_]))
            ++pos_;
        // More than 64 bits fails. The value, not the digit count, decides the sign: $FFFFFFFF
        // gives -1, $7FFFFFFF stays 2147483647 and $100000000 stays 4294967296.
        unsigned long long v = 0;
        auto r = std::from_chars(s_.data() + digits, s_.data() + pos_, v, 16);
        if (digits == pos_ || r.ec != std::errc() || v > 0xFFFFFFFFFFFFFFFFull)
            Fail(line_, "Invalid number");
        // $FFFFFFFF and the like are 32-bit patterns, as colours are written.
        long long value = v <= 0xFFFFFFFFull && (v & 0x80000000ull) ? (long long)(std::int32_t)(std::uint32_t)v
                                                                     : (long long)v;
        tok_.kind = Token::Kind::Integer;
        // Negated as unsigned: -$8000000000000000 has no positive counterpart.
        tok_.integer = negative ? (long long)(0ull - (unsigned long long)value) : value;
        tok_.text = AnsiString(s_.substr(start, pos_ - start));
        CheckNumberEnd();
        return;
    }
    while (pos_ < s_.size() && IsDigit((unsigned char)s_[pos_]))
        ++pos_;
    bool isFloat = false;
    if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsDigit((unsigned char)s_[pos_ + 1])) {
        isFloat = true;
        ++pos_;
        while (pos_ < s_.size() && IsDigit((unsigned char)s_[pos_]))
            ++pos_;
    }
    // Looks ahead with p and moves pos_ only if a digit follows; "2e" therefore stops before the
    // 'e' and CheckNumberEnd rejects it.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        size_t p = pos_ + 1;
        if (p < s_.size() && (s_[p] == '+' || s_[p] == '-'))
            ++p;
        if (p < s_.size() && IsDigit((unsigned char)s_[p])) {
            isFloat = true;
            pos_ = p;
            while (pos_ < s_.size() && IsDigit((unsigned char)s_[pos_]))
                ++pos_;
        }
    }
    // The range includes the '-', which from_chars handles itself; it also expects '.' as decimal
    // point in any locale.
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    tok_.text = AnsiString(first, last);
    if (isFloat) {
        long double v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || r.ptr != last)
            Fail(line_, "Invalid number " + tok_.text);
        tok_.kind = Token::Kind::Float;
        tok_.real = v;
    } else {
        long long v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || r.ptr != last)
            Fail(line_, "Invalid number " + tok_.text);
        tok_.kind = Token::Kind::Integer;
        tok_.integer = v;
    }
    CheckNumberEnd();
}

// Needs tok_.text set first, for the message: "12ab" is reported as "Invalid number 12a" instead
// of becoming two tokens.
void Lexer::CheckNumberEnd()
{
    if (pos_ < s_.size() && (IsAlpha((unsigned char)s_[pos_]) || s_[pos_] == '.'))
        Fail(line_, "Invalid number " + tok_.text + s_[pos_]);
}

// Loops over adjoining pieces: 'a'#13#10'b' becomes one text of four bytes. A quoted piece cannot
// span lines, so line breaks are written as codes.
void Lexer::LexString()
{
    AnsiString out;
    for (;;) {
        if (pos_ < s_.size() && s_[pos_] == '\'') {
            ++pos_;
            std::string piece;
            for (;;) {
                if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                    Fail(line_, "Unterminated string");
                const char c = s_[pos_++];
                if (c == '\'') {
                    // A doubled quote stands for one: 'it''s' yields it's.
                    if (pos_ < s_.size() && s_[pos_] == '\'') {
                        piece += '\'';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                piece += c;
            }
            // Converted only once the piece is complete, since a single UTF-8 character can take
            // several bytes.
            out += Utf8ToAnsi(piece);
        } else if (pos_ < s_.size() && s_[pos_] == '#') {
            ++pos_;
            int base = 10;
            if (pos_ < s_.size() && s_[pos_] == '$') {
                base = 16;
                ++pos_;
            }
            const size_t digits = pos_;
            while (pos_ < s_.size() && (base == 16 ? IsHex((unsigned char)s_[pos_]) : IsDigit((unsigned char)s_[pos_])))
                ++pos_;
            unsigned long code = 0;
            auto r = std::from_chars(s_.data() + digits, s_.data() + pos_, code, base);
            if (digits == pos_ || r.ec != std::errc() || code > 0x10FFFF)
                Fail(line_, "Invalid character code");
            // #233 is stored unconverted as byte 233, while #8364 (or #$20AC) is taken as a
            // Unicode code point and converted.
            if (code <= 0xFF) {
                // A byte of the Windows-1252 text itself.
                out += char(code);
            } else {
                const char32_t cp = char32_t(code);
                out += QStringToAnsi(QString::fromUcs4(&cp, 1));
            }
        } else {
            break;
        }
    }
    tok_.kind = Token::Kind::String;
    tok_.text = std::move(out);
}

} // namespace formtext
