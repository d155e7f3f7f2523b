#pragma once
// Actions and action lists. An action holds what a command shows (caption, hint, picture,
// shortcut, enabled, visible) and its handler; the menu items, buttons and tool buttons
// linked to it show it and follow its changes.
#include "base/component.h"
#include "ui/actions/shortcut.h"

#include <vector>

class TAction;
class TActionList;
class TImageList;

// What shows an action.
class TActionClient {
public:
    virtual ~TActionClient() = default;
    virtual void ActionChanged(TAction* action) = 0;
    // The action is being freed: forget it.
    virtual void ActionGone(TAction* action) = 0;

protected:
    // Moves this client from the action in `current` to `next` and takes on what `next`
    // shows; a client's SetAction.
    void LinkAction(TAction*& current, TAction* next);
};

// What a command shows, an action's and a menu item's alike, with the same defaults;
// each sets it in its own way.
class TCommandLook {
public:
    const AnsiString& Caption() const { return caption_; }
    bool Checked() const { return checked_; }
    bool Enabled() const { return enabled_; }
    const AnsiString& Hint() const { return hint_; }
    int ImageIndex() const { return imageIndex_; }
    TShortCut ShortCut() const { return shortCut_; }
    bool Visible() const { return visible_; }

protected:
    AnsiString caption_, hint_;
    bool checked_ = false, enabled_ = true, visible_ = true;
    int imageIndex_ = -1;
    TShortCut shortCut_ = 0;
};

// Publishes the look after the caption, in the order the form descriptions store it.
template <typename C>
void PublishCommandLook(TPublisher<C>& p)
{
    p.Bool("Checked", &C::Checked, &C::SetChecked);
    p.Bool("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
    p.Text("Hint", &C::Hint, &C::SetHint);
    p.Int("ImageIndex", &C::ImageIndex, &C::SetImageIndex).Default(-1);
    p.Int("ShortCut", &C::ShortCut, &C::SetShortCut);
    p.Bool("Visible", &C::Visible, &C::SetVisible).Default(true);
}

class TAction : public TComponent, public TCommandLook {
public:
    explicit TAction(TComponent* owner);
    ~TAction() override;
    AnsiString ClassName() const override { return "TAction"; }
    const TPropertyList& Published() const override { return PublishedTable<TAction>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TAction>& p);

    void SetCaption(const AnsiString& v);
    const AnsiString& Category() const { return category_; }
    void SetCategory(const AnsiString& v) { category_ = v; }
    void SetChecked(bool v);
    void SetEnabled(bool v);
    void SetHint(const AnsiString& v);
    void SetImageIndex(int v);
    void SetShortCut(TShortCut v);
    void SetVisible(bool v);
    const TNotifyEvent& OnExecute() const { return onExecute_; }
    void SetOnExecute(TNotifyEvent e) { onExecute_ = std::move(e); }

    TActionList* ActionList() const { return list_; }
    void SetActionList(TActionList* list);
    int Index() const;

    // Runs the handler when the action is enabled and has one; true when it ran. The
    // handler's errors propagate (the caller from Qt hands them to the application).
    bool Execute();
    // A shortcut key reached this action: it takes the key only when enabled and handled.
    bool HandleShortCut() { return Execute(); }

    void AddClient(TActionClient* c);
    void RemoveClient(TActionClient* c);

    TComponent* GetParentComponent() const override;

private:
    friend class TActionList;
    void Changed();
    AnsiString category_;
    TNotifyEvent onExecute_;
    TActionList* list_ = nullptr;
    std::vector<TActionClient*> clients_;
};

class TActionList : public TComponent {
public:
    explicit TActionList(TComponent* owner);
    ~TActionList() override;
    AnsiString ClassName() const override { return "TActionList"; }
    const TPropertyList& Published() const override { return PublishedTable<TActionList>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TActionList>& p);

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);

    int ActionCount() const { return int(actions_.size()); }
    TAction* Actions(int i) const { return actions_.at(size_t(i)); }
    // The first action with that shortcut, in list order; null when none.
    TAction* FindShortCut(TShortCut key) const;
    // The class library's rule: the first action with the key decides for the list.
    bool IsShortCut(TShortCut key);

    void ReadChild(TComponent* child) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TAction;
    std::vector<TAction*> actions_;
    TImageList* images_ = nullptr;
};
