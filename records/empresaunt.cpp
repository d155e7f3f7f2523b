#include "records/empresaunt.h"

#include "dbctrls/dbedit.h"
#include "records/catalogue.h"
#include "records/windowwatch.h"
#include "ui/app/registry.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/stdctrls.h"

TCadEmpresa* CadEmpresa = nullptr;

TCadEmpresa::TCadEmpresa(TComponent* owner) : TForm(owner)
{
    using C = TCadEmpresa;
    PublishMethod("FormClose", &C::FormClose);
    PublishMethod("FormCloseQuery", &C::FormCloseQuery);
    PublishMethod("ButOKClick", &C::ButOKClick);
    PublishMethod("CancelarClick", &C::CancelarClick);
}

TCadEmpresa::~TCadEmpresa()
{
    if (navigator_)
        navigator_->DetachWindow();
    DestroyComponents();
    if (CadEmpresa == this)
        CadEmpresa = nullptr;
}

void TCadEmpresa::BindComponents()
{
    Bevel1 = RequireComponent<TBevel>(this, "Bevel1");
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
    EditCNPJ = RequireComponent<TDBEdit>(this, "EditCNPJ");
    EditIE = RequireComponent<TDBEdit>(this, "EditIE");
    ButOK = RequireComponent<TButton>(this, "ButOK");
    Cancelar = RequireComponent<TButton>(this, "Cancelar");

    if (TCatalogue* store = CurrentCatalogue()) {
        // Typing into a field starts editing the one record.
        navigator_ = std::make_unique<TRecordNavigator>(store->Company(), true);
        TDataSource* source = &navigator_->Source();
        for (TDBEdit* e : {EditNome, EditEndereco, EditBairro, EditCidade, EditEstado, EditCEP, EditTelefone,
                           EditFax, EditEmail, EditHomepage, EditCNPJ, EditIE})
            e->SetDataSource(source);
        source->OnStateChange = TNotifyEvent::Free([this](TObject*) { UpdateButtons(); });
    }
    WatchActivation(this, [this] { Activated(); });
    UpdateButtons();
}

void TCadEmpresa::FormClose(TObject*, TCloseAction& action) { CloseChild(jaEmpresa, action); }

void TCadEmpresa::FormCloseQuery(TObject*, bool& canClose)
{
    canClose = !navigator_ || navigator_->CanClose();
}

void TCadEmpresa::ButOKClick(TObject*)
{
    // A save the store refuses raises here: the window stays with what was typed.
    if (navigator_ && navigator_->Editing())
        navigator_->Run(TNavButton::Save);
    Close();
}

void TCadEmpresa::CancelarClick(TObject*)
{
    if (navigator_)
        navigator_->Run(TNavButton::Cancel);
    Close();
}

void TCadEmpresa::Activated()
{
    if (navigator_)
        navigator_->RefreshIfChanged();
}

void TCadEmpresa::UpdateButtons()
{
    const bool changed = navigator_ && navigator_->Editing();
    ButOK->SetEnabled(changed);
    Cancelar->SetEnabled(changed);
}
