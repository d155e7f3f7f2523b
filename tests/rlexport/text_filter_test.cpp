/*
 * Runs the text export filter through whole passes and compares the bytes of the file it leaves.
 * Positions arrive in 0.1 mm and come out as rows and columns of a character grid whose cell
 * follows from the font size, so the helpers turn a wanted row or column back into a coordinate.
 * Other cases stop a pass early or make it fail, and check which error is raised and what remains
 * in the folder. A page reaches the output through ClosePage, and the pass is completed by
 * EndExport.
 */
#include "rlexport/text_filter.h"

#include "base/errors.h"
#include "base/streams.h"
#include "pass_fixture.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

namespace {

// One character cell at 10 points, in 0.1 mm.
constexpr long double kCell10 = 10 * 254.0L / 72.0L;

// The X at which a line's unrounded column is `col` (10-point font).
constexpr long double XForColumn(long double col) { return col * kCell10 / 1.7L; }
// Rows count from 0 at the top edge of the paper, so row 1 lies one cell, about 35.28, below it.
constexpr long double YForRow(int row) { return row * kCell10; }

class TextExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string Export(const std::vector<TPage>& pages, int points = 10, bool lastClosePage = true,
                       int paperHeight = 2970)
    {
        // The filter is still alive when the file is read back, so the result is what EndExport
        // completed and owes nothing to the destructor.
        TRlAsciiExportFilter filter(file);
        RunPass(filter, pages, points, lastClosePage, paperHeight);
        return BytesOrMissing(dir.filePath("out.txt"));
    }

    // Must stay declared before `file`, whose initializer asks it for the path.
    QTemporaryDir dir;
    AnsiString file = Path(dir, "out.txt");
};

}  // namespace

TEST_F(TextExport, GridOfA4AtTenPointsHas84Rows)
{
    TRlAsciiExportFilter filter(file);
    TFont font = ReportFont(10);
    filter.BeginExport(2100, 2970, &font);
    // 10 points are 10 * 254 / 72 = 35.278 tenths of a millimetre, and 2970 / 35.278 = 84.19 gives
    // 84 rows, numbered 0 to 83.
    EXPECT_NEAR(double(filter.CharHeight), 35.27777, 1e-4);
    EXPECT_EQ(filter.CharWidth, filter.CharHeight);
    EXPECT_EQ(filter.TextRowCount, 84);
    EXPECT_TRUE(filter.Running);
    filter.EndExport();
    EXPECT_FALSE(filter.Running);
}

