// The product sheets of a catalogue of 100, 1,000 and 5,000 products with photos (BMP and
// JPEG in turn, as the demo catalogue stores them): generating the pages, and generating
// them and saving them as PDF; pages per second, peak memory and how much the stored pages
// hold. The peak is the process's: run one size per process to read it alone, e.g.
// --benchmark_filter='BM_SheetsGenerate/1000'.
#include "base/component.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "graphics/packed_picture.h"
#include "records/catalogue.h"
#include "report/printer.h"
#include "report/report.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "xpexport/settings.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "support/bench_support.h"
#include "support/sheet_catalogue.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <variant>

namespace {

using bench::Catalogue;
using bench::Sheet;
using bench::TBenchCatalogue;

// Resident memory now, from /proc/self/statm (in pages).
double ResidentMemoryMB()
{
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes the stored pages' pictures hold: packed ones their packed form, others their
// pixels (4 bytes each); a picture shared by pages counts once.
double PictureMemoryMB(const TRlPrinter& printer)
{
    std::set<const TGraphic*> seen;
    double bytes = 0;
    for (int n = 1; n <= printer.PageCount(); ++n)
        for (const TMetaRecord& record : printer.PageMetafile(n)->Records())
            if (auto* picture = std::get_if<TMetaPicture>(&record); picture && seen.insert(picture->Graphic.get()).second) {
                if (auto* packed = dynamic_cast<const TPackedPicture*>(picture->Graphic.get()))
                    bytes += double(packed->PackedSize());
                else
                    bytes += 4.0 * picture->Graphic->Width() * picture->Graphic->Height();
            }
    return bytes / (1024.0 * 1024.0);
}

void Run(benchmark::State& state, bool exportPdf)
{
    TBenchCatalogue& cat = Catalogue(int(state.range(0)));
    TRptFichaProd& sheet = Sheet();
    sheet.SetCatalogue(cat.store.get());
    TRlReport& report = *sheet.RlFichaProd;
    const std::string pdf = cat.dir.filePath("fichas.pdf").toStdString();
    int pages = 0;
    double stored = 0;
    double pictures = 0;
    for (auto _ : state) {
        report.Printer()->Clear();
        const double before = ResidentMemoryMB();
        report.Prepare();
        stored = ResidentMemoryMB() - before;
        pictures = PictureMemoryMB(*report.Printer());
        if (exportPdf)
            ExportReport(report, XpPDFFilterClass(), pdf);
        pages = report.Printer()->PageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakResidentMB();
    // Resident memory that generating added: the stored pages, measured before any PDF pass.
    state.counters["pages_held_MB"] = stored;
    state.counters["pictures_held_MB"] = pictures;
    sheet.SetCatalogue(nullptr);
}

void BM_SheetsGenerate(benchmark::State& state) { Run(state, false); }
void BM_SheetsGenerateAndExportPdf(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_SheetsGenerate)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SheetsGenerateAndExportPdf)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
