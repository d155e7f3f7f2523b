#include "xpexport/image_filters.h"

#include "base/background.h"
#include "base/files.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "report/printer.h"
#include "report/report.h"

#include <algorithm>
#include <chrono>

TRlExportFilterClass XpGIFFilterClass() { return FilterClassOf<TXpGIFFilter>(); }
TRlExportFilterClass XpJPEGFilterClass() { return FilterClassOf<TXpJPEGFilter>(); }
TRlExportFilterClass XpBMPFilterClass() { return FilterClassOf<TXpBMPFilter>(); }
TRlExportFilterClass XpEMFFilterClass() { return FilterClassOf<TXpEMFFilter>(); }
TRlExportFilterClass XpWMFFilterClass() { return FilterClassOf<TXpWMFFilter>(); }

namespace {

// Puts the report's measurement unit back when a page has been written or has failed,
// whatever a handler did to it meanwhile.
class TUnitsKeeper {
public:
    explicit TUnitsKeeper(TRlCustomReport& report) : report_(report), units_(report.Units()) {}
    ~TUnitsKeeper() { report_.SetUnits(units_); }
    TUnitsKeeper(const TUnitsKeeper&) = delete;
    TUnitsKeeper& operator=(const TUnitsKeeper&) = delete;

private:
    TRlCustomReport& report_;
    TRlUnits units_;
};

TRlCustomReport& ReportOf(const TRlExportFilter& filter)
{
    return *dynamic_cast<TRlCustomReport*>(filter.ExportedReport);
}

} // namespace

// ---- TXpImageFilter ------------------------------------------------------------------

namespace {

// Each page in flight holds up to a page bitmap's worth of pixels or encoded bytes; all of
// them together about this much at most. A page larger than that still overlaps the
// making of the next one.
constexpr std::size_t kInFlightBytes = std::size_t(48) << 20;

} // namespace

TXpImageFilter::~TXpImageFilter()
{
    // Pages are still in flight only when another error has ended the pass: that error is
    // on its way, so a failure of these pages has no one left to report it to.
    try {
        CompletePages();
    } catch (...) {
    }
}

void TXpImageFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    TXpExportFilter::BeginExport(PaperWidth, PaperHeight, Font);
    // Cut by the writer's extension length plus one characters, whatever the chosen name
    // ends with.
    BaseName = DropLastCharacters(OutputFileName, GetFileExtension().size() + 1);
    ExportSettings().PageFiles()->Clear();
}

void TXpImageFilter::BeginPage()
{
    FilePath name = PageFileName(PageNo);
    TXpExportSettings& settings = ExportSettings();
    if (settings.OnMakeRepFileName.Assigned()) {
        // A handler may look at the folder (to keep a name from being taken): it finds
        // every earlier page's file there.
        CompletePages();
        settings.OnMakeRepFileName(this, name, PageNo);
    }
    settings.PageFiles()->Add(name);
    // A handler's name is always taken relative to the folder of the chosen name.
    CurrentPageFile = ExtractFilePath(BaseName) + name;
}

void TXpImageFilter::EndExport()
{
    CompletePages();
    TXpExportFilter::EndExport();
}

bool TXpImageFilter::PageToWrite() const
{
    return PageNo >= 1 && SourcePrinter && dynamic_cast<TRlCustomReport*>(ExportedReport);
}

TXpImageFilter::TPageDrawing TXpImageFilter::PageDrawing(TPixelFormat format, bool monochrome)
{
    const TRlCustomReport& report = ReportOf(*this);
    TPageDrawing drawing;
    drawing.Width = report.PageWidthPixels();
    drawing.Height = report.PageHeightPixels();
    drawing.Format = format;
    drawing.Monochrome = monochrome;
    SourcePrinter->SelectPage(PageNo);
    if (const TMetafile* page = SourcePrinter->CurrentPage()) {
        auto copy = std::make_shared<TMetafile>();
        copy->Assign(page);
        drawing.Page = std::move(copy);
    }
    return drawing;
}

std::unique_ptr<TBitmap> TXpImageFilter::TPageDrawing::Draw() const
{
    // A new bitmap is white: what the page picture leaves uncovered (at a zoom above 100)
    // stays white.
    auto bitmap = std::make_unique<TBitmap>(Width, Height, Format);
    if (Page)
        bitmap->Canvas().Draw(0, 0, *Page);
    bitmap->SetMonochrome(Monochrome);
    return bitmap;
}

