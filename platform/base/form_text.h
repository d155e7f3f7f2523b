#pragma once
// Internal to the form-description reader and writer: what both halves share.
#include "ansistring.h"
#include "errors.h"

namespace formtext {

// Nesting deeper than this is a damaged file, not a form.
constexpr int kMaxDepth = 200;

[[noreturn]] inline void Fail(int line, const AnsiString& message)
{
    throw EParserError("Line " + IntToStr(line) + ": " + message);
}

} // namespace formtext
