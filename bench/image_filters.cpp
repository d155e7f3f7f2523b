// Page images: pages per second for each page-image writer on a 100-page report, beside a
// bare libjpeg encode of the same page pixels (the bare rows give ours_over_baseline, the
// writer's wall time over theirs); and the base filter's JPEG encoding of an A4 page bitmap
// in megapixels per second beside libjpeg on the same pixels. The writers draw and encode
// pages on background threads, so their rows are timed by the wall clock and their CPU
// column counts every thread of the process.
#include "base/files.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_dataset.h"
#include "xpexport/export_filter.h"
#include "xpexport/image_filters.h"
#include "xpexport/settings.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "support/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 100;

// A product-sheet-like report: per page a title, ten lines of text and a framed box.
class TBenchReport {
public:
    // Builds the parts from the report inwards and ends with Prepare(), so the pages are laid out
    // once and the benchmarks that share this object time only export or encoding.
    TBenchReport()
    {
        data = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Nome"});
        // One record per page: the detail band is printed for each record and forces a new page,
        // so kPages records give kPages pages, the number the rate counters assume.
        for (int i = 1; i <= kPages; ++i)
            data->AppendRecord({"Produto " + std::to_string(i)});
        report = std::make_unique<TRlReport>(nullptr);
        report->SetDataSet(data.get());
        band = std::make_unique<TRlBand>(nullptr);
        band->SetBandType(rbDetail);
        // The band must hold everything placed on it: the box ends at 300 + 800 = 1100, and the
        // last of the ten lines starts at 1150 + 9 * 80 = 1870 and ends at 1940, inside the 2000.
        band->SetHeight(2000);
        band->SetForceNewPage(true);
        band->SetParent(report.get());
        box = std::make_unique<TRlShape>(nullptr);
        box->SetParent(band.get());
        box->SetBounds(0, 300, 1800, 800);
        box->Brush().SetColor(clSilver);
        title = std::make_unique<TRlDBText>(nullptr);
        title->SetParent(band.get());
        title->SetBounds(0, 0, 1800, 150);
        title->SetDataField("Nome");
        title->Font().SetName("Arial");
        title->Font().SetSize(20);
        for (int i = 0; i < 10; ++i) {
            auto line = std::make_unique<TRlLabel>(nullptr);
            line->SetParent(band.get());
            line->SetBounds(0, 1150 + i * 80, 1800, 70);
            line->SetCaption("Largura 120 mm   Altura 80 mm   Peso 450 g   Linha " + std::to_string(i + 1));
            line->Font().SetName("Arial");
            line->Font().SetSize(10);
            lines.push_back(std::move(line));
        }
        report->Prepare();
    }
    // Takes the parts down from the inside out, the band's children before the band and the band
    // before the report. The dataset is destroyed after this body has run, so it outlives the
    // report that was given its raw pointer.
    ~TBenchReport()
    {
        lines.clear();
        title.reset();
        box.reset();
        band.reset();
        report.reset();
    }
    TRlCustomReport& Report() { return *report; }

private:
    // Declared first, hence destroyed last; the report keeps using it through SetDataSet.
    std::unique_ptr<TRlMemoryDataSet> data;
    std::unique_ptr<TRlReport> report;
    std::unique_ptr<TRlBand> band;
    std::unique_ptr<TRlShape> box;
    std::unique_ptr<TRlDBText> title;
    std::vector<std::unique_ptr<TRlLabel>> lines;
};

// The first call pays for building and preparing the whole report, so callers fetch it before
// their timed loop. The object is never deleted, so its destructor does not run among the static
// destructors at exit.
TBenchReport& BenchReport()
{
    static TBenchReport* report = [] {
        XpExportStart();
        auto* r = new TBenchReport();
        // The q70_progressive row passes the same 70 to bare libjpeg; change both together or its
        // ratio compares different qualities.
        ExportSettings().JPEG()->SetQuality(70);  // this system's JPEG page setting
        return r;
    }();
    return *report;
}

using TClock = std::chrono::steady_clock;

// A writer's seconds per pass, for the bare row that follows it.
std::map<TXpFilterKind, double>& WriterSeconds()
{
    // The library may call a benchmark several times while it settles on an iteration count; each
    // call overwrites the entry of its kind, so the last one stays.
    static std::map<TXpFilterKind, double> seconds;
    return seconds;
}

