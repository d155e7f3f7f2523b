// Page generation: lays the bands out on pages in 0.1 mm, stores the pages in the
// printer and, during an export pass, sends the filter its page operations.
#include "base/errors.h"
#include "base/rounding.h"
#include "report/band.h"
#include "report/paint.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_dataset.h"

#include <vector>

namespace {

constexpr long double kEpsilon = 1e-6L;
// A band that is still unfinished after this many continuation steps never finishes.
constexpr int kMaxContinuationSteps = 10000;

// Thrown inside the generator when a cancel request is seen; never leaves it.
struct TGenerationCancelled {};
// An export pass has made every page the preview holds.
struct TPreviewPagesDone {};

}  // namespace

class TRlPageGenerator {
public:
    TRlPageGenerator(TRlCustomReport& report, TRlPrinter& printer, TRlExportFilter* filter)
        : report_(report), printer_(printer), filter_(filter)
    {
        const TRlPageSetup& page = report.Page();
        paperHeight_ = report.PaperHeight();
        left_ = page.LeftMargin() * 10;
        top_ = page.TopMargin() * 10;
        bottom_ = paperHeight_ - page.BottomMargin() * 10;
        columnWidth_ = report.ColumnWidth();
        columnSpace_ = page.ColumnSpace() * 10;
        columns_ = page.Columns();
        continuous_ = filter && filter->GetContinuousOutput();
        for (int i = 0; i < report.BandCount(); ++i) {
            TRlCustomBand* band = report.Bands(i);
            if (!band->Enabled())
                continue;
            switch (band->BandType()) {
            case rbTitle: titles_.push_back(band); break;
            case rbPageHeader: headers_.push_back(band); break;
            case rbColumnHeader: columnHeaders_.push_back(band); break;
            case rbDetail: details_.push_back(band); break;
            case rbColumnFooter: columnFooters_.push_back(band); break;
            case rbPageFooter: footers_.push_back(band); break;
            case rbSummary: summaries_.push_back(band); break;
            }
        }
        for (TRlCustomBand* b : footers_)
            footerHeight_ += b->Size().Height;
        for (TRlCustomBand* b : columnFooters_)
            columnFooterHeight_ += b->Size().Height;
    }

    // Returns False when the run was cancelled.
    bool Run()
    {
        try {
            IRlDataSet* ds = report_.DataSet();
            bool hasRecords = false;
            if (ds && ds->Active()) {
                ds->First();
                hasRecords = !ds->Eof();
            }
            if (!hasRecords && !report_.PrintIfEmpty())
                return true;  // nothing to print: no page at all

            NewPage();
            if (hasRecords) {
                while (!ds->Eof()) {
                    CheckCancel();
                    ++report_.recordNumber_;
                    for (TRlCustomBand* band : details_)
                        PrintBody(band);
                    ds->Next();
                }
            } else {
                CheckCancel();
                for (TRlCustomBand* band : details_)
                    PrintBody(band);
            }
            for (TRlCustomBand* band : summaries_)
                PrintBody(band);
            CheckCancel();
            EndPage(true);
            return true;
        } catch (const TGenerationCancelled&) {
            printer_.EndPage();
            return false;
        } catch (const TPreviewPagesDone&) {
            // The pass ends where the previewed pages end, as a whole pass would.
            EndPage(true);
            return true;
        }
    }

private:
    void CheckCancel()
    {
        if (report_.cancelRequested_)
            throw TGenerationCancelled{};
    }

    long double ColumnLeft() const { return left_ + column_ * (columnWidth_ + columnSpace_); }
    // Where the page's body ends: above the column and page footers.
    long double BodyBottom() const { return bottom_ - footerHeight_ - columnFooterHeight_; }
    long double FreeSpace() const { return continuous_ ? paperHeight_ : BodyBottom() - y_; }

    // Prints every step of a band at the current position; the band keeps printing in
    // the next column or page while a printable is unfinished.
    void PrintSteps(TRlCustomBand* band, long double freeSpace)
    {
        Step(band, freeSpace, false);
        int steps = 0;
        while (band->Unfinished()) {
            if (++steps > kMaxContinuationSteps)
                throw EInvalidOperation("The band " + band->Name() + " never finishes printing");
            NextColumn();
            Step(band, FreeSpace(), true);
        }
    }

    void Step(TRlCustomBand* band, long double freeSpace, bool continuing)
    {
        const int x = RoundInt(ColumnLeft());
        const int y = RoundInt(y_);
        report_.printX_ = x;
        report_.printY_ = y;
        band->PrintStep(x, y, freeSpace, continuing);
        // The exact position moves on, so rounding the offsets never accumulates.
        y_ += band->PrintHeight();
        if (band->BandType() == rbDetail || band->BandType() == rbSummary)
            bodyPrinted_ = true;
    }

    // Header-type bands print where they stand, whatever room is left.
    void PrintFixed(TRlCustomBand* band)
    {
        Step(band, continuous_ ? paperHeight_ : BodyBottom() - y_, false);
    }

    // A detail or summary band: moves on when forced or when it does not fit.
    void PrintBody(TRlCustomBand* band)
    {
        if (band->ForceNewPage() && bodyPrinted_)
            NewPage();
        else if (band->ForceNewColumn() && bodyPrinted_)
            NextColumn();
        if (!continuous_ && bodyPrinted_ && band->Size().Height > FreeSpace() + kEpsilon)
            NextColumn();
        if (band->AlignToBottom() && !continuous_) {
            const long double bottomY = BodyBottom() - band->Size().Height;
            if (bottomY > y_)
                y_ = bottomY;
        }
        PrintSteps(band, FreeSpace());
    }

