#pragma once
// Written files read back as they stand on disk, and the outside programs that read them.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>

namespace testfiles {

// The file's bytes; `ifMissing` when it cannot be opened.
inline std::string ReadBytes(const QString& path, const std::string& ifMissing = {})
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ifMissing;
    const QByteArray b = f.readAll();
    return std::string(b.constData(), std::size_t(b.size()));
}

inline std::string ReadBytes(const std::string& path, const std::string& ifMissing = {})
{
    return ReadBytes(QString::fromStdString(path), ifMissing);
}

// For comparisons that should name a file that is not there.
inline std::string BytesOrMissing(const QString& path) { return ReadBytes(path, "<missing>"); }

struct TProgramRun {
    int exitCode = -1;  // -1: it did not finish or it crashed
    std::string output;  // standard output and errors together
};

inline TProgramRun RunProgram(const QString& program, const QStringList& args, int msecs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(msecs))
        return {-1, "did not finish"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

}  // namespace testfiles
