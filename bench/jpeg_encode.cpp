// JPEG encoding of an A4 page bitmap (794 x 1123 at 96 pixels per inch) at quality 70, as
// the page-image and document writers encode it, beside a bare libjpeg encode of the same
// pixels: the gap is what the 24-bit copy and the memory stream cost.
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"

#include "base/streams.h"

#include <benchmark/benchmark.h>

#include "support/bench_support.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

constexpr int kPageWidth = 794;
constexpr int kPageHeight = 1123;
constexpr int kQuality = 70;

// A page with text lines, a frame and a photo-like gradient block.
const TBitmap& PageBitmap()
{
    static TBitmap page = [] {
        TBitmap b(kPageWidth, kPageHeight);
        TCanvas& c = b.Canvas();
        c.Font().SetName("Arial");
        c.Font().SetSize(10);
        c.Brush().SetStyle(bsClear);
        for (int line = 0; line < 60; ++line)
            c.TextOut(60, 80 + line * 16, "Referencia 000123  Descricao do produto  Caixa master 12 x 500 ml");
        c.Rectangle(40, 40, kPageWidth - 40, kPageHeight - 40);
        QImage photo(300, 220, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        TBitmap p;
        p.SetImage(photo);
        c.Draw(400, 600, p);
        return b;
    }();
    return page;
}

void SetCounters(benchmark::State& state, std::size_t bytes)
{
    double pixels = double(kPageWidth) * kPageHeight;
    state.counters["MPixels/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["jpeg_bytes"] = double(bytes);
}

// The writers' road: a TJPEGImage with the quality set, the bitmap assigned, saved to a
// memory stream.
void BM_EncodePage(benchmark::State& state, bool progressive)
{
    const TBitmap& page = PageBitmap();
    std::size_t bytes = 0;
    for (auto _ : state) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(kQuality);
        jpeg.SetProgressiveEncoding(progressive);
        jpeg.Assign(&page);
        TMemoryStream stream;
        jpeg.SaveToStream(stream);
        bytes = std::size_t(stream.Size());
        benchmark::DoNotOptimize(stream.Memory());
    }
    SetCounters(state, bytes);
}

// libjpeg alone on the same RGB rows, without our copy or stream.
void BM_BareLibjpeg(benchmark::State& state, bool progressive)
{
    QImage rgb = PageBitmap().Image().convertToFormat(QImage::Format_RGB888);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = BareLibjpegEncode(rgb, kQuality, progressive);
        benchmark::DoNotOptimize(bytes);
    }
    SetCounters(state, bytes);
}

}  // namespace

BENCHMARK_CAPTURE(BM_EncodePage, baseline, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodePage, progressive, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibjpeg, baseline, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibjpeg, progressive, true)->Unit(benchmark::kMillisecond);
