// Whole runs, generation and export, beside a plain PDF library writing the same pages:
// libharu is given the texts at their positions in their fonts, the boxes, lines and
// discs, and the very JPEG bytes our writer embeds, taken from the stored pages before
// its clock starts. Also the sample's plain text and CSV beside its PDF, and the JPEG
// page-image pass beside bare libjpeg encoding the same page pixels with the same
// settings. Each row reports pages per second and the process's peak memory; the
// baseline rows report ours_over_baseline, the ratio of our time to theirs. Peaks are
// the process's so far: run one row per process to read one alone, e.g.
// --benchmark_filter='SamplePdf/10000$'.
#include "sample_report.h"
#include "tool_setup.h"

#include "base/component.h"
#include "base/messages.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "records/catalogue.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_export_filter.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "xpexport/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include "support/bench_support.h"
#include "support/sheet_catalogue.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace {

using TClock = std::chrono::steady_clock;

// Seconds per run of our rows, by name, for the ratios of the rows after them.
std::map<std::string, double>& OurSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

double Seconds(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

// CPU seconds of the calling thread so far.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void SetPageCounters(benchmark::State& state, int pages)
{
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakResidentMB();
}

TRecordingMessageService& Messages()
{
    static TRecordingMessageService messages;
    static bool installed = (SetMessageService(&messages), true);
    (void)installed;
    return messages;
}

// ---- libharu writing stored pages ------------------------------------------------------

constexpr double kPointsPerPixel = 72.0 / 96.0;

void HaruError(HPDF_STATUS error, HPDF_STATUS detail, void*)
{
    std::fprintf(stderr, "libharu error %04X (%u)\n", unsigned(error), unsigned(detail));
    std::abort();
}

const char* HaruFontName(const TMetaFont& f)
{
    const bool bold = f.Style.Contains(fsBold), italic = f.Style.Contains(fsItalic);
    const AnsiString n = AnsiLowerCase(f.Name);
    if (n.find("times") != AnsiString::npos)
        return bold ? (italic ? "Times-BoldItalic" : "Times-Bold") : (italic ? "Times-Italic" : "Times-Roman");
    if (n.find("courier") != AnsiString::npos)
        return bold ? (italic ? "Courier-BoldOblique" : "Courier-Bold") : (italic ? "Courier-Oblique" : "Courier");
    return bold ? (italic ? "Helvetica-BoldOblique" : "Helvetica-Bold") : (italic ? "Helvetica-Oblique" : "Helvetica");
}

void HaruColor(HPDF_Page page, TColor c, bool fill)
{
    const double r = (c & 0xff) / 255.0, g = ((c >> 8) & 0xff) / 255.0, b = ((c >> 16) & 0xff) / 255.0;
    if (fill)
        HPDF_Page_SetRGBFill(page, HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b));
    else
        HPDF_Page_SetRGBStroke(page, HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b));
}

// The stored pages with each picture's JPEG bytes as our PDF writer encodes them.
struct TBaselinePages {
    std::vector<const TMetafile*> Pages;
    std::map<const TGraphic*, std::string> Jpeg;
    int WidthPx = 794;
    int HeightPx = 1123;
};

TBaselinePages BaselineOf(const TRlCustomReport& report)
{
    TBaselinePages out;
    const int quality = ExportSettings().PDF()->JPEGQuality();
    const TRlPrinter& printer = *report.Printer();
    for (int n = 1; n <= printer.PageCount(); ++n) {
        const TMetafile* page = printer.PageMetafile(n);
        out.Pages.push_back(page);
        out.WidthPx = page->Width();
        out.HeightPx = page->Height();
        for (const TMetaRecord& record : page->Records())
            if (auto* p = std::get_if<TMetaPicture>(&record); p && !out.Jpeg.count(p->Graphic.get())) {
                TBitmap bitmap(p->Graphic->Width(), p->Graphic->Height(), pf24bit);
                bitmap.SetImage(p->Graphic->ToImage());
                TJPEGImage jpeg;
                jpeg.SetCompressionQuality(quality);
                jpeg.Assign(&bitmap);
                TMemoryStream bytes;
                jpeg.SaveToStream(bytes);
                out.Jpeg[p->Graphic.get()] = std::string(bytes.View());
            }
    }
    return out;
}

