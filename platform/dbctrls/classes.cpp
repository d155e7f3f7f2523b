#include "dbctrls/classes.h"

#include "base/component.h"
#include "dbctrls/dbedit.h"
#include "dbctrls/dbimage.h"

void RegisterDbCtrlsClasses()
{
    RegisterComponentClass<TDBEdit>("TDBEdit");
    RegisterComponentClass<TDBImage>("TDBImage");
}