TEST_F(TextExport, LinesAreLaidOutOnTheCharacterGrid)
{
    // The column is X * 1.7 / cell: 127 gives 6.12, hence character 6 after five blanks. Alignment
    // shifts the unrounded column first: "right" at 12 starts at 12 - 5 = 7, "abcd" centred on 10
    // starts at 10 - 2 = 8, and "abc" right-aligned at 3.4 starts at 0.4, which puts it in front
    // of the row.
    struct Case {
        const char* name;
        TPage page;
        const char* text;
    } cases[] = {
        {"a line at X = 127 starts at character 6", {{127, YForRow(3), "Hello"}}, "     Hello\r\n"},
        {"rows in order, empty rows skipped",
         {{XForColumn(1), YForRow(10), "ten"}, {XForColumn(1), YForRow(2), "two"}},
         "two\r\nten\r\n"},
        {"a later line overwrites from its start on",
         {{XForColumn(6), YForRow(1), "ABCDEFGHIJ"}, {XForColumn(8), YForRow(1), "xy"}},
         "     ABxyEFGHIJ\r\n"},
        {"less than half a character beyond the end overwrites the last character",
         {{XForColumn(6), YForRow(1), "AB"}, {XForColumn(7.3L), YForRow(1), "z"}},
         "     Az\r\n"},
        {"a right-aligned line moves left by its length",
         {{XForColumn(12), YForRow(1), "right", taRightJustify}},
         "      right\r\n"},
        {"a right-aligned line starting below 1 goes in front of the row",
         {{XForColumn(3), YForRow(1), "Z"}, {XForColumn(3.4L), YForRow(1), "abc", taRightJustify}},
         "abc  Z\r\n"},
        {"a centred line starts half its length before its centre",
         {{XForColumn(10), YForRow(1), "abcd", taCenter}},
         "       abcd\r\n"},
        {"an empty text beyond the end leaves blanks", {{XForColumn(4), YForRow(1), ""}}, "    \r\n"},
        {"rows from TextRowCount on are not written",
         {{XForColumn(1), YForRow(83), "last"}, {XForColumn(1), YForRow(84), "beyond"},
          {XForColumn(1), YForRow(150), "far"}},
         "last\r\n"},
        {"a line above the paper is not written", {{XForColumn(1), -200, "above"}}, ""},
        {"bytes are written as they stand", {{XForColumn(1), YForRow(1), "Caf\xE9 \"x\", y"}}, "Caf\xE9 \"x\", y\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each pass also has to replace the result of the one
        // before.
        EXPECT_EQ(Export({c.page}), c.text);
    }
}

TEST_F(TextExport, PagesFollowWithoutSeparatorAndEachStartsEmpty)
{
    EXPECT_EQ(Export({{{XForColumn(1), YForRow(1), "one"}}, {{XForColumn(1), YForRow(5), "two"}}, {}}),
              "one\r\ntwo\r\n");
}

TEST_F(TextExport, CancelledPassClosesTheFileWithoutItsLastPage)
{
    // The second page is opened and filled but not closed, so only the first one is written.
    EXPECT_EQ(Export({{{XForColumn(1), YForRow(1), "p1"}}, {{XForColumn(1), YForRow(1), "p2"}}}, 10, false),
              "p1\r\n");
}

TEST_F(TextExport, PageStoreGrowsForSmallFontsAndLongPaper)
{
    // 2 points on A4: 421 rows, more than the 201 a page starts with.
    const long double cell2 = 2 * 254.0L / 72.0L;
    // 2970 / 7.056 = 420.9 rounds to 421 rows, so row 420 is the last one written and row 421
    // falls off the paper.
    EXPECT_EQ(Export({{{1, 300 * cell2, "row 300"}, {1, 420 * cell2, "row 420"}, {1, 421 * cell2, "gone"}}}, 2),
              "row 300\r\nrow 420\r\n");
    // Long paper at 10 points.
    EXPECT_EQ(Export({{{1, YForRow(250), "deep"}}}, 10, true, 10000), "deep\r\n");
}

TEST_F(TextExport, FontWithoutSizeIsRefusedBeforeAFileIsCreated)
{
    for (int points : {0, -3}) {
        SCOPED_TRACE(points);
        TRlAsciiExportFilter filter(file);
        TFont font = ReportFont();
        font.SetSize(points);
        if (font.Size() != points)
            GTEST_SKIP() << "fonts hold no size below 1 here";
        // The refusal has to come before the file is opened, or a failed pass would leave an empty
        // file behind.
        EXPECT_THROW(filter.BeginExport(2100, 2970, &font), EInvalidOperation);
        EXPECT_FALSE(QFile::exists(dir.filePath("out.txt")));
        EXPECT_FALSE(filter.Running);
    }
    TRlAsciiExportFilter filter(file);
    EXPECT_THROW(filter.BeginExport(2100, 2970, nullptr), EInvalidOperation);
}

TEST_F(TextExport, FileThatCannotBeOpenedRaisesTheInputOutputError)
{
    TRlAsciiExportFilter filter(Path(dir, "missing/out.txt"));
    TFont font = ReportFont();
    try {
        filter.BeginExport(2100, 2970, &font);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
    EXPECT_FALSE(filter.Running);
}

TEST_F(TextExport, WriteThatTheDiskRefusesRaisesTheInputOutputError)
{
    // A full device of our own where we may make one, so a writer that replaced what it
    // writes to could not break the system's.
    AnsiString full = Path(dir, "full");
    // Making a device node usually needs privileges, so an ordinary user falls back to the
    // system's own device.
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        full = "/dev/full";
    if (!QFile::exists(QString::fromStdString(full)))
        GTEST_SKIP() << "no /dev/full";
    TRlAsciiExportFilter filter(full);
    TFont font = ReportFont();
    filter.BeginExport(2100, 2970, &font);
    filter.OpenPage();
    filter.PlaceText(10, YForRow(1), &font, clWhite, taLeftJustify, "x");
    filter.ClosePage();
    // The calls above stay outside the try block: the buffered text is expected to meet the full
    // device only in EndExport, and an earlier error fails the test.
    try {
        filter.EndExport();
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSPC);
    }
}

// A pass ended by an error frees the filter before EndExport: what it wrote must not
// take the old file's place cut short.
TEST_F(TextExport, FilterFreedInTheMiddleOfAPassClosesItsFileAndKeepsTheOldOne)
{
    {
        TFileStream old(file, fmCreate);
        old.WriteString("old\r\n");
    }
    {
        TRlAsciiExportFilter filter(file);
        TFont font = ReportFont();
        filter.BeginExport(2100, 2970, &font);
        filter.OpenPage();
        filter.PlaceText(10, YForRow(1), &font, clWhite, taLeftJustify, "kept");
        filter.ClosePage();
        filter.OpenPage();
        // Counted over the folder and not on out.txt, because the pass may be writing under
        // another name until it completes.
        EXPECT_EQ(OpenDescriptorsIn(dir), 1);
    }
    EXPECT_EQ(OpenDescriptorsIn(dir), 0);
    EXPECT_EQ(BytesOrMissing(dir.filePath("out.txt")), "old\r\n");
    // Hidden entries are listed too, so a leftover working file would show up here.
    EXPECT_EQ(EntriesIn(dir), QStringList{"out.txt"});
}

TEST_F(TextExport, RepeatChar)
{
    EXPECT_EQ(RepeatChar('-', 3), "---");
    EXPECT_EQ(RepeatChar('-', 0), "");
    EXPECT_EQ(RepeatChar('-', -2), "");
}

TEST_F(TextExport, NamesOfTheWriter)
{
    TRlAsciiExportFilter f("");
    EXPECT_EQ(f.GetDisplayName(), "Text file");
    EXPECT_EQ(f.GetFileExtension(), "TXT");
    EXPECT_EQ(f.GetLongDescription(), "Text export (ASCII) filter");
}
