// HTML and RTF export of 100 and 10,000 pages: pages per second and peak memory. Each
// page holds twenty text lines and one picture (the same printable on every page, so the
// HTML writer stores it once while the RTF writer embeds it on every page). The HTML
// writer's memory should stay flat; the RTF writer holds its body until the end.
#include "export_pass.h"
#include "xpexport/html_filter.h"
#include "xpexport/rtf_filter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Resident set and its high-water mark, in MiB.
double StatusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Starts a new high-water mark from the current resident set.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <class Filter>
void ExportPages(benchmark::State& state, const char* fileName)
{
    const int pages = int(state.range(0));
    exporttest::TExportPass pass(pages);
    TRlImage image;
    auto bitmap = exporttest::TestBitmap(64, 48);
    image.Picture().SetGraphic(bitmap.get());
    pass.PictureBand(image);
    const AnsiString path = pass.Path(fileName);

    ResetPeak();
    const double before = StatusMiB("VmRSS:");
    for (auto _ : state) {
        Filter f(path);
        pass.Run(f, [&](int page) {
            for (int line = 0; line < 20; ++line)
                pass.Text(f, 100, 100 + line * 50,
                          "Produto " + IntToStr(page) + " linha " + IntToStr(line) + " <a & b>");
            f.ExportImage(&image, 0, 0, false);
        });
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
    state.counters["peak_growth_MiB"] = StatusMiB("VmHWM:") - before;
}

void BM_HtmlExport(benchmark::State& state) { ExportPages<TXpHTMLFilter>(state, "rep.htm"); }
void BM_RtfExport(benchmark::State& state) { ExportPages<TXpRTFFilter>(state, "doc.rtf"); }

}  // namespace

BENCHMARK(BM_HtmlExport)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfExport)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
