/*
 * Pairs each component class with the name by which form descriptions refer to it, so that the
 * form reader can create it.
 */
#include "ui/app/ui_classes.h"

#include "ui/actions/actions.h"
#include "ui/actions/menus.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/cursors.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/filedialogs.h"
#include "ui/controls/imagelist.h"
#include "ui/controls/stdctrls.h"

// Must run before the first CreateForm that reads a description using these classes, since
// creation reads the description at once. A new component class needs its own line here, with the
// name spelled as the descriptions spell it.
void RegisterUiClasses()
{
    // Cursor names are property values, not classes, so they have their own registration.
    RegisterCursorIdents();
    RegisterComponentClass<TLabel>("TLabel");
    RegisterComponentClass<TEdit>("TEdit");
    RegisterComponentClass<TButton>("TButton");
    RegisterComponentClass<TBitBtn>("TBitBtn");
    RegisterComponentClass<TPanel>("TPanel");
    RegisterComponentClass<TGroupBox>("TGroupBox");
    RegisterComponentClass<TBevel>("TBevel");
    RegisterComponentClass<TImage>("TImage");
    RegisterComponentClass<TToolBar>("TToolBar");
    RegisterComponentClass<TToolButton>("TToolButton");
    RegisterComponentClass<TControlBar>("TControlBar");
    RegisterComponentClass<TStatusBar>("TStatusBar");
    RegisterComponentClass<TProgressBar>("TProgressBar");
    RegisterComponentClass<TMainMenu>("TMainMenu");
    RegisterComponentClass<TPopupMenu>("TPopupMenu");
    RegisterComponentClass<TMenuItem>("TMenuItem");
    RegisterComponentClass<TImageList>("TImageList");
    RegisterComponentClass<TActionList>("TActionList");
    RegisterComponentClass<TAction>("TAction");
    RegisterComponentClass<TOpenDialog>("TOpenDialog");
    RegisterComponentClass<TSaveDialog>("TSaveDialog");
    RegisterComponentClass<TOpenPictureDialog>("TOpenPictureDialog");
}
