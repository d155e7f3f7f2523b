#pragma once
// TFieldDataLink: what every data-aware control keeps to show and change one field of
// its data source's current record. The data set decides edit state, posting and
// cancelling; the link only tells its control when to show the field again, when edit
// state has begun or ended, and when to write a pending entry, and asks the data set to
// edit on the control's behalf.
//
// A control (edit box, picture, text, check box) does, in short:
//   link_.SetFieldName("Referencia");
//   link_.OnDataChange = [this] { show link_.Field() (or nothing when null) };
//   link_.OnEditingChange = [this] { read-only follows !link_.CanModify() };
//   link_.OnUpdateData = [this] { write the entry into link_.Field() };
//   on the user's first change: if (!link_.Edit()) refuse it; else link_.Modified();
//   on leaving the control: link_.UpdateRecord();
#include "data/datasource.h"

#include <functional>
#include <string>

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;
    ~TFieldDataLink() override;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    // The field of the open data set; null without a data set, while closed, or when the
    // table has no such field.
    TField* Field() const { return field_; }
    // A record stands behind the control: the data set is open and has a current record
    // or a new one being inserted.
    bool HasRecord() const;
    // Typing may change the field: a record is behind it and the data set is editing, or
    // the source lets typing start editing (AutoEdit).
    bool CanModify() const;
    // Before the control takes a change: puts the data set in edit state when the source
    // allows it; true when the field may be changed now.
    bool Edit();
    // The control's entry now differs from the field.
    void Modified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    bool HasPendingEntry() const override { return modified_; }
    // Writes a pending entry now (the control loses the focus); an entry the field
    // refuses raises and stays pending.
    void UpdateRecord();
    // Shows the field again, dropping a pending entry (Esc in an edit box).
    void Reset();

    std::function<void()> OnDataChange;     // show the field's value (or nothing)
    std::function<void()> OnEditingChange;  // edit state, or whether a record is behind, changed
    std::function<void()> OnUpdateData;     // write the pending entry into Field()

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void FindField();
    std::string fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
    bool writing_ = false;
};

// The link of a control that only shows its field (a text, a check box) and keeps its
// own field name: it shows the field again whenever the data set opens or closes, moves,
// or changes.
class TShowingLink : public TDataLink {
public:
    explicit TShowingLink(std::function<void()> show) : show_(std::move(show)) {}
    void ActiveChanged() override { show_(); }
    void DataSetChanged() override { show_(); }
    void DataSetScrolled() override { show_(); }
    void RecordChanged(TField*) override { show_(); }

private:
    std::function<void()> show_;
};
