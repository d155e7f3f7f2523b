#include "reports/reportforms.h"

#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "startup/startup.h"
#include "ui/app/application.h"

void CreateReportForms(TComponent* owner, TCatalogue* store)
{
    // The report forms are the program's first to name report classes.
    RegisterFormClasses();
    Application().CreateForm(RptFichaProd, owner);
    RptFichaProd->SetCatalogue(store);
    Application().CreateForm(RptTimbrado, owner);
    RptTimbrado->SetCatalogue(store);
}
