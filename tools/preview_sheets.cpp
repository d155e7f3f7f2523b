// preview-sheets DBFILE [letterhead]
// Opens the preview of a catalogue's product sheets (or of the letterhead) on the screen,
// as the main window's menu does, and returns when it is closed: a way to try the preview
// before the main window exists.
#include "base/component.h"
#include "base/errors.h"
#include "records/catalogue.h"
#include "report/report.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "ui/app/application.h"
#include "ui/preview.h"
#include "xpexport/settings.h"
#include "shell/app_startup.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "letterhead")) {
        std::fputs("usage: preview-sheets DBFILE [letterhead]\n", stderr);
        return 2;
    }
    // Opening a missing file would create an empty catalogue; a typing error should not.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(argv[1], ec)) {
        std::fprintf(stderr, "preview-sheets: no catalogue database at %s\n", argv[1]);
        return 1;
    }
    RegisterApplicationClasses();
    Application().SetTitle("Mercalis");
    InstallRelatoWindows();
    try {
        XpExportStart();
        // Only read: previewing changes nothing in the catalogue.
        TDatabase::Options readOnly;
        readOnly.ReadOnly = true;
        TCatalogue store(argv[1], readOnly);
        TComponent owner(nullptr);
        CreateReportForms(&owner, &store);
        if (argc == 3)
            RptTimbrado->RlTimbrado->Preview();
        else
            RptFichaProd->RlFichaProd->Preview();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview-sheets: %s\n", AnsiToUtf8(e.what()).c_str());
        return 1;
    }
    return 0;
}