void HaruWrite(const TBaselinePages& pages, const std::string& path)
{
    HPDF_Doc pdf = HPDF_New(HaruError, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
    std::map<std::string, HPDF_Font> fonts;
    const double pageHeight = pages.HeightPx * kPointsPerPixel;
    auto X = [](int px) { return HPDF_REAL(px * kPointsPerPixel); };
    auto Y = [&](int px) { return HPDF_REAL(pageHeight - px * kPointsPerPixel); };
    for (const TMetafile* meta : pages.Pages) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, HPDF_REAL(pages.WidthPx * kPointsPerPixel));
        HPDF_Page_SetHeight(page, HPDF_REAL(pageHeight));
        for (const TMetaRecord& record : meta->Records()) {
            if (auto* t = std::get_if<TMetaText>(&record)) {
                const char* name = HaruFontName(t->Font);
                HPDF_Font& font = fonts[name];
                if (!font)
                    font = HPDF_GetFont(pdf, name, "WinAnsiEncoding");
                const double size = std::abs(t->Font.Height) * kPointsPerPixel;
                HaruColor(page, t->Color, true);
                HPDF_Page_BeginText(page);
                HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(size));
                HPDF_Page_TextOut(page, X(t->Origin.X), HPDF_REAL(Y(t->Origin.Y) - size * 0.9), t->Text.c_str());
                HPDF_Page_EndText(page);
            } else if (auto* r = std::get_if<TMetaRectangle>(&record)) {
                HaruColor(page, r->Brush.Color, true);
                HaruColor(page, r->Pen.Color, false);
                HPDF_Page_Rectangle(page, X(r->Rect.Left), Y(r->Rect.Bottom), X(r->Rect.Width()), X(r->Rect.Height()));
                HPDF_Page_FillStroke(page);
            } else if (auto* f = std::get_if<TMetaFillRect>(&record)) {
                HaruColor(page, f->Brush.Color, true);
                HPDF_Page_Rectangle(page, X(f->Rect.Left), Y(f->Rect.Bottom), X(f->Rect.Width()), X(f->Rect.Height()));
                HPDF_Page_Fill(page);
            } else if (auto* e = std::get_if<TMetaEllipse>(&record)) {
                HaruColor(page, e->Pen.Color, false);
                HPDF_Page_Ellipse(page, X((e->Rect.Left + e->Rect.Right) / 2), Y((e->Rect.Top + e->Rect.Bottom) / 2),
                                  X(e->Rect.Width() / 2), X(e->Rect.Height() / 2));
                HPDF_Page_Stroke(page);
            } else if (auto* l = std::get_if<TMetaLine>(&record)) {
                HaruColor(page, l->Pen.Color, false);
                HPDF_Page_MoveTo(page, X(l->From.X), Y(l->From.Y));
                HPDF_Page_LineTo(page, X(l->To.X), Y(l->To.Y));
                HPDF_Page_Stroke(page);
            } else if (auto* p = std::get_if<TMetaPicture>(&record)) {
                const std::string& jpeg = pages.Jpeg.at(p->Graphic.get());
                HPDF_Image image = HPDF_LoadJpegImageFromMem(
                    pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.data()), HPDF_UINT(jpeg.size()));
                HPDF_Page_DrawImage(page, image, X(p->Dest.Left), Y(p->Dest.Bottom), X(p->Dest.Width()),
                                    X(p->Dest.Height()));
            }
        }
    }
    HPDF_SaveToFile(pdf, path.c_str());
    HPDF_Free(pdf);
}

void Baseline(benchmark::State& state, const TBaselinePages& pages, const std::string& ours, const QTemporaryDir& dir)
{
    const std::string path = dir.filePath("libharu.pdf").toStdString();
    double total = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        HaruWrite(pages, path);
        total += Seconds(start);
    }
    SetPageCounters(state, int(pages.Pages.size()));
    const double theirs = total / double(state.iterations());
    if (auto it = OurSeconds().find(ours); it != OurSeconds().end() && theirs > 0)
        state.counters["ours_over_baseline"] = it->second / theirs;
}

// ---- The sample report ------------------------------------------------------------------

const QTemporaryDir& OutDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Generation and export of a freshly built sample; building its data is not timed.
void SampleRun(benchmark::State& state, TRlExportFilterClass cls, const char* ext, const std::string& name)
{
    Messages();
    StartExportModules();
    const int pages = int(state.range(0));
    const AnsiString target = OutDir().filePath(QString("sample.") + ext).toStdString();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TSampleReport sample = BuildSampleReport(pages);
        state.ResumeTiming();
        const auto start = TClock::now();
        sample.report->Prepare();
        ExportReport(*sample.report, cls, target);
        total += Seconds(start);
    }
    OurSeconds()[name + std::to_string(pages)] = total / double(state.iterations());
    SetPageCounters(state, pages);
    if (name != "pdf")
        if (auto it = OurSeconds().find("pdf" + std::to_string(pages)); it != OurSeconds().end())
            state.counters["over_pdf"] = total / double(state.iterations()) / it->second;
}

// The library's filter for an extension, as the save dialog offers it.
TRlExportFilterClass ClassFor(const char* ext)
{
    StartExportModules();
    for (const TRlExportFilterLibraryEntry& e : ExportFilterLibrary())
        if (AnsiLowerCase(e.FileExtension) == ext)
            return e.ExportFilterClass;
    std::fprintf(stderr, "no filter for %s\n", ext);
    std::abort();
}