std::unique_ptr<TReplacingFileStream> TXpImageFilter::CreatePageFile()
{
    try {
        return std::make_unique<TReplacingFileStream>(CurrentPageFile);
    } catch (...) {
        // The pages before this one are written first, as they would have been by now.
        CompletePages();
        throw;
    }
}

void TXpImageFilter::WriteInBackground(std::unique_ptr<TReplacingFileStream> file,
                                       std::function<TPageBytes()> make)
{
    TPageInFlight page;
    page.File = std::move(file);
    page.PageNo = PageNo;
    page.PageFile = CurrentPageFile;
    page.Listed = ExportSettings().PageFiles()->Count();
    page.Bytes = RunInBackground(std::move(make));
    inFlight_.push_back(std::move(page));
    CommitPages(MaxInFlight());
}

std::size_t TXpImageFilter::MaxInFlight() const
{
    const TRlCustomReport& report = ReportOf(*this);
    const std::size_t pageBytes =
        std::size_t(std::max(report.PageWidthPixels(), 1)) * std::size_t(std::max(report.PageHeightPixels(), 1)) * 4;
    // A couple more than the threads, so that the pool has the next page at hand while
    // the pass waits for the oldest.
    const std::size_t most = std::size_t(BackgroundThreads()) + 2;
    return std::clamp<std::size_t>(kInFlightBytes / pageBytes, 1, most);
}

