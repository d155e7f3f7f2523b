// Page generation and the export pass: the calls a filter receives, band geometry on
// the page, page breaks, continuation of unfinished printables and stretching.
#include "report_fixture.h"

#include "base/errors.h"
#include "graphics/metafile.h"
#include "report/rl_dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Ops = std::vector<std::string>;

// FilterLog() is state shared by the whole test program, and it works in both directions. A test
// sets switches in it, such as StartRunning, ThrowAtPlaceText, OnOpenPage or Continuous, and reads
// back the calls the filter logged. Switches therefore have to be set in the test body, after
// SetUp has replaced the log and before Export() runs.
class ExportPassTest : public ::testing::Test {
protected:
    void SetUp() override { FilterLog() = TFilterLog{}; }
    // Runs after the test body has returned, when its observers and the variables captured by an
    // OnOpenPage lambda are already gone. Replacing the log drops the lambda, and the null
    // observer drops the pointer to a destroyed local, so neither reaches the next test.
    void TearDown() override
    {
        FilterLog() = TFilterLog{};
        SetProgressObserver(nullptr);
    }
    // Passes the class of the filter, not an object, so a test using this helper has no filter to
    // inspect. What happened, including whether the filter was freed, has to be read from
    // FilterLog().
    void Export() { ExportReport(b.Report(), FilterClassOf<TRecordingFilter>(), "out.rec"); }

    TReportBuilder b;
};

// Cancels the generation when the given page starts.
class TCancelAtPage : public IRlProgressObserver {
public:
    // Reports number their pages from 1, so a page of 0 never matches and gives an observer that
    // just records what it hears.
    explicit TCancelAtPage(int page) : page_(page) {}
    void GenerationStarted(TRlCustomReport*) override { ++started; }
    void PageStarted(TRlCustomReport* report, int page) override
    {
        // The page is recorded before the cancel request, so the page on which generation was
        // cancelled is still the last entry: cancelling at 2 leaves {1, 2}.
        pages.push_back(page);
        if (page == page_)
            report->Cancel();
    }
    void GenerationFinished(TRlCustomReport*) override { ++finished; }
    std::vector<int> pages;
    int started = 0;
    int finished = 0;

private:
    int page_;
};

// Builds a data set with the single field "Nome" and the values "Item 1" to "Item n"; n = 0 gives
// the field without a record. SetDataSet receives the raw pointer, so the caller has to keep the
// returned unique_ptr alive while the report is generated or exported.
std::unique_ptr<TRlMemoryDataSet> Records(int n)
{
    auto ds = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Nome"});
    for (int i = 1; i <= n; ++i)
        ds->AppendRecord({"Item " + std::to_string(i)});
    return ds;
}

}  // namespace

TEST_F(ExportPassTest, OnePageReportSendsTheContractSequence)
{
    // Coordinates are in 0.1 mm, and both the top and left margins are 127. The header takes 127
    // to 227, so the detail band starts at 227 and its labels, 20 below the band's top, are
    // expected at 247.
    TRlBand& header = b.AddBand(rbPageHeader, 100);
    b.AddLabel(header, "Ficha", {0, 10, 500, 50});
    TRlBand& detail = b.AddBand(rbDetail, 200);
    TRlLabel& left = b.AddLabel(detail, "left", {100, 20, 300, 50}, taLeftJustify);
    left.SetColor(clYellow);
    b.AddLabel(detail, "right", {600, 20, 300, 50}, taRightJustify);
    b.AddLabel(detail, "centre", {1000, 20, 300, 50}, taCenter);
    TRlBand& footer = b.AddBand(rbPageFooter, 150);
    b.AddLabel(footer, "foot", {0, 0, 400, 50});

    Export();

    const TFilterLog& log = FilterLog();
    // The sequence opens with a ClosePage before the first OpenPage. A filter has to accept that
    // call with page number 0 and no page to close. The five PlaceText calls are one header label,
    // three detail labels and the footer label.
    EXPECT_EQ(log.Ops(), (Ops{"BeginExport", "ClosePage", "OpenPage", "PlaceText", "PlaceText", "PlaceText",
                              "PlaceText", "PlaceText", "ClosePage", "EndExport"}));
    EXPECT_EQ(log.Calls[0].Width, 2100);
    EXPECT_EQ(log.Calls[0].Height, 2970);
    EXPECT_EQ(log.Calls[0].FontName, "Arial");
    EXPECT_EQ(log.Calls[1].PageNo, 0) << "the ClosePage before any page";
    EXPECT_EQ(log.Calls[8].PageNo, 1);

    // x is the anchor that belongs to the alignment, not the left side of the box. For the box at
    // 600 with width 300, right alignment gives 127 + 600 + 300 = 1027; for the one at 1000,
    // centring gives 127 + 1000 + 150 = 1277.
    struct Expected {
        const char* text;
        long double x, y;
        TAlignment alignment;
    };
    const Expected expected[] = {
        {"Ficha", 127, 137, taLeftJustify},
        {"left", 227, 247, taLeftJustify},         // left edge of the box
        {"right", 127 + 600 + 300, 247, taRightJustify},  // right edge
        {"centre", 127 + 1000 + 150, 247, taCenter},      // centre
        {"foot", 127, 2970 - 127 - 150, taLeftJustify},   // footer at the foot
    };
    const auto texts = log.Texts();
    // An ASSERT, because the loop below indexes both lists and a missing text would read past the
    // end of one of them.
    ASSERT_EQ(texts.size(), std::size(expected));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(texts[i].Text, expected[i].text);
        // Positions are long double, while EXPECT_DOUBLE_EQ compares doubles with a tolerance of a
        // few units in the last place, hence the casts on both sides.
        EXPECT_DOUBLE_EQ(double(texts[i].X), double(expected[i].x));
        EXPECT_DOUBLE_EQ(double(texts[i].Y), double(expected[i].y));
        EXPECT_EQ(texts[i].Alignment, expected[i].alignment);
        EXPECT_EQ(texts[i].PageNo, 1);
    }
    EXPECT_EQ(texts[1].BackColor, clYellow) << "the printable's Color, transparent or not";
    EXPECT_EQ(texts[0].BackColor, clWhite);
    EXPECT_TRUE(log.Freed);
}

