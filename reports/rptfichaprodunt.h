#pragma once
// The product-sheet report form: a form that is never shown, holding the report
// RlFichaProd (one product per A4 page: title and reference, fifteen captions with the
// product's values, the photo, and a footer with the company's data) and the program's
// export components. Creating it loads its form description, which registers the text
// and CSV writers and applies the export settings of the whole program.
#include "base/component.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/report.h"
#include "reports/sheetdata.h"
#include "ui/forms/creation.h"

#include <memory>
#include <vector>

class TCatalogue;
class TCompanyDataSet;
class TDataSet;
class TRlCSVFilter;
class TRlTextFilter;
class TRlDBImage;
class TXpDBImage;
class TXpFilters;

class TRptFichaProd : public TComponent, public IFormCreation {
public:
    // The form description compiled into the program.
    static constexpr const char* kFormResource = ":/reports/rptfichaprodunt.form";

    // Made by Application().CreateForm(RptFichaProd, owner), which reads the form
    // description (an EParserError or EReadError names what is wrong with it).
    explicit TRptFichaProd(TComponent* owner);
    AnsiString FormResource() const override { return kFormResource; }
    // Finds the report's components and puts the maker's web address into the sheet.
    void BindComponents() override;
    ~TRptFichaProd() override;

    AnsiString ClassName() const override { return "TRptFichaProd"; }
    const TPropertyList& Published() const override
    {
        return PublishedTable<TRptFichaProd>(TComponent::Published());
    }
    static void DefineProperties(TPublisher<TRptFichaProd>& p);

    // The form's close handler: the form is never shown, so there is nothing to do.
    void FormClose(TObject* Sender);
    const TNotifyEvent& OnClose() const { return onClose_; }
    void SetOnClose(TNotifyEvent e) { onClose_ = std::move(e); }

    // Attaches the catalogue whose products the sheet prints (ordered by reference) and
    // whose company record fills the footer; null detaches it, and the sheet prints its
    // one empty page. The store must outlive the attachment.
    void SetCatalogue(TCatalogue* store);
    TCatalogue* Catalogue() const { return store_; }
    // True: only the products whose print flag Imprimir is "True" (the report-generation
    // window's selection); False: every product. Takes effect at the next generation.
    void SetOnlyMarked(bool onlyMarked);
    bool OnlyMarked() const { return onlyMarked_; }
    // The sheet's data: null while no catalogue is attached.
    TProductSheetDataSet* SheetData() const { return sheet_.get(); }
    // What the last generation could not print: values that do not read as their field
    // (printed empty) and photos that could not be read (printed as no photo). Every
    // sheet still printed.
    const std::vector<TSheetProblem>& Problems() const;
    // The same as one text for a message box, in the report's single-byte text, CR LF
    // between lines; empty when there is nothing to tell.
    AnsiString ProblemsMessage() const;

    // The form's components, found by name once the description is loaded.
    TRlReport* RlFichaProd = nullptr;
    TRlBand* PageHeaderBand1 = nullptr;
    TRlBand* DetailBand1 = nullptr;
    TRlBand* RodapeEmpresa = nullptr;
    TRlLabel* RlLabel28 = nullptr;
    TXpDBImage* XpDBImage1 = nullptr;
    TRlTextFilter* RlTextFilter1 = nullptr;
    TRlCSVFilter* RlCSVFilter1 = nullptr;
    TXpFilters* Filtros = nullptr;

private:
    void ApplyWebAddress();
    void Attach();
    void PhotoFailed(TRlDBImage* image, const AnsiString& reason);

    TNotifyEvent onClose_;
    TCatalogue* store_ = nullptr;
    bool onlyMarked_ = false;
    std::unique_ptr<TDataSet> products_;
    std::unique_ptr<TDataSet> company_;
    std::unique_ptr<TProductSheetDataSet> sheet_;
    std::unique_ptr<TCompanyDataSet> companyData_;
};

// The global form reference: set while the form exists.
extern TRptFichaProd* RptFichaProd;

// The maker's web domain taken from a web address: "https://www.x.example/a" gives
// "x.example".
AnsiString WebDomain(const AnsiString& address);
