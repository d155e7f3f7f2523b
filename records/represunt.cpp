#include "records/represunt.h"

#include "dbctrls/dbedit.h"
#include "records/catalogue.h"
#include "records/windowwatch.h"
#include "ui/actions/actions.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"

TCadRepresentantes* CadRepresentantes = nullptr;

TCadRepresentantes::TCadRepresentantes(TComponent* owner) : TForm(owner)
{
    using C = TCadRepresentantes;
    PublishMethod("FormClose", &C::FormClose);
    PublishMethod("FormCloseQuery", &C::FormCloseQuery);
    PublishMethod("TabPrimeiroExecute", &C::TabPrimeiroExecute);
    PublishMethod("TabAntExecute", &C::TabAntExecute);
    PublishMethod("TabProxExecute", &C::TabProxExecute);
    PublishMethod("TabUltExecute", &C::TabUltExecute);
    PublishMethod("TabNovoExecute", &C::TabNovoExecute);
    PublishMethod("TabDelExecute", &C::TabDelExecute);
    PublishMethod("TabEditExecute", &C::TabEditExecute);
    PublishMethod("TabSavExecute", &C::TabSavExecute);
    PublishMethod("TabCancelExecute", &C::TabCancelExecute);
    PublishMethod("TabReloadExecute", &C::TabReloadExecute);
}

TCadRepresentantes::~TCadRepresentantes()
{
    if (navigator_)
        navigator_->DetachWindow();
    DestroyComponents();
    if (CadRepresentantes == this)
        CadRepresentantes = nullptr;
}

void TCadRepresentantes::BindComponents()
{
    EditNome = RequireComponent<TDBEdit>(this, "EditNome");
    EditEndereco = RequireComponent<TDBEdit>(this, "EditEndereco");
    EditBairro = RequireComponent<TDBEdit>(this, "EditBairro");
    EditCidade = RequireComponent<TDBEdit>(this, "EditCidade");
    EditEstado = RequireComponent<TDBEdit>(this, "EditEstado");
    EditCEP = RequireComponent<TDBEdit>(this, "EditCEP");
    EditTelefone = RequireComponent<TDBEdit>(this, "EditTelefone");
    EditFax = RequireComponent<TDBEdit>(this, "EditFax");
    EditEmail = RequireComponent<TDBEdit>(this, "EditEmail");
    EditHomepage = RequireComponent<TDBEdit>(this, "EditHomepage");
    ControlBar1 = RequireComponent<TControlBar>(this, "ControlBar1");
    ToolBar1 = RequireComponent<TToolBar>(this, "ToolBar1");
    ActionNavegParoq = RequireComponent<TActionList>(this, "ActionNavegParoq");
    TabPrimeiro = RequireComponent<TAction>(this, "TabPrimeiro");
    TabAnt = RequireComponent<TAction>(this, "TabAnt");
    TabProx = RequireComponent<TAction>(this, "TabProx");
    TabUlt = RequireComponent<TAction>(this, "TabUlt");
    TabNovo = RequireComponent<TAction>(this, "TabNovo");
    TabDel = RequireComponent<TAction>(this, "TabDel");
    TabEdit = RequireComponent<TAction>(this, "TabEdit");
    TabSav = RequireComponent<TAction>(this, "TabSav");
    TabCancel = RequireComponent<TAction>(this, "TabCancel");
    TabReload = RequireComponent<TAction>(this, "TabReload");

    if (TCatalogue* store = CurrentCatalogue()) {
        navigator_ = std::make_unique<TRecordNavigator>(store->Representatives(), false);
        navigator_->DeleteQuestion = [this] {
            return Utf8ToAnsi("Apagar o representante " +
                              navigator_->DataSet().FieldByName("Nome").AsString() + "?");
        };
        TDataSource* source = &navigator_->Source();
        for (TDBEdit* e : {EditNome, EditEndereco, EditBairro, EditCidade, EditEstado, EditCEP, EditTelefone,
                           EditFax, EditEmail, EditHomepage})
            e->SetDataSource(source);
        source->OnStateChange = TNotifyEvent::Bind(this, &TCadRepresentantes::SourceStateChanged);
        source->OnDataChange = TEvent<TObject*, TField*>::Free([this](TObject*, TField*) { UpdateStates(); });
    }
    WatchActivation(this, [this] { Activated(); });
    UpdateStates();
}

void TCadRepresentantes::FormClose(TObject*, TCloseAction& action) { CloseChild(jaRepresentantes, action); }

void TCadRepresentantes::FormCloseQuery(TObject*, bool& canClose)
{
    canClose = !navigator_ || navigator_->CanClose();
}

void TCadRepresentantes::Editando(TObject*)
{
    TabCancel->SetEnabled(true);
    TabSav->SetEnabled(true);
    TabEdit->SetEnabled(false);
}

void TCadRepresentantes::Visualizando(TObject*)
{
    TabCancel->SetEnabled(false);
    TabSav->SetEnabled(false);
    TabEdit->SetEnabled(true);
}

void TCadRepresentantes::SourceStateChanged(TObject*)
{
    const bool editing = navigator_ && navigator_->Editing();
    if (editing != editMode_) {
        editMode_ = editing;
        if (editing)
            Editando(this);
        else
            Visualizando(this);
    }
    UpdateStates();
}

void TCadRepresentantes::Run(TNavButton button)
{
    if (navigator_)
        navigator_->Run(button);
    UpdateStates();
}

void TCadRepresentantes::TabPrimeiroExecute(TObject*) { Run(TNavButton::First); }
void TCadRepresentantes::TabAntExecute(TObject*) { Run(TNavButton::Prior); }
void TCadRepresentantes::TabProxExecute(TObject*) { Run(TNavButton::Next); }
void TCadRepresentantes::TabUltExecute(TObject*) { Run(TNavButton::Last); }
void TCadRepresentantes::TabNovoExecute(TObject*) { Run(TNavButton::New); }
void TCadRepresentantes::TabDelExecute(TObject*) { Run(TNavButton::Delete); }
void TCadRepresentantes::TabEditExecute(TObject*) { Run(TNavButton::Edit); }
void TCadRepresentantes::TabSavExecute(TObject*) { Run(TNavButton::Save); }
void TCadRepresentantes::TabCancelExecute(TObject*) { Run(TNavButton::Cancel); }
void TCadRepresentantes::TabReloadExecute(TObject*) { Run(TNavButton::Reload); }

void TCadRepresentantes::Activated()
{
    if (navigator_)
        navigator_->RefreshIfChanged();
    UpdateStates();
}

void TCadRepresentantes::UpdateStates()
{
    // Editando and Visualizando set save, cancel and edit; beyond them an action is
    // enabled only where it can act (no edit without a record).
    const auto on = [this](TNavButton b) { return navigator_ && navigator_->Enabled(b); };
    TabPrimeiro->SetEnabled(on(TNavButton::First));
    TabAnt->SetEnabled(on(TNavButton::Prior));
    TabProx->SetEnabled(on(TNavButton::Next));
    TabUlt->SetEnabled(on(TNavButton::Last));
    TabNovo->SetEnabled(on(TNavButton::New));
    TabDel->SetEnabled(on(TNavButton::Delete));
    if (!editMode_)
        TabEdit->SetEnabled(on(TNavButton::Edit));
    TabReload->SetEnabled(navigator_ != nullptr);
}
