// Our RTF documents opened in LibreOffice Writer, the word processor on our users' desktops:
// converted headless to PDF, each must match our own PDF of the same report page by page,
// with every page's words on that page, every text line on one line and every line where
// ours puts it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Points. Our PDF sets right-aligned and centred lines two points further left than the RTF
// frame does, and Writer's baselines sit up to about a point and a half off ours.
constexpr double kPositionTolerance = 3.0;
// Points: words of one line keep their baselines to each other.
constexpr double kBaselineTolerance = 0.5;
constexpr int kMostProblemsShown = 12;

struct TWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
using TLine = std::vector<TWord>;
using TPage = std::vector<TLine>;

class WriterOpensRtf : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Runs a program with HOME and the XDG folders inside this test's folder.
    void Run(const QString& program, const QStringList& args, int timeoutMs = 120000)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.insert(var, Path("home"));
        p.setProcessEnvironment(env);
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted(30000)) << program.toStdString() << " did not start";
        ASSERT_TRUE(p.waitForFinished(timeoutMs)) << program.toStdString() << " did not finish";
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << program.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
    }

    // Writer converts the documents to PDF in `outDir`, with a user profile of its own.
    void ConvertWithWriter(const QStringList& rtfFiles, const QString& outDir)
    {
        const QString profile = QUrl::fromLocalFile(Path("writer-profile")).toString();
        Run("soffice",
            QStringList{"--headless", "-env:UserInstallation=" + profile, "--convert-to", "pdf",
                        "--outdir", outDir} + rtfFiles,
            300000);
    }

    // The pages of a PDF as pdftotext lays out their words and lines.
    std::vector<TPage> Pages(const QString& pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-bbox-layout", pdf, "-"});
        std::vector<TPage> pages;
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "pdftotext could not read " << pdf.toStdString();
            return pages;
        }
        QXmlStreamReader xml(p.readAllStandardOutput());
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"page") {
                pages.emplace_back();
            } else if (xml.name() == u"line" && !pages.empty()) {
                pages.back().emplace_back();
            } else if (xml.name() == u"word" && !pages.empty() && !pages.back().empty()) {
                const auto a = xml.attributes();
                TWord w;
                w.xMin = a.value("xMin").toDouble();
                w.yMin = a.value("yMin").toDouble();
                w.xMax = a.value("xMax").toDouble();
                w.yMax = a.value("yMax").toDouble();
                w.text = xml.readElementText();
                pages.back().back().push_back(w);
            }
        }
        EXPECT_FALSE(xml.hasError()) << pdf.toStdString() << ": " << xml.errorString().toStdString();
        return pages;
    }

    // Compares Writer's pages with ours; returns what differs.
    std::vector<std::string> Differences(const QString& ourPdf, const QString& writerPdf)
    {
        const std::vector<TPage> ours = Pages(ourPdf);
        const std::vector<TPage> writer = Pages(writerPdf);
        std::vector<std::string> problems;
        if (ours.empty())
            problems.push_back("our PDF has no pages");
        if (ours.size() != writer.size())
            problems.push_back("ours has " + std::to_string(ours.size()) + " pages, Writer's " +
                               std::to_string(writer.size()));
        for (size_t p = 0; p < std::min(ours.size(), writer.size()); ++p)
            ComparePage(p + 1, ours[p], writer[p], problems);
        return problems;
    }

    // Every line of ours must start on Writer's page within the tolerance of where ours
    // does and go on, word for word, along one baseline; no word of Writer's may be left.
    static void ComparePage(size_t pageNo, const TPage& ours, const TPage& writer,
                            std::vector<std::string>& problems)
    {
        std::vector<TWord> words;
        for (const TLine& line : writer)
            words.insert(words.end(), line.begin(), line.end());
        std::vector<bool> used(words.size(), false);
        const std::string page = "page " + std::to_string(pageNo) + ": ";

        for (const TLine& line : ours) {
            if (line.empty())
                continue;
            const TWord& first = line.front();
            int at = -1;
            double nearest = 0;
            for (size_t i = 0; i < words.size(); ++i) {
                const double dx = std::abs(words[i].xMin - first.xMin);
                const double dy = std::abs(words[i].yMax - first.yMax);
                if (used[i] || words[i].text != first.text || dx > kPositionTolerance ||
                    dy > kPositionTolerance)
                    continue;
                if (at < 0 || dx + dy < nearest) {
                    at = int(i);
                    nearest = dx + dy;
                }
            }
            const std::string text = Text(line);
            if (at < 0) {
                problems.push_back(page + "\"" + text + "\" at (" + Point(first) +
                                   ") is not within reach on Writer's page");
                continue;
            }
            used[at] = true;
            const double firstBaseline = words[at].yMax;
            for (size_t k = 1; k < line.size(); ++k) {
                // The next word to the right on the same baseline, relative to the first word.
                const double baseline = firstBaseline + (line[k].yMax - first.yMax);
                int next = -1;
                for (size_t i = 0; i < words.size(); ++i) {
                    if (used[i] || std::abs(words[i].yMax - baseline) > kBaselineTolerance ||
                        words[i].xMin <= words[at].xMin)
                        continue;
                    if (next < 0 || words[i].xMin < words[next].xMin)
                        next = int(i);
                }
                if (next < 0 || words[next].text != line[k].text) {
                    problems.push_back(page + "\"" + text + "\" is broken in Writer before \"" +
                                       line[k].text.toStdString() + "\"");
                    break;
                }
                used[next] = true;
                at = next;
            }
        }
        for (size_t i = 0; i < words.size(); ++i)
            if (!used[i])
                problems.push_back(page + "Writer shows \"" + words[i].text.toStdString() + "\" at (" +
                                   Point(words[i]) + "), which ours does not");
    }

    static std::string Text(const TLine& line)
    {
        QStringList texts;
        for (const TWord& w : line)
            texts << w.text;
        return texts.join(' ').toStdString();
    }
    static std::string Point(const TWord& w)
    {
        return QString("%1, %2").arg(w.xMin, 0, 'f', 1).arg(w.yMax, 0, 'f', 1).toStdString();
    }

    static std::string Report(const std::vector<std::string>& problems)
    {
        std::string r;
        for (size_t i = 0; i < problems.size() && i < size_t(kMostProblemsShown); ++i)
            r += problems[i] + "\n";
        if (problems.size() > size_t(kMostProblemsShown))
            r += "... and " + std::to_string(problems.size() - kMostProblemsShown) + " more\n";
        return r;
    }

    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QTemporaryDir dir_;
};

}  // namespace

