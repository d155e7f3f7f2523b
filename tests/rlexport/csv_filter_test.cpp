/*
 * Drives the export of report pages to comma separated files and checks the bytes on disk.
 * BeginExport creates the file, PlaceText gathers the lines of the page between OpenPage and
 * ClosePage, ClosePage ranks their positions into a grid of rows and columns, and EndExport
 * finishes the file. The separator and the library of registered filters are shared by the whole
 * program, so the fixture resets both for each test. The last tests end a pass by an error or in
 * the middle and check what is left behind.
 */
#include "rlexport/csv_filter.h"
#include "rlexport/text_filter.h"

#include "base/errors.h"
#include "base/streams.h"
#include "pass_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class CsvExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Components register themselves in this shared library, so the counts below are right
        // only when it starts empty.
        ExportFilterLibrary().Clear();
        // Tests change this global, and a plain filter does not set it back, so it would carry
        // over into the next test.
        CSVSeparator = ',';
    }
    void TearDown() override { ExportFilterLibrary().Clear(); }

    // Runs a whole pass and returns the file's bytes. They are read while the filter still exists,
    // so the file must be complete at the end of the pass and not first when the filter is freed.
    // With lastClosePage false, the last page is left unclosed, as in a cancelled pass.
    std::string Export(const std::vector<TPage>& pages, bool lastClosePage = true)
    {
        TRlCommaSeparatedFilter filter(file);
        RunPass(filter, pages, 10, lastClosePage);
        return BytesOrMissing(dir.filePath("out.csv"));
    }

    // Rows of the file as Python's csv module reads them.
    std::vector<std::vector<AnsiString>> ParseWithPython(char delimiter)
    {
        // An independent parser shows that other programs read the same cells. The path and the
        // delimiter go in as arguments and need no quoting in the script; newline='' leaves line
        // breaks inside cells to the csv module, and cp1252 matches the bytes written.
        QProcess py;
        py.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                             "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n",
                             dir.filePath("out.csv"), QString(QChar(delimiter))});
        EXPECT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        std::vector<std::vector<AnsiString>> rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
            rows.emplace_back();
            // The JSON brings the cells back as Unicode, so they return to the single-byte form
            // before they are compared with the source texts.
            for (const QJsonValue& cell : row.toArray())
                rows.back().push_back(QStringToAnsi(cell.toString()));
        }
        return rows;
    }

    QTemporaryDir dir;
    // Must stay after dir: members are initialised in the order of their declaration, and the path
    // is built from the directory.
    AnsiString file = Path(dir, "out.csv");
};

}  // namespace

TEST_F(CsvExport, PageBecomesRowsOfQuotedCells)
{
    const TPage page = {{127, 200, "A"}, {900, 200, "B"}, {127, 500, "C"}};
    // The distinct X values 127 and 900 make two columns, and the Y values 200 and 500 two rows. C
    // falls in the first column of the second row, and the place with no line is still written as
    // an empty cell, so all rows of a page have the same width.
    EXPECT_EQ(Export({page}), "\"A\",\"B\"\r\n\"C\",\"\"\r\n");
}

TEST_F(CsvExport, PagesFollowEachOtherEachRankedByItself)
{
    const TPage five = {{100, 100, "1"}, {200, 100, "2"}, {300, 100, "3"}, {400, 100, "4"}, {500, 100, "5"}};
    // The X values 50, 400 and 700 rank y, z and x as columns 1 to 3, whatever the order of
    // placing. The five columns of the page before have no influence.
    const TPage three = {{700, 300, "x"}, {50, 300, "y"}, {400, 900, "z"}};
    EXPECT_EQ(Export({five, three}),
              "\"1\",\"2\",\"3\",\"4\",\"5\"\r\n"
              "\"y\",\"\",\"x\"\r\n"
              "\"\",\"z\",\"\"\r\n");

    // The same pages are now driven by hand, because the grid's size and the page's lines can only
    // be seen between the calls.
    TRlCommaSeparatedFilter filter(file);
    TFont font = ReportFont();
    filter.BeginExport(2100, 2970, &font);
    for (const TPage* page : {&five, &three}) {
        filter.OpenPage();
        for (const TLine& l : *page)
            filter.PlaceText(l.X, l.Y, &font, clWhite, l.Alignment, l.Text);
        filter.ClosePage();
        EXPECT_EQ(filter.GridColumnCount, int(page == &five ? 5 : 3));
        EXPECT_EQ(filter.GridRowCount, page == &five ? 1 : 2);
        EXPECT_TRUE(filter.PageItems->empty()) << "a closed page keeps no lines";
    }
    filter.EndExport();
    // The list exists only during a pass; a closed page empties it and the end of the pass frees
    // it.
    EXPECT_FALSE(filter.PageItems);
}

