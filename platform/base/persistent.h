#pragma once
// The persistent base: objects whose published properties form descriptions read and
// write, and whose Assign is the copy operation. Also the owned item collections
// (a status bar's panels, say) that form descriptions write as `< item ... end >`.
#include "errors.h"
#include "object.h"

#include <functional>
#include <memory>
#include <vector>

class TPropertyList;

class TPersistent : public TObject {
public:
    AnsiString ClassName() const override { return "TPersistent"; }
    // Copies `source` into this object. The base refuses: a nil source or a class that
    // cannot be copied raises EConvertError, as the class library's assignment does.
    virtual void Assign(const TPersistent* source);
    // The published properties of this object's class, inherited ones first. A class
    // that publishes properties overrides this (see base/publisher.h).
    virtual const TPropertyList& Published() const;

protected:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

class TCollection;

class TCollectionItem : public TPersistent {
public:
    AnsiString ClassName() const override { return "TCollectionItem"; }
    TCollection* Collection() const { return collection_; }
    int Index() const;

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
};

// An ordered list of items of one class, owned by the collection.
class TCollection : public TPersistent {
public:
    using ItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;
    explicit TCollection(ItemFactory factory);
    // A collection of items of class Item (default-constructible).
    template <typename Item>
    static ItemFactory FactoryOf()
    {
        return [] { return std::unique_ptr<TCollectionItem>(new Item()); };
    }
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    AnsiString ClassName() const override { return "TCollection"; }
    // Copies the items of another collection through their Assign.
    void Assign(const TPersistent* source) override;

    int Count() const { return int(items_.size()); }
    TCollectionItem* Items(int i) const;
    TCollectionItem* Add();
    void Delete(int i);
    void Clear();

    // Called after items are added, deleted or cleared.
    std::function<void()> OnChanged;

private:
    void Changed()
    {
        if (OnChanged)
            OnChanged();
    }
    ItemFactory factory_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
};
