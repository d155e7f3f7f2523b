/*
 * Runs the start-up steps in a fixed order: form classes are registered first, and the application
 * object is initialized only after the export and preview modules.
 */
#include "shell/app_startup.h"

#include "dbctrls/dbctrls_classes.h"
#include "startup/startup.h"
#include "ui/app/application.h"
#include "ui/app/ui_classes.h"
#include "ui/preview.h"
#include "xpexport/settings.h"

void RegisterApplicationClasses()
{
    RegisterFormClasses();
    RegisterUiClasses();
    RegisterDbCtrlsClasses();
}

void StartApplication()
{
    RegisterApplicationClasses();
    XpExportStart();
    InstallRelatoWindows();
    Application().Initialize();
    Application().SetTitle("Mercalis");
}
