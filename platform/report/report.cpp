/*
 * Keeps a report's page geometry and starts its generation. Prepare fills the report's own printer
 * with kept pages, and Preview then passes the report to the registered service. ExportTo prepares
 * pages only if there are none, then generates again on a temporary printer with the filter
 * attached. Page setup holds millimetres, which the geometry methods turn into tenths or pixels.
 */
#include "report/report.h"

#include "base/errors.h"
#include "base/rounding.h"
#include "report/band.h"
#include "report/printer.h"
#include "report/rl_dataset.h"

#include <cmath>

namespace {

// These pointers are borrowed: whoever registers an object must reset the pointer to null before
// destroying it.
IRlPreviewService* gPreviewService = nullptr;
IRlProgressObserver* gProgressObserver = nullptr;
IRlProgressObserver* gQuietPassObserver = nullptr;

struct TPaperDimensions {
    TRlPaperSize Size;
    long double Width;
    long double Height;
};

// Portrait sizes in millimetres. fpCustom has no entry, so PaperDimensions leaves the caller's
// lengths unchanged for it.
constexpr TPaperDimensions kPapers[] = {
    {fpA4, 210, 297},        {fpA3, 297, 420},         {fpA5, 148, 210},
    {fpB5, 176, 250},        {fpLetter, 215.9L, 279.4L}, {fpLegal, 215.9L, 355.6L},
    {fpExecutive, 184.15L, 266.7L},
};

// Absorbs rounding: 215.904 matches 215.9, but 215.91 does not.
bool SameLength(long double a, long double b) { return std::fabs(a - b) < 0.005L; }

}  // namespace

void SetPreviewService(IRlPreviewService* service) { gPreviewService = service; }
IRlPreviewService* PreviewService() { return gPreviewService; }
void SetProgressObserver(IRlProgressObserver* observer) { gProgressObserver = observer; }
IRlProgressObserver* ProgressObserver() { return gProgressObserver; }
void SetQuietPassObserver(IRlProgressObserver* observer) { gQuietPassObserver = observer; }
IRlProgressObserver* QuietPassObserver() { return gQuietPassObserver; }

// --- Page setup --------------------------------------------------------------------------

void PaperDimensions(TRlPaperSize size, long double& widthMM, long double& heightMM)
{
    for (const auto& p : kPapers)
        if (p.Size == size) {
            widthMM = p.Width;
            heightMM = p.Height;
            return;
        }
}

void TRlPageSetup::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TRlPageSetup*>(source);
    // A null source ends here too. AssignError must not return, since other is dereferenced next.
    if (!other)
        AssignError(source);
    // Copied field by field because SetPaperSize would overwrite the lengths.
    paperSize_ = other->paperSize_;
    orientation_ = other->orientation_;
    columns_ = other->columns_;
    columnSpace_ = other->columnSpace_;
    width_ = other->width_;
    height_ = other->height_;
    left_ = other->left_;
    top_ = other->top_;
    right_ = other->right_;
    bottom_ = other->bottom_;
}

void TRlPageSetup::SetPaperSize(TRlPaperSize size)
{
    paperSize_ = size;
    PaperDimensions(size, width_, height_);
}

namespace {

// Keeps the current paper or falls back to fpCustom, without looking for another standard size. A4
// narrowed to 148 becomes custom, and stays so when its height is then set to 210, the size of A5.
TRlPaperSize MatchPaper(TRlPaperSize current, long double w, long double h)
{
    long double cw = 0, ch = 0;
    if (current != fpCustom) {
        PaperDimensions(current, cw, ch);
        if (SameLength(cw, w) && SameLength(ch, h))
            return current;
    }
    return fpCustom;
}

}  // namespace

void TRlPageSetup::SetPageWidth(long double mm)
{
    width_ = mm;
    paperSize_ = MatchPaper(paperSize_, width_, height_);
}

void TRlPageSetup::SetPageHeight(long double mm)
{
    height_ = mm;
    paperSize_ = MatchPaper(paperSize_, width_, height_);
}

long double TRlPageSetup::PaperWidthTenths() const
{
    // The stored lengths stay as they are and landscape swaps them on reading: A4 gives 297 * 10 =
    // 2970.
    return (orientation_ == poPortrait ? width_ : height_) * 10;
}

