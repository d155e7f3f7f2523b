// What one record window saves is what the product sheets print next: the report forms,
// made once at start-up, read the catalogue again for each generation.
#include "window_fixture.h"

#include "dbctrls/dbedit.h"
#include "graphics/metafile.h"
#include "records/empresaunt.h"
#include "records/produnt.h"
#include "report/printer.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/stdctrls.h"
#include "xpexport/settings.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Saves a company number and a product description through their windows and looks for both in the
// text of a generated product sheet. The report forms are created once, before the windows open,
// and used for both generations. SheetTexts prepares the report anew at each call, so the second
// call can only find the new values if the forms read the catalogue again.
class SavedEverywhereTest : public WindowTest {
protected:
    std::vector<std::string> SheetTexts()
    {
        TRlReport& r = *RptFichaProd->RlFichaProd;
        r.Prepare();
        std::vector<std::string> texts;
        // Looks at page 1 only and skips records that are not text, such as lines.
        for (const auto& rec : r.Printer()->PageMetafile(1)->Records())
            if (auto* t = std::get_if<TMetaText>(&rec))
                texts.push_back(AnsiToUtf8(t->Text));
        return texts;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& s)
    {
        return std::find(texts.begin(), texts.end(), s) != texts.end();
    }
    void Type(TDBEdit* e, const QString& text)
    {
        e->LineEdit()->setFocus();
        // Selecting everything first makes the typed text replace the old value instead of joining
        // it.
        e->LineEdit()->selectAll();
        TypeKeys(e->LineEdit(), text);
    }
};

TEST_F(SavedEverywhereTest, TheSheetsPrintWhatTheWindowsSaved)
{
    AddProduct({{"Referencia", "A-1"}, {"Descricao", "Caneca"}, {"Imprimir", "True"}});
    XpExportStop();
    XpExportStart();
    // Declared in the test body, so it goes before TearDown closes the catalogue.
    TComponent reports(nullptr);
    CreateReportForms(&reports, store.get());
    RptFichaProd->RlFichaProd->SetShowProgress(false);
    // Baseline: the old description prints before any window has changed it.
    EXPECT_TRUE(Has(SheetTexts(), "Caneca"));

    OpenOrShow(jaEmpresa, CadEmpresa);
    Type(CadEmpresa->EditCNPJ, "98.765.432/0001-10");
    CadEmpresa->ButOK->Click();
    OpenOrShow(jaProdutos, CadProdutos);
    CadProdutos->ToolButton5->Click();
    Type(CadProdutos->EditDesc, QString::fromUtf8("Caneca esmaltada"));
    CadProdutos->ToolButton10->Click();
    Settle();

    const auto texts = SheetTexts();
    EXPECT_TRUE(Has(texts, "Caneca esmaltada"));
    EXPECT_TRUE(Has(texts, "98.765.432/0001-10"));
}

}  // namespace
