/*
 * Shows and edits the representatives one at a time. The contact edits come from TContactEdits and
 * are bound to the data set by BindRecords; the navigation runs through actions whose handlers
 * pass one command each to Run. The action states come from two places: Editando and Visualizando
 * switch save and cancel, while UpdateStates sets the others from the navigator. Edit is set by
 * both, so their order matters.
 */
#include "records/represunt.h"

#include "dbctrls/classes.h"
#include "records/catalogue.h"
#include "ui/actions/actions.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"

TCadRepresentantes* CadRepresentantes = nullptr;

TCadRepresentantes::TCadRepresentantes(TComponent* owner) : TRecordForm(owner, jaRepresentantes)
{
    RegisterDbCtrlsClasses();
    using C = TCadRepresentantes;
    // The text names are not checked against the methods at compile time, so change the two
    // together.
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
    // Has to happen here and not in the base destructor: the data events end in this class's
    // UpdateStates, which can no longer be called once this destructor has finished.
    DestroyControls();
    if (CadRepresentantes == this)
        CadRepresentantes = nullptr;
}

void TCadRepresentantes::BindComponents()
{
    // Fills the pointers that ContactEdits() returns further down, so it must come before
    // BindRecords.
    BindContactEdits(this);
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

    // The representatives in order of Nome.
    BindRecords(&TCatalogue::Representatives, false, ContactEdits());
    // The question is stored in the navigator, so this has to follow BindRecords; without a
    // catalogue it does nothing. For a Nome of X it reads "Apagar o representante X?".
    AskBeforeDelete("Apagar o representante ", "Nome");
    UpdateStates();
}

// Save and cancel are switched only here and in Visualizando; UpdateStates leaves them alone. Edit
// goes off because the record is already being edited.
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
    // Enabled without asking whether a record is left. SourceStateChanged calls UpdateStates
    // straight afterwards, which corrects it: when a new record is cancelled in an empty table,
    // this sets true and UpdateStates then sets false.
    TabEdit->SetEnabled(true);
}

// Run checks the command against the navigator again, so an action that fires when it cannot act
// has no effect on the records.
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

void TCadRepresentantes::UpdateStates()
{
    // Editando and Visualizando set save, cancel and edit; beyond them an action is
    // enabled only where it can act (no edit without a record).
    const auto on = [this](TNavButton b) { return Navigator() && Navigator()->Enabled(b); };
    // While a new record is being entered neither end counts as reached, so all four moves are
    // enabled as long as the data set is not empty.
    TabPrimeiro->SetEnabled(on(TNavButton::First));
    TabAnt->SetEnabled(on(TNavButton::Prior));
    TabProx->SetEnabled(on(TNavButton::Next));
    TabUlt->SetEnabled(on(TNavButton::Last));
    TabNovo->SetEnabled(on(TNavButton::New));
    TabDel->SetEnabled(on(TNavButton::Delete));
    // In edit mode the action keeps the false that Editando gave it. In view mode the navigator
    // decides, which also covers an empty table.
    if (!EditMode())
        TabEdit->SetEnabled(on(TNavButton::Edit));
    // Reloading does not depend on the position or on there being records, so an empty table can
    // be read again to pick up new ones.
    TabReload->SetEnabled(Navigator() != nullptr);
}
