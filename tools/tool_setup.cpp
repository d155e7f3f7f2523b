#include "tool_setup.h"

#include "base/component.h"
#include "base/errors.h"
#include "base/messages.h"
#include "report/report.h"
#include "report/rl_export_filter.h"
#include "rlexport/csv_filter.h"
#include "rlexport/text_filter.h"
#include "xpexport/settings.h"
#include "shell/app_startup.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

std::map<std::string, fs::file_time_type> Listing(const std::string& dir)
{
    std::map<std::string, fs::file_time_type> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            out[it->path().string()] = it->last_write_time(ec);
    return out;
}

// A document writer's failure box would block nobody here, but it must be seen.
class StderrMessages : public IMessageService {
public:
    int MessageDlg(const AnsiString& text, TMsgDlgType, unsigned, const AnsiString&) override
    {
        std::fprintf(stderr, "  message: %s\n", AnsiToUtf8(text).c_str());
        ++count;
        return mrOk;
    }
    int count = 0;
};

} // namespace

void StartExportModules()
{
    // As the application does: the classes, the pack's eight kinds, then the text and
    // CSV components, whose creation registers their filters after them.
    RegisterApplicationClasses();
    XpExportStart();
    static TComponent owner(nullptr);
    static bool started = false;
    if (!started) {
        started = true;
        new TRlTextFilter(&owner);
        auto* csv = new TRlCSVFilter(&owner);
        (void)csv;
    }
}

int ExportThroughLibrary(TRlCustomReport& report, const std::string& outDir, const std::string& baseName,
                         const std::set<std::string>& only)
{
    StderrMessages messages;
    TMessageServiceGuard guard(&messages);
    int status = 0;
    // A copy: an export may not change the library, but never walk it while one runs.
    std::vector<TRlExportFilterLibraryEntry> entries(ExportFilterLibrary().begin(), ExportFilterLibrary().end());
    // An extension no format has is a typing mistake, not a request for nothing.
    for (const std::string& wanted : only) {
        bool known = false;
        for (const auto& e : entries)
            known = known || AnsiLowerCase(e.FileExtension) == wanted;
        if (!known) {
            std::fprintf(stderr, "sample-export: no export format has the extension %s\n", wanted.c_str());
            status = 2;
        }
    }
    if (status != 0)
        return status;
    for (const auto& e : entries) {
        const std::string ext = AnsiLowerCase(e.FileExtension);
        if (!only.empty() && !only.count(ext))
            continue;
        const std::string target = (fs::path(outDir) / (baseName + "." + e.FileExtension)).string();
        const auto before = Listing(outDir);
        const int shownBefore = messages.count;
        try {
            ExportReport(report, e.ExportFilterClass, target);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "%s: %s\n", AnsiToUtf8(e.DisplayName).c_str(), AnsiToUtf8(ex.what()).c_str());
            status = 1;
            continue;
        }
        if (messages.count != shownBefore)
            status = 1;
        for (const auto& [path, time] : Listing(outDir)) {
            auto it = before.find(path);
            if (it == before.end() || it->second != time)
                std::printf("%s: %s\n", AnsiToUtf8(e.DisplayName).c_str(), path.c_str());
        }
    }
    return status;
}
