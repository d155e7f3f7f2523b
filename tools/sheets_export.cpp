// sample-export --sheets: the product sheets of a catalogue database and the letterhead,
// saved through every registered filter, with the report forms created as the
// application creates them.
#include "tool_setup.h"

#include "base/component.h"
#include "base/errors.h"
#include "records/catalogue.h"
#include "report/printer.h"
#include "report/report.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "xpexport/settings.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

int ExportSheets(const std::string& dbFile, const std::string& outDir, const std::set<std::string>& only)
{
    // Opening a missing file would create an empty catalogue; a typing error should not.
    std::error_code ec;
    if (!fs::is_regular_file(dbFile, ec)) {
        std::fprintf(stderr, "sample-export: no catalogue database at %s\n", dbFile.c_str());
        return 1;
    }
    fs::create_directories(outDir);

    XpExportStart();
    // Only read: a write-protected catalogue exports, and nothing is made of a file that
    // is not one.
    TDatabase::Options readOnly;
    readOnly.ReadOnly = true;
    TCatalogue store(dbFile, readOnly);
    int status = 0;
    for (const AnsiString& warning : store.Warnings()) {
        std::fprintf(stderr, "sample-export: %s\n", AnsiToUtf8(warning).c_str());
        status = 1;
    }
    // Declared after the store: the forms go first.
    TComponent owner(nullptr);
    CreateReportForms(&owner, &store);

    // The letterhead uses no product: whatever happens to the sheets, it is written.
    try {
        TRlReport& sheets = *RptFichaProd->RlFichaProd;
        sheets.Prepare();
        std::printf("Fichas de produto: %d pages\n", sheets.Printer()->PageCount());
        status |= ExportThroughLibrary(sheets, outDir, "ficha", only);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sample-export: %s\n", AnsiToUtf8(e.what()).c_str());
        status = 1;
    }

    TRlReport& letterhead = *RptTimbrado->RlTimbrado;
    letterhead.Prepare();
    std::printf("Papel timbrado: %d page\n", letterhead.Printer()->PageCount());
    status |= ExportThroughLibrary(letterhead, outDir, "timbrado", only);

    // Told once, at the end: what the sheets printed empty.
    const AnsiString problems = RptFichaProd->ProblemsMessage();
    if (!problems.empty()) {
        std::fprintf(stderr, "sample-export: %s\n", AnsiToUtf8(problems).c_str());
        status = 1;
    }
    return status;
}