long double TRlPageSetup::PaperHeightTenths() const
{
    return (orientation_ == poPortrait ? height_ : width_) * 10;
}

void TRlPrinterSettings::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TRlPrinterSettings*>(source);
    if (!other)
        AssignError(source);
    copies_ = other->copies_;
    duplex_ = other->duplex_;
    firstPage_ = other->firstPage_;
    lastPage_ = other->lastPage_;
    outputBin_ = other->outputBin_;
}

// --- Report ------------------------------------------------------------------------------

TRlCustomReport::TRlCustomReport(TComponent* owner)
    : TRlReportControl(owner), font_(std::make_unique<TFont>()), printer_(std::make_unique<TRlPrinter>())
{
    font_->SetName("Arial");
    font_->SetSize(10);
}

TRlCustomReport::~TRlCustomReport() = default;

void TRlCustomReport::SetZoom(int z)
{
    zoom_ = z < 1 ? 1 : (z > 300 ? 300 : z);
}

void TRlCustomReport::Notification(TComponent* component, TOperation operation)
{
    TRlReportControl::Notification(component, operation);
    if (operation == TOperation::opRemove && dataSetComponent_ && component == dataSetComponent_) {
        dataSet_ = nullptr;
        dataSetComponent_ = nullptr;
    }
}

void TRlCustomReport::SetDataSet(IRlDataSet* ds)
{
    // One object is held under two types: dataSet_ for use, dataSetComponent_ for recognising it
    // in Notification. A data set that is not a component sends no notice, so the link must be
    // cleared before it is destroyed.
    dataSet_ = ds;
    dataSetComponent_ = dynamic_cast<TComponent*>(ds);
    if (dataSetComponent_)
        dataSetComponent_->FreeNotification(this);
}

int TRlCustomReport::BandCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i)->AsBand())
            ++n;
    return n;
}

TRlCustomBand* TRlCustomReport::Bands(int index) const
{
    // The index counts bands only: among a label and two bands, index 1 is the third control.
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = Controls(i)->AsBand()) {
            if (n == index)
                return b;
            ++n;
        }
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

int TRlCustomReport::PageWidthPixels() const
{
    // With ppi_ 96 and zoom 50, A4 gives 793.7 * 0.5 = 396.85, so 397.
    return RoundInt(PaperWidth() / (254.0L / ppi_) * zoom_ / 100.0L);
}

int TRlCustomReport::PageHeightPixels() const
{
    return RoundInt(PaperHeight() / (254.0L / ppi_) * zoom_ / 100.0L);
}

long double TRlCustomReport::ColumnWidth() const
{
    const long double area = PaperWidth() - (page_.LeftMargin() + page_.RightMargin()) * 10;
    const int n = page_.Columns();
    // A4 with 10 mm margins and two columns 5 mm apart: (1900 - 50) / 2 = 925 tenths. Margins
    // wider than the paper give 0.
    const long double w = (area - (n - 1) * page_.ColumnSpace() * 10) / n;
    return w > 0 ? w : 0;
}

void TRlCustomReport::Prepare()
{
    printer_->SetKeepPages(true);
    Generate(*printer_, nullptr);
}

void TRlCustomReport::Preview()
{
    Prepare();
    if (gPreviewService)
        gPreviewService->ShowPreview(this);
}

void TRlCustomReport::ExportTo(TRlExportFilter& filter)
{
    if (generating_)
        throw EInvalidOperation("The report is being generated");
    // The kept pages must exist before the export pass, as the filter can reach them through
    // SourcePrinter.
    if (printer_->PageCount() == 0)
        Prepare();
    filter.ExportedReport = this;
    filter.SourcePrinter = printer_.get();
    // A separate printer, because generating on printer_ again would disturb its kept pages.
    TRlPrinter pass;
    pass.SetKeepPages(false);
    Generate(pass, &filter);
}

void ExportReport(TRlCustomReport& report, TRlExportFilterClass cls, const FilePath& fileName)
{
    // The filter lives for this one export and is destroyed even if ExportTo throws.
    std::unique_ptr<TRlExportFilter> filter = CreateFilter(cls, fileName);
    report.ExportTo(*filter);
}
