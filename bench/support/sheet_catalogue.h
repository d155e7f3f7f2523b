#pragma once
// The product sheets of a benchmark catalogue (support/bench_catalogue.h) and the report
// forms made once.
#include "base/component.h"
#include "records/catalogue.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "xpexport/settings.h"
#include "support/bench_catalogue.h"

#include <map>
#include <memory>
#include <utility>

namespace bench {

using ::Photo;
using ::TBenchCatalogue;

// The report forms, created once as the application creates them.
inline TRptFichaProd& Sheet()
{
    static std::unique_ptr<TComponent> owner;
    if (!owner) {
        XpExportStart();
        owner = std::make_unique<TComponent>(nullptr);
        CreateReportForms(owner.get(), nullptr);
        RptFichaProd->RlFichaProd->SetShowProgress(false);
    }
    return *RptFichaProd;
}

// One catalogue of each size, with or without photos, made the first time it is asked for.
inline TBenchCatalogue& Catalogue(int count, bool photos = true)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TBenchCatalogue>> catalogues;
    auto& c = catalogues[{count, photos}];
    if (!c)
        c = std::make_unique<TBenchCatalogue>(count, photos);
    return *c;
}

}  // namespace bench
