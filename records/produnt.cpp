/*
 * Shows and edits the products one at a time. BindComponents finds the controls and binds the
 * edits and the photo to one data source; the tool buttons then pass their commands through Run to
 * the navigator. Changes of the data set come back through the base class, which calls Editando or
 * Visualizando when the mode changes and UpdateStates after that. The photo handlers read the mode
 * from the panel, which those two methods enable and disable.
 */
#include "records/produnt.h"

#include "data/dataset.h"
#include "dbctrls/classes.h"
#include "dbctrls/dbedit.h"
#include "dbctrls/dbimage.h"
#include "records/catalogue.h"
#include "ui/actions/actions.h"
#include "ui/actions/menus.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/filedialogs.h"
#include "ui/controls/stdctrls.h"

#include <QWidget>

TCadProdutos* CadProdutos = nullptr;

TCadProdutos::TCadProdutos(TComponent* owner) : TRecordForm(owner, jaProdutos)
{
    RegisterDbCtrlsClasses();
    using C = TCadProdutos;
    // Handlers are published by text name, so a misspelled string still compiles. Keep each string
    // in step with the method beside it.
    PublishMethod("FormCreate", &C::FormCreate);
    PublishMethod("EditProcuraChange", &C::EditProcuraChange);
    PublishMethod("FotoDblClick", &C::FotoDblClick);
    PublishMethod("ToolButton8Click", &C::ToolButton8Click);
    PublishMethod("ToolButton4Click", &C::ToolButton4Click);
    PublishMethod("ToolButton1Click", &C::ToolButton1Click);
    PublishMethod("ToolButton2Click", &C::ToolButton2Click);
    PublishMethod("ToolButton3Click", &C::ToolButton3Click);
    PublishMethod("ToolButton7Click", &C::ToolButton7Click);
    PublishMethod("ToolButton5Click", &C::ToolButton5Click);
    PublishMethod("ToolButton10Click", &C::ToolButton10Click);
    PublishMethod("ToolButton6Click", &C::ToolButton6Click);
    PublishMethod("ApagarImagem1Click", &C::ApagarImagem1Click);
    PublishMethod("ColarImagemClick", &C::ColarImagemClick);
    PublishMethod("CopiarImagemClick", &C::CopiarImagemClick);
}

TCadProdutos::~TCadProdutos()
{
    // UpdateStates is pure virtual in TRecordForm, so no data event may arrive once this
    // destructor has ended. DestroyControls disconnects the events and removes the controls while
    // the derived part is still whole.
    DestroyControls();
    // The global is cleared only when it points to this window, so a second instance does not
    // reset the pointer to the first.
    if (CadProdutos == this)
        CadProdutos = nullptr;
}

