// A large photo taken into the catalogue as the product window does (loaded from its file
// and saved with the product), then its sheet saved as PDF: peak memory for a camera's
// 6000 x 4000 JPEG, a 12000 x 6000 JPEG and a 4600 x 4600 24-bit bitmap. The files are
// written row by row, so making them costs no memory. The peak is the process's: run one
// photo per process, e.g. --benchmark_filter='BM_LargePhotoSheet/0'.
#include "base/component.h"
#include "records/catalogue.h"
#include "report/report.h"
#include "report/rl_export_filter.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "xpexport/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "support/bench_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Measures what a large photo costs in memory on its way from file to PDF. BM_LargePhotoSheet
// picks one entry of kPhotos, has WriteJpeg or WriteBmp make the picture in a temporary folder,
// stores it in a new catalogue and exports the product's sheet. Both writers take their pixels
// from Row. PeakResidentMB is read before and after the catalogue work, so the two counters show
// how far that work raised the peak.
struct Photo {
    const char* name;
    int width, height;
    bool jpeg;
};
// state.range(0) indexes this table, so the DenseRange at the bottom must match its entries, 0 to
// 2.
const Photo kPhotos[] = {
    {"photo.jpg", 6000, 4000, true},
    {"photo.jpg", 12000, 6000, true},
    {"photo.bmp", 4600, 4600, false},  // 62 MB, near the largest bitmap file accepted
};

// Needs room for width * 3 bytes and leaves anything beyond them untouched, which keeps the BMP
// padding at zero. Red climbs from 0 to 254 across the row: at width 6000, x = 3000 gives 765000 /
// 6000 = 127.
void Row(std::vector<unsigned char>& row, int width, int y, bool bgr)
{
    for (int x = 0; x < width; ++x) {
        unsigned char r = static_cast<unsigned char>(x * 255 / width), g = static_cast<unsigned char>(y & 0xFF), b = 90;
        row[std::size_t(x) * 3] = bgr ? b : r;
        row[std::size_t(x) * 3 + 1] = g;
        row[std::size_t(x) * 3 + 2] = bgr ? r : b;
    }
}

void WriteJpeg(const std::string& path, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before jpeg_create_compress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    // libjpeg advances next_scanline with each row it accepts, so it serves as both the row number
    // and the end test.
    while (cinfo.next_scanline < cinfo.image_height) {
        Row(row, width, int(cinfo.next_scanline), false);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    // Finishing writes out the data still buffered, so it must come before fclose; destroying the
    // compressor does not close the file.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

void WriteBmp(const std::string& path, int width, int height)
{
    // BMP rows are padded to a multiple of 4 bytes: 4600 pixels need 13800 and no padding, while
    // 4601 would need 13803 and take 13804.
    const std::uint32_t rowSize = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = rowSize * std::uint32_t(height);
    std::vector<unsigned char> head(54, 0);
    // Stores v lowest byte first, as BMP requires: 4600 is 0x11F8 and becomes F8 11 00 00.
    auto put = [&head](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put(2, 54 + imageSize, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(width), 4);
    // A positive height means the rows are stored bottom up, so y = 0 is the picture's lowest row.
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, imageSize, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<unsigned char> row(rowSize, 0);
    for (int y = 0; y < height; ++y) {
        Row(row, width, y, true);
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

void BM_LargePhotoSheet(benchmark::State& state)
{
    const Photo& photo = kPhotos[state.range(0)];
    QTemporaryDir dir;
    const std::string file = dir.filePath(photo.name).toStdString();
    if (photo.jpeg)
        WriteJpeg(file, photo.width, photo.height);
    else
        WriteBmp(file, photo.width, photo.height);
    const double before = PeakResidentMB();
    XpExportStart();
    for (auto _ : state) {
        TCatalogue store(dir.filePath("catalogue.db").toStdString());
        {
            auto products = store.Products();
            if (products->IsEmpty()) {
                products->Insert();
                products->FieldByName("Referencia").SetAsString("A-1");
                products->FieldByName("Foto").LoadPictureFromFile(file);
                products->Post();
            }
        }
        // Declared after store, so it is destroyed first, while the catalogue handed to the forms
        // still exists.
        TComponent owner(nullptr);
        CreateReportForms(&owner, &store);
        RptFichaProd->RlFichaProd->SetShowProgress(false);
        ExportReport(*RptFichaProd->RlFichaProd, XpPDFFilterClass(), dir.filePath("ficha.pdf").toStdString());
    }
    state.SetLabel(std::to_string(photo.width) + " x " + std::to_string(photo.height) +
                   (photo.jpeg ? " JPEG" : " BMP"));
    state.counters["PeakMB"] = PeakResidentMB();
    state.counters["BeforeMB"] = before;
}
BENCHMARK(BM_LargePhotoSheet)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
