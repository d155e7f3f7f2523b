// The preview window as a user meets it: the page fitted into the window when it opens, and
// printing, where the chosen pages are played back on the printer at its own resolution
// over the whole sheet (a PDF printer stands in for a real one, read back by poppler).
#include "record_pages.h"

#include "ui/app/application.h"
#include "ui/services/dialogs.h"
#include "ui/preview.h"

#include "report/band.h"
#include "report/rl_dataset.h"
#include "report/printables.h"
#include "report/report.h"
#include "report/rl_export_filter.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class PdfPrinterDialogs : public IDialogService {
public:
    bool SaveDialog(TFileDialogRequest&) override { return false; }
    bool OpenDialog(TFileDialogRequest&) override { return false; }
    bool PrintDialog(QPrinter& printer, TPrintRequest& r) override
    {
        offered = r;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        r.FromPage = from;
        r.ToPage = to;
        return answer;
    }
    TPrintRequest offered;
    QString output;
    int from = 1, to = 1;
    bool answer = true;
};

// One record a page, generated.
struct Pages : TRecordPages {
    explicit Pages(int records) : TRecordPages(records) { report->Prepare(); }
};

std::string Poppler(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return "";
    }
    return p.readAllStandardOutput().toStdString();
}

class PreviewPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application();
        dialogs.output = dir.path() + "/printed.pdf";
        previous = SetDialogService(&dialogs);
    }
    void TearDown() override { SetDialogService(previous); }
    QTemporaryDir dir;
    PdfPrinterDialogs dialogs;
    IDialogService* previous = nullptr;
};

TEST_F(PreviewPrint, TheChosenPagesArePrintedOnTheWholeSheetAtThePrintersResolution)
{
    Pages pages(3);
    TRlPreviewWindow window(pages.report.get());
    dialogs.from = 2;
    dialogs.to = 3;
    window.Print();
    EXPECT_EQ(dialogs.offered.MinPage, 1);
    EXPECT_EQ(dialogs.offered.MaxPage, 3);
    ASSERT_TRUE(QFile::exists(dialogs.output));
    const std::string info = Poppler("pdfinfo", {dialogs.output});
    EXPECT_THAT(info, testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(info, testing::ContainsRegex("Page size: +59[45](\\.[0-9]*)? x 84[12](\\.[0-9]*)? pts"));
    // Printed as text, not as a screen picture of the page.
    const std::string text = Poppler("pdftotext", {dialogs.output, "-"});
    EXPECT_THAT(text, HasSubstr("Registro 2"));
    EXPECT_THAT(text, HasSubstr("Registro 3"));
    EXPECT_THAT(text, Not(HasSubstr("Registro 1")));
    // The word's box on the sheet: 10 mm inside the margins, in points from the sheet's
    // corner, as on the previewed page (the sheet is not shrunk, shifted or cut).
    const std::string box = Poppler("pdftotext", {"-bbox", "-f", "1", "-l", "1", dialogs.output, "-"});
    const QRegularExpression word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>Registro<)re");
    const auto m = word.match(QString::fromStdString(box));
    ASSERT_TRUE(m.hasMatch()) << box;
    const double leftMM = (pages.report->Page().LeftMargin() + 10) / 25.4 * 72;
    const double topMM = (pages.report->Page().TopMargin() + 10) / 25.4 * 72;
    EXPECT_NEAR(m.captured(1).toDouble(), leftMM, 2.0);
    EXPECT_NEAR(m.captured(2).toDouble(), topMM, 4.0);
}

TEST_F(PreviewPrint, ARangeBeyondTheLastPageStopsThereAndACancelledDialogPrintsNothing)
{
    Pages pages(2);
    TRlPreviewWindow window(pages.report.get());
    dialogs.from = 2;
    dialogs.to = 9;
    window.Print();
    EXPECT_THAT(Poppler("pdfinfo", {dialogs.output}), testing::ContainsRegex("Pages: +1\n"));

    QFile::remove(dialogs.output);
    dialogs.answer = false;
    window.Print();
    EXPECT_FALSE(QFile::exists(dialogs.output));
}

// The page was drawn at the smallest zoom on opening: the page area's size was read before
// the window's first layout had given it one.
TEST(PreviewWindowFit, TheFirstShowFitsThePageIntoTheWindow)
{
    Application();
    struct Case {
        const char* what;
        TPreviewZoomMode mode;
        QSize size;  // empty: the window's own size
    };
    const std::vector<Case> cases{
        {"whole page, own size", TPreviewZoomMode::WholePage, {}},
        {"whole page, wide window", TPreviewZoomMode::WholePage, {1000, 600}},
        {"page width", TPreviewZoomMode::PageWidth, {700, 700}},
    };
    Pages pages(2);
    for (const auto& c : cases) {
        TRlPreviewWindow window(pages.report.get());
        window.SetZoomMode(c.mode);
        if (!c.size.isEmpty())
            window.SetBounds(window.Left(), window.Top(), c.size.width(), c.size.height());
        window.Show();
        QApplication::processEvents();
        auto* scroll = window.PageArea();
        ASSERT_NE(scroll, nullptr);
        const QSize view = scroll->widget()->size();
        const QSize room = scroll->viewport()->size() - QSize(16, 16);
        if (c.mode == TPreviewZoomMode::WholePage) {
            EXPECT_LE(view.width(), room.width()) << c.what;
            EXPECT_LE(view.height(), room.height()) << c.what;
            // One side fills the room (within the rounding of the zoom percentage).
            const double fill = std::max(double(view.width()) / room.width(), double(view.height()) / room.height());
            EXPECT_GT(fill, 0.97) << c.what;
        } else {
            EXPECT_NEAR(view.width(), room.width(), room.width() * 0.03) << c.what;
        }
        window.Close();
    }
}