TEST_F(ExportPassTest, EveryLineIsPlacedEmptyLinesIncludedSteppingByLineHeight)
{
    TRlBand& detail = b.AddBand(rbDetail, 300);
    // The box is 200 high so that all three lines fit. A label that does not stretch drops the
    // lines below its box, which would hide what is tested here.
    TRlLabel& label = b.AddLabel(detail, "one\r\n\r\nthree", {0, 0, 800, 200});
    Export();
    const auto texts = FilterLog().Texts();
    ASSERT_EQ(texts.size(), 3u);
    // The step depends on the font's metrics, so it is asked from the label and not written as a
    // number. The check that it is above zero matters, since with a height of 0 three lines on top
    // of each other would pass.
    const long double lh = label.LineHeight();
    ASSERT_GT(lh, 0);
    const char* lines[] = {"one", "", "three"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].Text, lines[i]);
        EXPECT_DOUBLE_EQ(double(texts[i].Y), double(127 + i * lh));
        EXPECT_DOUBLE_EQ(double(texts[i].X), 127.0);
    }
}

TEST_F(ExportPassTest, RightToLeftReadingSwapsLeftAndRight)
{
    TRlBand& detail = b.AddBand(rbDetail, 100);
    TRlLabel& label = b.AddLabel(detail, "abc", {100, 0, 300, 50}, taLeftJustify);
    // The label stays left-justified and just its reading direction changes. The filter must
    // receive the swapped alignment together with the matching anchor, the right edge at 127 + 100
    // + 300 = 527. Swapping one without the other would shift the text by the box width.
    label.SetBiDiMode(bdRightToLeft);
    Export();
    const auto texts = FilterLog().Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Alignment, taRightJustify);
    EXPECT_DOUBLE_EQ(double(texts[0].X), 127.0 + 100 + 300);
}

TEST_F(ExportPassTest, RunningFilterGetsNoBeginExportButEverythingElse)
{
    b.AddBand(rbDetail, 100);
    // Makes the filter report itself as already running before the pass starts. BeginExport is
    // then skipped, but the ClosePage before the first page and the final EndExport are still
    // sent.
    FilterLog().StartRunning = true;
    Export();
    EXPECT_EQ(FilterLog().Ops(), (Ops{"ClosePage", "OpenPage", "ClosePage", "EndExport"}));
}

