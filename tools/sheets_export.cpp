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
    TCatalogue store(dbFile);
    // Declared after the store: the forms go first.
    TComponent owner(nullptr);
    CreateReportForms(&owner, &store);

    TRlReport& sheets = *RptFichaProd->RlFichaProd;
    sheets.Prepare();
    std::printf("Fichas de produto: %d pages\n", sheets.Printer()->PageCount());
    int status = ExportThroughLibrary(sheets, outDir, "ficha", only);

    TRlReport& letterhead = *RptTimbrado->RlTimbrado;
    letterhead.Prepare();
    std::printf("Papel timbrado: %d page\n", letterhead.Printer()->PageCount());
    status |= ExportThroughLibrary(letterhead, outDir, "timbrado", only);
    return status;
}
