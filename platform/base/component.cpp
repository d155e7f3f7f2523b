/*
 * Keeps the ownership tree of components: an owner holds its components in insertion order beside
 * an index of their names, and deletes them when it ends. Insertions and removals are announced
 * through Notification, which travels down the tree, while free notifications link components
 * outside that tree. Both list and index change together in Insert and Remove, and SetName keeps
 * the index in step with a rename. Beside the tree stand the names of event handlers per object
 * and property, and two module-wide items: the class factories and the global finder.
 */
#include "component.h"

#include <algorithm>

namespace {

struct ClassRegistry {
    std::map<AnsiString, TComponentFactory> factories;
};

ClassRegistry& Registry()
{
    // Built on first use, so a static initialiser in another file can register a class before this
    // file's own statics would exist.
    static ClassRegistry registry;
    return registry;
}

std::function<TComponent*(std::string_view)>& GlobalFinder()
{
    static std::function<TComponent*(std::string_view)> finder;
    return finder;
}

} // namespace

bool IsValidIdent(std::string_view name)
{
    if (name.empty())
        return false;
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha((unsigned char)name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char ch) {
        unsigned char c = (unsigned char)ch;
        return alpha(c) || (c >= '0' && c <= '9');
    });
}

TComponent::TComponent(TComponent* owner)
{
    // Only the base part of the new object exists here, so whoever receives this opInsert must not
    // use it as its derived class yet. Its name is still empty and cannot clash.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    destroying_ = true;
    // Whoever asked to hear of our end hears it first, while we are still whole.
    const auto notifies = freeNotifies_;
    // Emptied before the calls, with the loop on a copy, because a notified component may call
    // RemoveFreeNotification on us and change the list.
    freeNotifies_.clear();
    for (TComponent* c : notifies) {
        c->Notification(this, TOperation::opRemove);
        c->RemoveFreeNotification(this);
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::DefineProperties(TPublisher<TComponent>& p)
{
    p.Text("Name", &TComponent::Name, &TComponent::SetName).NeverStored();
    p.Int("Tag", &TComponent::Tag, &TComponent::SetTag);
}

AnsiString TComponent::Key(std::string_view name)
{
    // Folding makes "Label1" and "LABEL1" one key, so names that differ only in case count as
    // duplicates within an owner.
    return AnsiUpperCase(name);
}

void TComponent::SetName(const AnsiString& name)
{
    if (name == name_)
        return;
    // Both checks come before any change, so a refused name leaves the old name and the index as
    // they were. Without an owner a duplicate goes unnoticed until InsertComponent.
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    if (owner_) {
        // The old key must go before the new one is added: renaming "button1" to "Button1" uses
        // the key BUTTON1 twice, and the reverse order would erase the fresh entry.
        auto it = owner_->byName_.find(Key(name_));
        if (it != owner_->byName_.end() && it->second == this)
            owner_->byName_.erase(it);
        if (!name.empty())
            owner_->byName_[Key(name)] = this;
    }
    name_ = name;
}

TComponent* TComponent::Components(int i) const
{
    if (i < 0 || i >= ComponentCount())
        throw EListError("List index out of bounds (" + IntToStr(i) + ")");
    return components_[size_t(i)];
}

int TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    auto it = std::find(owner_->components_.begin(), owner_->components_.end(), this);
    return it == owner_->components_.end() ? -1 : int(it - owner_->components_.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    // Unnamed components are not in the index. Only directly owned components are searched, not
    // what those own in turn.
    if (name.empty())
        return nullptr;
    auto it = byName_.find(Key(name));
    return it == byName_.end() ? nullptr : it->second;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->owner_ == this)
        return;
    // Tested before the component leaves its old owner, so a name clash leaves it where it was.
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError("A component named " + component->name_ + " already exists");
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    Insert(component);
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->owner_ != this)
        return;
    // Receivers hear of the removal while the component is still listed and owner_ still set. This
    // also happens when it merely moves to another owner, so opRemove does not prove that it is
    // being destroyed.
    Notification(component, TOperation::opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component)
{
    components_.push_back(component);
    if (!component->name_.empty())
        byName_[Key(component->name_)] = component;
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component)
{
    // Components mostly leave last first (an owner frees them so).
    auto it = std::find(components_.rbegin(), components_.rend(), component);
    // A reverse iterator's base() points one past its element, hence the next: for the last of
    // three entries, it.base() is end() and std::next(it).base() is the entry itself.
    if (it != components_.rend())
        components_.erase(std::next(it).base());
    auto named = byName_.find(Key(component->name_));
    if (named != byName_.end() && named->second == component)
        byName_.erase(named);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // The component's destructor takes itself out of the list and tells us.
        delete last;
        // Should the entry still be there, it is dropped here; otherwise the next round would
        // delete the same pointer again.
        if (!components_.empty() && components_.back() == last)
            components_.pop_back();
    }
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const
{
    // Reports children only when asked as the root: owned components with no parent component or
    // with this one as parent. The loop runs on a copy, so proc may change the list.
    if (root != this)
        return;
    const auto owned = components_;
    for (TComponent* c : owned) {
        const TComponent* parent = c->GetParentComponent();
        if (!parent || parent == this)
            proc(c);
    }
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == TOperation::opRemove) {
        auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
        if (it != freeNotifies_.end())
            freeNotifies_.erase(it);
        // Handler names are keyed by object address; entries left behind could be taken for those
        // of a later object at the same address.
        for (auto i = handlerNames_.begin(); i != handlerNames_.end();)
            i = i->first.first == component ? handlerNames_.erase(i) : std::next(i);
    }
    // Pass it on to what we own, as the class library does, so siblings drop references.
    const auto owned = components_;
    for (TComponent* c : owned)
        if (c != component)
            c->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    // Both ends hear of the other's end.
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) == component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
    if (it != freeNotifies_.end())
        freeNotifies_.erase(it);
}