TEST_F(ExportPassTest, ManyPagesCloseEachPageWhenTheNextStarts)
{
    // The body is 2970 - 2 * 127 = 2716 high. Two bands of 1000 fit and a third would need 3000,
    // so five records are spread as 2, 2 and 1.
    TRlBand& detail = b.AddBand(rbDetail, 1000);
    b.AddLabel(detail, "x", {0, 0, 100, 50});
    auto ds = Records(5);  // two details per page: three pages
    b.Report().SetDataSet(ds.get());
    Export();
    EXPECT_EQ(FilterLog().Ops(),
              (Ops{"BeginExport", "ClosePage", "OpenPage", "PlaceText", "PlaceText", "ClosePage", "OpenPage",
                   "PlaceText", "PlaceText", "ClosePage", "OpenPage", "PlaceText", "ClosePage", "EndExport"}));
    std::vector<int> closedPages;
    for (const auto& c : FilterLog().Calls)
        if (c.Op == "ClosePage")
            closedPages.push_back(c.PageNo);
    // A page is closed when its successor starts or when the pass ends, and ClosePage carries the
    // number of the page being closed. The leading 0 is the call made before page 1.
    EXPECT_EQ(closedPages, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(b.Report().Printer()->PageCount(), 3);
}

TEST_F(ExportPassTest, CancelledPassLacksTheLastClosePage)
{
    TRlBand& detail = b.AddBand(rbDetail, 1000);
    b.AddLabel(detail, "x", {0, 0, 100, 50});
    // Ten records at two per page make five pages, which is the count the preview must still have
    // after the cancelled pass.
    auto ds = Records(10);
    b.Report().SetDataSet(ds.get());
    b.Report().Prepare();  // the previewed pages, not cancelled

    TCancelAtPage observer(2);
    // Installed after Prepare(), so the observer hears the export pass alone. Set earlier, it
    // would have cancelled the preview at page 2 as well.
    SetProgressObserver(&observer);
    Export();
    const Ops ops = FilterLog().Ops();
    // Page 2 is opened before the cancellation takes effect, but none of its texts are placed and
    // it gets no ClosePage. EndExport is still sent, so a filter can finish its work after a
    // cancelled pass.
    EXPECT_EQ(ops, (Ops{"BeginExport", "ClosePage", "OpenPage", "PlaceText", "PlaceText", "ClosePage",
                        "OpenPage", "EndExport"}));
    EXPECT_TRUE(b.Report().Cancelled());
    EXPECT_EQ(observer.pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(observer.finished, 1);
    EXPECT_EQ(b.Report().Printer()->PageCount(), 5) << "the previewed pages stay";
    // The cancelled pass must also leave the exporting state, because the report object stays in
    // use for the preview.
    EXPECT_FALSE(b.Report().Exporting());
}

TEST_F(ExportPassTest, CancelledPreviewKeepsThePagesGeneratedSoFar)
{
    TRlBand& detail = b.AddBand(rbDetail, 1000);
    b.AddLabel(detail, "x", {0, 0, 100, 50});
    auto ds = Records(10);
    b.Report().SetDataSet(ds.get());
    TCancelAtPage observer(3);
    SetProgressObserver(&observer);
    b.Report().Prepare();
    EXPECT_TRUE(b.Report().Cancelled());
    // The page whose start triggered the cancellation counts as generated, so cancelling at page 3
    // leaves three pages and not two.
    EXPECT_EQ(b.Report().Printer()->PageCount(), 3);
    // With the observer still installed the second Prepare() would be cancelled at page 3 again,
    // and the check that the request had been forgotten would prove nothing.
    SetProgressObserver(nullptr);
    b.Report().Prepare();
    EXPECT_FALSE(b.Report().Cancelled()) << "a cancel request lasts one generation";
    EXPECT_EQ(b.Report().Printer()->PageCount(), 5);
}

// A preview cancelled at page 3 holds three pages; saving regenerated every record and
// wrote pages the preview never had (the JPEG writer failed on a fourth, empty page file).
TEST_F(ExportPassTest, SavingACancelledPreviewExportsThePagesItHolds)
{
    TRlBand& detail = b.AddBand(rbDetail, 1000);
    b.AddLabel(detail, "x", {0, 0, 100, 50});
    auto ds = Records(10);
    b.Report().SetDataSet(ds.get());
    TCancelAtPage observer(3);
    SetProgressObserver(&observer);
    b.Report().Prepare();
    // Removed before exporting, otherwise the pass itself would be cancelled at page 3 and its
    // last ClosePage would be missing.
    SetProgressObserver(nullptr);
    ASSERT_EQ(b.Report().Printer()->PageCount(), 3);

    Export();
    std::vector<int> closedPages;
    int opened = 0;
    for (const auto& c : FilterLog().Calls) {
        if (c.Op == "ClosePage")
            closedPages.push_back(c.PageNo);
        // The comparison yields 0 or 1, so the sum is the number of OpenPage calls.
        opened += c.Op == "OpenPage";
    }
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(closedPages, (std::vector<int>{0, 1, 2, 3})) << "a whole pass, not a cancelled one";
    EXPECT_EQ(FilterLog().Ops().back(), "EndExport");
    EXPECT_FALSE(b.Report().Cancelled());
}

TEST_F(ExportPassTest, NoProgressObserverWithoutShowProgress)
{
    b.AddBand(rbDetail, 100);
    // Set to cancel at page 1, the earliest possible moment. If the observer were consulted
    // despite SetShowProgress(false), the report would end up cancelled, so the check on
    // Cancelled() confirms the silence as well as the counter does.
    TCancelAtPage observer(1);
    SetProgressObserver(&observer);
    b.Report().SetShowProgress(false);
    Export();
    EXPECT_EQ(observer.started, 0);
    EXPECT_FALSE(b.Report().Cancelled());
    EXPECT_EQ(FilterLog().Ops().back(), "EndExport");
}

// A window's own progress display hears every page of both the generation and the pass,
// also without the progress window, and can cancel like it.
TEST_F(ExportPassTest, PassObserverHearsEveryPageWhateverShowProgressSays)
{
    TRlBand& detail = b.AddBand(rbDetail, 1000);
    b.AddLabel(detail, "x", {0, 0, 100, 50});
    auto ds = Records(10);
    b.Report().SetDataSet(ds.get());
    // Both observers use page 0 and so never cancel. One is installed globally and the other on
    // the report, which shows that SetShowProgress(false) silences the global one alone.
    TCancelAtPage window(0);
    SetProgressObserver(&window);
    b.Report().SetShowProgress(false);
    TCancelAtPage own(0);
    b.Report().SetPassObserver(&own);

    b.Report().Prepare();
    Export();
    EXPECT_EQ(window.started, 0);
    EXPECT_EQ(own.started, 2);
    EXPECT_EQ(own.finished, 2);
    // Pages 1 to 5 come from Prepare() and again from the export pass. Since pages exist already,
    // Export() does not generate the preview anew; that would add a third run to the list and make
    // started 3.
    EXPECT_EQ(own.pages, (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));

    TCancelAtPage cancelling(2);
    b.Report().SetPassObserver(&cancelling);
    Export();
    EXPECT_TRUE(b.Report().Cancelled());
    EXPECT_EQ(cancelling.pages, (std::vector<int>{1, 2}));
    // The observer is a local of this test while the report belongs to the fixture and outlives
    // it, so the pointer is taken back before the function returns.
    b.Report().SetPassObserver(nullptr);
}

TEST_F(ExportPassTest, ErrorInsideAFilterEndsThePassAtOnceAndFreesTheFilter)
{
    TRlBand& detail = b.AddBand(rbDetail, 100);
    b.AddLabel(detail, "a", {0, 0, 100, 50});
    b.AddLabel(detail, "b", {0, 50, 100, 50});
    b.AddLabel(detail, "c", {200, 50, 100, 50});
    // The second PlaceText throws and is not logged itself, so the log ends with the one that
    // succeeded. The third label is never reached, and neither ClosePage nor EndExport follows an
    // error, unlike a cancellation.
    FilterLog().ThrowAtPlaceText = 2;
    EXPECT_THROW(Export(), EInOutError);
    EXPECT_EQ(FilterLog().Ops(), (Ops{"BeginExport", "ClosePage", "OpenPage", "PlaceText"}));
    EXPECT_TRUE(FilterLog().Freed);
    EXPECT_FALSE(b.Report().Exporting());
    // The report must drop its pointer to the filter, which has been freed by now. Keeping it
    // would leave later generations holding a dead object.
    EXPECT_EQ(b.Report().ExportFilter(), nullptr);

    // The report is usable again afterwards.
    FilterLog() = TFilterLog{};
    // The fresh log also cleared ThrowAtPlaceText, so this second pass runs to its end and shows
    // that no state of the failed one is left in the report.
    Export();
    EXPECT_EQ(FilterLog().Ops().back(), "EndExport");
}

TEST_F(ExportPassTest, ErrorInOpenPageEndsThePass)
{
    b.AddBand(rbDetail, 100);
    // The hook runs after the call has been logged, so OpenPage still appears in the expected
    // sequence although it fails. The exception takes the file name and builds the message around
    // it.
    FilterLog().OnOpenPage = [] { throw EFCreateError("/nowhere/ficha0001.jpg"); };
    // A try block instead of EXPECT_THROW, because the message is checked too. FAIL() does not
    // throw; it returns from the test, so the catch below cannot swallow it.
    try {
        Export();
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file /nowhere/ficha0001.jpg");
    }
    EXPECT_EQ(FilterLog().Ops(), (Ops{"BeginExport", "ClosePage", "OpenPage"}));
    EXPECT_TRUE(FilterLog().Freed);
}

TEST_F(ExportPassTest, PassIsGeneratedWithDrawingSuppressedOnATemporaryPrinter)
{
    TRlBand& detail = b.AddBand(rbDetail, 100);
    TProbePrintable& probe = b.AddProbe(detail, {0, 0, 100, 50});
    bool sawExporting = false;
    bool sawOwnPrinter = false;
    b.Report().Prepare();
    TRlPrinter* preview = b.Report().Printer();
    const int pages = preview->PageCount();
    // The record count of page 1 is the baseline for the check after the pass. If the pass drew on
    // the preview's metafile, the count would grow.
    const std::size_t recordsBefore = preview->PageMetafile(1)->Records().size();

    // Samples the report in the middle of the pass, the one moment when Exporting() and the
    // temporary printer can be observed. Both are back to normal once ExportTo returns.
    FilterLog().OnOpenPage = [&] {
        sawExporting = b.Report().Exporting() && b.Report().ExportFilter() != nullptr;
        sawOwnPrinter = b.Report().CurrentPrinter() != preview;
    };
    // Constructed here and handed to ExportTo, unlike in Export(), so that the filter object
    // survives the pass and its own fields can be read afterwards.
    TRecordingFilter filter("x.rec");
    b.Report().ExportTo(filter);
    EXPECT_TRUE(sawExporting);
    EXPECT_TRUE(sawOwnPrinter);
    // The filter is told about the preview's printer although the pass runs on another one, which
    // the sawOwnPrinter check establishes.
    EXPECT_EQ(filter.SourcePrinter, preview);
    EXPECT_EQ(filter.ExportedReport, &b.Report());
    EXPECT_EQ(preview->PageCount(), pages);
    EXPECT_EQ(preview->PageMetafile(1)->Records().size(), recordsBefore);
    EXPECT_EQ(probe.Steps.size(), 2u) << "preview and pass";
}

TEST_F(ExportPassTest, ExportGeneratesThePreviewPagesFirstWhenThereAreNone)
{
    b.AddBand(rbDetail, 100);
    // Establishes that nothing was generated beforehand, so the page counted after Export() must
    // come from the export itself.
    ASSERT_EQ(b.Report().Printer()->PageCount(), 0);
    Export();
    EXPECT_EQ(b.Report().Printer()->PageCount(), 1);
}

TEST_F(ExportPassTest, ContinuousOutputTakesThePaperLengthAsFreeSpace)
{
    TRlBand& detail = b.AddBand(rbDetail, 1000);
    b.AddLabel(detail, "x", {0, 0, 100, 50});
    auto ds = Records(5);
    b.Report().SetDataSet(ds.get());
    // Five bands of 1000 need 5000, nearly twice the 2716 of a page body. The same data makes
    // three pages in an ordinary pass, but a continuous filter must get everything on one.
    FilterLog().Continuous = true;
    Export();
    int opened = 0;
    for (const auto& op : FilterLog().Ops())
        opened += op == "OpenPage";
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(FilterLog().Texts().size(), 5u);
}

TEST_F(ExportPassTest, EmptyDataWithoutPrintIfEmptyGivesNoPage)
{
    b.AddBand(rbPageHeader, 100);
    b.AddBand(rbDetail, 100);
    auto ds = Records(0);
    b.Report().SetDataSet(ds.get());
    // With no records and this option off, even the page header is not printed and no page is
    // opened. The filter still gets BeginExport, the leading ClosePage and EndExport, so it has to
    // cope with an export of zero pages.
    b.Report().SetPrintIfEmpty(false);
    Export();
    EXPECT_EQ(FilterLog().Ops(), (Ops{"BeginExport", "ClosePage", "EndExport"}));
    EXPECT_EQ(b.Report().Printer()->PageCount(), 0);
}

TEST_F(ExportPassTest, DataBoundTextPrintsEveryRecordInOrder)
{
    TRlBand& detail = b.AddBand(rbDetail, 60);
    auto* text = new TRlDBText(&b.Root());
    text->SetDataField("nome");  // field names ignore case
    text->SetSize({0, 0, 500, 50});
    text->SetParent(&detail);
    auto ds = Records(3);
    b.Report().SetDataSet(ds.get());
    Export();
    std::vector<std::string> got;
    std::vector<long double> ys;
    for (const auto& t : FilterLog().Texts()) {
        got.push_back(t.Text);
        ys.push_back(t.Y);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Item 1", "Item 2", "Item 3"}));
    // The tops are 60 apart, the band's height: 127, 187, 247. They are whole numbers, so long
    // doubles can be compared exactly.
    EXPECT_EQ(ys, (std::vector<long double>{127, 187, 247}));
}

// --- Band geometry -----------------------------------------------------------------------

namespace {

// One combination of report options with the prints it must produce. The three lists are compared
// whole, so an extra or missing print of a band fails just as a wrong position does.
struct GeometryCase {
    const char* name;
    TRlReportOptions options;
    std::vector<std::pair<int, int>> header;  // (page, y) of each header print
    std::vector<std::pair<int, int>> detail;
    std::vector<std::pair<int, int>> footer;
};

// Turns the steps recorded by a probe into (page, top) pairs in printing order. OffsetY is the top
// of the band and not of the probe, so a probe placed 10 below the band's top still reports the
// band's position.
std::vector<std::pair<int, int>> PagesAndTops(const TProbePrintable& p)
{
    std::vector<std::pair<int, int>> v;
    for (const auto& s : p.Steps)
        v.push_back({s.Page, s.OffsetY});
    return v;
}

}  // namespace

TEST(BandGeometry, TwoPageReportWithHeaderAndFooter)
{
    using R = TRlReportOption;
    // Body of a page with header and footer: 2970 - 2 * 127 - 100 - 150 = 2466 (four
    // 500-high details); without the header on page 1 there is room for five.
    const GeometryCase cases[] = {
        {"header and footer everywhere", {R::FirstPageHeader, R::LastPageFooter},
         {{1, 127}, {2, 127}},
         {{1, 227}, {1, 727}, {1, 1227}, {1, 1727}, {2, 227}, {2, 727}},
         {{1, 2693}, {2, 2693}}},
        {"no footer on the last page", {R::FirstPageHeader},
         {{1, 127}, {2, 127}},
         {{1, 227}, {1, 727}, {1, 1227}, {1, 1727}, {2, 227}, {2, 727}},
         {{1, 2693}}},
        {"no header on the first page", {R::LastPageFooter},
         {{2, 127}},
         {{1, 127}, {1, 627}, {1, 1127}, {1, 1627}, {1, 2127}, {2, 227}},
         {{1, 2693}, {2, 2693}}},
    };
    // Builds a new report for each case, because probes collect their steps and would otherwise
    // carry those of the previous options along.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportBuilder b;
        b.Report().SetOptions(c.options);
        TProbePrintable& header = b.AddProbe(b.AddBand(rbPageHeader, 100), {0, 0, 10, 10});
        // The footer band is added before the detail band, yet its expected top is 2970 - 127 -
        // 150 = 2693. Its place follows from the band type and not from the order of creation.
        TProbePrintable& footer = b.AddProbe(b.AddBand(rbPageFooter, 150), {0, 0, 10, 10});
        TProbePrintable& detail = b.AddProbe(b.AddBand(rbDetail, 500), {0, 0, 10, 10});
        auto ds = Records(6);
        b.Report().SetDataSet(ds.get());
        b.Report().Prepare();
        EXPECT_EQ(b.Report().Printer()->PageCount(), 2);
        EXPECT_EQ(PagesAndTops(header), c.header);
        EXPECT_EQ(PagesAndTops(detail), c.detail);
        EXPECT_EQ(PagesAndTops(footer), c.footer);
        for (const auto& s : detail.Steps)
            EXPECT_EQ(s.OffsetX, 127);
    }
}

TEST(BandGeometry, TitleColumnHeaderAndSummaryTakeTheirPlaces)
{
    TReportBuilder b;
    // The title comes above the page header on page 1 and is not repeated, which is why the header
    // moves from 327 to 127 on page 2. The third detail does not fit on page 1: it would run from
    // 2477 to 3477, past the end of the body at 2843.
    TProbePrintable& title = b.AddProbe(b.AddBand(rbTitle, 200), {0, 0, 10, 10});
    TProbePrintable& header = b.AddProbe(b.AddBand(rbPageHeader, 100), {0, 0, 10, 10});
    TProbePrintable& colHeader = b.AddProbe(b.AddBand(rbColumnHeader, 50), {0, 0, 10, 10});
    TProbePrintable& detail = b.AddProbe(b.AddBand(rbDetail, 1000), {0, 0, 10, 10});
    TProbePrintable& summary = b.AddProbe(b.AddBand(rbSummary, 300), {0, 0, 10, 10});
    auto ds = Records(3);
    b.Report().SetDataSet(ds.get());
    b.Report().Prepare();
    // Page 1: title 127, header 327, column header 427, details 477 and 1477; page 2:
    // header 127, column header 227, detail 277, summary 1277.
    EXPECT_EQ(PagesAndTops(title), (std::vector<std::pair<int, int>>{{1, 127}}));
    EXPECT_EQ(PagesAndTops(header), (std::vector<std::pair<int, int>>{{1, 327}, {2, 127}}));
    EXPECT_EQ(PagesAndTops(colHeader), (std::vector<std::pair<int, int>>{{1, 427}, {2, 227}}));
    EXPECT_EQ(PagesAndTops(detail), (std::vector<std::pair<int, int>>{{1, 477}, {1, 1477}, {2, 277}}));
    EXPECT_EQ(PagesAndTops(summary), (std::vector<std::pair<int, int>>{{2, 1277}}));
}

TEST(BandGeometry, ForcedPagesAndBottomAlignment)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 100);
    // Forces a new page before each detail except the first, which stays on page 1. A forced break
    // at the very start would otherwise leave an empty page in front.
    detail.SetForceNewPage(true);
    TProbePrintable& d = b.AddProbe(detail, {0, 0, 10, 10});
    TRlBand& summary = b.AddBand(rbSummary, 200);
    // The summary follows the last detail on page 3 but is moved down to end at the bottom margin:
    // 2970 - 127 - 200 = 2643.
    summary.SetAlignToBottom(true);
    TProbePrintable& s = b.AddProbe(summary, {0, 0, 10, 10});
    auto ds = Records(3);
    b.Report().SetDataSet(ds.get());
    b.Report().Prepare();
    EXPECT_EQ(PagesAndTops(d), (std::vector<std::pair<int, int>>{{1, 127}, {2, 127}, {3, 127}}));
    EXPECT_EQ(PagesAndTops(s), (std::vector<std::pair<int, int>>{{3, 2970 - 127 - 200}}));
}

