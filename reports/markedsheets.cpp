#include "reports/markedsheets.h"

#include "data/dataset.h"
#include "report/printer.h"
#include "report/report.h"
#include "reports/rptfichaprodunt.h"
#include "reports/sheetdata.h"
#include "xpexport/export_filter.h"
#include "xpexport/settings.h"

#include <sys/stat.h>

#include <memory>
#include <optional>

namespace {

// Enough of a file's identity to tell the old file, left alone by a writer that failed,
// from one the writer has created under the same name.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const TFileIdentity& o) const
    {
        return Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
    }
};

std::optional<TFileIdentity> Identity(const FilePath& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return TFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A failed pass must not leave a partial file under the chosen name.
void RemoveIfWrittenSince(const FilePath& fileName, const std::optional<TFileIdentity>& before)
{
    const std::optional<TFileIdentity> now = Identity(fileName);
    if (now && !(before && *now == *before))
        ::remove(fileName.c_str());
}

// The report's pass observer for the two generations of one export.
class TPassProgress : public IRlProgressObserver {
public:
    explicit TPassProgress(IMarkedSheetsProgress* progress) : progress_(progress) {}
    int pageCount = 0;

    void PageStarted(TRlCustomReport* report, int page) override
    {
        if (!progress_)
            return;
        if (report->Exporting()) {
            if (page > 1)
                progress_->Exported(page - 1, pageCount);
        } else
            progress_->Generating(page);
    }
    void GenerationFinished(TRlCustomReport* report) override
    {
        if (progress_ && report->Exporting())
            progress_->Exported(pageCount, pageCount);
    }

private:
    IMarkedSheetsProgress* progress_;
};

// Puts the sheet's settings back however the export ends.
class TSheetState {
public:
    explicit TSheetState(TRptFichaProd& sheet) : sheet_(sheet), onlyMarked_(sheet.OnlyMarked()) {}
    ~TSheetState()
    {
        sheet_.RlFichaProd->SetPassObserver(nullptr);
        if (sheet_.OnlyMarked() != onlyMarked_)
            sheet_.SetOnlyMarked(onlyMarked_);
    }
    TSheetState(const TSheetState&) = delete;
    TSheetState& operator=(const TSheetState&) = delete;

private:
    TRptFichaProd& sheet_;
    bool onlyMarked_;
};

int MarkedCount(TRptFichaProd& sheet)
{
    TProductSheetDataSet* data = sheet.SheetData();
    if (!data || !data->Products() || !data->Products()->Active())
        return 0;
    // SetOnlyMarked has just read them from the file, so a flag set elsewhere counts.
    return data->Products()->RecordCount();
}

}  // namespace

TMarkedSheetsResult ExportMarkedSheets(TRptFichaProd& sheet, const FilePath& fileName,
                                       IMarkedSheetsProgress* progress)
{
    TSheetState restore(sheet);
    sheet.SetOnlyMarked(true);
    TMarkedSheetsResult result;
    result.Sheets = MarkedCount(sheet);
    if (result.Sheets == 0)
        return result;  // an empty report would still print its one empty page

    TRlReport& report = *sheet.RlFichaProd;
    TPassProgress observer(progress);
    report.SetPassObserver(&observer);
    report.Prepare();
    observer.pageCount = report.Printer()->PageCount();
    if (progress)
        progress->Exported(0, observer.pageCount);

    const std::optional<TFileIdentity> before = Identity(fileName);
    std::unique_ptr<TRlExportFilter> filter = CreateFilter(XpPDFFilterClass(), fileName);
    try {
        report.ExportTo(*filter);
    } catch (...) {
        filter.reset();  // closes the file first
        RemoveIfWrittenSince(fileName, before);
        throw;
    }
    const auto* writer = dynamic_cast<const TXpExportFilter*>(filter.get());
    const bool failed = (writer && writer->Aborted) || report.Cancelled();
    filter.reset();
    if (failed) {
        RemoveIfWrittenSince(fileName, before);
        result.Outcome = TMarkedSheetsOutcome::Failed;
        return result;
    }
    result.Outcome = TMarkedSheetsOutcome::Written;
    return result;
}

AnsiString MarkedSheetsStatusText(int sheets, const FilePath& fileName)
{
    return IntToStr(sheets) + (sheets == 1 ? " ficha exportada para " : " fichas exportadas para ") +
           Utf8ToAnsi(fileName);
}
