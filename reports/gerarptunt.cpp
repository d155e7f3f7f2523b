#include "reports/gerarptunt.h"

#include "base/messages.h"
#include "data/dataset.h"
#include "dbctrls/dbcheckbox.h"
#include "dbctrls/dbctrlgrid.h"
#include "dbctrls/dbtext.h"
#include "records/catalogue.h"
#include "report/report.h"
#include "reports/markedsheets.h"
#include "reports/rptfichaprodunt.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"

#include <QWidget>

TGeraRpt* GeraRpt = nullptr;

namespace {

// The bar follows the pages and the panel is painted at once each time. The window
// system's own events are handled too (the painting reaches the screen, the desktop sees
// the program answer); the user's clicks and keys wait until the export is done.
class TPanelProgress : public IMarkedSheetsProgress {
public:
    TPanelProgress(TPanel& panel, TProgressBar& bar) : panel_(panel), bar_(bar) {}
    void Generating(int) override { Show(); }
    void Exported(int done, int pageCount) override
    {
        if (bar_.Max() != pageCount)
            bar_.SetMax(pageCount);
        bar_.SetPosition(done);
        Show();
    }

private:
    void Show()
    {
        panel_.Repaint();
        Application().ProcessSystemEvents();
    }
    TPanel& panel_;
    TProgressBar& bar_;
};

}  // namespace

TGeraRpt::TGeraRpt(TComponent* owner) : TForm(owner)
{
    PublishMethod("FormClose", &TGeraRpt::FormClose);
    PublishMethod("GerarClick", &TGeraRpt::GerarClick);
    PublishMethod("ExportButClick", &TGeraRpt::ExportButClick);
}

TGeraRpt::~TGeraRpt()
{
    // The grid goes with the components, after the data source below it.
    if (Tabela)
        Tabela->SetDataSource(nullptr);
}

void TGeraRpt::BindComponents()
{
    Label1 = RequireComponent<TLabel>(this, "Label1");
    Tabela = RequireComponent<TDBCtrlGrid>(this, "Tabela");
    DBCheckBox1 = RequireComponent<TDBCheckBox>(this, "DBCheckBox1");
    DBText1 = RequireComponent<TDBText>(this, "DBText1");
    ButSelTudo = RequireComponent<TButton>(this, "ButSelTudo");
    ButLimparTudo = RequireComponent<TButton>(this, "ButLimparTudo");
    Gerar = RequireComponent<TButton>(this, "Gerar");
    ExportBut = RequireComponent<TButton>(this, "ExportBut");
    Panel1 = RequireComponent<TPanel>(this, "Panel1");
    Label2 = RequireComponent<TLabel>(this, "Label2");
    ProgressBar = RequireComponent<TProgressBar>(this, "ProgressBar");
    SaveDialog = RequireComponent<TSaveDialog>(this, "SaveDialog");

    ButSelTudo->SetOnClick(TNotifyEvent::Bind(static_cast<const TObject*>(this),
                                              TNotifyEvent::Fn([this](TObject* s) { ButSelTudoClick(s); })));
    ButLimparTudo->SetOnClick(TNotifyEvent::Bind(static_cast<const TObject*>(this),
                                                 TNotifyEvent::Fn([this](TObject* s) { ButLimparTudoClick(s); })));
    // The label says what the grid holds; the progress panel what it shows.
    Tabela->Widget()->setAccessibleName(AnsiToQString(Label1->Caption()));
    Panel1->Widget()->setAccessibleName(AnsiToQString(Label2->Caption()));
    ProgressBar->Widget()->setAccessibleName(AnsiToQString(Label2->Caption()));

    if (TCatalogue* store = CurrentCatalogue()) {
        products_ = store->Products();
        source_ = std::make_unique<TDataSource>(products_.get());
        Tabela->SetDataSource(source_.get());
    }
}

void TGeraRpt::FormClose(TObject*, TCloseAction& Action)
{
    // The progress steps let the window system's events through, a close request among
    // them; freeing the window now would pull the panel from under the export.
    if (exporting_) {
        closeWhenDone_ = true;
        Action = caNone;
        return;
    }
    CloseChild(jaGeraRpt, Action);
}

void TGeraRpt::GerarClick(TObject*)
{
    if (!RptFichaProd)
        return;
    TSheetSelection marked(*RptFichaProd, true);
    RptFichaProd->RlFichaProd->Preview();
}

void TGeraRpt::ExportButClick(TObject*)
{
    if (!SaveDialog->Execute())
        return;
    const FilePath fileName = SaveDialog->FileName();
    if (fileName.empty())
        return;
    Application().SetCursor(crHourGlass);
    TMarkedSheetsResult result;
    exporting_ = true;
    try {
        Panel1->Show();
        ProgressBar->SetPosition(0);
        ProgressBar->SetMax(1);
        Panel1->Refresh();
        Panel1->Repaint();
        Refresh();
        Repaint();
        if (RptFichaProd) {
            RptFichaProd->RlFichaProd->SetShowProgress(false);
            TPanelProgress progress(*Panel1, *ProgressBar);
            result = ExportMarkedSheets(*RptFichaProd, fileName, &progress);
        }
    } catch (...) {
        // The cursor and the panel come back also when the writer raises its error.
        Application().SetCursor(crDefault);
        Panel1->Hide();
        exporting_ = false;
        CloseIfAsked();
        throw;
    }
    Application().SetCursor(crDefault);
    Panel1->Hide();
    exporting_ = false;

    switch (result.Outcome) {
    case TMarkedSheetsOutcome::Written:
        Application().SetStatusText(MarkedSheetsStatusText(result.Sheets, fileName));
        // Every sheet went to the file; what printed empty is told once, by product and field.
        if (const AnsiString problems = RptFichaProd->ProblemsMessage(); !problems.empty())
            MessageDlg(problems, TMsgDlgType::mtWarning, mbOK);
        break;
    case TMarkedSheetsOutcome::NoneMarked:
        MessageDlg(Utf8ToAnsi(kNoProductMarked), TMsgDlgType::mtInformation, mbOK);
        break;
    case TMarkedSheetsOutcome::Failed:
        break;  // the writer has said why
    }
    CloseIfAsked();
}

void TGeraRpt::CloseIfAsked()
{
    if (closeWhenDone_) {
        closeWhenDone_ = false;
        Close();
    }
}

void TGeraRpt::SetAllFlags(bool print)
{
    if (TCatalogue* store = CurrentCatalogue()) {
        store->SetAllPrintFlags(print);
        Tabela->RefreshIfChanged();
    }
}

void TGeraRpt::ButSelTudoClick(TObject*) { SetAllFlags(true); }
void TGeraRpt::ButLimparTudoClick(TObject*) { SetAllFlags(false); }
