#pragma once
// The export filter contract: the base class every export format derives from, its
// construction through a class reference with the output file name, and the global
// filter library that the preview's save dialog lists.
#include "base/ansistring.h"
#include "base/object.h"
#include "graphics/colors.h"
#include "report/alignment.h"

#include <memory>
#include <type_traits>
#include <vector>

// The line ending of every file the export filters write.
inline constexpr const char* kCrLf = "\r\n";

class TFont;
class TRlPrinter;
class TRlExportFilter;

// A class reference: what the engine needs to create a filter of one class. Obtain one
// with FilterClassOf<T>(); it is a stable pointer for the life of the program.
struct TRlExportFilterClassInfo {
    std::unique_ptr<TRlExportFilter> (*Create)(const FilePath& fileName);
    // The class name of the filters this reference creates (asks a temporary instance).
    AnsiString ClassName() const;
};
using TRlExportFilterClass = const TRlExportFilterClassInfo*;

class TRlExportFilter : public TObject {
public:
    // The only constructor: stores the name, nothing else. Derived classes inherit it
    // (`using TRlExportFilter::TRlExportFilter;`) and do their set-up in BeginExport.
    explicit TRlExportFilter(const FilePath& fileName);
    ~TRlExportFilter() override;

    AnsiString ClassName() const override { return "TRlExportFilter"; }

    // The ten operations, in slot order.
    virtual AnsiString GetLongDescription();
    virtual AnsiString GetFileExtension();
    virtual AnsiString GetDisplayName();
    virtual AnsiString GetMakerName();
    virtual bool GetContinuousOutput();
    // Paper size in 0.1 mm; Font is the report's font. Sets Running.
    virtual void BeginExport(int PaperWidth, int PaperHeight, TFont* Font);
    virtual void ClosePage();
    // Clears Running.
    virtual void EndExport();
    virtual void OpenPage();
    // X: the line's anchor (left edge, right edge or centre of the text box by
    // Alignment), Y: the line's top, both in 0.1 mm from the paper's top-left corner.
    // Font is valid during the call only.
    virtual void PlaceText(long double X, long double Y, TFont* Font, TColor BackColor,
                           TAlignment Alignment, const AnsiString& Text);

    // True while the engine ends a pass that the user cancelled: a writer then keeps the
    // old file rather than put a file cut short in its place.
    bool PassCancelled() const;

    // Fields. The engine sets SourcePrinter and ExportedReport before a pass.
    TRlPrinter* SourcePrinter = nullptr;
    bool Running = false;
    FilePath OutputFileName;
    // The component being exported; on every road of this system a TRlCustomReport.
    TObject* ExportedReport = nullptr;
};

template <class T>
TRlExportFilterClass FilterClassOf()
{
    static_assert(std::is_base_of_v<TRlExportFilter, T>);
    static const TRlExportFilterClassInfo info{
        [](const FilePath& fileName) -> std::unique_ptr<TRlExportFilter> {
            return std::make_unique<T>(fileName);
        }};
    return &info;
}

// Creates a filter of the class with the output file name.
std::unique_ptr<TRlExportFilter> CreateFilter(TRlExportFilterClass cls, const FilePath& fileName);

// The filter library: entries in registration order; display name and extension are
// taken once, at registration.
struct TRlExportFilterLibraryEntry {
    TRlExportFilterClass ExportFilterClass = nullptr;
    AnsiString DisplayName;
    AnsiString FileExtension;
};

class TRlExportFilterLibrary {
public:
    int Count() const { return int(entries_.size()); }
    // Entries counted from 0.
    const TRlExportFilterLibraryEntry& Entries(int index) const;
    const TRlExportFilterLibraryEntry& operator[](int index) const { return Entries(index); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    void Add(TRlExportFilterLibraryEntry entry);
    void Delete(int index);
    void Clear() { entries_.clear(); }

private:
    std::vector<TRlExportFilterLibraryEntry> entries_;
};

TRlExportFilterLibrary& ExportFilterLibrary();

// Appends an entry (no duplicate test): a temporary instance with an empty file name
// gives its display name and then its extension.
void RegisterFilter(TRlExportFilterClass cls);
// Removes the first entry whose display name equals, case-sensitively, that of a
// temporary instance; without a match nothing changes.
void UnregisterFilter(TRlExportFilterClass cls);

// "Relato file (*.RLP)|*.RLP" followed by "|name (*.ext)|*.ext" per library entry.
AnsiString SaveDialogFilterText();
