#pragma once
// Declaring a class's published properties:
//
//   class TXpHTMLSettings : public TXpDocumentFilterSettings {
//   public:
//       const TPropertyList& Published() const override
//       {
//           return PublishedTable<TXpHTMLSettings>(TXpDocumentFilterSettings::Published());
//       }
//       static void DefineProperties(TPublisher<TXpHTMLSettings>& p)
//       {
//           using C = TXpHTMLSettings;
//           p.Enum("ExportImageFormat", kImageFormatNames, &C::ExportImageFormat,
//                  &C::SetExportImageFormat).Default(ifJPG);
//           p.Text("FirstLinkText", &C::FirstLinkText, &C::SetFirstLinkText)
//               .StoredWhen([](const C& c) { return c.FirstLinkText() != LoadResString(65080); });
//           p.Bool("SingleFile", &C::SingleFile, &C::SetSingleFile);      // default False
//           p.Object("Font", &C::Font);                                   // owned: "Font.Name"
//           p.Event("OnChange", &C::OnChange, &C::SetOnChange);
//       }
//   };
//
// A getter is a const member function, a data member pointer or a callable taking
// `const C&`; a setter is a member function, a callable taking `(C&, T)`, or omitted
// (nullptr) when the getter is a data member pointer, which is then written directly.
//
// Storing rules: a text, string list, binary value or collection is written only when it
// is not empty; an event only when assigned; a component reference only when set; every
// other value only when it differs from its default. StoredWhen replaces the default
// comparison (for a text it is asked only when the text is not empty; Default does not
// apply to texts, objects, lists, events or references); AlwaysStored
// writes the value whatever it holds; NeverStored never writes it.
#include "ident_maps.h"
#include "property_table.h"
#include "set.h"
#include "stringlist.h"

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace propdetail {

template <typename G, typename C>
using GetResult = std::remove_cvref_t<std::invoke_result_t<const G&, const C&>>;

template <typename T> struct IsTSet : std::false_type {};
template <typename E> struct IsTSet<TSet<E>> : std::true_type { using Enum = E; };

template <typename T> struct IsTEvent : std::false_type {};
template <typename... A> struct IsTEvent<TEvent<A...>> : std::true_type {};

// Writes v through the setter, or straight into the data member when there is none.
template <typename C, typename T, typename G, typename S>
std::function<void(C&, T)> MakeSetter(G get, S set)
{
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
        if constexpr (std::is_member_object_pointer_v<G>)
            return [get](C& c, T v) { c.*get = std::move(v); };
        else
            return {};
    } else {
        return [set](C& c, T v) { std::invoke(set, c, std::move(v)); };
    }
}

template <typename C>
const C& Cast(const TPersistent& p) { return static_cast<const C&>(p); }
template <typename C>
C& Cast(TPersistent& p) { return static_cast<C&>(p); }

// The long double whose shortest spelling is the shortest spelling of v, so that a
// double 184.68 is written as 184.68.
long double Widen(float v);
long double Widen(double v);
inline long double Widen(long double v) { return v; }

[[noreturn]] void BadValue(const TPropInfo& info, const TFormValue& value);
[[noreturn]] void ReadOnlyError(const TPropInfo& info);
[[noreturn]] void OutOfRange(const TPropInfo& info, const TFormValue& value);
int EnumOrdinal(const TPropInfo& info, const TFormValue& value);
long long IdentIntValue(const TPropInfo& info, const TFormValue& value);
const std::any& MethodFor(const TPropInfo& info, const TFormValue& value, TReadContext* context);
[[noreturn]] void EventTypeError(const TPropInfo& info, const TFormValue& value);
void RequestComponent(const TPropInfo& info, const TFormValue& value, TReadContext* context,
    std::function<void(TComponent*)> assign);
[[noreturn]] void ComponentTypeError(const TPropInfo& info, TComponent* found);
std::uint64_t SetBits(const TPropInfo& info, const TFormValue& value);
TFormValue SetValueOf(const TPropInfo& info, std::uint64_t bits);

} // namespace propdetail

// The chainable handle a declaration returns: .Default(v), .StoredWhen(pred), ...
template <typename C, typename T>
class TPropRef {
public:
    TPropRef(std::shared_ptr<TPropInfo> info, std::shared_ptr<T> def)
        : info_(std::move(info)), default_(std::move(def)) {}
    TPropRef& Default(T value)
    {
        if (default_)
            *default_ = std::move(value);
        return *this;
    }
    TPropRef& StoredWhen(std::function<bool(const C&)> pred)
    {
        info_->rule_ = TPropInfo::StoreRule::Custom;
        info_->stored_ = [pred = std::move(pred)](const TPersistent& p) { return pred(propdetail::Cast<C>(p)); };
        return *this;
    }
    TPropRef& AlwaysStored()
    {
        info_->rule_ = TPropInfo::StoreRule::Always;
        return *this;
    }
    TPropRef& NeverStored()
    {
        info_->rule_ = TPropInfo::StoreRule::Never;
        return *this;
    }
    const TPropInfo& Info() const { return *info_; }

private:
    std::shared_ptr<TPropInfo> info_;
    std::shared_ptr<T> default_;
};

