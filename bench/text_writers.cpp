// Text and CSV writers: pages per second and bytes per second for export passes of 1 to
// 10,000 pages of 40 text lines in four columns, driven with the engine's call order;
// and rich-text range formatting, characters per second, measuring a long text.
#include "graphics/font.h"
#include "richtext/richedit.h"
#include "rlexport/csv_filter.h"
#include "rlexport/text_filter.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <cstdlib>

namespace {

constexpr int kLinesPerPage = 40;

template <typename Filter>
void RunPass(benchmark::State& state, const char* name)
{
    QTemporaryDir dir;
    const AnsiString file = QStringToAnsi(dir.filePath(name));
    const int pages = int(state.range(0));
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    const long double columns[] = {127, 600, 1100, 1700};
    long long bytes = 0;
    for (auto _ : state) {
        // A fresh filter for every iteration makes each one a whole export, creating and replacing
        // the file included.
        Filter filter(file);
        filter.BeginExport(2100, 2970, &font);
        // This close comes before any page is opened, so it finds no lines and both grid counts
        // become zero; the CSV writer then puts nothing out.
        filter.ClosePage();
        for (int p = 0; p < pages; ++p) {
            filter.OpenPage();
            for (int line = 0; line < kLinesPerPage; ++line)
                filter.PlaceText(columns[line % 4], 200 + 60 * (line / 4), &font, clWhite, taLeftJustify,
                                 "Produto " + IntToStr(p) + "/" + IntToStr(line) + " \"caf\xE9\"");
            filter.ClosePage();
        }
        filter.EndExport();
        // Read only after EndExport, which commits the finished file under its final name; summed
        // because SetBytesProcessed takes the total of all iterations.
        bytes += QFileInfo(dir.filePath(name)).size();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetBytesProcessed(bytes);
    state.SetLabel("items = pages");
}

void BM_CsvExport(benchmark::State& state)
{
    RunPass<TRlCommaSeparatedFilter>(state, "bench.csv");
}
BENCHMARK(BM_CsvExport)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TextExport(benchmark::State& state)
{
    RunPass<TRlAsciiExportFilter>(state, "bench.txt");
}
BENCHMARK(BM_TextExport)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RichTextMeasure(benchmark::State& state)
{
    TCustomRichEdit edit;
    edit.Font().SetName("Arial");
    edit.Font().SetSize(10);
    AnsiString text;
    // The sentence is 60 characters long, so the arguments 10 and 1000 give texts of 600 and
    // 60,000 characters.
    for (int i = 0; i < state.range(0); ++i)
        text += "Uma linha de texto do catalogo com algumas palavras a mais. ";
    edit.SetPlainText(text);
    TCanvas canvas;
    TFormatRange fr;
    fr.Canvas = fr.TargetCanvas = &canvas;
    fr.Rect = Rect(0, 0, 600 * 15, 900 * 15);
    for (auto _ : state) {
        // Released each time so that later iterations do not profit from the layout work of
        // earlier ones.
        edit.ReleaseFormatCache();
        benchmark::DoNotOptimize(edit.FormatRange(fr, false));
    }
    state.SetItemsProcessed(state.iterations() * edit.GetTextLen());
    state.SetLabel("items = characters");
}
BENCHMARK(BM_RichTextMeasure)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