TEST_F(CsvExport, GridEdgeCases)
{
    // Positions are rounded before they are compared. 100.2 and 99.8 both become 100 and share a
    // cell, while 350.4 and 350.6 become 350 and 351 and make two columns, though they are closer
    // together.
    struct Case {
        const char* name;
        TPage page;
        const char* csv;
    } cases[] = {
        {"no lines", {}, ""},
        {"two lines in one cell: the first wins", {{100, 100, "first"}, {100.2L, 99.8L, "second"}}, "\"first\"\r\n"},
        {"0.2 apart but rounded apart", {{350.4L, 100, "a"}, {350.6L, 100, "b"}}, "\"a\",\"b\"\r\n"},
        {"a position at 0 or below is not written", {{0, 100, "zero"}, {100, -3, "above"}, {100, 100, "kept"}}, "\"kept\"\r\n"},
        {"an empty text is an empty cell", {{100, 100, ""}, {200, 100, "b"}}, "\"\",\"b\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Export({c.page}), c.csv);
    }
}

TEST_F(CsvExport, CancelledPassClosesTheFileWithoutItsLastPage)
{
    // A page reaches the file when it is closed, so p2 is lost and p1 stays.
    EXPECT_EQ(Export({{{100, 100, "p1"}}, {{100, 100, "p2"}}}, false), "\"p1\"\r\n");
}

TEST_F(CsvExport, QuotesInsideACellAreDoubled)
{
    struct Case {
        const char* text;
        const char* cell;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a,b;c", "\"a,b;c\""},
        {"two\r\nlines", "\"two\r\nlines\""},
    };
    // Every cell is quoted, even an empty one, and each quote inside is doubled. A lone quote
    // therefore gives four: the outer pair and the doubled one between them.
    for (const Case& c : cases)
        EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
}

// A quote in a cell, written unchanged, used to end the cell early and shift every
// later cell of the row for any CSV reader.
TEST_F(CsvExport, TextsWithQuotesAndSeparatorsReadBackUnchanged)
{
    const AnsiString tricky[] = {"He said \"yes\", then left", "a;b,c", "\"", "Caf\xE9 \"\"", "line\r\nbreak"};
    // The texts hold both separators, so with either one some cell contains the character that
    // divides the cells.
    for (char sep : {',', ';'}) {
        SCOPED_TRACE(sep);
        CSVSeparator = sep;
        TPage page;
        for (size_t i = 0; i < std::size(tricky); ++i)
            page.push_back({100.0L + 100 * i, 100, tricky[i]});
        // Stands in the first column of a second row. If a cell above ended early or its line
        // break split the row, this text would not be found at row 1, column 0.
        page.push_back({100, 200, "next row"});
        Export({page});
        const auto rows = ParseWithPython(sep);
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[0].size(), std::size(tricky));
        for (size_t i = 0; i < std::size(tricky); ++i)
            EXPECT_EQ(rows[0][i], tricky[i]);
        EXPECT_EQ(rows[1][0], "next row");
    }
}

TEST_F(CsvExport, SeparatorIsOneValueForEveryComponent)
{
    TRlCSVFilter first(nullptr);
    TRlCSVFilter second(nullptr);
    EXPECT_EQ(first.Separator(), ',');
    // The setter writes the shared value, so the second component and the filter made inside
    // Export, which belongs to no component, both use the semicolon.
    first.SetSeparator(';');
    EXPECT_EQ(second.Separator(), ';');
    EXPECT_EQ(Export({{{100, 100, "a"}, {200, 100, "b"}}}), "\"a\";\"b\"\r\n");
    // The constructor writes the comma to the shared value, so creating a component also changes
    // the separator of those that already exist.
    TRlCSVFilter third(nullptr);
    EXPECT_EQ(first.Separator(), ',') << "a new component sets it back";
}

TEST_F(CsvExport, SeparatorIsAlwaysStoredAsOneCharacter)
{
    TRlCSVFilter c(nullptr);
    const TPropInfo* p = c.Published().Find("Separator");
    ASSERT_NE(p, nullptr);
    // Stored even while it holds the comma that a new component starts with.
    EXPECT_TRUE(p->IsStored(c));
    EXPECT_EQ(p->GetValue(c).text, ",");
    p->SetValue(c, TFormValue::Str(";"), nullptr);
    EXPECT_EQ(CSVSeparator, ';');
    // The text must be exactly one character long here. The length is checked before anything is
    // assigned, so the semicolon set above survives the error.
    EXPECT_THROW(p->SetValue(c, TFormValue::Str(";;"), nullptr), EConvertError);
    EXPECT_EQ(CSVSeparator, ';');
}

