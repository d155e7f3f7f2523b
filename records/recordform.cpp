/*
 * Connects a window to its records. BindRecords opens the table, gives its data source to the
 * edits and routes the source's events back to the window; from then on each command, activation
 * or data event ends in the derived class's UpdateStates. SourceStateChanged turns data set states
 * into the two modes.
 */
#include "records/recordform.h"

#include "dbctrls/dbedit.h"
#include "records/catalogue.h"
#include "records/windowwatch.h"
#include "ui/app/registry.h"

TRecordForm::TRecordForm(TComponent* owner, int janela) : TForm(owner), janela_(janela)
{
    PublishMethod("FormClose", &TRecordForm::FormClose);
    PublishMethod("FormCloseQuery", &TRecordForm::FormCloseQuery);
}

void TRecordForm::DestroyControls()
{
    // The events are cut off before the controls go; otherwise one raised during the destruction
    // could reach UpdateStates and touch buttons that no longer exist.
    if (navigator_)
        navigator_->DetachWindow();
    DestroyComponents();
}

TDataSource* TRecordForm::BindRecords(TTable table, bool autoEdit, const std::vector<TDBEdit*>& edits)
{
    // Set up before the catalogue is tested, so a window without records still updates its states
    // when activated.
    WatchActivation(this, [this] { Activated(); });
    TCatalogue* store = CurrentCatalogue();
    if (!store)
        return nullptr;
    navigator_ = std::make_unique<TRecordNavigator>((store->*table)(), autoEdit);
    TDataSource* source = &navigator_->Source();
    // The edits are bound before the events are connected, so notifications raised by the binding
    // itself do not reach the window.
    for (TDBEdit* e : edits)
        e->SetDataSource(source);
    // The mode follows the data set: a save, a cancel or a move that posts ends it.
    source->OnStateChange = TNotifyEvent::Bind(this, &TRecordForm::SourceStateChanged);
    source->OnDataChange = TEvent<TObject*, TField*>::Free([this](TObject*, TField*) { UpdateStates(); });
    return source;
}

void TRecordForm::AskBeforeDelete(const char* question, const char* field)
{
    if (!navigator_)
        return;
    // The lambda keeps the two pointers, not copies of the text, so both strings must live as long
    // as the navigator. String literals do.
    navigator_->DeleteQuestion = [this, question, field] {
        return Utf8ToAnsi(question + navigator_->DataSet().FieldByName(field).AsString() + "?");
    };
}

void TRecordForm::FormClose(TObject*, TCloseAction& action) { CloseChild(janela_, action); }

void TRecordForm::FormCloseQuery(TObject*, bool& canClose)
{
    canClose = !navigator_ || navigator_->CanClose();
}

void TRecordForm::Activated()
{
    if (navigator_)
        navigator_->RefreshIfChanged();
    UpdateStates();
}

void TRecordForm::Run(TNavButton button)
{
    // If the command raises, the update below is skipped and the exception goes on to the caller.
    if (navigator_)
        navigator_->Run(button);
    UpdateStates();
}

void TRecordForm::SourceStateChanged(TObject*)
{
    const bool editing = navigator_ && navigator_->Editing();
    // A state event need not change the mode: dsInsert and dsEdit both count as editing. editMode_
    // is stored before the call, so EditMode() already gives the new mode inside Editando and
    // Visualizando.
    if (editing != editMode_) {
        editMode_ = editing;
        if (editing)
            Editando(this);
        else
            Visualizando(this);
    }
    UpdateStates();
}

void TContactEdits::BindContactEdits(TComponent* form)
{
    EditNome = RequireComponent<TDBEdit>(form, "EditNome");
    EditEndereco = RequireComponent<TDBEdit>(form, "EditEndereco");
    EditBairro = RequireComponent<TDBEdit>(form, "EditBairro");
    EditCidade = RequireComponent<TDBEdit>(form, "EditCidade");
    EditEstado = RequireComponent<TDBEdit>(form, "EditEstado");
    EditCEP = RequireComponent<TDBEdit>(form, "EditCEP");
    EditTelefone = RequireComponent<TDBEdit>(form, "EditTelefone");
    EditFax = RequireComponent<TDBEdit>(form, "EditFax");
    EditEmail = RequireComponent<TDBEdit>(form, "EditEmail");
    EditHomepage = RequireComponent<TDBEdit>(form, "EditHomepage");
}

std::vector<TDBEdit*> TContactEdits::ContactEdits() const
{
    // The pointers are null until BindContactEdits has run, so call that first: BindRecords uses
    // each entry without a test.
    return {EditNome, EditEndereco, EditBairro, EditCidade, EditEstado, EditCEP, EditTelefone, EditFax, EditEmail,
            EditHomepage};
}
