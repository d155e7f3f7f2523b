/*
 * Combines two bases: TRecordForm brings the navigator, the mode and the closing rules, and
 * TContactEdits brings the pointers to the edits. The class itself adds the actions, one Execute
 * handler for each, and the rules for enabling them.
 */
#pragma once
// The representatives window: one representative at a time under the navigation tool
// bar, whose buttons show the actions of ActionNavegParoq; view mode (the fields take no
// typing) and edit mode.
#include "records/recordform.h"

class TAction;
class TActionList;
class TControlBar;
class TToolBar;
class TToolButton;

class TCadRepresentantes : public TRecordForm, public TContactEdits {
public:
    explicit TCadRepresentantes(TComponent* owner);
    ~TCadRepresentantes() override;
    AnsiString ClassName() const override { return "TCadRepresentantes"; }
    AnsiString FormResource() const override { return ":/records/represunt.form"; }
    // Fills both the inherited edit pointers and the actions below; the mode methods and
    // UpdateStates rely on them being set.
    void BindComponents() override;

    TControlBar* ControlBar1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TActionList* ActionNavegParoq = nullptr;
    TAction* TabPrimeiro = nullptr;
    TAction* TabAnt = nullptr;
    TAction* TabProx = nullptr;
    TAction* TabUlt = nullptr;
    TAction* TabNovo = nullptr;
    TAction* TabDel = nullptr;
    // Set by the mode methods and, in view mode, again by UpdateStates, whose answer comes last.
    TAction* TabEdit = nullptr;
    TAction* TabSav = nullptr;
    TAction* TabCancel = nullptr;
    TAction* TabReload = nullptr;

    void Editando(TObject* sender) override;
    void Visualizando(TObject* sender) override;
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

private:
    void UpdateStates() override;
};

// Not set by the constructor; the destructor clears it only if it points to the window being
// destroyed.
extern TCadRepresentantes* CadRepresentantes;
