/*
 * Feeds the product sheet from a catalogue and gathers what could not be printed. BindComponents
 * must run before SetCatalogue, since Attach uses the component pointers it sets. Attach builds
 * two chains, products under sheet_ and the company record under companyData_, and hands these
 * adapters to the report and the footer texts. Photo errors come back through PhotoFailed into
 * sheet_, from where Problems and ProblemsMessage read them.
 */
#include "reports/rptfichaprodunt.h"

#include "base/errors.h"
#include "records/catalogue.h"
#include "reports/sheetdata.h"
#include "rlexport/csv_filter.h"
#include "rlexport/text_filter.h"
#include "xpctrls/xpctrls.h"
#include "xpexport/filters_component.h"
#include "xpexport/settings.h"

TRptFichaProd* RptFichaProd = nullptr;

namespace {

// The company fields of the footer; the other data-bound printables read the products.
constexpr const char* kFooterTexts[] = {"RlDBText5", "RlDBText18", "RlDBText19", "RlDBText20",
                                        "RlDBText21", "RlDBText22"};

}  // namespace

AnsiString WebDomain(const AnsiString& address)
{
    AnsiString host = address;
    if (const auto scheme = host.find("://"); scheme != AnsiString::npos)
        host.erase(0, scheme + 3);
    if (const auto path = host.find_first_of("/?#"); path != AnsiString::npos)
        host.erase(path);
    if (host.size() > 4 && AnsiSameText(host.substr(0, 4), "www."))
        host.erase(0, 4);
    return host;
}

void TRptFichaProd::DefineProperties(TPublisher<TRptFichaProd>& p)
{
    using C = TRptFichaProd;
    p.Event("OnClose", &C::OnClose, &C::SetOnClose);
}

TRptFichaProd::TRptFichaProd(TComponent* owner) : TComponent(owner)
{
    PublishMethod("FormClose", &TRptFichaProd::FormClose);
}

void TRptFichaProd::BindComponents()
{
    RlFichaProd = RequireComponent<TRlReport>(this, "RlFichaProd");
    PageHeaderBand1 = RequireComponent<TRlBand>(this, "PageHeaderBand1");
    DetailBand1 = RequireComponent<TRlBand>(this, "DetailBand1");
    RodapeEmpresa = RequireComponent<TRlBand>(this, "RodapeEmpresa");
    RlLabel28 = RequireComponent<TRlLabel>(this, "RlLabel28");
    XpDBImage1 = RequireComponent<TXpDBImage>(this, "XpDBImage1");
    RlTextFilter1 = RequireComponent<TRlTextFilter>(this, "RlTextFilter1");
    RlCSVFilter1 = RequireComponent<TRlCSVFilter>(this, "RlCSVFilter1");
    Filtros = RequireComponent<TXpFilters>(this, "Filtros");
    // The results are dropped because Attach looks these texts up by name again.
    for (const char* name : kFooterTexts)
        RequireComponent<TRlDBText>(this, name);
    ApplyWebAddress();
}

TRptFichaProd::~TRptFichaProd()
{
    // The printables refer to the adapters, which the members below free.
    DestroyComponents();
    // The global may refer to another instance, and is then left as it is.
    if (RptFichaProd == this)
        RptFichaProd = nullptr;
}

void TRptFichaProd::FormClose(TObject*) {}

// The maker's addresses are the project's own, stored once in the export pack.
void TRptFichaProd::ApplyWebAddress()
{
    const AnsiString address = kXpWebAddress;
    // Appends to the caption from the form description, so a second call would add the domain
    // twice.
    RlLabel28->SetCaption(RlLabel28->Caption() + WebDomain(address));
    Filtros->HTML()->SetAuthor("Kalvenor - " + address);
    Filtros->PDF()->SetCreator("Kalvenor (" + address + ")");
}

void TRptFichaProd::SetCatalogue(TCatalogue* store)
{
    store_ = store;
    Attach();
}

void TRptFichaProd::SetOnlyMarked(bool onlyMarked)
{
    // Kept even with no products attached, as Attach reads it to choose the product set.
    onlyMarked_ = onlyMarked;
    if (!products_)
        return;
    if (onlyMarked_)
        products_->SetFilter("Imprimir", "True");
    else
        products_->ClearFilter();
}

void TRptFichaProd::Attach()
{
    // Unbind first: nothing may refer to the data sets about to be freed.
    RlFichaProd->SetDataSet(nullptr);
    XpDBImage1->SetOnPictureError(nullptr);
    for (const char* name : kFooterTexts)
        RequireComponent<TRlDBText>(this, name)->SetDataSet(nullptr);
    // The adapters go before the data sets they were built on, since they were given raw pointers
    // to them.
    sheet_.reset();
    companyData_.reset();
    products_.reset();
    company_.reset();
    if (!store_)
        return;

    // A setting made before the attachment is honoured here; later changes go through the filter
    // that SetOnlyMarked puts on this same data set.
    products_ = onlyMarked_ ? store_->PrintedProducts() : store_->Products();
    company_ = store_->Company();
    sheet_ = std::make_unique<TProductSheetDataSet>(products_.get());
    companyData_ = std::make_unique<TCompanyDataSet>(company_.get());
    // Each generation reads the company record again with the products.
    sheet_->SetBeforeFirst([data = companyData_.get()] { data->First(); });
    RlFichaProd->SetDataSet(sheet_.get());
    // One unreadable photo prints as no photo; the sheet tells the user at the end.
    XpDBImage1->SetOnPictureError(TRlDBImage::TPictureErrorEvent::Bind(this, &TRptFichaProd::PhotoFailed));
    for (const char* name : kFooterTexts)
        RequireComponent<TRlDBText>(this, name)->SetDataSet(companyData_.get());
}

void TRptFichaProd::PhotoFailed(TRlDBImage*, const AnsiString& reason)
{
    if (sheet_)
        sheet_->PhotoFailed(reason);
}

const std::vector<TSheetProblem>& TRptFichaProd::Problems() const
{
    // Static, so the returned reference stays valid when there is no sheet. Otherwise the list is
    // the sheet's own, and the next SetCatalogue frees that sheet.
    static const std::vector<TSheetProblem> kNone;
    return sheet_ ? sheet_->Problems() : kNone;
}

AnsiString TRptFichaProd::ProblemsMessage() const
{
    const std::vector<TSheetProblem>& problems = Problems();
    AnsiString values, photos, references;
    for (const TSheetProblem& p : problems) {
        // Each message starts its own line under its heading. References are joined separately, so
        // failed photos of "A1" and "B2" give "A1, B2".
        AnsiString& list = p.Photo ? photos : values;
        list += "\r\n" + p.Message;
        if (p.Photo)
            references += (references.empty() ? "" : ", ") + p.Referencia;
    }
    AnsiString out;
    if (!values.empty())
        out += Utf8ToAnsi("Estes valores não puderam ser lidos e saíram vazios nas fichas:") + values;
    if (!photos.empty()) {
        if (!out.empty())
            out += "\r\n\r\n";
        out += Utf8ToAnsi("As fotos destes produtos não puderam ser lidas e as fichas saíram sem foto: ") +
               references + "." + photos;
    }
    return out;
}
