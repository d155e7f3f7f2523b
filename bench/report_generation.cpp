// The report-generation window's work on a catalogue: opening the window over 100 and
// 10,000 products, "Selecionar Tudo" over 10,000 (the store alone, and the window's button
// with its grid showing the flags), one check-box click saved at once, and the marked sheets exported as one PDF (1,000 products with photos: pages per
// second and peak memory; run that size alone to read its peak,
// --benchmark_filter='BM_ExportMarkedSheets').
#include "base/component.h"
#include "data/dataset.h"
#include "dbctrls/checkvalues.h"
#include "records/catalogue.h"
#include "reports/markedsheets.h"
#include "reports/gerarptunt.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"
#include "xpexport/settings.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "support/sheet_catalogue.h"
#include "support/bench_support.h"

#include <map>
#include <memory>

namespace {

using bench::Catalogue;
using bench::Sheet;

// One press of "Selecionar Tudo" or "Limpar Tudo" in turn, and the grid's data set
// reading the records again to show it.
void BM_SelectAll(benchmark::State& state)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)), false);
    auto grid = cat.store->Products();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        cat.store->SetAllPrintFlags(on);
        benchmark::DoNotOptimize(grid->RefreshIfChanged());
    }
    state.counters["products_per_second"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// A click on one product's check box: saved at once, the grid's records read again.
void BM_ToggleOne(benchmark::State& state)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)), false);
    auto grid = cat.store->Products();
    const TDBCheckValues values;
    int recNo = 0;
    for (auto _ : state) {
        recNo = recNo % int(state.range(0)) + 1;
        benchmark::DoNotOptimize(ToggleAndPost(*grid, recNo, "Imprimir", values));
    }
}

class TCountingProgress : public IMarkedSheetsProgress {
public:
    void Exported(int done, int) override { steps += done > 0; }
    int steps = 0;
};

void BM_ExportMarkedSheets(benchmark::State& state)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)), true);
    cat.store->SetAllPrintFlags(true);
    TRptFichaProd& sheet = Sheet();
    sheet.SetCatalogue(cat.store.get());
    const FilePath pdf = cat.dir.filePath("produto.pdf").toStdString();
    int pages = 0;
    for (auto _ : state) {
        TCountingProgress progress;
        const TMarkedSheetsResult result = ExportMarkedSheets(sheet, pdf, &progress);
        if (result.Outcome != TMarkedSheetsOutcome::Written)
            state.SkipWithError("the export failed");
        pages = progress.steps;
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakResidentMB();
    sheet.SetCatalogue(nullptr);
}

// An MDI frame for the window to live in, made once.
void MainFrame()
{
    static TForm* main = nullptr;
    if (main)
        return;
    Application().Initialize();
    main = new TForm(Application().Root());
    main->SetFormStyle(fsMDIForm);
    main->SetBounds(0, 0, 716, 544);
    Application().SetMainForm(main);
    main->Show();
}

void RunPosted()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Opening the window (created, its grid filled and painted) and closing it again.
void BM_OpenWindow(benchmark::State& state)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)), false);
    MainFrame();
    SetCurrentCatalogue(cat.store.get());
    for (auto _ : state) {
        OpenOrShow(jaGeraRpt, GeraRpt);
        GeraRpt->Widget()->repaint();
        state.PauseTiming();
        GeraRpt->Close();
        RunPosted();
        state.ResumeTiming();
    }
    SetCurrentCatalogue(nullptr);
}

// The window's "Selecionar Tudo" and "Limpar Tudo" in turn, the grid showing the flags.
void BM_WindowSelectAll(benchmark::State& state)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)), false);
    MainFrame();
    SetCurrentCatalogue(cat.store.get());
    OpenOrShow(jaGeraRpt, GeraRpt);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        (on ? GeraRpt->ButSelTudo : GeraRpt->ButLimparTudo)->Click();
    }
    state.counters["products_per_second"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    GeraRpt->Close();
    RunPosted();
    SetCurrentCatalogue(nullptr);
}

}  // namespace

BENCHMARK(BM_OpenWindow)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowSelectAll)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectAll)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToggleOne)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportMarkedSheets)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
