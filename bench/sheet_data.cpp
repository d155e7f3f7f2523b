// What the product sheets read from the catalogue, without laying out or drawing a page:
// one pass over 1,000 products reading every text the sheet prints and, in the rows that
// say so, each product's photo, as one generation does. Pages per second here are records
// per second of the sheet's data alone.
#include "data/dataset.h"
#include "records/catalogue.h"
#include "reports/sheetdata.h"

#include <benchmark/benchmark.h>

#include "support/bench_catalogue.h"
#include "support/bench_support.h"

#include <map>
#include <memory>

namespace {

// The fields the sheet's data-bound texts name, in the order they print.
constexpr const char* kProductTexts[] = {
    "Referencia", "Descricao", "Referencia", "CodBarras", "ConteudoTexto", "DimensoesProduto",
    "QuantidadeTexto", "PesoMasterTexto", "DimensoesMaster", "CustoUnidadeTexto", "CustoMasterTexto",
    "IPITexto", "Proveniencia", "Marca", "Cores", "Obs"};
constexpr const char* kCompanyTexts[] = {"Nome", "EnderecoCompleto", "TelefoneFax", "EmailHomepage",
                                         "CNPJ", "IE"};

TBenchCatalogue& Catalogue(int count)
{
    static std::map<int, std::unique_ptr<TBenchCatalogue>> catalogues;
    auto& c = catalogues[count];
    if (!c)
        c = std::make_unique<TBenchCatalogue>(count);
    return *c;
}

void Pass(benchmark::State& state, bool texts, bool photos)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)));
    auto products = cat.store->PrintedProducts();
    auto company = cat.store->Company();
    TProductSheetDataSet sheet(products.get());
    TCompanyDataSet companyData(company.get());
    sheet.SetBeforeFirst([&companyData] { companyData.First(); });
    std::size_t bytes = 0;
    int records = 0;
    for (auto _ : state) {
        records = 0;
        for (sheet.First(); !sheet.Eof(); sheet.Next()) {
            ++records;
            if (texts) {
                for (const char* name : kProductTexts)
                    bytes += sheet.FieldText(name).size();
                for (const char* name : kCompanyTexts)
                    bytes += companyData.FieldText(name).size();
            }
            if (photos)
                bytes += sheet.FieldBytes("Foto").size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["records"] = records;
    state.counters["records_per_second"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakResidentMB();
}

void BM_SheetTexts(benchmark::State& state) { Pass(state, true, false); }
void BM_SheetPhotos(benchmark::State& state) { Pass(state, false, true); }
void BM_SheetTextsAndPhotos(benchmark::State& state) { Pass(state, true, true); }

}  // namespace

BENCHMARK(BM_SheetTexts)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetPhotos)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetTextsAndPhotos)->Arg(1000)->Unit(benchmark::kMillisecond);
