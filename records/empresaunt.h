#pragma once
// The company window: the firm's one company record, whose data the product sheets print
// in their footer. "&OK" saves and closes, "&Cancelar" drops the changes and closes; both
// wait for a change.
#include "records/recordform.h"

class TBevel;
class TButton;
class TDBEdit;
class TLabel;

class TCadEmpresa : public TRecordForm, public TContactEdits {
public:
    explicit TCadEmpresa(TComponent* owner);
    ~TCadEmpresa() override;
    AnsiString ClassName() const override { return "TCadEmpresa"; }
    AnsiString FormResource() const override { return ":/records/empresaunt.form"; }
    void BindComponents() override;

    TBevel* Bevel1 = nullptr;
    TDBEdit* EditCNPJ = nullptr;
    TDBEdit* EditIE = nullptr;
    TButton* ButOK = nullptr;
    TButton* Cancelar = nullptr;

    void ButOKClick(TObject* sender);
    void CancelarClick(TObject* sender);

private:
    void UpdateStates() override;
};

extern TCadEmpresa* CadEmpresa;
