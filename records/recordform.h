#pragma once
// What the record windows share: their navigator over the window's own data set and the
// data source its data-aware edits show, the question before closing, reading again when
// the window is activated, view and edit mode following the data set, and the child close
// rule. Each window keeps its own controls, captions and messages and shows the
// navigator's states on its own buttons.
#include "records/navigator.h"
#include "ui/forms/form.h"

#include <memory>
#include <vector>

class TCatalogue;
class TDBEdit;

class TRecordForm : public TForm {
public:
    // `janela`: the window's flag in the child-window registry.
    TRecordForm(TComponent* owner, int janela);

    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);

    // The window's records (null while no catalogue is open).
    TRecordNavigator* Navigator() const { return navigator_.get(); }
    // Reads the records again when another window or program saved meanwhile.
    void Activated();

    // Entering and leaving edit mode; the windows without modes leave them alone.
    virtual void Editando(TObject*) {}
    virtual void Visualizando(TObject*) {}

protected:
    using TTable = std::unique_ptr<TDataSet> (TCatalogue::*)();
    // Opens `table` of the current catalogue, binds its data source to `edits` and has the
    // window read it again whenever it is activated. The source, for the window's other
    // data-aware controls; null while no catalogue is open.
    TDataSource* BindRecords(TTable table, bool autoEdit, const std::vector<TDBEdit*>& edits);
    // Asks `question` followed by the current record's `field` and "?" before deleting.
    void AskBeforeDelete(const char* question, const char* field);
    // Does what the button says, then shows the new states.
    void Run(TNavButton button);
    bool EditMode() const { return editMode_; }
    // The window's buttons and actions, each enabled only when it can act.
    virtual void UpdateStates() = 0;

    // The window's destructor calls this first: the controls go while the data source they
    // are bound to is still there, and its events no longer reach the window.
    void DestroyControls();

private:
    void SourceStateChanged(TObject* sender);
    int janela_;
    std::unique_ptr<TRecordNavigator> navigator_;
    bool editMode_ = false;
};

// The contact of a firm or a person, which the company and the representatives windows
// both show under the same names.
struct TContactEdits {
    TDBEdit* EditNome = nullptr;
    TDBEdit* EditEndereco = nullptr;
    TDBEdit* EditBairro = nullptr;
    TDBEdit* EditCidade = nullptr;
    TDBEdit* EditEstado = nullptr;
    TDBEdit* EditCEP = nullptr;
    TDBEdit* EditTelefone = nullptr;
    TDBEdit* EditFax = nullptr;
    TDBEdit* EditEmail = nullptr;
    TDBEdit* EditHomepage = nullptr;

    // Finds them among the form's components (EReadError when one is missing).
    void BindContactEdits(TComponent* form);
    std::vector<TDBEdit*> ContactEdits() const;
};
