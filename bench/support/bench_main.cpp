// The benchmarks' main: the Qt application fonts and pixmaps need, on the offscreen
// platform, the application's classes, then Google Benchmark.
#include "shell/app_startup.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never freed: static pictures and fonts of the benchmarks must not outlive it.
    new QApplication(argc, argv);
    RegisterApplicationClasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
