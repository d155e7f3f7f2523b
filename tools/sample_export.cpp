// sample-export OUTDIR [PAGES] [--only EXT,EXT...]
// Builds the sample report, generates it and saves it through every registered filter
// (or those of the listed extensions) into OUTDIR as sample.<extension>.
#include "sample_report.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/report.h"
#include "report/rl_export_filter.h"
#include "xpexport/settings.h"
#include "tool_setup.h"
#include "shell/app_startup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: sample-export OUTDIR [PAGES] [--only EXT,EXT...]\n"
    "       sample-export --sheets DBFILE OUTDIR [--only EXT,EXT...]\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

std::set<std::string> Split(const std::string& list)
{
    std::set<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        if (!item.empty() && item[0] == '.')
            item.erase(0, 1);
        if (!item.empty())
            out.insert(AnsiLowerCase(item));
        start = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::set<std::string> only;
    std::vector<std::string> positional;
    bool sheets = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Asked for, the usage is an answer, not an error (scripts probe for --sheets).
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--only" && i + 1 < args.size())
            only = Split(args[++i]);
        else if (args[i] == "--sheets")
            sheets = true;
        else
            positional.push_back(args[i]);
    }
    try {
        RegisterApplicationClasses();
        // The sheets create the report forms, whose components register the text and
        // CSV writers; the plain sample registers them itself.
        if (sheets) {
            if (positional.size() != 2)
                return Usage();
            return ExportSheets(positional[0], positional[1], only);
        }
        StartExportModules();
        if (positional.empty() || positional.size() > 2)
            return Usage();
        const std::string outDir = positional[0];
        const int pages = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 3;
        if (pages < 0)
            return Usage();
        fs::create_directories(outDir);
        TSampleReport sample = BuildSampleReport(pages);
        sample.report->Prepare();
        return ExportThroughLibrary(*sample.report, outDir, "sample", only);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sample-export: %s\n", AnsiToUtf8(e.what()).c_str());
        return 1;
    }
}
