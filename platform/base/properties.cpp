/*
 * Works the entries of a property table: whether a value is stored, how it is read and set, and
 * how a dotted path leads to it. TPropInfo forwards to accessor callbacks held in the entry, and
 * the propdetail helpers turn a parsed TFormValue into ordinals, set bits, methods or component
 * requests, raising EConvertError that names the property when the value does not fit. Identifier
 * maps and resource strings sit in process-wide tables that later registrations extend or
 * override.
 */
#include "properties.h"

#include "component.h"

#include <charconv>
#include <map>

namespace {

// The article is part of the text because it completes messages such as "Width cannot take a
// text".
const char* TypeName(TFormValue::Type t)
{
    switch (t) {
    case TFormValue::Type::Integer: return "an integer";
    case TFormValue::Type::Float: return "a number";
    case TFormValue::Type::String: return "a text";
    case TFormValue::Type::Ident: return "an identifier";
    case TFormValue::Type::Set: return "a set";
    case TFormValue::Type::List: return "a list";
    case TFormValue::Type::Binary: return "binary data";
    }
    return "a value";
}

// Integers and identifiers are quoted as they are; other kinds are only named, so a bad float
// reads "a number is out of range".
AnsiString Spell(const TFormValue& v)
{
    switch (v.type) {
    case TFormValue::Type::Integer: return IntToStr(v.integer);
    case TFormValue::Type::Ident: return v.text;
    default: return TypeName(v.type);
    }
}

// A function-local static, so registrations made during static initialisation of other files find
// the map constructed.
std::map<AnsiString, std::vector<std::pair<AnsiString, long long>>>& IdentMaps()
{
    static std::map<AnsiString, std::vector<std::pair<AnsiString, long long>>> maps;
    return maps;
}

std::map<int, AnsiString>& ResStrings()
{
    static std::map<int, AnsiString> table = {
        {65079, "Relato"},
        {65080, "First"},
        {65081, "Previous"},
        {65082, "Next"},
        {65083, "Last"},
    };
    return table;
}

} // namespace

// Decides whether the writer should put this property in the text. Never wins over everything
// else; after that the kind decides which tests apply. The Custom rule calls stored_ without a
// check, so such an entry needs one.
bool TPropInfo::IsStored(const TPersistent& obj) const
{
    if (rule_ == StoreRule::Never)
        return false;
    switch (kind_) {
    // Defaults are not considered for a nested object: unless a Custom rule says no, it counts as
    // stored.
    case TPropKind::Object:
        return rule_ != StoreRule::Custom || stored_(obj);
    case TPropKind::Text:
    case TPropKind::Strings:
    case TPropKind::Collection:
    case TPropKind::Binary:
    case TPropKind::Event:
    case TPropKind::Component:
        // Emptiness is tested before the rule, so an empty text or unassigned event is left out
        // even under StoreRule::Always.
        if (isEmpty_ && isEmpty_(obj))
            return false;
        return rule_ != StoreRule::Custom || stored_(obj);
    default:
        if (rule_ == StoreRule::Always)
            return true;
        if (rule_ == StoreRule::Custom)
            return stored_(obj);
        // Without a default to compare with, the value counts as stored.
        return !isDefault_ || !isDefault_(obj);
    }
}

// An entry without a getter raises an error here instead of giving an empty value.
TFormValue TPropInfo::GetValue(const TPersistent& obj) const
{
    if (!get_)
        throw EConvertError("Property " + name_ + " has no value of its own");
    return get_(obj);
}

// context may be null for plain values; events and component references need it to resolve names.
void TPropInfo::SetValue(TPersistent& obj, const TFormValue& value, TReadContext* context) const
{
    if (!set_)
        propdetail::ReadOnlyError(*this);
    set_(obj, value, context);
}

TPersistent* TPropInfo::GetObject(TPersistent& obj) const
{
    return object_ ? object_(obj) : nullptr;
}

const TPersistent* TPropInfo::GetObject(const TPersistent& obj) const
{
    // object_ takes a mutable object, hence the cast; the result goes back as const, so the caller
    // cannot change it through this overload.
    return object_ ? object_(const_cast<TPersistent&>(obj)) : nullptr;
}