TEST(BandGeometry, ColumnsFillLeftToRightBeforeANewPage)
{
    TReportBuilder b;
    b.Report().Page().SetColumns(2);
    // The space is given in millimetres while band heights are in 0.1 mm, so 10 here counts as 100
    // in the width calculation.
    b.Report().Page().SetColumnSpace(10);  // mm
    TProbePrintable& d = b.AddProbe(b.AddBand(rbDetail, 1300), {0, 0, 10, 10});
    auto ds = Records(5);
    b.Report().SetDataSet(ds.get());
    b.Report().Prepare();
    // Printable width 2100 - 254 = 1846; columns (1846 - 100) / 2 = 873 wide.
    EXPECT_DOUBLE_EQ(double(b.Report().ColumnWidth()), 873.0);
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& s : d.Steps)
        got.push_back({s.Page, s.OffsetX, s.OffsetY});
    // Two bands of 1300 fill a column, as 2600 fits in 2716. The third starts at the top of the
    // second column, at 127 + 873 + 100 = 1100, and the fifth finds both columns full and opens
    // page 2.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{
                       {1, 127, 127}, {1, 127, 1427}, {1, 1100, 127}, {1, 1100, 1427}, {2, 127, 127}}));
}

TEST(BandGeometry, UnfinishedPrintableContinuesAloneInTheRepeatedBand)
{
    TReportBuilder b;
    b.AddBand(rbPageHeader, 100);
    TRlBand& detail = b.AddBand(rbDetail, 500);
    TProbePrintable& longOne = b.AddProbe(detail, {0, 10, 10, 10});
    // The probe needs three steps, so the band is printed three times. Each continuation goes to a
    // new page, although a second band of 500 would have fitted below the first.
    longOne.StepsToFinish = 3;
    TProbePrintable& shortOne = b.AddProbe(detail, {20, 10, 10, 10});
    TProbePrintable& disabled = b.AddProbe(detail, {40, 10, 10, 10});
    disabled.SetEnabled(false);
    TProbePrintable& summary = b.AddProbe(b.AddBand(rbSummary, 100), {0, 0, 10, 10});
    b.Report().Prepare();

    ASSERT_EQ(longOne.Steps.size(), 3u);
    std::vector<std::tuple<int, int, bool>> got;
    for (const auto& s : longOne.Steps)
        got.push_back({s.Page, s.OffsetY, s.Unfinished});
    // The last value tells a printable whether it is continuing, so it is false in the first step
    // and true in the later ones.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, bool>>{{1, 227, false}, {2, 227, true}, {3, 227, true}}));
    EXPECT_EQ(shortOne.Steps.size(), 1u);
    EXPECT_TRUE(disabled.Steps.empty());
    // The repeated band keeps its full height even though one printable alone is drawn in it, so
    // the summary follows at 227 + 500 = 727 on the last page.
    EXPECT_EQ(PagesAndTops(summary), (std::vector<std::pair<int, int>>{{3, 727}}));
    EXPECT_EQ(b.Report().Printer()->PageCount(), 3);
}

