#pragma once
// The main window: the MDI frame with the menu, the tool bar "Ferramentas", the action list
// that every menu item, tool button and shortcut leads to, the main status line and the
// image lists the record windows take their pictures from.
#include "ui/actions/actions.h"
#include "ui/actions/menus.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/imagelist.h"
#include "ui/forms/form.h"

class TPrinc : public TForm {
public:
    explicit TPrinc(TComponent* owner);
    AnsiString ClassName() const override { return "TPrinc"; }
    AnsiString FormResource() const override { return ":/shell/princunt.form"; }
    void BindComponents() override;

    void FormCreate(TObject* Sender);
    void ActCadEmpresaExecute(TObject* Sender);
    void ActCadProdutosExecute(TObject* Sender);
    void ActCadRepresentantesExecute(TObject* Sender);
    void ActRelGerarExecute(TObject* Sender);
    void ActSobreExecute(TObject* Sender);
    void ActRelFichaProdutoExecute(TObject* Sender);
    void ActTimbradoExecute(TObject* Sender);
    void ActFecharExecute(TObject* Sender);

    TControlBar* ControlBar1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TStatusBar* StatusBar = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* Representantes1 = nullptr;
    TMenuItem* GerarRelatrio1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TImageList* ImageMenuPrinc = nullptr;
    TImageList* ImageNaveg = nullptr;
    TAction* ActCadEmpresa = nullptr;
    TAction* ActCadProdutos = nullptr;
    TAction* ActCadRepresentantes = nullptr;
    TAction* ActRelFichaProduto = nullptr;
    TAction* ActRelListaProdutos = nullptr;
    TAction* ActRelGerar = nullptr;
    TAction* ActFechar = nullptr;
    TAction* ActSobre = nullptr;
    TAction* ActTimbrado = nullptr;
};

extern TPrinc* Princ;
