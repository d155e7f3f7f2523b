#pragma once
// TDBEdit: an edit box on one field of its data source's current record. It is
// read-only and empty while no record is behind it; typing puts the data set in edit
// state only where the source allows it (AutoEdit) and is refused otherwise. What is
// typed is written into the field when the control loses the focus or the record is
// posted; Esc drops it and shows the field again.
#include "dbctrls/fieldlink.h"
#include "ui/controls/stdctrls.h"

class TDBEdit : public TEdit {
public:
    explicit TDBEdit(TComponent* owner);
    ~TDBEdit() override;
    AnsiString ClassName() const override { return "TDBEdit"; }
    const TPropertyList& Published() const override { return PublishedTable<TDBEdit>(TEdit::Published()); }
    static void DefineProperties(TPublisher<TDBEdit>& p);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    AnsiString DataField() const { return Utf8ToAnsi(link_.FieldName()); }
    void SetDataField(const AnsiString& name) { link_.SetFieldName(AnsiToUtf8(name)); }
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }

private:
    void ShowField();
    void FollowEditing();
    void Edited();
    bool showing_ = false;
    TFieldDataLink link_;
    class TDBEditFilter* filter_ = nullptr;
};
