#pragma once
// The report-generation window: the products in a grid of print flags, "Gerar Relatório"
// previewing the sheets of the marked ones, and "Exportar PDF" saving those sheets as
// one PDF file under a progress panel. A child window of the main window, entry
// jaGeraRpt of the child-window registry; it works on the program's catalogue.
#include "ui/controls/comctrls.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/filedialogs.h"
#include "ui/controls/stdctrls.h"
#include "ui/forms/form.h"

#include <memory>

class TDataSet;
class TDataSource;
class TDBCheckBox;
class TDBCtrlGrid;
class TDBText;

class TGeraRpt : public TForm {
public:
    static constexpr const char* kFormResource = ":/reports/gerarptunt.form";

    explicit TGeraRpt(TComponent* owner);
    ~TGeraRpt() override;
    AnsiString ClassName() const override { return "TGeraRpt"; }
    AnsiString FormResource() const override { return kFormResource; }
    void BindComponents() override;

    // The child close rule: freed, registry entry cleared. While the export runs the
    // window stays and closes once the export is done.
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Previews the marked products' sheets; returns when that preview closes.
    void GerarClick(TObject* Sender);
    // Asks for a file name, then writes the marked products' sheets into it under the
    // progress panel.
    void ExportButClick(TObject* Sender);
    // Every product's print flag set or cleared in one transaction.
    void ButSelTudoClick(TObject* Sender);
    void ButLimparTudoClick(TObject* Sender);

    TLabel* Label1 = nullptr;
    TDBCtrlGrid* Tabela = nullptr;
    TDBCheckBox* DBCheckBox1 = nullptr;
    TDBText* DBText1 = nullptr;
    TButton* ButSelTudo = nullptr;
    TButton* ButLimparTudo = nullptr;
    TButton* Gerar = nullptr;
    TButton* ExportBut = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* Label2 = nullptr;
    TProgressBar* ProgressBar = nullptr;
    TSaveDialog* SaveDialog = nullptr;

private:
    void SetAllFlags(bool print);
    // A close asked for during the export, done now that it is over.
    void CloseIfAsked();

    // The export uses the panel and the bar of this window until it returns.
    bool exporting_ = false;
    bool closeWhenDone_ = false;
    std::unique_ptr<TDataSet> products_;
    std::unique_ptr<TDataSource> source_;
};

extern TGeraRpt* GeraRpt;
