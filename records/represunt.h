#pragma once
// The representatives window: one representative at a time under the navigation tool
// bar, whose buttons show the actions of ActionNavegParoq; view mode (the fields take no
// typing) and edit mode.
#include "records/navigator.h"
#include "ui/forms/form.h"

#include <memory>

class TAction;
class TActionList;
class TControlBar;
class TDBEdit;
class TToolBar;
class TToolButton;

class TCadRepresentantes : public TForm {
public:
    explicit TCadRepresentantes(TComponent* owner);
    ~TCadRepresentantes() override;
    AnsiString ClassName() const override { return "TCadRepresentantes"; }
    AnsiString FormResource() const override { return ":/records/represunt.form"; }
    void BindComponents() override;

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
    TControlBar* ControlBar1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TActionList* ActionNavegParoq = nullptr;
    TAction* TabPrimeiro = nullptr;
    TAction* TabAnt = nullptr;
    TAction* TabProx = nullptr;
    TAction* TabUlt = nullptr;
    TAction* TabNovo = nullptr;
    TAction* TabDel = nullptr;
    TAction* TabEdit = nullptr;
    TAction* TabSav = nullptr;
    TAction* TabCancel = nullptr;
    TAction* TabReload = nullptr;

    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void Editando(TObject* sender);
    void Visualizando(TObject* sender);
    void TabPrimeiroExecute(TObject* sender);
    void TabAntExecute(TObject* sender);
    void TabProxExecute(TObject* sender);
    void TabUltExecute(TObject* sender);
    void TabNovoExecute(TObject* sender);
    void TabDelExecute(TObject* sender);
    void TabEditExecute(TObject* sender);
    void TabSavExecute(TObject* sender);
    void TabCancelExecute(TObject* sender);
    void TabReloadExecute(TObject* sender);

    // The representatives in order of Nome (null while no catalogue is open).
    TRecordNavigator* Navigator() const { return navigator_.get(); }
    void Activated();

private:
    void Run(TNavButton button);
    void SourceStateChanged(TObject* sender);
    void UpdateStates();
    std::unique_ptr<TRecordNavigator> navigator_;
    bool editMode_ = false;
};

extern TCadRepresentantes* CadRepresentantes;
