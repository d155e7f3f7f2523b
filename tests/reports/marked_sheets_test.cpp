// The report-generation window's export step: the marked products' sheets in one PDF file
// read back with poppler and qpdf, its progress, nothing marked, and failures that must
// leave no partial file under the chosen name.
#include "sheet_fixture.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/printer.h"
#include "reports/markedsheets.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// Every call, as "g1" (generating page 1) and "e0/3" (0 of 3 exported).
class TRecordedProgress : public IMarkedSheetsProgress {
public:
    // Both kinds of call go into one list, so a test can compare their order with each other and
    // not just their number.
    void Generating(int page) override { calls.push_back("g" + std::to_string(page)); }
    void Exported(int done, int pageCount) override
    {
        calls.push_back("e" + std::to_string(done) + "/" + std::to_string(pageCount));
    }
    std::vector<std::string> calls;
};

// Binary mode keeps "\r\n" as it is, so the result can be compared byte for byte.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// Fixture for the export without its window. It installs its own message service, so message boxes
// are recorded, and puts the previous one back before `messages` is destroyed.
class MarkedSheetsTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetMessageService(&messages); }
    void TearDown() override { SetMessageService(previous_); }

    // Five products, inserted out of order; B, D and E marked.
    void AddProducts()
    {
        cat.FillCompany();
        // Inserted as E, A, D, C, B, so pages in the order B, D, E can come neither from insertion
        // nor from its reverse alone with all products printed.
        for (const auto& [ref, marked] : std::vector<std::pair<std::string, bool>>{
                 {"E-500", true}, {"A-100", false}, {"D-400", true}, {"C-300", false}, {"B-200", true}})
            cat.Add({ref, "Produto " + ref, "1.50", marked, clBlue});
    }

    TRecordingMessageService messages;
    sheets::Catalogue cat;

private:
    IMessageService* previous_ = nullptr;
};

}  // namespace

TEST_F(MarkedSheetsTest, MarkedProductsGoToOnePdfOnePagePerProductInReferenceOrder)
{
    AddProducts();
    sheets::Forms forms(&cat.Store());
    const std::string pdf = cat.Path("produto.pdf");
    TRecordedProgress progress;

    const TMarkedSheetsResult result = ExportMarkedSheets(*forms.sheet, pdf, &progress);
    EXPECT_EQ(result.Outcome, TMarkedSheetsOutcome::Written);
    EXPECT_EQ(result.Sheets, 3);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(forms.sheet->OnlyMarked()) << "the main window's sheet still prints every product";
    // An observer left on the report would be called again by the next pass, after the export that
    // set it had ended.
    EXPECT_EQ(forms.sheet->RlFichaProd->PassObserver(), nullptr);
    // All pages are generated before the first is written. The total is known only then, so "e0/3"
    // announces it before any page counts as exported.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"g1", "g2", "g3", "e0/3", "e1/3", "e2/3",
                                                        "e3/3"}));

    int status = -1;
    const std::string info = sheets::Run("pdfinfo", {QString::fromStdString(pdf)}, &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_EQ(sheets::InfoField(info, "Pages"), "3");
    EXPECT_EQ(sheets::InfoField(info, "Title"), "Ficha de Produto");
    EXPECT_EQ(sheets::InfoField(info, "Author"), "Velmara") << "the sheet's stored settings";
    const std::string check = sheets::Run("qpdf", {"--check", QString::fromStdString(pdf)}, &status);
    EXPECT_EQ(status, 0) << check;

    // The marked references in ascending order, one for each page; the unmarked A-100 and C-300
    // must appear on none.
    const char* expected[] = {"B-200", "D-400", "E-500"};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QString n = QString::number(page);
        const std::string text =
            sheets::Run("pdftotext", {"-f", n, "-l", n, QString::fromStdString(pdf), "-"});
        EXPECT_NE(text.find(expected[page - 1]), std::string::npos) << text;
        for (const char* other : {"A-100", "C-300"})
            EXPECT_EQ(text.find(other), std::string::npos) << text;
    }
}

// The flags are read from the file at each export, so a choice made a moment ago counts,
// and the sheet's own selection comes back whatever it was.
TEST_F(MarkedSheetsTest, EachExportReadsTheFlagsAgainAndKeepsTheSheetsSelection)
{
    AddProducts();
    sheets::Forms forms(&cat.Store());
    // Starts from true, the opposite of the other tests, so an export that simply reset the
    // selection to false would be caught.
    forms.sheet->SetOnlyMarked(true);
    const std::string pdf = cat.Path("produto.pdf");
    EXPECT_EQ(ExportMarkedSheets(*forms.sheet, pdf).Sheets, 3);

    // The flags change between two exports with the same forms. Had the first selection of three
    // been kept, the second result could not be one sheet.
    cat.Store().SetAllPrintFlags(false);
    auto products = cat.Store().Products();
    // Edit works on the current record, so the test stops here if C-300 was not found.
    ASSERT_TRUE(products->Locate("Referencia", "C-300"));
    products->Edit();
    products->FieldByName("Imprimir").SetAsString("True");
    products->Post();

    const TMarkedSheetsResult result = ExportMarkedSheets(*forms.sheet, pdf);
    EXPECT_EQ(result.Sheets, 1);
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "1");
    EXPECT_NE(sheets::Run("pdftotext", {QString::fromStdString(pdf), "-"}).find("C-300"), std::string::npos);
    EXPECT_TRUE(forms.sheet->OnlyMarked());
}