TEST(BandGeometry, StretchGrowsTheBandInTheCurrentStep)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 500);
    TProbePrintable& grower = b.AddProbe(detail, {0, 0, 10, 10});
    grower.GrowBy = 120;
    // Added after the probe that grows, and printed after it, so it must already see the larger
    // band within the same step.
    TProbePrintable& after = b.AddProbe(detail, {0, 0, 10, 10});
    TProbePrintable& summary = b.AddProbe(b.AddBand(rbSummary, 100), {0, 0, 10, 10});
    b.Report().Prepare();
    ASSERT_EQ(after.Steps.size(), 1u);
    EXPECT_DOUBLE_EQ(double(after.Steps[0].BandGrowth), 120.0) << "later printables see the growth";
    EXPECT_DOUBLE_EQ(double(detail.Growth()), 120.0);
    // The next band starts below the grown height, 500 + 120 = 620, not below the designed one.
    EXPECT_EQ(PagesAndTops(summary), (std::vector<std::pair<int, int>>{{1, 127 + 620}}));
}

TEST(BandGeometry, StretchTestHonoursTheFreeSpace)
{
    TReportBuilder b;
    TRlBand& detail = b.AddBand(rbDetail, 2000);
    // A printable that queries its band from inside PrintAt, since the free space is meaningful
    // while the band is being printed. Its results stay in fields for the checks after Prepare().
    struct TCheck : TRlPrintable {
        using TRlPrintable::TRlPrintable;
        void PrintAt(int, int) override
        {
            TRlCustomBand* band = ParentBand();
            // Free space: 2970 - 254 = 2716, band 2000 high.
            fits716 = band->CanStretch(716);
            fits717 = band->CanStretch(717);
            // Must come after both CanStretch calls, because it uses up free space. The band had
            // 2716 - 2000 = 716 left; stretching by 300 leaves 416, which StretchRoom() then
            // returns.
            total = band->Stretch(300);
            room = band->StretchRoom();
        }
        // The two flags start with the opposite of the expected results, so the test fails if
        // PrintAt is never called.
        bool fits716 = false, fits717 = true;
        long double total = 0, room = 0;
    };
    auto* check = new TCheck(&b.Root());
    check->SetParent(&detail);
    b.Report().Prepare();
    EXPECT_TRUE(check->fits716);
    EXPECT_FALSE(check->fits717);
    EXPECT_DOUBLE_EQ(double(check->total), 300.0);
    EXPECT_DOUBLE_EQ(double(check->room), 416.0);
}

