// Folder and file names with accents, and with characters outside Windows-1252, through
// the preview's save dialog (a dialog that answers with such a name) and the sample tool:
// every format writes its files under those names, each file reads back in its reader,
// and the names written into HTML pages lead to the files.
#include "answering_dialogs.h"
#include "files_fixture.h"
#include "html_reader.h"
#include "rtf_document_probe.h"

#include "base/messages.h"
#include "ui/app/application.h"
#include "ui/services/dialogs.h"
#include "ui/preview.h"
#include "xpexport/settings.h"

#include <QImageReader>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace filetest;
using ::testing::HasSubstr;

namespace {

// Every SRC and HREF of a page, as a browser reads the page (Windows-1252, the default
// without a declared character set) and the link (percent-escapes decoded as UTF-8),
// must name a file beside it. Prints the links that lead nowhere after their count.
const char* const kLinkChecker = R"PY(
import os, re, sys, urllib.parse
page = sys.argv[1]
text = open(page, "rb").read().decode("cp1252", errors="replace")
links = re.findall(r'(?:SRC|HREF)="([^"]*)"', text)
print(len(links))
for link in links:
    if not os.path.isfile(os.path.join(os.path.dirname(page), urllib.parse.unquote(link))):
        print(link)
)PY";

struct TNameCase {
    const char* folder;
    const char* file;
    const char* firstPictureSrc;  // the bytes the first page's SRC holds
};

const TNameCase kNames[] = {
    // Windows-1252 names keep the bytes their links always had.
    {"\xC3\x81rea de Trabalho", "relat\xC3\xB3rio", "relat\xF3rio_I0001.jpg"},
    // Others are links in the standard form, UTF-8 escaped.
    {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B \xE5\xA0\xB1\xE5\x91\x8A", "ficha \xE2\x84\x96" "1",
     "ficha%20%E2%84%961_I0001.jpg"},
};

// Reads one written file back with the reader for its format; documents hold `text`.
void ExpectReadable(const std::string& ext, const QString& file, const char* text = "P1001")
{
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(QFile::exists(file));
    const std::string bytes = BytesOrMissing(file);
    if (ext == "pdf") {
        const TProgramRun check = RunProgram("qpdf", {"--check", file});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_THAT(RunProgram("pdftotext", {"-enc", "UTF-8", file, "-"}).output, HasSubstr(text));
    } else if (ext == "rtf") {
        const exporttest::TRtfReading r = exporttest::ReadRtf(bytes);
        EXPECT_TRUE(r.balanced) << r.error;
        EXPECT_THAT(r.text, HasSubstr(text));
    } else if (ext == "htm") {
        const exporttest::THtmlReading r = exporttest::ReadHtml(file.toStdString());
        EXPECT_TRUE(r.ran) << r.problem;
        EXPECT_TRUE(r.errors.empty());
        const TProgramRun links = RunProgram("python3", {"-c", kLinkChecker, file});
        const QStringList lines = QString::fromStdString(links.output).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << links.output;
        EXPECT_GT(lines[0].toInt(), 0) << "the page links to its pictures and pages";
        EXPECT_EQ(lines.size(), 1) << "links that lead nowhere:\n" << links.output;
    } else if (ext == "emf" || ext == "wmf") {
        const QString svg = file + ".svg";
        const TProgramRun r = ext == "emf" ? RunProgram("emf2svg-conv", {"-i", file, "-o", svg})
                                           : RunProgram("wmf2svg", {"-o", svg, file});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        QFile::remove(svg);
    } else if (ext == "TXT" || ext == "CSV") {
        EXPECT_THAT(bytes, HasSubstr(text));
    } else if (ext == "RLP") {
        EXPECT_EQ(bytes.substr(0, 4), "RLP1");
    } else {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.read().size(), QSize(794, 1123)) << reader.errorString().toStdString();
    }
}

class SaveDialogNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application();
        ASSERT_TRUE(dir.isValid());
        previousDialogs = SetDialogService(&dialogs);
        previousMessages = SetMessageService(&messages);
    }
    void TearDown() override
    {
        SetDialogService(previousDialogs);
        SetMessageService(previousMessages);
    }
    QTemporaryDir dir;
    TAnsweringDialogs dialogs;
    TRecordingMessageService messages;
    IDialogService* previousDialogs = nullptr;
    IMessageService* previousMessages = nullptr;
};

