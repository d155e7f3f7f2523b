#pragma once
// The about window: the product's name, the maker's address and logo (a click on it opens
// the credits window) and the OK button that closes it.
#include "ui/controls/extctrls.h"
#include "ui/controls/stdctrls.h"
#include "ui/forms/form.h"

class TSobre : public TForm {
public:
    explicit TSobre(TComponent* owner);
    AnsiString ClassName() const override { return "TSobre"; }
    AnsiString FormResource() const override { return ":/shell/Sobreunt.form"; }
    void BindComponents() override;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Image3Click(TObject* Sender);
    void OKButtonClick(TObject* Sender);

    TPanel* Panel1 = nullptr;
    TLabel* ProductName = nullptr;
    TLabel* LabelEndereco = nullptr;
    TImage* Image3 = nullptr;
    TBitBtn* OKButton = nullptr;
};

extern TSobre* Sobre;