TEST(BandGeometry, DetailPrintsOnceWithoutDataWhenPrintIfEmpty)
{
    TReportBuilder b;
    TProbePrintable& d = b.AddProbe(b.AddBand(rbDetail, 100), {0, 0, 10, 10});
    b.Report().Prepare();
    EXPECT_EQ(d.Steps.size(), 1u);
    EXPECT_EQ(b.Report().Printer()->PageCount(), 1);
    // A second generation replaces the pages and does not append to them, so the count stays 1.
    b.Report().Prepare();
    EXPECT_EQ(b.Report().Printer()->PageCount(), 1) << "generating again gives the same page";
}

// Regression: offsets were rounded and the next band started from the rounded value, so
// bands of fractional height crept up the page by the dropped fraction each time.
TEST(BandGeometry, FractionalHeightsDoNotAccumulateRounding)
{
    TReportBuilder b;
    // Fifty bands of 33.3 take 1665 and stay on one page, so a band's top can be computed directly
    // from its index.
    TProbePrintable& d = b.AddProbe(b.AddBand(rbDetail, 33.3L), {0, 0, 10, 10});
    auto ds = Records(50);
    b.Report().SetDataSet(ds.get());
    b.Report().Prepare();
    ASSERT_EQ(d.Steps.size(), 50u);
    // A top may differ from the exact position by its own rounding, at most 0.5, plus a tiny
    // allowance for floating point. If each step were rounded to 33, the last band would be at
    // 1744 instead of 1758.7, far outside that limit.
    for (int i = 0; i < 50; ++i)
        EXPECT_LE(std::fabs(d.Steps[std::size_t(i)].OffsetY - (127 + i * 33.3)), 0.5 + 1e-6) << i;
}

