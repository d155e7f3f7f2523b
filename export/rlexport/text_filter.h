#pragma once
// The plain-text writer: every page laid out as rows of characters on a grid whose cell
// is as wide and as high as the report font's size, and the component that offers it
// in the save dialog.
#include "base/component.h"
#include "report/rl_export_filter.h"

#include <string_view>
#include <vector>

// Count copies of Ch; empty when Count is 0 or less.
AnsiString RepeatChar(char Ch, int Count);

// A buffered output file, written under a temporary name beside its own and put in its
// place by Close. Opening, every write that reaches the disk and closing raise the
// input/output error with the system's error code. Freed while open (a pass ended by an
// error), it is dropped: the old file stays, or there is none.
class TRlTextFile {
public:
    TRlTextFile() = default;
    ~TRlTextFile();
    TRlTextFile(const TRlTextFile&) = delete;
    TRlTextFile& operator=(const TRlTextFile&) = delete;

    // Creates the file, to replace an old one when closed.
    void Rewrite(const FilePath& fileName);
    void Write(std::string_view bytes);
    // Bytes followed by CR LF.
    void WriteLine(std::string_view bytes);
    // Writes out the buffer, closes the file and puts it in place.
    void Close();
    // Closes and removes the file written so far; the old one stays.
    void Discard();
    bool IsOpen() const { return fd_ >= 0; }

private:
    void Flush();

    static constexpr size_t kBufferSize = 4096;
    int fd_ = -1;
    FilePath fileName_;
    FilePath tempName_;
    std::string buffer_;
};

class TRlAsciiExportFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;

    AnsiString ClassName() const override { return "TRlAsciiExportFilter"; }

    AnsiString GetLongDescription() override;
    AnsiString GetFileExtension() override;
    AnsiString GetDisplayName() override;
    // Refuses a report font of 0 points or less before the file is created.
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    void ClosePage() override;
    void EndExport() override;
    void OpenPage() override;
    void PlaceText(long double X, long double Y, TFont* Font, TColor BackColor,
                   TAlignment Alignment, const AnsiString& Text) override;

    // The rows the page store holds when a page opens; it grows to the rows of the
    // paper when a page needs more.
    static constexpr int kInitialRows = 201;

    int TextRowCount = 0;
    // The current page, one string per character row.
    std::vector<AnsiString> Rows = std::vector<AnsiString>(kInitialRows);
    TRlTextFile OutputFile;
    long double CharWidth = 0;   // 0.1 mm
    long double CharHeight = 0;  // 0.1 mm
};

// Keeps the text writer registered with the filter library while it exists.
class TRlTextFilter : public TComponent {
public:
    explicit TRlTextFilter(TComponent* owner);
    ~TRlTextFilter() override;

    AnsiString ClassName() const override { return "TRlTextFilter"; }
};

// Registers TRlTextFilter with the class registry so report forms can create it (done at
// start-up; calling it again is harmless).
void RegisterTextFilterClass();
