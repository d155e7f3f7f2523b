#include "dbctrls/fieldlink.h"

#include "data/dataset.h"

TFieldDataLink::~TFieldDataLink()
{
    // The callbacks belong to the control being destroyed: none may run now.
    OnDataChange = nullptr;
    OnEditingChange = nullptr;
    OnUpdateData = nullptr;
}

void TFieldDataLink::SetFieldName(const std::string& name)
{
    if (name == fieldName_)
        return;
    fieldName_ = name;
    FindField();
    Reset();
}

void TFieldDataLink::FindField()
{
    TDataSet* ds = DataSet();
    field_ = ds && ds->Active() && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
}

bool TFieldDataLink::HasRecord() const
{
    TDataSet* ds = DataSet();
    return field_ && ds && ds->Active() && (!ds->IsEmpty() || ds->State() == TDataSetState::dsInsert);
}

bool TFieldDataLink::CanModify() const
{
    if (!HasRecord())
        return false;
    return Editing() || (DataSource() && DataSource()->AutoEdit());
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    return TDataLink::Edit();
}

void TFieldDataLink::UpdateRecord()
{
    if (!modified_ || !field_ || !Editing())
        return;
    writing_ = true;
    try {
        if (OnUpdateData)
            OnUpdateData();
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified_ = false;
}

void TFieldDataLink::Reset()
{
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::ActiveChanged()
{
    FindField();
    Reset();
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::DataSetChanged()
{
    // Posted, cancelled, read again, inserted or deleted: the record may be another one.
    FindField();
    Reset();
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::DataSetScrolled() { Reset(); }

void TFieldDataLink::RecordChanged(TField* field)
{
    // Our own write shows its stored form once written; a write elsewhere to our field
    // (the photo's popup menu, another control) replaces what is shown.
    if (field && field != field_)
        return;
    if (writing_) {
        if (OnDataChange)
            OnDataChange();
        return;
    }
    Reset();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::UpdateData() { UpdateRecord(); }