// An event entry without an isEmpty_ test reads as unassigned, whereas IsStored treats a missing
// test as not empty.
bool TPropInfo::EventAssigned(const TPersistent& obj) const
{
    return kind_ == TPropKind::Event && isEmpty_ && !isEmpty_(obj);
}

TComponent* TPropInfo::GetComponent(const TPersistent& obj) const
{
    return component_ ? component_(obj) : nullptr;
}

const TPropInfo* TPropertyList::Find(std::string_view name) const
{
    for (const auto& p : props_)
        if (AnsiSameText(p->Name(), name))
            return p.get();
    return nullptr;
}

// A property of the same name, ignoring case, is replaced where it stands. A derived class can so
// redefine an inherited property without moving it in the table order.
void TPropertyList::Add(std::shared_ptr<TPropInfo> info)
{
    for (auto& p : props_)
        if (AnsiSameText(p->Name(), info->Name())) {
            p = std::move(info);
            return;
        }
    props_.push_back(std::move(info));
}

// Walks the path one name at a time. For "Font.Style" the first round finds Font, steps into its
// object and leaves "Style"; the second finds Style and sets *target to the font object, which is
// the one to pass to GetValue or SetValue. On failure the result is null and *target is untouched.
const TPropInfo* FindPropertyPath(TPersistent* obj, std::string_view path, TPersistent** target)
{
    while (obj) {
        const size_t dot = path.find('.');
        const TPropInfo* info = obj->Published().Find(path.substr(0, dot));
        // A property wins over a component of the same name. Components are tried only while more
        // path follows, so a path that ends in a component name finds nothing.
        if (!info && dot != std::string_view::npos) {
            // A component's own components are reached by name too ("Filtros.HTML.Author").
            auto* comp = dynamic_cast<TComponent*>(obj);
            if (TComponent* sub = comp ? comp->FindComponent(path.substr(0, dot)) : nullptr) {
                obj = sub;
                path = path.substr(dot + 1);
                continue;
            }
        }
        if (!info)
            return nullptr;
        if (dot == std::string_view::npos) {
            if (target)
                *target = obj;
            return info;
        }
        // Only object properties can be stepped into, so "Caption.X" fails when Caption is a text.
        if (info->Kind() != TPropKind::Object)
            return nullptr;
        // A null object ends the loop and gives the not-found result.
        obj = info->GetObject(*obj);
        path = path.substr(dot + 1);
    }
    return nullptr;
}

// Adds to a map or updates it. A known name gets the new value in its old position, which matters
// because IntToIdent returns the first entry with a given value.
void RegisterIdentMap(const AnsiString& map, const std::vector<std::pair<AnsiString, long long>>& idents)
{
    auto& m = IdentMaps()[AnsiUpperCase(map)];
    for (const auto& entry : idents) {
        bool replaced = false;
        for (auto& old : m)
            if (AnsiSameText(old.first, entry.first)) {
                old.second = entry.second;
                replaced = true;
            }
        if (!replaced)
            m.push_back(entry);
    }
}

// value is written only on success, so the caller's content survives an unknown map or name.
bool IdentToInt(const AnsiString& map, std::string_view ident, long long& value)
{
    auto it = IdentMaps().find(AnsiUpperCase(map));
    if (it == IdentMaps().end())
        return false;
    for (const auto& entry : it->second)
        if (AnsiSameText(entry.first, ident)) {
            value = entry.second;
            return true;
        }
    return false;
}

bool IntToIdent(const AnsiString& map, long long value, AnsiString& ident)
{
    auto it = IdentMaps().find(AnsiUpperCase(map));
    if (it == IdentMaps().end())
        return false;
    for (const auto& entry : it->second)
        if (entry.second == value) {
            ident = entry.first;
            return true;
        }
    return false;
}

// An unknown id gives an empty text, not an error.
AnsiString LoadResString(int id)
{
    auto it = ResStrings().find(id);
    return it == ResStrings().end() ? AnsiString() : it->second;
}

void RegisterResString(int id, const AnsiString& text)
{
    ResStrings()[id] = text;
}