TEST_F(MarkedSheetsTest, NothingMarkedWritesNoFileAndGeneratesNothing)
{
    struct Case {
        const char* name;
        bool withProducts;
        bool withCatalogue;
    } cases[] = {{"all cleared", true, true}, {"empty catalogue", false, true}, {"no catalogue", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a catalogue of its own, so neither products nor files carry over. Without
        // a catalogue the forms get a null store, and `own` merely supplies the path.
        sheets::Catalogue own;
        if (c.withProducts) {
            own.Add({"A-1", "x", "1", true});
            own.Store().SetAllPrintFlags(false);
        }
        sheets::Forms forms(c.withCatalogue ? &own.Store() : nullptr);
        const std::string pdf = own.Path("produto.pdf");
        TRecordedProgress progress;
        const TMarkedSheetsResult result = ExportMarkedSheets(*forms.sheet, pdf, &progress);
        EXPECT_EQ(result.Outcome, TMarkedSheetsOutcome::NoneMarked);
        EXPECT_EQ(result.Sheets, 0);
        EXPECT_FALSE(Exists(pdf));
        // Not even "e0/0" is reported: the export returns before any progress call.
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_EQ(forms.sheet->RlFichaProd->Printer()->PageCount(), 0);
        EXPECT_TRUE(messages.shown.empty()) << "the window tells the user";
    }
}

TEST_F(MarkedSheetsTest, UnwritablePlaceGivesTheWritersMessageAndNoFile)
{
    AddProducts();
    sheets::Forms forms(&cat.Store());
    const std::string pdf = cat.Path("no such folder/produto.pdf");
    const TMarkedSheetsResult result = ExportMarkedSheets(*forms.sheet, pdf);
    // A file that cannot be created is reported by message and result, without an exception. An
    // error while writing is thrown instead, as the next test shows.
    EXPECT_EQ(result.Outcome, TMarkedSheetsOutcome::Failed);
    EXPECT_FALSE(Exists(pdf));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "File could not be created.\r\nMake sure it is not in use or specify another name");
    EXPECT_EQ(messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_FALSE(forms.sheet->OnlyMarked());
}

// A disk that fills during the pass: the write error ends it, and what was written so far
// is not left under the chosen name (an old file the writer left alone may stay).
TEST_F(MarkedSheetsTest, WriteErrorDuringThePassLeavesNoPartialFile)
{
    AddProducts();
    sheets::Forms forms(&cat.Store());
    struct Case {
        const char* name;
        bool oldFile;
    } cases[] = {{"new file", false}, {"replacing a file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = cat.Path(std::string(c.name) + ".pdf");
        const std::string old = "%PDF-1.3 an older export\r\n";
        // The temporary stream is destroyed at the end of the statement, so the old text is on
        // disk before the limit takes effect.
        if (c.oldFile)
            std::ofstream(pdf, std::ios::binary) << old;

        // The file-size limit stands in for the full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Three sheets need more than 4096 bytes, so the limit is hit after writing has begun. The
        // hard limit is left alone so that the soft one can be raised again.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        bool raised = false;
        try {
            ExportMarkedSheets(*forms.sheet, pdf);
        } catch (const std::exception& e) {
            raised = true;
            EXPECT_NE(std::string(e.what()), "") << "the writer's own message reaches the user";
        }
        // Restored before the checks, because the limit would also apply to other files the
        // process writes. The signal follows last, so no write meets the low limit with the
        // default action in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);

        EXPECT_TRUE(raised);
        // No file at all is accepted, and so is the old one unchanged. A partial file differs from
        // `old` and fails in both cases.
        if (Exists(pdf)) {
            EXPECT_EQ(ReadAll(pdf), old);
        }
        // The exception must not skip the clean-up. The second case also reuses these forms after
        // the first has failed.
        EXPECT_FALSE(forms.sheet->OnlyMarked());
        EXPECT_EQ(forms.sheet->RlFichaProd->PassObserver(), nullptr);
    }
}

TEST(MarkedSheetsStatusText, SaysHowManySheetsWentToWhichFile)
{
    // One sheet takes the singular for both words, "ficha exportada"; twelve take "fichas
    // exportadas".
    EXPECT_EQ(MarkedSheetsStatusText(1, "/home/ana/produto.pdf"), "1 ficha exportada para /home/ana/produto.pdf");
    EXPECT_EQ(MarkedSheetsStatusText(12, "/tmp/x.pdf"), "12 fichas exportadas para /tmp/x.pdf");
}