// Exports the whole prepared report once per iteration into a temporary directory that is removed
// on return. The mean time is kept under the writer's kind for BareLibjpegPages to read.
void PageImages(benchmark::State& state, TXpFilterKind kind)
{
    TBenchReport& pages = BenchReport();
    QTemporaryDir dir;
    // This filter is created only to ask for its file extension; the loop passes the filter class
    // to ExportReport instead.
    const AnsiString ext = CreateFilter(XpFilterClassOf(kind), "")->GetFileExtension();
    const AnsiString chosen = QStringToAnsi(dir.path()) + "/bench." + ext;
    double total = 0;
    for (auto _ : state) {
        // The library gives its own timing to the report, not to this function, so the seconds
        // needed for WriterSeconds() are summed by hand.
        const auto start = TClock::now();
        ExportReport(pages.Report(), XpFilterClassOf(kind), chosen);
        total += std::chrono::duration<double>(TClock::now() - start).count();
    }
    WriterSeconds()[kind] = total / double(state.iterations());
    state.counters["pages_per_second"] =
        benchmark::Counter(double(state.iterations()) * kPages, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakResidentMB();
}
// Benchmarks run in the order they are registered, so these rows must stay above the bare ones
// that divide by their times. Only the GIF and JPEG times are read there.
BENCHMARK_CAPTURE(PageImages, gif, fkGIF)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PageImages, jpeg, fkJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PageImages, bmp, fkBMP)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PageImages, emf, fkEMF)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PageImages, wmf, fkWMF)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The first page drawn as the writers draw it, as 24-bit pixels.
const QImage& PagePixels()
{
    // Runs once, on first use. The page is selected before CurrentPage() is drawn, and page
    // numbers start at 1. RGB888 gives the encoder three bytes per pixel.
    static const QImage pixels = [] {
        TRlCustomReport& report = BenchReport().Report();
        TBitmap bitmap(report.PageWidthPixels(), report.PageHeightPixels(), pf24bit);
        report.Printer()->SelectPage(1);
        bitmap.Canvas().Draw(0, 0, *report.Printer()->CurrentPage());
        return bitmap.Image().convertToFormat(QImage::Format_RGB888);
    }();
    return pixels;
}

// Encodes the first page kPages times in place of the different pages; they share one layout and
// differ in the product name. The encodes run one after another, while the writers spread theirs
// over threads, so the ratio can fall below 1: a writer at 2 s against 4 s here gives 0.5.
void BareLibjpegPages(benchmark::State& state, int quality, bool progressive, TXpFilterKind writer)
{
    const QImage& rgb = PagePixels();
    double total = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int i = 0; i < kPages; ++i)
            benchmark::DoNotOptimize(BareLibjpegEncode(rgb, quality, progressive));
        total += std::chrono::duration<double>(TClock::now() - start).count();
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(double(state.iterations()) * kPages, benchmark::Counter::kIsRate);
    const double theirs = total / double(state.iterations());
    // Without a stored time, as when a filter selects the bare row alone, the ratio is left out.
    // The second test keeps the division away from zero.
    if (auto it = WriterSeconds().find(writer); it != WriterSeconds().end() && theirs > 0)
        state.counters["ours_over_baseline"] = it->second / theirs;
}
// The GIF choice's encoding and the JPEG writer's with this system's settings.
BENCHMARK_CAPTURE(BareLibjpegPages, q90_baseline, 90, false, fkGIF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BareLibjpegPages, q70_progressive, 70, true, fkJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- One A4 page bitmap (794 x 1123) at quality 70 ----------------------------------------

class TEncodeFilter : public TXpExportFilter {
public:
    using TXpExportFilter::TXpExportFilter;
    // Does nothing, as no page is run through this filter: EncodeJPEGPage calls EncodeJPEG on it
    // directly.
    void BeginPage() override {}
};

// A page of 794 x 1123 adds about 0.89 megapixels per iteration. The product starts from a double,
// so large iteration counts cannot overflow an int. The rows using it do not ask for real time, so
// the rate is per CPU second of the benchmark's thread.
void SetMegapixels(benchmark::State& state, const QImage& image)
{
    state.counters["megapixels_per_second"] = benchmark::Counter(
        double(state.iterations()) * image.width() * image.height() / 1e6, benchmark::Counter::kIsRate);
}

// The bitmap is filled and the filter built before the loop, which leaves only the encoding call
// in the measurement.
void EncodeJPEGPage(benchmark::State& state)
{
    const QImage& rgb = PagePixels();
    TBitmap bitmap(rgb.width(), rgb.height(), pf24bit);
    bitmap.SetImage(rgb);
    TEncodeFilter filter("");
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.EncodeJPEG(&bitmap, ifJPG, 70));
    SetMegapixels(state, rgb);
}
BENCHMARK(EncodeJPEGPage)->Unit(benchmark::kMillisecond);

// Each pass makes its own TJPEGImage, so no pass can return bytes an earlier one encoded; creating
// it and assigning the bitmap therefore count in the time. The progressive row of BareLibjpegPage
// is its counterpart, with the same pixels and quality.
void JPEGImageProgressivePage(benchmark::State& state)
{
    const QImage& rgb = PagePixels();
    TBitmap bitmap(rgb.width(), rgb.height(), pf24bit);
    bitmap.SetImage(rgb);
    for (auto _ : state) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(70);
        jpeg.SetProgressiveEncoding(true);
        jpeg.Assign(&bitmap);
        benchmark::DoNotOptimize(jpeg.Data().size());
    }
    SetMegapixels(state, rgb);
}
BENCHMARK(JPEGImageProgressivePage)->Unit(benchmark::kMillisecond);

void BareLibjpegPage(benchmark::State& state, bool progressive)
{
    const QImage& rgb = PagePixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(BareLibjpegEncode(rgb, 70, progressive));
    SetMegapixels(state, rgb);
}
BENCHMARK_CAPTURE(BareLibjpegPage, baseline, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareLibjpegPage, progressive, true)->Unit(benchmark::kMillisecond);

} // namespace