// Three record pages: texts in two fonts, left, centred and right-aligned, escaped braces
// and backslashes, a photo on every page.
TEST_F(WriterOpensRtf, SampleReportMatchesOurPdfPageByPage)
{
    ASSERT_NO_FATAL_FAILURE(Run(SAMPLE_EXPORT, {Path("out"), "3", "--only", "pdf,rtf"}));
    ASSERT_NO_FATAL_FAILURE(ConvertWithWriter({Path("out/sample.rtf")}, Path("writer")));
    const auto problems = Differences(Path("out/sample.pdf"), Path("writer/sample.pdf"));
    EXPECT_TRUE(problems.empty()) << Report(problems);
}

// Three product sheets (captions in bold beside their values, a photo, the company footer)
// and the letterhead.
TEST_F(WriterOpensRtf, ProductSheetsAndLetterheadMatchOurPdfPageByPage)
{
    ASSERT_NO_FATAL_FAILURE(Run(DEMO_CATALOGUE, {Path("catalogue.db"), "3"}));
    ASSERT_NO_FATAL_FAILURE(
        Run(SAMPLE_EXPORT, {"--sheets", Path("catalogue.db"), Path("out"), "--only", "pdf,rtf"}));
    ASSERT_NO_FATAL_FAILURE(
        ConvertWithWriter({Path("out/ficha.rtf"), Path("out/timbrado.rtf")}, Path("writer")));
    for (const QString name : {"ficha", "timbrado"}) {
        SCOPED_TRACE(name.toStdString());
        const auto problems = Differences(Path("out/" + name + ".pdf"), Path("writer/" + name + ".pdf"));
        EXPECT_TRUE(problems.empty()) << Report(problems);
    }
}
