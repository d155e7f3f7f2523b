#pragma once
// The company window: the firm's one company record, whose data the product sheets print
// in their footer. "&OK" saves and closes, "&Cancelar" drops the changes and closes; both
// wait for a change.
#include "records/navigator.h"
#include "ui/forms/form.h"

#include <memory>

class TBevel;
class TButton;
class TDBEdit;
class TLabel;

class TCadEmpresa : public TForm {
public:
    explicit TCadEmpresa(TComponent* owner);
    ~TCadEmpresa() override;
    AnsiString ClassName() const override { return "TCadEmpresa"; }
    AnsiString FormResource() const override { return ":/records/empresaunt.form"; }
    void BindComponents() override;

    TBevel* Bevel1 = nullptr;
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
    TDBEdit* EditCNPJ = nullptr;
    TDBEdit* EditIE = nullptr;
    TButton* ButOK = nullptr;
    TButton* Cancelar = nullptr;

    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void ButOKClick(TObject* sender);
    void CancelarClick(TObject* sender);

    TRecordNavigator* Navigator() const { return navigator_.get(); }
    void Activated();

private:
    void UpdateButtons();
    std::unique_ptr<TRecordNavigator> navigator_;
};

extern TCadEmpresa* CadEmpresa;
