/*
 * Converts between the values of a form description and what a property's accessors take, on
 * behalf of the lambdas that TPublisher builds. Reading accessors use Widen and SetValueOf;
 * writing ones use the functions that check a value's kind and turn it into an ordinal, a bit
 * mask, a handler or a deferred component request. A value that does not fit ends in EConvertError
 * before the property's setter runs. The functions share no state; names and identifier maps come
 * from the TPropInfo passed in.
 */
#include "publisher.h"

#include "component.h"

#include <charconv>

namespace {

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

AnsiString Spell(const TFormValue& v)
{
    switch (v.type) {
    case TFormValue::Type::Integer: return IntToStr(v.integer);
    case TFormValue::Type::Ident: return v.text;
    default: return TypeName(v.type);
    }
}

} // namespace

namespace propdetail {

// Goes through text because a plain cast keeps the binary error: 0.1f would widen to about
// 0.100000001490116, while its shortest spelling "0.1" parsed as long double is written back as
// 0.1. If parsing fails, the plain cast is used.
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

// Case is ignored and the first match wins. Bool relies on this too: its names are False, True, so
// "true" gives 1.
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

// A null context counts as not found, so a caller may use the context without a check once this
// returns. The reference is to the context's own object.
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

// Only queues the request: assign runs later, so a component of the wrong class is reported then,
// not here.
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

std::uint64_t SetBits(const TPropInfo& info, const TFormValue& value)
{
    if (value.type != TFormValue::Type::Set)
        BadValue(info, value);
    std::uint64_t bits = 0;
    for (const auto& item : value.items) {
        TFormValue one = TFormValue::Ident(item);
        const int ord = EnumOrdinal(info, one);
        // The setter narrows the mask to 32 bits, so a higher ordinal would be lost silently.
        if (ord >= 32)
            OutOfRange(info, one);
        // Ordinals 0 and 2 give 1 | 4 = 5; a repeated name changes nothing, and an empty set gives
        // 0.
        bits |= std::uint64_t(1) << ord;
    }
    return bits;
}

TFormValue SetValueOf(const TPropInfo& info, std::uint64_t bits)
{
    TFormValue f;
    f.type = TFormValue::Type::Set;
    // Stops at 64 because shifting by the full width is undefined. Bits without a name are left
    // out.
    for (size_t i = 0; i < info.Names().size() && i < 64; ++i)
        if (bits & (std::uint64_t(1) << i))
            f.items.push_back(info.Names()[i]);
    return f;
}

} // namespace propdetail

