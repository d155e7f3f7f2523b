/*
 * Creates the two report forms, each given its catalogue only once CreateForm has set the global
 * pointer.
 */
#include "reports/reportforms.h"

#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "ui/app/application.h"

void CreateReportForms(TComponent* owner, TCatalogue* store)
{
    Application().CreateForm(RptFichaProd, owner);
    RptFichaProd->SetCatalogue(store);
    Application().CreateForm(RptTimbrado, owner);
    RptTimbrado->SetCatalogue(store);
}
