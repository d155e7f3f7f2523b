#include "reports/reportforms.h"

#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"

void CreateReportForms(TComponent* owner, TCatalogue* store)
{
    auto* sheet = new TRptFichaProd(owner);
    sheet->SetCatalogue(store);
    auto* letterhead = new TRptTimbrado(owner);
    letterhead->SetCatalogue(store);
}
