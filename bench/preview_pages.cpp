// The preview on the product sheets of 1,000 products, as the user waits for it: a page
// drawn at the zoom it is shown at (the part a window of the preview's first size shows),
// a page change, a zoom change and opening the window, each with the screen's repaint. One
// frame at 60 Hz is 16.7 ms. Pages are visited in turn, so each photo is decoded afresh
// as on a first visit.
#include "graphics/metafile.h"
#include "report/printer.h"
#include "report/report.h"
#include "ui/app/application.h"
#include "ui/page_view.h"
#include "ui/preview.h"

#include <QApplication>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include "support/sheet_catalogue.h"

namespace {

constexpr int kPages = 1000;
// The page area of the preview's first window.
const QSize kViewport(884, 780);

TRlReport& Sheets()
{
    static bool made = false;
    bench::TBenchCatalogue& cat = bench::Catalogue(kPages);
    TRptFichaProd& sheet = bench::Sheet();
    TRlReport& report = *sheet.RlFichaProd;
    if (!made) {
        sheet.SetCatalogue(cat.store.get());
        report.Prepare();
        made = true;
    }
    return report;
}

void BM_PreviewRenderPage(benchmark::State& state)
{
    TRlReport& report = Sheets();
    const TRlPrinter& printer = *report.Printer();
    const int percent = int(state.range(0));
    const QSize size(printer.PaperWidthPixels() * percent / 100, printer.PaperHeightPixels() * percent / 100);
    const QRect part(QPoint(0, 0), size.boundedTo(kViewport));
    int n = 0;
    for (auto _ : state) {
        QImage image = RenderPage(*printer.PageMetafile(n % printer.PageCount() + 1), size, part);
        benchmark::DoNotOptimize(image.constBits());
        ++n;
    }
    state.counters["pages_per_second"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}

// The window shown at a zoom, its page area repainted after each step as the screen would.
struct TShownPreview {
    explicit TShownPreview(int percent) : window(&Sheets())
    {
        window.SetZoomPercent(percent);
        window.Show();
        QApplication::processEvents();
        area = window.PageArea()->viewport();
    }
    // Painted once, as the screen's next frame paints it.
    void Repaint()
    {
        area->repaint();
        QApplication::processEvents();
    }
    TRlPreviewWindow window;
    QWidget* area = nullptr;
};

void BM_PreviewPageChange(benchmark::State& state)
{
    TShownPreview preview(int(state.range(0)));
    for (auto _ : state) {
        preview.window.GoToPage(preview.window.PageNo() % preview.window.PageCount() + 1);
        preview.Repaint();
    }
}

void BM_PreviewZoomChange(benchmark::State& state)
{
    TShownPreview preview(100);
    int step = 0;
    for (auto _ : state) {
        if (step++ % 2 == 0)
            preview.window.ZoomIn();
        else
            preview.window.ZoomOut();
        preview.Repaint();
    }
}

void BM_PreviewOpen(benchmark::State& state)
{
    Sheets();
    for (auto _ : state) {
        TShownPreview preview(68);
        preview.Repaint();
        preview.window.Hide();
    }
}

}  // namespace

// 68: "Whole page" of an A4 sheet in the first window.
BENCHMARK(BM_PreviewRenderPage)->Arg(10)->Arg(68)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewPageChange)->Arg(68)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewZoomChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