TEST(BandGeometry, ForcedColumnStartsTheNextColumnOrPage)
{
    TReportBuilder b;
    b.Report().Page().SetColumns(2);
    TRlBand& detail = b.AddBand(rbDetail, 100);
    // The first record stays in the first column, the second takes the next column at 127 + 923 =
    // 1050, and the third finds no column left and goes to page 2.
    detail.SetForceNewColumn(true);
    TProbePrintable& d = b.AddProbe(detail, {0, 0, 10, 10});
    auto ds = Records(3);
    b.Report().SetDataSet(ds.get());
    b.Report().Prepare();
    // Columns of (1846 - 0) / 2 = 923.
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& s : d.Steps)
        got.push_back({s.Page, s.OffsetX, s.OffsetY});
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{{1, 127, 127}, {1, 1050, 127}, {2, 127, 127}}));
}

// The product sheet's bands (271.20 mm of the 271.6 mm between the margins) make one page.
TEST(BandGeometry, NearlyFullPageOfBandsStaysOnOnePage)
{
    TReportBuilder b;
    // The heights add up to 108.5 + 2222.5 + 381 = 2712, four less than the 2716 available. The
    // detail ends at 2458 and the footer starts at 2970 - 127 - 381 = 2462, so a small excess in
    // the fit test would push a band to a second page.
    TProbePrintable& header = b.AddProbe(b.AddBand(rbPageHeader, 108.5L), {0, 0, 10, 10});
    TProbePrintable& detail = b.AddProbe(b.AddBand(rbDetail, 2222.5L), {0, 0, 10, 10});
    TProbePrintable& footer = b.AddProbe(b.AddBand(rbPageFooter, 381), {0, 0, 10, 10});
    b.Report().Prepare();
    EXPECT_EQ(b.Report().Printer()->PageCount(), 1);
    EXPECT_EQ(PagesAndTops(header), (std::vector<std::pair<int, int>>{{1, 127}}));
    EXPECT_EQ(PagesAndTops(detail), (std::vector<std::pair<int, int>>{{1, 236}}));  // 235.5 rounds to even
    EXPECT_EQ(PagesAndTops(footer), (std::vector<std::pair<int, int>>{{1, 2462}}));
}

// A printable that never completes would print the band on new pages for ever.
TEST(BandGeometry, APrintableThatNeverFinishesEndsWithAnError)
{
    TReportBuilder b;
    // The band gets a name because the error message must identify it for whoever designed the
    // report.
    TRlBand& detail = b.AddBand(rbDetail, 100, "Endless");
    // About a thousand million steps, so the probe does not finish within any reasonable run. The
    // test ends because the report gives up, not because the probe completes.
    b.AddProbe(detail, {0, 0, 10, 10}).StepsToFinish = 1 << 30;
    try {
        b.Report().Prepare();
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "The band Endless never finishes printing");
    }
    EXPECT_FALSE(b.Report().Exporting());
}
