// The shell's windows: start-up to the main window shown, and the memory after opening and
// closing each child window 200 times, which must not grow.
#include "records/catalogue.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "shell/Cyberunt.h"
#include "shell/Sobreunt.h"
#include "shell/app_startup.h"
#include "shell/princunt.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>

namespace {

// The resident memory now, in megabytes.
double ResidentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

void Deliver()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void StartModules()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartApplication();
}

void BM_StartUpToTheMainWindowShown(benchmark::State& state)
{
    StartModules();
    for (auto _ : state) {
        Application().CreateForm(Princ);
        CreateReportForms(Application().Root(), nullptr);
        Princ->Show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        Application().DestroyForms();
        Application().SetMainForm(nullptr);
        Deliver();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToTheMainWindowShown)->Unit(benchmark::kMillisecond);

// Opens and closes each child window `rounds` times: the four through the main window's
// actions, the about window, and the credits window through the about window's logo.
void Cycle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        for (TAction* a : {Princ->ActCadEmpresa, Princ->ActCadProdutos, Princ->ActCadRepresentantes, Princ->ActRelGerar}) {
            a->Execute();
            Princ->ActiveMDIChild()->Close();
            Deliver();
        }
        OpenOrShow(jaSobre, Sobre);
        Sobre->Image3->Click();
        Cyber->OKButton->Click();
        Sobre->OKButton->Click();
        Deliver();
    }
}

void BM_ChildWindowsOpenedAndClosed200Times(benchmark::State& state)
{
    StartModules();
    // A catalogue of a few products behind the record windows.
    QTemporaryDir dir;
    TCatalogue store((dir.path() + "/mercalis.db").toStdString());
    SetCurrentCatalogue(&store);
    Application().CreateForm(Princ);
    CreateReportForms(Application().Root(), &store);
    Princ->Show();
    Cycle(20); // warm caches, fonts and pictures first
    const double before = ResidentMB();
    for (auto _ : state)
        Cycle(200);
    const double after = ResidentMB();
    state.counters["resident_MB_before"] = before;
    state.counters["resident_MB_after"] = after;
    state.counters["growth_KB_per_1000_windows"] =
        (after - before) * 1024.0 * 1000.0 / (6.0 * 200.0 * double(state.iterations()));
    Application().DestroyForms();
    SetCurrentCatalogue(nullptr);
    Application().SetMainForm(nullptr);
    Deliver();
}
BENCHMARK(BM_ChildWindowsOpenedAndClosed200Times)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
