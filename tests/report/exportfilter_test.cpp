// The export filter base, its construction through class references and the filter
// library behind the save dialog's type list.
#include "report/rl_export_filter.h"

#include "graphics/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the filter base class by itself, then creation through class references, then the shared
// library that feeds the save dialog. Small filter classes stand in for real formats; TNamedFilter
// also writes its creation, name queries and destruction to the list returned here, which makes
// the order of calls during registration visible. The library and this list outlive a single test,
// so FilterLibraryTest clears both before each of its tests.
std::vector<std::string>& Probes()
{
    static std::vector<std::string> probes;
    return probes;
}

// Records every name query, so the tests can see what registration asks.
class TNamedFilter : public TRlExportFilter {
public:
    explicit TNamedFilter(const AnsiString& fileName) : TRlExportFilter(fileName)
    {
        // The quotes make an empty file name visible in the log, as "create ''".
        Probes().push_back("create '" + fileName + "'");
    }
    ~TNamedFilter() override { Probes().push_back("free"); }
    AnsiString GetDisplayName() override
    {
        Probes().push_back("name");
        return "Text file";
    }
    AnsiString GetFileExtension() override
    {
        Probes().push_back("ext");
        return "TXT";
    }
};

// Leaves no trace in the probe list; it serves as a second entry with a name and extension of its
// own.
class TOtherFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;
    AnsiString GetDisplayName() override { return "Comma Separated"; }
    AnsiString GetFileExtension() override { return "CSV"; }
};

// Differs from TNamedFilter's display name in case only.
class TLowerCaseFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;
    AnsiString GetDisplayName() override { return "text file"; }
    AnsiString GetFileExtension() override { return "txt"; }
};

class FilterLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library is cleared before the log, so anything that clearing might record is dropped
        // too.
        ExportFilterLibrary().Clear();
        Probes().clear();
    }
    // Keeps entries from reaching tests outside this fixture, which share the same library.
    void TearDown() override { ExportFilterLibrary().Clear(); }
};

// Description and mask separated by a bar. This entry heads the list even when no filter is
// registered.
constexpr const char* kPageFileType = "Relato file (*.RLP)|*.RLP";

}  // namespace

TEST(ExportFilterBase, NewFilterHoldsOnlyTheFileName)
{
    TRlExportFilter filter("C:/out/report.pdf");
    EXPECT_EQ(filter.OutputFileName, "C:/out/report.pdf");
    EXPECT_FALSE(filter.Running);
    EXPECT_EQ(filter.ExportedReport, nullptr);
    EXPECT_EQ(filter.SourcePrinter, nullptr);
}

TEST(ExportFilterBase, OperationsHaveTheirBaseBehaviour)
{
    // The base class can be created directly and has usable defaults, so a derived filter need
    // only override what differs.
    TRlExportFilter filter("");
    EXPECT_EQ(filter.GetLongDescription(), "Abstract non-working export filter");
    EXPECT_EQ(filter.GetFileExtension(), "");
    EXPECT_EQ(filter.GetDisplayName(), "Abstract filter");
    EXPECT_FALSE(filter.GetMakerName().empty());
    EXPECT_FALSE(filter.GetContinuousOutput());

    TFont font;
    // BeginExport switches Running on and EndExport switches it off; page changes and text in
    // between leave it alone.
    filter.BeginExport(2100, 2970, &font);
    EXPECT_TRUE(filter.Running);
    filter.ClosePage();
    filter.OpenPage();
    filter.PlaceText(10, 20, &font, clWhite, taCenter, "x");
    EXPECT_TRUE(filter.Running);
    filter.EndExport();
    EXPECT_FALSE(filter.Running);
}

