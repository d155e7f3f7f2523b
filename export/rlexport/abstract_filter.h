#pragma once
// A filter that collects a page's text lines, ranks their X positions into columns and
// their Y positions into rows when the page closes, and hands the ranked page to
// WritePage. It owns the output file and writes bytes and CR LF lines into it.
#include "base/ansistring.h"
#include "base/streams.h"
#include "graphics/font.h"
#include "report/rl_export_filter.h"

#include <memory>
#include <string_view>
#include <vector>

// One text line of the current page.
struct TTextEntry {
    AnsiString Text;
    // As received: the line's anchor in 0.1 mm; after ranking: its column ordinal.
    long double X = 0;
    // As received: the line's top in 0.1 mm; after ranking: its row ordinal.
    long double Y = 0;
    TAlignment Alignment = taLeftJustify;
    std::unique_ptr<TFont> Font;  // a copy of the line's font
};

using TTextEntryList = std::vector<std::unique_ptr<TTextEntry>>;

class TRlAbstractExportFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;

    AnsiString ClassName() const override { return "TRlAbstractExportFilter"; }

    AnsiString GetLongDescription() override;
    AnsiString GetFileExtension() override;
    AnsiString GetDisplayName() override;
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    void ClosePage() override;
    void EndExport() override;
    void OpenPage() override;
    void PlaceText(long double X, long double Y, TFont* Font, TColor BackColor,
                   TAlignment Alignment, const AnsiString& Text) override;

    // Creates the file, under a temporary name until CloseOutput puts it in place of an
    // old one ("Cannot create file %s" on failure).
    virtual void CreateOutput(const FilePath& FileName);
    virtual void CloseOutput();
    // Ranks the page, then writes it.
    virtual void ProcessPage();
    // Puts the ranked page out; nothing here.
    virtual void WritePage();

    void WriteString(std::string_view S);
    // S followed by CR LF.
    void WriteLine(std::string_view S);
    void ClearEntries();
    void AssignColumns();
    void AssignRows();
    // The text and font of the first line in the cell; without one Text is empty and
    // Font is left as it was. True when a line was found.
    bool FindCell(long double Column, long double Row, TFont*& Font, AnsiString& Text) const;

    // The current page's lines in arrival order; exists from BeginExport to EndExport.
    std::unique_ptr<TTextEntryList> PageItems;
    // The output file from CreateOutput to CloseOutput; freeing the filter before (a pass
    // ended by an error) drops it, and the old file stays.
    std::unique_ptr<TReplacingFileStream> OutputStream;
    int GridColumnCount = 0;
    int GridRowCount = 0;
};
