/*
 * Keeps the tree of report controls as two links that must agree: a child's parent pointer and its
 * place in the parent's child list. SetParent and the destructor change both together, and
 * streaming adopts children through SetParent. Report climbs the same links until a report
 * answers.
 */
#include "report/rl_control.h"

#include "base/errors.h"
#include "report/report.h"

#include <algorithm>

TRlReportControl::TRlReportControl(TComponent* owner) : TComponent(owner) {}

TRlReportControl::~TRlReportControl()
{
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children outlive their parent here, so they are only detached; a pointer left behind would
    // make their own destructors touch freed memory.
    for (TRlReportControl* child : children_)
        child->parent_ = nullptr;
}

void TRlReportControl::SetParent(TRlReportControl* parent)
{
    // Walks up from the new parent before anything changes, so a refused move leaves the tree
    // intact. Null skips the loop and just detaches.
    for (TRlReportControl* p = parent; p; p = p->parent_)
        if (p == this)
            throw EInvalidOperation("A control cannot be its own parent");
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
}

TRlReportControl* TRlReportControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return children_[std::size_t(index)];
}

int TRlReportControl::IndexOfControl(const TRlReportControl* child) const
{
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : int(it - children_.begin());
}

TRlCustomReport* TRlReportControl::Report() const
{
    // The report answers for itself, so no parent needs a type test: printables ask for
    // their report several times in every print.
    return parent_ ? parent_->Report() : nullptr;
}

void TRlReportControl::GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const
{
    // The root takes its list from TComponent, not from the child links.
    if (this == root) {
        TComponent::GetChildren(proc, root);
        return;
    }
    for (TRlReportControl* child : children_)
        proc(child);
}

void TRlReportControl::ReadChild(TComponent* child)
{
    // Components of other types are ignored; read order becomes index order.
    if (auto* control = dynamic_cast<TRlReportControl*>(child))
        control->SetParent(this);
}