    void NextColumn()
    {
        if (column_ + 1 < columns_) {
            PrintColumnFooters();
            ++column_;
            y_ = columnTop_;
            bodyPrinted_ = false;
            for (TRlCustomBand* band : columnHeaders_)
                PrintFixed(band);
        } else {
            NewPage();
        }
    }

    void PrintColumnFooters()
    {
        long double y = BodyBottom();
        for (TRlCustomBand* band : columnFooters_) {
            y_ = y;
            Step(band, band->Size().Height, false);
            y += band->Size().Height;
        }
    }

    void NewPage()
    {
        CheckCancel();
        // A preview whose generation was cancelled holds fewer pages than the data makes:
        // the export pass yields the pages the preview holds, no more.
        if (filter_ && filter_->SourcePrinter && filter_->SourcePrinter != &printer_ &&
            report_.pageNumber_ >= filter_->SourcePrinter->PageCount())
            throw TPreviewPagesDone{};
        if (pageOpen_)
            EndPage(false);
        ++report_.pageNumber_;
        printer_.NewPage();
        pageOpen_ = true;
        if (filter_) {
            if (report_.pageNumber_ > 1)
                filter_->ClosePage();
            filter_->OpenPage();
        }
        report_.NotifyObservers([this](IRlProgressObserver& o) { o.PageStarted(&report_, report_.pageNumber_); });
        CheckCancel();  // a cancel from the progress window leaves the page empty

        column_ = 0;
        bodyPrinted_ = false;
        y_ = top_;
        if (report_.pageNumber_ == 1)
            for (TRlCustomBand* band : titles_)
                PrintFixed(band);
        if (report_.pageNumber_ > 1 || report_.options_.Contains(TRlReportOption::FirstPageHeader))
            for (TRlCustomBand* band : headers_)
                PrintFixed(band);
        columnTop_ = y_;
        for (TRlCustomBand* band : columnHeaders_)
            PrintFixed(band);
        // Bands of the page top are not body: a detail band still fits below them.
        bodyPrinted_ = false;
    }

    // Footers at the foot of the page, the report's frame, and the page's end.
    void EndPage(bool last)
    {
        if (!columnFooters_.empty())
            PrintColumnFooters();
        if (!last || report_.options_.Contains(TRlReportOption::LastPageFooter)) {
            column_ = 0;
            y_ = bottom_ - footerHeight_;
            for (TRlCustomBand* band : footers_)
                Step(band, band->Size().Height, false);
        }
        if (TCanvas* canvas = printer_.Canvas())
            PaintFrame(*canvas, printer_, report_.Frame(),
                       TRlBounds{left_, top_, report_.PaperWidth() - left_ - report_.Page().RightMargin() * 10,
                                 bottom_ - top_});
        printer_.EndPage();
        pageOpen_ = false;
    }

    TRlCustomReport& report_;
    TRlPrinter& printer_;
    TRlExportFilter* filter_;
    std::vector<TRlCustomBand*> titles_, headers_, columnHeaders_, details_, columnFooters_, footers_,
        summaries_;
    long double paperHeight_ = 0;
    long double left_ = 0, top_ = 0, bottom_ = 0;
    long double columnWidth_ = 0, columnSpace_ = 0;
    long double footerHeight_ = 0, columnFooterHeight_ = 0;
    int columns_ = 1;
    bool continuous_ = false;

    int column_ = 0;
    long double y_ = 0;
    long double columnTop_ = 0;
    bool pageOpen_ = false;
    bool bodyPrinted_ = false;
};

void TRlCustomReport::Generate(TRlPrinter& printer, TRlExportFilter* filter)
{
    if (generating_)
        throw EInvalidOperation("The report is being generated");

    struct TState {
        TRlCustomReport& r;
        ~TState()
        {
            r.current_ = nullptr;
            r.filter_ = nullptr;
            r.exporting_ = false;
            r.generating_ = false;
            r.passProgress_ = nullptr;
        }
    } state{*this};
    generating_ = true;
    passProgress_ = showProgress_ && ProgressObserver() ? ProgressObserver() : QuietPassObserver();
    current_ = &printer;
    filter_ = filter;
    exporting_ = filter != nullptr;
    cancelRequested_ = false;
    cancelled_ = false;
    pageNumber_ = 0;
    recordNumber_ = 0;
    printX_ = printY_ = 0;

    printer.BeginDoc(PaperWidth(), PaperHeight());
    printer.SetTitle(title_);
    NotifyObservers([this](IRlProgressObserver& o) { o.GenerationStarted(this); });

    if (filter) {
        if (!filter->Running)
            filter->BeginExport(RoundInt(PaperWidth()), RoundInt(PaperHeight()), font_.get());
        filter->ClosePage();
    }
    try {
        TRlPageGenerator generator(*this, printer, filter);
        const bool complete = generator.Run();
        cancelled_ = !complete;
        printer.EndDoc();
        if (filter) {
            if (complete && pageNumber_ > 0)
                filter->ClosePage();
            filter->EndExport();
        }
    } catch (...) {
        printer.EndDoc();
        NotifyObservers([this](IRlProgressObserver& o) { o.GenerationFinished(this); });
        throw;
    }
    NotifyObservers([this](IRlProgressObserver& o) { o.GenerationFinished(this); });
}
