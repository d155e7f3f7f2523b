#pragma once
// The letterhead report form: a form that is never shown, holding the report RlTimbrado,
// an A4 page with two blue rules; the title band carries the company's name and the
// footer its address, telephone, e-mail, web page and registration numbers.
#include "base/component.h"
#include "report/band.h"
#include "report/report.h"
#include "ui/forms/creation.h"

#include <memory>

class TCatalogue;
class TCompanyDataSet;
class TDataSet;

class TRptTimbrado : public TComponent, public IFormCreation {
public:
    static constexpr const char* kFormResource = ":/reports/rpttimbradount.form";
    // The colour of both rules (red 28, green 106, blue 253).
    static constexpr TColor kRuleColor = 16607772;

    // Made by Application().CreateForm(RptTimbrado, owner).
    explicit TRptTimbrado(TComponent* owner);
    AnsiString FormResource() const override { return kFormResource; }
    void BindComponents() override;
    ~TRptTimbrado() override;

    AnsiString ClassName() const override { return "TRptTimbrado"; }

    // Attaches the catalogue whose company record the letterhead prints; null detaches
    // it (the page then holds the two rules only). The store must outlive it.
    void SetCatalogue(TCatalogue* store);
    TCatalogue* Catalogue() const { return store_; }

    TRlReport* RlTimbrado = nullptr;
    TRlBand* TitleBand1 = nullptr;
    TRlBand* DetailBand1 = nullptr;
    TRlBand* RlBand1 = nullptr;

private:
    TCatalogue* store_ = nullptr;
    std::unique_ptr<TDataSet> company_;
    std::unique_ptr<TCompanyDataSet> companyCursor_;
    std::unique_ptr<TCompanyDataSet> companyData_;
};

extern TRptTimbrado* RptTimbrado;
