/*
 * Supplies the do-nothing base of the export filters and the library that lists them. Registration
 * creates a short-lived filter through its class reference, copies its display name and extension,
 * and appends them with the class. The save dialog text is then built from those copies without
 * creating filters again. Removal asks a new temporary filter for its name and searches by that.
 */
#include "report/rl_export_filter.h"

#include "base/errors.h"
#include "report/report.h"

namespace {

constexpr const char* kPageFileDescription = "Relato file";
constexpr const char* kPageFileExtension = "RLP";
constexpr const char* kMakerName = "Relato Reports";

}  // namespace

AnsiString TRlExportFilterClassInfo::ClassName() const
{
    // The name is virtual, so it takes an instance to ask; the temporary is freed once the name is
    // returned.
    return Create(AnsiString())->ClassName();
}

TRlExportFilter::TRlExportFilter(const FilePath& fileName) : OutputFileName(fileName) {}

TRlExportFilter::~TRlExportFilter() = default;

AnsiString TRlExportFilter::GetLongDescription() { return "Abstract non-working export filter"; }
AnsiString TRlExportFilter::GetFileExtension() { return AnsiString(); }
AnsiString TRlExportFilter::GetDisplayName() { return "Abstract filter"; }
AnsiString TRlExportFilter::GetMakerName() { return kMakerName; }
bool TRlExportFilter::GetContinuousOutput() { return false; }
// Running changes only here and in EndExport, so an override that doesn't call the base leaves it
// as it was.
void TRlExportFilter::BeginExport(int, int, TFont*) { Running = true; }
void TRlExportFilter::ClosePage() {}
void TRlExportFilter::EndExport() { Running = false; }
void TRlExportFilter::OpenPage() {}
void TRlExportFilter::PlaceText(long double, long double, TFont*, TColor, TAlignment, const AnsiString&) {}

bool TRlExportFilter::PassCancelled() const
{
    // ExportedReport is a plain TObject pointer; when it is null or no report, the answer is
    // false.
    const auto* report = dynamic_cast<const TRlCustomReport*>(ExportedReport);
    return report && report->Cancelled();
}

std::unique_ptr<TRlExportFilter> CreateFilter(TRlExportFilterClass cls, const FilePath& fileName)
{
    if (!cls || !cls->Create)
        throw EInvalidOperation("No export filter class");
    return cls->Create(fileName);
}

const TRlExportFilterLibraryEntry& TRlExportFilterLibrary::Entries(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return entries_[std::size_t(index)];
}

void TRlExportFilterLibrary::Add(TRlExportFilterLibraryEntry entry)
{
    entries_.push_back(std::move(entry));
}

void TRlExportFilterLibrary::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    // Later entries move down by one, so indexes held elsewhere shift.
    entries_.erase(entries_.begin() + index);
}

TRlExportFilterLibrary& ExportFilterLibrary()
{
    // Built on first use, so filters may register during static initialisation in any order.
    static TRlExportFilterLibrary library;
    return library;
}

void RegisterFilter(TRlExportFilterClass cls)
{
    TRlExportFilterLibraryEntry entry;
    {
        // If creation throws, the library is still unchanged.
        auto probe = CreateFilter(cls, AnsiString());
        entry.ExportFilterClass = cls;
        entry.DisplayName = probe->GetDisplayName();
        entry.FileExtension = probe->GetFileExtension();
    }
    ExportFilterLibrary().Add(std::move(entry));
}

void UnregisterFilter(TRlExportFilterClass cls)
{
    AnsiString name;
    {
        auto probe = CreateFilter(cls, AnsiString());
        name = probe->GetDisplayName();
    }
    TRlExportFilterLibrary& library = ExportFilterLibrary();
    for (int i = 0; i < library.Count(); ++i) {
        // Matches by name, not class: of two entries sharing a display name the earlier goes, even
        // if it belongs to another class.
        if (library[i].DisplayName == name) {
            library.Delete(i);
            return;
        }
    }
}

AnsiString SaveDialogFilterText()
{
    AnsiString text = AnsiString(kPageFileDescription) + " (*." + kPageFileExtension + ")|*." +
                      kPageFileExtension;
    // An entry named Text with extension txt adds "|Text (*.txt)|*.txt". The page file comes
    // first, so library entry 0 is the second choice in the dialog.
    for (const auto& entry : ExportFilterLibrary())
        text += "|" + entry.DisplayName + " (*." + entry.FileExtension + ")|*." + entry.FileExtension;
    return text;
}
