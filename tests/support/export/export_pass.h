#pragma once
// Drives a document writer through an export pass the way the report engine does:
// BeginExport, ClosePage before the first page, then OpenPage / items / ClosePage per
// page, then EndExport. The source printer holds the pass's page count; the report gives
// the page frame and margins; messages are recorded instead of shown.
#include "file_reading.h"

#include "base/component.h"
#include "base/messages.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/dataset.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/document_filter.h"
#include "xpexport/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exporttest {

using testfiles::ReadBytes;

inline bool Exists(const AnsiString& path) { return QFile::exists(QString::fromStdString(path)); }

inline int Count(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

// The pass's start as the report engine makes it: the source printer and report, then
// BeginExport over A4 and the ClosePage before the first page.
inline void BeginPass(TXpDocumentFilter& f, TRlPrinter& printer, TRlReport& report)
{
    f.SourcePrinter = &printer;
    f.ExportedReport = &report;
    f.BeginExport(2100, 2970, &report.Font());
    f.ClosePage();
}

// One page: OpenPage, the page's items, and its ClosePage unless `close` is false.
inline void PassPage(TXpDocumentFilter& f, const std::function<void(int)>& items, bool close = true)
{
    f.OpenPage();
    if (items)
        items(f.PageNo);
    if (close)
        f.ClosePage();
}

// A small picture with a recognisable pattern.
inline std::unique_ptr<TBitmap> TestBitmap(int w = 8, int h = 6, TColor c = clRed)
{
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(x, y, (x + y) % 2 ? c : clWhite);
    return b;
}

class TExportPass {
public:
    explicit TExportPass(int pages = 1)
    {
        // Every test starts from the settings' defaults with no handler assigned.
        XpExportStop();
        XpExportStart();
        SetPages(pages);
        report.SetReportTitle("Ficha");
        printer.SetTitle("Ficha");
        font.SetName("Arial");
        font.SetSize(10);
        font.SetColor(clBlack);
    }
    ~TExportPass() { XpExportStop(); }

    void SetPages(int n)
    {
        printer.BeginDoc(2100, 2970);
        for (int i = 0; i < n; ++i)
            printer.NewPage();
        printer.EndDoc();
    }

    AnsiString Path(const AnsiString& name) const { return dir.path().toStdString() + "/" + name; }

    void Begin(TXpDocumentFilter& f) { BeginPass(f, printer, report); }
    void Page(TXpDocumentFilter& f, const std::function<void(int)>& items, bool close = true)
    {
        PassPage(f, items, close);
    }
    // A whole pass of `pages` pages (the printer's count unless given).
    void Run(TXpDocumentFilter& f, const std::function<void(int)>& items = {}, int pages = -1)
    {
        Begin(f);
        const int n = pages < 0 ? printer.PageCount() : pages;
        for (int i = 0; i < n; ++i)
            Page(f, items);
        f.EndExport();
    }

    void Text(TXpDocumentFilter& f, long double x, long double y, const AnsiString& text,
              TAlignment a = taLeftJustify)
    {
        f.PlaceText(x, y, &font, clWhite, a, text);
    }

    // A band holding one picture printable (the band's last printable, so each hand-over
    // closes the band).
    TRlCustomBand& PictureBand(TRlCustomImage& image)
    {
        bands.push_back(std::make_unique<TRlBand>());
        TRlCustomBand& band = *bands.back();
        band.SetWidth(1900);
        band.SetHeight(300);
        image.SetParent(&band);
        image.SetBounds(100, 50, 400, 200);
        return band;
    }

    QTemporaryDir dir;
    TRlPrinter printer;
    TRlReport report;
    TFont font;
    TRecordingMessageService messages;
    TMessageServiceGuard guard{&messages};
    std::vector<std::unique_ptr<TRlCustomBand>> bands;
};

}  // namespace exporttest

namespace exporttest {

// A catalogue listing through the report engine itself: one detail band per product,
// four to a page, the description printed by a data-bound text.
class TCatalogueReport {
public:
    TCatalogueReport(const std::vector<AnsiString>& descriptions)
        : data_(std::vector<AnsiString>{"Descricao"})
    {
        report = new TRlReport(root_.get());
        report->SetReportTitle("Produtos");
        auto* detail = new TRlBand(root_.get());
        detail->SetBandType(rbDetail);
        detail->SetHeight(600);
        detail->SetParent(report);
        auto* text = new TRlDBText(root_.get());
        text->SetDataField("Descricao");
        text->SetSize({100, 50, 1500, 60});
        text->SetAutoSize(false);
        text->SetWordWrap(false);
        text->SetParent(detail);
        for (const auto& d : descriptions)
            data_.AppendRecord({d});
        report->SetDataSet(&data_);
    }

    TRlReport* report = nullptr;

private:
    TRlMemoryDataSet data_;
    std::unique_ptr<TComponent> root_ = std::make_unique<TComponent>(nullptr);
};

}  // namespace exporttest
