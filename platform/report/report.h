#pragma once
// The report: page settings, bands in index order, the data set whose records the detail
// band prints, page generation into the report's printer (the previewed pages), the
// export pass that drives an export filter, and the preview and progress hooks.
#include "base/set.h"
#include "graphics/colors.h"
#include "graphics/font.h"
#include "report/rl_control.h"
#include "report/frame.h"
#include "report/rl_export_filter.h"

#include <memory>

class IRlDataSet;
class TRlCustomBand;
class TRlPrinter;

enum TRlPaperSize : std::uint8_t {
    fpA4, fpA3, fpA5, fpB5, fpLetter, fpLegal, fpExecutive, fpCustom
};
enum TRlPageOrientation : std::uint8_t { poPortrait, poLandscape };

// Paper, orientation, columns and margins; lengths in millimetres as stored.
class TRlPageSetup : public TPersistent {
public:
    AnsiString ClassName() const override { return "TRlPageSetup"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlPageSetup>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TRlPageSetup>& p);
    void Assign(const TPersistent* source) override;

    TRlPaperSize PaperSize() const { return paperSize_; }
    // A standard size also sets PageWidth and PageHeight (portrait values).
    void SetPaperSize(TRlPaperSize size);
    TRlPageOrientation Orientation() const { return orientation_; }
    void SetOrientation(TRlPageOrientation o) { orientation_ = o; }
    int Columns() const { return columns_; }
    void SetColumns(int n) { columns_ = n < 1 ? 1 : n; }
    // Space between columns, mm.
    long double ColumnSpace() const { return columnSpace_; }
    void SetColumnSpace(long double mm) { columnSpace_ = mm < 0 ? 0 : mm; }
    // Portrait width and length, mm; setting either makes the paper fpCustom unless
    // it matches.
    long double PageWidth() const { return width_; }
    long double PageHeight() const { return height_; }
    void SetPageWidth(long double mm);
    void SetPageHeight(long double mm);
    long double LeftMargin() const { return left_; }
    long double TopMargin() const { return top_; }
    long double RightMargin() const { return right_; }
    long double BottomMargin() const { return bottom_; }
    void SetLeftMargin(long double mm) { left_ = mm; }
    void SetTopMargin(long double mm) { top_ = mm; }
    void SetRightMargin(long double mm) { right_ = mm; }
    void SetBottomMargin(long double mm) { bottom_ = mm; }

    // Paper width and length in 0.1 mm as printed (orientation applied).
    long double PaperWidthTenths() const;
    long double PaperHeightTenths() const;

private:
    TRlPaperSize paperSize_ = fpA4;
    TRlPageOrientation orientation_ = poPortrait;
    int columns_ = 1;
    long double columnSpace_ = 0;
    long double width_ = 210;
    long double height_ = 297;
    long double left_ = 10;
    long double top_ = 10;
    long double right_ = 10;
    long double bottom_ = 10;
};

// Portrait width and length of a standard paper, mm.
void PaperDimensions(TRlPaperSize size, long double& widthMM, long double& heightMM);

enum TRlDuplex : std::uint8_t { dpNone, dpHorizontal, dpVertical };
enum TRlOutputBin : std::uint8_t { obFirst, obLower, obMiddle, obManual, obEnvelope, obAuto };

// What a print of the previewed pages asks of the printer.
class TRlPrinterSettings : public TPersistent {
public:
    AnsiString ClassName() const override { return "TRlPrinterSettings"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlPrinterSettings>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TRlPrinterSettings>& p);
    void Assign(const TPersistent* source) override;

    int Copies() const { return copies_; }
    void SetCopies(int n) { copies_ = n < 1 ? 1 : n; }
    TRlDuplex Duplex() const { return duplex_; }
    void SetDuplex(TRlDuplex d) { duplex_ = d; }
    // 0 and 0: all pages.
    int FirstPage() const { return firstPage_; }
    void SetFirstPage(int n) { firstPage_ = n < 0 ? 0 : n; }
    int LastPage() const { return lastPage_; }
    void SetLastPage(int n) { lastPage_ = n < 0 ? 0 : n; }
    TRlOutputBin OutputBin() const { return outputBin_; }
    void SetOutputBin(TRlOutputBin b) { outputBin_ = b; }

private:
    int copies_ = 1;
    TRlDuplex duplex_ = dpNone;
    int firstPage_ = 0;
    int lastPage_ = 0;
    TRlOutputBin outputBin_ = obFirst;
};

