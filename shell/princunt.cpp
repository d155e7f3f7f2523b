/*
 * Connects the main window's actions to the windows and reports they open. The constructor
 * publishes each handler by name, and BindComponents fills the control pointers. Record windows,
 * the report generator and the about window go through OpenOrShow, while the two direct reports
 * are previewed under an hourglass cursor. The open-window flags are shared with other code and
 * are reset when this form is created.
 */
#include "shell/princunt.h"

#include "records/empresaunt.h"
#include "records/produnt.h"
#include "records/represunt.h"
#include "reports/gerarptunt.h"
#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "shell/Sobreunt.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"

#include <QIcon>

TPrinc* Princ = nullptr;

TPrinc::TPrinc(TComponent* owner) : TForm(owner)
{
    PublishMethod("FormCreate", &TPrinc::FormCreate);
    PublishMethod("ActCadEmpresaExecute", &TPrinc::ActCadEmpresaExecute);
    PublishMethod("ActCadProdutosExecute", &TPrinc::ActCadProdutosExecute);
    PublishMethod("ActCadRepresentantesExecute", &TPrinc::ActCadRepresentantesExecute);
    PublishMethod("ActRelGerarExecute", &TPrinc::ActRelGerarExecute);
    PublishMethod("ActSobreExecute", &TPrinc::ActSobreExecute);
    PublishMethod("ActRelFichaProdutoExecute", &TPrinc::ActRelFichaProdutoExecute);
    PublishMethod("ActTimbradoExecute", &TPrinc::ActTimbradoExecute);
    PublishMethod("ActFecharExecute", &TPrinc::ActFecharExecute);
}

void TPrinc::BindComponents()
{
    ControlBar1 = RequireComponent<TControlBar>(this, "ControlBar1");
    ToolBar1 = RequireComponent<TToolBar>(this, "ToolBar1");
    StatusBar = RequireComponent<TStatusBar>(this, "StatusBar");
    MainMenu1 = RequireComponent<TMainMenu>(this, "MainMenu1");
    Representantes1 = RequireComponent<TMenuItem>(this, "Representantes1");
    GerarRelatrio1 = RequireComponent<TMenuItem>(this, "GerarRelatrio1");
    ActionList1 = RequireComponent<TActionList>(this, "ActionList1");
    ImageMenuPrinc = RequireComponent<TImageList>(this, "ImageMenuPrinc");
    ImageNaveg = RequireComponent<TImageList>(this, "ImageNaveg");
    ActCadEmpresa = RequireComponent<TAction>(this, "ActCadEmpresa");
    ActCadProdutos = RequireComponent<TAction>(this, "ActCadProdutos");
    ActCadRepresentantes = RequireComponent<TAction>(this, "ActCadRepresentantes");
    ActRelFichaProduto = RequireComponent<TAction>(this, "ActRelFichaProduto");
    ActRelListaProdutos = RequireComponent<TAction>(this, "ActRelListaProdutos");
    ActRelGerar = RequireComponent<TAction>(this, "ActRelGerar");
    ActFechar = RequireComponent<TAction>(this, "ActFechar");
    ActSobre = RequireComponent<TAction>(this, "ActSobre");
    ActTimbrado = RequireComponent<TAction>(this, "ActTimbrado");
    Widget()->setWindowIcon(QIcon(":/shell/images/mercalis.png"));
}

void TPrinc::FormCreate(TObject*)
{
    // Starts at 1, so entry 0 is left untouched; the last entry cleared is kJanelas - 1.
    for (int i = 1; i < kJanelas; ++i)
        JanelasAbertas[size_t(i)] = false;
}

void TPrinc::ActCadEmpresaExecute(TObject*)
{
    // The identifier and the global form pointer go together as a pair here and in the handlers
    // below. The window's own close handler has to pass the same identifier, as the about window
    // does with jaSobre.
    OpenOrShow(jaEmpresa, CadEmpresa);
}

void TPrinc::ActCadProdutosExecute(TObject*)
{
    OpenOrShow(jaProdutos, CadProdutos);
}

void TPrinc::ActCadRepresentantesExecute(TObject*)
{
    OpenOrShow(jaRepresentantes, CadRepresentantes);
}

void TPrinc::ActRelGerarExecute(TObject*)
{
    OpenOrShow(jaGeraRpt, GeraRpt);
}

void TPrinc::ActSobreExecute(TObject*)
{
    OpenOrShow(jaSobre, Sobre);
}

namespace {

// The hourglass while the preview waits; back to the default when it returns, also when a
// later preview opened meanwhile is still showing. An error brings the default back too.
void PreviewUnderHourGlass(TRlReport* report)
{
    // Set before the try block; from there both ways out, the normal return and the catch, put the
    // default cursor back.
    Application().SetCursor(crHourGlass);
    try {
        report->Preview();
    } catch (...) {
        Application().SetCursor(crDefault);
        // Passed on after the cursor is restored, so the caller still learns that the preview
        // failed.
        throw;
    }
    Application().SetCursor(crDefault);
}

} // namespace

void TPrinc::ActRelFichaProdutoExecute(TObject*)
{
    // A named local, so the selection lives until the preview has returned. Written as an unnamed
    // temporary it would be destroyed at the end of its own statement, before the report runs. The
    // report form is dereferenced here and must already exist.
    TSheetSelection all(*RptFichaProd, false);
    PreviewUnderHourGlass(RptFichaProd->RlFichaProd);
}

void TPrinc::ActTimbradoExecute(TObject*)
{
    // Takes no selection object, unlike the product sheets; its report form must likewise exist by
    // now.
    PreviewUnderHourGlass(RptTimbrado->RlTimbrado);
}

void TPrinc::ActFecharExecute(TObject*)
{
    Close();
}
