/*
 * Answers questions about single property entries and finds entries by name or dotted path.
 * TPropInfo holds optional callbacks, and a missing one has a defined outcome: an error for
 * reading or setting, null for objects and components. Lookups ignore case and return pointers
 * into the property list, which keeps ownership.
 */
#include "property_table.h"

#include "component.h"

// The rule and the kind decide together: Never excludes the property, and values that can be empty
// are checked for that before the rule is applied.
bool TPropInfo::IsStored(const TPersistent& obj) const
{
    if (rule_ == StoreRule::Never)
        return false;
    switch (kind_) {
    case TPropKind::Object:
        return rule_ != StoreRule::Custom || stored_(obj);
    case TPropKind::Text:
    case TPropKind::Strings:
    case TPropKind::Collection:
    case TPropKind::Binary:
    case TPropKind::Event:
    case TPropKind::Component:
        if (isEmpty_ && isEmpty_(obj))
            return false;
        return rule_ != StoreRule::Custom || stored_(obj);
    default:
        if (rule_ == StoreRule::Always)
            return true;
        if (rule_ == StoreRule::Custom)
            return stored_(obj);
        // Reached under the remaining rule: the value is stored unless isDefault_ exists and
        // reports the default.
        return !isDefault_ || !isDefault_(obj);
    }
}

TFormValue TPropInfo::GetValue(const TPersistent& obj) const
{
    if (!get_)
        throw EConvertError("Property " + name_ + " has no value of its own");
    return get_(obj);
}

void TPropInfo::SetValue(TPersistent& obj, const TFormValue& value, TReadContext* context) const
{
    // ReadOnlyError throws, so set_ is never called when it is missing.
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
    return object_ ? object_(const_cast<TPersistent&>(obj)) : nullptr;
}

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

// Replacing in place keeps names unique and preserves the order in which properties are listed.
void TPropertyList::Add(std::shared_ptr<TPropInfo> info)
{
    for (auto& p : props_)
        if (AnsiSameText(p->Name(), info->Name())) {
            p = std::move(info);
            return;
        }
    props_.push_back(std::move(info));
}

// In "Filtros.HTML.Author" each component step moves obj and drops one name, until "Author" is
// looked up as a property of the last component. An empty callback result or an unknown name gives
// null.
const TPropInfo* FindPropertyPath(TPersistent* obj, std::string_view path, TPersistent** target)
{
    while (obj) {
        const size_t dot = path.find('.');
        const TPropInfo* info = obj->Published().Find(path.substr(0, dot));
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
            // target is optional; it receives the object that holds the final property, not the
            // one the search began with.
            if (target)
                *target = obj;
            return info;
        }
        if (info->Kind() != TPropKind::Object)
            return nullptr;
        obj = info->GetObject(*obj);
        path = path.substr(dot + 1);
    }
    return nullptr;
}
