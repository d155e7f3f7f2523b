#pragma once
// Drives a filter through an export pass the way the report engine calls it, and reads
// back what it wrote.
#include "base/ansistring.h"
#include "file_reading.h"
#include "graphics/font.h"
#include "report/exportfilter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

struct TLine {
    long double X;
    long double Y;
    AnsiString Text;
    TAlignment Alignment = taLeftJustify;
};
using TPage = std::vector<TLine>;

inline TFont ReportFont(int points = 10)
{
    TFont f;
    f.SetName("Arial");
    f.SetSize(points);
    return f;
}

// BeginExport, the ClosePage before the first page, each page, EndExport. Without
// `lastClosePage` the pass is a cancelled one.
inline void RunPass(TRlExportFilter& filter, const std::vector<TPage>& pages, int points = 10,
                    bool lastClosePage = true, int paperHeight = 2970)
{
    TFont font = ReportFont(points);
    filter.BeginExport(2100, paperHeight, &font);
    filter.ClosePage();
    for (size_t i = 0; i < pages.size(); ++i) {
        filter.OpenPage();
        for (const TLine& l : pages[i])
            filter.PlaceText(l.X, l.Y, &font, clWhite, l.Alignment, l.Text);
        if (lastClosePage || i + 1 < pages.size())
            filter.ClosePage();
    }
    filter.EndExport();
}

using testfiles::BytesOrMissing;

inline AnsiString Path(const QTemporaryDir& dir, const char* name)
{
    return QStringToAnsi(dir.filePath(name));
}

// Descriptors of this process that are open on `path`.
// Descriptors this process holds on files in the folder, and the folder's entries,
// hidden ones included.
inline int OpenDescriptorsIn(const QTemporaryDir& dir)
{
    int n = 0;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/";
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget().startsWith(folder))
            ++n;
    return n;
}

inline QStringList EntriesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

inline int OpenDescriptorsOn(const QString& path)
{
    int n = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            ++n;
    return n;
}