namespace propdetail {

// Widens through the shortest decimal text that reads back as the same T. The float 0.1f becomes
// "0.1" and then the long double nearest to 0.1, where a plain cast would give 0.10000000149 and
// that tail would show up in written forms. If parsing fails the plain cast is used.
template <typename T>
long double WidenShortest(T v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    long double out = v;
    auto back = std::from_chars(buf, r.ptr, out);
    return back.ec == std::errc() ? out : (long double)v;
}

long double Widen(float v) { return WidenShortest(v); }
long double Widen(double v) { return WidenShortest(v); }

void BadValue(const TPropInfo& info, const TFormValue& value)
{
    throw EConvertError("Invalid property value: " + info.Name() + " cannot take " + TypeName(value.type));
}

void ReadOnlyError(const TPropInfo& info)
{
    throw EConvertError("Property " + info.Name() + " is read-only");
}

void OutOfRange(const TPropInfo& info, const TFormValue& value)
{
    throw EConvertError("Invalid property value: " + Spell(value) + " is out of range for " + info.Name());
}

// The ordinal is the position in Names(), so that list must follow the order of the enumeration
// from zero. With three names, the third gives 2.
int EnumOrdinal(const TPropInfo& info, const TFormValue& value)
{
    if (value.type != TFormValue::Type::Ident)
        BadValue(info, value);
    const auto& names = info.Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (AnsiSameText(names[i], value.text))
            return int(i);
    throw EConvertError("Invalid property value: " + value.text + " is not a value of " + info.Name());
}

// Integers pass as they are, even when the map has no name for them; only identifiers are looked
// up.
long long IdentIntValue(const TPropInfo& info, const TFormValue& value)
{
    if (value.type == TFormValue::Type::Integer)
        return value.integer;
    if (value.type != TFormValue::Type::Ident)
        BadValue(info, value);
    long long v = 0;
    if (!IdentToInt(info.IdentMap(), value.text, v))
        throw EConvertError("Invalid property value: " + value.text + " is not a value of " + info.Name());
    return v;
}

// Without a context no method can be found, so the error is the same as for an unknown name. The
// reference returned points to what the context's FindMethod supplied.
const std::any& MethodFor(const TPropInfo& info, const TFormValue& value, TReadContext* context)
{
    if (value.type != TFormValue::Type::Ident)
        BadValue(info, value);
    const std::any* method = context ? context->FindMethod(value.text) : nullptr;
    if (!method)
        throw EConvertError("Invalid property value: method " + value.text + " not found for " + info.Name());
    return *method;
}

void EventTypeError(const TPropInfo& info, const TFormValue& value)
{
    throw EConvertError("Method " + value.text + " has the wrong parameters for " + info.Name());
}

// The name is not resolved here: assign goes to the context, since a form may refer to a component
// that comes later in the text.
void RequestComponent(const TPropInfo& info, const TFormValue& value, TReadContext* context,
    std::function<void(TComponent*)> assign)
{
    if (value.type != TFormValue::Type::Ident)
        BadValue(info, value);
    if (!context)
        throw EConvertError("Invalid property value: component " + value.text + " not found for " + info.Name());
    context->RequestComponent(value.text, std::move(assign));
}

void ComponentTypeError(const TPropInfo& info, TComponent* found)
{
    throw EConvertError("Invalid property value: the component has the wrong class for " + info.Name());
}

// Each name sets the bit of its ordinal: names at positions 0 and 2 give 1 | 4 = 5. Repeated names
// have no further effect, and an empty set gives 0.
std::uint64_t SetBits(const TPropInfo& info, const TFormValue& value)
{
    if (value.type != TFormValue::Type::Set)
        BadValue(info, value);
    std::uint64_t bits = 0;
    for (const auto& item : value.items) {
        TFormValue one = TFormValue::Ident(item);
        const int ord = EnumOrdinal(info, one);
        // Sets read from text are limited to ordinals 0 to 31.
        if (ord >= 32)
            OutOfRange(info, one);
        bits |= std::uint64_t(1) << ord;
    }
    return bits;
}

// The reverse of SetBits: 5 gives the names at positions 0 and 2, in table order. Bits without a
// name are dropped.
TFormValue SetValueOf(const TPropInfo& info, std::uint64_t bits)
{
    TFormValue f;
    f.type = TFormValue::Type::Set;
    // The bound of 64 keeps the shift within the width of the type.
    for (size_t i = 0; i < info.Names().size() && i < 64; ++i)
        if (bits & (std::uint64_t(1) << i))
            f.items.push_back(info.Names()[i]);
    return f;
}

} // namespace propdetail
