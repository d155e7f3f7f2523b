#include "reports/rpttimbradount.h"

#include "base/errors.h"
#include "records/catalogue.h"
#include "report/printables.h"
#include "reports/sheetdata.h"

TRptTimbrado* RptTimbrado = nullptr;

namespace {

constexpr const char* kCompanyTexts[] = {"RlDBText1", "RlDBText2", "RlDBText3", "RlDBText4", "RlDBText5"};

}  // namespace

TRptTimbrado::TRptTimbrado(TComponent* owner) : TComponent(owner) {}

void TRptTimbrado::BindComponents()
{
    RlTimbrado = RequireComponent<TRlReport>(this, "RlTimbrado");
    TitleBand1 = RequireComponent<TRlBand>(this, "TitleBand1");
    DetailBand1 = RequireComponent<TRlBand>(this, "DetailBand1");
    RlBand1 = RequireComponent<TRlBand>(this, "RlBand1");
    for (const char* name : kCompanyTexts)
        RequireComponent<TRlDBText>(this, name);
}

TRptTimbrado::~TRptTimbrado()
{
    DestroyComponents();
    if (RptTimbrado == this)
        RptTimbrado = nullptr;
}

void TRptTimbrado::SetCatalogue(TCatalogue* store)
{
    RlTimbrado->SetDataSet(nullptr);
    for (const char* name : kCompanyTexts)
        RequireComponent<TRlDBText>(this, name)->SetDataSet(nullptr);
    companyCursor_.reset();
    companyData_.reset();
    company_.reset();
    store_ = store;
    if (!store_)
        return;
    company_ = store_->Company();
    // The company record is the report's one record, so the letterhead prints one page
    // and each generation reads the record again. The printables read it through a second
    // view that stays on the record: the footer prints after the cursor has passed it.
    companyCursor_ = std::make_unique<TCompanyDataSet>(company_.get());
    companyData_ = std::make_unique<TCompanyDataSet>(company_.get());
    RlTimbrado->SetDataSet(companyCursor_.get());
    for (const char* name : kCompanyTexts)
        RequireComponent<TRlDBText>(this, name)->SetDataSet(companyData_.get());
}
