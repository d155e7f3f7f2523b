/*
 * Mirrors a tree of menu items into Qt actions and submenus. Each item owns its QAction and, once
 * needed, a QMenu; setters, linked actions and moves in the tree end in UpdateQt, which rewrites
 * the QAction from the item's fields. Clicks come back from Qt through the triggered signal, and
 * shortcuts through IsShortCut, both ending in Click. A menu owns only its hidden root item; the
 * items below are linked by plain pointers, so destructors must unlink both ways.
 */
#include "ui/actions/menus.h"

#include "ui/actions/hints.h"
#include "ui/app/application.h"
#include "ui/controls/control.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {
// The property holds the item's address, which lets FromQtAction get from a Qt action back to its
// item. Actions without it give null.
constexpr const char* kItemProperty = "mercalisMenuItem";

void Highlighted(QAction* a)
{
    if (TMenuItem* item = TMenuItem::FromQtAction(a))
        Application().SetHint(GetLongHint(item->Hint()));
}
} // namespace

void ConnectMenuHints(QMenu* menu)
{
    QObject::connect(menu, &QMenu::hovered, menu, &Highlighted);
}

void ConnectMenuHints(QMenuBar* bar)
{
    QObject::connect(bar, &QMenuBar::hovered, bar, &Highlighted);
}

