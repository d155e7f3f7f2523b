#pragma once
// Components: persistent objects with an owner, a name and a tag. The owner frees what
// it owns (last created first); a component being freed leaves its owner. A form's root
// publishes the methods its form description names as event handlers, and the class
// registry lets the form reader create components by class name.
#include "persistent.h"
#include "publisher.h"

#include <any>
#include <functional>
#include <map>
#include <vector>

class EComponentError : public Exception { using Exception::Exception; };

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    AnsiString ClassName() const override { return "TComponent"; }
    // Name (never written as a property: it heads the object) and Tag (default 0).
    const TPropertyList& Published() const override { return PublishedTable<TComponent>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TComponent>& p);

    const AnsiString& Name() const { return name_; }
    // Raises EComponentError for a name that is not an identifier (empty is allowed)
    // or that another component of the same owner already has (ignoring case).
    virtual void SetName(const AnsiString& name);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return int(components_.size()); }
    // In order of insertion; EListError out of range.
    TComponent* Components(int i) const;
    int ComponentIndex() const;
    // The owned component of that name, ignoring case; null when none.
    TComponent* FindComponent(std::string_view name) const;
    // Takes over ownership (from its former owner, if any).
    void InsertComponent(TComponent* component);
    // Gives up ownership without freeing.
    void RemoveComponent(TComponent* component);
    // Frees every owned component, last first.
    void DestroyComponents();

    // Form streaming hooks.
    // Runs once a form description has been read into this component.
    virtual void Loaded() {}
    // The reader calls this on the object that encloses `child` in the description (the
    // root for top-level objects), in file order, also for a child created earlier by the
    // root's constructor: a report adopts its bands, a band its printables.
    virtual void ReadChild(TComponent* child) {}
    // The component this one is written inside (a band for a label); null: the root.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    // The components the writer writes inside this one, in order. The default, for the
    // root only, is every owned component whose parent component is null or the root.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const;

    // Sent to the owner (which passes it on to what it owns) and to every component that
    // asked for FreeNotification, when a component is inserted or is about to be freed.
    // A component that keeps a pointer to another drops it on opRemove.
    virtual void Notification(TComponent* component, TOperation operation);
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    bool Loading() const { return loading_; }
    bool Destroying() const { return destroying_; }

    // Publishes a method as an event handler the form description can name.
    template <typename C, typename... Args>
    void PublishMethod(const AnsiString& name, void (C::*method)(Args...))
    {
        methods_[Key(name)] = Method{name, TEvent<Args...>::Bind(static_cast<C*>(this), method)};
    }
    // Publishes a ready handler (a lambda bound to this component, say).
    template <typename... Args>
    void PublishHandler(const AnsiString& name, TEvent<Args...> handler)
    {
        methods_[Key(name)] = Method{name, std::move(handler)};
    }
    // The published handler (a TEvent<...> in a std::any), or null.
    const std::any* FindMethod(std::string_view name) const;

    // The handler name an event of `obj` (this component or one of its owned objects) was
    // given, as the writer writes it back; "" when unknown.
    AnsiString HandlerName(const TPersistent* obj, const AnsiString& prop) const;
    void SetHandlerName(const TPersistent* obj, const AnsiString& prop, const AnsiString& handler);

private:
    friend class TFormReader;
    static AnsiString Key(std::string_view name);
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    struct Method {
        AnsiString name;
        std::any handler;
    };
    TComponent* owner_ = nullptr;
    AnsiString name_;
    int tag_ = 0;
    bool loading_ = false;
    bool destroying_ = false;
    std::vector<TComponent*> components_;
    std::map<AnsiString, TComponent*> byName_; // owned components by upper-case name
    std::vector<TComponent*> freeNotifies_;
    std::map<AnsiString, Method> methods_;
    std::map<std::pair<const TPersistent*, AnsiString>, AnsiString> handlerNames_;
};

// True for a valid component name: a letter or '_' followed by letters, digits or '_'.
bool IsValidIdent(std::string_view name);

// The class registry: creates components by class name (case-insensitive). Register from
// a module's own start-up function that the program calls: a registration left to a static
// initialiser in a static library is dropped by the linker when nothing else refers to it.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const AnsiString& className, TComponentFactory factory);
void UnregisterClass(const AnsiString& className);
// Null when the class is not registered.
TComponentFactory FindClass(std::string_view className);

template <typename C>
void RegisterComponentClass(const AnsiString& className)
{
    RegisterClass(className, [](TComponent* owner) -> TComponent* { return new C(owner); });
}

// How the reader finds components of other forms ("Princ.ImageNaveg"): the application
// installs a finder for top-level components by name. Null uninstalls it.
void SetGlobalComponentFinder(std::function<TComponent*(std::string_view name)> finder);
TComponent* FindGlobalComponent(std::string_view name);
