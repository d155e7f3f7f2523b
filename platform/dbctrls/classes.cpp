/*
 * Ties each control's class name to its type; a further control needs its own line here.
 */
#include "dbctrls/classes.h"

#include "base/component.h"
#include "dbctrls/dbcheckbox.h"
#include "dbctrls/dbctrlgrid.h"
#include "dbctrls/dbtext.h"

void RegisterDbCtrlsClasses()
{
    RegisterComponentClass<TDBText>("TDBText");
    RegisterComponentClass<TDBCheckBox>("TDBCheckBox");
    RegisterComponentClass<TDBCtrlGrid>("TDBCtrlGrid");
}
