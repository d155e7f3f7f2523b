// Product sheets whose texts are far longer than their boxes, beside the same catalogue
// with ordinary texts: 20 products, 3 of them with a 200,000-character Descricao, saved as
// PDF and as plain text. Only what fits a box is laid out, so the long catalogue should
// take about the time of the ordinary one (long_over_ordinary near 1).
#include "base/component.h"
#include "base/messages.h"
#include "records/catalogue.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_export_filter.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "xpexport/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "support/bench_support.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

// Times how long the product sheets take to prepare and export, and compares long texts with
// ordinary ones. Each benchmark calls Run, which builds a fresh TCatalogueRun, finds the export
// filter by file extension and keeps the mean time in the map behind Seconds. A long run divides
// its mean by the ordinary one of the same format, so the ordinary run must come first in the same
// process; otherwise the ratio is left out.
constexpr int kProducts = 20;

std::string TwoHundredThousandCharacters()
{
    const char* const words[] = {"descrição", "da", "peça", "artesanal", "esmaltada", "em", "cerâmica"};
    std::string text;
    // The size is tested before each append, so the last word may carry the text slightly past
    // 200000 bytes. Because 5 and 7 share no factor, every seven steps use each word once, and i /
    // 7 shifts the next round: the indexes run 0, 5, 3, 1, 6, 4, 2, then 1, 6, 4.
    for (unsigned i = 0; text.size() < 200000; ++i)
        text += std::string(words[(i * 5 + i / 7) % std::size(words)]) + " ";
    return text;
}

// Members are destroyed in reverse order: the owner of the forms, then the catalogue, and last the
// folder holding its file.
struct TCatalogueRun {
    QTemporaryDir dir;
    std::unique_ptr<TCatalogue> store;
    std::unique_ptr<TComponent> owner;

    explicit TCatalogueRun(bool longTexts)
    {
        XpExportStart();
        store = std::make_unique<TCatalogue>(dir.filePath("bench.db").toStdString());
        TTransaction tx(store->Database());
        auto products = store->Products();
        const std::string longText = TwoHundredThousandCharacters();
        for (int i = 0; i < kProducts; ++i) {
            products->Insert();
            products->FieldByName("Referencia").SetAsString("MC-" + std::to_string(1000 + i));
            // i % 7 == 0 picks products 0, 7 and 14, the three long ones among the twenty.
            products->FieldByName("Descricao")
                .SetAsString(longTexts && i % 7 == 0 ? longText : "Caneca de cerâmica " + std::to_string(i));
            products->FieldByName("Imprimir").SetAsString("True");
            products->Post();
        }
        tx.Commit();
        owner = std::make_unique<TComponent>(nullptr);
        CreateReportForms(owner.get(), store.get());
        RptFichaProd->RlFichaProd->SetShowProgress(false);
    }
};

// The static map outlives a single benchmark, which lets a long run read what an ordinary run
// left.
std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> s;
    return s;
}

void Run(benchmark::State& state, bool longTexts, const char* name)
{
    static TRecordingMessageService messages;
    SetMessageService(&messages);
    TCatalogueRun run(longTexts);
    TRlReport& report = *RptFichaProd->RlFichaProd;
    TRlExportFilterClass cls = nullptr;
    // The search does not stop at a match, so the last entry with the extension wins. It comes
    // after TCatalogueRun, whose constructor calls XpExportStart.
    for (const TRlExportFilterLibraryEntry& e : ExportFilterLibrary())
        if (AnsiLowerCase(e.FileExtension) == name)
            cls = e.ExportFilterClass;
    const std::string target = run.dir.filePath(QString("fichas.") + name).toStdString();
    // Timed by hand because the ratio needs the mean inside this function, before the library
    // works out its own figures.
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        report.Printer()->Clear();
        report.Prepare();
        ExportReport(report, cls, target);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double each = total / double(state.iterations());
    // Keys join format and kind, such as "pdfordinary" and "pdflong".
    Seconds()[std::string(name) + (longTexts ? "long" : "ordinary")] = each;
    if (longTexts)
        if (auto it = Seconds().find(std::string(name) + "ordinary"); it != Seconds().end())
            state.counters["long_over_ordinary"] = each / it->second;
    // The library multiplies this count by the iterations before dividing by time: 20 pages in 3
    // iterations over 1.5 s give 40 per second.
    state.counters["pages_per_second"] = benchmark::Counter(double(report.Printer()->PageCount()),
                                                            benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakResidentMB();
    SetMessageService(nullptr);
}

void OrdinaryPdf(benchmark::State& state) { Run(state, false, "pdf"); }
void LongPdf(benchmark::State& state) { Run(state, true, "pdf"); }
void OrdinaryText(benchmark::State& state) { Run(state, false, "txt"); }
void LongText(benchmark::State& state) { Run(state, true, "txt"); }

}  // namespace

// Benchmarks run in the order registered, so each ordinary run stands before the long run that
// divides by it.
BENCHMARK(OrdinaryPdf)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LongPdf)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OrdinaryText)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LongText)->Iterations(3)->Unit(benchmark::kMillisecond);