const std::any* TComponent::FindMethod(std::string_view name) const
{
    // The result points into the map and lasts only as long as its entry. Since the handler is a
    // std::any, the caller must cast it to the exact type stored.
    auto it = methods_.find(Key(name));
    return it == methods_.end() ? nullptr : &it->second.handler;
}

AnsiString TComponent::HandlerName(const TPersistent* obj, const AnsiString& prop) const
{
    auto it = handlerNames_.find({obj, Key(prop)});
    return it == handlerNames_.end() ? AnsiString() : it->second;
}

void TComponent::SetHandlerName(const TPersistent* obj, const AnsiString& prop, const AnsiString& handler)
{
    // An empty handler removes the entry, so HandlerName answers an empty string for a cleared
    // property as for one never set.
    if (handler.empty())
        handlerNames_.erase({obj, Key(prop)});
    else
        handlerNames_[{obj, Key(prop)}] = handler;
}

void RegisterClass(const AnsiString& className, TComponentFactory factory)
{
    // Registering a name again, in whatever case, replaces the earlier factory.
    Registry().factories[AnsiUpperCase(className)] = std::move(factory);
}

void UnregisterClass(const AnsiString& className)
{
    Registry().factories.erase(AnsiUpperCase(className));
}

TComponentFactory FindClass(std::string_view className)
{
    auto& f = Registry().factories;
    auto it = f.find(AnsiUpperCase(className));
    // Returns a copy, which stays usable after UnregisterClass. For an unknown class it is an
    // empty function, which the caller must test for, as calling it throws std::bad_function_call.
    return it == f.end() ? TComponentFactory() : it->second;
}

void SetGlobalComponentFinder(std::function<TComponent*(std::string_view name)> finder)
{
    // There is one finder at a time: a new one replaces the last, and an empty one makes
    // FindGlobalComponent answer nullptr.
    GlobalFinder() = std::move(finder);
}

TComponent* FindGlobalComponent(std::string_view name)
{
    auto& f = GlobalFinder();
    return f ? f(name) : nullptr;
}
