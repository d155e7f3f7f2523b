/*
 * Parses the tokens of a Lexer into a Parsed value by recursive descent, without touching any
 * component. ParseValue chooses the form of the value from the current token: numbers, texts and
 * identifiers are taken directly, brackets lead to a set, a list, a collection or binary data.
 * Collection items go through ParseItemBody, which calls ParseValue again for the value of a
 * property line, one level deeper. On return the lexer stands just past the value; bad input ends
 * in Fail, which throws with the line number.
 */
#include "form_parser.h"

namespace formtext {

namespace {

AnsiString ParseStringChain(Lexer& lex)
{
    // The current token must already be a String; the callers check that, Take does not.
    AnsiString text = lex.Take().text;
    while (lex.IsSymbol('+')) {
        lex.Take();
        if (lex.Peek().kind != Token::Kind::String)
            Fail(lex.Line(), "Text expected after '+' but " + Describe(lex.Peek()) + " found");
        text += lex.Take().text;
    }
    return text;
}

std::vector<Assignment> ParseItemBody(Lexer& lex, int depth)
{
    std::vector<Assignment> body;
    for (;;) {
        if (lex.IsKeyword("end")) {
            lex.Take();
            return body;
        }
        if (lex.Peek().kind != Token::Kind::Ident)
            Fail(lex.Line(), "Property name or 'end' expected but " + Describe(lex.Peek()) + " found");
        Assignment a;
        a.line = lex.Line();
        a.path = lex.Take().text;
        lex.ExpectSymbol('=');
        a.value = ParseValue(lex, depth + 1);
        body.push_back(std::move(a));
    }
}

} // namespace

Parsed ParseValue(Lexer& lex, int depth)
{
    // The outermost value has depth 0; 200 still parses and 201 throws, which bounds the
    // recursion.
    if (depth > kMaxDepth)
        Fail(lex.Line(), "Values nested too deeply");
    Parsed p;
    const Token& t = lex.Peek();
    switch (t.kind) {
    case Token::Kind::Integer:
        p.value = TFormValue::Int(lex.Take().integer);
        return p;
    case Token::Kind::Float:
        p.value = TFormValue::Real(lex.Take().real);
        return p;
    case Token::Kind::String:
        p.value = TFormValue::Str(ParseStringChain(lex));
        return p;
    case Token::Kind::Ident:
        p.value = TFormValue::Ident(lex.Take().text);
        return p;
    case Token::Kind::End:
        Fail(t.line, "Value expected but end of file found");
    case Token::Kind::Symbol:
        break;
    }
    if (lex.IsSymbol('[')) {
        lex.Take();
        p.value.type = TFormValue::Type::Set;
        if (lex.IsSymbol(']')) {
            lex.Take();
            return p;
        }
        // A name must follow each comma, so [a, b] gives two items and [a,] fails.
        for (;;) {
            p.value.items.push_back(lex.ExpectIdent("Set element"));
            if (lex.IsSymbol(']')) {
                lex.Take();
                return p;
            }
            lex.ExpectSymbol(',');
        }
    }
    if (lex.IsSymbol('(')) {
        lex.Take();
        p.value.type = TFormValue::Type::List;
        // Only blanks part the items: ('a' 'b') is two texts, ('a' + 'b') is one.
        while (!lex.IsSymbol(')')) {
            if (lex.Peek().kind != Token::Kind::String)
                Fail(lex.Line(), "Text or ')' expected but " + Describe(lex.Peek()) + " found");
            p.value.items.push_back(ParseStringChain(lex));
        }
        lex.Take();
        return p;
    }
    if (lex.IsSymbol('<')) {
        lex.Take();
        p.collection = true;
        while (!lex.IsSymbol('>')) {
            if (!lex.IsKeyword("item"))
                Fail(lex.Line(), "'item' or '>' expected but " + Describe(lex.Peek()) + " found");
            lex.Take();
            p.items.push_back(ParseItemBody(lex, depth));
        }
        lex.Take();
        return p;
    }
    if (lex.IsSymbol('{')) {
        p.value.type = TFormValue::Type::Binary;
        p.value.bytes = lex.TakeBinary();
        return p;
    }
    Fail(t.line, "Value expected but " + Describe(t) + " found");
}

} // namespace formtext
