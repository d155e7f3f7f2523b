#pragma once
// Internal to the form-description reader: the tokens of a form text, one ahead.
#include "form_text.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace formtext {

struct Token {
    enum class Kind { End, Ident, Integer, Float, String, Symbol };
    Kind kind = Kind::End;
    int line = 1;
    AnsiString text; // Ident spelling, String bytes (Windows-1252), Symbol character
    long long integer = 0;
    long double real = 0;
};

// "end of file", "a text" or the token in quotes, for error messages.
AnsiString Describe(const Token& t);

class Lexer {
public:
    explicit Lexer(std::string_view text);

    const Token& Peek() const { return tok_; }
    Token Take()
    {
        Token t = std::move(tok_);
        Advance();
        return t;
    }
    int Line() const { return tok_.line; }

    bool IsSymbol(char c) const { return tok_.kind == Token::Kind::Symbol && tok_.text.size() == 1 && tok_.text[0] == c; }
    bool IsKeyword(std::string_view word) const { return tok_.kind == Token::Kind::Ident && AnsiSameText(tok_.text, word); }

    void ExpectSymbol(char c);
    AnsiString ExpectIdent(const char* what);

    // Bytes in hexadecimal up to '}', read straight from the text (the '{' was the
    // current token).
    std::vector<std::uint8_t> TakeBinary();

private:
    void SkipBlanks();
    void Advance();
    void LexIdent();
    void LexNumber();
    void CheckNumberEnd();
    // Quoted pieces and #code characters with nothing between them make one text.
    void LexString();

    std::string_view s_;
    size_t pos_ = 0;
    size_t tokEnd_ = 0;
    int line_ = 1;
    Token tok_;
};

} // namespace formtext
