// The sample tool as a user runs it: what it prints, which files it writes for a number of
// pages or a chosen list of extensions, and whether independent readers accept them.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

struct ToolRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout, one entry per line
    std::string err;
};

ToolRun RunTool(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(SAMPLE_EXPORT_PATH));
    p.setArguments(args);
    p.start();
    ToolRun r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "sample-export did not finish";
        return r;
    }
    r.exitCode = p.exitCode();
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        r.lines.push_back(l.toStdString());
    r.err = p.readAllStandardError().toStdString();
    return r;
}

std::string Reader(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return "";
    }
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

std::set<std::string> FilesIn(const QString& dir)
{
    std::set<std::string> names;
    for (const QString& n : QDir(dir).entryList(QDir::Files))
        names.insert(n.toStdString());
    return names;
}

// The file named by each printed line ("Display name: path").
std::set<std::string> PrintedFiles(const ToolRun& r)
{
    std::set<std::string> names;
    for (const std::string& l : r.lines) {
        const auto colon = l.find(": ");
        EXPECT_NE(colon, std::string::npos) << l;
        if (colon != std::string::npos)
            names.insert(QFileInfo(QString::fromStdString(l.substr(colon + 2))).fileName().toStdString());
    }
    return names;
}

std::set<std::string> PageFiles(int pages, const std::vector<std::string>& exts)
{
    std::set<std::string> names;
    for (const std::string& e : exts)
        for (int n = 1; n <= pages; ++n)
            names.insert("sample000" + std::to_string(n) + "." + e);
    return names;
}

TEST(SampleTool, WritesEveryRegisteredFormatOnceForEachPageAndSaysSoPerFile)
{
    QTemporaryDir dir;
    const ToolRun r = RunTool({dir.path(), "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<std::string> files = FilesIn(dir.path());
    // One printed line per file written, naming exactly the files in the folder.
    EXPECT_EQ(r.lines.size(), files.size());
    EXPECT_EQ(PrintedFiles(r), files);
    std::set<std::string> expected = PageFiles(2, {"htm", "gif", "jpg", "bmp", "emf", "wmf"});
    for (const char* single : {"sample.pdf", "sample.rtf"})
        expected.insert(single);
    for (const std::string& f : expected)
        EXPECT_TRUE(files.count(f)) << "missing " << f;
    // The text and CSV writers and the HTML pictures add their own files beside these.
    for (const std::string& f : files)
        EXPECT_EQ(f.rfind("sample", 0), 0u) << f;

    const QString p = dir.path() + "/";
    for (const char* page : {"sample0001.jpg", "sample0002.gif", "sample0002.bmp"}) {
        QImageReader reader(p + page);
        reader.setDecideFormatFromContent(true);
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << page << ": " << reader.errorString().toStdString();
        EXPECT_EQ(img.size(), QSize(794, 1123)) << page;
    }
    EXPECT_THAT(Reader("pdfinfo", {p + "sample.pdf"}), testing::ContainsRegex("Pages: +2\n"));
    const std::string text = Reader("pdftotext", {"-layout", p + "sample.pdf", "-"});
    // The escaping characters, the accented letters, both records and the wrapped label.
    for (const char* s : {"Esquerda (a) \\ {b}", "Centro <c> & \"d\"", "Direita; fim",
             "Cat\xC3\xA1logo de Produtos", "P1001", "P1002", "a\xC3\xA7\xC3\xBA" "car & caf\xC3\xA9",
             "Uma descri\xC3\xA7\xC3\xA3o longa que n\xC3\xA3o cabe numa\n",
             "linha s\xC3\xB3 e por isso quebra em tr\xC3\xAAs linhas\n",
             "dentro da caixa estreita do r\xC3\xB3tulo.\n"})
        EXPECT_THAT(text, HasSubstr(s));
    QProcess emf;
    emf.start("emf2svg-conv", {"-i", p + "sample0002.emf", "-o", p + "page2.svg"});
    ASSERT_TRUE(emf.waitForFinished(60000));
    EXPECT_EQ(emf.exitCode(), 0);
    QFile svg(p + "page2.svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_THAT(svg.readAll().toStdString(), HasSubstr("P1002"));
    QProcess wmf;
    wmf.start("wmf2svg", {"-o", p + "page1w.svg", p + "sample0001.wmf"});
    ASSERT_TRUE(wmf.waitForFinished(60000));
    EXPECT_EQ(wmf.exitCode(), 0);
    QFile wsvg(p + "page1w.svg");
    ASSERT_TRUE(wsvg.open(QIODevice::ReadOnly));
    EXPECT_THAT(wsvg.readAll().toStdString(), HasSubstr("P1001"));
}

TEST(SampleTool, PagesAndTheListOfExtensionsChooseWhatIsWritten)
{
    struct Case {
        QStringList args;  // after OUTDIR
        std::set<std::string> files;
    };
    std::set<std::string> threeBitmaps = PageFiles(3, {"bmp"});
    std::set<std::string> pdfAndOneBitmap = PageFiles(1, {"bmp"});
    pdfAndOneBitmap.insert("sample.pdf");
    const std::vector<Case> cases{
        {{"--only", "bmp"}, threeBitmaps},                     // three records by default
        {{"1", "--only", "PDF,.bmp"}, pdfAndOneBitmap},        // case and a leading dot do not matter
        {{"--only", "emf", "2"}, PageFiles(2, {"emf"})},       // the list may come first
        {{"0", "--only", "pdf"}, {"sample.pdf"}},              // no record: the document still exists
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const ToolRun r = RunTool(QStringList{dir.path()} + c.args);
        ASSERT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString() << ": " << r.err;
        EXPECT_EQ(FilesIn(dir.path()), c.files) << c.args.join(' ').toStdString();
        EXPECT_EQ(PrintedFiles(r), c.files) << c.args.join(' ').toStdString();
    }
}

TEST(SampleTool, WrongArgumentsGiveTheUsageAndWriteNothing)
{
    const std::vector<QStringList> cases{{}, {"-1"}, {"a", "2", "3"}};
    for (const auto& args : cases) {
        QTemporaryDir dir;
        QStringList full = args;
        if (args.size() == 1 && args[0] == "-1")
            full = QStringList{dir.path(), "-1"};
        const ToolRun r = RunTool(full);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_THAT(r.err, HasSubstr("usage: sample-export OUTDIR")) << args.join(' ').toStdString();
        EXPECT_TRUE(r.lines.empty());
        EXPECT_TRUE(FilesIn(dir.path()).empty());
    }
    // Asked for, the usage is an answer on standard output.
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_THAT(help.lines[0], HasSubstr("usage: sample-export OUTDIR"));
}

// "--only jpeg" wrote nothing and still succeeded, so a typing mistake looked like a run.
TEST(SampleTool, AnExtensionNoFormatHasIsAnError)
{
    QTemporaryDir dir;
    const ToolRun r = RunTool({dir.path(), "1", "--only", "pdf,jpeg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("no export format has the extension jpeg"));
    EXPECT_TRUE(FilesIn(dir.path()).empty()) << "nothing is written for a wrong list";
}

TEST(SampleTool, AnUnwritableFolderEndsWithAnErrorMessage)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder inside a plain file can be created by nobody, root included.
    const ToolRun r = RunTool({dir.path() + "/file/out", "1", "--only", "bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("sample-export: "));
}

} // namespace
