/*
 * Writes a component tree as form text and spells single property values. WriteForm hands the root
 * to a Writer, whose WriteObject puts out an object block and calls itself for the children, while
 * WriteProps adds the stored properties and recurses into sub-objects and collection items. Values
 * go through SpellValue, which picks the spelling by type and leaves texts to QuoteText. The
 * output gathers in one string, which the stream and file functions write in one go.
 * GetPropertyText works without a Writer and does not break long texts.
 */
#include "formstream.h"

#include "form_text.h"

#include <array>
#include <charconv>
#include <set>

using namespace formtext;

namespace {

// The writer breaks longer texts into pieces joined with '+'.
constexpr size_t kStringPiece = 64;
// At two digits a byte, a full line holds 64 hexadecimal digits.
constexpr size_t kBinaryLineBytes = 32;

// Windows-1252 bytes that survive the trip to UTF-8 and back; the others are written
// as character codes.
bool RoundTrips(unsigned char c)
{
    // Built on the first call and then kept; an unsigned char cannot index past its 256 entries.
    // The control codes 0 to 31 and 127 are ruled out before any conversion is tried.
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
    if (text.empty())
        return "''";
    std::string out;
    bool open = false;
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Tested before a character is written, so 128 characters give two pieces of 64 and no
        // empty third one. Source characters are counted, not the spelled length.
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
            // A code stands outside the quotes: A, carriage return, B is spelled 'A'#13'B'.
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
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A plain 2 would be read back as an integer, so it becomes 2.0. A point, an exponent or the n
    // in inf and nan leaves the spelling alone.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

std::string SpellValue(const TFormValue& v, const std::string& indent, size_t piece)
{
    switch (v.type) {
    case TFormValue::Type::Integer: return IntToStr(v.integer);
    case TFormValue::Type::Float: return FormatReal(v.real);
    case TFormValue::Type::String: return QuoteText(v.text, indent, piece);
    case TFormValue::Type::Ident: return v.text;
    case TFormValue::Type::Set: {
        std::string s = "[";
        for (size_t i = 0; i < v.items.size(); ++i)
            s += (i ? ", " : "") + v.items[i];
        return s + "]";
    }
    case TFormValue::Type::List: {
        // Each text starts on a line of its own, even when piece is 0.
        std::string s = "(";
        for (const auto& item : v.items)
            s += "\n" + indent + "  " + QuoteText(item, indent + "  ", piece);
        return s + ")";
    }
    case TFormValue::Type::Binary: {
        static const char* hex = "0123456789ABCDEF";
        std::string s = "{";
        for (size_t i = 0; i < v.bytes.size(); ++i) {
            // Also true for byte 0, so the digits start on the line after the brace; no bytes at
            // all give {}.
            if (i % kBinaryLineBytes == 0)
                s += "\n" + indent + "  ";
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
        WriteObject(root_, 0);
        return std::move(out_);
    }

private:
    static std::string Indent(int level) { return std::string(size_t(level) * 2, ' '); }

    AnsiString ComponentRef(const TComponent* c) const
    {
        // An unnamed component cannot be referred to; on the empty result WriteProps leaves the
        // line out.
        if (c->Name().empty())
            return {};
        if (c == root_ || c->Owner() == root_)
            return c->Name();
        // A component of another owner needs that owner's name in front, in the dotted form that
        // is looked up step by step on reading.
        if (c->Owner() && !c->Owner()->Name().empty())
            return c->Owner()->Name() + "." + c->Name();
        return c->Name();
    }

    void Line(int level, const std::string& text) { out_ += Indent(level) + text + "\n"; }

    void WriteProps(const TPersistent* obj, const std::string& prefix, int level, int depth)
    {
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
                // Properties of a sub-object stay at the same level under a dotted name, such as
                // Font.Size. The test against obj stops a property that returns its own object
                // from recursing.
                if (const TPersistent* sub = info.GetObject(*obj); sub && sub != obj)
                    WriteProps(sub, name + ".", level, depth + 1);
                break;
            case TPropKind::Event: {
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
                // An empty list is still written, as (). SpellValue adds the extra indent for list
                // items itself, so the plain one is passed.
                Line(level, name + " = " + SpellValue(v, indent, kStringPiece));
                break;
            }
            case TPropKind::Collection: {
                const auto* coll = dynamic_cast<const TCollection*>(info.GetObject(*obj));
                if (!coll)
                    break;
                // With no items this comes out as <>; otherwise the closing > follows the last end
                // on the same line.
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
                Line(level, name + " = " + SpellValue(info.GetValue(*obj), indent + "  ", kStringPiece));
                break;
            }
        }
    }

    void WriteObject(const TComponent* c, int level)
    {
        // A component is written at its first visit only, so one offered again as a child gives no
        // second block and no endless recursion.
        if (!written_.insert(c).second || level > kMaxDepth)
            return;
        Line(level, "object " + (c->Name().empty() ? c->ClassName() : c->Name() + ": " + c->ClassName()));
        WriteProps(c, "", level + 1, 0);
        c->GetChildren([&](TComponent* child) { WriteObject(child, level + 1); }, root_);
        Line(level, "end");
    }

    const TComponent* root_;
    std::string out_;
    std::set<const TComponent*> written_;
};

} // namespace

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
    // The text is complete before the file is opened, so a failure while building it happens
    // before the file is involved.
    const std::string text = WriteForm(root);
    TReplacingFileStream file(fileName);
    file.WriteString(text);
    file.Commit();
}

std::string GetPropertyText(const TPersistent* obj, std::string_view path)
{
    TPersistent* target = nullptr;
    // The cast only meets the signature of FindPropertyPath; what follows calls getters alone. A
    // null obj is reported like an unknown path.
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
        return c ? c->Name() : std::string("nil");
    }
    case TPropKind::Strings: {
        const auto* list = dynamic_cast<const TStringList*>(info->GetObject(*target));
        TFormValue v;
        v.type = TFormValue::Type::List;
        // A missing list is spelled like an empty one, as ().
        for (int i = 0; list && i < list->Count(); ++i)
            v.items.push_back(list->Strings(i));
        return SpellValue(v, "", 0);
    }
    default:
        return SpellValue(info->GetValue(*target), "", 0);
    }
}
