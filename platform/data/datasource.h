#pragma once
// TDataSource and TDataLink: how bound controls hear of a data set's changes. A control
// keeps a TDataLink (overriding what it needs) attached to a data source; a form can
// use the source's events instead. No widgets here: the controls live above this layer.
#include "base/object.h"

#include <vector>

class TDataSet;
class TField;
class TDataSource;
enum class TDataSetState;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return source_; }
    TDataSet* DataSet() const;
    bool Active() const;
    bool Editing() const;
    // Puts the data set in edit mode when the source allows it (AutoEdit); true when it
    // is in edit or insert mode afterwards.
    bool Edit();

    // Opened or closed.
    virtual void ActiveChanged() {}
    // The records as a whole may have changed (read again, posted, cancelled, deleted).
    virtual void DataSetChanged() {}
    // Another record became current.
    virtual void DataSetScrolled() {}
    // A value of the current record changed.
    virtual void RecordChanged(TField* field) {}
    // Edit or insert mode began or ended.
    virtual void EditingChanged() {}
    // The record is about to be posted: write any pending entry into its field.
    virtual void UpdateData() {}
    // The control holds an entry not yet written into its field.
    virtual bool HasPendingEntry() const { return false; }

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
};

class TDataSource : public TObject {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    AnsiString ClassName() const override { return "TDataSource"; }
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const;
    // Typing into a bound control starts editing (default true).
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool v) { autoEdit_ = v; }
    void Edit();
    // A bound control holds an entry not yet written (typed, not yet posted).
    bool HasPendingEntries() const;

    // The state changed (open, close, edit, insert, browse).
    TNotifyEvent OnStateChange;
    // Another record, the records as a whole (field null), or one field's value changed.
    TEvent<TObject*, TField*> OnDataChange;
    // Before a post: bound controls write their entries.
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    enum class TEventKind { Active, DataSet, Scrolled, Record, Editing, UpdateData };
    void Notify(TEventKind kind, TField* field);
    void DataSetGone() { dataSet_ = nullptr; }

    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    std::vector<TDataLink*> links_;
};
