/*
 * Wires a small window whose edit box shows the maker's host and opens its page when clicked. The
 * handlers are published by name in the constructor, and the controls are bound afterwards.
 */
#include "shell/Cyberunt.h"

#include "shell/maker.h"
#include "ui/app/registry.h"
#include "ui/services/desktop.h"

TCyber* Cyber = nullptr;

TCyber::TCyber(TComponent* owner) : TForm(owner)
{
    PublishMethod("FormClose", &TCyber::FormClose);
    PublishMethod("OKButtonClick", &TCyber::OKButtonClick);
    PublishMethod("Edit1Click", &TCyber::Edit1Click);
}

void TCyber::BindComponents()
{
    Image1 = RequireComponent<TImage>(this, "Image1");
    OKButton = RequireComponent<TBitBtn>(this, "OKButton");
    Edit1 = RequireComponent<TEdit>(this, "Edit1");
    Panel1 = RequireComponent<TPanel>(this, "Panel1");
    // Needs the pointer bound above; the address comes from MakerHost(), not from the form's
    // resource.
    Edit1->SetText(MakerHost());
    Edit1->Widget()->setAccessibleName(AnsiToQString(MakerHost()));
}

void TCyber::FormClose(TObject*, TCloseAction& Action)
{
    // The about window opens this one under the same jaCyber, so the two must agree.
    CloseChild(jaCyber, Action);
}

void TCyber::OKButtonClick(TObject*)
{
    Close();
}

void TCyber::Edit1Click(TObject*)
{
    // The page of the address, never the box's text; whether a browser opened is not asked.
    WebService().OpenUrl(MakerPageUrl());
}
