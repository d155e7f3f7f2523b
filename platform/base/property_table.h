#pragma once
// Published properties: a table per class, inherited properties first in declaration
// order, each with its kind, accessors, default and storing rule. The form-description
// reader and writer (base/formstream.h) work from these tables only; base/publisher.h
// fills them.
#include "persistent.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>
class TComponent;

enum class TPropKind {
    Integer,     // integral types, read and written as decimal numbers
    Float,       // float, double, long double
    Boolean,     // True / False
    Enumeration, // an identifier from the property's name list (index = ordinal)
    Set,         // [a, b] over an enumeration's names
    Text,        // AnsiString, written as a quoted string
    IdentInt,    // an integer that may be spelled by a registered identifier (colours)
    Object,      // an owned persistent object, reached by dotted names ("Font.Name")
    Event,       // a handler named by the form, published by the form's root
    Component,   // a reference to another component, by name
    Strings,     // an owned TStringList, written as ('a' 'b')
    Collection,  // an owned TCollection, written as < item ... end >
    Binary,      // bytes, written as { hex }
};

using TEnumNames = std::vector<AnsiString>;

// A value as a form description spells it.
struct TFormValue {
    enum class Type { Integer, Float, String, Ident, Set, List, Binary };
    Type type = Type::Integer;
    long long integer = 0;
    long double real = 0;
    AnsiString text;                 // String (Windows-1252 bytes) or Ident
    std::vector<AnsiString> items;   // Set identifiers, List strings
    std::vector<std::uint8_t> bytes; // Binary

    static TFormValue Int(long long v) { TFormValue f; f.type = Type::Integer; f.integer = v; return f; }
    static TFormValue Real(long double v) { TFormValue f; f.type = Type::Float; f.real = v; return f; }
    static TFormValue Str(AnsiString s) { TFormValue f; f.type = Type::String; f.text = std::move(s); return f; }
    static TFormValue Ident(AnsiString s) { TFormValue f; f.type = Type::Ident; f.text = std::move(s); return f; }
};

// What a property needs from the reader to resolve names: handlers published by the
// form's root and components by name (resolved once the whole form has been read).
class TReadContext {
public:
    virtual ~TReadContext() = default;
    // The published method of that name (a TEvent<...> in a std::any), or null.
    virtual const std::any* FindMethod(const AnsiString& name) const = 0;
    // Remembers that `obj`'s event `prop` holds the handler `handler` (for writing back).
    virtual void RecordHandler(const TPersistent* obj, const AnsiString& prop, const AnsiString& handler) = 0;
    // Asks for the component `name` ("Comp" or "Form.Comp"); `assign` runs with it later.
    virtual void RequestComponent(const AnsiString& name, std::function<void(TComponent*)> assign) = 0;
};

// One published property. The reader and writer use only this interface.
class TPropInfo {
public:
    enum class StoreRule { Default, Custom, Always, Never };

    const AnsiString& Name() const { return name_; }
    TPropKind Kind() const { return kind_; }
    // Enumeration and set names, in ordinal order.
    const TEnumNames& Names() const { return names_; }
    // IdentInt: the identifier map the value may be spelled with.
    const AnsiString& IdentMap() const { return identMap_; }
    bool ReadOnly() const { return !set_; }

    // The storing rule applied to obj's current value.
    bool IsStored(const TPersistent& obj) const;
    // Value kinds (Integer ... IdentInt, Event as the handler is unknown here, Binary):
    // the current value. Text comes as a String, enumerations as Ident.
    TFormValue GetValue(const TPersistent& obj) const;
    // Writes a value; raises EConvertError for a value of the wrong kind or out of range.
    // The context may be null outside the reader (then events and references fail).
    void SetValue(TPersistent& obj, const TFormValue& value, TReadContext* context) const;
    // Object, Strings and Collection: the owned object.
    TPersistent* GetObject(TPersistent& obj) const;
    const TPersistent* GetObject(const TPersistent& obj) const;
    // Event: whether a handler is assigned. Component: the referenced component.
    bool EventAssigned(const TPersistent& obj) const;
    TComponent* GetComponent(const TPersistent& obj) const;

private:
    template <typename C> friend class TPublisher;
    template <typename C, typename T> friend class TPropRef;

    // Filled in by TPublisher.
    AnsiString name_;
    TPropKind kind_ = TPropKind::Integer;
    TEnumNames names_;
    AnsiString identMap_;
    StoreRule rule_ = StoreRule::Default;
    std::function<TFormValue(const TPersistent&)> get_;
    std::function<void(TPersistent&, const TFormValue&, TReadContext*)> set_;
    std::function<bool(const TPersistent&)> isDefault_; // value kinds
    std::function<bool(const TPersistent&)> isEmpty_;   // text-like kinds
    std::function<bool(const TPersistent&)> stored_;    // StoreRule::Custom
    std::function<TPersistent*(TPersistent&)> object_;
    std::function<TComponent*(const TPersistent&)> component_;
};

// A class's property table: its base's properties, then its own in declaration order.
class TPropertyList {
public:
    int Count() const { return int(props_.size()); }
    const TPropInfo& operator[](int i) const { return *props_[size_t(i)]; }
    // Case-insensitive; null when absent.
    const TPropInfo* Find(std::string_view name) const;
    // Adds a property; one of the same name (inherited) is replaced in place.
    void Add(std::shared_ptr<TPropInfo> info);

    auto begin() const { return props_.begin(); }
    auto end() const { return props_.end(); }

private:
    std::vector<std::shared_ptr<TPropInfo>> props_;
};

// Finds a property by a dotted path ("HTML.Author") from obj: *target receives the object
// that holds it. A step may also name a component's own component ("Filtros.HTML.Author").
// Null when a step is missing or is not an owned object.
const TPropInfo* FindPropertyPath(TPersistent* obj, std::string_view path, TPersistent** target);