enum class TRlReportOption : std::uint8_t { FirstPageHeader, LastPageFooter };
using TRlReportOptions = TSet<TRlReportOption>;

// Design unit of the report form; printing is always in 0.1 mm.
enum TRlUnits : std::uint8_t { ruMillimeters, ruInches };

class TRlCustomReport;

// Shows the previewed pages of a report and returns when that preview is closed
// (platform/ui supplies the window). Without one installed, Preview only generates.
class IRlPreviewService {
public:
    virtual ~IRlPreviewService() = default;
    virtual void ShowPreview(TRlCustomReport* report) = 0;
};
void SetPreviewService(IRlPreviewService* service);
IRlPreviewService* PreviewService();

// Told about a generation or an export pass while it runs, for a progress window with a
// Cancel button (which calls the report's Cancel). Used when the report's ShowProgress is
// True.
class IRlProgressObserver {
public:
    virtual ~IRlProgressObserver() = default;
    virtual void GenerationStarted(TRlCustomReport* report) {}
    // Page `page` has been started (pages counted from 1).
    virtual void PageStarted(TRlCustomReport* report, int page) {}
    virtual void GenerationFinished(TRlCustomReport* report) {}
};
void SetProgressObserver(IRlProgressObserver* observer);
IRlProgressObserver* ProgressObserver();

// Told of the passes that show no progress window (ShowProgress False, or none installed),
// so a long one still lets the program answer between its pages (platform/ui supplies it).
void SetQuietPassObserver(IRlProgressObserver* observer);
IRlProgressObserver* QuietPassObserver();

class TRlCustomReport : public TRlReportControl {
public:
    explicit TRlCustomReport(TComponent* owner = nullptr);
    ~TRlCustomReport() override;

    AnsiString ClassName() const override { return "TRlCustomReport"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlCustomReport>(TRlReportControl::Published()); }
    static void DefineProperties(TPublisher<TRlCustomReport>& p);
    TRlCustomReport* Report() const override { return const_cast<TRlCustomReport*>(this); }

    // --- Settings --------------------------------------------------------------------
    const AnsiString& ReportTitle() const { return title_; }
    void SetReportTitle(const AnsiString& t) { title_ = t; }
    TRlReportOptions Options() const { return options_; }
    void SetOptions(TRlReportOptions o) { options_ = o; }
    // With no data set (or an empty one) the detail band prints once.
    bool PrintIfEmpty() const { return printIfEmpty_; }
    void SetPrintIfEmpty(bool v) { printIfEmpty_ = v; }
    TRlPageSetup& Page() { return page_; }
    const TRlPageSetup& Page() const { return page_; }
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TRlFrame& Frame() { return frame_; }
    const TRlFrame& Frame() const { return frame_; }
    TRlUnits Units() const { return units_; }
    void SetUnits(TRlUnits u) { units_ = u; }
    // Percent, 1 to 300; values outside are taken as the nearest bound.
    int Zoom() const { return zoom_; }
    void SetZoom(int z);
    bool SnapToGrid() const { return snapToGrid_; }
    void SetSnapToGrid(bool v) { snapToGrid_ = v; }
    bool ShowProgress() const { return showProgress_; }
    void SetShowProgress(bool v) { showProgress_ = v; }
    IRlDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(IRlDataSet* ds);
    TRlPrinterSettings& PrinterSettings() { return printerSettings_; }
    const TRlPrinterSettings& PrinterSettings() const { return printerSettings_; }
    void Notification(TComponent* component, TOperation operation) override;

    // Child bands in index order.
    int BandCount() const;
    TRlCustomBand* Bands(int index) const;

    // --- Geometry ----------------------------------------------------------------------
    // Paper size in 0.1 mm as printed.
    long double PaperWidth() const { return page_.PaperWidthTenths(); }
    long double PaperHeight() const { return page_.PaperHeightTenths(); }
    // Screen pixels per inch taken when the report was created.
    int ScreenPixelsPerInch() const { return ppi_; }
    // Page size in pixels at Zoom: Round(paper / (254 / ppi) * Zoom / 100), halves to even.
    int PageWidthPixels() const;
    int PageHeightPixels() const;
    // Width of one column in 0.1 mm.
    long double ColumnWidth() const;

