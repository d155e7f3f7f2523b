#include "xpexport/image_filters.h"

#include "base/files.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "report/printer.h"
#include "report/report.h"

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
    if (settings.OnMakeRepFileName.Assigned())
        settings.OnMakeRepFileName(this, name, PageNo);
    settings.PageFiles()->Add(name);
    // A handler's name is always taken relative to the folder of the chosen name.
    CurrentPageFile = ExtractFilePath(BaseName) + name;
}

bool TXpImageFilter::PageToWrite() const
{
    return PageNo >= 1 && SourcePrinter && dynamic_cast<TRlCustomReport*>(ExportedReport);
}

std::unique_ptr<TBitmap> TXpImageFilter::DrawPageBitmap(TPixelFormat format, bool monochrome)
{
    const TRlCustomReport& report = ReportOf(*this);
    // A new bitmap is white: what the page picture leaves uncovered (at a zoom above 100)
    // stays white.
    auto bitmap = std::make_unique<TBitmap>(report.PageWidthPixels(), report.PageHeightPixels(), format);
    SourcePrinter->SelectPage(PageNo);
    if (const TMetafile* page = SourcePrinter->CurrentPage())
        bitmap->Canvas().Draw(0, 0, *page);
    bitmap->SetMonochrome(monochrome);
    return bitmap;
}

// ---- GIF and JPEG --------------------------------------------------------------------

namespace {

// The shared page end of the GIF and JPEG writers: the handler writes first, the JPEG
// data follows at the stream's position; the page file takes the old one's place only
// once it is whole.
void WriteJPEGPage(TXpImageFilter& filter, TJPEGImage& jpeg, const TBitmap& bitmap,
    TReplacingFileStream& file)
{
    bool proceed = true;
    const TCreateBitmapEvent& handler = ExportSettings().OnCreateBitmap;
    if (handler.Assigned())
        handler(&filter, const_cast<TBitmap*>(&bitmap), &file, filter.PageNo, proceed);
    if (proceed) {
        jpeg.Assign(&bitmap);
        jpeg.SaveToStream(file);
    }
    file.Commit();
}

} // namespace

AnsiString TXpGIFFilter::GetFileExtension() { return "gif"; }
AnsiString TXpGIFFilter::GetDisplayName() { return "GIF Image File"; }

void TXpGIFFilter::ClosePage()
{
    if (PageToWrite()) {
        TUnitsKeeper units(ReportOf(*this));
        const TXpGIFSettings& settings = *ExportSettings().GIF();
        TJPEGImage jpeg;  // the class's defaults: quality 90, baseline
        TReplacingFileStream file(CurrentPageFile);
        auto bitmap = DrawPageBitmap(settings.PixelFormat(), settings.Monochrome());
        WriteJPEGPage(*this, jpeg, *bitmap, file);
    }
    TXpImageFilter::ClosePage();
}

AnsiString TXpJPEGFilter::GetFileExtension() { return "jpg"; }
AnsiString TXpJPEGFilter::GetDisplayName() { return "JPEG Image File"; }

void TXpJPEGFilter::ClosePage()
{
    if (PageToWrite()) {
        TUnitsKeeper units(ReportOf(*this));
        const TXpJPEGSettings& settings = *ExportSettings().JPEG();
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(settings.Quality());
        jpeg.SetProgressiveEncoding(settings.ProgressiveEncoding());
        TReplacingFileStream file(CurrentPageFile);
        auto bitmap = DrawPageBitmap(settings.PixelFormat(), settings.Monochrome());
        WriteJPEGPage(*this, jpeg, *bitmap, file);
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
        auto bitmap = DrawPageBitmap(settings.PixelFormat(), settings.Monochrome());
        bool proceed = true;
        const TCreateBitmapEvent& handler = ExportSettings().OnCreateBitmap;
        if (handler.Assigned()) {
            // Saving the bitmap creates the file anew: what the handler wrote counts only
            // when the writer writes nothing of its own.
            TReplacingFileStream file(CurrentPageFile);
            handler(this, bitmap.get(), &file, PageNo, proceed);
            if (!proceed)
                file.Commit();
        }
        if (proceed)
            bitmap->SaveToFile(CurrentPageFile);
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
