#pragma once
// TObject and bound event handlers. A handler is a method bound to the object it
// belongs to; once that object is gone the handler is never called and reads as
// unassigned.
#include "ansistring.h"

#include <functional>
#include <memory>
#include <utility>

class TObject {
public:
    TObject() : alive_(std::make_shared<char>(0)) {}
    TObject(const TObject&) : alive_(std::make_shared<char>(0)) {}
    TObject& operator=(const TObject&) { return *this; }
    virtual ~TObject() = default;

    virtual AnsiString ClassName() const { return "TObject"; }
    // A token that expires with the object; events hold it weakly.
    std::weak_ptr<const void> Liveness() const { return alive_; }

private:
    std::shared_ptr<char> alive_;
};

template <typename... Args>
class TEvent {
public:
    using Fn = std::function<void(Args...)>;

    TEvent() = default;
    TEvent(std::nullptr_t) {}
    // Bound to a TObject: never called once the object is destroyed.
    template <typename C, typename M>
    static TEvent Bind(C* obj, M method)
    {
        TEvent e;
        e.fn_ = [obj, method](Args... a) { (obj->*method)(std::forward<Args>(a)...); };
        e.owner_ = obj->Liveness();
        e.bound_ = true;
        e.target_ = obj;
        return e;
    }
    // A free function or lambda with an owner whose lifetime guards it.
    static TEvent Bind(const TObject* owner, Fn fn)
    {
        TEvent e;
        e.fn_ = std::move(fn);
        e.owner_ = owner->Liveness();
        e.bound_ = true;
        e.target_ = owner;
        return e;
    }
    // Unowned (tests, tools): lives as long as the function's captures.
    static TEvent Free(Fn fn)
    {
        TEvent e;
        e.fn_ = std::move(fn);
        return e;
    }

    bool Assigned() const { return fn_ && (!bound_ || !owner_.expired()); }
    explicit operator bool() const { return Assigned(); }
    const void* Target() const { return target_; }
    void Clear() { *this = TEvent(); }

    void operator()(Args... a) const
    {
        if (Assigned())
            fn_(std::forward<Args>(a)...);
    }

private:
    Fn fn_;
    std::weak_ptr<const void> owner_;
    bool bound_ = false;
    const void* target_ = nullptr;
};

using TNotifyEvent = TEvent<TObject*>;