template <typename C>
class TPublisher {
public:
    explicit TPublisher(TPropertyList& list) : list_(list) {}

    template <typename G, typename S = std::nullptr_t>
    auto Int(const AnsiString& name, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "Int needs an integral property");
        auto def = std::make_shared<T>(T{});
        auto info = Make(name, TPropKind::Integer);
        info->get_ = [get](const TPersistent& p) {
            return TFormValue::Int((long long)std::invoke(get, propdetail::Cast<C>(p)));
        };
        info->isDefault_ = [get, def](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == *def; };
        if (auto setter = propdetail::MakeSetter<C, T>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                if (v.type != TFormValue::Type::Integer)
                    propdetail::BadValue(*raw, v);
                if (!InRange<T>(v.integer))
                    propdetail::OutOfRange(*raw, v);
                setter(propdetail::Cast<C>(p), T(v.integer));
            };
        }
        return Finish<T>(info, def);
    }

    template <typename G, typename S = std::nullptr_t>
    auto Float(const AnsiString& name, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_floating_point_v<T>, "Float needs a floating-point property");
        auto def = std::make_shared<T>(T{});
        auto info = Make(name, TPropKind::Float);
        info->get_ = [get](const TPersistent& p) {
            return TFormValue::Real(propdetail::Widen(T(std::invoke(get, propdetail::Cast<C>(p)))));
        };
        info->isDefault_ = [get, def](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == *def; };
        if (auto setter = propdetail::MakeSetter<C, T>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                long double x;
                if (v.type == TFormValue::Type::Float)
                    x = v.real;
                else if (v.type == TFormValue::Type::Integer)
                    x = (long double)v.integer;
                else
                    propdetail::BadValue(*raw, v);
                // Beyond the property's type it would turn into infinity, which no form text holds.
                constexpr long double kMax = (long double)std::numeric_limits<T>::max();
                if (!(x <= kMax && x >= -kMax))
                    propdetail::OutOfRange(*raw, v);
                setter(propdetail::Cast<C>(p), T(x));
            };
        }
        return Finish<T>(info, def);
    }

    template <typename G, typename S = std::nullptr_t>
    auto Bool(const AnsiString& name, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_same_v<T, bool>, "Bool needs a bool property");
        auto def = std::make_shared<bool>(false);
        auto info = Make(name, TPropKind::Boolean);
        info->names_ = {"False", "True"};
        info->get_ = [get](const TPersistent& p) {
            return TFormValue::Ident(std::invoke(get, propdetail::Cast<C>(p)) ? "True" : "False");
        };
        info->isDefault_ = [get, def](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == *def; };
        if (auto setter = propdetail::MakeSetter<C, bool>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                setter(propdetail::Cast<C>(p), propdetail::EnumOrdinal(*raw, v) == 1);
            };
        }
        return Finish<bool>(info, def);
    }

    template <typename G, typename S = std::nullptr_t>
    auto Enum(const AnsiString& name, const TEnumNames& names, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_enum_v<T>, "Enum needs an enumeration property");
        auto def = std::make_shared<T>(T{});
        auto info = Make(name, TPropKind::Enumeration);
        info->names_ = names;
        info->get_ = [get, raw = info.get()](const TPersistent& p) {
            const long long ord = (long long)std::invoke(get, propdetail::Cast<C>(p));
            if (ord >= 0 && ord < (long long)raw->names_.size())
                return TFormValue::Ident(raw->names_[size_t(ord)]);
            return TFormValue::Int(ord);
        };
        info->isDefault_ = [get, def](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == *def; };
        if (auto setter = propdetail::MakeSetter<C, T>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                setter(propdetail::Cast<C>(p), T(propdetail::EnumOrdinal(*raw, v)));
            };
        }
        return Finish<T>(info, def);
    }

    // A TSet<E> property; names are E's names in ordinal order.
    template <typename G, typename S = std::nullptr_t>
    auto Set(const AnsiString& name, const TEnumNames& names, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(propdetail::IsTSet<T>::value, "Set needs a TSet<E> property");
        auto def = std::make_shared<T>(T{});
        auto info = Make(name, TPropKind::Set);
        info->names_ = names;
        info->get_ = [get, raw = info.get()](const TPersistent& p) {
            return propdetail::SetValueOf(*raw, std::invoke(get, propdetail::Cast<C>(p)).Bits());
        };
        info->isDefault_ = [get, def](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == *def; };
        if (auto setter = propdetail::MakeSetter<C, T>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                setter(propdetail::Cast<C>(p), T::FromBits(std::uint32_t(propdetail::SetBits(*raw, v))));
            };
        }
        return Finish<T>(info, def);
    }

    template <typename G, typename S = std::nullptr_t>
    auto Text(const AnsiString& name, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_same_v<T, AnsiString>, "Text needs an AnsiString property");
        auto info = Make(name, TPropKind::Text);
        info->get_ = [get](const TPersistent& p) { return TFormValue::Str(std::invoke(get, propdetail::Cast<C>(p))); };
        info->isEmpty_ = [get](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)).empty(); };
        if (auto setter = propdetail::MakeSetter<C, AnsiString>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                if (v.type != TFormValue::Type::String)
                    propdetail::BadValue(*raw, v);
                setter(propdetail::Cast<C>(p), v.text);
            };
        }
        return Finish<AnsiString>(info, nullptr);
    }

    // An integer spelled by the identifiers of `map` where one matches (colours, cursors).
    template <typename G, typename S = std::nullptr_t>
    auto IdentInt(const AnsiString& name, const AnsiString& map, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_integral_v<T>, "IdentInt needs an integral property");
        auto def = std::make_shared<T>(T{});
        auto info = Make(name, TPropKind::IdentInt);
        info->identMap_ = map;
        info->get_ = [get, map](const TPersistent& p) {
            const long long v = (long long)std::invoke(get, propdetail::Cast<C>(p));
            AnsiString ident;
            if (IntToIdent(map, v, ident))
                return TFormValue::Ident(ident);
            return TFormValue::Int(v);
        };
        info->isDefault_ = [get, def](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == *def; };
        if (auto setter = propdetail::MakeSetter<C, T>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                const long long x = propdetail::IdentIntValue(*raw, v);
                if (!InRange<T>(x))
                    propdetail::OutOfRange(*raw, v);
                setter(propdetail::Cast<C>(p), T(x));
            };
        }
        return Finish<T>(info, def);
    }

    // A TColor (32-bit integer) property: colour names from the "TColor" map, else a number.
    template <typename G, typename S = std::nullptr_t>
    auto Colour(const AnsiString& name, G get, S set = nullptr)
    {
        return IdentInt(name, kColourIdents, get, set);
    }

    // An owned persistent object: the reader descends into it by dotted names and never
    // replaces it; the writer writes its stored properties under "Name.".
    template <typename G>
    auto Object(const AnsiString& name, G get)
    {
        auto info = Make(name, TPropKind::Object);
        info->object_ = [get](TPersistent& p) -> TPersistent* {
            return std::invoke(get, propdetail::Cast<C>(p));
        };
        return Finish<int>(info, nullptr);
    }

    // An owned TStringList: loading replaces its lines.
    template <typename G>
    auto Strings(const AnsiString& name, G get)
    {
        auto info = Make(name, TPropKind::Strings);
        info->object_ = [get](TPersistent& p) -> TPersistent* {
            return std::invoke(get, propdetail::Cast<C>(p));
        };
        info->isEmpty_ = [get](const TPersistent& p) {
            const TStringList* l = std::invoke(get, propdetail::Cast<C>(p));
            return !l || l->Count() == 0;
        };
        return Finish<int>(info, nullptr);
    }

    // An owned TCollection: loading replaces its items.
    template <typename G>
    auto Collection(const AnsiString& name, G get)
    {
        auto info = Make(name, TPropKind::Collection);
        info->object_ = [get](TPersistent& p) -> TPersistent* {
            return std::invoke(get, propdetail::Cast<C>(p));
        };
        info->isEmpty_ = [get](const TPersistent& p) {
            const TCollection* l = std::invoke(get, propdetail::Cast<C>(p));
            return !l || l->Count() == 0;
        };
        return Finish<int>(info, nullptr);
    }

    // An event of type TEvent<Args...>: the form names a method its root published with
    // TComponent::PublishMethod; the parameter lists must match.
    template <typename G, typename S = std::nullptr_t>
    auto Event(const AnsiString& name, G get, S set = nullptr)
    {
        using E = propdetail::GetResult<G, C>;
        static_assert(propdetail::IsTEvent<E>::value, "Event needs a TEvent<...> property");
        auto info = Make(name, TPropKind::Event);
        info->isEmpty_ = [get](const TPersistent& p) { return !std::invoke(get, propdetail::Cast<C>(p)).Assigned(); };
        if (auto setter = propdetail::MakeSetter<C, E>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext* ctx) {
                const std::any& method = propdetail::MethodFor(*raw, v, ctx);
                const E* handler = std::any_cast<E>(&method);
                if (!handler)
                    propdetail::EventTypeError(*raw, v);
                setter(propdetail::Cast<C>(p), *handler);
                ctx->RecordHandler(&p, raw->Name(), v.text);
            };
        }
        return Finish<E>(info, nullptr);
    }

    // A reference to a component of class T (getter returns T*, setter takes T*),
    // written as its name; the reader resolves it once the whole form is read.
    template <typename G, typename S = std::nullptr_t>
    auto Component(const AnsiString& name, G get, S set = nullptr)
    {
        using P = propdetail::GetResult<G, C>;
        static_assert(std::is_pointer_v<P>, "Component needs a pointer property");
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        auto info = Make(name, TPropKind::Component);
        info->component_ = [get](const TPersistent& p) -> TComponent* {
            return const_cast<T*>(std::invoke(get, propdetail::Cast<C>(p)));
        };
        info->isEmpty_ = [get](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)) == nullptr; };
        if (auto setter = propdetail::MakeSetter<C, T*>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext* ctx) {
                if (v.type == TFormValue::Type::Ident && AnsiSameText(v.text, "nil")) {
                    setter(propdetail::Cast<C>(p), nullptr);
                    return;
                }
                C* target = &propdetail::Cast<C>(p);
                // The referenced component may be freed before the fix-up runs only if
                // the form is; the reader runs fix-ups before returning.
                propdetail::RequestComponent(*raw, v, ctx, [setter, target, raw](TComponent* found) {
                    T* typed = dynamic_cast<T*>(found);
                    if (!typed)
                        propdetail::ComponentTypeError(*raw, found);
                    setter(*target, typed);
                });
            };
        }
        return Finish<T*>(info, nullptr);
    }

    // Bytes (pictures, image lists), written as hexadecimal in braces.
    template <typename G, typename S = std::nullptr_t>
    auto Binary(const AnsiString& name, G get, S set = nullptr)
    {
        using T = propdetail::GetResult<G, C>;
        static_assert(std::is_same_v<T, std::vector<std::uint8_t>>, "Binary needs a std::vector<std::uint8_t> property");
        auto info = Make(name, TPropKind::Binary);
        info->get_ = [get](const TPersistent& p) {
            TFormValue f;
            f.type = TFormValue::Type::Binary;
            f.bytes = std::invoke(get, propdetail::Cast<C>(p));
            return f;
        };
        info->isEmpty_ = [get](const TPersistent& p) { return std::invoke(get, propdetail::Cast<C>(p)).empty(); };
        if (auto setter = propdetail::MakeSetter<C, T>(get, set)) {
            info->set_ = [setter, raw = info.get()](TPersistent& p, const TFormValue& v, TReadContext*) {
                if (v.type != TFormValue::Type::Binary)
                    propdetail::BadValue(*raw, v);
                setter(propdetail::Cast<C>(p), v.bytes);
            };
        }
        return Finish<T>(info, nullptr);
    }

private:
    template <typename T>
    static bool InRange(long long v)
    {
        if constexpr (std::is_unsigned_v<T>)
            return v >= 0 && (unsigned long long)v <= (unsigned long long)std::numeric_limits<T>::max();
        else
            return v >= (long long)std::numeric_limits<T>::min() && v <= (long long)std::numeric_limits<T>::max();
    }
    std::shared_ptr<TPropInfo> Make(const AnsiString& name, TPropKind kind)
    {
        auto info = std::make_shared<TPropInfo>();
        info->name_ = name;
        info->kind_ = kind;
        return info;
    }
    template <typename T>
    TPropRef<C, T> Finish(const std::shared_ptr<TPropInfo>& info, std::shared_ptr<T> def)
    {
        list_.Add(info);
        return TPropRef<C, T>(info, std::move(def));
    }
    TPropertyList& list_;
};

// The property table of class C: `base` (its base class's table) followed by what
// C::DefineProperties declares. Built once, on first use.
template <typename C>
const TPropertyList& PublishedTable(const TPropertyList& base)
{
    static const TPropertyList table = [&base] {
        TPropertyList list = base;
        TPublisher<C> publisher(list);
        C::DefineProperties(publisher);
        return list;
    }();
    return table;
}
