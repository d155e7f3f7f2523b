// The sample tool's document, text and CSV files, read back by independent readers the
// way a user's programs open them: qpdf and pdftotext, Python's HTML parser with the
// pictures the pages name, a balanced-group RTF reader, Python's csv module.
#include "html_reader.h"
#include "rtf_document_probe.h"

#include "base/ansistring.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// Runs the sample tool once for the whole suite, into a temporary folder that all tests share
// through dir_, and then checks one output format per test. RunProgram starts both the tool and
// the outside readers and hands back their exit code and output in this struct. The exit code
// stays -1 unless the program ran to a normal end, so a reader that is not installed fails a test
// instead of passing it. The tests only read the folder, so their order does not matter.
struct TRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Waits up to 30 seconds for the start and 120 for the end. A timeout or a crash returns early
// with the reason in err and exitCode still -1.
TRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(30000)) {
        r.err = "did not start";
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    // Closed even when there is no input, so that a program reading standard input meets its end
    // instead of waiting for the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = "did not finish";
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// Counts matches that do not overlap, since the search resumes behind each hit: "aa" occurs twice
// in "aaaa". The needle must not be empty, because the search advances by its length.
int Count(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

// Reads without any line-end translation, which the CR LF checks rely on. A file that cannot be
// opened gives an empty string, so the caller's content checks fail.
std::string Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The texts every record page carries, as the report holds them (Windows-1252).
const std::vector<std::string> kRecordTexts = {
    "Esquerda (a) \\ {b}", "Centro <c> & \"d\"", "Direita; fim",
    "Uma descri\xE7\xE3o longa que n\xE3o cabe numa", "Mercalis \xA9 amostra"};

class SampleDocuments : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        // The tests below expect three pages and three copies of each text, so the "3" here and
        // their counts must change together.
        const TRun r = RunProgram(QStringLiteral(SAMPLE_EXPORT_PATH),
                           {dir_->path(), "3", "--only", "pdf,htm,rtf,csv,txt"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the folder and its files, so this has to wait until the
        // last test has read them.
        delete dir_;
        dir_ = nullptr;
    }
    static QString File(const QString& name) { return dir_->path() + "/" + name; }

    static QTemporaryDir* dir_;
};

QTemporaryDir* SampleDocuments::dir_ = nullptr;

}  // namespace

TEST_F(SampleDocuments, PdfPassesQpdfAndGivesBackEveryPagesText)
{
    // qpdf exits with 0 only when it has neither errors nor warnings to report.
    const TRun check = RunProgram("qpdf", {"--check", File("sample.pdf")});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const TRun text = RunProgram("pdftotext", {"-enc", "UTF-8", File("sample.pdf"), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const std::string& t : kRecordTexts)
        EXPECT_EQ(Count(text.out, AnsiToUtf8(t)), 3) << t;
    // The counts above would also pass if one record were printed three times; the differing
    // references rule that out.
    for (const char* ref : {"P1001", "P1002", "P1003"})
        EXPECT_THAT(text.out, HasSubstr(ref));
    // One photo per record page, each a JPEG image of the picture's pixel size.
    const TRun images = RunProgram("pdfimages", {"-list", File("sample.pdf")});
    ASSERT_EQ(images.exitCode, 0) << images.err;
    // The dot does not match a line end, so each hit stays within one row of the listing.
    EXPECT_EQ(QString::fromStdString(images.out).count(QRegularExpression(" image .* jpeg ")), 3) << images.out;
}

TEST_F(SampleDocuments, HtmlPagesParseAndEveryPictureTheyNameOpens)
{
    for (int page = 1; page <= 3; ++page) {
        // Pads the page number to four digits: page 1 is sample0001.htm.
        const QString name = QString("sample%1.htm").arg(page, 4, 10, QChar('0'));
        SCOPED_TRACE(name.toStdString());
        const exporttest::THtmlReading r = exporttest::ReadHtml(File(name).toStdString());
        ASSERT_TRUE(r.ran) << r.problem;
        EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
        for (const std::string& t : kRecordTexts)
            EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), AnsiToUtf8(t)), r.texts.end()) << t;
        // Each SRC names a picture file beside the page that an image reader opens.
        const std::string html = Bytes(File(name));
        const QRegularExpression src("<IMG SRC=\"([^\"]+)\"");
        int pictures = 0;
        // Latin-1 turns each byte into one character, so accented bytes in the page cannot upset
        // the search.
        for (auto it = src.globalMatch(QString::fromLatin1(html)); it.hasNext(); ++pictures) {
            const QString file = File(it.next().captured(1));
            QImageReader reader(file);
            EXPECT_FALSE(reader.read().isNull()) << file.toStdString() << ": " << reader.errorString().toStdString();
        }
        EXPECT_EQ(pictures, 1);
    }
}

TEST_F(SampleDocuments, RtfIsOneBalancedDocumentWithEveryPagesTextAndPhoto)
{
    const std::string doc = Bytes(File("sample.rtf"));
    const exporttest::TRtfReading r = exporttest::ReadRtf(doc);
    ASSERT_TRUE(r.balanced) << r.error;
    // The reader's text is compared as Windows-1252 bytes, so the texts go in without the UTF-8
    // conversion used for PDF and HTML.
    for (const std::string& t : kRecordTexts)
        EXPECT_EQ(Count(r.text, t), 3) << t;
    ASSERT_EQ(r.pictures.size(), 3u);
    for (const std::string& jpeg : r.pictures) {
        QImage img;
        EXPECT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()), "JPG"));
    }
}

TEST_F(SampleDocuments, CsvReadsBackThroughPythonsCsvModuleAsTheOriginalTexts)
{
    // newline='' leaves line ends to the csv module, and json.dumps keeps the output pure ASCII,
    // so the console's encoding plays no part.
    const char* script =
        "import csv, json, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='cp1252', newline='')))\n"
        "print(json.dumps(rows))\n";
    const TRun r = RunProgram("python3", {"-c", script, File("sample.CSV")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& t : kRecordTexts) {
        // json.dumps escapes quotes and backslashes and writes non-ASCII as \uXXXX.
        QString expected = QString::fromStdString(AnsiToUtf8(t));
        QString json;
        for (QChar c : expected) {
            // Only adds the backslash; the character itself is still appended by the step below.
            if (c == '"' || c == '\\')
                json += '\\';
            if (c.unicode() > 127)
                json += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
            else
                json += c;
        }
        // The enclosing quotes make the whole cell count, so a text split at a delimiter or padded
        // with blanks is not found.
        EXPECT_EQ(QString::fromStdString(r.out).count("\"" + json + "\""), 3) << json.toStdString() << "\n" << r.out;
    }
}

TEST_F(SampleDocuments, TextFileHoldsEveryPagesLinesWithCrLf)
{
    const std::string text = Bytes(File("sample.TXT"));
    // With no bytes, size() - 2 would wrap around and substr would throw.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
    for (const std::string& t : kRecordTexts)
        EXPECT_EQ(Count(text, t), 3) << t;
}