void TCadProdutos::BindComponents()
{
    // The handlers and UpdateStates use these pointers without testing them for null, so the
    // lookups have to be complete before any of those run.
    ControlBar1 = RequireComponent<TControlBar>(this, "ControlBar1");
    ToolBar1 = RequireComponent<TToolBar>(this, "ToolBar1");
    ToolButton8 = RequireComponent<TToolButton>(this, "ToolButton8");
    ToolButton4 = RequireComponent<TToolButton>(this, "ToolButton4");
    ToolButton1 = RequireComponent<TToolButton>(this, "ToolButton1");
    ToolButton2 = RequireComponent<TToolButton>(this, "ToolButton2");
    ToolButton3 = RequireComponent<TToolButton>(this, "ToolButton3");
    ToolButton7 = RequireComponent<TToolButton>(this, "ToolButton7");
    ToolButton5 = RequireComponent<TToolButton>(this, "ToolButton5");
    ToolButton10 = RequireComponent<TToolButton>(this, "ToolButton10");
    ToolButton6 = RequireComponent<TToolButton>(this, "ToolButton6");
    ToolBar2 = RequireComponent<TToolBar>(this, "ToolBar2");
    Label29 = RequireComponent<TLabel>(this, "Label29");
    EditProcura = RequireComponent<TEdit>(this, "EditProcura");
    Panel = RequireComponent<TPanel>(this, "Panel");
    EditRef = RequireComponent<TDBEdit>(this, "EditRef");
    EditDesc = RequireComponent<TDBEdit>(this, "EditDesc");
    EditCodBarras = RequireComponent<TDBEdit>(this, "EditCodBarras");
    GBCar = RequireComponent<TGroupBox>(this, "GBCar");
    EditProveniencia = RequireComponent<TDBEdit>(this, "EditProveniencia");
    EditMarca = RequireComponent<TDBEdit>(this, "EditMarca");
    EditCoresDisp = RequireComponent<TDBEdit>(this, "EditCoresDisp");
    GBDimP = RequireComponent<TGroupBox>(this, "GBDimP");
    EditConteudo = RequireComponent<TDBEdit>(this, "EditConteudo");
    EditLargura = RequireComponent<TDBEdit>(this, "EditLargura");
    EditProf = RequireComponent<TDBEdit>(this, "EditProf");
    EditAltura = RequireComponent<TDBEdit>(this, "EditAltura");
    EditQuant = RequireComponent<TDBEdit>(this, "EditQuant");
    GBDimMaster = RequireComponent<TGroupBox>(this, "GBDimMaster");
    EditPesoMaster = RequireComponent<TDBEdit>(this, "EditPesoMaster");
    EdirLarguraMaster = RequireComponent<TDBEdit>(this, "EdirLarguraMaster");
    EditProfMaster = RequireComponent<TDBEdit>(this, "EditProfMaster");
    EditAlturaMaster = RequireComponent<TDBEdit>(this, "EditAlturaMaster");
    EditCusto = RequireComponent<TDBEdit>(this, "EditCusto");
    EditCustoMaster = RequireComponent<TDBEdit>(this, "EditCustoMaster");
    EditIPI = RequireComponent<TDBEdit>(this, "EditIPI");
    GBFoto = RequireComponent<TGroupBox>(this, "GBFoto");
    Foto = RequireComponent<TDBImage>(this, "Foto");
    EditObs = RequireComponent<TDBEdit>(this, "EditObs");
    OpenDlg = RequireComponent<TOpenPictureDialog>(this, "OpenDlg");
    ActionNaveg = RequireComponent<TActionList>(this, "ActionNaveg");
    TabEdit = RequireComponent<TAction>(this, "TabEdit");
    PopupMenuImg = RequireComponent<TPopupMenu>(this, "PopupMenuImg");
    Importar1 = RequireComponent<TMenuItem>(this, "Importar1");
    ApagarImagem1 = RequireComponent<TMenuItem>(this, "ApagarImagem1");
    ColarImagem = RequireComponent<TMenuItem>(this, "ColarImagem");
    CopiarImagem = RequireComponent<TMenuItem>(this, "CopiarImagem");

    // The window's own data set: the products in order of Referencia, on the first.
    if (TDataSource* source = BindRecords(&TCatalogue::Products, false,
                                          {EditRef, EditDesc, EditCodBarras, EditProveniencia, EditMarca,
                                           EditCoresDisp, EditConteudo, EditLargura, EditProf, EditAltura,
                                           EditQuant, EditPesoMaster, EdirLarguraMaster, EditProfMaster,
                                           EditAlturaMaster, EditCusto, EditCustoMaster, EditIPI, EditObs})) {
        // The list above takes only TDBEdit pointers, so the photo gets the same source in a call
        // of its own. With no catalogue open BindRecords returns null, this block is skipped and
        // the controls stay unbound.
        Foto->SetDataSource(source);
        // For a product whose Referencia is A10 the question reads "Apagar o produto A10?".
        AskBeforeDelete("Apagar o produto ", "Referencia");
    }
    // The photo's label is its group's caption.
    Foto->Widget()->setAccessibleName(AnsiToQString(GBFoto->Caption()));
    // Sets the first button states. Without a catalogue no data event is connected, so this call
    // is what disables the tool bar.
    UpdateStates();
}

void TCadProdutos::FormCreate(TObject*)
{
    SetTop(0);
    SetLeft(0);
    // The text constant is UTF-8 and is converted before it goes to the status text.
    Application().SetStatusText(Utf8ToAnsi(kViewModeText));
}

// Searches while the user types: each change of the box looks again with the whole text entered so
// far, not just the last character.
void TCadProdutos::EditProcuraChange(TObject*)
{
    const std::string text = AnsiToUtf8(EditProcura->Text());
    // Clearing the box leaves the record where it is.
    if (!Navigator() || text.empty())
        return;
    // Reading again first lets the search take in products saved elsewhere since the last read.
    Navigator()->RefreshIfChanged();
    // Nothing here reports a prefix without a match.
    Navigator()->DataSet().LocatePrefix("Referencia", text);
}

