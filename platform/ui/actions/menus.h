#pragma once
// Main and popup menus and their items. An item shows its caption with the access key
// underlined and its shortcut's text beside it; the shortcut itself is taken by the
// application's shortcut router, never by Qt. An item linked to an action takes its
// caption, hint, shortcut, enabled and visible state from it, except what the item sets
// itself.
#include "base/component.h"
#include "ui/actions/actions.h"
#include "ui/actions/shortcut.h"

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class TMenu;

class TMenuItem : public TComponent, public TActionClient, public TCommandLook {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    AnsiString ClassName() const override { return "TMenuItem"; }
    const TPropertyList& Published() const override { return PublishedTable<TMenuItem>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TMenuItem>& p);

    void SetCaption(const AnsiString& v);
    void SetChecked(bool v);
    void SetEnabled(bool v);
    void SetHint(const AnsiString& v);
    void SetImageIndex(int v) { imageIndex_ = v; }
    void SetShortCut(TShortCut v);
    void SetVisible(bool v);
    TAction* Action() const { return action_; }
    void SetAction(TAction* action);
    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }

    // A separator line: the caption "-".
    bool IsLine() const { return caption_ == "-"; }
    TMenuItem* Parent() const { return parent_; }
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(size_t(i)); }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    // The menu the item belongs to, through its parents.
    TMenu* Menu() const;

    // The item and every parent item are enabled.
    bool EnabledChain() const;
    // OnClick when assigned, else the action's Execute.
    void Click();

    // The Qt action showing the item, and the submenu of an item with items.
    QAction* QtAction() const { return qaction_.get(); }
    QMenu* SubMenu();
    static TMenuItem* FromQtAction(const QAction* action);

    void ActionChanged(TAction* action) override;
    void ActionGone(TAction* action) override;
    void ReadChild(TComponent* child) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const override;
    TComponent* GetParentComponent() const override;

private:
    friend class TMenu;
    void UpdateQt();
    TAction* action_ = nullptr;
    TNotifyEvent onClick_;
    // What the item set itself, which its action does not overwrite.
    bool ownCaption_ = false, ownHint_ = false, ownEnabled_ = false, ownVisible_ = false,
         ownShortCut_ = false, ownChecked_ = false;
    bool fromAction_ = false;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;
    std::vector<TMenuItem*> items_;
    std::unique_ptr<QAction> qaction_;
    std::unique_ptr<QMenu> submenu_;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    AnsiString ClassName() const override { return "TMenu"; }

    // The root item, whose items are the menu's top items.
    TMenuItem* Items() const { return items_.get(); }
    // Depth-first in menu order, hidden items included; null when no item has the key.
    TMenuItem* FindShortCut(TShortCut key) const;
    // The first item with the key takes it, and is clicked when it and its parents are enabled.
    bool IsShortCut(TShortCut key);

    void ReadChild(TComponent* child) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const override;

private:
    std::unique_ptr<TMenuItem> items_;
};

class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
    AnsiString ClassName() const override { return "TMainMenu"; }
    // Puts the top items into a form's menu bar (the form calls this).
    void FillMenuBar(QMenuBar* bar);
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    AnsiString ClassName() const override { return "TPopupMenu"; }
    const TPropertyList& Published() const override { return PublishedTable<TPopupMenu>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TPopupMenu>& p);

    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }
    const TNotifyEvent& OnPopup() const { return onPopup_; }
    void SetOnPopup(TNotifyEvent e) { onPopup_ = std::move(e); }
    // The control whose right-click opened the menu.
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c) { popupComponent_ = c; }
    // Shows the menu at screen coordinates and returns at once.
    void Popup(int x, int y);
    QMenu* QtMenu() { return Items()->SubMenu(); }

private:
    bool autoPopup_ = true;
    TNotifyEvent onPopup_;
    TComponent* popupComponent_ = nullptr;
};

// A highlighted item's long hint becomes the application's hint.
void ConnectMenuHints(QMenu* menu);
void ConnectMenuHints(QMenuBar* bar);