TEST_F(CsvExport, ComponentsKeepTheirFilterRegisteredWhileTheyExist)
{
    auto text = std::make_unique<TRlTextFilter>(nullptr);
    auto csv = std::make_unique<TRlCSVFilter>(nullptr);
    EXPECT_EQ(SaveDialogFilterText(),
              "Relato file (*.RLP)|*.RLP|Text file (*.TXT)|*.TXT|Comma Separated (*.CSV)|*.CSV");
    auto csv2 = std::make_unique<TRlCSVFilter>(nullptr);
    EXPECT_EQ(ExportFilterLibrary().Count(), 3) << "every component registers once more";
    csv.reset();
    // Freeing one component takes away one entry. The second CSV component keeps its own, so the
    // format stays on offer until the last of them is gone.
    EXPECT_EQ(ExportFilterLibrary().Count(), 2);
    text.reset();
    csv2.reset();
    EXPECT_EQ(ExportFilterLibrary().Count(), 0);
}

TEST_F(CsvExport, FormsCreateTheComponentsByClassName)
{
    for (const char* name : {"TRlCSVFilter", "TRlTextFilter"}) {
        auto factory = FindClass(name);
        ASSERT_TRUE(factory) << name;
        // The factory returns a new object without an owner, so the test has to free it.
        std::unique_ptr<TComponent> c(factory(nullptr));
        EXPECT_EQ(c->ClassName(), name);
    }
}

TEST_F(CsvExport, NamesOfTheWriters)
{
    // An empty file name does no harm, since no file is created before BeginExport.
    TRlCommaSeparatedFilter csv("");
    EXPECT_EQ(csv.GetDisplayName(), "Comma Separated");
    EXPECT_EQ(csv.GetFileExtension(), "CSV");
    EXPECT_EQ(csv.GetLongDescription(), "Comma separated text file");
    TRlAbstractExportFilter abstract("");
    EXPECT_EQ(abstract.GetDisplayName(), "RlAbstract");
    EXPECT_EQ(abstract.GetFileExtension(), "");
    EXPECT_FALSE(csv.GetContinuousOutput());
}

TEST_F(CsvExport, FileThatCannotBeCreatedEndsThePass)
{
    const AnsiString bad = Path(dir, "missing/folder/out.csv");
    TRlCommaSeparatedFilter filter(bad);
    TFont font = ReportFont();
    try {
        filter.BeginExport(2100, 2970, &font);
        // Reached only when BeginExport returns normally, in which case the test must fail.
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + bad);
    }
    // The failed start has to leave the filter as it was before the pass, with no list of lines
    // and not marked as running.
    EXPECT_FALSE(filter.PageItems);
    EXPECT_FALSE(filter.Running);
}

// A pass ended by an error frees the filter before EndExport: the file it was writing
// must not take the old one's place cut short.
TEST_F(CsvExport, FilterFreedInTheMiddleOfAPassClosesItsFileAndKeepsTheOldOne)
{
    {
        // The inner block closes the old file before the export begins, so its descriptor is not
        // among those counted below.
        TFileStream old(file, fmCreate);
        old.WriteString("\"old\"\r\n");
    }
    {
        TRlCommaSeparatedFilter filter(file);
        TFont font = ReportFont();
        filter.BeginExport(2100, 2970, &font);
        filter.OpenPage();
        filter.PlaceText(100, 100, &font, clWhite, taLeftJustify, "done");
        filter.ClosePage();
        // The second page is left open and EndExport is never called, so the end of the block
        // frees the filter in the middle of its pass.
        filter.OpenPage();
        // Shows that the pass really holds a file open in this folder; without this, the count of
        // 0 below would prove nothing.
        EXPECT_EQ(OpenDescriptorsIn(dir), 1);
    }
    EXPECT_EQ(OpenDescriptorsIn(dir), 0);
    EXPECT_EQ(BytesOrMissing(dir.filePath("out.csv")), "\"old\"\r\n");
    // The unfinished file must be gone as well, not left lying beside the old one.
    EXPECT_EQ(EntriesIn(dir), QStringList{"out.csv"});
}