void TXpImageFilter::CommitPages(std::size_t keep)
{
    try {
        while (!inFlight_.empty()) {
            TPageInFlight& oldest = inFlight_.front();
            if (inFlight_.size() <= keep && oldest.Bytes.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                break;
            const TPageBytes bytes = oldest.Bytes.get();
            oldest.File->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
            oldest.File->Commit();
            inFlight_.pop_front();
        }
    } catch (...) {
        // The pass ends at the failed page, as if it had failed in its own ClosePage: the
        // pages named after it are forgotten and none of their files is left.
        const TPageInFlight& failed = inFlight_.front();
        PageNo = failed.PageNo;
        CurrentPageFile = failed.PageFile;
        TStringList& names = *ExportSettings().PageFiles();
        while (names.Count() > failed.Listed)
            names.Delete(names.Count() - 1);
        DropPages();
        throw;
    }
}

void TXpImageFilter::DropPages() noexcept
{
    // The jobs hold nothing of the filter's, but they are waited for: the pass's end is the
    // end of its work.
    for (TPageInFlight& page : inFlight_)
        if (page.Bytes.valid())
            page.Bytes.wait();
    inFlight_.clear();  // their temporary files go with their streams
}

// ---- GIF and JPEG --------------------------------------------------------------------

namespace {

// The JPEG data of the bitmap as the class library's JPEG object writes it.
std::vector<std::uint8_t> JPEGBytes(const TBitmap& bitmap, int quality, bool progressive)
{
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    jpeg.SetProgressiveEncoding(progressive);
    jpeg.Assign(&bitmap);
    return jpeg.Data();
}

// The Windows bitmap file of the bitmap in its own pixel format, as saving it writes it.
std::vector<std::uint8_t> BMPBytes(const TBitmap& bitmap)
{
    return EncodeBmp(bitmap.Image(), BitsPerPixelOf(bitmap.PixelFormat()));
}

} // namespace

// The shared page end of the GIF and JPEG writers: the handler writes first, the JPEG
// data follows at the stream's position; the page file takes the old one's place only
// once it is whole.
void TXpImageFilter::WriteJPEGPage(TPixelFormat format, bool monochrome, int quality, bool progressive)
{
    TUnitsKeeper units(ReportOf(*this));
    const TCreateBitmapEvent& handler = ExportSettings().OnCreateBitmap;
    if (!handler.Assigned()) {
        std::unique_ptr<TReplacingFileStream> file = CreatePageFile();
        WriteInBackground(std::move(file), [drawing = PageDrawing(format, monochrome), quality, progressive] {
            return JPEGBytes(*drawing.Draw(), quality, progressive);
        });
        return;
    }
    // The handler finds the earlier pages' files written, and draws on the pass's thread.
    CompletePages();
    std::unique_ptr<TReplacingFileStream> file = CreatePageFile();
    std::shared_ptr<TBitmap> bitmap = PageDrawing(format, monochrome).Draw();
    bool proceed = true;
    handler(this, bitmap.get(), file.get(), PageNo, proceed);
    if (!proceed) {
        file->Commit();
        return;
    }
    (void)bitmap->Image();  // ends the handler's drawing here, not on the job's thread
    WriteInBackground(std::move(file), [bitmap, quality, progressive] { return JPEGBytes(*bitmap, quality, progressive); });
}

AnsiString TXpGIFFilter::GetFileExtension() { return "gif"; }
AnsiString TXpGIFFilter::GetDisplayName() { return "GIF Image File"; }

void TXpGIFFilter::ClosePage()
{
    if (PageToWrite()) {
        const TXpGIFSettings& settings = *ExportSettings().GIF();
        // The JPEG class's defaults: quality 90, baseline.
        WriteJPEGPage(settings.PixelFormat(), settings.Monochrome(), kDefaultJPEGQuality, false);
    }
    TXpImageFilter::ClosePage();
}

AnsiString TXpJPEGFilter::GetFileExtension() { return "jpg"; }
AnsiString TXpJPEGFilter::GetDisplayName() { return "JPEG Image File"; }

void TXpJPEGFilter::ClosePage()
{
    if (PageToWrite()) {
        const TXpJPEGSettings& settings = *ExportSettings().JPEG();
        WriteJPEGPage(settings.PixelFormat(), settings.Monochrome(), settings.Quality(),
                      settings.ProgressiveEncoding());
    }
    TXpImageFilter::ClosePage();
}

// ---- BMP -----------------------------------------------------------------------------

AnsiString TXpBMPFilter::GetFileExtension() { return "bmp"; }
AnsiString TXpBMPFilter::GetDisplayName() { return "Bitmap File"; }

void TXpBMPFilter::ClosePage()
{
    if (PageToWrite()) {
        TUnitsKeeper units(ReportOf(*this));
        const TXpBMPSettings& settings = *ExportSettings().BMP();
        const TCreateBitmapEvent& handler = ExportSettings().OnCreateBitmap;
        if (!handler.Assigned()) {
            // Without a handler no stream is opened but the one the bitmap is saved to.
            std::unique_ptr<TReplacingFileStream> file = CreatePageFile();
            WriteInBackground(std::move(file), [drawing = PageDrawing(settings.PixelFormat(), settings.Monochrome())] {
                return BMPBytes(*drawing.Draw());
            });
        } else {
            CompletePages();
            std::shared_ptr<TBitmap> bitmap = PageDrawing(settings.PixelFormat(), settings.Monochrome()).Draw();
            bool proceed = true;
            {
                // Saving the bitmap creates the file anew: what the handler wrote counts
                // only when the writer writes nothing of its own.
                std::unique_ptr<TReplacingFileStream> file = CreatePageFile();
                handler(this, bitmap.get(), file.get(), PageNo, proceed);
                if (!proceed)
                    file->Commit();
            }
            if (proceed) {
                (void)bitmap->Image();  // ends the handler's drawing on this thread
                WriteInBackground(CreatePageFile(), [bitmap] { return BMPBytes(*bitmap); });
            }
        }
    }
    TXpImageFilter::ClosePage();
}

// ---- Metafiles -----------------------------------------------------------------------

void TXpMetafileFilter::ClosePage()
{
    if (PageToWrite()) {
        TRlCustomReport& report = ReportOf(*this);
        TUnitsKeeper units(report);
        TMetafile metafile;
        metafile.SetEnhanced(EnhancedFormat);
        const TXpExportSettings& settings = ExportSettings();
        const bool fill = EnhancedFormat ? settings.EMF()->FillUnusedArea() : settings.WMF()->FillUnusedArea();
        const int w = report.PageWidthPixels();
        const int h = report.PageHeightPixels();
        metafile.SetSize(w, h);
        {
            TMetafileCanvas canvas(metafile);
            if (fill) {
                canvas.Brush().SetColor(clWhite);
                canvas.Brush().SetStyle(bsSolid);
                canvas.FillRect(Rect(0, 0, w, h));
            }
            SourcePrinter->SelectPage(PageNo);
            if (const TMetafile* page = SourcePrinter->CurrentPage())
                canvas.Draw(0, 0, *page);
        }
        metafile.SaveToFile(CurrentPageFile);
    }
    TXpImageFilter::ClosePage();
}

AnsiString TXpEMFFilter::GetFileExtension() { return "emf"; }
AnsiString TXpEMFFilter::GetDisplayName() { return "Enhanced Metafile"; }

void TXpEMFFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    TXpMetafileFilter::BeginExport(PaperWidth, PaperHeight, Font);
    EnhancedFormat = true;
}

AnsiString TXpWMFFilter::GetFileExtension() { return "wmf"; }
AnsiString TXpWMFFilter::GetDisplayName() { return "Windows Metafile"; }

void TXpWMFFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    TXpMetafileFilter::BeginExport(PaperWidth, PaperHeight, Font);
    EnhancedFormat = false;
}
