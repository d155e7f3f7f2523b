/*
 * Supplies the refusing defaults of the persistent base and the owned item list built on it. A
 * collection creates its items through its factory, sets their back pointer before they join the
 * list, and calls OnChanged once the list is in its new state.
 */
#include "persistent.h"

#include "property_table.h"

void TPersistent::Assign(const TPersistent* source)
{
    AssignError(source);
}

const TPropertyList& TPersistent::Published() const
{
    static const TPropertyList none;
    return none;
}

void TPersistent::AssignError(const TPersistent* source) const
{
    const AnsiString from = source ? source->ClassName() : AnsiString("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

// Found by a linear scan, so the result follows insertions and deletions; -1 means the item is in
// no collection's list.
int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    for (int i = 0; i < collection_->Count(); ++i)
        if (collection_->Items(i) == this)
            return i;
    return -1;
}

TCollection::TCollection(ItemFactory factory) : factory_(std::move(factory)) {}

void TCollection::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TCollection*>(source);
    // A null source or another class also gives a null other. Assigning to itself changes nothing
    // and does not call OnChanged.
    if (!other || other == this) {
        if (other == this)
            return;
        AssignError(source);
    }
    // The copies are built aside, so an item whose Assign throws leaves the old items in place. On
    // success the old items are destroyed and pointers to them become invalid.
    std::vector<std::unique_ptr<TCollectionItem>> copy;
    for (const auto& item : other->items_) {
        auto fresh = factory_();
        fresh->collection_ = this;
        fresh->Assign(item.get());
        copy.push_back(std::move(fresh));
    }
    items_ = std::move(copy);
    Changed();
}

TCollectionItem* TCollection::Items(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds (" + IntToStr(i) + ")");
    return items_[size_t(i)].get();
}

TCollectionItem* TCollection::Add()
{
    auto item = factory_();
    item->collection_ = this;
    items_.push_back(std::move(item));
    Changed();
    return items_.back().get();
}

void TCollection::Delete(int i)
{
    // Called only for its range check, which raises EListError before erase could see a bad index.
    Items(i);
    items_.erase(items_.begin() + i);
    Changed();
}

void TCollection::Clear()
{
    items_.clear();
    Changed();
}