void TMenuItem::DefineProperties(TPublisher<TMenuItem>& p)
{
    using C = TMenuItem;
    p.Component("Action", &C::Action, &C::SetAction);
    p.Text("Caption", &C::Caption, &C::SetCaption);
    PublishCommandLook(p);
    p.Event("OnClick", &C::OnClick, &C::SetOnClick);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), qaction_(std::make_unique<QAction>())
{
    qaction_->setProperty(kItemProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
    // Guard stands between the handler and Qt, since an exception must not travel through Qt's
    // signal delivery.
    QObject::connect(qaction_.get(), &QAction::triggered, [this] { Application().Guard([this] { Click(); }); });
    UpdateQt();
}

TMenuItem::~TMenuItem()
{
    // Children may outlive this item; without a parent pointer their destructors do not call
    // Remove on it.
    for (TMenuItem* c : items_)
        c->parent_ = nullptr;
    items_.clear();
    if (parent_)
        parent_->Remove(this);
    if (action_)
        action_->RemoveClient(this);
    qaction_->setProperty(kItemProperty, QVariant());
    // The submenu is destroyed before the QAction, so it is detached first.
    qaction_->setMenu(static_cast<QMenu*>(nullptr));
}

TMenuItem* TMenuItem::FromQtAction(const QAction* a)
{
    if (!a)
        return nullptr;
    const QVariant v = a->property(kItemProperty);
    return v.isValid() ? reinterpret_cast<TMenuItem*>(v.value<quintptr>()) : nullptr;
}

void TMenuItem::SetCaption(const AnsiString& v)
{
    caption_ = v;
    // A direct call makes the caption the item's own, even when the value is the same as before:
    // after SetCaption("Open"), an action captioned "Load" leaves "Open" in place. The other
    // setters with an own flag work alike.
    ownCaption_ = !fromAction_;
    UpdateQt();
}

void TMenuItem::SetChecked(bool v)
{
    checked_ = v;
    ownChecked_ = !fromAction_;
    UpdateQt();
}

void TMenuItem::SetEnabled(bool v)
{
    enabled_ = v;
    ownEnabled_ = !fromAction_;
    UpdateQt();
}

void TMenuItem::SetHint(const AnsiString& v)
{
    hint_ = v;
    // No UpdateQt here: the hint is not put on the QAction but read when the item is highlighted.
    ownHint_ = !fromAction_;
}

void TMenuItem::SetShortCut(TShortCut v)
{
    shortCut_ = v;
    ownShortCut_ = !fromAction_;
    UpdateQt();
}

void TMenuItem::SetVisible(bool v)
{
    visible_ = v;
    ownVisible_ = !fromAction_;
    UpdateQt();
}

void TMenuItem::SetAction(TAction* action)
{
    LinkAction(action_, action);
}

void TMenuItem::ActionChanged(TAction* a)
{
    // The fields are written directly instead of through the setters, so the own flags stay as
    // they are and Qt is updated once at the end. The image index is not taken over.
    fromAction_ = true;
    if (!ownCaption_)
        caption_ = a->Caption();
    if (!ownHint_)
        hint_ = a->Hint();
    if (!ownEnabled_)
        enabled_ = a->Enabled();
    if (!ownVisible_)
        visible_ = a->Visible();
    if (!ownShortCut_)
        shortCut_ = a->ShortCut();
    if (!ownChecked_)
        checked_ = a->Checked();
    fromAction_ = false;
    UpdateQt();
}

void TMenuItem::ActionGone(TAction* a)
{
    if (action_ == a)
        action_ = nullptr;
}

void TMenuItem::UpdateQt()
{
    QAction* q = qaction_.get();
    q->setSeparator(IsLine());
    // The shortcut text needs a parent that itself has a parent, so items directly under a menu's
    // root go without it.
    QString text = AnsiToQString(caption_);
    // The text after a tab is drawn as the shortcut column; nothing is registered with Qt.
    if (shortCut_ && parent_ && parent_->parent_)
        text += "\t" + AnsiToQString(ShortCutToText(shortCut_));
    q->setText(IsLine() ? QString() : text);
    q->setEnabled(enabled_);
    q->setVisible(visible_);
    // An unchecked item is not checkable, so Qt does not tick it by itself on a click; the handler
    // decides.
    q->setCheckable(checked_);
    q->setChecked(checked_);
}

void TMenuItem::Add(TMenuItem* item)
{
    // An item has one parent at a time, so it first leaves the old one and its Qt submenu. Adding
    // it again to the same parent moves it to the end.
    if (item->parent_)
        item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
    SubMenu()->addAction(item->qaction_.get());
    // The new parent decides whether the shortcut text is shown, so the text is built again.
    item->UpdateQt();
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    item->parent_ = nullptr;
    if (submenu_)
        submenu_->removeAction(item->qaction_.get());
}

// Creates the submenu on first use. An item that never gets children keeps none and stays a plain
// command in Qt.
QMenu* TMenuItem::SubMenu()
{
    if (!submenu_) {
        submenu_ = std::make_unique<QMenu>();
        ConnectMenuHints(submenu_.get());
        qaction_->setMenu(submenu_.get());
    }
    return submenu_.get();
}

TMenu* TMenuItem::Menu() const
{
    // Only a menu's root has menu_ set, so the climb ends there; an item not yet in a menu gives
    // null.
    const TMenuItem* i = this;
    while (i->parent_)
        i = i->parent_;
    return i->menu_;
}

bool TMenuItem::EnabledChain() const
{
    for (const TMenuItem* i = this; i; i = i->parent_)
        if (!i->enabled_)
            return false;
    return true;
}

void TMenuItem::Click()
{
    // The item's own handler replaces the action's; they do not both run.
    if (onClick_.Assigned())
        onClick_(this);
    else if (action_)
        action_->Execute();
}

void TMenuItem::ReadChild(TComponent* child)
{
    if (auto* item = dynamic_cast<TMenuItem*>(child))
        Add(item);
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const
{
    for (TMenuItem* i : items_)
        proc(i);
}

TComponent* TMenuItem::GetParentComponent() const
{
    // A top item's parent is the hidden root, which is no component of the form, so the menu
    // itself is reported instead.
    if (parent_ && parent_->parent_)
        return parent_;
    return Menu();
}

// The root has no owner because the unique_ptr frees it.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr))
{
    items_->menu_ = this;
}

// Loops over a copy, since Remove erases from the root's own vector.
TMenu::~TMenu()
{
    // The items belong to the form; they outlive neither it nor their menu's root.
    for (TMenuItem* i : std::vector<TMenuItem*>(items_->items_))
        items_->Remove(i);
}

namespace {
// An item is tested before its children and they before its next sibling, so the first match in
// menu order wins.
TMenuItem* FindIn(const TMenuItem* item, TShortCut key)
{
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* c = item->Items(i);
        if (c->ShortCut() == key)
            return c;
        if (TMenuItem* found = FindIn(c, key))
            return found;
    }
    return nullptr;
}
} // namespace

TMenuItem* TMenu::FindShortCut(TShortCut key) const
{
    return key ? FindIn(items_.get(), key) : nullptr;
}

bool TMenu::IsShortCut(TShortCut key)
{
    TMenuItem* item = FindShortCut(key);
    if (!item)
        return false;
    // A disabled item still takes the key without running, unlike a disabled action, which leaves
    // it for others.
    if (item->EnabledChain())
        item->Click();
    return true;
}

void TMenu::ReadChild(TComponent* child)
{
    if (auto* item = dynamic_cast<TMenuItem*>(child))
        items_->Add(item);
}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const
{
    for (TMenuItem* i : items_->items_)
        proc(i);
}

void TMainMenu::FillMenuBar(QMenuBar* bar)
{
    // Emptying the bar first lets it be filled again without doubled entries.
    bar->clear();
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* top = Items()->Items(i);
        top->SubMenu();
        bar->addAction(top->QtAction());
    }
    ConnectMenuHints(bar);
}

void TPopupMenu::DefineProperties(TPublisher<TPopupMenu>& p)
{
    using C = TPopupMenu;
    p.Bool("AutoPopup", &C::AutoPopup, &C::SetAutoPopup).Default(true);
    p.Event("OnPopup", &C::OnPopup, &C::SetOnPopup);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

void TPopupMenu::Popup(int x, int y)
{
    // The handler runs before the menu appears, so it can still change or hide items.
    onPopup_(this);
    QtMenu()->popup(QPoint(x, y));
}
