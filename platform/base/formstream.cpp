/*
 * Converts between form text and component trees, in both directions. For reading, Lexer cuts the
 * text into tokens, ParseValue builds complete values, and TFormReader walks the object blocks,
 * finds or creates the components and applies each property line through Assign; a Context queues
 * references between components until the whole text is read. For writing, Writer walks the tree
 * and SpellValue spells the values in the syntax the lexer accepts. SetPropertyText and
 * GetPropertyText use the same pieces for a single property. Reading errors carry the line number
 * through Fail.
 */
#include "formstream.h"

#include <QFile>
#include <QString>

#include <array>
#include <charconv>
#include <cstring>
#include <set>

namespace {

// Nesting deeper than this is a damaged file, not a form.
constexpr int kMaxDepth = 200;
// The writer breaks longer texts into pieces joined with '+'.
constexpr size_t kStringPiece = 64;
// Two digits a byte make 64 digits on a full line.
constexpr size_t kBinaryLineBytes = 32;

// Being noreturn lets a function end in it without a return value, as ParseValue does.
[[noreturn]] void Fail(int line, const AnsiString& message)
{
    throw EParserError("Line " + IntToStr(line) + ": " + message);
}

// ---------------------------------------------------------------------------------
// Lexer

struct Token {
    // End is a kind of its own, so there is a valid token after the last character as well, and
    // taking it yields End again.
    enum class Kind { End, Ident, Integer, Float, String, Symbol };
    Kind kind = Kind::End;
    int line = 1;
    AnsiString text; // Ident spelling, String bytes (Windows-1252), Symbol character
    // Set only for the kind it belongs to; otherwise it stays 0.
    long long integer = 0;
    long double real = 0;
};

// ASCII only, so an accented letter outside quotes is refused in Advance as an invalid character.
bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Needs a character that passed IsHex. Setting bit 0x20 makes a letter lower case, so F and f both
// give 5 + 10 = 15.
int HexValue(unsigned char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

AnsiString Describe(const Token& t)
{
    // A number, name or symbol is shown as it was spelled; a string is just called a text, without
    // its contents.
    switch (t.kind) {
    case Token::Kind::End: return "end of file";
    case Token::Kind::String: return "a text";
    default: return "'" + t.text + "'";
    }
}

// Holds one token at a time: tok_ is the current one and pos_ stands just behind it. The text is
// kept as a view, so the caller's buffer must outlive the lexer.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text)
    {
        // A UTF-8 byte order mark is stepped over, as Advance would refuse its bytes. The first
        // token is read right away, so the constructor itself can throw.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        Advance();
    }

    // The reference is to tok_ itself, so after a Take it shows the following token.
    const Token& Peek() const { return tok_; }
    Token Take()
    {
        // Moved out before Advance overwrites tok_ with the next token.
        Token t = std::move(tok_);
        Advance();
        return t;
    }
    int Line() const { return tok_.line; }

    bool IsSymbol(char c) const { return tok_.kind == Token::Kind::Symbol && tok_.text.size() == 1 && tok_.text[0] == c; }
    bool IsKeyword(std::string_view word) const { return tok_.kind == Token::Kind::Ident && AnsiSameText(tok_.text, word); }

    void ExpectSymbol(char c)
    {
        if (!IsSymbol(c))
            Fail(tok_.line, AnsiString("'") + c + "' expected but " + Describe(tok_) + " found");
        Advance();
    }
    AnsiString ExpectIdent(const char* what)
    {
        if (tok_.kind != Token::Kind::Ident)
            Fail(tok_.line, AnsiString(what) + " expected but " + Describe(tok_) + " found");
        return Take().text;
    }

    // Bytes in hexadecimal up to '}', read straight from the text (the '{' was the
    // current token).
    std::vector<std::uint8_t> TakeBinary()
    {
        // The digits cannot pass through Advance: 0A would start as a number and be refused at the
        // A. The line of the opening brace is kept for the case that no closing one comes.
        const int startLine = tok_.line;
        pos_ = tokEnd_;
        line_ = tok_.line;
        std::vector<std::uint8_t> bytes;
        // The first digit of a byte, or -1 between bytes. Blanks may fall anywhere, even within a
        // byte; 4 and then F give 4 * 16 + 15 = 79.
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
        // A digit left over means that their number was odd.
        if (half >= 0)
            Fail(line_, "Invalid binary value");
        // The closing brace is already consumed, so this loads the token that follows it.
        Advance();
        return bytes;
    }

private:
    void SkipBlanks()
    {
        // Newlines are counted while they are skipped, so a token gets the line on which it
        // starts.
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
                break;
            ++pos_;
        }
    }

