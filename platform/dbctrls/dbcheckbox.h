#pragma once
// TDBCheckBox: a check box on one field of its data source's current record, checked
// when the field holds ValueChecked; a click writes ValueChecked or ValueUnchecked into
// the field, putting the data set in edit state where the source allows it (the data set
// posts). In a control grid it is the pattern of the box on every panel, and a click
// there saves that panel's record at once.
#include "dbctrls/checkvalues.h"
#include "dbctrls/fieldlink.h"
#include "dbctrls/panelcontrol.h"
#include "ui/controls/control.h"

class QCheckBox;

class TDBCheckBox : public TControl, public IDBPanelControl {
public:
    explicit TDBCheckBox(TComponent* owner);
    ~TDBCheckBox() override;
    AnsiString ClassName() const override { return "TDBCheckBox"; }
    const TPropertyList& Published() const override { return PublishedTable<TDBCheckBox>(TControl::Published()); }
    static void DefineProperties(TPublisher<TDBCheckBox>& p);

    // Set in code: a data source is not a component of the form.
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    const AnsiString& DataField() const { return dataField_; }
    void SetDataField(const AnsiString& name);
    AnsiString ValueChecked() const { return Utf8ToAnsi(values_.Checked); }
    void SetValueChecked(const AnsiString& v) { values_.Checked = AnsiToUtf8(v); ShowField(); }
    AnsiString ValueUnchecked() const { return Utf8ToAnsi(values_.Unchecked); }
    void SetValueUnchecked(const AnsiString& v) { values_.Unchecked = AnsiToUtf8(v); ShowField(); }
    const TDBCheckValues& Values() const { return values_; }

    bool Checked() const;
    bool CanFocus() const override { return true; }
    QCheckBox* CheckBox() const { return box_; }

    std::string PanelField() const override { return AnsiToUtf8(dataField_); }
    QWidget* CreatePanelWidget(QWidget* panel, TDBCtrlGrid* grid, int index) override;
    void ShowPanelValue(QWidget* widget, const std::string& text, const QString& reference) override;

protected:
    void CaptionChanged() override;
    bool MouseClicks() const override { return false; }

private:
    TField* Field() const;
    void ShowField();
    void Toggled();
    QCheckBox* box_;
    TShowingLink link_{[this] { ShowField(); }};
    AnsiString dataField_;
    TDBCheckValues values_;
    bool showing_ = false;
};
