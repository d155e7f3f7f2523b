#pragma once
// The CSV writer: every page as rows of quoted cells, one row per ranked line position,
// one cell per ranked column, and the component that offers it in the save dialog.
#include "base/component.h"
#include "rlexport/abstract_filter.h"

// The one cell separator of the program, shared by every CSV component and export.
extern char CSVSeparator;

// A cell as written: the text between double quotes, each double quote in it doubled,
// so that a quote, separator or line break inside the text stays part of the cell.
AnsiString CsvCell(std::string_view text);

class TRlCommaSeparatedFilter : public TRlAbstractExportFilter {
public:
    using TRlAbstractExportFilter::TRlAbstractExportFilter;

    AnsiString ClassName() const override { return "TRlCommaSeparatedFilter"; }

    AnsiString GetLongDescription() override;
    AnsiString GetFileExtension() override;
    AnsiString GetDisplayName() override;
    void WritePage() override;
};

// Keeps the CSV writer registered with the filter library while it exists; creating
// one sets the separator back to ",".
class TRlCSVFilter : public TComponent {
public:
    explicit TRlCSVFilter(TComponent* owner);
    ~TRlCSVFilter() override;

    AnsiString ClassName() const override { return "TRlCSVFilter"; }
    const TPropertyList& Published() const override
    {
        return PublishedTable<TRlCSVFilter>(TComponent::Published());
    }
    static void DefineProperties(TPublisher<TRlCSVFilter>& p);

    // Reads and writes the program-wide CSVSeparator.
    char Separator() const { return CSVSeparator; }
    void SetSeparator(char value) { CSVSeparator = value; }
};

// Registers TRlCSVFilter with the class registry so report forms can create it (done at
// start-up; calling it again is harmless).
void RegisterCSVFilterClass();
