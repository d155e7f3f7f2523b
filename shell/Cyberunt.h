#pragma once
// The credits window: the maker's logo, its web address as a link, and who designed and
// reviewed the program.
#include "ui/controls/extctrls.h"
#include "ui/controls/stdctrls.h"
#include "ui/forms/form.h"

class TCyber : public TForm {
public:
    explicit TCyber(TComponent* owner);
    AnsiString ClassName() const override { return "TCyber"; }
    AnsiString FormResource() const override { return ":/shell/Cyberunt.form"; }
    void BindComponents() override;

    void FormClose(TObject* Sender, TCloseAction& Action);
    void OKButtonClick(TObject* Sender);
    void Edit1Click(TObject* Sender);

    TImage* Image1 = nullptr;
    TBitBtn* OKButton = nullptr;
    TEdit* Edit1 = nullptr;
    TPanel* Panel1 = nullptr;
};

extern TCyber* Cyber;
