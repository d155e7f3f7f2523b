/*
 * Filter calls go into one log that outlives every filter, a probe printable notes its own print
 * steps, and a builder hangs a report and its parts under one root component. A test sets the
 * switches in the log before a pass, because the filter reads them as it is created and called,
 * and reads the calls afterwards. Nothing here empties the log, so calls, switches and the freed
 * mark stay until a test resets them.
 */
#include "report_fixture.h"

#include "base/errors.h"
#include "graphics/font.h"

TFilterLog& FilterLog()
{
    static TFilterLog log;
    return log;
}

TRecordingFilter::TRecordingFilter(const AnsiString& fileName) : TRlExportFilter(fileName)
{
    Running = FilterLog().StartRunning;
}

TRecordingFilter::~TRecordingFilter()
{
    FilterLog().Freed = true;
}

bool TRecordingFilter::GetContinuousOutput()
{
    return FilterLog().Continuous;
}

void TRecordingFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    TRlExportFilter::BeginExport(PaperWidth, PaperHeight, Font);
    // Page numbers restart with each pass, so BeginExport is logged with page 0 and the first
    // OpenPage with 1.
    PageNo = 0;
    TRecordedCall c{"BeginExport", PageNo};
    c.Width = PaperWidth;
    c.Height = PaperHeight;
    c.FontName = Font ? Font->Name() : "";
    c.FontSize = Font ? Font->Size() : 0;
    FilterLog().Calls.push_back(c);
}

void TRecordingFilter::ClosePage()
{
    FilterLog().Calls.push_back(TRecordedCall{"ClosePage", PageNo});
}

void TRecordingFilter::EndExport()
{
    FilterLog().Calls.push_back(TRecordedCall{"EndExport", PageNo});
    TRlExportFilter::EndExport();
}

void TRecordingFilter::OpenPage()
{
    ++PageNo;
    FilterLog().Calls.push_back(TRecordedCall{"OpenPage", PageNo});
    if (FilterLog().OnOpenPage)
        FilterLog().OnOpenPage();
}

void TRecordingFilter::PlaceText(long double X, long double Y, TFont* Font, TColor BackColor,
                                 TAlignment Alignment, const AnsiString& Text)
{
    // BeginExport does not reset this count, so the n-th text is counted over the filter's whole
    // life. A ThrowAtPlaceText of 0 never matches, and the text that throws is not logged.
    ++texts_;
    if (FilterLog().ThrowAtPlaceText == texts_)
        throw EInOutError(28, "No space left on device");
    TRecordedCall c{"PlaceText", PageNo, X, Y};
    c.Alignment = Alignment;
    c.BackColor = BackColor;
    c.Text = Text;
    c.FontName = Font->Name();
    c.FontSize = Font->Size();
    FilterLog().Calls.push_back(c);
}

void TProbePrintable::PrintAt(int OffsetX, int OffsetY)
{
    if (PrintComplete())
        done_ = 0;
    TRlCustomBand* band = ParentBand();
    if (GrowBy > 0 && band && band->CanStretch(GrowBy))
        band->Stretch(GrowBy);
    // Unfinished is read before SetPrintComplete below, so it tells the state this step began
    // with. Growth is read after the stretch and includes it.
    Steps.push_back({Report()->PageNumber(), OffsetX, OffsetY, !PrintComplete(), band ? band->Growth() : 0});
    ++done_;
    // With StepsToFinish 2, done_ goes 1 (unfinished), 2 (complete), and the next print starts
    // again from 0.
    SetPrintComplete(done_ >= StepsToFinish);
    TRlPrintable::PrintAt(OffsetX, OffsetY);
}

TReportBuilder::TReportBuilder() : root_(std::make_unique<TComponent>(nullptr))
{
    // The root owns the report, so the plain pointer is good only while the builder lives.
    report_ = new TRlReport(root_.get());
    report_->SetName("RlReport");
    TRlPageSetup& page = report_->Page();
    page.SetPaperSize(fpA4);
    page.SetLeftMargin(12.7L);
    page.SetTopMargin(12.7L);
    page.SetRightMargin(12.7L);
    page.SetBottomMargin(12.7L);
}

TReportBuilder::~TReportBuilder() = default;

TRlBand& TReportBuilder::AddBand(TRlBandType type, long double heightTenths, const AnsiString& name)
{
    auto* band = new TRlBand(root_.get());
    if (!name.empty())
        band->SetName(name);
    band->SetBandType(type);
    band->SetHeight(heightTenths);
    band->SetParent(report_);
    return *band;
}

TRlLabel& TReportBuilder::AddLabel(TRlCustomBand& band, const AnsiString& caption, TRlBounds bounds,
                                   TAlignment alignment)
{
    auto* label = new TRlLabel(root_.get());
    label->SetCaption(caption);
    label->SetSize(bounds);
    label->SetAlignment(alignment);
    label->SetAutoSize(false);
    label->SetParent(&band);
    return *label;
}

TProbePrintable& TReportBuilder::AddProbe(TRlCustomBand& band, TRlBounds bounds)
{
    auto* probe = new TProbePrintable(root_.get());
    probe->SetSize(bounds);
    probe->SetParent(&band);
    return *probe;
}
