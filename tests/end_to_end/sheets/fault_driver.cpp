// fault-driver: the windows' writes in a loop, for the tests that kill it at random
// moments or run two of it on one catalogue. A line on stdout after each write is done.
//
//   fault-driver save DBFILE PREFIX FROM TO [BUSYMS]  product window: steps FROM+1..TO
//                                                     (TO 0: until killed), "saved N"
//   fault-driver mark DBFILE                          report-generation window: mark all,
//                                                     none, all...; "marked N"
//   fault-driver export DBFILE OUTDIR PASSES          every writer, then the window's PDF
//                                                     export; "exported N" (PASSES 0: no end)
//
// A save that meets another program's lock ("busy N") is tried again from the window,
// which must still hold what was typed. Any other message ends the driver with exit 3.
#include "fault_steps.h"
#include "tool_setup.h"

#include "base/messages.h"
#include "dbctrls/classes.h"
#include "dbctrls/dbedit.h"
#include "records/catalogue.h"
#include "records/produnt.h"
#include "report/report.h"
#include "reports/gerarptunt.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/stdctrls.h"
#include "ui_testing.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr const char* kLocked = "O banco de dados está em uso por outro programa.";

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "fault-driver: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

void Said(const char* what, int n)
{
    std::printf("%s %d\n", what, n);
    std::fflush(stdout);
}

// The messages shown since the last call: none, the lock, or a failure.
bool Busy(TUiTestEnvironment& env)
{
    bool busy = false;
    for (const auto& m : env.messages.shown) {
        const std::string text = AnsiToUtf8(m.text);
        if (text != kLocked && text.rfind("Apagar o produto", 0) != 0)
            Fail("message: " + text);
        busy = busy || text == kLocked;
    }
    env.messages.shown.clear();
    return busy;
}

// Clicks `button` as the user does until the write is not refused for the lock; after a
// refusal the record must still be in the window as typed.
void ClickUntilDone(TUiTestEnvironment& env, TToolButton* button, int n, const faults::TStep& step)
{
    for (;;) {
        Application().Guard([&] { button->Click(); });
        if (!Busy(env))
            return;
        Said("busy", n);
        if (step.Kind != faults::TStepKind::Delete) {
            TDataSet& ds = CadProdutos->Navigator()->DataSet();
            if (!CadProdutos->Navigator()->Editing() || ds.FieldByName("Descricao").AsString() != step.Descricao ||
                AnsiToUtf8(CadProdutos->EditDesc->Text()) != step.Descricao)
                Fail("the typed record was lost at step " + std::to_string(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Save(TUiTestEnvironment& env, const std::string& prefix, int from, int to)
{
    env.messages.reply = mrYes;  // the delete question
    OpenOrShow(jaProdutos, CadProdutos);
    if (!CadProdutos || !CadProdutos->Navigator())
        Fail("no product window");
    TCadProdutos& w = *CadProdutos;
    for (int n = from + 1; to == 0 || n <= to; ++n) {
        const faults::TStep step = faults::StepAt(prefix, n);
        TDataSet& ds = w.Navigator()->DataSet();
        if (step.Kind != faults::TStepKind::Insert) {
            ds.RefreshIfChanged();
            if (!ds.Locate("Referencia", step.Referencia))
                Fail("no product " + step.Referencia + " at step " + std::to_string(n));
        }
        if (step.Kind == faults::TStepKind::Delete) {
            ClickUntilDone(env, w.ToolButton7, n, step);
        } else {
            (step.Kind == faults::TStepKind::Insert ? w.ToolButton3 : w.ToolButton5)->Click();
            if (step.Kind == faults::TStepKind::Insert)
                ds.FieldByName("Referencia").SetAsString(step.Referencia);
            ds.FieldByName("Descricao").SetAsString(step.Descricao);
            ds.FieldByName("Obs").SetAsString(step.Obs);
            ClickUntilDone(env, w.ToolButton10, n, step);
        }
        if (w.Navigator()->Editing())
            Fail("still editing after step " + std::to_string(n));
        Said("saved", n);
    }
    return 0;
}

int Mark(TUiTestEnvironment& env)
{
    OpenOrShow(jaGeraRpt, GeraRpt);
    if (!GeraRpt)
        Fail("no report-generation window");
    for (int n = 1;; ++n) {
        TButton* button = n % 2 ? GeraRpt->ButSelTudo : GeraRpt->ButLimparTudo;
        Application().Guard([&] { button->Click(); });
        if (Busy(env))
            Fail("busy");
        Said("marked", n);
    }
}

int Export(TUiTestEnvironment& env, TCatalogue& store, const std::string& outDir, int passes)
{
    StartExportModules();
    CreateReportForms(Application().Root(), &store);
    OpenOrShow(jaGeraRpt, GeraRpt);
    if (!GeraRpt || !RptFichaProd)
        Fail("no report-generation window");
    for (int n = 1; passes == 0 || n <= passes; ++n) {
        TRlReport& sheets = *RptFichaProd->RlFichaProd;
        sheets.Prepare();
        if (ExportThroughLibrary(sheets, outDir, "ficha", {}) != 0)
            Fail("an export failed");
        env.dialogs.answers.push_back({true, outDir + "/marcadas.pdf"});
        Application().Guard([&] { GeraRpt->ExportBut->Click(); });
        Busy(env);
        Said("exported", n);
    }
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: fault-driver save DBFILE PREFIX FROM TO [BUSYMS] | mark DBFILE | "
                         "export DBFILE OUTDIR PASSES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    const std::string dbFile = argv[2];
    QApplication qt(argc, argv);
    Application().Initialize();
    RegisterDbCtrlsClasses();
    TDatabase::Options options;
    if (mode == "save" && argc == 7)
        options.BusyTimeoutMs = std::atoi(argv[6]);
    try {
        TCatalogue store(dbFile, options);
        SetCurrentCatalogue(&store);
        int status = 0;
        {
            TUiTestEnvironment env;
            if (mode == "save" && (argc == 6 || argc == 7))
                status = Save(env, argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
            else if (mode == "mark" && argc == 3)
                status = Mark(env);
            else if (mode == "export" && argc == 5)
                status = Export(env, store, argv[3], std::atoi(argv[4]));
            else
                status = Usage();
        }
        SetCurrentCatalogue(nullptr);
        return status;
    } catch (const std::exception& e) {
        Fail(AnsiToUtf8(e.what()));
    }
}
