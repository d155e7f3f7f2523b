/*
 * Drives the preview window over small reports: browsing, saving through export filters, printing,
 * and closing while work is in progress. The fixture replaces the dialog and message services, so
 * Save and Print get answers set beforehand and errors are read from a list. A recording filter
 * writes its calls to globals, because the window works with its own instance of it. Tests that
 * use the filter register it first and unregister it afterwards, as the filter library is shared.
 * Whatever must happen during a preview or a pass is queued on a timer before the blocking call
 * starts.
 */
#include "answering_dialogs.h"

#include "record_pages.h"

#include "ui/app/application.h"
#include "ui/services/dialogs.h"
#include "ui/preview.h"

#include "base/files.h"
#include "base/messages.h"
#include "base/streams.h"
#include "report/band.h"
#include "report/rl_dataset.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_export_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;
// Counts every instance destroyed, including the temporary one made by registration. Tests
// therefore set it to zero after RegisterFilter and read it before UnregisterFilter.
int g_freed = 0;
bool g_failInPlaceText = false;

// Stands in for a real export format. It logs the start, each text and the end of a pass, and
// passes the start and the end on to the base class; texts are only logged.
class RecordingFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;
    ~RecordingFilter() override { ++g_freed; }
    AnsiString GetDisplayName() override { return "Recording"; }
    AnsiString GetFileExtension() override { return "rec"; }
    void BeginExport(int w, int h, TFont* f) override
    {
        g_calls.push_back("BeginExport " + OutputFileName);
        TRlExportFilter::BeginExport(w, h, f);
    }
    void PlaceText(long double, long double, TFont*, TColor, TAlignment, const AnsiString& text) override
    {
        // Throws before logging, so a failed pass has its BeginExport in the log but no text from
        // this call.
        if (g_failInPlaceText)
            throw Exception("disk full");
        g_calls.push_back("PlaceText " + text);
    }
    void EndExport() override
    {
        g_calls.push_back("EndExport");
        TRlExportFilter::EndExport();
    }
};

// One record a page, titled.
struct Fixture : TRecordPages {
    explicit Fixture(int records) : TRecordPages(records) { report->SetReportTitle("Amostra"); }
};

std::vector<TRlPreviewWindow*> PreviewWindows()
{
    return TRlPreviewWindow::ShownWindows();
}

std::string TempDir()
{
    // The folder is shared between runs and is not emptied, so a test that checks for a file has
    // to delete an old one first.
    auto dir = std::filesystem::temp_directory_path() / "mercalis_preview_test";
    std::filesystem::create_directories(dir);
    return dir.string();
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application();
        InstallRelatoWindows();
        g_calls.clear();
        g_freed = 0;
        g_failInPlaceText = false;
        // The replaced services are kept for TearDown. The substitutes are members of the fixture
        // and die with it, so they must not stay installed after the test.
        previousDialogs = SetDialogService(&dialogs);
        previousMessages = SetMessageService(&messages);
    }
    void TearDown() override
    {
        SetDialogService(previousDialogs);
        SetMessageService(previousMessages);
        // The list is a copy, so closing windows does not disturb the loop. The events processed
        // afterwards let posted work from closing run before the next test.
        for (auto* w : PreviewWindows())
            w->Close();
        QApplication::processEvents();
    }
    TAnsweringDialogs dialogs;
    TRecordingMessageService messages;
    IDialogService* previousDialogs = nullptr;
    IMessageService* previousMessages = nullptr;
};

} // namespace

// Runs fn once `count` preview windows show (the pages are made first, and making them
// lets the window system's events through).
void WhenPreviews(size_t count, std::function<void()> fn)
{
    // Looks for exactly this number of windows and tries again 20 ms later when it differs. Both
    // values are captured by copy, because the calling function has returned by the time the timer
    // fires.
    QTimer::singleShot(20, [count, fn] {
        if (PreviewWindows().size() == count)
            fn();
        else
            WhenPreviews(count, fn);
    });
}