TEST_F(SaveDialogNames, EveryTypeWritesUnderTheChosenNameAndReadsBack)
{
    TSampleReport sample = PreparedSample(2);
    const std::vector<TFormat> formats = Formats();
    for (const TNameCase& c : kNames) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir.path() + "/" + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const FilePath stem = folder.toStdString() + "/" + c.file;
        TRlPreviewWindow window(sample.report.get());

        // Type 1, the page file, then each format in the dialog's order.
        dialogs.index = 1;
        dialogs.name = stem + ".RLP";
        window.Save();
        ExpectReadable("RLP", Q(dialogs.name));
        for (size_t k = 0; k < formats.size(); ++k) {
            const TFormat& format = formats[k];
            SCOPED_TRACE(format.ext);
            dialogs.index = int(k) + 2;
            dialogs.name = stem + "." + format.ext;
            window.Save();
            EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;
            messages.shown.clear();
            if (format.perPage) {
                ExpectReadable(format.ext, Q(format.File(stem, 1)));
                ExpectReadable(format.ext, Q(format.File(stem, 2)));
                EXPECT_FALSE(QFile::exists(Q(dialogs.name))) << "the chosen name itself is never written";
            } else {
                ExpectReadable(format.ext, Q(dialogs.name));
            }
        }
        EXPECT_THAT(BytesOrMissing(Q(stem + "0001.htm")), HasSubstr(std::string("SRC=\"") + c.firstPictureSrc + "\""));
        for (const QString& name : Entries(folder))
            EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();
    }
}

// The picture folder is a setting, Windows-1252 text like every setting: its folder is
// made under that name as the file system spells it, and the links keep its bytes.
TEST_F(SaveDialogNames, APictureFolderWithAnAccentHoldsThePicturesItsLinksName)
{
    TXpHTMLSettings& html = *ExportSettings().HTML();
    const AnsiString savedDir = html.ImageDir();
    html.SetImageDir("fotos \xE7\xE3o");
    TSampleReport sample = PreparedSample(1);
    for (const TNameCase& c : kNames) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir.path() + "/" + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const FilePath stem = folder.toStdString() + "/" + c.file;
        ExportReport(*sample.report, FormatOf("htm").entry.ExportFilterClass, stem + ".htm");
        EXPECT_TRUE(QDir(folder + "/fotos \u00E7\u00E3o").exists());
        EXPECT_THAT(BytesOrMissing(Q(stem + "0001.htm")),
                    HasSubstr(std::string("SRC=\"fotos \xE7\xE3o/") + c.firstPictureSrc + "\""));
        ExpectReadable("htm", Q(stem + "0001.htm"));
    }
    html.SetImageDir(savedDir);
}

// The tools take the names a user types, as the system gives them.
class ToolNames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    TProgramRun Tool(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.path() + "/share");
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return {-1, "did not finish"};
        err = p.readAllStandardError().toStdString();
        return {p.exitCode(), p.readAllStandardOutput().toStdString()};
    }
    std::string err;
    QTemporaryDir dir;
};

TEST_F(ToolNames, TheSampleToolWritesEveryFormatIntoSuchFolders)
{
    for (const TNameCase& c : kNames) {
        SCOPED_TRACE(c.folder);
        const QString out = dir.path() + "/" + QString::fromUtf8(c.folder) + "/" + QString::fromUtf8(c.file);
        const TProgramRun r = Tool(SAMPLE_EXPORT_PATH, {out, "2"});
        ASSERT_EQ(r.exitCode, 0) << err;
        int printed = 0;
        for (const QString& line : QString::fromStdString(r.output).split('\n', Qt::SkipEmptyParts)) {
            const int colon = line.indexOf(": ");
            ASSERT_GE(colon, 0) << line.toStdString();
            EXPECT_TRUE(QFile::exists(line.mid(colon + 2))) << line.toStdString();
            ++printed;
        }
        EXPECT_EQ(printed, Entries(out).size());
        ExpectReadable("pdf", out + "/sample.pdf");
        ExpectReadable("htm", out + "/sample0001.htm");
    }
}

// The problem was: sample-export --sheets into "Área de Trabalho" created the folder,
// then failed with "I/O error 2: Ãrea de Trabalho/timbrado.TXT", the name encoded twice.
TEST_F(ToolNames, TheSheetsGoIntoAFolderWithAnAccent)
{
    // The catalogue itself may live under such a name too.
    const QString dbFolder = dir.path() + "/" + QString::fromUtf8(kNames[1].folder);
    ASSERT_TRUE(QDir().mkpath(dbFolder));
    const QString db = dbFolder + "/cat\u00E1logo.db";
    ASSERT_EQ(Tool(DEMO_CATALOGUE_PATH, {db, "2"}).exitCode, 0) << err;
    const QString out = dir.path() + "/" + QString::fromUtf8(kNames[0].folder);
    const TProgramRun r = Tool(SAMPLE_EXPORT_PATH, {"--sheets", db, out});
    ASSERT_EQ(r.exitCode, 0) << err;
    EXPECT_THAT(err, ::testing::Not(HasSubstr("error")));
    for (const char* name : {"ficha.pdf", "ficha.TXT", "ficha0002.bmp", "timbrado.TXT", "timbrado.rtf"})
        EXPECT_TRUE(QFile::exists(out + "/" + name)) << name;
    ExpectReadable("pdf", out + "/timbrado.pdf", "CNPJ/CGC");
}

}  // namespace