std::vector<TRlPreviewWindow*> ShownPreviews()
{
    return TRlPreviewWindow::ShownWindows();
}

TRlPreviewWindow* PreviewOf(const TRlCustomReport* report)
{
    for (auto* w : ShownPreviews())
        if (w->Report() == report)
            return w;
    return nullptr;
}

// Runs fn once `report`'s preview shows (its pages are made first, and making them lets
// the window system's events through).
void WhenPreviewOf(const TRlCustomReport* report, std::function<void()> fn)
{
    QTimer::singleShot(0, [report, fn] {
        if (PreviewOf(report))
            fn();
        else
            WhenPreviewOf(report, fn);
    });
}

// Another report's preview opened inside the first one's wait: each call waits for its own
// report's window, so the inner one returns first and the outer one only when its own
// window has closed.
TEST(NestedPreviews, APreviewOfAnotherReportInsideAWaitReturnsFirstAndTheOuterWaitGoesOn)
{
    Application();
    InstallRelatoWindows();
    Pages sheet(2), letterhead(1);
    std::vector<std::string> log;
    WhenPreviewOf(sheet.report.get(), [&] {
        ASSERT_NE(PreviewOf(sheet.report.get()), nullptr);
        WhenPreviewOf(letterhead.report.get(), [&] {
            EXPECT_EQ(ShownPreviews().size(), 2u);
            if (auto* w = PreviewOf(letterhead.report.get()))
                w->Close();
        });
        letterhead.report->Preview();
        log.push_back("letterhead returned");
        // The sheet's window is still open, so its call must still be waiting.
        EXPECT_NE(PreviewOf(sheet.report.get()), nullptr);
        QTimer::singleShot(0, [&] {
            log.push_back("closing the sheet");
            if (auto* w = PreviewOf(sheet.report.get()))
                w->Close();
        });
    });
    sheet.report->Preview();
    log.push_back("sheet returned");
    EXPECT_EQ(log, (std::vector<std::string>{"letterhead returned", "closing the sheet", "sheet returned"}));
    EXPECT_TRUE(ShownPreviews().empty());
}

// Records the pass; at the start of page 2 it has the user press the progress window's
// Cancel, which the window sees while it shows the page being made.
class CancellingFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;
    void BeginExport(int w, int h, TFont* f) override
    {
        ops.push_back("BeginExport");
        TRlExportFilter::BeginExport(w, h, f);
    }
    void ClosePage() override { ops.push_back("ClosePage"); }
    void OpenPage() override
    {
        ops.push_back("OpenPage");
        if (++opened == 2)
            QTimer::singleShot(0, [this] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (!top->isVisible())
                        continue;
                    for (auto* label : top->findChildren<QLabel*>())
                        if (label->text().startsWith("Generating"))
                            progressText = label->text().toStdString();
                    for (auto* button : top->findChildren<QPushButton*>())
                        if (button->text() == "Cancel") {
                            button->click();
                            clicked = true;
                        }
                }
            });
    }
    void EndExport() override
    {
        ops.push_back("EndExport");
        TRlExportFilter::EndExport();
    }
    std::vector<std::string> ops;
    std::string progressText;
    int opened = 0;
    bool clicked = false;
};

TEST(ProgressWindow, ItsCancelEndsTheExportPassWithoutTheLastPageEnd)
{
    Application();
    InstallRelatoWindows();
    Pages pages(5);
    pages.report->SetShowProgress(true);
    CancellingFilter filter("");
    pages.report->ExportTo(filter);
    EXPECT_TRUE(filter.clicked);
    EXPECT_EQ(filter.progressText, "Generating page 2");
    EXPECT_EQ(filter.ops, (std::vector<std::string>{"BeginExport", "ClosePage", "OpenPage", "ClosePage", "OpenPage",
                              "EndExport"}));
    EXPECT_TRUE(pages.report->Cancelled());
    EXPECT_FALSE(filter.Running);
    QApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* button : top->findChildren<QPushButton*>())
            EXPECT_FALSE(button->text() == "Cancel" && top->isVisible()) << "the progress window stays open";
}

} // namespace