TEST_F(PreviewTest, ALaterPreviewOfTheSameReportEndsTheEarlierWait)
{
    Fixture f(2);
    std::vector<std::string> returned;
    TRlPreviewWindow* first = nullptr;
    // Runs inside the event loop of the first Preview call further down. It starts a second
    // preview of the same report, whose wait is nested in the first.
    WhenPreviews(1, [&] {
        // Inside a lambda a failed ASSERT leaves only the lambda, not the whole test.
        ASSERT_EQ(PreviewWindows().size(), 1u);
        first = PreviewWindows()[0];
        // Queued before the second Preview, which blocks until its window is closed here.
        WhenPreviews(2, [&] {
            auto windows = PreviewWindows();
            ASSERT_EQ(windows.size(), 2u);
            for (auto* w : windows)
                if (w != first)
                    w->Close();
        });
        f.report->Preview();
        returned.push_back("second");
    });
    f.report->Preview();
    returned.push_back("first");
    // The first call's wait has ended, but it cannot return before the call nested within it does.
    // That is why "second" is recorded first.
    EXPECT_EQ(returned, (std::vector<std::string>{"second", "first"}));
    // The first window stays open after its call has returned.
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Showing());
}

TEST_F(PreviewTest, PagesAreBrowsedWithTheKeyboard)
{
    Fixture f(3);
    f.report->Prepare();
    TRlPreviewWindow w(f.report.get());
    ASSERT_EQ(w.PageCount(), 3);
    // Each step starts from the page the previous one reached. PageDown on page 3 and PageUp on
    // page 1 stay where they are.
    struct { int key; int page; } steps[] = {
        {Qt::Key_PageDown, 2}, {Qt::Key_End, 3}, {Qt::Key_PageDown, 3},
        {Qt::Key_PageUp, 2}, {Qt::Key_Home, 1}, {Qt::Key_PageUp, 1},
    };
    for (auto s : steps) {
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the page can be checked at once.
        QApplication::sendEvent(w.Widget(), &press);
        EXPECT_EQ(w.PageNo(), s.page) << s.key;
    }
    EXPECT_EQ(w.PageCounterText(), "Page 1 of 3");
    w.SetZoomPercent(100);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &plus);
    EXPECT_EQ(w.ZoomPercent(), 125);
}

TEST_F(PreviewTest, SaveOffersTheLibraryAndRunsTheChosenFilter)
{
    Fixture f(2);
    f.report->Prepare();
    RegisterFilter(FilterClassOf<RecordingFilter>());
    const int entry = ExportFilterLibrary().Count(); // ours is the last
    TRlPreviewWindow w(f.report.get());
    // The dialog counts its types from 1, and the first is the page file, so the filters start at
    // 2. With three filters registered, the last one has index 4.
    dialogs.index = entry + 1;
    dialogs.name = TempDir() + "/amostra.rec";
    g_freed = 0; // registering made and freed a temporary instance
    w.Save();
    // Read before unregistering, so that nothing freed there is counted as part of the pass.
    const int freedByPass = g_freed;
    UnregisterFilter(FilterClassOf<RecordingFilter>());

    EXPECT_EQ(dialogs.LastSave().Title, "Save report");
    EXPECT_EQ(dialogs.LastSave().DefaultExt, "RLP");
    EXPECT_EQ(dialogs.LastSave().Filter, SaveDialogFilterText() + "|Recording (*.rec)|*.rec");
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front(), "BeginExport " + dialogs.name);
    EXPECT_EQ(g_calls.back(), "EndExport");
    EXPECT_EQ(freedByPass, 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PreviewTest, AFailingPassIsReportedAndTheFilterFreed)
{
    Fixture f(1);
    f.report->Prepare();
    RegisterFilter(FilterClassOf<RecordingFilter>());
    TRlPreviewWindow w(f.report.get());
    dialogs.index = ExportFilterLibrary().Count() + 1;
    dialogs.name = TempDir() + "/falha.rec";
    // The pass fails at its first text. Save must catch this, show it as an error and still free
    // the filter, but must not call EndExport.
    g_failInPlaceText = true;
    g_freed = 0;
    w.Save();
    const int freedByPass = g_freed;
    UnregisterFilter(FilterClassOf<RecordingFilter>());

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "disk full");
    EXPECT_EQ(messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(freedByPass, 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "EndExport"), 0);
}

