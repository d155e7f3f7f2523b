#pragma once
// What the file tests share: a file-size limit that makes the system refuse writes
// beyond N bytes (a disk that fills), reading folders and files back, and the sample
// report exported through every registered format.
#include "base/ansistring.h"
#include "file_reading.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace filetest {

// While it lives, every write of this process beyond `bytes` in a file fails with
// EFBIG, as a full disk fails it with ENOSPC.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool active_ = false;
};

// Every entry of a folder, hidden ones (a temporary file left behind) included.
inline QStringList Entries(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

using testfiles::BytesOrMissing;
using testfiles::RunProgram;
using testfiles::TProgramRun;

inline void Put(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes.data(), qint64(bytes.size()));
}

inline QString Q(const FilePath& path) { return QString::fromStdString(path); }

}  // namespace filetest

#include "report/exportfilter.h"
#include "report/report.h"
#include "sample_report.h"
#include "tool_setup.h"

#include <vector>

namespace filetest {

// One registered format and the files a pass writes with it for a chosen name
// `stem.ext`: the document itself, or one file per page named from the stem.
struct TFormat {
    TRlExportFilterLibraryEntry entry;
    bool perPage = false;
    std::string ext;

    FilePath File(const FilePath& stem, int page = 0) const
    {
        if (!perPage)
            return stem + "." + ext;
        std::string n = std::to_string(page);
        return stem + std::string(4 - n.size(), '0') + n + "." + ext;
    }
};

// The application's formats in the save dialog's order.
inline std::vector<TFormat> Formats()
{
    StartExportModules();
    std::vector<TFormat> out;
    for (const auto& e : ExportFilterLibrary()) {
        TFormat f{e, false, e.FileExtension};
        for (const char* paged : {"htm", "gif", "jpg", "bmp", "emf", "wmf"})
            f.perPage = f.perPage || e.FileExtension == paged;
        out.push_back(f);
    }
    return out;
}

inline TFormat FormatOf(const std::string& ext)
{
    for (const TFormat& f : Formats())
        if (f.ext == ext)
            return f;
    return {};
}

// The sample report, generated as a preview holds it.
inline TSampleReport PreparedSample(int records)
{
    TSampleReport sample = BuildSampleReport(records);
    sample.report->Prepare();
    return sample;
}

}  // namespace filetest
