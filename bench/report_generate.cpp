// Generating report pages into the page store: pages per second and peak memory for
// reports of 1, 100 and 10,000 records, as a list (many records per page) and as sheets
// (one record per page).
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_dataset.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "support/bench_support.h"

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Times TRlReport::Prepare on records held in memory, so neither a database nor an export enters
// the figures. TBenchReport fills the data set and lays out the bands for one of two layouts, and
// Generate prepares the report repeatedly and reads the page count from its printer. The list
// layout has a low detail band that repeats down the page, while the sheet layout has a tall one
// that forces a new page.
struct TBenchReport {
    // Owner passed to the data set, the report and all bands and controls made with new below;
    // nothing here deletes them directly. As the first member it is destroyed last.
    TComponent root{nullptr};
    TRlMemoryDataSet* data = nullptr;
    TRlReport* report = nullptr;

    TBenchReport(int records, bool sheets)
    {
        data = new TRlMemoryDataSet({"Referencia", "Descricao", "Marca"}, &root);
        for (int i = 1; i <= records; ++i)
            data->AppendRecord({"REF" + std::to_string(i), "Produto de teste número " + std::to_string(i), "Marca"});
        report = new TRlReport(&root);
        report->SetReportTitle("Bench");
        report->SetDataSet(data);
        report->SetShowProgress(false);
        report->Page().SetLeftMargin(12.7L);
        report->Page().SetRightMargin(12.7L);
        report->Page().SetTopMargin(12.7L);
        report->Page().SetBottomMargin(12.7L);

        // Bands are attached to the report in the order of the calls below: header, footer,
        // detail.
        auto band = [&](TRlBandType type, long double height) {
            auto* b = new TRlBand(&root);
            b->SetBandType(type);
            b->SetHeight(height);
            b->SetParent(report);
            return b;
        };
        auto label = [&](TRlBand* b, const AnsiString& caption, TRlBounds r, TAlignment a) {
            auto* l = new TRlLabel(&root);
            l->SetCaption(caption);
            l->SetSize(r);
            l->SetAlignment(a);
            l->SetParent(b);
        };
        auto field = [&](TRlBand* b, const AnsiString& name, TRlBounds r) {
            auto* t = new TRlDBText(&root);
            t->SetDataField(name);
            t->SetSize(r);
            t->SetParent(b);
        };

        TRlBand* header = band(rbPageHeader, 108.5L);
        label(header, "Ficha de Produto", {621.8L, 26.5L, 600.6L, 87.3L}, taLeftJustify);
        TRlBand* footer = band(rbPageFooter, 381);
        label(footer, "Representante", {7.9L, 2.6L, 246.1L, 45}, taLeftJustify);
        label(footer, "by mercalis", {1587.5L, 333.4L, 248.7L, 45}, taRightJustify);
        if (sheets) {
            TRlBand* detail = band(rbDetail, 2222.5L);
            detail->SetForceNewPage(true);
            // Captions step down by 55 from 47.6, so the last starts at 817.6, well inside the
            // band. The two fields sit at 47.6 and 102.6, level with the first two captions.
            for (int i = 0; i < 15; ++i)
                label(detail, "Caption " + std::to_string(i) + ":", {60.9L, 47.6L + i * 55, 600, 60.9L},
                      taLeftJustify);
            field(detail, "Referencia", {700, 47.6L, 600, 60.9L});
            field(detail, "Descricao", {700, 102.6L, 1000, 60.9L});
        } else {
            // At 50 high, many records fit on a page. The fields span 0 to 300, 320 to 1320 and
            // 1400 to 1800, so they do not overlap.
            TRlBand* detail = band(rbDetail, 50);
            field(detail, "Referencia", {0, 0, 300, 45});
            field(detail, "Descricao", {320, 0, 1000, 45});
            field(detail, "Marca", {1400, 0, 400, 45});
        }
    }
};

void Generate(benchmark::State& state, bool sheets)
{
    const int records = int(state.range(0));
    // Built outside the loop, so filling the data set and laying out the bands are not timed.
    TBenchReport r(records, sheets);
    int pages = 0;
    for (auto _ : state) {
        r.report->Prepare();
        // Overwritten rather than added up, because the rate counter below multiplies by the
        // iterations itself: 100 pages in 4 iterations over 2 s give 200 per second.
        pages = r.report->Printer()->PageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    // This is the process's peak and never falls, so a small report run after a large one still
    // shows the large one's figure.
    state.counters["peak_rss_MB"] = PeakResidentMB();
}

void BM_GenerateList(benchmark::State& state) { Generate(state, false); }
void BM_GenerateSheets(benchmark::State& state) { Generate(state, true); }

}  // namespace

// Sizes rise within each layout, so a list's peak is not hidden by a larger list before it; the
// sheets follow the longest list and start from its peak.
BENCHMARK(BM_GenerateList)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateSheets)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
