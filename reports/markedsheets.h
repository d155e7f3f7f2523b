#pragma once
// The sheets of the marked products (print flag Imprimir "True") saved as one PDF file:
// the export step of the report-generation window. The sheets are generated, then the
// engine's export pass runs with the PDF writer and the program's export settings into
// the chosen file. No widgets here: the window shows the progress and tells the user.
#include "base/ansistring.h"

class TRptFichaProd;

// Told as the work goes, so the window can move its bar and repaint.
class IMarkedSheetsProgress {
public:
    virtual ~IMarkedSheetsProgress() = default;
    // Page `page` of the sheets is being generated (the count is not known yet).
    virtual void Generating(int page) {}
    // `done` of `pageCount` pages have gone to the file: 0 before the first, then one
    // step per page up to pageCount.
    virtual void Exported(int done, int pageCount) {}
};

enum class TMarkedSheetsOutcome {
    NoneMarked,  // nothing generated, no file
    Written,
    Failed,      // the writer has told the user; no partial file under the name
};

struct TMarkedSheetsResult {
    TMarkedSheetsOutcome Outcome = TMarkedSheetsOutcome::NoneMarked;
    int Sheets = 0;
};

// Writes the marked products' sheets, one per page in order of Referencia, into
// `fileName`. The sheet's OnlyMarked setting is as before afterwards. An error raised by
// the writer (a failing write) propagates after any partial file has been removed; an old
// file the writer did not touch stays.
TMarkedSheetsResult ExportMarkedSheets(TRptFichaProd& sheet, const FilePath& fileName,
                                       IMarkedSheetsProgress* progress = nullptr);

// What the main status line says afterwards: "3 fichas exportadas para /x/produto.pdf".
AnsiString MarkedSheetsStatusText(int sheets, const FilePath& fileName);

// Shown when no product is marked (UTF-8).
inline constexpr const char* kNoProductMarked = "Nenhum produto marcado para impressão.";