TEST(ExportFilterBase, ClassReferenceCreatesTheDerivedClassWithTheName)
{
    const TRlExportFilterClass cls = FilterClassOf<TOtherFilter>();
    // References are compared by identity: asking twice for one class gives equal values, and
    // different classes give different ones.
    EXPECT_EQ(cls, FilterClassOf<TOtherFilter>()) << "one reference per class";
    EXPECT_NE(cls, FilterClassOf<TLowerCaseFilter>());
    auto filter = CreateFilter(cls, "out.csv");
    // The cast shows that the reference built the derived class, not just a base object with the
    // right file name.
    EXPECT_NE(dynamic_cast<TOtherFilter*>(filter.get()), nullptr);
    EXPECT_EQ(filter->OutputFileName, "out.csv");
    EXPECT_FALSE(filter->Running);
}

TEST_F(FilterLibraryTest, EmptyLibraryListsOnlyThePageFile)
{
    EXPECT_EQ(SaveDialogFilterText(), kPageFileType);
}

TEST_F(FilterLibraryTest, RegistrationAsksATemporaryInstanceForNameThenExtension)
{
    RegisterFilter(FilterClassOf<TNamedFilter>());
    // The whole life of the temporary instance: made with an empty file name, asked for name and
    // then extension, and freed before RegisterFilter returns.
    EXPECT_EQ(Probes(), (std::vector<std::string>{"create ''", "name", "ext", "free"}));
    ASSERT_EQ(ExportFilterLibrary().Count(), 1);
    const auto& entry = ExportFilterLibrary()[0];
    EXPECT_EQ(entry.ExportFilterClass, FilterClassOf<TNamedFilter>());
    // That instance is already gone, so the entry must hold its own copies of the texts.
    EXPECT_EQ(entry.DisplayName, "Text file");
    EXPECT_EQ(entry.FileExtension, "TXT");
}

TEST_F(FilterLibraryTest, SaveListFollowsRegistrationOrder)
{
    RegisterFilter(FilterClassOf<TNamedFilter>());
    RegisterFilter(FilterClassOf<TOtherFilter>());
    // Each registered filter adds "|name (*.EXT)|*.EXT", so the page file entry is followed by TXT
    // and then CSV, as registered.
    EXPECT_EQ(SaveDialogFilterText(),
              std::string(kPageFileType) + "|Text file (*.TXT)|*.TXT|Comma Separated (*.CSV)|*.CSV");
}

TEST_F(FilterLibraryTest, RegisteringTwiceListsTwiceAndUnregisteringRemovesTheFirst)
{
    RegisterFilter(FilterClassOf<TNamedFilter>());
    RegisterFilter(FilterClassOf<TOtherFilter>());
    RegisterFilter(FilterClassOf<TNamedFilter>());
    ASSERT_EQ(ExportFilterLibrary().Count(), 3);

    // From Text, Comma, Text the first match goes, leaving Comma, Text. Had the last one gone,
    // "Text file" would still be at index 0.
    UnregisterFilter(FilterClassOf<TNamedFilter>());
    ASSERT_EQ(ExportFilterLibrary().Count(), 2);
    EXPECT_EQ(ExportFilterLibrary()[0].DisplayName, "Comma Separated");
    EXPECT_EQ(ExportFilterLibrary()[1].DisplayName, "Text file");
}

TEST_F(FilterLibraryTest, UnregisteringComparesDisplayNamesCaseSensitively)
{
    RegisterFilter(FilterClassOf<TNamedFilter>());
    RegisterFilter(FilterClassOf<TOtherFilter>());
    // Taken before both calls, so one text proves that neither changed the list. Unregistering
    // something without a match is no error.
    const AnsiString before = SaveDialogFilterText();

    UnregisterFilter(FilterClassOf<TLowerCaseFilter>());  // "text file" vs "Text file"
    EXPECT_EQ(SaveDialogFilterText(), before);
    UnregisterFilter(FilterClassOf<TRlExportFilter>());   // "Abstract filter": no entry
    EXPECT_EQ(SaveDialogFilterText(), before);
}

TEST_F(FilterLibraryTest, EntriesOutOfRangeRaise)
{
    RegisterFilter(FilterClassOf<TOtherFilter>());
    // With one entry only index 0 is valid; 1 is the first position past the end.
    EXPECT_THROW(ExportFilterLibrary().Entries(1), EListError);
    EXPECT_THROW(ExportFilterLibrary().Entries(-1), EListError);
}
