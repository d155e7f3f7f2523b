#pragma once
// One slot for a replaceable service (message boxes, file dialogs, clipboard, web
// addresses): a default that never blocks a headless run, and whatever a program, tool
// or test installs over it.
//
//   TServiceSlot<IWebService> slot(defaultService);
//   slot.Get().OpenUrl(...);
//   TServiceSlot<IWebService>::Guard g(slot, &recorder);   // for the guard's lifetime
template <typename I>
class TServiceSlot {
public:
    explicit TServiceSlot(I& fallback) : fallback_(&fallback) {}
    TServiceSlot(const TServiceSlot&) = delete;
    TServiceSlot& operator=(const TServiceSlot&) = delete;

    I& Get() const { return installed_ ? *installed_ : *fallback_; }
    I* Installed() const { return installed_; }
    // Installs a service (nullptr: back to the default); returns the previous one.
    I* Install(I* service)
    {
        I* old = installed_;
        installed_ = service;
        return old;
    }
    // The default used while nothing is installed (the program installs the Qt one).
    void SetFallback(I& fallback) { fallback_ = &fallback; }

    class Guard {
    public:
        Guard(TServiceSlot& slot, I* service) : slot_(slot), previous_(slot.Install(service)) {}
        ~Guard() { slot_.Install(previous_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        TServiceSlot& slot_;
        I* previous_;
    };

private:
    I* fallback_;
    I* installed_ = nullptr;
};
