/*
 * Ties the class names a form uses to the C++ types, so a control in this group needs its line
 * here to be registered.
 */
#include "dbctrls/dbctrls_classes.h"

#include "base/component.h"
#include "dbctrls/dbcheckbox.h"
#include "dbctrls/dbctrlgrid.h"
#include "dbctrls/dbedit.h"
#include "dbctrls/dbimage.h"
#include "dbctrls/dbtext.h"

void RegisterDbCtrlsClasses()
{
    RegisterComponentClass<TDBEdit>("TDBEdit");
    RegisterComponentClass<TDBImage>("TDBImage");
    RegisterComponentClass<TDBText>("TDBText");
    RegisterComponentClass<TDBCheckBox>("TDBCheckBox");
    RegisterComponentClass<TDBCtrlGrid>("TDBCtrlGrid");
}