void TCadProdutos::FotoDblClick(TObject*)
{
    // Editando enables the panel and Visualizando disables it, so its state stands for the mode: a
    // disabled panel means the photo must not be replaced.
    if (!Panel->Enabled())
        return;
    // A cancelled dialog or an empty file name leaves the photo as it was.
    if (OpenDlg->Execute() && !OpenDlg->FileName().empty())
        Foto->LoadFromFile(OpenDlg->FileName());
}

// The base class calls this once when editing begins, for a new record as well as for an existing
// one, since both dsEdit and dsInsert count as editing.
void TCadProdutos::Editando(TObject*) { Panel->SetEnabled(true); }

// Called once when editing ends, whether the record was saved or the changes were dropped.
void TCadProdutos::Visualizando(TObject*) { Panel->SetEnabled(false); }

// The tool button handlers only name their command. Run drops a command that is not enabled and
// updates the button states once the command has returned.
void TCadProdutos::ToolButton8Click(TObject*) { Run(TNavButton::First); }
void TCadProdutos::ToolButton4Click(TObject*) { Run(TNavButton::Prior); }
void TCadProdutos::ToolButton1Click(TObject*) { Run(TNavButton::Next); }
void TCadProdutos::ToolButton2Click(TObject*) { Run(TNavButton::Last); }
void TCadProdutos::ToolButton3Click(TObject*) { Run(TNavButton::New); }
void TCadProdutos::ToolButton7Click(TObject*) { Run(TNavButton::Delete); }
void TCadProdutos::ToolButton5Click(TObject*) { Run(TNavButton::Edit); }
void TCadProdutos::ToolButton10Click(TObject*) { Run(TNavButton::Save); }
void TCadProdutos::ToolButton6Click(TObject*) { Run(TNavButton::Cancel); }

void TCadProdutos::ApagarImagem1Click(TObject*)
{
    if (Panel->Enabled())
        Foto->Clear();
}

void TCadProdutos::ColarImagemClick(TObject*)
{
    // Pasting has a stricter rule than clearing: UpdateStates disables ColarImagem while a new
    // record is being entered. Testing the item as well as the panel applies that rule however
    // this handler is called.
    if (Panel->Enabled() && ColarImagem->Enabled())
        Foto->PasteFromClipboard();
}

void TCadProdutos::CopiarImagemClick(TObject*)
{
    // Copying follows the panel too, in line with its menu item, which UpdateStates enables only
    // while editing.
    if (Panel->Enabled())
        Foto->CopyToClipboard();
}

// Runs after a command, on activation and on data source events. It works everything out afresh
// from the navigator and keeps no state of its own, so repeated calls do no harm.
void TCadProdutos::UpdateStates()
{
    // Without a navigator this answers false for every button, so a window opened with no
    // catalogue shows its whole tool bar disabled.
    const auto on = [this](TNavButton b) { return Navigator() && Navigator()->Enabled(b); };
    ToolButton8->SetEnabled(on(TNavButton::First));
    ToolButton4->SetEnabled(on(TNavButton::Prior));
    ToolButton1->SetEnabled(on(TNavButton::Next));
    ToolButton2->SetEnabled(on(TNavButton::Last));
    ToolButton3->SetEnabled(on(TNavButton::New));
    ToolButton7->SetEnabled(on(TNavButton::Delete));
    ToolButton5->SetEnabled(on(TNavButton::Edit));
    ToolButton10->SetEnabled(on(TNavButton::Save));
    ToolButton6->SetEnabled(on(TNavButton::Cancel));
    // The edit action takes the same answer as ToolButton5, so the two cannot disagree.
    TabEdit->SetEnabled(on(TNavButton::Edit));
    // The popup acts in edit mode only, like the rest of the panel; pasting waits for the
    // new record to be saved, as its hint says.
    const bool editing = Navigator() && Navigator()->Editing();
    // The state is read only when editing is true, which also guarantees that the navigator
    // exists.
    const bool inserting = editing && Navigator()->DataSet().State() == TDataSetState::dsInsert;
    for (TMenuItem* item : {Importar1, ApagarImagem1, CopiarImagem})
        item->SetEnabled(editing);
    // In dsEdit all four items are enabled. In dsInsert editing and inserting are both true, so
    // the other three stay enabled and only pasting is off. In view mode all four are off.
    ColarImagem->SetEnabled(editing && !inserting);
}
