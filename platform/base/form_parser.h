#pragma once
// Internal to the form-description reader: values parsed completely before anything is
// assigned, so a damaged value assigns nothing.
#include "form_lexer.h"
#include "property_table.h"

#include <vector>

namespace formtext {

struct Assignment;

struct Parsed {
    TFormValue value;
    bool collection = false;
    std::vector<std::vector<Assignment>> items;
};

// One `path = value` line, the line kept for errors.
struct Assignment {
    int line = 0;
    AnsiString path;
    Parsed value;
};

// The value at the lexer's token; `depth` counts the collections it sits in.
Parsed ParseValue(Lexer& lex, int depth);

} // namespace formtext
