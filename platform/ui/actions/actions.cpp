/*
 * Keeps a command's look and handler in one object and spreads changes to whatever shows it. A
 * setter that really changes something calls Changed, which tells the linked clients, and they
 * read the new values back from the action. Clients come in through LinkAction. An action and its
 * list hold plain pointers to each other, so each destructor undoes the link on the other side.
 */
#include "ui/actions/actions.h"

#include "ui/controls/imagelist.h"

#include <algorithm>

void TAction::DefineProperties(TPublisher<TAction>& p)
{
    using C = TAction;
    p.Text("Caption", &C::Caption, &C::SetCaption);
    p.Text("Category", &C::Category, &C::SetCategory);
    PublishCommandLook(p);
    p.Event("OnExecute", &C::OnExecute, &C::SetOnExecute);
}

TAction::TAction(TComponent* owner) : TComponent(owner) {}

TAction::~TAction()
{
    SetActionList(nullptr);
    // The list is copied and emptied first, so a client that calls RemoveClient while being told
    // does not disturb the loop.
    const auto clients = clients_;
    clients_.clear();
    for (TActionClient* c : clients)
        c->ActionGone(this);
}

namespace {
// Stores the value and reports whether it differed, so setting the same caption twice notifies the
// clients once.
template <typename T>
bool Update(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TAction::SetCaption(const AnsiString& v) { if (Update(caption_, v)) Changed(); }
void TAction::SetChecked(bool v) { if (Update(checked_, v)) Changed(); }
void TAction::SetEnabled(bool v) { if (Update(enabled_, v)) Changed(); }
void TAction::SetHint(const AnsiString& v) { if (Update(hint_, v)) Changed(); }
void TAction::SetImageIndex(int v) { if (Update(imageIndex_, v)) Changed(); }
void TAction::SetShortCut(TShortCut v) { if (Update(shortCut_, v)) Changed(); }
void TAction::SetVisible(bool v) { if (Update(visible_, v)) Changed(); }

void TAction::Changed()
{
    // Works on a copy, because a client may link or unlink clients while it is being told, which
    // would invalidate iterators into clients_.
    const auto clients = clients_;
    for (TActionClient* c : clients)
        c->ActionChanged(this);
}

void TAction::SetActionList(TActionList* list)
{
    if (list == list_)
        return;
    if (list_) {
        auto& a = list_->actions_;
        // Removing this way keeps the order of the remaining actions, on which Index and
        // FindShortCut depend.
        a.erase(std::remove(a.begin(), a.end(), this), a.end());
    }
    list_ = list;
    if (list_)
        list_->actions_.push_back(this);
}

int TAction::Index() const
{
    if (!list_)
        return -1;
    const auto& a = list_->actions_;
    return int(std::find(a.begin(), a.end(), this) - a.begin());
}

bool TAction::Execute()
{
    // False tells a shortcut search that the key was not taken, so it can go on to another list.
    if (!enabled_ || !onExecute_.Assigned())
        return false;
    onExecute_(this);
    return true;
}

void TActionClient::LinkAction(TAction*& current, TAction* next)
{
    if (current == next)
        return;
    if (current)
        current->RemoveClient(this);
    // `current` is the client's own field, so it is set before ActionChanged runs and the client
    // already sees its new link. With a null `next` nothing is copied and the client keeps its
    // last look.
    current = next;
    if (current) {
        current->AddClient(this);
        ActionChanged(current);
    }
}

void TAction::AddClient(TActionClient* c)
{
    // A client is entered once, so it gets one call per change.
    if (std::find(clients_.begin(), clients_.end(), c) == clients_.end())
        clients_.push_back(c);
}

void TAction::RemoveClient(TActionClient* c)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), c), clients_.end());
}

TComponent* TAction::GetParentComponent() const
{
    return list_;
}

void TActionList::DefineProperties(TPublisher<TActionList>& p)
{
    using C = TActionList;
    p.Component("Images", &C::Images, &C::SetImages);
}

TActionList::TActionList(TComponent* owner) : TComponent(owner) {}

TActionList::~TActionList()
{
    // Actions may outlive the list. Clearing their pointer keeps a later SetActionList, also the
    // one in their destructor, from reaching into a freed list.
    for (TAction* a : actions_)
        a->list_ = nullptr;
    actions_.clear();
}

void TActionList::SetImages(TImageList* images)
{
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = images;
    if (images_)
        images_->FreeNotification(this);
    // The actions' image indexes stay the same but now refer to other pictures, so their clients
    // are told as well.
    for (TAction* a : actions_)
        a->Changed();
}

void TActionList::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == images_)
        images_ = nullptr;
}

TAction* TActionList::FindShortCut(TShortCut key) const
{
    // Zero means no shortcut and is every action's default; without this test it would match the
    // first action that has none.
    if (!key)
        return nullptr;
    for (TAction* a : actions_)
        if (a->ShortCut() == key)
            return a;
    return nullptr;
}

bool TActionList::IsShortCut(TShortCut key)
{
    TAction* a = FindShortCut(key);
    // Only the first match is tried: when it is disabled, a later action in this list with the
    // same key does not run.
    return a && a->HandleShortCut();
}

void TActionList::ReadChild(TComponent* child)
{
    if (auto* a = dynamic_cast<TAction*>(child))
        a->SetActionList(this);
}

void TActionList::GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const
{
    for (TAction* a : actions_)
        proc(a);
}
