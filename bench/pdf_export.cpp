// PDF export speed and memory: text-only reports of 100 and 10,000 pages, and product
// sheets with a distinct 800 x 600 photo on every page. Reports pages per second, output
// bytes per second, the process's peak resident memory and how much that peak grew during
// the run (it must not grow with the page count: the writer holds one page at a time).
#include "base/messages.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/pdf_filter.h"
#include "xpexport/settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct TBenchReport {
    TBenchReport()
    {
        SetMessageService(&messages);
        printer.SetTitle("Benchmark");
        font.SetName("Arial");
        font.SetSize(10);
        font.SetColor(clBlack);
        band.SetWidth(1900);
        band.SetHeight(1600);
        band.SetParent(&report);
        // 2117 x 1588 tenths are 800 x 600 screen pixels: the photo keeps its size.
        photo.SetBounds(0, 0, 2117, 1588);
        photo.SetStretch(true);
        photo.SetParent(&band);
        ExportSettings().PDF()->SetJPEGQuality(70);
    }
    ~TBenchReport() { SetMessageService(nullptr); }

    // One pass; returns the file size.
    std::int64_t Export(const std::string& path, int pages, bool withPhoto, TBitmap* picture)
    {
        TXpPDFFilter f(path);
        f.SourcePrinter = &printer;
        f.ExportedReport = &report;
        f.BeginExport(2100, 2970, &report.Font());
        f.ClosePage();
        const int lines = withPhoto ? 30 : 50;
        for (int page = 1; page <= pages; ++page) {
            f.OpenPage();
            for (int line = 0; line < lines; ++line)
                f.PlaceText(100, 100 + line * 50, &font, clWhite, taLeftJustify,
                            "Line " + IntToStr(line) + " of page " + IntToStr(page) +
                                ": Descri\xE7\xE3o do produto (ref. 1234) 12,50 x 30,00 mm");
            if (withPhoto) {
                // A distinct photo per page: a band of pixels moves with the page number.
                for (int x = 0; x < 800; ++x)
                    picture->SetPixel(x, page % 600, RGB(page, x, 255 - x));
                photo.Picture().SetGraphic(picture);
                f.ExportImage(&photo, 0, 1000, false);
            }
            f.ClosePage();
        }
        f.EndExport();
        return QFileInfo(QString::fromStdString(path)).size();
    }

    TRecordingMessageService messages;
    TRlPrinter printer;
    TRlReport report;
    TRlBand band;
    TRlDBImage photo;
    TFont font;
};

void Run(benchmark::State& state, bool withPhoto)
{
    const int pages = int(state.range(0));
    TBenchReport bench;
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/bench.pdf";
    std::unique_ptr<TBitmap> picture;
    if (withPhoto) {
        picture = std::make_unique<TBitmap>(800, 600, pf24bit);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                picture->SetPixel(x, y, RGB(x % 256, y % 256, (x * y) % 256));
    }
    const long before = PeakRssKiB();
    std::int64_t bytes = 0;
    for (auto _ : state)
        bytes += bench.Export(path, pages, withPhoto, picture.get());
    const long after = PeakRssKiB();
    state.SetBytesProcessed(bytes);
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = double(bytes) / double(state.iterations()) / 1e6;
    state.counters["peak_rss_MB"] = double(after) / 1024.0;
    state.counters["rss_growth_MB"] = double(after - before) / 1024.0;
}

void BM_PdfTextOnly(benchmark::State& state) { Run(state, false); }
void BM_PdfProductSheets(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_PdfTextOnly)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfProductSheets)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);
