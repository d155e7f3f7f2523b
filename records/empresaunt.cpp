/*
 * Edits the single company record. The constructor publishes the handlers, BindComponents finds
 * the controls and binds them to the record, and both button handlers end by closing the window.
 * There is no edit button, so UpdateStates simply follows the navigator's editing state.
 */
#include "records/empresaunt.h"

#include "dbctrls/classes.h"
#include "dbctrls/dbedit.h"
#include "records/catalogue.h"
#include "ui/app/registry.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/stdctrls.h"

TCadEmpresa* CadEmpresa = nullptr;

TCadEmpresa::TCadEmpresa(TComponent* owner) : TRecordForm(owner, jaEmpresa)
{
    RegisterDbCtrlsClasses();
    using C = TCadEmpresa;
    PublishMethod("ButOKClick", &C::ButOKClick);
    PublishMethod("CancelarClick", &C::CancelarClick);
}

TCadEmpresa::~TCadEmpresa()
{
    DestroyControls();
    // Only the instance the global points to resets it; destroying another one leaves the pointer
    // alone.
    if (CadEmpresa == this)
        CadEmpresa = nullptr;
}

void TCadEmpresa::BindComponents()
{
    Bevel1 = RequireComponent<TBevel>(this, "Bevel1");
    BindContactEdits(this);
    EditCNPJ = RequireComponent<TDBEdit>(this, "EditCNPJ");
    EditIE = RequireComponent<TDBEdit>(this, "EditIE");
    ButOK = RequireComponent<TButton>(this, "ButOK");
    Cancelar = RequireComponent<TButton>(this, "Cancelar");

    // Typing into a field starts editing the one record.
    std::vector<TDBEdit*> edits = ContactEdits();
    edits.insert(edits.end(), {EditCNPJ, EditIE});
    BindRecords(&TCatalogue::Company, true, edits);
    UpdateStates();
}

void TCadEmpresa::ButOKClick(TObject*)
{
    // A save the store refuses raises here: the window stays with what was typed.
    Run(TNavButton::Save);
    Close();
}

void TCadEmpresa::CancelarClick(TObject*)
{
    // Cancelling before Close takes the data set out of edit, so CanClose finds no changes to ask
    // about.
    Run(TNavButton::Cancel);
    Close();
}

void TCadEmpresa::UpdateStates()
{
    const bool changed = Navigator() && Navigator()->Editing();
    ButOK->SetEnabled(changed);
    Cancelar->SetEnabled(changed);
}