// An empty name from the dialog wrote numbered page images into the current folder.
TEST_F(PreviewTest, AnEmptyFileNameSavesNothing)
{
    Fixture f(1);
    f.report->Prepare();
    RegisterFilter(FilterClassOf<RecordingFilter>());
    TRlPreviewWindow w(f.report.get());
    // Tries both ways of saving: type 1, the page file, and the recording filter, which is last in
    // the list.
    for (int index : {1, ExportFilterLibrary().Count() + 1}) {
        dialogs.index = index;
        dialogs.name = "";
        w.Save();
    }
    UnregisterFilter(FilterClassOf<RecordingFilter>());
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// A long pass without the progress window still lets the window system's events through
// between its pages, holding the user's input back; with the progress window only that
// window answers while the pages are made.
TEST_F(PreviewTest, PassesLetTheWindowSystemThroughWithTheUserInputHeldOrOnlyTheProgressWindow)
{
    RegisterFilter(FilterClassOf<RecordingFilter>());
    const int entry = ExportFilterLibrary().Count() + 1;
    struct Case {
        const char* name;
        bool showProgress;
        bool exportPass;
    } cases[] = {
        {"generation", false, false},
        {"export", false, true},
        {"generation with progress", true, false},
    };
    for (const Case& c : cases) {
        Fixture f(3);
        f.report->SetShowProgress(c.showProgress);
        if (c.exportPass)
            f.report->Prepare();
        TRlPreviewWindow w(f.report.get());
        int steps = 0;
        bool held = false;
        QWidget* modal = nullptr;
        // Runs whenever the pass lets events through and queues itself again until it has run
        // three times. held and modal are overwritten each time, so the checks below see the last
        // step.
        std::function<void()> watch = [&] {
            ++steps;
            held = Application().HoldingUserInput();
            modal = QApplication::activeModalWidget();
            if (steps < 3)
                QTimer::singleShot(0, watch);
        };
        // Must be queued before the pass starts, since nothing else in the test runs until the
        // pass returns.
        QTimer::singleShot(0, watch);
        if (c.exportPass)
            w.SaveAs(entry, TempDir() + "/passo.rec");
        else
            f.report->Prepare();
        EXPECT_GE(steps, 3) << c.name << ": one step per page at least";
        EXPECT_EQ(held, !c.showProgress) << c.name;
        EXPECT_EQ(modal != nullptr, c.showProgress) << c.name;
        // Lets a step that is still queued run while the variables it refers to exist.
        QApplication::processEvents();
    }
    UnregisterFilter(FilterClassOf<RecordingFilter>());
}

// An export pass lets a close request through; the window closes once the pass is done.
TEST_F(PreviewTest, ClosingThePreviewDuringItsExportClosesItAfterThePass)
{
    Fixture f(3);
    f.report->Prepare();
    RegisterFilter(FilterClassOf<RecordingFilter>());
    // Made with new because closing it frees it; a window on the stack must not do that.
    auto* w = new TRlPreviewWindow(f.report.get());
    w->SetFreeOnClose(true);
    w->Show();
    const std::weak_ptr<const void> alive = w->Liveness();
    bool showingOnTheNextStep = false;
    // Asks for the close in the middle of the pass, then looks again at a later step. The window
    // must still be showing there, which proves that the close was put off. The handle is tested
    // first, so a freed window is not touched.
    QTimer::singleShot(0, [&] {
        w->Close();
        QTimer::singleShot(0, [&] { showingOnTheNextStep = !alive.expired() && w->Showing(); });
    });
    w->SaveAs(ExportFilterLibrary().Count() + 1, TempDir() + "/fecha.rec");
    UnregisterFilter(FilterClassOf<RecordingFilter>());

    EXPECT_TRUE(showingOnTheNextStep);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back(), "EndExport");
    // The window is closed by now but not yet freed, which is what allows the next check to use
    // it.
    ASSERT_FALSE(alive.expired());
    EXPECT_FALSE(w->Showing()) << "the close asked for is done";
    // Freeing needs the event loop to run. A few rounds are allowed, and the loop stops as soon as
    // the window is gone.
    for (int i = 0; i < 5 && !alive.expired(); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(alive.expired());
}

TEST_F(PreviewTest, TypeOneWritesThePageFile)
{
    Fixture f(2);
    f.report->Prepare();
    TRlPreviewWindow w(f.report.get());
    dialogs.index = 1;
    dialogs.name = TempDir() + "/amostra.rlp";
    // Removes a file left by an earlier run, so that finding one afterwards proves this Save wrote
    // it.
    DeleteFile(dialogs.name);
    w.Save();
    ASSERT_TRUE(FileExists(dialogs.name));
    TMemoryStream m;
    m.LoadFromFile(dialogs.name);
    EXPECT_EQ(m.View().substr(0, 4), "RLP1");
    // Both pages are inside as enhanced metafiles.
    const std::string_view bytes = m.View();
    size_t emf = 0;
    // Every enhanced metafile carries the signature " EMF" in its header, so the number of matches
    // gives the number of pages stored.
    for (size_t at = bytes.find(" EMF"); at != std::string_view::npos; at = bytes.find(" EMF", at + 1))
        ++emf;
    EXPECT_EQ(emf, 2u);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PreviewTest, AnUnwritablePageFileGivesAClearError)
{
    Fixture f(1);
    f.report->Prepare();
    TRlPreviewWindow w(f.report.get());
    dialogs.index = 1;
    // The folders in this path do not exist, so the file cannot be created. The error has to
    // arrive as a message and must not leave Save as an exception.
    dialogs.name = TempDir() + "/no/such/folder/x.rlp";
    w.Save();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Cannot create file " + dialogs.name);
}

TEST_F(PreviewTest, TheReportsPrinterSettingsAreThePrintDialogsStartingValues)
{
    // A last page of 0 means up to the end, so 2 and 0 give pages 2 to 3. A last page of 9 is cut
    // to the report's 3 pages.
    struct {
        int first, last, copies;
        int from, to;
    } cases[] = {
        {0, 0, 1, 1, 3}, // 0 and 0: every page
        {2, 0, 3, 2, 3},
        {2, 9, 2, 2, 3}, // the range stops at the last page
    };
    for (const auto& c : cases) {
        Fixture f(3);
        // Set on the report before its pages and the window are made; Print then has to carry the
        // values over to the dialog.
        f.report->PrinterSettings().SetFirstPage(c.first);
        f.report->PrinterSettings().SetLastPage(c.last);
        f.report->PrinterSettings().SetCopies(c.copies);
        f.report->Prepare();
        TRlPreviewWindow w(f.report.get());
        w.Print();
        EXPECT_EQ(dialogs.LastPrint().MinPage, 1);
        EXPECT_EQ(dialogs.LastPrint().MaxPage, 3);
        EXPECT_EQ(dialogs.LastPrint().FromPage, c.from) << c.first;
        EXPECT_EQ(dialogs.LastPrint().ToPage, c.to) << c.last;
        EXPECT_EQ(dialogs.LastPrint().Copies, c.copies);
        EXPECT_EQ(dialogs.printerCopies, c.copies);
    }
}
