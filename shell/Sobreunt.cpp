#include "shell/Sobreunt.h"

#include "shell/Cyberunt.h"
#include "shell/maker.h"
#include "shell/princunt.h"
#include "ui/app/registry.h"

TSobre* Sobre = nullptr;

TSobre::TSobre(TComponent* owner) : TForm(owner)
{
    PublishMethod("FormCreate", &TSobre::FormCreate);
    PublishMethod("FormClose", &TSobre::FormClose);
    PublishMethod("Image3Click", &TSobre::Image3Click);
    PublishMethod("OKButtonClick", &TSobre::OKButtonClick);
}

void TSobre::BindComponents()
{
    Panel1 = RequireComponent<TPanel>(this, "Panel1");
    ProductName = RequireComponent<TLabel>(this, "ProductName");
    LabelEndereco = RequireComponent<TLabel>(this, "LabelEndereco");
    Image3 = RequireComponent<TImage>(this, "Image3");
    OKButton = RequireComponent<TBitBtn>(this, "OKButton");
    LabelEndereco->SetCaption(MakerHost());
}

void TSobre::FormCreate(TObject*)
{
    // At the top of the frame's client area, centred on the main window's width; C++
    // division truncates toward zero, so a narrow main window gives a negative left.
    const TForm* main = Princ ? static_cast<TForm*>(Princ) : Application().MainForm();
    Sobre->SetTop(0);
    Sobre->SetLeft((main->Width() - Sobre->Width()) / 2);
}

void TSobre::FormClose(TObject*, TCloseAction& Action)
{
    CloseChild(jaSobre, Action);
}

void TSobre::Image3Click(TObject*)
{
    OpenOrShow(jaCyber, Cyber);
}

void TSobre::OKButtonClick(TObject*)
{
    Close();
}
