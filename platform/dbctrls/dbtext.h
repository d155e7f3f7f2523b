#pragma once
// TDBText: a label showing one field of its data source's current record as it stands,
// ampersands included; empty without a record. In a control grid it is the pattern of
// the text on every panel, cut at the panel's edge.
#include "dbctrls/fieldlink.h"
#include "dbctrls/panelcontrol.h"
#include "ui/controls/stdctrls.h"

class TDBText : public TLabel, public IDBPanelControl {
public:
    explicit TDBText(TComponent* owner);
    ~TDBText() override;
    AnsiString ClassName() const override { return "TDBText"; }
    const TPropertyList& Published() const override { return PublishedTable<TDBText>(TLabel::Published()); }
    static void DefineProperties(TPublisher<TDBText>& p);

    // Set in code: a data source is not a component of the form.
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    const AnsiString& DataField() const { return dataField_; }
    void SetDataField(const AnsiString& name);

    std::string PanelField() const override { return AnsiToUtf8(dataField_); }
    QWidget* CreatePanelWidget(QWidget* panel, TDBCtrlGrid* grid, int index) override;
    void ShowPanelValue(QWidget* widget, const std::string& text, const QString& reference) override;

private:
    void ShowField();
    TShowingLink link_{[this] { ShowField(); }};
    AnsiString dataField_;
};
