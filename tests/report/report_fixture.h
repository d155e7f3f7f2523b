#pragma once
// Shared pieces of the report tests: a filter that records the calls it receives, a
// printable that records where it printed, and a small report builder.
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_export_filter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One call received by a recording filter.
struct TRecordedCall {
    std::string Op;
    int PageNo = 0;  // the filter's page counter at the call
    long double X = 0, Y = 0;
    int Width = 0, Height = 0;
    TAlignment Alignment = taLeftJustify;
    TColor BackColor = clNone;
    std::string Text;
    std::string FontName;
    int FontSize = 0;
};

// The calls of the last pass, and whether the filter of the pass was freed.
struct TFilterLog {
    std::vector<TRecordedCall> Calls;
    bool Freed = false;
    bool StartRunning = false;        // Running already True when created
    bool Continuous = false;          // GetContinuousOutput answer
    int ThrowAtPlaceText = 0;         // raise inside the n-th PlaceText (from 1)
    std::function<void()> OnOpenPage; // runs inside OpenPage

    std::vector<std::string> Ops() const
    {
        std::vector<std::string> ops;
        for (const auto& c : Calls)
            ops.push_back(c.Op);
        return ops;
    }
    std::vector<TRecordedCall> Texts() const
    {
        std::vector<TRecordedCall> t;
        for (const auto& c : Calls)
            if (c.Op == "PlaceText")
                t.push_back(c);
        return t;
    }
};

TFilterLog& FilterLog();

class TRecordingFilter : public TRlExportFilter {
public:
    explicit TRecordingFilter(const AnsiString& fileName);
    ~TRecordingFilter() override;

    AnsiString ClassName() const override { return "TRecordingFilter"; }
    AnsiString GetDisplayName() override { return "Recording"; }
    AnsiString GetFileExtension() override { return "rec"; }
    bool GetContinuousOutput() override;
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    void ClosePage() override;
    void EndExport() override;
    void OpenPage() override;
    void PlaceText(long double X, long double Y, TFont* Font, TColor BackColor, TAlignment Alignment,
                   const AnsiString& Text) override;

    int PageNo = 0;

private:
    int texts_ = 0;
};

// A printable that records each print step and can take several steps to finish.
class TProbePrintable : public TRlPrintable {
public:
    using TRlPrintable::TRlPrintable;
    struct TStep {
        int Page;
        int OffsetX;
        int OffsetY;
        bool Unfinished;
        long double BandGrowth;
    };
    std::vector<TStep> Steps;
    int StepsToFinish = 1;  // print steps this printable needs per record
    long double GrowBy = 0; // asks the band to stretch by this much on each step

    void PrintAt(int OffsetX, int OffsetY) override;

private:
    int done_ = 0;
};

// A report owned by a root component, with helpers to add bands and printables. The
// report's page is A4 with 12.7 mm margins.
class TReportBuilder {
public:
    TReportBuilder();
    ~TReportBuilder();

    TRlReport& Report() { return *report_; }
    TComponent& Root() { return *root_; }
    TRlBand& AddBand(TRlBandType type, long double heightTenths, const AnsiString& name = "");
    TRlLabel& AddLabel(TRlCustomBand& band, const AnsiString& caption, TRlBounds bounds,
                       TAlignment alignment = taLeftJustify);
    TProbePrintable& AddProbe(TRlCustomBand& band, TRlBounds bounds);

private:
    std::unique_ptr<TComponent> root_;
    TRlReport* report_;
};