void SamplePdf(benchmark::State& state) { SampleRun(state, XpPDFFilterClass(), "pdf", "pdf"); }
void SampleText(benchmark::State& state) { SampleRun(state, ClassFor("txt"), "txt", "txt"); }
void SampleCsv(benchmark::State& state) { SampleRun(state, ClassFor("csv"), "csv", "csv"); }

void SamplePdfLibharu(benchmark::State& state)
{
    StartExportModules();
    const int pages = int(state.range(0));
    TSampleReport sample = BuildSampleReport(pages);
    sample.report->Prepare();
    const TBaselinePages baseline = BaselineOf(*sample.report);
    Baseline(state, baseline, "pdf" + std::to_string(pages), OutDir());
}

BENCHMARK(SamplePdf)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SamplePdfLibharu)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleText)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleCsv)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Product sheets, a photo each -----------------------------------------------------

// The sheets over the benchmark catalogue of `count` products.
TRlReport& Sheets(int count)
{
    TRptFichaProd& sheet = bench::Sheet();
    sheet.SetCatalogue(bench::Catalogue(count).store.get());
    return *sheet.RlFichaProd;
}

void SheetsPdf(benchmark::State& state)
{
    Messages();
    TRlReport& report = Sheets(int(state.range(0)));
    const std::string pdf = bench::Catalogue(int(state.range(0))).dir.filePath("fichas.pdf").toStdString();
    double total = 0;
    double uiThread = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        const double cpu = ThreadCpuSeconds();
        report.Printer()->Clear();
        report.Prepare();
        ExportReport(report, XpPDFFilterClass(), pdf);
        uiThread += ThreadCpuSeconds() - cpu;
        total += Seconds(start);
    }
    OurSeconds()["sheets" + std::to_string(state.range(0))] = total / double(state.iterations());
    SetPageCounters(state, report.Printer()->PageCount());
    // The thread that lays the pages out, which the background threads cannot take over.
    state.counters["ui_thread_cpu_ms"] = 1000 * uiThread / double(state.iterations());
}

void SheetsPdfLibharu(benchmark::State& state)
{
    TRlReport& report = Sheets(int(state.range(0)));
    report.Printer()->Clear();
    report.Prepare();
    const TBaselinePages baseline = BaselineOf(report);
    Baseline(state, baseline, "sheets" + std::to_string(state.range(0)), bench::Catalogue(int(state.range(0))).dir);
}

// A run of either takes well under a second, where the machine's other work and the
// disk's write-back move one run by a third: each row averages three. Ours reports the
// whole process's CPU time, as most of its work is done by the background threads.
BENCHMARK(SheetsPdf)
    ->Arg(1000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(SheetsPdfLibharu)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- JPEG page images beside bare libjpeg ----------------------------------------------

constexpr int kImagePages = 100;

void SampleJpegPages(benchmark::State& state)
{
    Messages();
    StartExportModules();
    TSampleReport sample = BuildSampleReport(kImagePages);
    sample.report->Prepare();
    const AnsiString target = OutDir().filePath("page.jpg").toStdString();
    double total = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        ExportReport(*sample.report, XpJPEGFilterClass(), target);
        total += Seconds(start);
    }
    OurSeconds()["jpeg"] = total / double(state.iterations());
    SetPageCounters(state, kImagePages);
}

void SampleJpegPagesLibjpeg(benchmark::State& state)
{
    StartExportModules();
    TSampleReport sample = BuildSampleReport(kImagePages);
    sample.report->Prepare();
    TRlCustomReport& report = *sample.report;
    std::vector<QImage> pixels;
    for (int n = 1; n <= kImagePages; ++n) {
        TBitmap bitmap(report.PageWidthPixels(), report.PageHeightPixels(), pf24bit);
        report.Printer()->SelectPage(n);
        bitmap.Canvas().Draw(0, 0, *report.Printer()->CurrentPage());
        pixels.push_back(bitmap.Image().convertToFormat(QImage::Format_RGB888));
    }
    const TXpJPEGSettings& settings = *ExportSettings().JPEG();
    double total = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (const QImage& page : pixels)
            benchmark::DoNotOptimize(BareLibjpegEncode(page, settings.Quality(), settings.ProgressiveEncoding()));
        total += Seconds(start);
    }
    SetPageCounters(state, kImagePages);
    const double theirs = total / double(state.iterations());
    if (auto it = OurSeconds().find("jpeg"); it != OurSeconds().end() && theirs > 0)
        state.counters["ours_over_baseline"] = it->second / theirs;
}

// The writer draws and encodes pages on background threads: timed by the wall clock, its
// CPU column counting every thread.
BENCHMARK(SampleJpegPages)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(SampleJpegPagesLibjpeg)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