    // --- Generation --------------------------------------------------------------------
    // Generates the pages into Printer() (the previewed pages).
    void Prepare();
    // Generates the pages and shows them through the preview service; returns when the
    // preview closes (at once without a service).
    void Preview();
    // The export pass: generates the report once more with drawing suppressed while the
    // filter receives its operations. The pages are generated first when there are none.
    // An error inside the filter ends the pass at once and propagates.
    void ExportTo(TRlExportFilter& filter);

    // The printer holding the previewed pages.
    TRlPrinter* Printer() const { return printer_.get(); }
    // The printer of the generation in progress (the printables draw on its canvas):
    // during an export pass a temporary one.
    TRlPrinter* CurrentPrinter() const { return current_ ? current_ : printer_.get(); }
    bool Exporting() const { return exporting_; }
    // The filter of the running export pass, or nullptr.
    TRlExportFilter* ExportFilter() const { return filter_; }
    // Asks the generation or pass in progress to stop after the current step.
    void Cancel() { cancelRequested_ = true; }
    // The last generation or pass was cancelled.
    bool Cancelled() const { return cancelled_; }
    // The page being generated (from 1), and the number of pages generated so far.
    int PageNumber() const { return pageNumber_; }
    // The record being printed (from 1; 0 without data).
    int RecordNumber() const { return recordNumber_; }
    // Current print position in 0.1 mm from the paper's corner.
    int PrintPositionX() const { return printX_; }
    int PrintPositionY() const { return printY_; }

    // Told of every generation and export pass of this report whatever ShowProgress says,
    // besides the progress window (a caller's own progress display); null for none.
    IRlProgressObserver* PassObserver() const { return passObserver_; }
    void SetPassObserver(IRlProgressObserver* observer) { passObserver_ = observer; }

    // The preview window showing this report now, as the preview service sets it.
    TObject* CurrentPreview() const { return currentPreview_; }
    void SetCurrentPreview(TObject* preview) { currentPreview_ = preview; }

private:
    friend class TRlPageGenerator;
    void Generate(TRlPrinter& printer, TRlExportFilter* filter);
    // The progress window (or, without one, the quiet observer), then the pass observer.
    // The choice is made when the pass starts, so each observer sees a whole pass.
    template <class F>
    void NotifyObservers(F&& fn)
    {
        if (passProgress_)
            fn(*passProgress_);
        if (passObserver_)
            fn(*passObserver_);
    }

    AnsiString title_;
    TRlReportOptions options_{TRlReportOption::FirstPageHeader, TRlReportOption::LastPageFooter};
    bool printIfEmpty_ = true;
    TRlPageSetup page_;
    std::unique_ptr<TFont> font_;
    TRlFrame frame_;
    TRlUnits units_ = ruMillimeters;
    int zoom_ = 100;
    bool snapToGrid_ = true;
    bool showProgress_ = true;
    IRlDataSet* dataSet_ = nullptr;
    TComponent* dataSetComponent_ = nullptr;  // the same object, when it is a component
    TRlPrinterSettings printerSettings_;
    int ppi_ = 96;

    std::unique_ptr<TRlPrinter> printer_;
    TRlPrinter* current_ = nullptr;
    TRlExportFilter* filter_ = nullptr;
    bool exporting_ = false;
    bool cancelRequested_ = false;
    bool cancelled_ = false;
    bool generating_ = false;
    int pageNumber_ = 0;
    int recordNumber_ = 0;
    int printX_ = 0;
    int printY_ = 0;
    TObject* currentPreview_ = nullptr;
    IRlProgressObserver* passObserver_ = nullptr;
    IRlProgressObserver* passProgress_ = nullptr;
};

class TRlReport : public TRlCustomReport {
public:
    using TRlCustomReport::TRlCustomReport;
    AnsiString ClassName() const override { return "TRlReport"; }
};

// Registers the report classes with the class registry so report forms load from form
// descriptions (done at start-up; calling it again is harmless).
void RegisterReportClasses();

// Creates a filter of the class with the file name, runs the export pass on the report
// and frees the filter, also when the pass fails (the error then propagates).
void ExportReport(TRlCustomReport& report, TRlExportFilterClass cls, const FilePath& fileName);
