// The program: module start-up, the application titled "Mercalis", the main window first,
// then the two hidden report forms, then the message loop until the main window closes.
#include "base/messages.h"
#include "records/catalogue.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "shell/app_startup.h"
#include "shell/princunt.h"
#include "ui/app/application.h"
#include "xpexport/settings.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setWindowIcon(QIcon(":/shell/images/mercalis.png"));

    StartApplication();

    // The user's catalogue, made with its schema and company row on first start. A file
    // that cannot be opened is reported and the program runs without records.
    std::unique_ptr<TCatalogue> store;
    try {
        store = std::make_unique<TCatalogue>(TCatalogue::DefaultPath());
        SetCurrentCatalogue(store.get());
    } catch (const std::exception& e) {
        Application().ShowException(e);
    }

    int status = 0;
    try {
        Application().CreateForm(Princ);
        CreateReportForms(Application().Root(), store.get());
        // Values outside the tables' rules do not keep the catalogue shut: the user is told
        // which, once the main window shows, and can mend them in the windows.
        if (store && !store->Warnings().empty()) {
            AnsiString text;
            for (const AnsiString& w : store->Warnings())
                text += (text.empty() ? "" : "\r\n") + w;
            QTimer::singleShot(0, [text] { MessageDlg(text, TMsgDlgType::mtWarning, mbOK); });
        }
        status = Application().Run();
    } catch (const std::exception& e) {
        Application().ShowException(e);
        status = 1;
    }
    // The windows go while Qt is still there; no close handler runs.
    Application().DestroyForms();
    SetCurrentCatalogue(nullptr);
    XpExportStop();
    return status;
}