    void Advance()
    {
        SkipBlanks();
        // Reset first: at the end of the text the default kind End is what remains.
        tok_ = Token();
        tok_.line = line_;
        if (pos_ >= s_.size()) {
            tokEnd_ = pos_;
            return;
        }
        const unsigned char c = (unsigned char)s_[pos_];
        // A minus starts a number only when a digit or $ comes next; on its own it is refused.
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

    void LexIdent()
    {
        // A dot is taken in only when a letter or underscore follows it. Font.Name is therefore
        // one token, and property paths reach the parser whole.
        const size_t start = pos_;
        for (;;) {
            while (pos_ < s_.size() && (IsAlpha((unsigned char)s_[pos_]) || IsDigit((unsigned char)s_[pos_])))
                ++pos_;
            if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsAlpha((unsigned char)s_[pos_ + 1])) {
                ++pos_;
                continue;
            }
            break;
        }
        tok_.kind = Token::Kind::Ident;
        tok_.text = AnsiString(s_.substr(start, pos_ - start));
    }

    void LexNumber()
    {
        const size_t start = pos_;
        bool negative = false;
        if (s_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        if (pos_ < s_.size() && s_[pos_] == '$') {
            ++pos_;
            // Marks where the digits begin, so that a $ with none after it can be told from a
            // valid number.
            const size_t digits = pos_;
            while (pos_ < s_.size() && IsHex((unsigned char)s_[pos_]))
                ++pos_;
            unsigned long long v = 0;
            auto r = std::from_chars(s_.data() + digits, s_.data() + pos_, v, 16);
            if (digits == pos_ || r.ec != std::errc() || v > 0xFFFFFFFFFFFFFFFFull)
                Fail(line_, "Invalid number");
            // $FFFFFFFF and the like are 32-bit patterns, as colours are written.
            long long value = v <= 0xFFFFFFFFull && (v & 0x80000000ull) ? (long long)(std::int32_t)(std::uint32_t)v
                                                                         : (long long)v;
            // By the rule above, $FF is 255, $7FFFFFFF is 2147483647, $80000000 is -2147483648 and
            // $FFFFFFFF is -1, while $100000000 no longer fits 32 bits and stays 4294967296.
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
        // The point counts only with a digit after it. In "1." the number stops before the point,
        // and CheckNumberEnd then refuses it.
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsDigit((unsigned char)s_[pos_ + 1])) {
            isFloat = true;
            ++pos_;
            while (pos_ < s_.size() && IsDigit((unsigned char)s_[pos_]))
                ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            // p looks ahead without moving pos_. In 1e+5 the exponent is accepted and pos_
            // follows; in 1e the letter stays behind for CheckNumberEnd to refuse.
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
        // The range includes a leading minus, which from_chars reads itself. Its ec reports a
        // value out of range, and ptr shows whether the whole spelling was used.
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

    void CheckNumberEnd()
    {
        // Keeps 12abc or 1.2.3 from being split into a number and a second token.
        if (pos_ < s_.size() && (IsAlpha((unsigned char)s_[pos_]) || s_[pos_] == '.'))
            Fail(line_, "Invalid number " + tok_.text + s_[pos_]);
    }

    // Quoted pieces and #code characters with nothing between them make one text.
    void LexString()
    {
        // 'A'#13#10'B' is one text of four characters. A blank ends it here; pieces further apart
        // need a '+', which ParseStringChain handles.
        AnsiString out;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                ++pos_;
                std::string piece;
                for (;;) {
                    // A line break inside quotes is an error, so line_ needs no counting in this
                    // method.
                    if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                        Fail(line_, "Unterminated string");
                    const char c = s_[pos_++];
                    if (c == '\'') {
                        // Two quotes in a row stand for one: 'It''s' gives It's.
                        if (pos_ < s_.size() && s_[pos_] == '\'') {
                            piece += '\'';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    piece += c;
                }
                // Each quoted piece is converted by itself. Joining first would mix UTF-8 from the
                // quotes with the raw bytes that #codes add.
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
                // 10FFFF is the highest Unicode code point. A # without digits fails here as well.
                if (digits == pos_ || r.ec != std::errc() || code > 0x10FFFF)
                    Fail(line_, "Invalid character code");
                if (code <= 0xFF) {
                    // A byte of the Windows-1252 text itself.
                    out += char(code);
                } else {
                    // Above 255 the code is a Unicode character: #8364, the euro sign, takes this
                    // way.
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

    std::string_view s_;
    size_t pos_ = 0;
    // Where the current token ends, from which TakeBinary reads on.
    size_t tokEnd_ = 0;
    int line_ = 1;
    Token tok_;
};

// ---------------------------------------------------------------------------------
// Parsed values: read completely before anything is assigned.

struct Assignment;

// collection tells which part holds the value: items when true, with one inner vector per item,
// and value otherwise. Parsed and Assignment contain each other, which works because a vector may
// be declared before its element type is complete.
struct Parsed {
    TFormValue value;
    bool collection = false;
    std::vector<std::vector<Assignment>> items;
};

// The path is kept as written, dots included; Assign takes it apart.
struct Assignment {
    int line = 0;
    AnsiString path;
    Parsed value;
};

Parsed ParseValue(Lexer& lex, int depth);

AnsiString ParseStringChain(Lexer& lex)
{
    // The current token must be a String, which both calls in ParseValue have checked.
    AnsiString text = lex.Take().text;
    while (lex.IsSymbol('+')) {
        lex.Take();
        // 'ab' + 'cd' gives abcd; once the '+' is taken, a text has to follow.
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
        // To the lexer end is an ordinary identifier, so it is tested before a property name is
        // taken. An item without lines gives an empty body.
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
        // Nesting is counted here: a collection inside this item is parsed one level deeper than
        // the one around it.
        a.value = ParseValue(lex, depth + 1);
        body.push_back(std::move(a));
    }
}

Parsed ParseValue(Lexer& lex, int depth)
{
    // Depth 200 is still accepted and 201 throws, so damaged input cannot drive the recursion
    // without limit.
    if (depth > kMaxDepth)
        Fail(lex.Line(), "Values nested too deeply");
    Parsed p;
    // Refers to the lexer's current token; past the switch it is used only where nothing has been
    // taken yet.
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
        // Fail does not return, so control cannot run on into the next case.
        Fail(t.line, "Value expected but end of file found");
    case Token::Kind::Symbol:
        break;
    }
    if (lex.IsSymbol('[')) {
        lex.Take();
        p.value.type = TFormValue::Type::Set;
        // The empty set is handled apart, because the loop below wants a name at its start and
        // after each comma.
        if (lex.IsSymbol(']')) {
            lex.Take();
            return p;
        }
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
        // No comma stands between the texts: ('a' 'b') has two items, ('a' + 'b') has one, and ()
        // has none.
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
        // < item Caption = 'A' end item end > gives two items, the first with one assignment and
        // the second with none.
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

// ---------------------------------------------------------------------------------
// Assigning

class Context : public TReadContext {
public:
    // root may be null, as when SetPropertyText gets neither a root nor a component.
    explicit Context(TComponent* root) : root_(root) {}

    const std::any* FindMethod(const AnsiString& name) const override
    {
        return root_ ? root_->FindMethod(name) : nullptr;
    }
    void RecordHandler(const TPersistent* obj, const AnsiString& prop, const AnsiString& handler) override
    {
        if (root_)
            root_->SetHandlerName(obj, prop, handler);
    }
    void RequestComponent(const AnsiString& name, std::function<void(TComponent*)> assign) override
    {
        // The position is copied along, because by the time assign runs At has moved on to other
        // lines.
        fixups_.push_back(Fixup{line_, where_, name, std::move(assign)});
    }

    // Where the assignment being made stands, for fix-up errors.
    void At(int line, const AnsiString& where)
    {
        line_ = line;
        where_ = where;
    }

    TComponent* Resolve(std::string_view name) const
    {
        // Without a dot the head is the whole name, since substr accepts npos as a length.
        const size_t dot = name.find('.');
        const std::string_view head = name.substr(0, dot);
        TComponent* c = nullptr;
        if (root_) {
            // The root answers to its own name first, then its components are tried, and global
            // components come last.
            if (AnsiSameText(root_->Name(), head))
                c = root_;
            else
                c = root_->FindComponent(head);
        }
        if (!c)
            c = FindGlobalComponent(head);
        std::string_view rest = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
        // Each further step is looked up in the component found just before, so Form1.Panel.Edit
        // seeks Panel in Form1 and Edit in Panel. A missing step ends the loop with null.
        while (c && !rest.empty()) {
            const size_t d = rest.find('.');
            c = c->FindComponent(rest.substr(0, d));
            rest = d == std::string_view::npos ? std::string_view() : rest.substr(d + 1);
        }
        return c;
    }

    void RunFixups()
    {
        // Taken out of the member first, so a request made from within an assign does not change
        // the vector being walked.
        auto pending = std::move(fixups_);
        fixups_.clear();
        for (auto& f : pending) {
            TComponent* c = Resolve(f.name);
            // The first name that cannot be found throws, and the requests after it are not
            // carried out.
            if (!c)
                Fail(f.line, "Error reading " + f.where + ": Component " + f.name + " not found");
            try {
                f.assign(c);
            } catch (const Exception& e) {
                Fail(f.line, "Error reading " + f.where + ": " + e.Message());
            } catch (const std::exception& e) {
                Fail(f.line, "Error reading " + f.where + ": " + e.what());
            }
        }
    }

private:
    struct Fixup {
        int line;
        AnsiString where;
        AnsiString name;
        std::function<void(TComponent*)> assign;
    };
    TComponent* root_;
    int line_ = 0;
    AnsiString where_;
    std::vector<Fixup> fixups_;
};

void Assign(TPersistent* obj, const Assignment& a, const AnsiString& ownerPath, Context& ctx, int depth);

void AssignTo(TPersistent* target, const TPropInfo& info, const Assignment& a, const AnsiString& where,
    Context& ctx, int depth)
{
    const Parsed& v = a.value;
    switch (info.Kind()) {
    case TPropKind::Object:
        // An object as a whole takes no value; its properties are set one by one through dotted
        // paths such as Font.Size.
        throw EConvertError("Invalid property value: " + info.Name() + " is an object; name its properties");
    case TPropKind::Strings: {
        auto* list = dynamic_cast<TStringList*>(info.GetObject(*target));
        // All conditions are tested before Clear, so a mismatched value leaves the list as it was.
        if (!list || v.collection || v.value.type != TFormValue::Type::List)
            throw EConvertError("Invalid property value: " + info.Name() + " takes a list of texts");
        list->Clear();
        for (const auto& s : v.value.items)
            list->Add(s);
        return;
    }
    case TPropKind::Collection: {
        auto* coll = dynamic_cast<TCollection*>(info.GetObject(*target));
        if (!coll || !v.collection)
            throw EConvertError("Invalid property value: " + info.Name() + " takes a list of items");
        // Old items go first, so reading the same text twice does not double them.
        coll->Clear();
        for (size_t i = 0; i < v.items.size(); ++i) {
            TCollectionItem* item = coll->Add();
            // Builds paths such as Grid.Columns[0], counted from 0, to which the nested Assign
            // adds the property name.
            const AnsiString itemPath = where + "[" + IntToStr((long long)i) + "]";
            for (const auto& sub : v.items[i])
                Assign(item, sub, itemPath, ctx, depth + 1);
        }
        return;
    }
    default:
        // Events and component references arrive here too, not just plain values, which is why ctx
        // is passed along.
        if (v.collection)
            throw EConvertError("Invalid property value: " + info.Name() + " cannot take a list of items");
        info.SetValue(*target, v.value, &ctx);
        return;
    }
}

// Assigns one `path = value` to obj; every failure becomes an EParserError naming the line.
void Assign(TPersistent* obj, const Assignment& a, const AnsiString& ownerPath, Context& ctx, int depth)
{
    // ownerPath is empty when SetPropertyText calls, and the path then stands alone.
    const AnsiString where = ownerPath.empty() ? a.path : ownerPath + "." + a.path;
    if (depth > kMaxDepth)
        Fail(a.line, "Error reading " + where + ": nested too deeply");
    // Set before the value is applied, as RequestComponent copies this position into its fix-up.
    ctx.At(a.line, where);
    TPersistent* target = obj;
    std::string_view rest = a.path;
    const TPropInfo* info = nullptr;
    // Each round handles one step of the path. With Font.Size the first round moves target to the
    // Font object and leaves Size in rest; the second finds Size, sees no further dot and stops.
    for (;;) {
        const size_t dot = rest.find('.');
        const std::string_view step = rest.substr(0, dot);
        info = target->Published().Find(step);
        // Components are tried only when no property has this name and more steps follow, so a
        // path cannot end on a component.
        if (!info && dot != std::string_view::npos) {
            // A component's own components are reached by name too ("Filtros.HTML.Author").
            auto* comp = dynamic_cast<TComponent*>(target);
            if (TComponent* sub = comp ? comp->FindComponent(step) : nullptr) {
                target = sub;
                rest = rest.substr(dot + 1);
                continue;
            }
        }
        if (!info)
            Fail(a.line, "Error reading " + where + ": Property " + AnsiString(step) + " does not exist");
        if (dot == std::string_view::npos)
            break;
        // A step in the middle has to lead to an object, otherwise there is nothing to look up the
        // rest in.
        if (info->Kind() != TPropKind::Object)
            Fail(a.line, "Error reading " + where + ": Property " + AnsiString(step) + " is not an object");
        TPersistent* next = info->GetObject(*target);
        if (!next)
            Fail(a.line, "Error reading " + where + ": Property " + AnsiString(step) + " holds no object");
        target = next;
        rest = rest.substr(dot + 1);
    }
    try {
        AssignTo(target, *info, a, where, ctx, depth);
    } catch (const EParserError&) {
        // Raised by a nested item with its own line and path; wrapping it again would put a second
        // line number in front.
        throw;
    } catch (const Exception& e) {
        Fail(a.line, "Error reading " + where + ": " + e.Message());
    } catch (const std::exception& e) {
        Fail(a.line, "Error reading " + where + ": " + e.what());
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// Reader

class TFormReader {
public:
    TFormReader(TComponent* root, std::string_view text) : root_(root), lex_(text), ctx_(root) {}

    // On success touched_ is already empty. The weak pointer is asked first, because a listed
    // component may have been freed since and must not be written to.
    ~TFormReader()
    {
        // After a failure: whatever is still ours is no longer loading.
        for (const Touched& t : touched_)
            if (!t.alive.expired())
                t.component->loading_ = false;
    }

    void Read()
    {
        if (!root_)
            throw EParserError("No component to read the form into");
        // Remembered for the header errors, since the lexer has moved on by the time they are
        // raised.
        const int line = lex_.Line();
        if (!IsObjectKeyword())
            Fail(line, "'object' expected but " + Describe(lex_.Peek()) + " found");
        lex_.Take();
        auto [name, cls] = ReadHeader();
        // A description is accepted only for a root of the same class.
        if (!cls.empty() && !AnsiSameText(cls, root_->ClassName()))
            Fail(line, "The form holds a " + cls + ", not a " + root_->ClassName());
        if (!name.empty() && name != root_->Name()) {
            try {
                root_->SetName(UniqueRootName(name));
            } catch (const Exception& e) {
                Fail(line, e.Message());
            }
        }
        // The root is listed first, so its Loaded is called before those of the components inside
        // it.
        Touch(root_);
        stack_.push_back(root_);
        ReadBody(root_, 0);
        stack_.pop_back();
        // Text after the root's end is an error, found before any reference is resolved.
        if (lex_.Peek().kind != Token::Kind::End)
            Fail(lex_.Line(), "End of file expected but " + Describe(lex_.Peek()) + " found");
        // Runs once all objects exist and before the flags are cleared, so references are set
        // while the components still count as loading.
        ctx_.RunFixups();
        for (const Touched& t : touched_)
            t.component->loading_ = false;
        // A Loaded may free components; call only those still alive.
        const auto loaded = std::move(touched_);
        // Emptied before the first Loaded, so the destructor does nothing if one of them throws.
        touched_.clear();
        for (const Touched& t : loaded)
            if (!t.alive.expired())
                t.component->Loaded();
    }

private:
    bool IsObjectKeyword() const
    {
        return lex_.IsKeyword("object") || lex_.IsKeyword("inherited") || lex_.IsKeyword("inline");
    }

    // A second form of one class next to the first, as a window reopened before the
    // first is freed: "Sobre_1", as the class library names it.
    AnsiString UniqueRootName(const AnsiString& name) const
    {
        // Names can clash only within one owner, so a root without an owner keeps the name from
        // the text. Finding the root itself under that name is no clash.
        const TComponent* owner = root_->Owner();
        auto taken = [&](const AnsiString& n) {
            const TComponent* other = owner ? owner->FindComponent(n) : nullptr;
            return other && other != root_;
        };
        if (!taken(name))
            return name;
        // Tries _1, _2 and so on; with Sobre and Sobre_1 held by others the result is Sobre_2.
        for (int i = 1;; ++i)
            if (const AnsiString n = name + "_" + std::to_string(i); !taken(n))
                return n;
    }

    // The plain pointer is used only as long as the component lives, which the weak pointer can
    // tell without owning it.
    struct Touched {
        TComponent* component;
        std::weak_ptr<const void> alive;
    };

    // "Name: TClass", "TClass" or ": TClass".
    std::pair<AnsiString, AnsiString> ReadHeader()
    {
        AnsiString name, cls;
        if (lex_.IsSymbol(':')) {
            lex_.Take();
            cls = lex_.ExpectIdent("Class name");
        } else {
            const int line = lex_.Line();
            AnsiString first = lex_.ExpectIdent("Component name");
            if (lex_.IsSymbol(':')) {
                lex_.Take();
                name = std::move(first);
                cls = lex_.ExpectIdent("Class name");
            } else {
                // Without a colon the identifier was the class after all, and the name stays
                // empty.
                cls = std::move(first);
            }
            if (!name.empty() && !IsValidIdent(name))
                Fail(line, "\"" + name + "\" is not a valid component name");
        }
        // The lexer delivers A.B as one identifier, so a dot can get this far and is refused here.
        if (cls.find('.') != AnsiString::npos)
            Fail(lex_.Line(), "\"" + cls + "\" is not a valid class name");
        // An index after the header ("[2]") marks an inherited position; not needed here.
        return {name, cls};
    }

    void Touch(TComponent* c)
    {
        // A component that the text mentions twice is listed once and so gets a single Loaded
        // call.
        if (seen_.insert(c).second) {
            touched_.push_back(Touched{c, c->Liveness()});
            c->loading_ = true;
        }
    }

    void ReadBody(TComponent* comp, int depth)
    {
        // Counts open object blocks below the root; values have their own count, which starts at 0
        // for each line.
        if (depth > kMaxDepth)
            Fail(lex_.Line(), "Objects nested too deeply");
        const AnsiString path = comp == root_ ? root_->Name() : comp->Name();
        for (;;) {
            const Token& t = lex_.Peek();
            if (t.kind == Token::Kind::End)
                Fail(t.line, "'end' expected for " + (path.empty() ? comp->ClassName() : path) + " but end of file found");
            // end, object, inherited and inline are identifiers to the lexer, so they must be
            // tested before the property branch.
            if (lex_.IsKeyword("end")) {
                lex_.Take();
                return;
            }
            if (IsObjectKeyword()) {
                lex_.Take();
                ReadChildObject(comp, t.line, depth);
                continue;
            }
            if (t.kind != Token::Kind::Ident)
                Fail(t.line, "Property name expected but " + Describe(t) + " found");
            Assignment a;
            a.line = t.line;
            a.path = lex_.Take().text;
            lex_.ExpectSymbol('=');
            // The value is complete before Assign starts, so a syntax error in it changes nothing.
            // Lines already read have taken effect by then.
            a.value = ParseValue(lex_, 0);
            Assign(comp, a, path, ctx_, 0);
        }
    }

    void ReadChildObject(TComponent* container, int line, int depth)
    {
        auto [name, cls] = ReadHeader();
        // The root is searched whatever the container, because new objects are inserted into the
        // root at every depth. An unnamed object cannot be found again and is created each time.
        TComponent* child = name.empty() ? nullptr : root_->FindComponent(name);
        if (child) {
            // An existing component is updated in place, which needs the class to agree.
            if (!AnsiSameText(child->ClassName(), cls))
                Fail(line, name + " is a " + child->ClassName() + ", not a " + cls);
            // The stack lists the blocks still open, from the root inward. An object found there
            // would become its own descendant.
            for (TComponent* open : stack_)
                if (open == child)
                    Fail(line, name + " cannot hold itself");
        } else {
            TComponentFactory factory = FindClass(cls);
            if (!factory)
                Fail(line, "Class " + cls + " not found");
            // A component that could not be placed in the root would belong to no one.
            auto dropUnowned = [&child] {
                // Once it has an owner the child is left alone here, as deleting it is up to that
                // owner.
                if (child && !child->Owner())
                    delete child;
                child = nullptr;
            };
            try {
                child = factory(root_);
                if (!child)
                    Fail(line, "Class " + cls + " could not be created");
                // Skipped when the factory has already made root_ the owner.
                if (child->Owner() != root_)
                    root_->InsertComponent(child);
                child->SetName(name);
            } catch (const EParserError&) {
                // Comes from Fail inside the try and already names the line, so it is passed on as
                // it is after the clean-up.
                dropUnowned();
                throw;
            } catch (const Exception& e) {
                dropUnowned();
                Fail(line, "Error creating " + name + ": " + e.Message());
            } catch (const std::exception& e) {
                dropUnowned();
                Fail(line, "Error creating " + name + ": " + e.what());
            }
        }
        // Done before ReadChild, so the container receives a component already marked as loading.
        Touch(child);
        try {
            container->ReadChild(child);
        } catch (const Exception& e) {
            Fail(line, "Error reading " + name + ": " + e.Message());
        } catch (const std::exception& e) {
            Fail(line, "Error reading " + name + ": " + e.what());
        }
        stack_.push_back(child);
        // Recursion happens here: the child's body may hold further objects, one level deeper.
        ReadBody(child, depth + 1);
        stack_.pop_back();
    }

    TComponent* root_;
    Lexer lex_;
    Context ctx_;
    // In order of first mention, which is also the order of the Loaded calls.
    std::vector<Touched> touched_;
    std::set<TComponent*> seen_;
    std::vector<TComponent*> stack_;
};

namespace {

// ---------------------------------------------------------------------------------
// Writer

// Windows-1252 bytes that survive the trip to UTF-8 and back; the others are written
// as character codes.
bool RoundTrips(unsigned char c)
{
    // Filled once, on the first call. The range test comes first, so control codes are excluded
    // even if they would survive the conversion.
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const AnsiString one(1, char(i));
            t[size_t(i)] = i >= 32 && i != 127 && Utf8ToAnsi(AnsiToUtf8(one)) == one;
        }
        return t;
    }();
    return table[c];
}

// A text spelled as quoted pieces and #codes, broken into pieces joined by " +" and a
// new line at `indent` when longer than kStringPiece characters (0: never).
std::string QuoteText(const AnsiString& text, const std::string& indent, size_t piece)
{
    // Empty quotes keep the value a string for the lexer; with nothing written there would be no
    // token.
    if (text.empty())
        return "''";
    std::string out;
    bool open = false;
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The break comes before a further character, so 65 characters give pieces of 64 and 1,
        // and exactly 64 give one piece. A piece of 0 switches this off.
        if (piece && count >= piece) {
            if (open)
                out += '\'';
            open = false;
            out += " +\n" + indent;
            count = 0;
        }
        const unsigned char c = (unsigned char)text[i];
        if (RoundTrips(c)) {
            if (!open) {
                out += '\'';
                open = true;
            }
            if (c == '\'')
                out += "''";
            else if (c < 128)
                out += char(c);
            else
                out += AnsiToUtf8(std::string_view(text).substr(i, 1));
        } else {
            // Quotes are closed before a code and reopened only when a plain character follows, so
            // a line feed between A and B gives 'A'#10'B'.
            if (open)
                out += '\'';
            open = false;
            out += '#' + IntToStr(c);
        }
        ++count;
    }
    if (open)
        out += '\'';
    return out;
}

std::string FormatReal(long double v)
{
    char buf[64];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // value.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // Keeps the value a Float on reading: 2 becomes 2.0, while 0.5 and 1e+20 stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

// indent applies to the continuation lines only; the first line goes on where the caller stopped.
// piece limits quoted texts and is 0 when they should stay unbroken.
std::string SpellValue(const TFormValue& v, const std::string& indent, size_t piece)
{
    switch (v.type) {
    case TFormValue::Type::Integer: return IntToStr(v.integer);
    case TFormValue::Type::Float: return FormatReal(v.real);
    case TFormValue::Type::String: return QuoteText(v.text, indent, piece);
    case TFormValue::Type::Ident: return v.text;
    case TFormValue::Type::Set: {
        std::string s = "[";
        // The comma goes before each name but the first, since the parser refuses one before the
        // closing bracket.
        for (size_t i = 0; i < v.items.size(); ++i)
            s += (i ? ", " : "") + v.items[i];
        return s + "]";
    }
    case TFormValue::Type::List: {
        std::string s = "(";
        for (const auto& item : v.items)
            s += "\n" + indent + "  " + QuoteText(item, indent + "  ", piece);
        return s + ")";
    }
    case TFormValue::Type::Binary: {
        static const char* hex = "0123456789ABCDEF";
        std::string s = "{";
        for (size_t i = 0; i < v.bytes.size(); ++i) {
            // Starts a new line at bytes 0, 32, 64 and so on; blanks between the digits are
            // skipped on reading.
            if (i % kBinaryLineBytes == 0)
                s += "\n" + indent + "  ";
            // The upper four bits come first, so 79 is written 4F.
            s += hex[v.bytes[i] >> 4];
            s += hex[v.bytes[i] & 15];
        }
        return s + "}";
    }
    }
    return {};
}

class Writer {
public:
    explicit Writer(const TComponent* root) : root_(root) {}

    std::string Write()
    {
        // The finished text is moved out afterwards, so a Writer serves for one call.
        WriteObject(root_, 0);
        return std::move(out_);
    }

private:
    static std::string Indent(int level) { return std::string(size_t(level) * 2, ' '); }

    AnsiString ComponentRef(const TComponent* c) const
    {
        // Empty means that the component cannot be named, and WriteProps then writes no line for
        // it.
        if (c->Name().empty())
            return {};
        if (c == root_ || c->Owner() == root_)
            return c->Name();
        // Outside the root's own components the owner's name goes in front, which Resolve takes as
        // the head of the path.
        if (c->Owner() && !c->Owner()->Name().empty())
            return c->Owner()->Name() + "." + c->Name();
        return c->Name();
    }

    void Line(int level, const std::string& text) { out_ += Indent(level) + text + "\n"; }

    void WriteProps(const TPersistent* obj, const std::string& prefix, int level, int depth)
    {
        // Ends the descent quietly; deeper properties are left out and no error is raised.
        if (depth > kMaxDepth)
            return;
        for (const auto& p : obj->Published()) {
            const TPropInfo& info = *p;
            if (!info.IsStored(*obj))
                continue;
            const std::string name = prefix + info.Name();
            const std::string indent = Indent(level);
            switch (info.Kind()) {
            case TPropKind::Object:
                // Sub-objects get no block of their own: their properties are written with a
                // prefix such as Font. at the same level. A property that returns obj itself is
                // passed over.
                if (const TPersistent* sub = info.GetObject(*obj); sub && sub != obj)
                    WriteProps(sub, name + ".", level, depth + 1);
                break;
            case TPropKind::Event: {
                // Handlers are asked for by name from the root, which is also where RecordHandler
                // puts them on reading.
                const AnsiString handler = root_->HandlerName(obj, info.Name());
                if (!handler.empty())
                    Line(level, name + " = " + handler);
                break;
            }
            case TPropKind::Component: {
                const TComponent* c = info.GetComponent(*obj);
                const AnsiString ref = c ? ComponentRef(c) : AnsiString();
                if (!ref.empty())
                    Line(level, name + " = " + ref);
                break;
            }
            case TPropKind::Strings: {
                const auto* list = dynamic_cast<const TStringList*>(info.GetObject(*obj));
                if (!list)
                    break;
                TFormValue v;
                v.type = TFormValue::Type::List;
                for (int i = 0; i < list->Count(); ++i)
                    v.items.push_back(list->Strings(i));
                // An empty list is written as (), which on reading clears the list.
                Line(level, name + " = " + SpellValue(v, indent, kStringPiece));
                break;
            }
            case TPropKind::Collection: {
                const auto* coll = dynamic_cast<const TCollection*>(info.GetObject(*obj));
                if (!coll)
                    break;
                // Items are nested one level in and their properties two. No items give <>, which
                // empties the collection when read back.
                out_ += indent + name + " = <";
                for (int i = 0; i < coll->Count(); ++i) {
                    out_ += "\n" + Indent(level + 1) + "item\n";
                    WriteProps(coll->Items(i), "", level + 2, depth + 1);
                    out_ += Indent(level + 1) + "end";
                }
                out_ += ">\n";
                break;
            }
            default:
                // Continuation lines of a long text stand one step further in than the property
                // name.
                Line(level, name + " = " + SpellValue(info.GetValue(*obj), indent + "  ", kStringPiece));
                break;
            }
        }
    }

    void WriteObject(const TComponent* c, int level)
    {
        // insert fails for a component already written, so one reached twice gets one block and a
        // cycle among children comes to an end.
        if (!written_.insert(c).second || level > kMaxDepth)
            return;
        // Without a name only the class is written, which ReadHeader recognises by the missing
        // colon.
        Line(level, "object " + (c->Name().empty() ? c->ClassName() : c->Name() + ": " + c->ClassName()));
        WriteProps(c, "", level + 1, 0);
        c->GetChildren([&](TComponent* child) { WriteObject(child, level + 1); }, root_);
        Line(level, "end");
    }

    const TComponent* root_;
    std::string out_;
    std::set<const TComponent*> written_;
};

std::string ReadAll(TStream& stream)
{
    std::string text;
    char buf[65536];
    for (;;) {
        // Reading goes on until nothing more comes, as one call may return less than asked: 150000
        // bytes could arrive as 65536, 65536 and 18928.
        const auto n = stream.Read(buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    return text;
}

} // namespace

void ReadForm(TComponent* root, std::string_view utf8Text)
{
    TFormReader reader(root, utf8Text);
    reader.Read();
}

void ReadFormStream(TComponent* root, TStream& stream)
{
    // The temporary string lives until the whole call has ended, so the view inside ReadForm stays
    // valid.
    ReadForm(root, ReadAll(stream));
}

void ReadFormFile(TComponent* root, const FilePath& fileName)
{
    // The length is tested first, so the second character is looked at only when there is one.
    if (fileName.size() > 1 && fileName[0] == ':' && fileName[1] == '/') {
        // A description compiled into the program as a Qt resource.
        QFile resource(QString::fromUtf8(fileName));
        if (!resource.open(QIODevice::ReadOnly))
            throw EFOpenError(fileName);
        // Has to stay in scope during ReadForm, which works on a view of these bytes.
        const QByteArray bytes = resource.readAll();
        ReadForm(root, std::string_view(bytes.constData(), size_t(bytes.size())));
        return;
    }
    // While the form is being read, others may open the file for reading but not for writing.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    ReadFormStream(root, file);
}

std::string WriteForm(const TComponent* root)
{
    if (!root)
        return {};
    return Writer(root).Write();
}

void WriteFormStream(const TComponent* root, TStream& stream)
{
    stream.WriteString(WriteForm(root));
}

void WriteFormFile(const TComponent* root, const FilePath& fileName)
{
    // Built before the file object exists, so an error in the tree shows up before any file is
    // involved.
    const std::string text = WriteForm(root);
    TReplacingFileStream file(fileName);
    file.WriteString(text);
    // The last step, reached only after the whole text has been written without an exception.
    file.Commit();
}

void SetPropertyText(TPersistent* obj, std::string_view path, std::string_view valueText, TComponent* root)
{
    if (!obj)
        throw EParserError("No object to set " + AnsiString(path) + " on");
    // May still give null, when obj is no component. Handlers are then dropped, and component
    // names are sought among the global ones alone.
    if (!root)
        root = dynamic_cast<TComponent*>(obj);
    Lexer lex(valueText);
    Assignment a;
    a.line = 1;
    a.path = AnsiString(path);
    a.value = ParseValue(lex, 0);
    // Refuses leftovers such as the 2 in "1 2" before anything is assigned.
    if (lex.Peek().kind != Token::Kind::End)
        Fail(lex.Line(), "End of value expected but " + Describe(lex.Peek()) + " found");
    Context ctx(root);
    Assign(obj, a, "", ctx, 0);
    // Nothing further is read that could bring in the named component, so the reference is
    // resolved now or reported as not found.
    ctx.RunFixups();
}

std::string GetPropertyText(const TPersistent* obj, std::string_view path)
{
    TPersistent* target = nullptr;
    // FindPropertyPath wants a pointer to non-const, but only getters are called on the target. A
    // null obj ends in the same error as an unknown path.
    const TPropInfo* info = obj ? FindPropertyPath(const_cast<TPersistent*>(obj), path, &target) : nullptr;
    if (!info)
        throw EParserError("Property " + AnsiString(path) + " does not exist");
    switch (info->Kind()) {
    case TPropKind::Object:
    case TPropKind::Collection:
    case TPropKind::Event:
        throw EParserError("Property " + AnsiString(path) + " has no single value");
    case TPropKind::Component: {
        const TComponent* c = info->GetComponent(*target);
        // Gives the bare name without its owner, and nil when the property refers to nothing.
        return c ? c->Name() : std::string("nil");
    }
    case TPropKind::Strings: {
        const auto* list = dynamic_cast<const TStringList*>(info->GetObject(*target));
        TFormValue v;
        v.type = TFormValue::Type::List;
        // The test of list is part of the loop condition, so a missing list ends up as ().
        for (int i = 0; list && i < list->Count(); ++i)
            v.items.push_back(list->Strings(i));
        return SpellValue(v, "", 0);
    }
    default:
        // With piece 0 a text of any length stays on one line.
        return SpellValue(info->GetValue(*target), "", 0);
    }
}
